// The progress window of a run: its title, a text line with the employee
// being computed, a thermometer (0 to 100) that advances with the employees
// done, and a cancel button the run does not service (the computation is
// not interrupted half-way through an employee).
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace srfsn::desktop {

class ProgressWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressWindow(const QString& title, QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString text() const;
  // The thermometer at `done` of `total` employees.
  void SetProgress(qint64 done, qint64 total);
  int thermometer() const;

 private:
  QLabel* text_;
  QProgressBar* thermometer_;
};

}  // namespace srfsn::desktop
