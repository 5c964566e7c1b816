// Mandatory health deduction: the health window and its moves to the hire
// date, the stops before the divisor, the modes that keep the window total
// and the hand-over to the employee variable.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/fakes.h"

namespace srfsn {
namespace {

// Runs the health step DED_SAL on one employee at a time and checks the figures, trace lines and
// employee variable it leaves. The step settles the health window, asks payroll for the grouping's
// total over it, works out divisor 3 and stores the monthly value as an employee variable. Its
// inputs are the shared working fields and the fake policy, so overrides have to be in place
// before DED_SAL is called. Each case builds its own fixture; leftovers of a previous employee are
// planted on purpose.
std::int32_t D(int y, int m, int d) {
  return host::DayNumber(y, m, d);
}

// One employee hired long before a semester from January to December 2012,
// divisor 3 of 12 months and the mandatory health grouping "SL".
struct HealthRun : testing::RunFixture {
  HealthRun() {
    h.emp.EMPLEADO = "E100";
    h.emp.Cod_Acum = "01";
    h.emp.Tipo_Nom = "QU";
    h.emp.F_ANTIGUEDAD = D(2010, 5, 3);
    h.emp.Dato_EMV = "CC100";
    w().LOC_F_INI = D(2012, 1, 1);
    w().F_I = D(2012, 1, 1);
    w().LOC_F_FIN = D(2012, 12, 31);
    // The same 12 wherever divisor 3 can come from: PrfDenomina_3 first, then PrfDenomina_1, then
    // Denom_1.
    w().PrfDenomina_1 = 12;
    w().PrfDenomina_3 = 12;
    w().Denom_1 = 12;
    w().RteBaseMes = "No";
    w().RetSinActEMP = "N";
    w().RetSinActEMPOrg = "N   ";
    payroll.policy["PrfAgrup_Cpt_Sl"] = "SL";
    payroll.policy["Prf:VaribSldObl"] = "SALUDOBL";
  }
  // Null means that the step wrote no such variable for E100, the code set in the constructor. The
  // pointer leads into the fixture's own map, so it must not outlive the fixture.
  const host::EmvRecord* Emv(const std::string& variable) {
    auto it = files.emv_rows.find({"E100", variable});
    return it == files.emv_rows.end() ? nullptr : &it->second;
  }
};

// The start moves only when the hire date lies strictly after it: hired on 1 January leaves the
// moved flag 0, hired on 1 April gives 1 April and flag 1. An exact capital "S" in Prf:NoVerAnt
// also demands a hire date before the window end, so 31 December stays put under "S" but moves
// under "s".
TEST(HealthDeduction, WindowAndItsMoveToTheHireDate) {
  struct Case {
    const char* id;
    std::int32_t hired;
    std::vector<std::pair<std::string, std::string>> policy;
    std::int32_t start, start_before, end;
    std::uint8_t moved;
  };
  const std::int32_t jan1 = D(2012, 1, 1), dec31 = D(2012, 12, 31);
  const std::int32_t mar1 = D(2012, 3, 1), aug31 = D(2012, 8, 31);
  // For someone hired after the window, Prf:FechafinN replaces the end only if the start moved and
  // Prf:VerPerAct is exactly "S". So 735300 becomes the end in one row, while 735000 is ignored
  // where Prf:NoVerAnt has blocked the move.
  const std::vector<Case> cases = {
      {"no window keys: the averaging window", D(2010, 5, 3), {}, jan1, jan1, dec31, 0},
      {"configured window",
       D(2010, 5, 3),
       {{"Prf:Fechaini", std::to_string(mar1)}, {"Prf:Fechafin", std::to_string(aug31)}},
       mar1,
       mar1,
       aug31,
       0},
      {"hired inside the window", D(2012, 4, 1), {}, D(2012, 4, 1), jan1, dec31, 1},
      {"hired on the window start", jan1, {}, jan1, jan1, dec31, 0},
      {"NoVerAnt S, hired inside",
       D(2012, 4, 1),
       {{"Prf:NoVerAnt", "S"}},
       D(2012, 4, 1),
       jan1,
       dec31,
       1},
      {"NoVerAnt S, hired on the window end", dec31, {{"Prf:NoVerAnt", "S"}}, jan1, jan1, dec31, 0},
      {"NoVerAnt S, hired after the window",
       D(2013, 2, 1),
       {{"Prf:NoVerAnt", "S"}, {"Prf:VerPerAct", "S"}, {"Prf:FechafinN", "735000"}},
       jan1,
       jan1,
       dec31,
       0},
      {"NoVerAnt s is not S: hired on the window end moves",
       dec31,
       {{"Prf:NoVerAnt", "s"}},
       dec31,
       jan1,
       dec31,
       1},
      {"hired after the window, no VerPerAct: the end stays",
       D(2013, 2, 1),
       {{"Prf:FechafinN", "735300"}},
       D(2013, 2, 1),
       jan1,
       dec31,
       1},
      {"VerPerAct S, hired after the window: FechafinN",
       D(2013, 2, 1),
       {{"Prf:VerPerAct", "S"}, {"Prf:FechafinN", "735300"}},
       D(2013, 2, 1),
       jan1,
       735300,
       1},
      {"VerPerAct S without FechafinN: end day 0",
       D(2013, 2, 1),
       {{"Prf:VerPerAct", "S"}},
       D(2013, 2, 1),
       jan1,
       0,
       1},
      {"VerPerAct s is not S",
       D(2013, 2, 1),
       {{"Prf:VerPerAct", "s"}, {"Prf:FechafinN", "735300"}},
       D(2013, 2, 1),
       jan1,
       dec31,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HealthRun f;
    f.h.emp.F_ANTIGUEDAD = c.hired;
    for (const auto& [k, v] : c.policy) f.payroll.policy[k] = v;
    f.payroll.default_sum["SL"] = 1200;
    DED_SAL(f.r());
    EXPECT_EQ(f.w().Prf_Fechaini, c.start);
    EXPECT_EQ(f.w().Prf_FechainiO, c.start_before);
    EXPECT_EQ(f.w().Prf_Fechafin, c.end);
    EXPECT_EQ(f.w().LOC_MOVDENSAL, c.moved);
    // Ends the test before the calls are indexed. The single request must carry the dates as they
    // stand after the move, or the total would cover a different window from the one reported.
    ASSERT_EQ(f.payroll.salpro_calls.size(), 1u);
    EXPECT_EQ(f.payroll.salpro_calls[0].grouping, "SL");
    EXPECT_EQ(f.payroll.salpro_calls[0].a, c.start);
    EXPECT_EQ(f.payroll.salpro_calls[0].b, c.end);
    EXPECT_EQ(f.w().ERR, ErrMark::None);
    EXPECT_DOUBLE_EQ(f.w().wDedsld, 1200 / f.w().Denom_3);
  }
}

// F_I can carry a fraction of a day; the window start drops it, so 1 February plus 0.75 is still 1
// February.
TEST(HealthDeduction, WindowStartIsTheWholeDayOfF_I) {
  HealthRun f;
  f.w().F_I = D(2012, 2, 1) + 0.75;
  DED_SAL(f.r());
  EXPECT_EQ(f.w().Prf_Fechaini, D(2012, 2, 1));
}

TEST(HealthDeduction, TracesTheWindowTheTotalAndTheDivisor) {
  HealthRun f;
  f.payroll.sums.push_back({{"SL", D(2012, 1, 1), D(2012, 12, 31)}, 1234.5});
  DED_SAL(f.r());
  const std::vector<std::string> expected = {
      " Para el Empleado E100 EN DED_SAL Prf:Fechaini            Prf:Fechafin            F_I$ "
      "01.01.2012 LOC:F_FIN "
      "31.12.2012 Prf:VaribSldObl SALUDOBL Prf:NoVerAnt No    Prf:VerPerAct No",
      " NUEVA POR INGRESO Prf:Fechaini 01.01.2012 Prf:FechainiO 01.01.2012 Prf:Fechafin "
      "31.12.2012 EMP:F_ANTIGUEDAD 03.05.2010 LOC:MOVDENSAL  0 Prf:VerPerAct  No",
      " PrfAgrup_Cpt_SL SL   Prf:VaribSldObl SALUDOBL",
      " DED_SAL Deduciones Salud wDedsld$ 1234.5 de Agrupacion SL   entre el 01.01.2012 y el "
      "31.12.2012",
      " Antes de REV_DENOM wDedsld$ 1234.5 Denom_3$ 0 RteBaseMes No",
  };
  // The divisor review adds its own lines after these five, so only the head of the trace is
  // compared line by line. Too short a trace ends the test here instead of being read past its
  // end.
  ASSERT_GE(f.trace.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f.trace.lines[i], expected[i]);
  EXPECT_TRUE(f.trace.HasLineStartingWith(" -------REVISA DENOMINADOR 3"));
  EXPECT_TRUE(f.trace.HasLineStartingWith(
      " Despues de REV_DENOM wDedsld$ 102.875 divisor 12 RteBaseMes No"));
  EXPECT_EQ(f.w().RPT_BASESAL, "      1,234.50");
  EXPECT_EQ(f.w().RPT_DENOM_3, "  12.00");
  ASSERT_NE(f.Emv("SALUDOBL"), nullptr);
  EXPECT_EQ(f.Emv("SALUDOBL")->VALOR, "102.875");
}

// A blank grouping ends the step before payroll is asked. With no keys at all the grouping reads
// "No" and is still asked for, and a total of -50 is brought to 0. None of these sets an error
// mark or writes the variable.
TEST(HealthDeduction, StopsBeforeTheDivisor) {
  struct Case {
    const char* id;
    std::optional<std::string> grouping;  // nullopt: not configured
    double total;
    bool salpro_called;
  };
  const std::vector<Case> cases = {
      {"grouping configured blank", "    ", 1200, false},
      {"no keys: grouping No, total 0", std::nullopt, 0, true},
      {"negative total", "SL", -50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HealthRun f;
    if (c.grouping)
      f.payroll.policy["PrfAgrup_Cpt_Sl"] = *c.grouping;
    else
      f.payroll.policy.clear();
    f.payroll.default_sum["SL"] = c.total;
    f.w().wDedsld = 99;  // the previous employee's
    f.w().Denom_3 = 7;   // left from the previous employee
    f.w().RPT_DENOM_3 = "   7.00";
    DED_SAL(f.r());
    // The old 99 must be cleared even on an early return, while the untouched 7 shows that
    // REV_DENOM was not reached.
    EXPECT_EQ(f.w().wDedsld, 0);
    EXPECT_EQ(f.w().Denom_3, 7);
    EXPECT_EQ(f.w().RPT_DENOM_3, "   7.00");
    EXPECT_EQ(f.payroll.salpro_calls.size(), c.salpro_called ? 1u : 0u);
    if (!c.grouping) {
      // at(0) throws if no call was made, because the count check above does not end the test.
      EXPECT_EQ(f.payroll.salpro_calls.at(0).grouping, "No");
    }
    EXPECT_EQ(f.trace.HasLineStartingWith(" DED_SAL Deduciones Salud wDedsld$ "), c.salpro_called);
    EXPECT_FALSE(f.trace.HasLineStartingWith(" Antes de REV_DENOM"));
    EXPECT_TRUE(f.files.emv_rows.empty());
    EXPECT_EQ(f.w().ERR, ErrMark::None);
  }
}

// Lower-case "s" is accepted for this key, unlike Prf:NoVerAnt and Prf:VerPerAct. The deduction
// turns -10 into 0 while the report text keeps -10.00, and the variable is stored as "0" rather
// than left out.
TEST(HealthDeduction, ZeroTotalGoesOnWithSldVlrCero) {
  HealthRun f;
  f.payroll.policy["Prf:SldVlrCero"] = "s";
  f.payroll.default_sum["SL"] = -10;
  DED_SAL(f.r());
  EXPECT_TRUE(f.trace.HasLineStartingWith(
      " DED_SAL Deduciones Salud wDedsld$ EN cERO SE continua el proceso"));
  EXPECT_EQ(f.w().Denom_3, 12);  // divisor 3 worked out
  EXPECT_EQ(f.w().wDedsld, 0);
  EXPECT_EQ(f.w().RPT_BASESAL, "        -10.00");  // the total as accumulated
  ASSERT_NE(f.Emv("SALUDOBL"), nullptr);
  EXPECT_EQ(f.Emv("SALUDOBL")->VALOR, "0");
}

// 600 over 12 months is 50. Case and trailing blanks of the mode do not matter, and F and FM leave
// 600 in wDedsld although the variable gets 50; the near miss FA is divided like the rest.
TEST(HealthDeduction, ModesFAndFMKeepTheWindowTotal) {
  struct Case {
    const char* mode;
    double deduction;
  };
  const std::vector<Case> cases = {
      {"F", 600}, {"fm", 600}, {"FM  ", 600}, {"FA", 50}, {"S", 50}, {"No", 50}, {"", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HealthRun f;
    f.w().RteBaseMes = c.mode;
    f.payroll.default_sum["SL"] = 600;
    DED_SAL(f.r());
    EXPECT_EQ(f.w().wDedsld, c.deduction);
    ASSERT_NE(f.Emv("SALUDOBL"), nullptr);
    EXPECT_EQ(f.Emv("SALUDOBL")->VALOR, "50");  // always the monthly value
  }
}

// Tells a missing divisor from a zero amount: 600 over 0 sets error 2 and writes no variable,
// while 0 over 0 is taken as 0 and stored.
TEST(HealthDeduction, DivisorThreeOfZero) {
  struct Case {
    const char* id;
    double total;
    const char* sld_vlr_cero;
    std::int32_t err;
    bool written;
  };
  const std::vector<Case> cases = {
      {"an amount cannot be divided", 600, "No", 2, false},
      {"a zero amount gives 0", 0, "S", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HealthRun f;
    // All three must be 0, since a 12 left in one of them would serve as the fallback divisor.
    f.w().PrfDenomina_3 = 0;
    f.w().PrfDenomina_1 = 0;
    f.w().Denom_1 = 0;
    f.payroll.policy["Prf:SldVlrCero"] = c.sld_vlr_cero;
    f.payroll.default_sum["SL"] = c.total;
    DED_SAL(f.r());
    EXPECT_EQ(ErrNumber(f.w().ERR), c.err);
    EXPECT_EQ(f.Emv("SALUDOBL") != nullptr, c.written);
    if (c.err > 0) {
      EXPECT_TRUE(f.trace.HasLineContaining("Divisor no valido Denom_3 0 en DED_SAL"));
      EXPECT_FALSE(f.trace.HasLineStartingWith(" Despues de REV_DENOM"));
    } else {
      EXPECT_EQ(f.w().wDedsld, 0);
    }
  }
}

// Hired in February 2013, after the 2012 window, with Prf:VerPerAct "S": the combination that
// makes the step look up Prf:FechafinN, which it asks for last.
TEST(HealthDeduction, ReadsItsKeysInOrder) {
  HealthRun f;
  f.h.emp.F_ANTIGUEDAD = D(2013, 2, 1);
  f.payroll.policy["Prf:VerPerAct"] = "S";
  DED_SAL(f.r());
  std::vector<std::string> keys;
  for (const auto& call : f.payroll.policy_calls) keys.push_back(call.key);
  const std::vector<std::string> expected = {"PrfAgrup_Cpt_Sl", "Prf:VaribSldObl", "Prf:Fechaini",
                                             "Prf:Fechafin",    "Prf:NoVerAnt",    "Prf:SldVlrCero",
                                             "Prf:VerPerAct",   "Prf:FechafinN"};
  EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace srfsn
