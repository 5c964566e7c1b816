// Averaging divisors: the 360-day count, the proportional divisor of an
// employee hired inside the period, and the split at the cut-off date.
#include "divisors/divisors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "host/text/date.h"
#include "host/text/text.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/fakes.h"

namespace srfsn {
namespace {

using srfsn::testing::RunFixture;

std::int32_t Day(int y, int m, int d) {
  return host::DayNumber(y, m, d);
}

TEST(Days360Test, CountsBothEndsWithThirtyDayMonths) {
  struct Row {
    const char* id;
    std::int32_t a, b;
    bool cap;
    std::int32_t days;
  };
  const Row rows[] = {
      {"same day", Day(2012, 4, 1), Day(2012, 4, 1), true, 1},
      {"april to september", Day(2012, 4, 1), Day(2012, 9, 30), true, 180},
      {"end on the 31st capped", Day(2012, 7, 1), Day(2012, 12, 31), true, 180},
      {"end on the 31st not capped", Day(2012, 7, 1), Day(2012, 12, 31), false, 181},
      {"start on the 31st never capped", Day(2012, 1, 31), Day(2012, 2, 29), true, 29},
      {"february is 30 days", Day(2012, 2, 1), Day(2012, 3, 1), true, 31},
      {"across a year", Day(2011, 1, 1), Day(2012, 6, 30), false, 540},
      {"end before start", Day(2012, 6, 30), Day(2012, 6, 1), false, -28},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(Days360(row.a, row.b, row.cap), row.days);
  }
}

// An employee of a run over 2012 with divisors of 12 months, mode "P", the
// 360-day calendar, no absence reduction and no cut-off.
void Configure(RunFixture& f) {
  Working& w = f.w();
  w.PrfDenomina_1 = 12;
  w.PrfDenomina_2 = 12;
  w.PrfDenomina_3 = 12;
  w.PrfDenomina_4 = 12;
  w.Prf_TipCld = "N";
  w.PrfDen1Prop = "P   ";
  w.RetSemPm1Ps3 = "N";
  w.RetTipAu = "No  ";
  w.RteAgrup_Cpt_Au = "AG  ";
  w.RetSinDivDen = "N";
  w.LOC_F_INI = Day(2012, 1, 1);
  w.LOC_F_FIN = Day(2012, 12, 31);
  w.F_I = w.LOC_F_INI;
  f.h.emp.EMPLEADO = "E1";
  f.h.emp.Tipo_Nom = "QU";
  f.h.emp.F_ANTIGUEDAD = Day(2010, 5, 3);
  f.files.tnm_codes = {"QU"};
}

class DivisorsTest : public ::testing::Test {
 protected:
  DivisorsTest() { Configure(f); }
  Working& w() { return f.w(); }
  RunFixture f;
};

TEST_F(DivisorsTest, HiredBeforeThePeriodKeepsTheConfiguredDivisors) {
  struct Row {
    const char* id;
    const char* calendar;
    std::int32_t d2, d4;
    double denom_2, denom_4;
    std::int32_t basis;
  };
  const Row rows[] = {
      {"360-day calendar", "N", 12, 6, 12, 6, 360},
      {"365-day calendar", "J", 12, 6, 12, 6, 365},
      {"lower-case j is the 365-day calendar", "j", 12, 6, 12, 6, 365},
      {"divisors 2 and 4 fall back to the base", "N", 0, -3, 12, 12, 360},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture g;
    Configure(g);
    g.w().Prf_TipCld = row.calendar;
    g.w().PrfDenomina_2 = row.d2;
    g.w().PrfDenomina_4 = row.d4;
    g.w().F_I = g.w().LOC_F_INI + 0.5;
    calculaDenominadores(g.r());
    EXPECT_EQ(g.w().Denom_1, 12);
    EXPECT_EQ(g.w().Denom_2, row.denom_2);
    EXPECT_EQ(g.w().Denom_4, row.denom_4);
    EXPECT_EQ(g.w().DIASDEN1, row.basis);
    EXPECT_EQ(g.w().DIASDEN2, row.basis);
    EXPECT_EQ(g.w().DIASDEN4, row.basis);
    EXPECT_EQ(g.w().F_I, g.w().LOC_F_INI + 0.5);
    EXPECT_EQ(g.w().LOC_MOVDEN, 0);
    EXPECT_EQ(g.w().RPT_DENOM_1, "  12.00");
  }
}

TEST_F(DivisorsTest, HiredOnThePeriodStartIsNotProportional) {
  f.h.emp.F_ANTIGUEDAD = w().LOC_F_INI;
  calculaDenominadores(f.r());
  EXPECT_EQ(w().Denom_1, 12);
  EXPECT_EQ(w().LOC_MOVDEN, 0);
}

TEST_F(DivisorsTest, HiredInsideThePeriodGetsProportionalDivisors) {
  struct Row {
    const char* id;
    const char* calendar;
    const char* mode;
    std::int32_t divisor;
    std::int32_t hired, end;
    double denom;
    std::int32_t basis;
  };
  const std::int32_t apr1 = Day(2012, 4, 1), sep30 = Day(2012, 9, 30), dec31 = Day(2012, 12, 31);
  const Row rows[] = {
      {"360 P", "N", "P   ", 12, apr1, sep30, 6, 180},
      {"360 not configured", "N", "No  ", 12, apr1, sep30, 6, 180},
      {"360 P thirteen", "N", "P   ", 13, apr1, sep30, 6.5, 180},
      {"360 PM thirteen, not above 330 days", "N", "PM  ", 13, apr1, sep30, 6, 180},
      {"360 PC thirteen, not above 359 days", "N", "PC  ", 13, apr1, sep30, 6, 180},
      {"360 lower-case pm", "N", "pm  ", 13, apr1, sep30, 6, 180},
      {"360 PM thirteen over 330 days", "N", "PM  ", 13, Day(2012, 1, 2), dec31, 359.0 * 13 / 360,
       359},
      {"360 PC thirteen at 359 days", "N", "PC  ", 13, Day(2012, 1, 2), dec31, 359.0 / 30, 359},
      {"360 PC thirteen at 360 days", "N", "PC  ", 13, Day(2012, 1, 1), dec31, 13, 360},
      {"360 PM under 30 days is one month", "N", "PM  ", 12, Day(2012, 12, 15), dec31, 1, 30},
      {"360 PC under 30 days has no minimum", "N", "PC  ", 12, Day(2012, 12, 15), dec31, 16.0 / 30,
       16},
      {"360 the 31st counts as the 30th", "N", "P   ", 12, Day(2012, 7, 1), dec31, 6, 180},
      {"360 hired the day before the end", "N", "P   ", 12, Day(2012, 12, 30), dec31, 1.0 / 30, 1},
      {"365 P", "J", "P   ", 12, apr1, sep30, 183.0 / 30, 183},
      {"365 not configured", "J", "No  ", 12, apr1, sep30, 183.0 * 12 / 365, 183},
      {"365 lower-case p is not P", "J", "p   ", 12, apr1, sep30, 183.0 * 12 / 365, 183},
      {"365 hired the day before the end", "J", "P   ", 12, Day(2012, 12, 30), dec31, 2.0 / 30, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture g;
    Configure(g);
    g.w().Prf_TipCld = row.calendar;
    g.w().PrfDen1Prop = row.mode;
    g.w().PrfDenomina_1 = g.w().PrfDenomina_2 = g.w().PrfDenomina_4 = row.divisor;
    g.w().LOC_F_INI = Day(2011, 12, 1);
    g.w().LOC_F_FIN = row.end;
    g.h.emp.F_ANTIGUEDAD = row.hired;
    calculaDenominadores(g.r());
    EXPECT_DOUBLE_EQ(g.w().Denom_1, row.denom);
    EXPECT_DOUBLE_EQ(g.w().Denom_2, row.denom);
    EXPECT_DOUBLE_EQ(g.w().Denom_4, row.denom);
    EXPECT_EQ(g.w().DIASDEN1, row.basis);
    EXPECT_EQ(g.w().DIASDEN2, row.basis);
    EXPECT_EQ(g.w().DIASDEN4, row.basis);
    EXPECT_EQ(g.w().DIAS, row.basis);
    EXPECT_EQ(g.w().F_I, row.hired);
    EXPECT_EQ(g.w().LOC_MOVDEN, 1);
  }
}

TEST_F(DivisorsTest, AbsencesReduceTheProportionalDivisorsOverTheirDayBasis) {
  w().RetSemPm1Ps3 = "A";
  f.payroll.absence_days = 18;
  w().PrfDenomina_4 = 0;
  f.h.emp.F_ANTIGUEDAD = Day(2012, 7, 1);  // 180 days to 31 December
  calculaDenominadores(f.r());
  EXPECT_DOUBLE_EQ(w().Denom_1, 5.4);  // 6 x 162 / 180
  EXPECT_DOUBLE_EQ(w().Denom_2, 5.4);
  EXPECT_DOUBLE_EQ(w().Denom_4, 5.4);
  EXPECT_EQ(w().DIASDEN1, 180);
  EXPECT_EQ(w().RPT_DENOM_1, "   5.40");
  EXPECT_EQ(w().RPT_DENOM_2, "   5.40");
  ASSERT_EQ(f.payroll.revape_calls.size(), 1u);
  EXPECT_EQ(f.payroll.revape_calls[0].a, Day(2012, 7, 1));  // from the hire date
}

TEST_F(DivisorsTest, CutOffSplitsTheDivisors) {
  struct Row {
    const char* id;
    std::int32_t f_i;
    std::int32_t d2;
    const char* no_split;
    double d11, d12, d21, d22;
  };
  const std::int32_t jan1 = Day(2012, 1, 1);
  const double after = 181.0 / 30 * 12 / 12;  // 181 days after 30 June, of 12 months
  const Row rows[] = {
      {"half a year each side, the 31st counts", jan1, 12, "N", 6, 6, after, 12 - after},
      {"Denom21 is a share of Denom_1, Denom22 the rest of Denom_2", jan1, 6, "N", 6, 6, after,
       6 - after},
      {"start over a year before the cut-off", Day(2011, 1, 1), 12, "N", 18, -6, after, 12 - after},
      {"start after the cut-off floors Denom11", Day(2012, 8, 1), 12, "N", 0, 12, after,
       12 - after},
      {"no split wanted", jan1, 6, "S", 12, 12, 6, 6},
      {"no split wanted, lower case", jan1, 6, "s", 12, 12, 6, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture g;
    Configure(g);
    g.w().F_I = row.f_i + 0.75;         // a REAL day: the split counts from its whole day
    g.w().LOC_F_INI = Day(2010, 1, 1);  // hired before: no proportional divisor
    g.h.emp.F_ANTIGUEDAD = Day(2009, 1, 1);
    g.w().PrfDenomina_2 = row.d2;
    g.w().PrfFechaCorte = Day(2012, 6, 30);
    g.w().RetSinDivDen = row.no_split;
    calculaDenominadores(g.r());
    EXPECT_DOUBLE_EQ(g.w().Denom11, row.d11);
    EXPECT_DOUBLE_EQ(g.w().Denom12, row.d12);
    EXPECT_DOUBLE_EQ(g.w().Denom21, row.d21);
    EXPECT_DOUBLE_EQ(g.w().Denom22, row.d22);
    EXPECT_DOUBLE_EQ(g.w().Denombase21, 181.0 / 30);
    EXPECT_EQ(g.w().DIAS, 181);  // the last count is the second split's
  }
}

TEST_F(DivisorsTest, WithoutCutOffTheSplitKeepsThePreviousEmployeesValues) {
  w().Denom11 = 1;
  w().Denom12 = 2;
  w().Denom21 = 3;
  w().Denom22 = 4;
  w().Denombase11 = 5;
  w().Denombase21 = 6;
  w().PrfFechaCorte = 0;
  calculaDenominadores(f.r());
  EXPECT_EQ(w().Denom11, 1);
  EXPECT_EQ(w().Denom12, 2);
  EXPECT_EQ(w().Denom21, 3);
  EXPECT_EQ(w().Denom22, 4);
  EXPECT_EQ(w().Denombase11, 5);
  EXPECT_EQ(w().Denombase21, 6);
  EXPECT_EQ(f.trace.lines.back(),
            " DENOM_1$ 12 DENOM_2$ 12 Denom11$ 1 Denom12$ 2 Denom21$ 3 Denom22$ 4 RetSinDivDen N"
            " Denombase11$ 5 Denombase21$ 6");
}

TEST_F(DivisorsTest, TracesEveryStep) {
  f.h.emp.F_ANTIGUEDAD = Day(2012, 4, 1);
  w().PrfFechaCorte = Day(2012, 6, 30);
  w().Denom_3 = 4.5;  // left by the previous employee
  calculaDenominadores(f.r());
  const std::string p2 =
      " EN PROPDENO_ FECHA FINAL 31.12.2012 FECHA INICIAL 01.04.2012 DIAS$ 270 DENOMG$ 9"
      " PrfDen1Prop P";
  const std::vector<std::string> expected = {
      "",
      " Inicia calculaDenominadores PrfDenomina_1 12 PrfDenomina_2 12 PrfDenomina_3 12"
      " PrfDenomina_4 12",
      " CalculaDenominadores antes de EMP:F_ANTIGUEDAD 01.04.2012 LOC:F_INI 01.01.2012"
      " Prf:TipCld N DENOM_1$ 12 Denom_2$ 12 PrfDen1Prop P    Denom_4$ 12",
      " EPrfDen1Prop DIAS$ 270 DENOMG$ 12 PrfDen1Prop P",
      p2,
      " EPrfDen1Prop DIAS$ 270 DENOMG$ 12 PrfDen1Prop P",
      p2,
      " EPrfDen1Prop DIAS$ 270 DENOMG$ 12 PrfDen1Prop P",
      p2,
      " Prf:TipCld N DIASDEN1 270 DIASDEN2 270",
      " RevisaAusencias RetSemPm1Ps3 N RetTipAu No   RteAgrup_Cpt_Au AG",
      " Fin calculaDenominadores DENOM_1$ 9 DENOM_2$ 9 DENOM_3$ 4.5 Denom_4$ 9"
      " RetDen1Prop P    DIAS$ 270 RetSemDenB 12",
      " Meses$ 3 DIAS$ 90 PrfFechaCorte 30.06.2012 f_I$ 01.04.2012 Denom_1$ 9 Denom11$ 2.25"
      " Denom12$ 6.75",
      " Meses$ 6.033333333333333 DIAS$ 181 PrfFechaCorte 30.06.2012 f_I$ 01.04.2012"
      " Denom_1$ 9 Denom21$ 4.5249999999999995 Denom_2$ 9 Denom22$ 4.4750000000000005",
      " RetSinDivDen N Denom11$ 2.25 Denom12$ 6.75",
      " DENOM_1$ 9 DENOM_2$ 9 Denom11$ 2.25 Denom12$ 6.75 Denom21$ 4.5249999999999995 Denom22$ "
      "4.4750000000000005"
      " RetSinDivDen N Denombase11$ 3 Denombase21$ 6.033333333333333",
  };
  EXPECT_EQ(f.trace.lines, expected);
  EXPECT_EQ(w().Denom_3, 4.5);  // divisor 3 is not set here
}

TEST_F(DivisorsTest, NoSplitTracesTheWholeDivisors) {
  w().PrfFechaCorte = Day(2012, 6, 30);
  w().RetSinDivDen = "S";
  calculaDenominadores(f.r());
  EXPECT_TRUE(f.trace.HasLineStartingWith(" RetSinDivDen S Denom11$ 12 Denom12$ 12"));
  EXPECT_TRUE(f.trace.HasLineStartingWith(" RetSinDivDen S Denom21$ 12 Denom22$ 12"));
}

TEST_F(DivisorsTest, TraceSwitchOffWritesNothing) {
  w().trace = 0;
  w().PrfFechaCorte = Day(2012, 6, 30);
  w().RetSemPm1Ps3 = "A";
  calculaDenominadores(f.r());
  EXPECT_TRUE(f.trace.lines.empty());
}

}  // namespace
}  // namespace srfsn
