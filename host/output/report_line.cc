// The detail line's columns.
#include "host/output/report_line.h"

namespace srfsn::host {

const std::array<ReportColumn, kReportColumnCount>& ReportColumns() {
  // clang-format off
  static constexpr std::array<ReportColumn, kReportColumnCount> columns = {{
    // title             held       shown    written  x      store
    {"EMPLEADO",         nullptr,   "s12",   nullptr, 21,    ""},
    {"NOMBRE",           nullptr,   "s30",   nullptr, 552,   "NOMBRE"},
    {"PTO ANTERIOR",     nullptr,   "s1",    nullptr, 1875,  "PTO_ANTERIOR"},
    {"PTO ACTUAL",       nullptr,   "s1",    nullptr, 2010,  "PTO_ACTUAL"},
    {"PORC ANTERIOR",    "n7.2",    "n5.2",  "n5.2",  2146,  "PORC_ANTERIOR"},
    {"PORC ACTUAL",      "n7.2",    "n5.2",  "n5.2",  2396,  "PORC_ACTUAL"},
    {"BASE TOTAL DEV",   "n-14.2b", "N15",   "n15",   2646,  "BASE_TOTAL_DEV"},
    {"SAL PROMEDIO",     "n13.2",   "n11",   "n13",   3375,  "SAL_PROMEDIO"},
    {"TOTAL PENS Y AFC", "n-14.2b", "N15",   "n15",   3927,  "TOTAL_PENS_AFC"},
    {"PROM PENS Y AFC",  "n12",     "n10",   "n12",   4656,  "PROM_PENS_AFC"},
    {"DED. VIVIENDA",    "n12",     "n9",    "n10",   5156,  "DED_VIVIENDA"},
    {"DED. SALUD",       "n12",     "n9",    "n10",   5615,  "DED_SALUD"},
    {"DED. DEPEND",      "n12",     "n9",    "n10",   6063,  "DED_DEPEND"},
    {"BASE SALUD",       "n-14.2b", "N13",   "n15",   6510,  "BASE_SALUD"},
    {"PROM SALUD",       "n12",     "N10",   "n12",   7135,  "PROM_SALUD"},
    {"SAL EXCENTO",      "n13.2",   "n10",   "n15",   7635,  "SAL_EXCENTO"},
    {"BASE GRAVABLE",    "n15",     "n15",   "n15.2", 8135,  "BASE_GRAVABLE"},
    {"BASE UVT",         "n-14.2b", "n9.2b", "n15.2", 8865,  "BASE_UVT"},
    {"FCHA ANTIGUEDAD",  nullptr,   "d6.",   "d6.",   9281,  "F_ANTIGUEDAD"},
    {"DIV DEV",          "n7.2",    "n5.2",  "n5.2",  9781,  "DIV_DEV"},
    {"DIV DED",          "n7.2",    "n5.2",  "n5.2",  10052, "DIV_DED"},
    {"DIV SALUD",        "n7.2",    "N5.2",  "n5.2",  10323, "DIV_SALUD"},
  }};
  // clang-format on
  return columns;
}

}  // namespace srfsn::host
