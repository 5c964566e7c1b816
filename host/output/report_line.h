// The columns of the report's detail line, one row a column in column
// order: the title the export header gives it, the picture its report text
// is held with, the picture the report shows it with, the picture the
// export writes it with, where the report's detail band places it, and the
// column that keeps it with a calculation proposed for review.
//
// Texts (the employee, the name, the procedures) have no pictures: they are
// shown with a text picture of their width and exported as they are.  The
// hire date is held as the report's date text, and shown and exported from
// the date itself.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace srfsn::host {

struct ReportColumn {
  std::string_view title;  // title in the export file's header
  const char* held;        // picture of the report text; nullptr for texts and the hire date
  const char* shown;       // picture of the report's detail band
  const char* written;     // picture of the export; nullptr: the text as it is
  int x;                   // left edge in the detail band, thousandths of an inch
  std::string_view store;  // column of SRFSN_CALCULO_EMP; blank for the employee (its key)
};

inline constexpr std::size_t kReportColumnCount = 22;
inline constexpr std::size_t kEmployeeColumn = 0;
inline constexpr std::size_t kNameColumn = 1;
inline constexpr std::size_t kHireDateColumn = 18;

const std::array<ReportColumn, kReportColumnCount>& ReportColumns();

}  // namespace srfsn::host
