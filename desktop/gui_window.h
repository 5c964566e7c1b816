// The window of `srfsn gui`: a person picks the database, the June or
// December run (or another period) and the year, shown with its UVT value,
// the policy context (from the contexts of CPT), the employees (by
// searching their code or name) and the report labels, and starts the run,
// which then shows the device dialog, the progress window and the preview.
// At the end the window shows the run's summary and offers the PDF and the
// export file it wrote.  The last choices are remembered for the next time.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/session/run_session.h"
#include "host/payroll/records.h"

class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace srfsn::desktop {

class CalculationsDialog;

// The database as the window keeps it: a file path made absolute (against
// the current directory), so that the remembered choice still names the
// same file wherever the window is started next; a server URI as it is.
std::string AbsoluteDatabase(const std::string& db);

// The warning shown when the year of the run is not the year in which the
// new percentage applies (the UVT year of a period ending on that day);
// empty when it is.
QString YearWarningText(int year, const QDate& period_end);

// The coming semester's run on a day: the June run of its year from
// January to June, the December run from July to December ("2026-06",
// "2026-12").
std::string ComingSemester(const QDate& today);
// "Junio 2026", "Diciembre 2026".
QString SemesterLabel(const std::string& semester);

// Why the device chosen cannot print the report (empty when it can, or
// when the destination is not a printer): no printer installed, or the
// printer named is not one of them.
std::string MissingPrinter(const host::Globals& glo, const QStringList& installed);

class GuiWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit GuiWindow(QWidget* parent = nullptr);

  // The run the fields describe, and the fields set from a run.  The filter
  // of the run is the condition of the employees chosen joined to the
  // advanced condition; SetRequest puts a filter in the advanced field and
  // clears the choice.
  app::RunRequest Request() const;
  void SetRequest(const app::RunRequest& request);

  void LoadSettings();
  void SaveSettings() const;

  // The employees chosen (codes exactly as EMP holds them), in order.
  std::vector<std::string> ChosenEmployees() const;
  void SetChosenEmployees(const std::vector<std::string>& codes);
  // Lists the employees that match the search field; adds the ones marked
  // in that list to the choice.
  void SearchEmployees();
  void ChooseMarkedEmployees();
  // Reads the policy contexts of the database again.
  void ReloadContexts();

  // Where the window learns which printers exist (the system's, unless a
  // test gives its own).
  void SetPrinterSource(std::function<QStringList()> source) { printers_ = std::move(source); }

  // Carries out the run (with the real dialogs); returns its exit code.
  int StartRun();
  bool running() const { return running_; }
  // The report PDF and the export file of the last run, when it wrote them
  // (empty otherwise).
  const QString& pdf_file() const { return pdf_file_; }
  const QString& export_file() const { return export_file_; }
  // The calculations kept in the database, for review (a window of its
  // own).
  CalculationsDialog* OpenCalculations();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BrowseDatabase();
  void BrowseBaseDir();
  void DatabaseChosen();
  void RemoveChosenEmployees();
  void UpdateYearWarning();
  void SemesterChosen();
  void SyncSemester();
  void ReloadUvt();
  std::string ContextCode() const;
  void SetContextCode(const std::string& code);
  std::string CheckDevice(const host::Globals& glo);
  void ShowOutputs(const QDateTime& started, const std::string& export_name);
  void Log(const QString& text);

  QLineEdit* db_;
  QDateEdit* from_;
  QDateEdit* to_;
  QComboBox* semester_;  // the June and December runs, or another period
  QSpinBox* year_;
  QLabel* uvt_;  // the UVT value of the year, from ESSO
  QLabel* year_warning_;
  QComboBox* context_;
  QLineEdit* search_;
  QListWidget* found_;
  QListWidget* chosen_;
  QLineEdit* filter_;
  QLineEdit* company_;
  QLineEdit* payroll_type_;
  QLineEdit* payroll_class_;
  QLineEdit* user_;
  QLineEdit* base_dir_;
  QCheckBox* propose_;  // a proposal: reviewed in its own dialog before anything is written
  QPushButton* start_;
  QLabel* summary_;
  QPushButton* open_pdf_;
  QPushButton* open_export_;
  QPlainTextEdit* log_;
  bool running_ = false;
  // The year follows the end of the period until the person sets another.
  bool year_follows_period_ = true;
  // The UVT values of the database's ESSO, by year.
  std::map<int, std::string> uvt_values_;
  std::function<QStringList()> printers_;
  // The device the last run chose (destination and file).
  std::string destination_, device_file_;
  QString pdf_file_, export_file_;
};

}  // namespace srfsn::desktop
