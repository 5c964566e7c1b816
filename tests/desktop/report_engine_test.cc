// The report engine: pagination, the page's drawing commands, and the PDF,
// metafile and image outputs read back by independent tools.
#include "desktop/report_engine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/wmf_writer.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "tests/ok.h"

namespace srfsn::desktop {
namespace {

// Feeds fixed headers and lines to a ReportModel, turns its pages into positioned texts with
// DrawPage, and compares these with expected places, wordings and sizes. The fixture builds the
// input in the order the model is used in: AddLine for the employees, SetTotals where a test has
// totals, then EndPage to close the last page. Output tests write to a temporary directory and
// read the file back through pdftotext, wmf2svg or a walk over its bytes. Coordinates are
// thousandths of an inch on a sheet of 11000 by 8500, and expected places are sums of the
// constants below. Fonts and images need the one application that the suite's set-up creates.
constexpr int kBand = 146;
// The header's controls are placed relative to this corner, and the detail columns share its x. A
// text at offset 146, 1104 is therefore expected at 313, 1344 on the sheet.
constexpr int kHeaderX = 167;
constexpr int kHeaderY = 240;
// Top of the first detail band; band n, counted from 0, starts at 1646 + n * 146, so the second
// line of a page stands at 1792.
constexpr int kBodyY = 1646;

class ReportEngineTest : public ::testing::Test {
 protected:
  // Runs before the first test of the suite. The instance check lets another suite in the same
  // program create the application first, since Qt allows only one at a time.
  static void SetUpTestSuite() {
    // One application for the whole test program, whichever suite runs
    // first; it is never destroyed.
    if (QCoreApplication::instance() == nullptr) {
      // The tests never need a screen.
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      // QApplication keeps references to argc and argv for as long as it lives, so they must be
      // static and not locals of this function.
      static int argc = 1;
      static char name[] = "srfsn_desktop_tests";
      static char* argv[] = {name, nullptr};
      static QApplication* app = new QApplication(argc, argv);
      (void)app;
    }
  }

  // The values are chosen so that their printed forms can be told apart: the day prints as
  // 15.07.2024, the time as 14.05.09 and the UVT value as 47.065,00. Tests that need another value
  // change a copy.
  static host::ReportHeader Header() {
    host::ReportHeader h;
    h.empresa = "Compañía Andina S.A.S.";
    h.tipo_nom = "QN";
    h.clase_nom = "01";
    h.usuario = "nómina";
    h.fecha = host::DayNumber(2024, 7, 15);
    h.hora = host::TimeValue(14, 5, 9);
    h.f_i = host::DayNumber(2024, 1, 1);
    h.f_f = host::DayNumber(2024, 6, 30);
    h.vlr_uvt = 47065;
    return h;
  }

  // A detail line as the run holds it: texts, and figures formatted with
  // the pictures of their report texts.
  static host::ReportLine Line(const std::string& code = "E001") {
    host::ReportLine l;
    // The order is the order of the columns, and tests reach into it by index: 7 is the income, 17
    // the base in UVT, 18 the hire date. Inserting a field would shift those.
    l.fields = {code,
                "PÉREZ GÓMEZ ANDRÉS",
                "1",
                "2",
                host::Format(12.5, "n7.2"),
                host::Format(7.33, "n7.2"),
                host::Format(30000000, "n-14.2b"),
                host::Format(1234567.89, "n13.2"),
                host::Format(0, "n-14.2b"),
                host::Format(98765, "n12"),
                host::Format(0, "n12"),
                host::Format(150000, "n12"),
                host::Format(1234, "n12"),
                host::Format(4500000.5, "n-14.2b"),
                host::Format(180000, "n12"),
                host::Format(250000.49, "n13.2"),
                host::Format(1000000, "n15"),
                host::Format(0, "n-14.2b"),
                host::FormatDate(host::DayNumber(2015, 3, 2)),
                host::Format(5, "n7.2"),
                host::Format(6, "n7.2"),
                host::Format(0, "n7.2")};
    // The same day as the date text in field 18, so that the line holds one hire date in both
    // forms.
    l.f_antiguedad = host::DayNumber(2015, 3, 2);
    return l;
  }

  // Codes run from E1 to the number of lines, so a test can tell from a code which line it sees.
  // With 0 lines the EndPage call still leaves one page, which is empty.
  static ReportModel Model(int lines, host::ReportSetup setup = {}) {
    ReportModel m(setup);
    for (int i = 0; i < lines; ++i) m.AddLine(Header(), Line("E" + std::to_string(i + 1)));
    m.EndPage(Header());
    return m;
  }

  // The comparison is exact, padding included: " 7,33" is not found as "7,33". Where a wording
  // stands more than once on the page, such as "Base", the first in drawing order is returned;
  // null means there is none.
  static const DrawText* Find(const PageDrawing& d, std::string_view text) {
    for (const DrawText& t : d.texts) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }

  // Both coordinates must match exactly, so a non-null result already proves the position and the
  // caller only checks the rest.
  static const DrawText* At(const PageDrawing& d, int x, int y) {
    for (const DrawText& t : d.texts) {
      if (t.x == x && t.y == y) return &t;
    }
    return nullptr;
  }

  // Returns the standard output alone. rc gets the program's exit code, or -1 when it did not
  // start, crashed or ran longer than 30 seconds, so callers only need to compare it with 0.
  static std::string Run(const QString& program, const QStringList& args, int* rc) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
      *rc = -1;
      return {};
    }
    *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput().toStdString();
  }

