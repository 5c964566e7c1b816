// The legal cap of the contributions in UVT, and the health contributions
// by grouping that are only shown in the trace.
#include <gtest/gtest.h>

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

const std::int32_t kJan1 = host::DayNumber(2024, 1, 1);
const std::int32_t kMar31 = host::DayNumber(2024, 3, 31);
const std::int32_t kApr1 = host::DayNumber(2024, 4, 1);
const std::int32_t kJun30 = host::DayNumber(2024, 6, 30);

TEST(LegalCapTest, CapByModeAndConfiguredValue) {
  struct Case {
    const char* id;
    double configured;  // TopDed as read, in UVT
    const char* mode;
    double contributions;
    double expected;
  };
  // One UVT is 10.
  const Case cases[] = {
      {"default monthly", 0, "No", 5000, 3170},
      {"default for window totals", 0, "FA", 50000, 38000},
      {"default in lower-case fm", -1, "fm", 50000, 38000},
      {"configured in a monthly mode", 2500, "No", 50000, 25000},
      {"configured in a total mode", 2500, "S", 50000, 25000},
      {"equal to the cap", 0, "No", 3170, 3170},
      {"under the cap", 0, "No", 100, 100},
      {"no contributions", 0, "No", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testing::RunFixture f;
    f.w().RetVlrUVT = 10;
    f.w().TopDed = c.configured;
    f.w().RteBaseMes = c.mode;
    f.w().wDedObl = c.contributions;
    TopeLegDeducciones(f.r());
    EXPECT_DOUBLE_EQ(f.w().wDedObl, c.expected);
    const bool capped = c.contributions > c.expected;
    EXPECT_EQ(f.trace.HasLineStartingWith(" Deducciones con tope"), capped);
  }
}

TEST(LegalCapTest, TraceLines) {
  testing::RunFixture f;
  f.w().RetVlrUVT = 10;
  f.w().RteBaseMes = "No";
  f.w().wDedObl = 4000;
  TopeLegDeducciones(f.r());
  const std::vector<std::string> expected = {
      "",
      " TopeLegDeducciones Deduciones 0 TopDed 0 valor uvt 10",
      " TopDed 317 RteBaseMes No",
      " Deduciones 4000 TopDed 3170",
      " Deducciones con tope Comparado Con Maximo Legal Obligatorio wDedTop$ 3170 Tope Maximo "
      "Legaol 3170",
      " Deducciones final 3170",
  };
  EXPECT_EQ(f.trace.lines, expected);
  EXPECT_DOUBLE_EQ(f.w().TopDedPesos, 3170);
}

class HealthGroupingTest : public ::testing::Test {
 protected:
  HealthGroupingTest() {
    Working& w = f.w();
    f.h.emp.EMPLEADO = "E1";
    w.F_I = kJan1;
    w.LOC_F_FIN = kJun30;
    w.RteBaseMes = "No";
    w.Denom_2 = 6;
    w.Denom21 = 3;
    w.Denom22 = 3;
    f.payroll.policy = {{"PrfAgr_Ded_Sl", "SL"}};
    f.payroll.sums = {
        {{"SL", kJan1, kJun30}, 600}, {{"SL", kJan1, kMar31}, 360}, {{"SL", kApr1, kJun30}, 240}};
  }
  testing::RunFixture f;
};

TEST_F(HealthGroupingTest, BlankGroupingStillTracesItsCode) {
  Working& w = f.w();
  f.payroll.policy = {{"PrfAgr_Ded_Sl", ""}};
  w.wDed = w.wDed11 = w.wDed12 = 5;
  calculaDeduc(f.r());
  EXPECT_EQ(w.wDed, 0);
  EXPECT_EQ(w.wDed11, 0);
  EXPECT_EQ(w.wDed12, 0);
  const std::vector<std::string> expected = {
      "", " calculaDeducSL PrfAgr_Ded_SL      entre el 01.01.2024 y el 30.06.2024"};
  EXPECT_EQ(f.trace.lines, expected);
  EXPECT_TRUE(f.payroll.salpro_calls.empty());
}

TEST_F(HealthGroupingTest, AccumulationConversionAndParts) {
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
      {"window total in mode F", "F", 0, 3, 3, 600, 600, 0, 0},
      {"nothing accrued: no parts", "No", kMar31, 3, 3, 0, 0, 0, 0},
      {"both parts", "No", kMar31, 3, 3, 600, 100, 60, 40},
      {"both parts as totals", "S", kMar31, 3, 3, 600, 600, 360, 240},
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
    f.payroll.sums[0].second = c.whole;
    calculaDeduc(f.r());
    EXPECT_DOUBLE_EQ(w.wDed, c.expected);
    EXPECT_DOUBLE_EQ(w.wDed11, c.part1);
    EXPECT_DOUBLE_EQ(w.wDed12, c.part2);
  }
}

TEST_F(HealthGroupingTest, TraceLines) {
  Working& w = f.w();
  w.PrfFechaCorte = kMar31;
  w.Denom21 = 2;
  w.Denom22 = 4;
  calculaDeduc(f.r());
  const std::vector<std::string> expected = {
      "",
      " calculaDeducSL PrfAgr_Ded_SL SL   entre el 01.01.2024 y el 30.06.2024",
      " calculaDeduc Deduciones Salud 600 de Agrupacion SL   entre el 01.01.2024 y el 30.06.2024",
      " Antes Deduciones Salud 600 divisor 6 RteBaseMes No",
      " Despues Deduciones Salud 100 divisor 6 RteBaseMes No",
      " wDed11$ 360 de Agrupacion SL   entre el 01.01.2024 y el 31.03.2024 divisor Denom21$ 2 "
      "divisor 6",
      " wDed12$ 240 de Agrupacion SL   entre el 01.04.2024 y el 30.06.2024 divisor Denom22$ 4 "
      "divisor 6",
      " wDed11$ 60 wDed12$ 40",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST_F(HealthGroupingTest, UnusableDivisorStopsTheEmployee) {
  Working& w = f.w();
  w.trace = 0;
  w.Denom_2 = 0;
  calculaDeduc(f.r());
  EXPECT_EQ(w.ERR, ErrMark::BadDivisor);
  ASSERT_EQ(f.trace.lines.size(), 1u);
  EXPECT_NE(f.trace.lines[0].find("Denom_2"), std::string::npos);
  EXPECT_NE(f.trace.lines[0].find("calculaDeduc"), std::string::npos);
}

}  // namespace
}  // namespace srfsn
