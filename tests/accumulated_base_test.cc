// The accrued income base: conversion modes, the second income grouping,
// the interest income, the split at the cut-off date, the integral salary
// and an unusable income divisor.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

class AccumulatedBaseTest : public ::testing::Test {
 protected:
  AccumulatedBaseTest() {
    Working& w = f.w();
    f.h.emp.EMPLEADO = "E1";
    f.h.emp.Cod_Acum = "01";
    f.h.emp.Tipo_Nom = "QU";
    w.F_I = kJan1 + 0.75;  // the library receives the whole day
    w.LOC_F_FIN = kJun30;
    w.RetSemBas = "AG  ";
    w.RetAgrupa_2 = Spaces(4);
    w.RetAgrupa_Int = Spaces(4);
    w.RteBaseMes = "No";
    w.Denom_1 = 6;
    w.LOC_DIASLAB = 180;
  }
  void Sum(const std::string& grouping, std::int32_t a, std::int32_t b, double v) {
    f.payroll.sums.push_back({{grouping, a, b}, v});
  }

  testing::RunFixture f;
};

TEST_F(AccumulatedBaseTest, ConversionModeDecidesWhetherTheTotalIsAveraged) {
  struct Case {
    const char* id;
    const char* mode;
    double base;
  };
  const Case cases[] = {
      {"fm keeps the total", "fm", 600}, {"S keeps the total", "S", 600},
      {"FA keeps the total", "FA", 600}, {"No averages", "No", 100},
      {"blank averages", "", 100},       {"M averages", "M", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    f.run->w.RteBaseMes = c.mode;
    f.payroll.sums.clear();
    Sum("AG", kJan1, kJun30, 600);
    BaseAcumulada(f.r());
    EXPECT_DOUBLE_EQ(f.w().LOC_BASEVLR, c.base);
    EXPECT_EQ(f.w().RPT_BASEDEV, "        600.00");
    EXPECT_DOUBLE_EQ(f.w().LOC_INGBRUTOS, 600);
    EXPECT_EQ(f.w().ERR, ErrMark::None);
  }
}

TEST_F(AccumulatedBaseTest, NothingAccruedLeavesEveryFigureAtZero) {
  struct Case {
    const char* id;
    double total;
    const char* basedev;
  };
  const Case cases[] = {{"zero", 0, "              "}, {"negative", -50, "        -50.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    w.W_VLR11 = w.W_VLR12 = w.W_VLRAG2 = 9;  // what the previous employee left
    w.PrfFechaCorte = kMar31;
    w.Denom11 = w.Denom12 = 3;
    w.RetAgrupa_2 = "A2  ";
    f.payroll.sums.clear();
    f.payroll.salpro_calls.clear();
    Sum("AG", kJan1, kJun30, c.total);
    BaseAcumulada(f.r());
    EXPECT_EQ(w.LOC_BASEVLR, 0);
    EXPECT_EQ(w.W_VLR11, 0);
    EXPECT_EQ(w.W_VLR12, 0);
    EXPECT_EQ(w.W_VLRAG2, 0);
    EXPECT_EQ(w.RPT_BASEDEV, c.basedev);
    EXPECT_EQ(w.LOC_INGBRUTOS, c.total);  // the gross income keeps the total as it came
    EXPECT_EQ(f.payroll.salpro_calls.size(), 1u);
  }
}

TEST_F(AccumulatedBaseTest, SecondIncomeIsAveragedOnlyAfterThirtyDaysAndNotInTotalModes) {
  struct Case {
    const char* id;
    const char* mode;
    std::int32_t days;
    double second;
    double base;
  };
  const Case cases[] = {
      {"30 days undivided", "No", 30, 300, 100 + 300},
      {"31 days divided", "No", 31, 50, 100 + 50},
      {"31 days in mode F undivided", "F", 31, 300, 600 + 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    w.RteBaseMes = c.mode;
    w.LOC_DIASLAB = c.days;
    w.RetAgrupa_2 = "A2  ";
    f.payroll.sums.clear();
    Sum("AG", kJan1, kJun30, 600);
    Sum("A2", kJan1, kJun30, 300);
    BaseAcumulada(f.r());
    EXPECT_DOUBLE_EQ(w.W_VLRAG2, c.second);
    EXPECT_DOUBLE_EQ(w.LOC_BASEVLR, c.base);
  }
}

TEST_F(AccumulatedBaseTest, GroupingsPassedToTheLibrary) {
  Working& w = f.w();
  w.RetAgrupa_2 = "No  ";  // unconfigured: the default text is a grouping code
  w.RetAgrupa_Int = "IN  ";
  Sum("AG", kJan1, kJun30, 600);
  Sum("IN", kJan1, kJun30, 40);
  BaseAcumulada(f.r());
  ASSERT_EQ(f.payroll.salpro_calls.size(), 3u);
  EXPECT_EQ(f.payroll.salpro_calls[1].grouping, "No");
  EXPECT_EQ(f.payroll.salpro_calls[0].a, kJan1);
  EXPECT_EQ(f.payroll.salpro_calls[0].b, kJun30);
  // Interest goes into the gross income only, never divided.
  EXPECT_DOUBLE_EQ(w.W_VLRAGint, 40);
  EXPECT_DOUBLE_EQ(w.LOC_INGBRUTOS, 640);
  EXPECT_DOUBLE_EQ(w.LOC_BASEVLR, 100);
}

TEST_F(AccumulatedBaseTest, NegativeInterestCountsAsNone) {
  f.w().RetAgrupa_Int = "IN  ";
  Sum("AG", kJan1, kJun30, 600);
  Sum("IN", kJan1, kJun30, -40);
  BaseAcumulada(f.r());
  EXPECT_EQ(f.w().W_VLRAGint, 0);
  EXPECT_DOUBLE_EQ(f.w().LOC_INGBRUTOS, 600);
}

TEST_F(AccumulatedBaseTest, CutOffPartsFollowTheirGuards) {
  struct Case {
    const char* id;
    std::int32_t cutoff;
    double denom11, denom12;
    double part1, part2;
  };
  const Case cases[] = {
      {"no cut-off", 0, 3, 3, 0, 0},
      {"both parts", kMar31, 3, 3, 400.0 / 6, 200.0 / 6},
      {"first guard zero", kMar31, 0, 3, 0, 200.0 / 6},
      {"second guard zero", kMar31, 3, 0, 400.0 / 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    w.PrfFechaCorte = c.cutoff;
    w.Denom11 = c.denom11;
    w.Denom12 = c.denom12;
    f.payroll.sums.clear();
    Sum("AG", kJan1, kJun30, 600);
    Sum("AG", kJan1, kMar31, 400);
    Sum("AG", kApr1, kJun30, 200);
    BaseAcumulada(f.r());
    EXPECT_DOUBLE_EQ(w.W_VLR11, c.part1);
    EXPECT_DOUBLE_EQ(w.W_VLR12, c.part2);
  }
}

// The cut-off splits the window only: whatever the cut-off date, no part
// reaches history before F_I or after LOC:F_FIN (the library would return
// 999 for any span other than the ones set here).
TEST_F(AccumulatedBaseTest, CutOffNeverReachesHistoryOutsideTheWindow) {
  struct Case {
    const char* id;
    std::int32_t cutoff;
    double part1, part2;
  };
  const Case cases[] = {
      {"inside the window", kMar31, 400.0 / 6, 200.0 / 6},
      {"before the window", host::DayNumber(2023, 12, 31), 0, 100},
      {"on the day before F_I", kJan1 - 1, 0, 100},
      {"on LOC:F_FIN", kJun30, 100, 0},
      {"after the window", host::DayNumber(2024, 12, 31), 100, 0},
      {"the last day number", std::numeric_limits<std::int32_t>::max(), 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    w.PrfFechaCorte = c.cutoff;
    w.Denom11 = 3;
    w.Denom12 = 3;
    f.payroll.sums.clear();
    f.payroll.salpro_calls.clear();
    f.payroll.default_sum["AG"] = 999;
    Sum("AG", kJan1, kJun30, 600);
    Sum("AG", kJan1, kMar31, 400);
    Sum("AG", kApr1, kJun30, 200);
    BaseAcumulada(f.r());
    EXPECT_DOUBLE_EQ(w.W_VLR11, c.part1);
    EXPECT_DOUBLE_EQ(w.W_VLR12, c.part2);
    EXPECT_EQ(w.ERR, ErrMark::None);
    for (const auto& call : f.payroll.salpro_calls) {
      EXPECT_GE(call.a, kJan1);
      EXPECT_LE(call.b, kJun30);
      EXPECT_LE(call.a, call.b);
    }
  }
}

TEST_F(AccumulatedBaseTest, IntegralSalaryIsReducedByTheBenefitShare) {
  struct Case {
    const char* id;
    const char* relation;
    const char* ps1;
    const char* ps2;
    double fact_prest;
    double factor;
  };
  const Case cases[] = {
      {"i reduces by the system share", "INT", "i", "N", 20, 0.7},
      {"N does not reduce", "INT", "N", "E", 20, 1},
      {"E takes the employee factor", "INT", "I", "E", 20, 0.8},
      {"e keeps the system share", "INT", "I", "e", 20, 0.7},
      {"E without an employee factor", "INT", "I", "E", 0, 0.7},
      {"other relation", "ORD", "I", "E", 20, 1},
      {"relation compared case-sensitive", "int", "I", "N", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Working& w = f.w();
    f.h.vsy.Rel_SalIn = "INT";
    f.h.vsy.Porc_Sal_Int = 30;
    f.h.emp.Rel_Laboral = c.relation;
    f.h.emp.Fact_Prest = c.fact_prest;
    w.RetSemPm1Ps1 = c.ps1;
    w.RetSemPm1Ps2 = c.ps2;
    w.PrfFechaCorte = kMar31;
    w.Denom11 = w.Denom12 = 3;
    w.RetAgrupa_2 = "A2  ";
    w.LOC_DIASLAB = 30;  // the second income stays a total: 60
    f.payroll.sums.clear();
    Sum("AG", kJan1, kJun30, 600);
    Sum("A2", kJan1, kJun30, 60);
    Sum("AG", kJan1, kMar31, 360);
    Sum("AG", kApr1, kJun30, 240);
    BaseAcumulada(f.r());
    EXPECT_DOUBLE_EQ(w.LOC_BASEVLR, c.factor * (100 + 60));
    EXPECT_DOUBLE_EQ(w.W_VLR11, c.factor * 60);
    EXPECT_DOUBLE_EQ(w.W_VLR12, c.factor * 40);
  }
}

TEST_F(AccumulatedBaseTest, TraceLines) {
  Working& w = f.w();
  w.PrfFechaCorte = kMar31;
  w.Denom11 = w.Denom12 = 3;
  Sum("AG", kJan1, kJun30, 600.5);
  Sum("AG", kJan1, kMar31, 400);
  Sum("AG", kApr1, kJun30, 200.5);
  BaseAcumulada(f.r());
  const std::vector<std::string> expected = {
      "",
      " Calcula Base Acumulada LOC:BASEVLR 600.5 de Agrupacion AG   entre el 01.01.2024 y el "
      "30.06.2024 DENOM_1$ 6",
      " ANTES Base Acumulada 600.5 divisor 6 RteBaseMes No",
      " DESPUES Base Acumulada 100.08333333333333 divisor 6 RteBaseMes No W_VLRAG2$ 0",
      " Base Total Acumulada 100.08333333333333",
      " BASEINT RetAgrupa_Int",
      " Base Ingresos brutos Total 600.5 valor intereses 0",
      " W_VLR11$ 400 de Agrupacion AG   entre el 01.01.2024 y el 31.03.2024 DENOM_1$ 6",
      " W_VLR12$ 200.5 de Agrupacion AG   entre el 01.04.2024 y el 30.06.2024 DENOM_1$ 6",
      " LOC:BASEVLR 100.08333333333333 W_VLR11$ 66.66666666666667 W_VLR12$ 33.416666666666664",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST_F(AccumulatedBaseTest, UnusableIncomeDivisorStopsTheEmployee) {
  Working& w = f.w();
  w.trace = 0;
  w.Denom_1 = 0;
  w.RetAgrupa_Int = "IN  ";
  Sum("AG", kJan1, kJun30, 600);
  BaseAcumulada(f.r());
  EXPECT_EQ(w.ERR, ErrMark::BadDivisor);
  ASSERT_EQ(f.trace.lines.size(), 1u);  // written whatever the switch
  EXPECT_NE(f.trace.lines[0].find("Denom_1"), std::string::npos);
  EXPECT_NE(f.trace.lines[0].find("BaseAcumulada"), std::string::npos);
  EXPECT_EQ(f.payroll.salpro_calls.size(), 1u);  // nothing after the division
}

TEST_F(AccumulatedBaseTest, UnusableDivisorDoesNotMatterWhenTotalsAreKept) {
  Working& w = f.w();
  w.Denom_1 = 0;
  w.RteBaseMes = "S";
  Sum("AG", kJan1, kJun30, 600);
  BaseAcumulada(f.r());
  EXPECT_EQ(w.ERR, ErrMark::None);
  EXPECT_DOUBLE_EQ(w.LOC_BASEVLR, 600);
}

}  // namespace
}  // namespace srfsn