  // Looks the tool up on the search path. Tests that need one fail without it instead of passing
  // unchecked.
  static bool Have(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

  // A detail line from its figures, in the order of the columns, each held
  // as the run holds it.
  static host::ReportLine LineOf(const std::string& code, const std::string& name,
                                 const std::array<double, 17>& figures, std::int32_t hired) {
    // One picture for each figure, in step with the figures array. They are the pictures Line()
    // uses for the same columns, with the hire date left out because it is not a figure.
    static constexpr std::array<const char*, 17> kHeld = {
        "n7.2",    "n7.2", "n-14.2b", "n13.2", "n-14.2b", "n12",  "n12",  "n12", "n12",
        "n-14.2b", "n12",  "n13.2",   "n15",   "n-14.2b", "n7.2", "n7.2", "n7.2"};
    host::ReportLine l;
    l.fields[0] = code;
    l.fields[1] = name;
    l.fields[2] = "1";
    l.fields[3] = "2";
    // The index i walks the figures and at walks the fields, starting after the code, the name and
    // the two procedures. They run in step until the hire date puts at one further ahead.
    for (std::size_t i = 0, at = 4; i < figures.size(); ++i, ++at) {
      // Field 18 is the hire date. When figure 14 arrives here, the date goes into field 18 and at
      // moves on, so figures 14 to 16 land in fields 19 to 21.
      if (at == 18) l.fields[at++] = host::FormatDate(hired);
      l.fields[at] = host::Format(figures[i], kHeld[i]);
    }
    l.f_antiguedad = hired;
    return l;
  }

  // Lines that fill their columns: the widest figures the pictures allow,
  // figures too wide for them, long names of wide letters, and a base in
  // UVT next to the hire date.
  static std::vector<host::ReportLine> WideLines() {
    // Prints as 23.11.2001, which the tests look for right beside the base in UVT of 339,30. The
    // first and the third line share it.
    const std::int32_t hired = host::DayNumber(2001, 11, 23);
    return {
        LineOf("E00002", "ALVAREZ BETANCUR JULIAN DAVID",
               {9.02, 18.57, 222000000, 12950000, 7770000, 647500, 0, 0, 0, 6216000, 518000,
                2946125, 8838375, 339.30, 12, 12, 12},
               hired),
        LineOf(
            "WM0000000001", "MONTAÑO WÜRTTEMBERG MARÍA JOSÉ",
            {99.99, 99.99, 999999999999, 999999999, 999999999999, 99999999, 9999999, 9999999,
             9999999, 9999999999, 99999999, 99999999, 999999999999, 99999.99, 99.99, 99.99, 99.99},
            host::DayNumber(2028, 12, 28)),
        LineOf("WWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
               {-99.99, 100, 1e15, 123456789012, -1e13, 1e11, 1e10, 1e10, 1e10, 1e12, 1e11, 1e11,
                1e14, 12345678.9, 100, -99.99, 100},
               hired),
    };
  }

  // Like Model(), but with given lines. All of them get the same header, and EndPage closes the
  // last page, so the result is ready to draw.
  static ReportModel ModelOf(const std::vector<host::ReportLine>& lines,
                             host::ReportSetup setup = {}) {
    ReportModel m(std::move(setup));
    for (const host::ReportLine& l : lines) m.AddLine(Header(), l);
    m.EndPage(Header());
    return m;
  }

  // The shown part of a text: a right-aligned number's leading spaces only
  // pad it.
  static std::string_view Shown(const DrawText& t) {
    std::string_view s = t.text;
    // A text of blanks only gives npos here, and the min turns that into the whole length. The
    // result is then empty, which callers take as a text without ink.
    if (t.align == DrawText::Align::Right)
      s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    return s;
  }

  // Where a text's ink lies across the page (thousandths of an inch),
  // measured with the font and size it is drawn with.
  static std::pair<double, double> InkOf(const DrawText& t) {
    // At 39370 dots a metre one pixel of this device is a thousandth of an inch, so the widths
    // measured on it are in page units and need no conversion.
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(39370);  // 1000 dots an inch
    device.setDotsPerMeterY(39370);
    QFont f(QString::fromStdString(t.typeface));
    f.setPointSizeF(t.points);
    f.setBold(t.bold);
    f.setItalic(t.italic);
    const std::string_view s = Shown(t);
    // The text is UTF-8 and is decoded first; measuring its bytes would count an accented letter
    // twice.
    const double w =
        QFontMetricsF(f, &device)
            .horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    switch (t.align) {
      case DrawText::Align::Left:
        return {t.x, t.x + w};
      case DrawText::Align::Center:
        // Half of the spare width goes on each side: with a width of 100 and ink of 60, the ink
        // runs from x + 20 to x + 80. Ink wider than the box gives a left edge before x.
        return {t.x + (t.width - w) / 2, t.x + (t.width + w) / 2};
      case DrawText::Align::Right:
        break;
    }
    // Right-aligned ink ends at the right edge of the box, so a longer number grows to the left.
    return {t.x + t.width - w, t.x + t.width};
  }

  // Texts of one line of the layout: their tops are less than a detail
  // band apart (the header places the controls of a line a little up or
  // down).
  static bool SameLine(const DrawText& a, const DrawText& b) { return std::abs(a.y - b.y) < kBand; }
};

// Builds a model for each row of the table and checks the band count of a page, how the lines
// spread over the pages, and that numbering starts at 1.
TEST_F(ReportEngineTest, PagesHoldTheBandsThatFitTheBody) {
  struct Case {
    const char* id;
    bool landscape;
    int body;
    int lines;
    int per_page;
    std::vector<std::size_t> pages;
  };
  // The count is the whole number of 146-high bands in the body: 6531 gives 44, 1460 gives 10 and
  // 7300 gives 50. A body of 100 still holds 1 line, and a body of 0 falls back to 44. In
  // landscape the given height makes no difference here, so 7300 also gives 44.
  const Case cases[] = {
      {"run without lines", false, 6531, 0, 44, {0}},
      {"one line", false, 6531, 1, 44, {1}},
      {"full page", false, 6531, 44, 44, {44}},
      {"one over", false, 6531, 45, 44, {44, 1}},
      {"three pages", false, 6531, 89, 44, {44, 44, 1}},
      {"landscape body", true, 6490, 45, 44, {44, 1}},
      {"short body", false, 1460, 25, 10, {10, 10, 5}},
      {"tall body", false, 7300, 51, 50, {50, 1}},
      {"landscape keeps its body", true, 7300, 51, 44, {44, 7}},
      {"body below one band", false, 100, 2, 1, {1, 1}},
      {"no body given", false, 0, 45, 44, {44, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    host::ReportSetup s;
    s.landscape = c.landscape;
    s.body_height = c.body;
    const ReportModel m = Model(c.lines, s);
    EXPECT_EQ(m.LinesPerPage(), c.per_page);
    // This has to be an ASSERT, as the loop below indexes the model's pages by the expected count.
    ASSERT_EQ(m.pages().size(), c.pages.size());
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      EXPECT_EQ(m.pages()[i].lines.size(), c.pages[i]);
      EXPECT_EQ(m.pages()[i].number, static_cast<int>(i) + 1);
    }
  }
}

// A page carries the header passed in when it ended, not the one its lines came with. The two
// headers differ only in the UVT value, 0 before and 47065 after, so that field shows which one
// was kept.
TEST_F(ReportEngineTest, PageKeepsTheHeaderOfWhenItEnded) {
  ReportModel m;
  host::ReportHeader before = Header();
  before.vlr_uvt = 0;
  host::ReportHeader after = Header();
  for (int i = 0; i < 44; ++i) m.AddLine(before, Line());
  m.AddLine(after, Line());  // ends page 1 and opens page 2
  m.EndPage(after);
  m.EndPage(after);  // nothing left to end
  ASSERT_EQ(m.pages().size(), 2u);
  EXPECT_EQ(m.pages()[0].header.vlr_uvt, 47065);
  // A line added after EndPage opens a new page, and pages() lists that page while it is still
  // open.
  m.AddLine(before, Line());
  ASSERT_EQ(m.pages().size(), 3u);
  EXPECT_EQ(m.pages()[2].number, 3);
  EXPECT_EQ(m.pages()[2].lines.size(), 1u);
}

// The totals of a run with two employees left out for two reasons.
host::RunTotals Totals() {
  // The counts agree with each other: 1234 selected less 3 not computed makes 1231, less 1 failed
  // write makes 1230, and the 3 split into 2 and 1.
  host::RunTotals t;
  // The last member marks a reason, which is drawn indented under the row it explains.
  t.rows = {{"Empleados seleccionados", 1234, false},
            {"Calculados", 1231, false},
            {"Actualizados", 1230, false},
            {"Escrituras fallidas", 1, false},
            {"No calculados", 3, false},
            {"Sin acumulado", 2, true},
            {"Fecha de ingreso", 1, true}};
  return t;
}

// The totals stay together: they follow the last line if all their bands fit, and otherwise move
// as a whole to a new page.
TEST_F(ReportEngineTest, TotalsEndTheLastPageOrTakeAPageOfTheirOwn) {
  // 44 bands a page; the totals take 9 (a blank band, the heading, 7 rows).
  struct Case {
    const char* id;
    int lines;
    std::size_t pages;
    std::size_t lines_before_totals;  // on the last page
  };
  // 35 lines and 9 bands fill the 44 exactly. With 36 lines the sum is 45, so the totals get page
  // 2 with no line before them. With 45 lines page 2 already holds one line, and the totals follow
  // it.
  const Case cases[] = {
      {"no employee", 0, 1, 0}, {"room left exactly", 35, 1, 35}, {"one band short", 36, 2, 0},
      {"full page", 44, 2, 0},  {"one over", 45, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ReportModel m;
    for (int i = 0; i < c.lines; ++i) m.AddLine(Header(), Line("E" + std::to_string(i + 1)));
    // Given before EndPage, because closing the page is where the totals find their place.
    m.SetTotals(Totals());
    m.EndPage(Header());
    ASSERT_EQ(m.pages().size(), c.pages);
    // Written as i + 1 < pages so that the last page, the one that has the totals, is left out.
    for (std::size_t i = 0; i + 1 < c.pages; ++i) EXPECT_FALSE(m.pages()[i].totals);
    const ReportPage& last = m.pages().back();
    ASSERT_TRUE(last.totals);
    EXPECT_EQ(last.lines.size(), c.lines_before_totals);
    EXPECT_EQ(last.number, static_cast<int>(c.pages));

    // DrawPage counts pages from 0, while the printed number counts from 1.
    const PageDrawing d = DrawPage(m, c.pages - 1);
    const std::string page = "Página " + std::to_string(c.pages) + " de " + std::to_string(c.pages);
    EXPECT_NE(Find(d, page), nullptr) << page;
    // The 1 added is the blank band above the heading, kept even on a page of their own: there the
    // heading stands at 1646 + 146 = 1792, and after 35 lines at 6902.
    const int top = kBodyY + static_cast<int>(c.lines_before_totals + 1) * kBand;
    const DrawText* title = Find(d, "Totales de la corrida");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->y, top);
    const DrawText* selected = Find(d, "Empleados seleccionados");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->y, top + kBand);
    // A reason stands indented under the count it belongs to, its count in
    // the column of the others.
    const DrawText* not_computed = Find(d, "No calculados");
    const DrawText* reason = Find(d, "Fecha de ingreso");
    ASSERT_NE(not_computed, nullptr);
    ASSERT_NE(reason, nullptr);
    EXPECT_GT(reason->x, not_computed->x);
    // The heading takes the first band and the seven rows follow, so the last row is 7 bands
    // further down.
    EXPECT_EQ(reason->y, top + 7 * kBand);
    // The counts stand at the x of the detail's first procedure column, in the same band as their
    // label.
    const DrawText* count = At(d, 167 + 1875, selected->y);
    ASSERT_NE(count, nullptr);
    // The text is padded on the left to its picture, so the padding is trimmed before the digits
    // are compared.
    EXPECT_EQ(host::LeftTrim(count->text), "1.234");
    EXPECT_EQ(count->align, DrawText::Align::Right);
  }
  // No totals given: the pages hold only the employees.
  EXPECT_FALSE(Model(45).pages().back().totals);
}

TEST_F(ReportEngineTest, TotalsSumTheMoneyColumnsAndTheLastPagesNameTheEmployeesNotComputed) {
  // Two employees of the wide lines: each money column summed in decimal
  // from its report text and shown under its column in the report's style;
  // the percentages, the base in UVT and the divisors are not summed.
  ReportModel m;
  // Only the first two lines go into the model; the third has figures wider than their pictures
  // and is used by the layout tests.
  const std::vector<host::ReportLine> wide = WideLines();
  m.AddLine(Header(), wide[0]);
  m.AddLine(Header(), wide[1]);
  // 44 bands a page: 2 lines and 9 of totals leave 33, the blank band and
  // the heading take 2, so 31 employees fit; the rest go on a page of their
  // own under the heading.
  for (int i = 1; i <= 40; ++i)
    m.AddNotComputed({"N" + std::to_string(i), "NOMBRE " + std::to_string(i),
                      i == 1 ? "Fecha de ingreso 15.07.2012 igual o posterior al fin del periodo"
                             : "ERR# Despues de politica 1 RetSinActEMP N % Ret Actual   12.90 "
                               "Procedimiento anterior 2"});
  m.SetTotals(Totals());
  m.EndPage(Header());
  ASSERT_EQ(m.pages().size(), 2u);
  EXPECT_EQ(m.pages()[0].not_computed.size(), 31u);
  EXPECT_EQ(m.pages()[1].not_computed.size(), 9u);

  const PageDrawing d = DrawPage(m, 0);
  // Two lines and the blank band come first, so the heading of the totals is in band 3. The column
  // sums share that band.
  const int totals_y = kBodyY + 3 * kBand;
  struct Sum {
    int x;
    const char* shown;
  };
  // Each value is the sum of one column of the two lines, for example 222000000 + 999999999999 =
  // 1000221999999 and 647500 + 99999999 = 100647499.
  const Sum sums[] = {
      {2646, "1.000.221.999.999"},  // accrued, wider than a line's picture
      {3375, "1.012.949.999"},      // income
      {4656, "100.647.499"},        // pension and AFC
      {8135, "1.000.008.838.374"},  // taxable base
  };
  for (const Sum& sum : sums) {
    SCOPED_TRACE(sum.x);
    const DrawText* t = At(d, kHeaderX + sum.x, totals_y);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(host::LeftTrim(t->text), sum.shown);
    EXPECT_EQ(t->align, DrawText::Align::Right);
  }
  // No text at all may stand at these columns in the band of the sums, not even a 0.
  for (int x : {2146, 2396, 8865, 9781}) EXPECT_EQ(At(d, kHeaderX + x, totals_y), nullptr) << x;

  const DrawText* heading = Find(d, "Empleados no calculados");
  ASSERT_NE(heading, nullptr);
  // The heading and seven rows of the totals take 8 bands, and a blank one follows, so this
  // heading is 9 bands below theirs.
  EXPECT_EQ(heading->y, totals_y + 9 * kBand);
  const DrawText* first = At(d, kHeaderX + 21, heading->y + kBand);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, "N1");
  EXPECT_EQ(At(d, kHeaderX + 552, heading->y + kBand)->text, "NOMBRE 1");
  // The reason was added with "periodo" and is drawn with the accent, "período", so the engine
  // corrects the spelling on the way to the page.
  EXPECT_NE(Find(d, "Fecha de ingreso 15.07.2012 igual o posterior al fin del período"), nullptr);
  const PageDrawing more = DrawPage(m, 1);
  // The run's trace line is named by its reason.
  EXPECT_NE(Find(more, "Sin acumulado en el período"), nullptr);
  ASSERT_NE(Find(more, "Empleados no calculados"), nullptr);
  // On the continuation page the heading starts at the top of the body, with no blank band above
  // it.
  EXPECT_EQ(Find(more, "Empleados no calculados")->y, kBodyY);
  // Page 1 took N1 to N31, so N32 comes first here, one band below the heading, and N40 is ninth.
  EXPECT_EQ(At(more, kHeaderX + 21, kBodyY + kBand)->text, "N32");
  EXPECT_EQ(At(more, kHeaderX + 21, kBodyY + 9 * kBand)->text, "N40");
  EXPECT_EQ(Find(more, "Totales de la corrida"), nullptr);
}

