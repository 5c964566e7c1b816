// The progress window of a run: its title, a text line with the employee
// being computed, a thermometer that stays at 0 and a cancel button the run
// does not service (the computation is not interrupted half-way through an
// employee).
#pragma once

#include <QWidget>

class QLabel;

namespace srfsn::desktop {

class ProgressWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressWindow(const QString& title, QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString text() const;

 private:
  QLabel* text_;
};

}  // namespace srfsn::desktop
