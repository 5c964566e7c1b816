// The bonus taken out of income: its divisor, the ceiling of the base
// salary and the limit of the bonus by their units, the integral-salary
// factor, the order of the policy reads, and an unusable divisor.
#include <gtest/gtest.h>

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

const std::int32_t kJan1 = host::DayNumber(2024, 1, 1);
const std::int32_t kJun30 = host::DayNumber(2024, 6, 30);

class BonusTest : public ::testing::Test {
 protected:
  BonusTest() {
    Working& w = f.w();
    f.h.emp.EMPLEADO = "E1";
    w.F_I = kJan1;
    w.LOC_F_FIN = kJun30;
    w.RetAgTik = "TK  ";
    w.Denom_1 = 6;
    w.Denom_2 = 4;
    w.Denom_3 = 3;        // what the previous employee's health step left
    w.PrfDenomina_3 = 5;  // this employee's divisor 3: the configured months
    w.RetVlrUVT = 10;
    f.h.vsy.SAL_MIN_CONV = 1000;
    f.h.vsy.SAL_MIN_LEGA = 900;
    f.h.vsy.SAL_MIN_EMPR = 1100;
  }
  // Bonus and base salary as monthly figures over a 6-month window.
  void Monthly(double bonus, double salary) {
    f.payroll.sums.clear();
    f.payroll.sums.push_back({{"TK", kJan1, kJun30}, bonus * 6});
    f.payroll.sums.push_back({{"BT", kJan1, kJun30}, salary * 6});
  }
  void SetPolicy(std::map<std::string, std::string> p) { f.payroll.policy = std::move(p); }

  testing::RunFixture f;
};

TEST_F(BonusTest, BlankGroupingTakesNothingOut) {
  f.w().RetAgTik = Spaces(4);
  f.w().wDedTIK = 50;
  calculaTIKE(f.r());
  EXPECT_EQ(f.w().wDedTIK, 0);
  EXPECT_TRUE(f.payroll.salpro_calls.empty());
  EXPECT_TRUE(f.payroll.policy_calls.empty());
}