// Compares the texts of the page header and the column headings with their exact places. 45 lines
// make two pages, so the page count in the header can be checked too.
TEST_F(ReportEngineTest, PageHeaderShowsTheRunAndTheColumnHeadings) {
  const ReportModel m = Model(45);
  const PageDrawing d = DrawPage(m, 0);
  EXPECT_EQ(d.page_width, 11000);
  EXPECT_EQ(d.page_height, 8500);

  const DrawText* title = Find(d, "Cálculo Semestral de Retención en la Fuente");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, kHeaderX + 4521);
  EXPECT_EQ(title->y, kHeaderY + 42);
  EXPECT_EQ(title->points, 7);
  EXPECT_EQ(title->typeface, "Arial");
  EXPECT_EQ(title->align, DrawText::Align::Center);

  struct Control {
    const char* text;
    int x, y;
  };
  // Places are offsets from kHeaderX and kHeaderY. Controls of one visual line can differ a little
  // in y, such as 198 and 208, so each has its own value.
  const Control header[] = {
      {"Compañía Andina S.A.S.", 31, 21},
      {"Página 1 de 2", 9396, 21},
      {"Sistema - Talvenor", 31, 198},
      {"Fecha :", 9302, 198},
      {"15.07.2024", 9656, 198},
      {"Nómina :", 5042, 208},
      {"QN", 5656, 208},
      {"01", 5865, 208},
      {"Ref - SRFSN", 31, 365},
      {"nómina", 1583, 365},
      {"Hora :", 9365, 365},
      {"14.05.09", 9656, 365},
      {"Del :", 4865, 406},
      {"01.01.2024", 5083, 406},
      {"Al :", 5604, 406},
      {"30.06.2024", 5792, 406},
      {"Valor UVT :", 5104, 604},
      {" 47.065,00", 5594, 604},
  };
  const Control headings[] = {
      {"Procedimiento", 1750, 917},
      {"Porcentaje", 2271, 917},
      {"Devengados", 3042, 917},
      {"Deducción Pensiones y AFC", 4083, 917},
      {"Variables del Trabajador Deducibles", 5250, 917},
      {"Deducción de Salud", 6719, 917},
      {"Salario", 7740, 917},
      {"Base ", 8354, 917},
      {"Base", 9042, 917},
      {"Fecha", 9417, 917},
      {"Divisor en Meses", 9927, 917},
      {"Empleado", 146, 1104},
      {"Apellidos         Nombre", 552, 1104},
      {"Ant.", 1823, 1104},
      {"Act.", 2042, 1104},
      {"Ant.", 2281, 1104},
      {"Act.", 2458, 1104},
      {"Base", 2906, 1104},
      {"Promedio", 3427, 1104},
      {"Base", 4240, 1104},
      {"Promedio", 4740, 1104},
      {"Vivienda", 5229, 1104},
      {"Salud Prep", 5646, 1104},
      {"Dependiente", 6073, 1104},
      {"Base", 6688, 1104},
      {"Promedio", 7219, 1104},
      {"Excento", 7729, 1104},
      {"Gravable", 8292, 1104},
      {"UVT", 9052, 1104},
      {"Antiguedad", 9302, 1104},
      {"Dev      Ded", 9865, 1104},
      {"Salud", 10375, 1104},
  };
  for (const Control& c : header) {
    SCOPED_TRACE(c.text);
    const DrawText* t = At(d, kHeaderX + c.x, kHeaderY + c.y);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, c.text);
    EXPECT_EQ(t->points, 6);
    EXPECT_GT(t->width, 0);
    EXPECT_GT(t->height, 0);
  }
  // The size is left out here, unlike for the header controls, because a heading wider than its
  // column is set smaller than 6 points.
  for (const Control& c : headings) {
    SCOPED_TRACE(c.text);
    const DrawText* t = At(d, kHeaderX + c.x, kHeaderY + c.y);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, c.text);
  }
  // Given widths are kept; the UVT value is right-aligned in its picture.
  EXPECT_EQ(At(d, kHeaderX + 31, kHeaderY + 21)->width, 3573);
  EXPECT_EQ(At(d, kHeaderX + 5594, kHeaderY + 604)->align, DrawText::Align::Right);

  const PageDrawing second = DrawPage(m, 1);
  EXPECT_NE(Find(second, "Página 2 de 2"), nullptr);
  EXPECT_EQ(Find(second, "Página 1 de 2"), nullptr);
  // Index 2 is past the last of the two pages; the result is a drawing without texts.
  EXPECT_TRUE(DrawPage(m, 2).texts.empty());
}

