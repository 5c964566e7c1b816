// Divisor 3 of the mandatory health deduction: when it becomes proportional
// to the service inside the health window, its fallbacks, and its trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/date.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/fakes.h"

namespace srfsn {
namespace {

using srfsn::testing::RunFixture;

// Drives REV_DENOM, which works out divisor 3 of the health deduction, over various hire dates,
// calendars and configured values, and checks the figures and trace it leaves. Configure sets by
// hand the state that earlier steps would have left, so that REV_DENOM can run alone. The last
// test instead calls calculaDenominadores, EmployeeDivisor3 and DED_SAL in that order and compares
// the early answer with the health step's own. These functions share the working fields, so each
// case starts from a new fixture.
std::int32_t Day(int y, int m, int d) {
  return host::DayNumber(y, m, d);
}

// A run over 2012, divisors of 12 months in mode "P" on the 360-day
// calendar, a health window from 1 April (moved from 1 March) to 30
// September, and divisors 1 and 2 of 9 months left by the divisor step.
void Configure(RunFixture& f) {
  Working& w = f.w();
  w.PrfDenomina_1 = 12;
  w.PrfDenomina_3 = 12;
  w.Prf_TipCld = "N";
  w.PrfDen1Prop = "P   ";
  w.Prf_NoVerAnt = "N    ";
  w.Prf_FechainiO = Day(2012, 3, 1);
  w.Prf_Fechaini = Day(2012, 4, 1);
  w.Prf_Fechafin = Day(2012, 9, 30);
  w.LOC_F_INI = Day(2012, 1, 1);
  w.LOC_F_FIN = Day(2012, 12, 31);
  w.F_I = w.LOC_F_INI;
  w.Denom_1 = 9;
  w.Denom_2 = 9;
  w.DIAS = 270;  // the last count of the divisor step
  f.h.emp.EMPLEADO = "E3";
  f.h.emp.F_ANTIGUEDAD = Day(2010, 5, 3);
}

// The share is the base times the days from hire date to window end, both included, over 360.
// Hired on 1 February gives 12 x 240 / 360 = 8, more than the six months of the window itself.
// Hired on 15 October, after the end on 30 September, the count is -14 and Denom_1, 9.5, is used
// instead.
TEST(HealthDivisorTest, ConfiguredOrProportionalToTheServiceInTheWindow) {
  struct Row {
    const char* id;
    const char* no_ver_ant;
    std::int32_t hired;
    std::uint8_t movden, movdensal;
    std::int32_t d3, d1;
    double denom_1;
    const char* calendar;
    std::int32_t moverden3;
    double denom_3;
    // Days behind the divisor: the counted service when it is proportional, otherwise the
    // calendar's year, 360 for "N" and 365 for "J".
    std::int32_t basis;
  };
  const std::int32_t before = Day(2010, 5, 3);
  // Without "S", either moved flag or a hire date after the window start makes the divisor
  // proportional. With an exact "S" the flags do not decide: the hire date must lie strictly
  // between the original start and the window end, so 1 March and 30 September keep 12 although
  // both flags are 1.
  const Row rows[] = {
      {"hired before window and period", "N    ", before, 0, 0, 12, 12, 9, "N", 0, 12, 360},
      {"hired before, 365-day calendar", "N    ", before, 0, 0, 12, 12, 9, "J", 0, 12, 365},
      {"divisor 3 not configured is the base", "N    ", before, 0, 0, 0, 13, 9, "N", 0, 13, 360},
      {"hired in the period before the window", "N    ", Day(2012, 2, 1), 1, 0, 12, 12, 9, "N", 1,
       8, 240},
      {"window start moved to the hire date", "N    ", Day(2012, 4, 1), 0, 1, 12, 12, 9, "N", 1, 6,
       180},
      {"hired after the window start", "N    ", Day(2012, 5, 1), 0, 0, 12, 12, 9, "N", 1, 5, 150},
      {"S: hired inside the original window", "S    ", Day(2012, 5, 1), 1, 1, 12, 12, 9, "N", 1, 5,
       150},
      {"S: hired on the window end", "S    ", Day(2012, 9, 30), 1, 1, 12, 12, 9, "N", 0, 12, 360},
      {"S: hired on the original start", "S    ", Day(2012, 3, 1), 1, 1, 12, 12, 9, "N", 0, 12,
       360},
      {"lower-case s is not S", "s    ", Day(2012, 9, 30), 1, 1, 12, 12, 9, "N", 1, 12.0 / 360, 1},
      {"no service in the window falls back to Denom_1", "N    ", Day(2012, 10, 15), 1, 1, 12, 12,
       9.5, "N", 1, 9.5, -14},
      {"nothing configured gives Denom_1, even 0", "N    ", before, 0, 0, 0, 0, 0, "N", 0, 0, 360},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture f;
    Configure(f);
    Working& w = f.w();
    w.Prf_NoVerAnt = row.no_ver_ant;
    w.Prf_TipCld = row.calendar;
    w.PrfDenomina_3 = row.d3;
    w.PrfDenomina_1 = row.d1;
    w.Denom_1 = row.denom_1;
    w.LOC_MOVDEN = row.movden;
    w.LOC_MOVDENSAL = row.movdensal;
    w.wDiaAus = 30;  // absences of the window do not touch divisor 3
    f.h.emp.F_ANTIGUEDAD = row.hired;
    REV_DENOM(f.r());
    EXPECT_EQ(w.moverden3, row.moverden3);
    EXPECT_DOUBLE_EQ(w.Denom_3, row.denom_3);
    EXPECT_EQ(w.DIASDEN3, row.basis);
    // A proportional review also leaves the hire date in F_I and its day count in DIAS, which
    // later code then sees; otherwise both keep what they held before.
    EXPECT_EQ(w.F_I, row.moverden3 == 1 ? row.hired : w.LOC_F_INI);
    EXPECT_EQ(w.DIAS, row.moverden3 == 1 ? row.basis : 270);
  }
}

// These three fields still hold the last employee's values on entry, so REV_DENOM has to set each
// again; a kept moverden3 of 1 would mark a full divisor as proportional.
TEST(HealthDivisorTest, EachReviewStartsAfreshFromThePolicy) {
  RunFixture f;
  Configure(f);
  f.w().Denom_3 = 4;  // the previous employee's
  f.w().DIASDEN3 = 120;
  f.w().moverden3 = 1;
  REV_DENOM(f.r());
  EXPECT_EQ(f.w().Denom_3, 12);
  EXPECT_EQ(f.w().DIASDEN3, 360);
  EXPECT_EQ(f.w().moverden3, 0);
}

TEST(HealthDivisorTest, TracesTheReview) {
  RunFixture f;
  Configure(f);
  f.h.emp.F_ANTIGUEDAD = Day(2012, 4, 1);
  f.w().LOC_MOVDEN = 1;
  f.w().LOC_MOVDENSAL = 1;
  REV_DENOM(f.r());
  const std::vector<std::string> expected = {
      " -------REVISA DENOMINADOR 3 EMP:F_ANTIGUEDAD 01.04.2012 Prf:Fechaini 01.04.2012"
      " Prf:TipCld N PrfDenomina_3 12 PrfDenomina_1 12 PrfDen1Prop P",
      " calculaDenominadores en REV_DENOM EMP:F_ANTIGUEDAD 01.04.2012 Prf:Fechaini 01.04.2012"
      " Prf:FechainiO 01.03.2012 Prf:Fechafin 30.09.2012 Prf:TipCld N DENOM_1$ 9 Denom_3$ 12"
      " PrfDen1Prop P    Prf:TipCld N DENOM_1$ 9 Denom_3$ 12 PrfDen1Prop P    DiaAus# 0"
      " LOC:MOVDEN 1 Prf:NoVerAnt N",
      " ---calculaDenominadores en REV_DENOM EMP:F_ANTIGUEDAD 01.04.2012 Prf:Fechaini 01.04.2012"
      " moverden3# 1 Prf:NoVerAnt N",
      " EPrfDen1Prop DIAS$ 180 DENOMG$ 12 PrfDen1Prop P",
      " EN PROPDENO_ FECHA FINAL 30.09.2012 FECHA INICIAL 01.04.2012 DIAS$ 180 DENOMG$ 6"
      " PrfDen1Prop P",
      " FINAL REVISA DENOMINADOR 3  DENOM_1$ 9 DENOM_2$ 9 DENOM_3$ 6 RetDen1Prop P    DIAS$ 180"
      " RetSemDenB 12 LOC:F_FIN 31.12.2012",
  };
  // Compares the whole trace, so an added, missing or reordered line fails. Divisor 3 shows as 12
  // until the share is applied and then as 6: 1 April to 30 September is 180 days, and 12 x 180 /
  // 360 = 6.
  EXPECT_EQ(f.trace.lines, expected);
}

TEST(HealthDivisorTest, NotProportionalTracesTheDivisorStepsCount) {
  RunFixture f;
  Configure(f);
  f.w().trace = 1;
  REV_DENOM(f.r());
  // Two lines fewer than a proportional review. The closing 270 is the count Configure left, since
  // no days are counted here.
  ASSERT_EQ(f.trace.lines.size(), 4u);  // no proportional-divisor lines
  EXPECT_EQ(f.trace.lines.back(),
            " FINAL REVISA DENOMINADOR 3  DENOM_1$ 9 DENOM_2$ 9 DENOM_3$ 12 RetDen1Prop P    DIAS$"
            " 270 RetSemDenB 12 LOC:F_FIN 31.12.2012");
}

// The divisor 3 that a step before the health step gets equals the one the
// health step then works out, and getting it leaves no trace and changes no
// figure.
TEST(HealthDivisorTest, EmployeesDivisor3BeforeTheHealthStepIsTheHealthStepsOwn) {
  struct Row {
    const char* id;
    std::int32_t hired;
    std::map<std::string, std::string> policy;
  };
  const std::string end = std::to_string(Day(2012, 9, 30));
  const Row rows[] = {
      {"hired before the window", Day(2010, 5, 3), {{"Prf:Fechafin", end}}},
      {"hired inside the period", Day(2012, 2, 1), {{"Prf:Fechafin", end}}},
      {"365-day calendar", Day(2012, 2, 1), {{"Prf:Fechafin", end}, {"Prf:TipCld", "J"}}},
      {"window start configured",
       Day(2012, 2, 1),
       {{"Prf:Fechaini", std::to_string(Day(2012, 4, 1))}, {"Prf:Fechafin", end}}},
      {"S: hired inside the window",
       Day(2012, 5, 1),
       {{"Prf:NoVerAnt", "S"}, {"Prf:Fechafin", end}}},
      {"hired after the window, later end",
       Day(2012, 10, 15),
       {{"Prf:Fechafin", end},
        {"Prf:VerPerAct", "S"},
        {"Prf:FechafinN", std::to_string(Day(2012, 12, 31))}}},
      {"no window configured", Day(2012, 3, 1), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture f;
    Working& w = f.w();
    w.PrfDenomina_1 = 12;
    // Differs from PrfDenomina_1, so that an answer built on the wrong base would show.
    w.PrfDenomina_3 = 13;
    w.PrfDen1Prop = "P   ";
    w.LOC_F_INI = Day(2012, 1, 1);
    w.LOC_F_FIN = Day(2012, 12, 31);
    w.F_I = w.LOC_F_INI;
    w.Denom_3 = 99;  // the previous employee's
    f.h.emp.F_ANTIGUEDAD = row.hired;
    f.payroll.policy = row.policy;
    f.payroll.policy["PrfAgrup_Cpt_Sl"] = "SLD";
    // No total is set up for SLD, so without this key DED_SAL would stop at 0 before it works out
    // divisor 3.
    f.payroll.policy["Prf:SldVlrCero"] = "S";
    if (row.policy.count("Prf:TipCld") != 0) w.Prf_TipCld = "J";
    calculaDenominadores(f.r());
    // Taken after calculaDenominadores, so that only what EmployeeDivisor3 itself traces or
    // changes is measured.
    const std::size_t lines = f.trace.lines.size();
    const double f_i = w.F_I;
    const std::int32_t fechaini = w.Prf_Fechaini;
    const double own = EmployeeDivisor3(f.r());
    EXPECT_EQ(f.trace.lines.size(), lines);
    EXPECT_EQ(w.Denom_3, 99);
    EXPECT_EQ(w.F_I, f_i);
    EXPECT_EQ(w.Prf_Fechaini, fechaini);
    EXPECT_EQ(w.LOC_MOVDENSAL, 0);
    DED_SAL(f.r());
    EXPECT_EQ(w.Denom3Own, 1);
    // Had DED_SAL stopped early, Denom_3 would still hold the planted 99 and the two would differ.
    EXPECT_DOUBLE_EQ(own, w.Denom_3);
  }
}

}  // namespace
}  // namespace srfsn
