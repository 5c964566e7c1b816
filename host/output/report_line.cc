// The detail line's columns.
#include "host/output/report_line.h"

namespace srfsn::host {

namespace {

#define SRFSN_COLUMN(title, held, shown, written, align, x, store, field) \
  {title, held, shown, written, ReportAlign::align, x, store},
constexpr std::array<ReportColumn, kReportColumnCount> kColumns = {
    {SRFSN_REPORT_COLUMNS(SRFSN_COLUMN)}};
#undef SRFSN_COLUMN

// The report reads a number back with the picture it is held with, and
// exports it with its own: every right-aligned column has both, and only
// those have a held picture.
constexpr bool NumbersHaveTheirPictures() {
  for (const ReportColumn& c : kColumns) {
    if ((c.align == ReportAlign::Right) != (c.held != nullptr)) return false;
    if (c.align == ReportAlign::Right && c.written == nullptr) return false;
  }
  return true;
}
static_assert(NumbersHaveTheirPictures());

}  // namespace

const std::array<ReportColumn, kReportColumnCount>& ReportColumns() {
  return kColumns;
}

}  // namespace srfsn::host