// The run holds figures with a decimal point; the page shows them with a decimal comma, points
// between thousands and padding to the width of the column's picture. Both lines go through every
// column's conversion, and the second adds a negative and a very large value.
TEST_F(ReportEngineTest, DetailShowsEachFieldWithItsColumnPicture) {
  ReportModel m;
  host::ReportLine second = Line("E002");
  second.fields[17] = host::Format(-12.34, "n-14.2b");  // a negative base in UVT
  second.fields[7] = "100000000.00";                    // a window total too wide for its picture
  m.AddLine(Header(), Line());
  m.AddLine(Header(), second);
  m.EndPage(Header());
  const PageDrawing d = DrawPage(m, 0);

  struct Field {
    const char* id;
    int x;
    const char* shown;
    bool right;
  };
  // The table follows the columns from left to right, which the box check below relies on. Amounts
  // are rounded to whole units with halves away from zero: 1234567.89 shows 1.234.568, 4500000.5
  // shows 4.500.001 and 250000.49 shows 250.000. A blank contribution shows 0, while a base in UVT
  // of 0 stays blank.
  const Field first[] = {
      {"code", 21, "E001", false},
      {"name", 552, "PÉREZ GÓMEZ ANDRÉS", false},
      {"procedure before", 1875, "1", false},
      {"procedure after", 2010, "2", false},
      {"percentage before", 2146, "12,50", true},
      {"percentage after", 2396, " 7,33", true},
      {"accrued", 2646, "     30.000.000", true},
      {"income, cents rounded away", 3375, "  1.234.568", true},
      {"contributions blank shows 0", 3927, "              0", true},
      {"pension deduction", 4656, "    98.765", true},
      {"housing", 5156, "        0", true},
      {"prepaid health", 5615, "  150.000", true},
      {"dependents", 6063, "    1.234", true},
      {"health total, half away", 6510, "    4.500.001", true},
      {"health deduction", 7135, "   180.000", true},
      {"exempt", 7635, "   250.000", true},
      {"taxable base", 8135, "      1.000.000", true},
      {"base in UVT 0 is blank", 8865, "", true},
      {"hire date", 9281, "02.03.2015", false},
      {"divisor income", 9781, " 5,00", true},
      {"divisor deductions", 10052, " 6,00", true},
      {"divisor health", 10323, " 0,00", true},
  };
  for (std::size_t i = 0; i < std::size(first); ++i) {
    const Field& f = first[i];
    SCOPED_TRACE(f.id);
    const DrawText* t = At(d, kHeaderX + f.x, kBodyY);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, f.shown);
    EXPECT_EQ(t->align, f.right ? DrawText::Align::Right : DrawText::Align::Left);
    EXPECT_EQ(t->points, 6);
    EXPECT_LE(t->height, kBand);
    // No box reaches into the next column.
    const int next = i + 1 < std::size(first) ? kHeaderX + first[i + 1].x : 11000;
    EXPECT_LE(t->x + t->width, next);
  }
  const int y2 = kBodyY + kBand;
  EXPECT_EQ(At(d, kHeaderX + 21, y2)->text, "E002");
  EXPECT_EQ(At(d, kHeaderX + 8865, y2)->text, "   -12,34");
  EXPECT_EQ(At(d, kHeaderX + 3375, y2)->text, "100.000.000");
}

