// Deductible worker variables: the conversion by mode, the default and
// configured caps in UVT, the housing base by grouping and the dependents
// share of the monthly gross income.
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

// The numbers under which the fake payroll keeps the declared amounts; a variable number of 0 in
// the profile means the variable is not in use.
constexpr int kHealthVar = 1, kHousingVar = 2, kDependentsVar = 3;

// A run over the whole of 2012 in mode "No" with the four divisors at 12. Tests that must tell the
// divisors apart give them different values.
struct WorkerRun : testing::RunFixture {
  WorkerRun() {
    h.emp.EMPLEADO = "E100";
    w().F_I = host::DayNumber(2012, 1, 1);
    w().LOC_F_FIN = host::DayNumber(2012, 12, 31);
    w().RteBaseMes = "No";
    w().Denom_1 = 12;
    w().Denom_2 = 12;
    w().Denom_3 = 12;
    w().Denom_4 = 12;
  }
  // Adds to the policy map, so keys not named in values keep what they had.
  void Policy(const std::map<std::string, std::string>& values) {
    for (const auto& [k, v] : values) payroll.policy[k] = v;
  }
};

TEST(WorkerVariables, PrepaidHealth) {
  struct Case {
    const char* id;
    const char* mode;
    double declared, denom_1, denom_4, uvt;
    std::map<std::string, std::string> policy;
    double expected;
  };
  // With UVT 50 the default cap is 16 x 50 = 800. Modes F and FM multiply it by Denom_1, 12 x 800
  // = 9600, so in FM 900 x 12 = 10800 is cut to 9600. FA multiplies the amount by Denom_4 but
  // keeps the monthly cap: 900 x 6 = 5400 becomes 800. A negative amount is neither multiplied nor
  // capped.
  const std::vector<Case> cases = {
      {"default cap 16 UVT", "No", 900, 12, 12, 50, {}, 800},
      {"at the cap", "No", 800, 12, 12, 50, {}, 800},
      {"below the cap", "No", 799, 12, 12, 50, {}, 799},
      {"configured cap", "No", 900, 12, 12, 50, {{"TopSalud", "10"}}, 500},
      {"mode F: not multiplied, cap Denom_1 x 16", "F", 900, 12, 6, 50, {}, 900},
      {"mode FM: times Denom_1", "fm", 100, 12, 6, 50, {}, 1200},
      {"mode FM: capped at Denom_1 x 16 UVT", "FM", 900, 12, 6, 50, {}, 9600},
      {"mode FA: times Denom_4, monthly cap", "FA", 900, 12, 6, 50, {}, 800},
      {"mode FM with Denom_1 0: nothing left", "FM", 900, 0, 6, 50, {}, 0},
      {"UVT 0: a zero cap is not applied", "No", 900, 12, 12, 0, {}, 900},
      {"declared negative stays as read", "FM", -5, 12, 6, 50, {}, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    WorkerRun f;
    f.h.prf.Vrb_Sld = kHealthVar;
    f.payroll.worker_vars[kHealthVar] = c.declared;
    f.w().RteBaseMes = c.mode;
    f.w().Denom_1 = c.denom_1;
    f.w().Denom_4 = c.denom_4;
    f.w().RetVlrUVT = c.uvt;
    f.Policy(c.policy);
    VAR_TRAB(f.r());
    EXPECT_DOUBLE_EQ(f.w().DedSld, c.expected);
    EXPECT_EQ(f.w().ERR, ErrMark::None);
  }
}

TEST(WorkerVariables, PrepaidHealthTrace) {
  WorkerRun f;
  f.h.prf.Vrb_Sld = kHealthVar;
  f.payroll.worker_vars[kHealthVar] = 900;
  f.w().RetVlrUVT = 50;
  VAR_TRAB(f.r());
  // TopSalud changes unit along the way: it is 16 while counted in UVT and 800 once multiplied by
  // the UVT of 50, and it is the second value that caps the 900.
  const std::vector<std::string> expected = {
      "",
      " VAR_TRAB PRF:Vrb_Sld 1 PRF:N_Var_Trab 0 PRF:Vrb_Dep 0",
      " VARIABLE SALUD 1 VALOR 900",
      " TOPE SALUD, DedSld$ 900",
      " TopSalud 16",
      "     Variable de Salud  900 TopSalud 16",
      "     Variable de Salud  900 TopSalud 800 valor uvt 50",
      "     Variable de Salud despues de Tope 800 TopSalud 800",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST(WorkerVariables, Housing) {
  struct Case {
    const char* id;
    const char* mode;
    double declared, grouping_sum, uvt;
    std::map<std::string, std::string> policy;
    double expected;
    bool accumulated;
  };
  // A non-zero grouping sum is divided by Denom_1, 120 / 12 = 10, and replaces the declared amount
  // whether that was larger or smaller. The cap comes next, 100 x 5 = 500, and the conversion by
  // mode last: 500 x 12 = 6000 in F, 500 x 6 = 3000 in FM and FA. Unlike health, a UVT of 0 does
  // cap the amount at 0.
  const std::vector<Case> cases = {
      {"default cap 100 UVT", "No", 900, 0, 5, {}, 500, true},
      {"grouping average replaces the declared amount", "No", 900, 120, 5, {}, 10, true},
      {"grouping average below a small declared amount", "No", 3, 120, 5, {}, 10, true},
      {"grouping blank keeps the declared amount",
       "No",
       400,
       120,
       5,
       {{"RetAgrupBaseViv", "    "}},
       400,
       false},
      {"configured cap", "No", 900, 0, 5, {{"RetTopViv", "50"}}, 250, true},
      {"cap configured 0 is 100 UVT", "No", 900, 0, 5, {{"RetTopViv", "0"}}, 500, true},
      {"mode F: capped monthly, times Denom_1", "F", 900, 0, 5, {}, 6000, true},
      {"mode FM: times Denom_4", "FM", 900, 0, 5, {}, 3000, true},
      {"mode FA: times Denom_4", "fa", 900, 0, 5, {}, 3000, true},
      {"mode S: no conversion", "S", 900, 0, 5, {}, 500, true},
      {"UVT 0 caps at 0", "No", 900, 0, 0, {}, 0, true},
      {"nothing declared", "No", 0, 120, 5, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    WorkerRun f;
    f.h.prf.N_Var_Trab = kHousingVar;
    f.payroll.worker_vars[kHousingVar] = c.declared;
    f.payroll.default_sum["No"] = c.grouping_sum;
    f.w().RteBaseMes = c.mode;
    // Differs from Denom_1, still 12, so the result tells which of the two multiplied it.
    f.w().Denom_4 = 6;
    f.w().RetVlrUVT = c.uvt;
    f.Policy(c.policy);
    VAR_TRAB(f.r());
    EXPECT_DOUBLE_EQ(f.w().DedViv, c.expected);
    // The accumulation is asked for once, and not at all when the grouping is blank or nothing is
    // declared. The size is asserted first because the checks below read element 0.
    ASSERT_EQ(f.payroll.salpro_calls.size(), c.accumulated ? 1u : 0u);
    if (c.accumulated) {
      EXPECT_EQ(f.payroll.salpro_calls[0].grouping, "No");
      EXPECT_EQ(f.payroll.salpro_calls[0].a, host::DayNumber(2012, 1, 1));
      EXPECT_EQ(f.payroll.salpro_calls[0].b, host::DayNumber(2012, 12, 31));
    }
  }
}

TEST(WorkerVariables, HousingTrace) {
  WorkerRun f;
  f.h.prf.N_Var_Trab = kHousingVar;
  f.payroll.worker_vars[kHousingVar] = 900;
  f.payroll.policy["RetAgrupBaseViv"] = "VIV";
  f.payroll.default_sum["VIV"] = 7200;
  f.w().RetVlrUVT = 5;
  f.w().RteBaseMes = "F";
  VAR_TRAB(f.r());
  // 7200 / 12 = 600 is cut to the cap of 500, and mode F then gives 500 x 12 = 6000. In the line
  // after the cap, PrfTopViv is the cap as an amount and PrfTopViv$ the same cap in UVT.
  const std::vector<std::string> expected = {
      "",
      " VAR_TRAB PRF:Vrb_Sld 0 PRF:N_Var_Trab 2 PRF:Vrb_Dep 0",
      " VARIABLE VIVIENDA 2 VALOR 900 Denom_1$ 12",
      " Buscar Base de Vivienda por Agrupacion VIV  wVivieda$ 7200 DedViv$ 600 Denom_1$ 12",
      " TOPE DE VIVIENDA, DedViv$ 600 PrfTopViv 500",
      " DESPUES DE VERIFICAR TOPE DE VIVIENDA, DedViv$ 500 PrfTopViv 500 PrfTopViv$ 100",
      " NUEVA VARIABLE VIVIENDA 6000 Denom_1$ 12",
      " Deducible Vivienda 6000",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST(WorkerVariables, HousingGroupingWithoutDivisorOne) {
  WorkerRun f;
  f.h.prf.N_Var_Trab = kHousingVar;
  f.w().PRF_Vrb_Dep = kDependentsVar;
  f.payroll.worker_vars[kHousingVar] = 900;
  f.payroll.worker_vars[kDependentsVar] = 1;
  // The sum must not be 0 here: an amount of 0 over a divisor of 0 counts as 0 and would not raise
  // the error.
  f.payroll.default_sum["No"] = 120;
  f.w().Denom_1 = 0;
  f.w().DedDep = 77;
  VAR_TRAB(f.r());
  EXPECT_EQ(f.w().ERR, ErrMark::BadDivisor);
  EXPECT_TRUE(f.trace.HasLineContaining("Divisor no valido Denom_1 0 en VAR_TRAB"));
  EXPECT_EQ(f.w().DedDep, 77);  // the computation stopped before dependents
}

TEST(WorkerVariables, Dependents) {
  struct Case {
    const char* id;
    const char* mode;
    double income;
    std::map<std::string, std::string> policy;
    double expected, monthly_income;
  };
  // Denom_1 6, Denom_2 12, Denom_3 4, Denom_4 3, UVT 5: default cap 160.
  const std::vector<Case> cases = {
      {"Ret:DenDep No: Denom_2", "No", 600, {}, 5, 50},
      {"Ret:DenDep blank: Denom_1", "No", 600, {{"Ret:DenDep", ""}}, 10, 100},
      {"Ret:DenDep DV: Denom_1", "No", 600, {{"Ret:DenDep", "DV"}}, 10, 100},
      {"Ret:DenDep SL: Denom_3", "No", 600, {{"Ret:DenDep", "SL"}}, 15, 150},
      {"Ret:DenDep dp: Denom_4", "No", 600, {{"Ret:DenDep", "dp"}}, 20, 200},
      {"configured share", "No", 600, {{"PorcDep", "20"}}, 10, 50},
      {"default cap 32 UVT", "No", 60000, {}, 160, 5000},
      {"configured cap", "No", 60000, {{"TopDepend", "10"}}, 50, 5000},
      {"mode FA divides too", "FA", 600, {}, 5, 50},
      {"mode FM: no division, cap Denom_4 x 32", "FM", 6000, {}, 480, 6000},
      {"mode F: below the cap", "f", 600, {}, 60, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    WorkerRun f;
    f.w().PRF_Vrb_Dep = kDependentsVar;
    // Any positive value switches the deduction on; its size does not enter the result, which
    // comes from the income.
    f.payroll.worker_vars[kDependentsVar] = 1;
    f.w().RteBaseMes = c.mode;
    f.w().LOC_INGBRUTOS = c.income;
    // With Denom_2 left at 12, the four divisors all differ, so the monthly income shows which one
    // Ret:DenDep selected.
    f.w().Denom_1 = 6;
    f.w().Denom_3 = 4;
    f.w().Denom3Own = 1;  // worked out by the health step
    f.w().Denom_4 = 3;
    f.w().RetVlrUVT = 5;
    f.Policy(c.policy);
    VAR_TRAB(f.r());
    EXPECT_DOUBLE_EQ(f.w().DedDep, c.expected);
    // The step overwrites the gross income with its monthly value, so code that runs after it no
    // longer sees the total, except in modes F and FM.
    EXPECT_DOUBLE_EQ(f.w().LOC_INGBRUTOS, c.monthly_income);
  }
}

TEST(WorkerVariables, DependentsTrace) {
  WorkerRun f;
  f.w().PRF_Vrb_Dep = kDependentsVar;
  f.payroll.worker_vars[kDependentsVar] = 2;
  f.w().LOC_INGBRUTOS = 600;
  f.w().RetVlrUVT = 5;
  VAR_TRAB(f.r());
  // The declared 2 appears in the trace but does not double the result, which stays at 10% of 50.
  // TopDepend is traced as 0 before the default of 32 takes its place, and as 160 once multiplied
  // by the UVT.
  const std::vector<std::string> expected = {
      "",
      " VAR_TRAB PRF:Vrb_Sld 0 PRF:N_Var_Trab 0 PRF:Vrb_Dep 3",
      " VARIABLE DEPENDIENTES 3 Valor 2",
      " RteBaseMes No TopDepend 0 DENOM_4$ 12",
      " TopDepend 32",
      "    Total de Ingresos Brutos  600 DENOM_1$ 12 DENOM_2$ 12 DENOM_3$ 12 DENOM_4$ 12 "
      "Ret:DenDep No",
      "    Total de Ingresos Brutos Mensual 50",
      "    Variable de Dependientes  5 TopDepend 32 Ingresos brutos 50 PorcDep 0.1",
      "    Variable de Dependientes  5 TopDepend 160 valor uvt 5",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST(WorkerVariables, NotComputed) {
  struct Case {
    const char* id;
    std::int16_t number;
    double declared;
  };
  // In the first case variable 3 holds 5, but the profile does not point to it, so the deduction
  // is 0. The negative amount is passed on as read.
  const std::vector<Case> cases = {
      {"no dependents variable", 0, 5},
      {"nothing declared", kDependentsVar, 0},
      {"negative declared stays", kDependentsVar, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    WorkerRun f;
    f.w().PRF_Vrb_Dep = c.number;
    f.payroll.worker_vars[kDependentsVar] = c.declared;
    f.w().LOC_INGBRUTOS = 600;
    VAR_TRAB(f.r());
    EXPECT_EQ(f.w().DedDep, c.number > 0 ? c.declared : 0);
    // A skipped step must leave the income undivided and read no policy keys.
    EXPECT_EQ(f.w().LOC_INGBRUTOS, 600);
    EXPECT_TRUE(f.payroll.policy_calls.empty());
  }
}

TEST(WorkerVariables, DependentsDivisorOfZero) {
  WorkerRun f;
  f.w().PRF_Vrb_Dep = kDependentsVar;
  f.payroll.worker_vars[kDependentsVar] = 1;
  f.w().LOC_INGBRUTOS = 600;
  // Ret:DenDep is not set here, so the income is divided by Denom_2; with 600 to divide, a divisor
  // of 0 is an error.
  f.w().Denom_2 = 0;
  VAR_TRAB(f.r());
  EXPECT_EQ(f.w().ERR, ErrMark::BadDivisor);
  EXPECT_TRUE(f.trace.HasLineContaining("Divisor no valido Denom_2 0 en VAR_TRAB"));
}

TEST(WorkerVariables, ReadsItsKeysInTheOrderOfTheVariables) {
  WorkerRun f;
  f.h.prf.Vrb_Sld = kHealthVar;
  f.h.prf.N_Var_Trab = kHousingVar;
  f.w().PRF_Vrb_Dep = kDependentsVar;
  // Each variable needs a positive amount, since one with nothing declared may skip its reads, as
  // the dependents step does.
  for (int n : {kHealthVar, kHousingVar, kDependentsVar}) f.payroll.worker_vars[n] = 100;
  f.w().RetVlrUVT = 5;
  VAR_TRAB(f.r());
  std::vector<std::string> keys;
  for (const auto& call : f.payroll.policy_calls) keys.push_back(call.key);
  // The keys are compared as one list, so an added, repeated or moved read fails as well as a
  // missing one. Within dependents, the cap and the share are read before the key that chooses the
  // divisor.
  const std::vector<std::string> expected = {"TopSalud",  "RetAgrupBaseViv", "RetTopViv",
                                             "TopDepend", "PorcDep",         "Ret:DenDep"};
  EXPECT_EQ(keys, expected);
}

TEST(WorkerVariables, ValuesOfAVariableNotSetStayForTheRun) {
  WorkerRun f;
  f.h.prf.Vrb_Sld = kHealthVar;
  f.payroll.worker_vars[kHealthVar] = 100;
  f.w().RetVlrUVT = 50;
  VAR_TRAB(f.r());
  // 100 lies under the cap of 16 x 50 = 800 and passes unchanged, while the two variables not in
  // use give 0.
  EXPECT_EQ(f.w().DedSld, 100);
  EXPECT_EQ(f.w().DedViv, 0);
  EXPECT_EQ(f.w().DedDep, 0);
}

}  // namespace
}  // namespace srfsn
