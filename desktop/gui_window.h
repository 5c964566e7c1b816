// The window of `srfsn gui`: a person picks the database, the period, the
// year, the policy context, the filter and the report labels, and starts
// the run, which then shows the device dialog, the progress window and the
// preview.  The last choices are remembered for the next time.
#pragma once

#include <QWidget>

#include "app/run_session.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace srfsn::desktop {

class GuiWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit GuiWindow(QWidget* parent = nullptr);

  // The run the fields describe, and the fields set from a run.
  app::RunRequest Request() const;
  void SetRequest(const app::RunRequest& request);

  void LoadSettings();
  void SaveSettings() const;

  // Carries out the run (with the real dialogs); returns its exit code.
  int StartRun();
  bool running() const { return running_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BrowseDatabase();
  void BrowseBaseDir();

  QLineEdit* db_;
  QDateEdit* from_;
  QDateEdit* to_;
  QSpinBox* year_;
  QLineEdit* context_;
  QLineEdit* filter_;
  QLineEdit* company_;
  QLineEdit* payroll_type_;
  QLineEdit* payroll_class_;
  QLineEdit* user_;
  QLineEdit* base_dir_;
  QCheckBox* propose_;  // a proposal: reviewed in its own dialog before anything is written
  QPushButton* start_;
  QPlainTextEdit* log_;
  bool running_ = false;
};

}  // namespace srfsn::desktop
