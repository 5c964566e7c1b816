// The columns of the report's detail line, one row a column in column
// order: the title the export header gives it, the picture its report text
// is held with, the picture the report shows it with (its width there),
// the picture the export writes it with, how the report aligns it, where
// the report's detail band places it, the column that keeps it with a
// calculation proposed for review, and the field of the run it prints.
//
// Texts (the employee, the name, the procedures) have no pictures: they are
// shown with a text picture of their width and exported as they are.  The
// hire date is held as the report's date text, and shown and exported from
// the date itself.
//
// The table is written once, as SRFSN_REPORT_COLUMNS, so that the field
// each column prints stands beside its title and pictures: the host reads
// ReportColumns(), made from it without the fields (the working block of
// the run is not the host's), and the run makes its detail line from the
// same rows with them (run/outputs.cc).  A field is named either
// EMPLOYEE(member of the employee's record) or WORKING(member of the
// working block).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace srfsn::host {

// How the report's detail band aligns a column: texts and the date at their
// left edge, numbers to the right of their picture's width.
enum class ReportAlign { Left, Right };

// clang-format off
#define SRFSN_REPORT_COLUMNS(COLUMN)                                                                                \
  /*     title               held       shown    written  align  x      store             field */                  \
  COLUMN("EMPLEADO",         nullptr,   "s12",   nullptr, Left,  21,    "",               EMPLOYEE(EMPLEADO))       \
  COLUMN("NOMBRE",           nullptr,   "s30",   nullptr, Left,  552,   "NOMBRE",         WORKING(LOC_APENMB))      \
  COLUMN("PTO ANTERIOR",     nullptr,   "s1",    nullptr, Left,  1875,  "PTO_ANTERIOR",   WORKING(LOC_PROCEDIMTO))  \
  COLUMN("PTO ACTUAL",       nullptr,   "s1",    nullptr, Left,  2010,  "PTO_ACTUAL",     WORKING(LOC_PROCEDIMTO2)) \
  COLUMN("PORC ANTERIOR",    "n7.2",    "n5.2",  "n5.2",  Right, 2146,  "PORC_ANTERIOR",  WORKING(RPT_RFTE_ANT))    \
  COLUMN("PORC ACTUAL",      "n7.2",    "n5.2",  "n5.2",  Right, 2396,  "PORC_ACTUAL",    WORKING(RPT_RFTE_ACT))    \
  COLUMN("BASE TOTAL DEV",   "n-14.2b", "N15",   "n15",   Right, 2646,  "BASE_TOTAL_DEV", WORKING(RPT_BASEDEV))     \
  COLUMN("SAL PROMEDIO",     "n13.2",   "n11",   "n13",   Right, 3375,  "SAL_PROMEDIO",   WORKING(RPT_SALARIO))     \
  COLUMN("TOTAL PENS Y AFC", "n-14.2b", "N15",   "n15",   Right, 3927,  "TOTAL_PENS_AFC", WORKING(RPT_BASEDED))     \
  COLUMN("PROM PENS Y AFC",  "n12",     "n10",   "n12",   Right, 4656,  "PROM_PENS_AFC",  WORKING(RPT_DED_OBL))     \
  COLUMN("DED. VIVIENDA",    "n12",     "n9",    "n10",   Right, 5156,  "DED_VIVIENDA",   WORKING(RPT_VAR_VIV))     \
  COLUMN("DED. SALUD",       "n12",     "n9",    "n10",   Right, 5615,  "DED_SALUD",      WORKING(RPT_VAR_SAL))     \
  COLUMN("DED. DEPEND",      "n12",     "n9",    "n10",   Right, 6063,  "DED_DEPEND",     WORKING(RPT_VAR_DEP))     \
  COLUMN("BASE SALUD",       "n-14.2b", "N13",   "n15",   Right, 6510,  "BASE_SALUD",     WORKING(RPT_BASESAL))     \
  COLUMN("PROM SALUD",       "n12",     "N10",   "n12",   Right, 7135,  "PROM_SALUD",     WORKING(RPT_DED_SAL))     \
  COLUMN("SAL EXCENTO",      "n13.2",   "n10",   "n15",   Right, 7635,  "SAL_EXCENTO",    WORKING(RPT_SLR_EXN))     \
  COLUMN("BASE GRAVABLE",    "n15",     "n15",   "n15.2", Right, 8135,  "BASE_GRAVABLE",  WORKING(RPT_BASE_GRAV))   \
  COLUMN("BASE UVT",         "n-14.2b", "n9.2b", "n15.2", Right, 8865,  "BASE_UVT",       WORKING(RPT_BASE))        \
  COLUMN("FCHA ANTIGUEDAD",  nullptr,   "d6.",   "d6.",   Left,  9281,  "F_ANTIGUEDAD",   EMPLOYEE(F_ANTIGUEDAD))   \
  COLUMN("DIV DEV",          "n7.2",    "n5.2",  "n5.2",  Right, 9781,  "DIV_DEV",        WORKING(RPT_DENOM_1))     \
  COLUMN("DIV DED",          "n7.2",    "n5.2",  "n5.2",  Right, 10052, "DIV_DED",        WORKING(RPT_DENOM_2))     \
  COLUMN("DIV SALUD",        "n7.2",    "N5.2",  "n5.2",  Right, 10323, "DIV_SALUD",      WORKING(RPT_DENOM_3))
// clang-format on

struct ReportColumn {
  std::string_view title;  // title in the export file's header
  const char* held;        // picture of the report text; nullptr for texts and the hire date
  const char* shown;       // picture of the report's detail band
  const char* written;     // picture of the export; nullptr: the text as it is
  ReportAlign align;       // in the report's detail band
  int x;                   // left edge in the detail band, thousandths of an inch
  std::string_view store;  // column of SRFSN_CALCULO_EMP; blank for the employee (its key)
};

inline constexpr std::size_t kReportColumnCount = 22;
inline constexpr std::size_t kEmployeeColumn = 0;
inline constexpr std::size_t kNameColumn = 1;
inline constexpr std::size_t kHireDateColumn = 18;

const std::array<ReportColumn, kReportColumnCount>& ReportColumns();

}  // namespace srfsn::host
