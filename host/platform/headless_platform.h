// The platform without a person at the screen: the device dialog is
// answered from command-line options, message boxes go to standard error
// and take their default answer (OK), the error-stop dialog goes on, and the
// report is kept as a model of pages in memory.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/platform/platform.h"
#include "host/platform/progress_line.h"

namespace srfsn::host {

struct HeadlessAnswers {
  bool device_given = false;  // a --destination was given
  std::string destination;    // "Disco", "Archivo", "MetaFile" or a printer destination
  std::string output;         // SYF:TMPFILE
  int copies = 1;
  bool print = false;   // accept the preview
  std::string printer;  // the printer's device
  bool landscape = false;
};

class HeadlessPlatform final : public Platform {
 public:
  HeadlessPlatform(HeadlessAnswers answers, std::ostream& log);

  void GetDevice(Globals& glo) override;
  Answer Message(const std::string& text, const std::string& caption, Icon icon,
                 Buttons buttons) override;
  StopAnswer ErrorStop(const std::string& text) override;
  void SetClipboard(const std::string& text) override { clipboard_ = text; }

  void ProgressOpen(const std::string&) override {}
  void ProgressText(const std::string& text) override { progress_text_ = text; }
  void ProgressClose() override {}
  void Progress(std::int32_t done, std::int32_t total) override;
  void ProgressEnd() override;
  // Shows the run's progress as one line on `terminal` (standard error when
  // it is a terminal); without this call the progress is not shown.
  void ShowProgressOn(std::ostream& terminal, ProgressLine::Clock clock = {});

  std::string PrinterDevice() override { return printer_; }
  void SetPrinterDevice(const std::string& device) override { printer_ = device; }
  void SetPrintToFile(bool on, const std::string& file) override {
    print_to_file_ = on;
    print_file_ = file;
  }
  void SetCopies(int copies) override { copies_ = copies; }

  void ReportOpen(const ReportHeader& header, const ReportSetup& setup) override;
  void ReportDetail(const ReportHeader& header, const ReportLine& line) override;
  void ReportEndPage(const ReportHeader& header) override;
  void ReportTotals(const RunTotals& totals) override { totals_ = totals; }
  bool PageImages(std::vector<std::string>& images) override {
    images.clear();
    return true;
  }
  bool Preview() override { return answers_.print; }
  bool PrintPages() override;
  void ReportClose() override {}
  void ClearPageQueue() override {}

  // What the run left behind, for the host and for tests.
  bool device_cancelled() const { return device_cancelled_; }
  const std::string& clipboard() const { return clipboard_; }
  const std::vector<ReportLine>& lines() const { return lines_; }
  const std::vector<std::string>& messages() const { return messages_; }
  const RunTotals& totals() const { return totals_; }

 private:
  // A line for the user on the log, after the progress line is cleared.
  std::ostream& Say();

  HeadlessAnswers answers_;
  std::ostream& log_;
  bool device_cancelled_ = false;
  std::string clipboard_;
  std::string progress_text_;
  std::string printer_;
  bool print_to_file_ = false;
  std::string print_file_;
  int copies_ = 1;
  std::vector<ReportLine> lines_;
  std::vector<std::string> messages_;
  RunTotals totals_;
  std::unique_ptr<ProgressLine> progress_line_;
};

}  // namespace srfsn::host
