// The taxable base of one employee: the conversion modes, the base of the
// exempt income, the report texts and the lines written whatever the switch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "fakes.h"
#include "host/text/date.h"
#include "host/text/number.h"
#include "processing/driver.h"
#include "processing/steps.h"
#include "tax/tax.h"

namespace srfsn {
namespace {

using host::DayNumber;

// One employee hired long before the period: 24,000,000 accrued and 960,000
// of pension over the year, 960,000 of mandatory health, 12-month divisors,
// 25 % exempt, a tax table of 10 %.
struct OneEmployee : testing::RunFixture {
  OneEmployee() {
    host::Globals& g = h.glo;
    g.F_I = DayNumber(2012, 1, 1);
    g.F_F = DayNumber(2012, 12, 31);
    g.SYF_ANO = "2012";
    payroll.uvt["2012"] = "26049";
    payroll.table = {{0, std::nullopt, 10, 0, 0}};
    files.prf = host::PrfRecord{"A", 0, 0, 0, 25};
    payroll.policy["RetSemDenB"] = "12";
    payroll.policy["RetSemPen"] = "PEN";
    payroll.policy["PrfAgrup_Cpt_Sl"] = "SLD";
    payroll.policy["RetDebugEmp"] = "";
    payroll.default_sum["AG"] = 24000000;
    payroll.default_sum["PEN"] = 960000;
    payroll.default_sum["SLD"] = 960000;
    host::EmpRecord e;
    e.EMPLEADO = "E1";
    e.Apellidos = "PEREZ";
    e.Nombre = "ANA";
    e.F_ANTIGUEDAD = DayNumber(2010, 1, 1);
    e.Procedimto = "2";
    files.employees.push_back(e);
  }
  void Process() { EmployeeProcessing(r()); }
};

TEST(Pipeline, ConversionModes) {
  struct Row {
    const char* mode;
    const char* exempt_base;  // LOC:BASEEXENTO: a window total in modes F and FM
    const char* converted;    // the conversion line of the mode, "" for none
  };
  const Row rows[] = {
      {"No", "      1,840,000", ""},
      {"S", "      1,840,000", " CONVERTIDO A MES LOC:BASEVLR 2000000 wDedObl$ 80000 Denom_2$ 12"},
      {"fa", "      1,840,000", " CONVERTIDO A MES LOC:BASEVLR 2000000 wDedObl$ 80000 Denom_2$ 12"},
      {"F", "     22,080,000",
       " CONVERTIDO A MES RPT:SALARIO  2,000,000.00 RPT:Ded_Obl       80,000 RPT:Slr_Exn    "
       "460,000.00 Rpt:Var_Viv            0 Rpt:Var_Sal            0 Rpt:Var_Dep            0 "
       "rpt:ded_Sal       80,000 Rpt:Base_grav       1,380,000"},
      {"FM", "     22,080,000", " CONVERTIDO A MES RPT:SALARIO  2,000,000.00"},
      {"X", "      1,840,000", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    OneEmployee f;
    f.payroll.policy["RetDebug"] = "1";
    f.payroll.policy["RteBaseMes"] = row.mode;
    f.Process();
    const Working& w = f.w();
    ASSERT_EQ(w.EmpCalculados, 1);
    EXPECT_EQ(w.LOC_BASEEXENTO, row.exempt_base);
    // The report shows monthly figures in every mode and the accrued income
    // as a window total.
    EXPECT_EQ(w.RPT_BASEDEV, " 24,000,000.00");
    EXPECT_EQ(w.RPT_SALARIO, " 2,000,000.00");
    EXPECT_EQ(w.RPT_DED_OBL, "      80,000");
    EXPECT_EQ(w.RPT_SLR_EXN, "   460,000.00");
    EXPECT_EQ(w.RPT_DED_SAL, "      80,000");
    EXPECT_EQ(w.RPT_BASE_GRAV, "      1,380,000");
    EXPECT_EQ(f.trace.HasLineStartingWith(" CONVERTIDO A MES"), *row.converted != '\0');
    if (*row.converted != '\0') {
      EXPECT_TRUE(f.trace.HasLineStartingWith(row.converted));
    }
  }
}

TEST(Pipeline, OnlyTipExeAKeepsTheDeductionsInTheExemptBase) {
  struct Row {
    const char* tip_exe;
    const char* exempt_base;
    const char* exempt;
    const char* taxable;
  };
  // "A": 2,000,000 - 80,000, 25 % of it exempt; the mandatory health is still
  // subtracted from the taxable base.  Otherwise the health comes off too.
  const Row rows[] = {{"A", "      1,920,000", "   480,000.00", "      1,360,000"},
                      {"a", "      1,840,000", "   460,000.00", "      1,380,000"},
                      {"No", "      1,840,000", "   460,000.00", "      1,380,000"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tip_exe);
    OneEmployee f;
    f.payroll.policy["Prf:TipExe"] = row.tip_exe;
    f.Process();
    EXPECT_EQ(f.w().LOC_BASEEXENTO, row.exempt_base);
    EXPECT_EQ(f.w().RPT_SLR_EXN, row.exempt);
    EXPECT_EQ(f.w().RPT_BASE_GRAV, row.taxable);
  }
}

TEST(Pipeline, TracingOffLeavesOnlyTheLinesWrittenWhateverTheSwitch) {
  OneEmployee f;
  f.Process();
  EXPECT_EQ(f.trace.lines, (std::vector<std::string>{
                               " wDedTIK$ 0 RteBaseMes No",
                               "DEVENGADOS AL FINAL 2000000 wDedTIK$ 0 DivisorTiket$ 12",
                               "DEVENGADOS AL FINAL 2000000",
                           }));
}

// Divisor 3 before the health step is the employee's own.  E1, hired long
// before, has divisor 3 of 12 months; E2, hired on 1 July, has it
// proportional to July-October, the health window: 4 months.  The bonus
// divides by divisor 3 and the dependents by it too; E2 has no mandatory
// health, so its health step stops before working divisor 3 out.
struct TwoEmployees : OneEmployee {
  TwoEmployees() {
    payroll.policy["RetDebug"] = "1";
    payroll.policy["RetSemDenS"] = "12";
    payroll.policy["RetDen1Prop"] = "P";
    payroll.policy["Prf:Fechafin"] = std::to_string(DayNumber(2012, 10, 31));
    payroll.policy["RetAgTik"] = "TK";
    payroll.policy["RetTipDivTik"] = "3";
    payroll.policy["RetAgBaseTik"] = "";
    payroll.default_sum["TK"] = 120000;
    payroll.policy["PRF:Vrb_Dep"] = "3";
    payroll.policy["Ret:DenDep"] = "SL";
    payroll.worker_vars[3] = 1;
    payroll.sums.push_back({{"SLD", DayNumber(2012, 7, 1), DayNumber(2012, 10, 31)}, 0});
    host::EmpRecord e2 = files.employees[0];
    e2.EMPLEADO = "E2";
    e2.F_ANTIGUEDAD = DayNumber(2012, 7, 1);
    files.employees.push_back(e2);
  }
  // The figures of each employee: the bonus line, the dependents line, the
  // taxable base line and the percentage written.
  std::map<std::string, std::vector<std::string>> Figures() {
    std::vector<std::vector<std::string>> in_order(files.written_employees.size());
    const std::pair<std::string, std::string> kinds[] = {
        {"DEVENGADOS AL FINAL ", " DivisorTiket$ "},
        {"    Variable de Dependientes  ", " Ingresos brutos "},
        {" Base Gravable ", ""}};
    for (const auto& [start, part] : kinds) {
      std::size_t k = 0;
      for (const std::string& line : trace.lines)
        if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos &&
            k < in_order.size())
          in_order[k++].push_back(line);
    }
    std::map<std::string, std::vector<std::string>> out;
    for (std::size_t k = 0; k < in_order.size(); ++k) {
      const host::EmpRecord& e = files.written_employees[k];
      in_order[k].push_back(host::RealText(e.Porc_Rfte));
      out[std::string(host::Clip(e.EMPLEADO))] = in_order[k];
    }
    return out;
  }
};

TEST(Pipeline, DivisorThreeBeforeTheHealthStepIsTheEmployeesOwn) {
  TwoEmployees forward;
  forward.Process();
  TwoEmployees backward;
  std::swap(backward.files.employees[0], backward.files.employees[1]);
  backward.Process();
  const auto figures = forward.Figures();
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures, backward.Figures());
  // The monthly bonus is 120,000 over divisor 3; the dependents are 10 % of
  // the gross income of 24,000,000 over divisor 3.
  EXPECT_EQ(figures.at("E1")[0], "DEVENGADOS AL FINAL 2000000 wDedTIK$ 10000 DivisorTiket$ 12");
  EXPECT_EQ(figures.at("E2")[0], "DEVENGADOS AL FINAL 4000000 wDedTIK$ 30000 DivisorTiket$ 4");
  EXPECT_EQ(figures.at("E1")[1].rfind("    Variable de Dependientes  200000 ", 0), 0u);
  EXPECT_EQ(figures.at("E2")[1].rfind("    Variable de Dependientes  600000 ", 0), 0u);
}

// A figure the computation cannot hold, read or computed, leaves the
// employee uncomputed: ERR 3, a line naming it written whatever the switch,
// nothing reported or written, never a figure held at a limit or set to 0.
// The quick answer for ordinary figures agrees with the conversion that
// decides, up to and across the top of the range.
TEST(Pipeline, AFigureIsHeldExactlyWhenItsDecimalExists) {
  const double top = std::ldexp(1.0, 127);  // just above the largest decimal
  const double values[] = {0,
                           1e-300,
                           -123456.78,
                           std::nextafter(1e38, 0.0),
                           1e38,
                           -1e38,
                           1.7e38,
                           std::nextafter(top, 0.0),
                           top,
                           -top,
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(FigureHeld(v), host::Decimal::FromReal(v).has_value());
  }
  EXPECT_TRUE(FigureHeld(1.7e38));
  EXPECT_FALSE(FigureHeld(top));
}

TEST(Pipeline, AFigureBeyondTheRangeLeavesTheEmployeeUncomputed) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* id;
    std::function<void(OneEmployee&)> damage;
    const char* name;  // the figure named by the line
  };
  const Row rows[] = {
      {"an amount of 1.7e308 in the history",
       [](OneEmployee& f) { f.payroll.default_sum["AG"] = 1.7e308; }, "O_SALPRO"},
      {"a sum that overflows", [inf](OneEmployee& f) { f.payroll.default_sum["AG"] = inf; },
       "O_SALPRO"},
      {"a sum that is no number",
       [](OneEmployee& f) { f.payroll.default_sum["PEN"] = std::nan(""); }, "O_SALPRO"},
      {"mandatory health beyond the decimal range",
       [](OneEmployee& f) { f.payroll.default_sum["SLD"] = 1e40; }, "O_SALPRO"},
      {"a prepaid-health worker variable of 1e308",
       [](OneEmployee& f) {
         f.files.prf->Vrb_Sld = 1;
         f.payroll.worker_vars[1] = 1e308;
       },
       "DedSld"},
      {"a housing worker variable of 1e308",
       [](OneEmployee& f) {
         f.files.prf->N_Var_Trab = 2;
         f.payroll.worker_vars[2] = 1e308;
       },
       "DedViv"},
      {"a dependents worker variable of 1e308",
       [](OneEmployee& f) {
         f.payroll.policy["PRF:Vrb_Dep"] = "3";
         f.payroll.worker_vars[3] = 1e308;
       },
       "DedDep"},
      {"a policy cap beyond the range of a REAL",
       [](OneEmployee& f) {
         f.files.prf->Vrb_Sld = 1;
         f.payroll.worker_vars[1] = 100;
         f.payroll.policy["TopSalud"] = std::string(400, '9');
       },
       "TopSalud"},
      {"a stored PORC_RFTE of 1e308",
       [](OneEmployee& f) { f.files.employees[0].Porc_Rfte = 1e308; }, "EMP:Porc_Rfte"},
      {"a marginal rate of 1e308",
       [](OneEmployee& f) {
         f.payroll.table = {{0, std::nullopt, 1e308, 0, 0}};
       },
       "TIM:Tasa_Marginal"},
      {"a discount of 1e308",
       [](OneEmployee& f) {
         f.payroll.table = {{0, std::nullopt, 10, 1e308, 0}};
       },
       "TIM:Descuento_UVT"},
      {"an addition of 1e308",
       [](OneEmployee& f) {
         f.payroll.table = {{0, std::nullopt, 10, 0, 1e308}};
       },
       "TIM:Adicion_UVT"},
      {"a bonus made monthly beyond the range",
       [](OneEmployee& f) {
         f.payroll.policy["RetAgTik"] = "TK";
         f.payroll.policy["RetDivTik"] = "0.000000001";
         f.payroll.default_sum["TK"] = 1e30;
       },
       "wDedTIK"},
      {"a health value written back beyond the range",
       [](OneEmployee& f) {
         // One day of service: divisor 3 of 1/30 month turns the window
         // total of mode F into a monthly value beyond the range.
         f.files.employees[0].F_ANTIGUEDAD = DayNumber(2012, 12, 30);
         f.payroll.policy["RetDen1Prop"] = "P";
         f.payroll.policy["RteBaseMes"] = "F";
         f.payroll.default_sum["SLD"] = 1e38;
       },
       "wDedsldEMV"},
      {"a tax beyond the range from figures within it",
       [](OneEmployee& f) {
         f.payroll.table = {{0, std::nullopt, 1e38, 0, 1.5e38}};
       },
       "Impuesto"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    OneEmployee f;
    row.damage(f);
    f.Process();
    EXPECT_TRUE(f.trace.HasLineStartingWith(
        std::string(" Empleado no calculado ERR# 3 cifra fuera de rango ") + row.name + " "));
    EXPECT_TRUE(f.trace.HasLineStartingWith(" ERR# Despues de politica 3"));
    EXPECT_EQ(f.w().EmpCalculados, 0);
    EXPECT_TRUE(f.files.written_employees.empty());
    // The health value already written back is rolled back with the rest.
    EXPECT_EQ(f.files.commits, 0);
    EXPECT_EQ(f.files.rollbacks, 1);
    EXPECT_EQ(f.r().counts.not_computed, 1);
    for (const std::string& line : f.trace.lines) {
      EXPECT_EQ(line.find("170141183460469231731687303715884105727"), std::string::npos);
      EXPECT_EQ(line.find("1.7976931348623157"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace srfsn
