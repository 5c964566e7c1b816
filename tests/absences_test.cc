// Absence adjustment of the divisors: which runs reduce, by how much, what is
// asked of the payroll functions, and what is always recorded.
#include <gtest/gtest.h>

#include <cstdint>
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

// Divisors of 12 months on the 360-day calendar, absence reduction on, the
// employee's payroll type defined.
class AbsencesTest : public ::testing::Test {
 protected:
  AbsencesTest() { Configure(f); }
  static void Configure(RunFixture& g) {
    Working& w = g.w();
    w.RetSemPm1Ps3 = "A";
    w.RetTipAu = "VAC ";
    w.RteAgrup_Cpt_Au = "AG  ";
    w.F_I = host::DayNumber(2012, 1, 1);
    w.LOC_F_FIN = host::DayNumber(2012, 12, 31);
    w.Denom_1 = w.Denom_2 = w.Denom_4 = 12;
    w.DIASDEN1 = w.DIASDEN2 = w.DIASDEN4 = 360;
    g.h.emp.EMPLEADO = "E7";
    g.h.emp.Tipo_Nom = "QU";
    g.files.tnm_codes = {"QU"};
  }
  Working& w() { return f.w(); }
  RunFixture f;
};

TEST_F(AbsencesTest, ReducesEachDivisorByTheShareOfItsDayBasis) {
  struct Row {
    const char* id;
    double days;
    double divisor;
    std::int32_t basis;
    double reduced;
  };
  const Row rows[] = {
      {"a month of a 360-day year", 30, 12, 360, 11},
      {"a month of a 365-day year", 30, 12, 365, 12.0 * 335 / 365},
      {"hired inside the period", 18, 6, 180, 5.4},
      {"fractional days", 1.5, 12, 360, 358.5 * 12 / 360},
      {"absent the whole basis", 180, 6, 180, 0},
      {"absent beyond the basis", 200, 6, 180, -20.0 * 6 / 180},
      {"no absences", 0, 12, 360, 12},
      {"negative count", -3, 12, 360, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture g;
    Configure(g);
    g.payroll.absence_days = row.days;
    g.w().Denom_1 = g.w().Denom_2 = g.w().Denom_4 = row.divisor;
    g.w().DIASDEN1 = g.w().DIASDEN2 = g.w().DIASDEN4 = row.basis;
    g.w().Denom_3 = 7;
    RevisaAusencias(g.r());
    EXPECT_DOUBLE_EQ(g.w().Denom_1, row.reduced);
    EXPECT_DOUBLE_EQ(g.w().Denom_2, row.reduced);
    EXPECT_DOUBLE_EQ(g.w().Denom_4, row.reduced);
    EXPECT_EQ(g.w().Denom_3, 7);  // divisor 3 is never reduced here
    EXPECT_EQ(g.w().wDiaAus, row.days);
  }
}

TEST_F(AbsencesTest, EachDivisorUsesItsOwnDayBasis) {
  f.payroll.absence_days = 30;
  w().Denom_2 = 6;
  w().DIASDEN2 = 180;
  w().Denom_4 = 3;
  w().DIASDEN4 = 0;  // raised to 360 before the reduction
  RevisaAusencias(f.r());
  EXPECT_DOUBLE_EQ(w().Denom_1, 11);
  EXPECT_DOUBLE_EQ(w().Denom_2, 5);
  EXPECT_DOUBLE_EQ(w().Denom_4, 2.75);
  EXPECT_EQ(w().DIASDEN4, 360);
}

TEST_F(AbsencesTest, DayBasesBelowOneBecome360EvenWithoutAbsences) {
  w().DIASDEN1 = 0;
  w().DIASDEN2 = -5;
  w().DIASDEN4 = 1;
  RevisaAusencias(f.r());
  EXPECT_EQ(w().DIASDEN1, 360);
  EXPECT_EQ(w().DIASDEN2, 360);
  EXPECT_EQ(w().DIASDEN4, 1);
  EXPECT_EQ(w().Denom_1, 12);
}

TEST_F(AbsencesTest, AsksForTheAbsencesOfTheWindowByTypeAndGrouping) {
  struct Row {
    const char* id;
    const char* configured;
    const char* passed;
  };
  const Row rows[] = {
      {"configured type", "VAC ", "VAC "},
      {"blank type becomes M", "    ", "M   "},
      {"the default No is not blank", "No  ", "No  "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture g;
    Configure(g);
    g.w().RetTipAu = row.configured;
    g.w().F_I = host::DayNumber(2012, 3, 5) + 0.9;  // a REAL day goes as its whole day
    RevisaAusencias(g.r());
    ASSERT_EQ(g.payroll.revape_calls.size(), 1u);
    const auto& call = g.payroll.revape_calls[0];
    EXPECT_EQ(call.grouping, "AG  ");
    EXPECT_EQ(call.a, host::DayNumber(2012, 3, 5));
    EXPECT_EQ(call.b, host::DayNumber(2012, 12, 31));
    EXPECT_EQ(call.type, row.passed);
    EXPECT_EQ(g.w().RetTipAu, row.passed);
  }
}

TEST_F(AbsencesTest, OnlyTheSwitchAReducesInEitherCase) {
  struct Row {
    const char* id;
    const char* sw;
    bool reduces;
  };
  const Row rows[] = {{"A", "A", true},
                      {"lower-case a", "a", true},
                      {"default No", "N", false},
                      {"blank", " ", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    RunFixture g;
    Configure(g);
    g.w().RetSemPm1Ps3 = row.sw;
    g.w().wDiaAus = 9;  // left by an earlier employee
    g.w().DiaAus = 4;
    g.payroll.absence_days = 30;
    RevisaAusencias(g.r());
    EXPECT_EQ(g.payroll.revape_calls.size(), row.reduces ? 1u : 0u);
    EXPECT_DOUBLE_EQ(g.w().Denom_1, row.reduces ? 11 : 12);
    EXPECT_EQ(g.w().wDiaAus, row.reduces ? 30 : 9);
    EXPECT_EQ(g.w().DiaAus, 0);  // reset for every employee
    if (!row.reduces) {
      EXPECT_EQ(g.trace.lines.size(), 1u);  // the opening line only
    }
  }
}

TEST_F(AbsencesTest, PayrollTypeWithoutRowIsRecordedWhateverTheSwitch) {
  w().trace = 0;
  f.files.tnm_codes = {"MEN"};
  w().RetTipAu = "    ";
  f.payroll.absence_days = 30;
  RevisaAusencias(f.r());
  EXPECT_TRUE(f.payroll.revape_calls.empty());
  EXPECT_EQ(w().Denom_1, 12);
  EXPECT_EQ(w().RetTipAu, "    ");  // stopped before the type is settled
  EXPECT_EQ(f.trace.lines, std::vector<std::string>{"Empleado sin Nomina Definida E7"});
  EXPECT_EQ(f.h.tnm.TIPO_NOM, "QU");
}

TEST_F(AbsencesTest, PayrollTypeKeyIsItsFirstFourCharacters) {
  f.h.emp.Tipo_Nom = "QUINCENAL";
  f.files.tnm_codes = {"QUIN"};
  f.h.tnm.DESCRIPCION = "left from another fetch";
  RevisaAusencias(f.r());
  EXPECT_EQ(f.payroll.revape_calls.size(), 1u);
  EXPECT_EQ(f.h.tnm.TIPO_NOM, "QUIN");
  EXPECT_EQ(f.h.tnm.DESCRIPCION, "");  // the record was cleared before the fetch
}

TEST_F(AbsencesTest, TracesTheCountAndEachReduction) {
  f.payroll.absence_days = 30;
  w().RetTipAu = "    ";
  w().Denom_4 = 6;
  RevisaAusencias(f.r());
  const std::vector<std::string> expected = {
      " RevisaAusencias RetSemPm1Ps3 A RetTipAu      RteAgrup_Cpt_Au AG",
      " wDiaAus$ 30 RetTipAu M    RteAgrup_Cpt_Au AG   F_I$ 01.01.2012 LOC:F_FIN 31.12.2012",
      " wDiaAus$ 30 Denom_1$ 12 DIASDEN1 360",
      " Nuevo Denom_1$ 11",
      " wDiaAus$ 30 Denom_2$ 12 DIASDEN2 360",
      " Nuevo Denom_2$ 11",
      " wDiaAus$ 30 Denom_4$ 6 DIASDEN4 360",
      " Nuevo Denom_4$ 5.5",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

}  // namespace
}  // namespace srfsn
