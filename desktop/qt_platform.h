// The platform on the desktop, with Qt: the device dialog, message boxes,
// the error-stop dialog, the clipboard, the progress window, the preview and
// the printer.  Interactive, a person answers real windows; scripted (no
// screen, or the device given on the command line) the device dialog is
// answered from the options, message boxes go to the log with their default
// answer (OK), the error-stop dialog goes on and the preview is accepted
// only when the options say so.  The same report engine draws the pages in
// both cases.
//
// The object lives on the GUI thread; the procedure calls it from its own
// worker thread and every call is carried over to the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/progress_window.h"
#include "desktop/report_engine.h"
#include "host/platform/headless_platform.h"
#include "host/platform/platform.h"
#include "host/platform/progress_line.h"

class QTemporaryDir;

namespace srfsn::desktop {

class QtPlatform final : public QObject, public host::Platform {
  Q_OBJECT

 public:
  enum class Mode { Interactive, Scripted };

  // `answers` answers the scripted dialogs and gives the printer of the
  // run (--printer); messages for the user go to `log`.
  QtPlatform(Mode mode, host::HeadlessAnswers answers, std::ostream& log,
             QObject* parent = nullptr);
  ~QtPlatform() override;

  // A check of the device chosen, made before anything is computed (the
  // window refuses a printer destination without the printer): a reason
  // it returns is shown, and the run ends as if the dialog was cancelled.
  using DeviceCheck = std::function<std::string(const host::Globals& glo)>;
  void SetDeviceCheck(DeviceCheck check) { device_check_ = std::move(check); }

  void GetDevice(host::Globals& glo) override;
  host::Answer Message(const std::string& text, const std::string& caption, host::Icon icon,
                       host::Buttons buttons) override;
  host::StopAnswer ErrorStop(const std::string& text) override;
  void SetClipboard(const std::string& text) override;

  void ProgressOpen(const std::string& title) override;
  void ProgressText(const std::string& text) override;
  void ProgressClose() override;
  void Progress(std::int32_t done, std::int32_t total) override;
  void ProgressEnd() override;
  // Shows the run's progress also as one line on `terminal` (standard
  // error when it is a terminal).
  void ShowProgressOn(std::ostream& terminal);

  std::string PrinterDevice() override;
  void SetPrinterDevice(const std::string& device) override;
  void SetPrintToFile(bool on, const std::string& file) override;
  void SetCopies(int copies) override;

  void ReportOpen(const host::ReportHeader& header, const host::ReportSetup& setup) override;
  void ReportDetail(const host::ReportHeader& header, const host::ReportLine& line) override;
  void ReportEndPage(const host::ReportHeader& header) override;
  void ReportTotals(const host::RunTotals& totals) override;
  void ReportNotComputed(const std::string& employee, const std::string& name,
                         const std::string& reason) override;
  bool PageImages(std::vector<std::string>& images) override;
  bool Preview() override;
  bool PrintPages() override;
  void ReportClose() override;
  void ClearPageQueue() override;

  // What the run left behind, for the host and for tests (read them once
  // the run is over).
  Mode mode() const { return mode_; }
  bool device_cancelled() const { return device_cancelled_; }
  const std::string& clipboard() const { return clipboard_; }
  const std::vector<std::string>& messages() const { return messages_; }
  // Every change of the printer's device and print-to-file switch, in
  // order: "device <name>", "to-file on <file>", "to-file off".
  const std::vector<std::string>& printer_changes() const { return printer_changes_; }
  bool print_to_file() const { return print_to_file_; }
  int copies() const { return copies_; }
  int pages_printed() const { return pages_printed_; }
  const ReportModel* report() const { return model_ ? &*model_ : nullptr; }
  const ProgressWindow* progress_window() const { return progress_.data(); }

 private:
  bool Interactive() const { return mode_ == Mode::Interactive; }
  void Tell(const std::string& line);
  bool PrintOnPrinter();

  Mode mode_;
  host::HeadlessAnswers answers_;
  std::ostream& log_;
  bool device_cancelled_ = false;
  DeviceCheck device_check_;
  std::string clipboard_;
  std::vector<std::string> messages_;
  QPointer<ProgressWindow> progress_;
  std::unique_ptr<host::ProgressLine> progress_line_;  // used on the GUI thread
  std::string printer_;
  bool print_to_file_ = false;
  std::string print_file_;
  int copies_ = 1;
  std::vector<std::string> printer_changes_;
  std::optional<ReportModel> model_;
  std::unique_ptr<QTemporaryDir> page_dir_;
  int pages_printed_ = 0;
};

}  // namespace srfsn::desktop
