// The small platform layer: device dialog, message boxes, the error-stop
// dialog, the clipboard, the progress window, the printer and the report.
// A headless implementation answers from the command line; a desktop one
// shows real windows.  The computation never sees which.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/output/report_line.h"
#include "host/payroll/records.h"

namespace srfsn::host {

enum class Icon { Question, Information, Exclamation, Hand };
enum class Buttons { Ok, OkNo };
enum class Answer { Ok, No };
enum class StopAnswer { EndApplication, GoOn };

// What the page header of the report shows.
struct ReportHeader {
  std::string empresa;     // GLO:EMPRESA
  std::string tipo_nom;    // GLO:TIPO_NOM
  std::string clase_nom;   // GLO:CLASE_NOM
  std::string usuario;     // GLO:USUARIO
  std::int32_t fecha = 0;  // GLO:FECHA
  std::int32_t hora = 0;   // GLO:HORA
  std::int32_t f_i = 0;    // GLO:F_I
  std::int32_t f_f = 0;    // GLO:F_F
  double vlr_uvt = 0;      // UVT value of the year
  std::string propuesta;   // shown in the title line of a proposal; blank otherwise
};

// How the report is to be set up (device settings of the run).
struct ReportSetup {
  bool select_font = false;  // SYF:SLCFONT
  std::string typeface;
  std::int32_t font_size = 0;
  std::int32_t font_color = 0;
  std::int32_t font_style = 0;
  bool landscape = false;
  int body_height = 6531;  // thousandths of an inch
};

// One detail line: the 22 fields as the report holds them (texts, and the
// report texts formatted with their declared pictures); index order is the
// column order of the report and the export.
struct ReportLine {
  std::array<std::string, kReportColumnCount> fields;
  std::int32_t f_antiguedad = 0;  // field 19 as a date
};

// The totals that end the report: one row a count, a reason's row indented
// under the count it belongs to.
struct RunTotals {
  struct Row {
    std::string label;
    std::int32_t count = 0;
    bool indented = false;
  };
  std::vector<Row> rows;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The output-device dialog: fills the output settings of the globals and
  // sets GLOBALRESPONSE to 1 when the user confirmed a device.
  virtual void GetDevice(Globals& glo) = 0;

  virtual Answer Message(const std::string& text, const std::string& caption, Icon icon,
                         Buttons buttons) = 0;
  // The error-stop dialog: end the application or go on.
  virtual StopAnswer ErrorStop(const std::string& text) = 0;
  virtual void SetClipboard(const std::string& text) = 0;

  // Progress window.
  virtual void ProgressOpen(const std::string& title) = 0;
  virtual void ProgressText(const std::string& text) = 0;
  virtual void ProgressClose() = 0;
  // How far the run has come: `done` of the `total` selected employees.
  // Called in every mode (a terminal may show it where no window does);
  // ProgressEnd follows the last call, before anything else is said.
  virtual void Progress(std::int32_t /*done*/, std::int32_t /*total*/) {}
  virtual void ProgressEnd() {}

  // Printer.
  virtual std::string PrinterDevice() = 0;
  virtual void SetPrinterDevice(const std::string& device) = 0;
  virtual void SetPrintToFile(bool on, const std::string& file) = 0;
  virtual void SetCopies(int copies) = 0;

  // Report: opened, one detail band per computed employee, the current page
  // ended, the page images produced, previewed and (when accepted) printed.
  virtual void ReportOpen(const ReportHeader& header, const ReportSetup& setup) = 0;
  // The header values travel with each band, since the UVT value of the
  // header is known only once the run is validated.
  virtual void ReportDetail(const ReportHeader& header, const ReportLine& line) = 0;
  virtual void ReportEndPage(const ReportHeader& header) = 0;
  // The run's totals, printed at the end of the last page; given before the
  // page is ended.
  virtual void ReportTotals(const RunTotals& /*totals*/) {}
  // A selected employee that was not computed, with the reason: the report
  // names them after the totals.
  virtual void ReportNotComputed(const std::string& /*employee*/, const std::string& /*name*/,
                                 const std::string& /*reason*/) {}
  // The preview page queue: one page-image file per page, into `images`.
  // False when a page image could not be produced (the platform has said
  // why); `images` then holds the ones that were.
  virtual bool PageImages(std::vector<std::string>& images) = 0;
  // Shows the preview; true when the user accepts printing.
  virtual bool Preview() = 0;
  // Sends the pages to the printer, or to the file of print-to-file.  False
  // when they did not reach it (the platform has said why).
  virtual bool PrintPages() = 0;
  virtual void ReportClose() = 0;
  virtual void ClearPageQueue() = 0;
};

}  // namespace srfsn::host
