// Pension and AFC contributions: accumulation and conversion, the parts at
// the cut-off date under their guards, the percentage cap of the whole and
// of the parts, and an unusable divisor.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/fakes.h"

namespace srfsn {
namespace {

const std::int32_t kJan1 = host::DayNumber(2024, 1, 1);
const std::int32_t kMar31 = host::DayNumber(2024, 3, 31);
const std::int32_t kApr1 = host::DayNumber(2024, 4, 1);
const std::int32_t kJun30 = host::DayNumber(2024, 6, 30);

class ContributionsTest : public ::testing::Test {
 protected:
  ContributionsTest() {
    Working& w = f.w();
    f.h.emp.EMPLEADO = "E1";
    w.F_I = kJan1;
    w.LOC_F_FIN = kJun30;
    w.RetSemPen = "AP  ";
    w.RteBaseMes = "No";
    w.Denom_2 = 6;
    w.Denom21 = 3;
    w.Denom22 = 3;
  }
  void Sums(double whole, double first, double second) {
    f.payroll.sums = {{{"AP", kJan1, kJun30}, whole},
                      {{"AP", kJan1, kMar31}, first},
                      {{"AP", kApr1, kJun30}, second}};
  }

  testing::RunFixture f;
};

TEST_F(ContributionsTest, BlankGroupingLeavesEverythingAtZeroWithoutTrace) {
  Working& w = f.w();
  w.RetSemPen = Spaces(4);
  w.wDedObl = w.wDedObl11 = w.wDedObl12 = 7;
  w.RPT_BASEDED = Spaces(14);
  calculaDeducObl(f.r());
  EXPECT_EQ(w.wDedObl, 0);
  EXPECT_EQ(w.wDedObl11, 0);
  EXPECT_EQ(w.wDedObl12, 0);
  EXPECT_EQ(w.RPT_BASEDED, Spaces(14));
  EXPECT_TRUE(f.trace.lines.empty());
  EXPECT_TRUE(f.payroll.salpro_calls.empty());
}

TEST_F(ContributionsTest, AccumulationConversionAndParts) {
  struct Case {
    const char* id;
    const char* mode;
    std::int32_t cutoff;
    double denom21, denom22;
    double whole;
    double expected, part1, part2;
  };
  const Case cases[] = {
      {"monthly", "No", 0, 3, 3, 600, 100, 0, 0},
      {"window total", "FA", 0, 3, 3, 600, 600, 0, 0},
      {"nothing accrued: no parts", "No", kMar31, 3, 3, -10, 0, 0, 0},
      {"both parts", "No", kMar31, 3, 3, 600, 100, 60, 40},
      // The part up to the cut-off is guarded by Denom22, the part after it
      // by Denom21.
      {"Denom22 zero skips the first part", "No", kMar31, 3, 0, 600, 100, 0, 40},
      {"Denom21 zero skips the second part", "No", kMar31, 0, 3, 600, 100, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    w.RteBaseMes = c.mode;
    w.PrfFechaCorte = c.cutoff;
    w.Denom21 = c.denom21;
    w.Denom22 = c.denom22;
    Sums(c.whole, 360, 240);
    calculaDeducObl(f.r());
    EXPECT_DOUBLE_EQ(w.wDedObl, c.expected);
    EXPECT_DOUBLE_EQ(w.wDedObl11, c.part1);
    EXPECT_DOUBLE_EQ(w.wDedObl12, c.part2);
    EXPECT_EQ(w.RPT_BASEDED, host::Format(c.whole, "n-14.2b"));
  }
}

TEST_F(ContributionsTest, TraceOfTheParts) {
  Working& w = f.w();
  w.PrfFechaCorte = kMar31;
  w.Denom21 = 2;
  w.Denom22 = 4;
  Sums(600, 360, 240);
  calculaDeducObl(f.r());
  const std::vector<std::string> expected = {
      "",
      " calculaDeducObl Deduciones Obligatorias 600 de Agrupacion AP   entre el 01.01.2024 y el "
      "30.06.2024",
      " ANTES Deduciones Obligatorias 600 divisor 6 RteBaseMes No",
      " DESPUES Deduciones Obligatorias 100 divisor 6 RteBaseMes No",
      " wDedObl11$ 360 de Agrupacion AP   entre el 01.01.2024 y el 31.03.2024 divisor Denom21$ 2 "
      "divisor 6",
      " wDedObl12$ 240 de Agrupacion AP   entre el 01.04.2024 y el 30.06.2024 divisor Denom22$ 4 "
      "divisor 6",
      " wDedObl11$ 60 wDedObl12$ 40",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST_F(ContributionsTest, PercentageCapOfTheWhole) {
  struct Case {
    const char* id;
    std::optional<std::string> switch_text;  // nullopt: not configured
    double porc;
    double contributions;
    double expected;
  };
  // Income 1000 and a 10 % share: cap 100.
  const Case cases[] = {
      {"unconfigured: no cap", std::nullopt, 10, 150, 150},
      {"blank: cap", "", 10, 150, 100},
      {"S: cap", "S", 10, 150, 100},
      {"Si: cap", "Si", 10, 150, 100},
      {"lower-case s: no cap", "s", 10, 150, 150},
      {"no percentage: no cap", "S", 0, 150, 150},
      {"equal to the cap: unchanged", "S", 10, 100, 100},
      {"under the cap: unchanged", "S", 10, 99.5, 99.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    f.payroll.policy.clear();
    if (c.switch_text) f.payroll.policy["RetTopeDedObl"] = *c.switch_text;
    f.h.prf.Porc_DedObl = c.porc;
    w.LOC_BASEVLR = 1000;
    w.wDedObl = c.contributions;
    TopeMaximoDeducObl(f.r());
    EXPECT_DOUBLE_EQ(w.wDedObl, c.expected);
  }
}

TEST_F(ContributionsTest, WithACutOffTheResultIsTheSumOfTheCappedParts) {
  struct Case {
    const char* id;
    const char* switch_text;
    double part1, part2;
    double expected;
  };
  // Income 900 (600 before the cut-off, 300 after), 10 %: caps 90, 60, 30;
  // whole contributions 95.
  const Case cases[] = {
      {"each part capped by its own share", "S", 80, 20, 60 + 20},
      {"second part capped", "S", 10, 50, 10 + 30},
      {"a skipped part adds nothing", "S", 0, 50, 30},
      {"no cap keeps the whole figure", "N", 80, 20, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    f.payroll.policy = {{"RetTopeDedObl", c.switch_text}};
    f.h.prf.Porc_DedObl = 10;
    w.PrfFechaCorte = kMar31;
    w.LOC_BASEVLR = 900;
    w.W_VLR11 = 600;
    w.W_VLR12 = 300;
    w.wDedObl = 95;
    w.wDedObl11 = c.part1;
    w.wDedObl12 = c.part2;
    TopeMaximoDeducObl(f.r());
    EXPECT_DOUBLE_EQ(w.wDedObl, c.expected);
  }
}

TEST_F(ContributionsTest, TraceOfTheCap) {
  Working& w = f.w();
  f.payroll.policy = {{"RetTopeDedObl", "S"}};
  f.h.prf.Porc_DedObl = 10;
  w.PrfFechaCorte = kMar31;
  w.LOC_BASEVLR = 900;
  w.W_VLR11 = 600;
  w.W_VLR12 = 300;
  w.wDedObl = 95;
  w.wDedObl11 = 80;
  w.wDedObl12 = 15;
  TopeMaximoDeducObl(f.r());
  const std::vector<std::string> expected = {
      "",
      " Calcula Tope Maximo DeducObl 90 Base 900 Porcentaje Maximo DeducObl  0.1 Deducciones "
      "Obligatoria 95",
      " Tope Maximo DeducObl 90 Deducciones Obligatoria 90",
      " Calcula Tope MxmObl11$ 60 W_VLR11$ 600 wDedObl11$ 80 Calcula Tope MxmObl12$ 30 W_VLR12$ "
      "300 wDedObl12$ 15 Porc Maximo DeducObl  0.1",
      " Tope Maximo MxmObl11$ 60 wDedObl11$ 60 Tope Maximo MxmObl12$ 30 wDedObl12$ 15",
  };
  EXPECT_EQ(f.trace.lines, expected);
  EXPECT_DOUBLE_EQ(w.wDedObl, 75);
}

TEST_F(ContributionsTest, UnusableDivisorStopsTheEmployee) {
  Working& w = f.w();
  w.trace = 0;
  w.Denom_2 = -1;
  w.PrfFechaCorte = kMar31;
  Sums(600, 360, 240);
  calculaDeducObl(f.r());
  EXPECT_EQ(w.ERR, ErrMark::BadDivisor);
  ASSERT_EQ(f.trace.lines.size(), 1u);
  EXPECT_NE(f.trace.lines[0].find("Denom_2"), std::string::npos);
  EXPECT_NE(f.trace.lines[0].find("calculaDeducObl"), std::string::npos);
  EXPECT_EQ(f.payroll.salpro_calls.size(), 1u);  // no part after the failed division
}

}  // namespace
}  // namespace srfsn