TEST_F(BonusTest, DivisorOfTheBonus) {
  struct Case {
    const char* id;
    const char* kind;
    const char* explicit_divisor;
    double divisor;
  };
  const Case cases[] = {
      {"kind 2 takes divisor 2", "2", "0", 4},
      {"kind 3 takes this employee's divisor 3", "3", "No", 5},
      {"other kind takes divisor 1", "x", "No", 6},
      {"explicit divisor wins", "2", "12", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetPolicy({{"RetTipDivTik", c.kind}, {"RetDivTik", c.explicit_divisor}, {"RetAgBaseTik", ""}});
    f.payroll.sums = {{{"TK", kJan1, kJun30}, 1200}};
    calculaTIKE(f.r());
    EXPECT_DOUBLE_EQ(f.w().DivisorTiket, c.divisor);
    // A blank base-salary grouping leaves the whole monthly bonus.
    EXPECT_DOUBLE_EQ(f.w().wDedTIK, 1200 / c.divisor);
  }
}

TEST_F(BonusTest, CeilingOfTheBaseSalaryAndLimitOfTheBonus) {
  struct Case {
    const char* id;
    std::map<std::string, std::string> policy;
    double bonus, salary;
    double expected;
  };
  const std::map<std::string, std::string> blank = {{"RetAgBaseTik", "BT"},
                                                    {"RetSalTopeBas", ""},
                                                    {"RetNSalTopeBas", "0"},
                                                    {"RetSalTopeTik", ""},
                                                    {"RetNSalTopeTik", "0"}};
  auto with = [&blank](std::map<std::string, std::string> extra) {
    extra.insert(blank.begin(), blank.end());  // keys of `extra` win
    return extra;
  };
  const Case cases[] = {
      // Defaults: ceiling 310 UVT, limit 41 UVT.
      {"salary equal to the ceiling keeps the bonus", blank, 100, 3100, 100},
      {"one above the ceiling drops it", blank, 100, 3101, 0},
      {"bonus above the default limit", blank, 500, 3100, 410},
      {"legal in any case", with({{"RetSalTopeBas", "lEgAl"}, {"RetNSalTopeBas", "3"}}), 100, 2700,
       100},
      {"legal one above", with({{"RetSalTopeBas", "LEGAL"}, {"RetNSalTopeBas", "3"}}), 100, 2701,
       0},
      {"informed amount",
       with({{"RetSalTopeBas", "Informado"}, {"RetNSalTopeBas", "2"}, {"RetTopTik", "250000"}}),
       100, 5000, 100},
      {"informed without amount falls back to conventional",
       with({{"RetSalTopeBas", "Informado"}, {"RetNSalTopeBas", "3"}}), 100, 3001, 0},
      {"company wage", with({{"RetSalTopeBas", "Empresa"}, {"RetNSalTopeBas", "1"}}), 100, 1100,
       100},
      {"unconfigured unit: ceiling 0", with({{"RetSalTopeBas", "No"}}), 100, 1, 0},
      {"bonus equal to the limit", with({{"RetSalTopeTik", "UVT"}, {"RetNSalTopeTik", "10"}}), 100,
       3000, 100},
      {"bonus above the limit", with({{"RetSalTopeTik", "UVT"}, {"RetNSalTopeTik", "9"}}), 100,
       3000, 90},
      {"unknown limit unit takes it all", with({{"RetSalTopeTik", "Otro"}}), 100, 3000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetPolicy(c.policy);
    Monthly(c.bonus, c.salary);
    calculaTIKE(f.r());
    EXPECT_DOUBLE_EQ(f.w().wDedTIK, c.expected);
    EXPECT_DOUBLE_EQ(f.w().wBaseTIK, c.salary);
  }
}

TEST_F(BonusTest, IntegralBaseSalaryFollowsRetFactPres) {
  struct Case {
    const char* id;
    const char* fact_pres;  // nullptr: not configured
    double salary;
  };
  const Case cases[] = {
      {"blank reads as S", "", 700},
      {"S reduces", "S", 700},
      {"lower-case s does not", "s", 1000},
      {"unconfigured No does not", nullptr, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    f.h.emp.Rel_Laboral = "INT";
    f.h.vsy.Rel_SalIn = "INT";
    f.h.vsy.Porc_Sal_Int = 10;
    f.h.emp.Fact_Prest = 30;  // the employee's factor wins when positive
    SetPolicy({{"RetAgBaseTik", "BT"}, {"RetSalTopeBas", ""}, {"RetSalTopeTik", ""}});
    if (c.fact_pres != nullptr) f.payroll.policy["RetFactPres"] = c.fact_pres;
    Monthly(100, 1000);
    calculaTIKE(f.r());
    EXPECT_DOUBLE_EQ(f.w().wBaseTIK, c.salary);
  }
}

TEST_F(BonusTest, PolicyIsReadInOrderAsTheStepReachesEachKey) {
  SetPolicy({{"RetAgBaseTik", "BT"}, {"RetSalTopeBas", ""}, {"RetSalTopeTik", ""}});
  Monthly(100, 1000);
  calculaTIKE(f.r());
  std::vector<std::string> keys;
  for (const auto& call : f.payroll.policy_calls) keys.push_back(call.key);
  const std::vector<std::string> expected = {"RetTipDivTik", "RetDivTik",     "RetAgBaseTik",
                                             "RetFactPres",  "RetSalTopeBas", "RetNSalTopeBas",
                                             "RetTopTik",    "RetSalTopeTik", "RetNSalTopeTik"};
  EXPECT_EQ(keys, expected);
}

TEST_F(BonusTest, TraceLines) {
  SetPolicy({{"RetAgBaseTik", "BT"}, {"RetSalTopeBas", ""}, {"RetSalTopeTik", ""}});
  Monthly(500, 1000);
  calculaTIKE(f.r());
  const std::vector<std::string>& lines = f.trace.lines;
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], " calculaTIKE RetAgTik TK");
  EXPECT_EQ(lines[1], " Bono wDedTIK$  3000 RetAgTik TK   F_I$ 01.01.2024 LOC:F_FIN 30.06.2024");
  EXPECT_EQ(lines[2],
            " Bono wDedTIK$  3000 DivisorTiket$ 6 RetTipDivTik No    Denom_1$ 6 Denom_2$ 4 "
            "Denom_3$ 3");
  EXPECT_EQ(lines[3],
            " Bonos anual Tiket 3000 de Agrupacion TK   entre el 01.01.2024 y el 30.06.2024");
  EXPECT_EQ(lines[4], " Base Tiket 0 divisor 6 RetDivTik 0 DivisorTiket$ 6");
  EXPECT_EQ(lines[9],
            " RetSalTopeBas UVT                  RetNSalTopeBas 310 TopBase$ 3100 Vsy:SAL_MIN_CONV "
            "1000 Vsy:SAL_MIN_LEGA 900 Vsy:SAL_MIN_EMPR 1100 wBaseTIK$ 1000 TopBase$ 3100 "
            "wDedTIK$ 500 RetTopTik 0 RetVlrUVT 10");
  EXPECT_EQ(lines[10],
            " RetSalTopeTik UVT                  RetNSalTopeTik 41 TopTik$ 410 Vsy:SAL_MIN_CONV "
            "1000 Vsy:SAL_MIN_LEGA 900 Vsy:SAL_MIN_EMPR 1100 wBaseTIK$ 1000 TopBase$ 3100 "
            "wDedTIK$ 500 RetTopTik 0 RetVlrUVT 10");
  EXPECT_EQ(lines[11], " wDedTIK$ 410 TopTik$ 410");
}

TEST_F(BonusTest, UnusableDivisor) {
  struct Case {
    const char* id;
    double bonus_total;
    std::int32_t err;
  };
  const Case cases[] = {
      {"a bonus cannot be divided", 600, 2},
      {"no bonus gives 0 and goes on", 0, 0},
      {"a negative bonus is nothing accrued", -600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testing::RunFixture g;
    g.w().trace = 0;
    g.w().RetAgTik = "TK  ";
    g.w().F_I = kJan1;
    g.w().LOC_F_FIN = kJun30;
    g.w().Denom_1 = 0;
    g.payroll.sums = {{{"TK", kJan1, kJun30}, c.bonus_total}};
    calculaTIKE(g.r());
    EXPECT_EQ(ErrNumber(g.w().ERR), c.err);
    if (c.err == 2) {
      ASSERT_EQ(g.trace.lines.size(), 1u);
      EXPECT_NE(g.trace.lines[0].find("DivisorTiket"), std::string::npos);
      EXPECT_NE(g.trace.lines[0].find("calculaTIKE"), std::string::npos);
      EXPECT_EQ(g.payroll.policy_calls.size(), 2u);  // stopped at the division
    } else {
      EXPECT_EQ(g.w().wDedTIK, 0);
      EXPECT_TRUE(g.trace.lines.empty());
    }
  }
}

}  // namespace
}  // namespace srfsn
