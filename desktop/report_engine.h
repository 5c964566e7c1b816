// The report engine: the report of a run built once as a model of pages and
// drawn by one routine for the preview, the printer, the PDF file and the
// page images.
//
// Positions are in thousandths of an inch on a US Letter page whose long
// side is horizontal (11000 x 8500), unless the device settings say
// otherwise.  A page is first turned into its drawing commands (texts with
// their box, font and alignment); the same commands are replayed on a
// QPainter (preview, printer, PDF, PNG) or written as a placeable Windows
// Metafile (the page images of the preview page queue).
#pragma once

#include <QImage>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/platform.h"
#include "host/text/number.h"
#include "host/text/result.h"

class QPainter;
class QPagedPaintDevice;

namespace srfsn::desktop {

// A selected employee that was not computed, named with its reason at the
// end of the report.
struct NotComputedRow {
  std::string employee, name, reason;
};

struct ReportPage {
  host::ReportHeader header;  // the header values when the page was ended
  std::vector<host::ReportLine> lines;
  int number = 1;
  // The run's totals, after the lines of the last page.
  std::optional<host::RunTotals> totals;
  // With the totals: the sums of the money columns over the computed
  // employees, shown under their columns (blank for the other columns).
  std::vector<std::string> money_totals;
  // The employees not computed that this page names, after the totals.
  std::vector<NotComputedRow> not_computed;
};

class ReportModel {
 public:
  explicit ReportModel(host::ReportSetup setup = {});

  // One detail band; a new page begins when the body is full.
  void AddLine(const host::ReportHeader& header, const host::ReportLine& line);
  // The totals that end the report; given before the last page is ended.
  void SetTotals(host::RunTotals totals);
  // An employee left without a computation; the report names them after
  // the totals, on as many pages as they take.
  void AddNotComputed(NotComputedRow row);
  // Ends the current page (a run without lines still gets one page).  The
  // totals go after its lines, or on a page of their own when the body has
  // no room left for them.
  void EndPage(const host::ReportHeader& header);

  const std::vector<ReportPage>& pages() const { return pages_; }
  const host::ReportSetup& setup() const { return setup_; }
  // Detail bands that fit in the page body.
  int LinesPerPage() const;
  // Detail bands the totals take: a blank one, the heading and a row each.
  static int TotalsLines(const host::RunTotals& totals);

 private:
  // Puts the employees not computed on the last page, and on pages after it
  // when they do not fit.
  void PlaceNotComputed(const host::ReportHeader& header);

  host::ReportSetup setup_;
  std::vector<ReportPage> pages_;
  bool page_open_ = false;
  std::optional<host::RunTotals> totals_;
  // The money columns summed as the report texts read back (nullopt once
  // a sum leaves the range of the decimal arithmetic: shown blank).
  std::vector<std::optional<host::Decimal>> sums_;
  std::vector<NotComputedRow> not_computed_;
};

// One drawing command: a text in a box (thousandths of an inch).  The text
// fits its box at `points` (set smaller than the report's font where the
// text would otherwise not fit), and the boxes of one line of the report
// never meet: a gap, a space wide where the columns leave room for it, is
// left before the next control.
struct DrawText {
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;  // UTF-8
  std::string typeface;
  double points = 6;
  bool bold = false, italic = false, underline = false;
  unsigned color = 0;  // 0xRRGGBB
  enum class Align { Left, Center, Right } align = Align::Left;
};

struct PageDrawing {
  int page_width = 11000, page_height = 8500;  // thousandths of an inch
  std::vector<DrawText> texts;
};

// The drawing commands of one page.
PageDrawing DrawPage(const ReportModel& model, std::size_t page);

// Replays the commands on a painter whose device has `dpi` dots per inch.
void Paint(QPainter& painter, const PageDrawing& drawing, double dpi);

// The page as an image (preview, pictures of the report).
QImage RenderPage(const ReportModel& model, std::size_t page, int dpi);
// Every page into a PDF file; a failure with the reason when it cannot be
// written.
host::Status WritePdf(const ReportModel& model, const QString& path);
// Every page to a paged device (a QPrinter set up by the caller).
bool PaintAll(const ReportModel& model, QPagedPaintDevice& device);
// One page as a placeable Windows Metafile (16-bit records, 1440 units an
// inch) made from the page's drawing commands.
bool WriteWmf(const PageDrawing& drawing, const std::string& path);

}  // namespace srfsn::desktop
