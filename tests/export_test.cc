// The export file's header and rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/text/picture.h"
#include "host/text/text.h"
#include "run/outputs.h"

namespace srfsn {
namespace {

// A detail line with its 22 fields in export order, already formatted with the report's pictures,
// as ExportRow receives them.
host::ReportLine Line() {
  host::ReportLine l;
  l.fields = {"E001",
              host::Fixed("PEREZ GOMEZ JUAN", 30),
              "1",
              "2",
              host::Format(12.5, "n7.2"),
              host::Format(9.876, "n7.2"),
              host::Format(12345678.9, "n-14.2b"),
              host::Format(1028806.75, "n13.2"),
              host::Format(0, "n-14.2b"),
              host::Format(41152, "n12"),
              host::Format(0, "n12"),
              host::Format(250, "n12"),
              host::Format(0, "n12"),
              host::Format(493827.16, "n-14.2b"),
              host::Format(41152, "n12"),
              host::Format(236625.5, "n13.2"),
              host::Format(709876, "n15"),
              host::Format(0, "n-14.2b"),
              "01.04.2012",
              host::Format(12, "n7.2"),
              host::Format(12, "n7.2"),
              host::Format(12, "n7.2")};
  // The same day as the text "01.04.2012" above; the line carries the date both as text and as a
  // day number.
  l.f_antiguedad = host::DayNumber(2012, 4, 1);
  return l;
}

TEST(Export, HeaderHoldsTheTwentyTwoTitles) {
  const std::string h = ExportHeader();
  // The length covers the titles in the middle, which the checks of the start and of the last 26
  // characters do not see.
  EXPECT_EQ(h.size(), 263u);
  EXPECT_EQ(h.rfind("EMPLEADO|NOMBRE|PTO ANTERIOR|PTO ACTUAL|PORC ANTERIOR|", 0), 0u);
  EXPECT_EQ(h.substr(h.size() - 26), "DIV DEV|DIV DED|DIV SALUD|");
}

TEST(Export, RowRereadsEachTextWithItsPictureAndWritesTheExportPicture) {
  // The amounts arrive as text and leave in another picture: 12345678.9 is written as 12,345,679
  // and 236625.5 as 236,626, without decimals, while 709876 gains two.
  const std::string row = ExportRow(Line());
  EXPECT_EQ(row,
            "E001|PEREZ GOMEZ JUAN|1|2|12.50| 9.88|     12,345,679|    1,028,807|"
            "              0|      41,152|         0|       250|         0|        493,827|"
            "      41,152|        236,626|     709,876.00|           0.00|01.04.2012|"
            "12.00|12.00|12.00|");
}

TEST(Export, TextsNeverBreakTheRow) {
  struct Row {
    const char* id;
    std::string name;
    std::string written;
  };
  const Row rows[] = {
      {"pipe", "PEREZ|GOMEZ JUAN", "PEREZ GOMEZ JUAN"},
      {"line feed", "PEREZ\nGOMEZ JUAN", "PEREZ GOMEZ JUAN"},
      {"tab and carriage return", "PEREZ\tGOMEZ\r\nJUAN", "PEREZ GOMEZ  JUAN"},
      {"trailing line feed", "PEREZ GOMEZ JUAN\n", "PEREZ GOMEZ JUAN"},
      {"letters kept", "MUÑOZ|ÁNGEL", "MUÑOZ ÁNGEL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    host::ReportLine line = Line();
    // The code is cleaned like the name: the bar becomes a space and the line break at the end
    // disappears, leaving "E 1".
    line.fields[0] = "E|1\n";
    line.fields[1] = row.name;
    const std::string exported = ExportRow(line);
    // "|1|2|" are the two fields after the name, so what precedes them is the whole code and name.
    EXPECT_EQ(exported.substr(0, exported.find("|1|2|")), "E 1|" + row.written);
    // One bar closes each field; a bar left inside a text would make more than 22.
    EXPECT_EQ(std::count(exported.begin(), exported.end(), '|'), 22);
    EXPECT_EQ(exported.find_first_of("\n\t\r"), std::string::npos);
  }
}

}  // namespace
}  // namespace srfsn