// Tries every pairing of a font and a wide line, and compares each text with those to its right on
// the same line. Both the boxes and the measured ink must stay apart.
TEST_F(ReportEngineTest, NoTwoTextsOfALineTouch) {
  // At least a point of white between two texts of a line.
  constexpr double kVisibleGap = 14;
  struct Font {
    const char* id;
    bool chosen;
    const char* typeface;
    int size;
    std::int32_t style;
  };
  // The style value joins a weight, 400 for regular or 700 for bold, with flags such as 0x1000 for
  // italic. Wide, bold, large and narrow faces put different loads on the columns.
  const Font fonts[] = {
      {"the report's own", false, "", 0, 0},
      {"courier 9", true, "Courier New", 9, 400},
      {"sans 7 bold", true, "Liberation Sans", 7, 700},
      {"serif 12 italic", true, "DejaVu Serif", 12, 400 | 0x1000},
      {"narrow 5", true, "Liberation Sans Narrow", 5, 400},
  };
  const std::vector<host::ReportLine> lines = WideLines();
  for (const Font& font : fonts) {
    host::ReportSetup s;
    s.select_font = font.chosen;
    s.typeface = font.typeface;
    s.font_size = font.size;
    s.font_style = font.style;
    for (std::size_t row = 0; row < lines.size(); ++row) {
      SCOPED_TRACE(std::string(font.id) + ", line " + std::to_string(row + 1));
      host::ReportHeader h = Header();
      // A long company name and a user of wide letters crowd the header as the wide lines crowd
      // the detail.
      h.empresa = "SOCIEDAD MONTAÑERA DE WÜRTTEMBERG S.A.S.";
      h.usuario = "WWWWWWWWWWWW";
      ReportModel m(s);
      m.AddLine(h, lines[row]);
      m.EndPage(h);
      const PageDrawing d = DrawPage(m, 0);
      for (const DrawText& a : d.texts) {
        if (Shown(a).empty()) continue;
        const auto [a_left, a_right] = InkOf(a);
        // The box must hold its ink; the extra 1 allows for rounding, as boxes are in whole units
        // and the measured width is not.
        EXPECT_LE(a_right - a_left, a.width + 1) << a.text << " at " << a.points;
        EXPECT_LE(a.x + a.width, 10823) << a.text;
        for (const DrawText& b : d.texts) {
          // Taking only texts that start further right makes a the left one, so a pair is compared
          // once and not in both directions. Blank texts have no ink to collide.
          if (&a == &b || b.x <= a.x || Shown(b).empty() || !SameLine(a, b)) continue;
          // Boxes never meet, and neither does the ink.
          EXPECT_LT(a.x + a.width, b.x) << a.text << " | " << b.text;
          EXPECT_GE(InkOf(b).first - a_right, kVisibleGap) << a.text << " | " << b.text;
        }
      }
    }
  }
}

// A text too wide for its place keeps all its characters and gets a smaller size, and a text that
// fits keeps its 6 points.
TEST_F(ReportEngineTest, TextThatDoesNotFitIsCondensedNotCut) {
  const ReportModel m = ModelOf(WideLines());
  const PageDrawing d = DrawPage(m, 0);
  struct Case {
    const char* id;
    int x, line;
    const char* shown;
    bool smaller;
  };
  // A line of -2 or -1 stands for the upper or lower row of headings; from 0 on it is a detail
  // line. A figure too wide for its picture is shown without points between thousands, as in
  // 12345678,90, and is then condensed.
  const Case cases[] = {
      {"heading wider than its column", 167 + 1750, -2, "Procedimiento", true},
      {"heading that fits", 167 + 2271, -2, "Porcentaje", false},
      {"second heading line", 167 + 5646, -1, "Salud Prep", true},
      {"base in UVT next to the hire date", 167 + 8865, 0, "   339,30", false},
      {"hire date", 167 + 9281, 0, "23.11.2001", false},
      {"widest base in UVT", 167 + 8865, 1, "99.999,99", false},
      {"base in UVT too wide for its picture", 167 + 8865, 2, "12345678,90", true},
      {"name of wide letters", 167 + 552, 2, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
      {"window total too wide", 167 + 2646, 2, "1000000000000000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const int y = c.line == -2 ? 240 + 917 : c.line == -1 ? 240 + 1104 : kBodyY + c.line * kBand;
    const DrawText* t = At(d, c.x, y);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, c.shown);
    if (c.smaller) {
      // The lower limit keeps a condensed text from shrinking to almost nothing.
      EXPECT_LT(t->points, 6);
      EXPECT_GT(t->points, 2);
    } else {
      EXPECT_EQ(t->points, 6);
    }
  }
  // The numbers of a column keep one right edge, whatever their width.
  for (int x : {2146, 2646, 3375, 7135, 8135, 8865, 10323}) {
    SCOPED_TRACE(x);
    // The set collects the right edge of the column's box in the three lines; a size of 1 means
    // that they agree.
    std::set<int> right;
    for (int line = 0; line < 3; ++line) {
      const DrawText* t = At(d, kHeaderX + x, kBodyY + line * kBand);
      ASSERT_NE(t, nullptr);
      right.insert(t->x + t->width);
    }
    EXPECT_EQ(right.size(), 1u);
  }
}

// Two texts printed too close together come out of pdftotext as one word. Counting whole words in
// the extracted text therefore shows whether the gaps survive in the finished PDF, in the report's
// own font and in a fixed-width one.
TEST_F(ReportEngineTest, PdfKeepsEveryTextAWordOfItsOwn) {
  if (!Have("pdftotext")) FAIL() << "pdftotext is not installed (poppler-utils)";
  host::ReportSetup courier;
  courier.select_font = true;
  courier.typeface = "Courier New";
  courier.font_size = 8;
  for (const host::ReportSetup& setup : {host::ReportSetup{}, courier}) {
    SCOPED_TRACE(setup.select_font ? "chosen font" : "the report's own font");
    QTemporaryDir dir;
    const QString path = dir.filePath("reporte.pdf");
    const ReportModel m = ModelOf(WideLines(), setup);
    ASSERT_TRUE(Ok(WritePdf(m, path)));
    int rc = 0;
    // The -layout option keeps texts of one line side by side as on the page, and the final dash
    // sends the result to standard output, where Run() collects it.
    const QString text = QString::fromStdString(Run("pdftotext", {"-layout", path, "-"}, &rc));
    ASSERT_EQ(rc, 0);
    // As often as the page has it, each text stands between blanks; two
    // texts that run together lose an occurrence of both.
    auto words = [&](std::string_view s) {
      QStringList parts;
      for (const QString& w : QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The words are escaped because the texts contain points and other characters that have a
        // meaning in a pattern.
        parts << QRegularExpression::escape(w);
      }
      // The parts may be separated by any run of blanks, so "Salud Prep" also matches with more
      // space between. The conditions at both ends demand a blank or the edge of the text, so
      // 339,30 is not counted inside 339,3023.11.2001.
      const QRegularExpression re(QStringLiteral("(?<!\\S)") + parts.join(QStringLiteral("\\s+")) +
                                  QStringLiteral("(?!\\S)"));
      qsizetype n = 0;
      for (auto it = re.globalMatch(text); it.hasNext(); it.next()) ++n;
      return n;
    };
    // Holds how often each shown text is drawn on the page, so a repeated heading such as "Base"
    // has to be found as many times.
    std::map<std::string, qsizetype> drawn;
    for (const DrawText& t : DrawPage(m, 0).texts) {
      if (!Shown(t).empty()) ++drawn[std::string(Shown(t))];
    }
    // At least, not exactly, because a short text can also stand inside a longer one: the
    // procedure "1" is found again in "Página 1 de 1".
    for (const auto& [shown, count] : drawn) EXPECT_GE(words(shown), count) << shown;
    for (const char* want : {"339,30", "23.11.2001", "Procedimiento", "Porcentaje", "Salud Prep",
                             "Dependiente", "Divisor en Meses", "99.999,99"}) {
      EXPECT_GE(words(want), 1) << want << "\n" << text.toStdString();
    }
  }
}

// The chosen face, style and colour must reach every text on the page, while the size may only go
// down. The second half checks that the same settings have no effect while select_font is off.
TEST_F(ReportEngineTest, ChosenFontGoesOnEveryControl) {
  struct Case {
    const char* id;
    std::int32_t style;
    std::int32_t colorref;
    bool bold, italic, underline;
    unsigned rgb;
  };
  // The colour value has red in its lowest byte and the drawing has it in the highest, so 0x123456
  // becomes 0x563412. A colour of -1 gives black, and a style of 0 gives plain text.
  const Case cases[] = {
      {"regular red", 400, 0x0000FF, false, false, false, 0xFF0000},
      {"bold blue", 700, 0xFF0000, true, false, false, 0x0000FF},
      {"bold italic green", 700 | 0x1000, 0x00FF00, true, true, false, 0x00FF00},
      {"underline", 400 | 0x2000, 0x123456, false, false, true, 0x563412},
      {"no style, no colour", 0, -1, false, false, false, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    host::ReportSetup s;
    s.select_font = true;
    // Padded with blanks on purpose; the drawing must carry the name without them.
    s.typeface = "Courier New         ";
    s.font_size = 9;
    s.font_style = c.style;
    s.font_color = c.colorref;
    const PageDrawing d = DrawPage(Model(1, s), 0);
    ASSERT_FALSE(d.texts.empty());
    for (const DrawText& t : d.texts) {
      EXPECT_EQ(t.typeface, "Courier New") << t.text;
      // At the chosen size, or smaller where the text would reach the next
      // control.
      EXPECT_LE(t.points, 9) << t.text;
      EXPECT_GT(t.points, 1) << t.text;
      EXPECT_EQ(t.bold, c.bold) << t.text;
      EXPECT_EQ(t.italic, c.italic) << t.text;
      EXPECT_EQ(t.underline, c.underline) << t.text;
      EXPECT_EQ(t.color, c.rgb) << t.text;
    }
    // These two texts have room enough, so they prove that the chosen size is used and not just
    // some smaller one.
    EXPECT_EQ(Find(d, "Página 1 de 1")->points, 9);
    EXPECT_EQ(Find(d, "Fecha")->points, 9);
  }
  // Without a chosen font the report keeps its own.
  host::ReportSetup s;
  // A face and a size are set, but select_font keeps its default, so the page must still come out
  // in Arial.
  s.typeface = "Courier New";
  s.font_size = 9;
  const PageDrawing d = DrawPage(Model(1, s), 0);
  for (const DrawText& t : d.texts) {
    EXPECT_EQ(t.typeface, "Arial");
    EXPECT_FALSE(t.bold);
    EXPECT_EQ(t.color, 0u);
  }
}

// 40 lines and the 9 bands of the totals exceed the 44 of a page, so the totals move to page 2.
// The PDF is cut at the page break to see which page each text is on.
TEST_F(ReportEngineTest, PdfShowsPagesOfTheTotalAndTheTotals) {
  if (!Have("pdftotext")) FAIL() << "pdftotext is not installed (poppler-utils)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("reporte.pdf");
  ReportModel m;
  for (int i = 0; i < 40; ++i) m.AddLine(Header(), Line("E" + std::to_string(i + 1)));
  m.SetTotals(Totals());
  m.EndPage(Header());
  ASSERT_TRUE(Ok(WritePdf(m, path)));
  int rc = 0;
  const std::string text = Run("pdftotext", {"-layout", path, "-"}, &rc);
  ASSERT_EQ(rc, 0);
  // pdftotext ends each page with a form feed, so the first one separates page 1 from the rest.
  const std::size_t feed = text.find('\f');
  ASSERT_NE(feed, std::string::npos) << text;
  const std::string first = text.substr(0, feed);
  const std::string second = text.substr(feed);
  EXPECT_NE(first.find("Página 1 de 2"), std::string::npos) << first;
  EXPECT_EQ(first.find("Totales de la corrida"), std::string::npos) << first;
  EXPECT_NE(second.find("Página 2 de 2"), std::string::npos) << second;
  for (const char* want : {"Totales de la corrida", "Empleados seleccionados", "1.234",
                           "No calculados", "Sin acumulado", "Fecha de ingreso"})
    EXPECT_NE(second.find(want), std::string::npos) << want << "\n" << second;
}

// Checks in the finished file that accented letters, formatted figures and the last line of a
// second page can be read as text, and that a failed write is reported.
TEST_F(ReportEngineTest, PdfReadsBackWithTitleHeadingsAndFigures) {
  if (!Have("pdftotext")) FAIL() << "pdftotext is not installed (poppler-utils)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("reporte.pdf");
  ASSERT_TRUE(Ok(WritePdf(Model(45), path)));
  int rc = 0;
  const std::string text = Run("pdftotext", {"-layout", path, "-"}, &rc);
  ASSERT_EQ(rc, 0);
  for (const char* want :
       {"Cálculo Semestral de Retención en la Fuente", "Procedimiento", "Empleado",
        "Compañía Andina", "1.234.568", "E45", "Página 2 de 2", "PÉREZ GÓMEZ ANDRÉS"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
  // Two pages: the form feed between them.
  EXPECT_NE(text.find('\f'), text.rfind('\f'));

  // The directory does not exist, so the file cannot be created. The status must then be false and
  // carry a reason.
  const host::Status refused = WritePdf(Model(1), dir.filePath("no/such/dir/reporte.pdf"));
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.why().empty());
}

// PaintAll must measure from the corner of the sheet and not from the printable area. The margin
// of 20 mm is about 57 points, far more than the tolerances below, so an offset by the margin
// would show.
TEST_F(ReportEngineTest, PagedDevicePositionsFromTheSheetCorner) {
  if (!Have("pdftotext")) FAIL() << "pdftotext is not installed (poppler-utils)";
  for (double margin_mm : {0.0, 20.0}) {
    SCOPED_TRACE(margin_mm);
    QTemporaryDir dir;
    const QString path = dir.filePath("margins.pdf");
    {
      // The writer lives in its own block because its destructor finishes the file, which has to
      // be complete before pdftotext opens it.
      QPdfWriter writer(path);
      writer.setResolution(300);
      // The layout is portrait on purpose: the report has to turn the page itself, and the size
      // read back below shows that it did.
      writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                       QMarginsF(margin_mm, margin_mm, margin_mm, margin_mm),
                                       QPageLayout::Millimeter));
      ASSERT_TRUE(PaintAll(Model(1), writer));
    }
    int rc = 0;
    // With -bbox the tool lists each word with its box in points, measured from the top left of
    // the page.
    const QString bbox = QString::fromStdString(Run("pdftotext", {"-bbox", path, "-"}, &rc));
    ASSERT_EQ(rc, 0);
    // The page is turned to landscape and "Empleado" sits at its place in
    // points from the corner of the sheet.
    EXPECT_TRUE(bbox.contains(QStringLiteral("width=\"792.000000\" height=\"612.000000\"")));
    const QRegularExpression word(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Empleado<"));
    const QRegularExpressionMatch hit = word.match(bbox);
    ASSERT_TRUE(hit.hasMatch()) << bbox.toStdString();
    // A thousandth of an inch is 0.072 points, so the word is expected at 313 * 0.072 = 22.5
    // across and 1344 * 0.072 = 96.8 down. The second tolerance is wider, as the top of a word's
    // box depends on the font's measures.
    EXPECT_NEAR(hit.captured(1).toDouble(), (167 + 146) * 0.072, 2.0);
    EXPECT_NEAR(hit.captured(2).toDouble(), (240 + 1104) * 0.072, 3.0);
  }
}

// Reads a 16-bit value with the low byte first. The casts to unsigned char matter: where char is
// signed, a byte from 0x80 up would extend its sign over the high byte. The caller must make sure
// that at + 1 is inside the string.
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The low word comes first, so the bytes D7 CD C6 9A read as 0x9AC6CDD7.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// Reads the metafile byte by byte: a placeable header of 22 bytes, the standard header of 18, then
// the records from byte 40 to the end. Sizes given in the headers are compared with what the walk
// finds.
TEST_F(ReportEngineTest, MetafileHasValidHeadersAndRecords) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("page.wmf").toStdString();
  ASSERT_TRUE(WriteWmf(DrawPage(Model(3), 0), path));
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string b = file.readAll().toStdString();
  // Both headers take 40 bytes, so this guards the fixed offsets read below and asks for at least
  // something after them.
  ASSERT_GT(b.size(), 40u);

  // Placeable header.
  EXPECT_EQ(U32(b, 0), 0x9AC6CDD7u);
  EXPECT_EQ(U16(b, 6), 0);       // left
  EXPECT_EQ(U16(b, 8), 0);       // top
  EXPECT_EQ(U16(b, 10), 15840);  // 11 inches
  EXPECT_EQ(U16(b, 12), 12240);  // 8.5 inches
  EXPECT_EQ(U16(b, 14), 1440);
  // The checksum is the exclusive or of the ten words before it, bytes 0 to 19, and is stored at
  // byte 20.
  std::uint16_t checksum = 0;
  for (std::size_t i = 0; i < 20; i += 2)
    checksum = static_cast<std::uint16_t>(checksum ^ U16(b, i));
  EXPECT_EQ(U16(b, 20), checksum);

  // Metafile header: the sizes in words agree with the records.
  EXPECT_EQ(U16(b, 22), 1);
  EXPECT_EQ(U16(b, 24), 9);
  EXPECT_EQ(U16(b, 26), 0x0300);
  // The size is counted in 16-bit words and leaves out the placeable header, hence the factor 2
  // and the 22 bytes taken off.
  EXPECT_EQ(U32(b, 28) * 2u, b.size() - 22);
  std::set<std::uint16_t> functions;
  std::set<std::int16_t> heights;  // of the fonts, negative: the em in twips
  std::uint32_t largest = 0;
  std::size_t at = 40;
  std::uint16_t last = 0xFFFF;
  std::uint32_t last_size = 0;
  // Each record starts with its size in words, 4 bytes, and its function number, 2 bytes. The loop
  // needs those 6 bytes to be there before it reads them.
  while (at + 6 <= b.size()) {
    const std::uint32_t size = U32(b, at);
    // Size and function alone make 3 words. A smaller size is malformed, and with 0 the walk would
    // stay on the same record for ever.
    ASSERT_GE(size, 3u);
    last = U16(b, at + 4);
    last_size = size;
    functions.insert(last);
    // This function creates a font, and its first parameter, right after the 6 bytes of the
    // record's start, is the height. It is signed, so the value is cast before it is stored.
    if (last == 0x02FB) heights.insert(static_cast<std::int16_t>(U16(b, at + 6)));
    largest = std::max(largest, size);
    at += size * 2;
  }
  // Ending exactly at the end of the file shows that no record is cut off and nothing trails the
  // last one.
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(last, 0x0000);  // META_EOF
  EXPECT_EQ(last_size, 3u);
  // The header names the size of the largest record, in words like the record sizes themselves.
  EXPECT_EQ(U32(b, 34), largest);
  EXPECT_GE(U16(b, 32), 1);  // objects
  for (int f : {0x0103, 0x020B, 0x020C, 0x02FB, 0x012D, 0x01F0, 0x0209, 0x0102, 0x012E, 0x0521}) {
    EXPECT_TRUE(functions.count(static_cast<std::uint16_t>(f))) << std::hex << f;
  }
  // The report's 6 points, the title's 7 and the smaller size of the
  // headings set to fit their columns, as on paper.
  EXPECT_TRUE(heights.count(-120));
  EXPECT_TRUE(heights.count(-140));
  // The heights are negative, so the last in the set is the smallest font. Between -120 and 0
  // means that some text is set below 6 points.
  EXPECT_LT(*heights.rbegin(), 0);
  EXPECT_GT(*heights.rbegin(), -120);
  // Texts in Windows-1252.
  EXPECT_NE(b.find("C\xE1lculo Semestral de Retenci\xF3n"), std::string::npos);
  EXPECT_NE(b.find("Empleado"), std::string::npos);
}

// An independent reader must accept the metafile and find its texts, which the walk over the
// records alone cannot show.
TEST_F(ReportEngineTest, MetafileConvertsWithLibwmf) {
  if (!Have("wmf2svg")) FAIL() << "wmf2svg is not installed (libwmf-bin)";
  QTemporaryDir dir;
  const QString wmf = dir.filePath("page.wmf");
  const QString svg = dir.filePath("page.svg");
  ASSERT_TRUE(WriteWmf(DrawPage(Model(2), 0), wmf.toStdString()));
  int rc = 0;
  // The converted page goes to the file named by -o, so the output of Run() is dropped and only
  // the exit code counts.
  Run("wmf2svg", {"-o", svg, wmf}, &rc);
  ASSERT_EQ(rc, 0);
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string s = file.readAll().toStdString();
  // libwmf writes the texts with the bytes of the metafile.
  for (const char* want :
       {"C\xE1lculo Semestral", "Empleado", "Procedimiento", "E2", "1.234.568", "P\xE1gina 1"}) {
    EXPECT_NE(s.find(want), std::string::npos) << want;
  }
}

// Converts UTF-8 to one byte a character. What cannot be converted becomes a question mark or a
// blank, so the result has no control characters that would upset a line of text.
TEST_F(ReportEngineTest, Windows1252KeepsSpanishLetters) {
  struct Case {
    const char* id;
    std::string_view utf8;
    std::string_view cp1252;
  };
  const Case cases[] = {
      {"ascii", "Base 12,345.00", "Base 12,345.00"},
      {"accents", "áéíóúñÁÉÍÓÚÑü", "\xE1\xE9\xED\xF3\xFA\xF1\xC1\xC9\xCD\xD3\xDA\xD1\xFC"},
      {"signs", "¿¡°", "\xBF\xA1\xB0"},
      {"euro and dashes", "€–—“”", "\x80\x96\x97\x93\x94"},
      {"outside the code page", "中€x", "?\x80x"},
      {"invalid bytes", "a\xFF\xC3", "a??"},
      {"truncated sequence", "\xE2\x82", "??"},
      {"controls", "a\nb\tc", "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ToWindows1252(c.utf8), c.cp1252);
  }
}

// Looks at the pixels between each text and its nearest neighbour to the right, at several
// resolutions. The drawing supplies the boxes and the rendered image the ink.
TEST_F(ReportEngineTest, RenderedTextsStayInTheirBoxesAtEveryResolution) {
  // Glyphs at screen resolutions come out wider or narrower than at the
  // resolution the boxes are fitted at; the white between two boxes of a
  // line stays white.
  const ReportModel m = ModelOf(WideLines());
  const PageDrawing d = DrawPage(m, 0);
  for (int dpi : {96, 100, 150, 300}) {
    SCOPED_TRACE(dpi);
    const QImage image = RenderPage(m, 0, dpi);
    ASSERT_FALSE(image.isNull());
    // An inch is 1000 units or dpi pixels, so at 100 dots an inch the place 2500 is pixel 250.
    auto px = [&](double thousandths) { return thousandths * dpi / 1000.0; };
    for (const DrawText& a : d.texts) {
      if (Shown(a).empty()) continue;
      // The next text with ink on the line.
      const DrawText* next = nullptr;
      for (const DrawText& b : d.texts) {
        if (b.x <= a.x || Shown(b).empty() || !SameLine(a, b)) continue;
        // Keeps the closest text to the right, so the strip tested lies between direct neighbours
        // and has no third text in it.
        if (next == nullptr || b.x < next->x) next = &b;
      }
      if (next != nullptr) {
        const DrawText& b = *next;
        // The strip is drawn in by a pixel on each side, as a pixel on the edge can belong partly
        // to a glyph. At 100 dots an inch, a box ending at 2500 and the next starting at 2600
        // leave columns 251 to 258.
        const int x0 = static_cast<int>(std::ceil(px(a.x + a.width))) + 1;
        const int x1 = static_cast<int>(std::floor(px(b.x))) - 1;
        // The strip covers the height of both boxes, as texts of one line can differ a little in
        // y.
        const int y0 = static_cast<int>(px(std::min(a.y, b.y)));
        const int y1 = static_cast<int>(px(std::max(a.y + a.height, b.y + b.height)));
        int dark = 0;
        for (int y = y0; y < y1; ++y) {
          // Only pixels darker than mid grey count, so the pale rim of a smoothed glyph is not
          // taken for ink.
          for (int x = x0; x < x1; ++x) dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        EXPECT_EQ(dark, 0) << a.text << " | " << b.text;
      }
    }
  }
}

// Checks the size of the image and that the ink lies where the drawing puts it, then the requests
// that have no image.
TEST_F(ReportEngineTest, RenderedPageHasThePageSizeAtTheResolution) {
  const ReportModel m = Model(2);
  const QImage image = RenderPage(m, 0, 100);
  ASSERT_FALSE(image.isNull());
  // 11 inches at 100 dots an inch, and 8.5 inches for the height below.
  EXPECT_EQ(image.width(), 1100);
  EXPECT_EQ(image.height(), 850);
  // Ink where the title is, white in the empty footer.
  auto ink = [&](int x0, int y0, int x1, int y1) {
    // Counts the dark pixels of a rectangle whose right and bottom edges are not included.
    int dark = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
  };
  // The title starts at 167 + 4521 = 4688 across and 240 + 42 = 282 down, which is about pixel
  // 469, 28 at this resolution.
  EXPECT_GT(ink(469, 28, 700, 40), 0);
  EXPECT_EQ(ink(0, 817, 1100, 850), 0);

  // The model has a single page, so index 2 is past the end. This and a resolution of 0 both give
  // a null image.
  EXPECT_TRUE(RenderPage(m, 2, 100).isNull());
  EXPECT_TRUE(RenderPage(m, 0, 0).isNull());
}

}  // namespace
}  // namespace srfsn::desktop
