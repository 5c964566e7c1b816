// Bonus payments ("Bono", "Tiket") that may be taken out of the income: the
// monthly bonus, kept only when the employee's monthly base salary does not
// exceed a ceiling, and then only up to a limit.  Ceiling and limit are a
// number of units times the value of a unit chosen by policy: one of the
// three minimum wages, an amount given by policy, or the UVT.
#include "bases/accumulation.h"
#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/text.h"
#include "processing/policy.h"

namespace srfsn {

namespace {

constexpr std::string_view kStep = "calculaTIKE";

// Value of one unit of a ceiling or limit, by its unit word (any case); an
// unknown word has no value, so the ceiling or limit is 0.
double UnitValue(const Run& r, std::string_view unit) {
  const host::VsyRecord& vsy = r.h.vsy;
  if (host::SameCodeNoCase(unit, "Convencional")) return vsy.SAL_MIN_CONV;
  if (host::SameCodeNoCase(unit, "Legal")) return vsy.SAL_MIN_LEGA;
  if (host::SameCodeNoCase(unit, "Empresa")) return vsy.SAL_MIN_EMPR;
  if (host::SameCodeNoCase(unit, "Informado"))
    return r.w.RetTopTik > 0 ? r.w.RetTopTik : vsy.SAL_MIN_CONV;
  if (host::SameCodeNoCase(unit, "UVT")) return r.w.RetVlrUVT;
  return 0;
}

void TraceBaseTiket(Run& r) {
  const Working& w = r.w;
  r.Trace(" Base Tiket ", w.wBaseTIK, " divisor ", w.Denom_1, " RetDivTik ", w.RetDivTik,
          " DivisorTiket$ ", w.DivisorTiket);
}

// The second half of the ceiling and limit lines: the minimum wages and the
// figures compared.
template <class... Head>
void TraceCeiling(Run& r, const Head&... head) {
  const Working& w = r.w;
  const host::VsyRecord& vsy = r.h.vsy;
  r.Trace(head..., " Vsy:SAL_MIN_CONV ", vsy.SAL_MIN_CONV, " Vsy:SAL_MIN_LEGA ", vsy.SAL_MIN_LEGA,
          " Vsy:SAL_MIN_EMPR ", vsy.SAL_MIN_EMPR, " wBaseTIK$ ", w.wBaseTIK, " TopBase$ ",
          w.TopBase, " wDedTIK$ ", w.wDedTIK, " RetTopTik ", w.RetTopTik, " RetVlrUVT ",
          w.RetVlrUVT);
}

// An integral salary counts without its benefit share when the policy asks
// for it ("S"); the employee's own factor wins whenever it is positive.
void IntegralBaseSalary(Run& r) {
  Working& w = r.w;
  const host::EmpRecord& emp = r.h.emp;
  const host::VsyRecord& vsy = r.h.vsy;
  r.Trace(" INTEGRAL EMP:Rel_Laboral ", emp.Rel_Laboral, " VSY:Rel_SalIn ", vsy.Rel_SalIn,
          "RetFactPres ", w.RetFactPres, " EMP:Fact_Prest ", emp.Fact_Prest, " VSY:Porc_Sal_Int ",
          vsy.Porc_Sal_Int);
  if (!host::SameCode(emp.Rel_Laboral, vsy.Rel_SalIn)) return;
  if (host::Clip(w.RetFactPres) != "S") return;
  w.PorcPrest = vsy.Porc_Sal_Int;
  if (emp.Fact_Prest > 0) w.PorcPrest = emp.Fact_Prest;
  if (w.PorcPrest <= 0) return;
  w.wBaseTIK = (1 - w.PorcPrest / 100) * w.wBaseTIK;
  r.Trace("      Base Para Salario Integral BaseTik$ ", w.wBaseTIK, " Factor Prestacional ",
          w.PorcPrest / 100);
}

}  // namespace

void calculaTIKE(Run& r) {
  Working& w = r.w;
  w.wDedTIK = 0;
  r.Trace(" calculaTIKE RetAgTik ", w.RetAgTik);
  if (host::IsBlank(w.RetAgTik)) return;

  const std::int32_t from = bases::WindowStart(r);
  w.wDedTIK = bases::AccumulateWindow(r, w.RetAgTik);
  if (w.ERR != ErrMark::None) return;
  r.Trace(" Bono wDedTIK$  ", w.wDedTIK, " RetAgTik ", w.RetAgTik, " F_I$ ", TraceDate{from},
          " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});
  if (w.wDedTIK <= 0) w.wDedTIK = 0;  // nothing accrued

  ReadPolicy(r, Policy::RetTipDivTik);
  const std::string div_kind = host::Upper(host::Clip(w.RetTipDivTik));
  if (div_kind == "2")
    w.DivisorTiket = w.Denom_2;
  else if (div_kind == "3")
    w.DivisorTiket = EmployeeDivisor3(r);  // the health step has not run yet
  else
    w.DivisorTiket = w.Denom_1;
  r.Trace(" Bono wDedTIK$  ", w.wDedTIK, " DivisorTiket$ ", w.DivisorTiket, " RetTipDivTik ",
          w.RetTipDivTik, " Denom_1$ ", w.Denom_1, " Denom_2$ ", w.Denom_2, " Denom_3$ ",
          w.Denom_3);
  ReadPolicy(r, Policy::RetDivTik);
  if (w.RetDivTik > 0) w.DivisorTiket = w.RetDivTik;
  r.Trace(" Bonos anual Tiket ", w.wDedTIK, " de Agrupacion ", w.RetAgTik, " entre el ",
          TraceDate{from}, " y el ", TraceDate{w.LOC_F_FIN});

  // The bonus is monthly whatever the conversion mode.
  if (!GuardedDivide(r, w.wDedTIK, w.DivisorTiket, "DivisorTiket", kStep, w.wDedTIK) ||
      !CheckFigure(r, w.wDedTIK, "wDedTIK", kStep))
    return;
  TraceBaseTiket(r);
  if (w.wDedTIK <= 0) {
    w.wDedTIK = 0;
    return;
  }

  // Base salary of the bonus test.
  w.wBaseTIK = 0;
  ReadPolicy(r, Policy::RetAgBaseTik);
  r.Trace(" Agrupacion base bonoso RetAgBaseTik ", w.RetAgBaseTik);
  if (host::IsBlank(w.RetAgBaseTik)) return;  // no ceiling and no limit
  ReadPolicy(r, Policy::RetFactPres);
  w.wBaseTIK = bases::AccumulateWindow(r, w.RetAgBaseTik);
  if (w.ERR != ErrMark::None) return;
  r.Trace(" Salario base Bono anual wBaseTIK$ ", w.wBaseTIK, " de Agrupacion ", w.RetAgBaseTik,
          " entre el ", TraceDate{from}, " y el ", TraceDate{w.LOC_F_FIN});
  if (w.wBaseTIK <= 0) w.wBaseTIK = 0;  // nothing accrued
  IntegralBaseSalary(r);
  if (!GuardedDivide(r, w.wBaseTIK, w.DivisorTiket, "DivisorTiket", kStep, w.wBaseTIK) ||
      !CheckFigure(r, w.wBaseTIK, "wBaseTIK", kStep))
    return;
  TraceBaseTiket(r);
  if (w.wBaseTIK <= 0) {
    w.wDedTIK = 0;
    return;
  }

  // Ceiling of the base salary: a salary equal to it keeps the bonus.
  w.TopBase = 0;
  ReadPolicy(r, Policy::RetSalTopeBas);
  ReadPolicy(r, Policy::RetNSalTopeBas);
  ReadPolicy(r, Policy::RetTopTik);
  w.TopBase = UnitValue(r, w.RetSalTopeBas) * w.RetNSalTopeBas;
  if (!CheckFigure(r, w.TopBase, "TopBase", kStep)) return;
  TraceCeiling(r, " RetSalTopeBas ", w.RetSalTopeBas, " RetNSalTopeBas ", w.RetNSalTopeBas,
               " TopBase$ ", w.TopBase);
  if (w.TopBase < w.wBaseTIK) {
    w.wDedTIK = 0;
    return;
  }

  // Limit of the bonus.
  w.TopTik = 0;
  ReadPolicy(r, Policy::RetSalTopeTik);
  ReadPolicy(r, Policy::RetNSalTopeTik);
  w.TopTik = UnitValue(r, w.RetSalTopeTik) * w.RetNSalTopeTik;
  if (!CheckFigure(r, w.TopTik, "TopTik", kStep)) return;
  TraceCeiling(r, " RetSalTopeTik ", w.RetSalTopeTik, " RetNSalTopeTik ", w.RetNSalTopeTik,
               " TopTik$ ", w.TopTik);
  if (w.TopTik < w.wDedTIK) w.wDedTIK = w.TopTik;
  r.Trace(" wDedTIK$ ", w.wDedTIK, " TopTik$ ", w.TopTik);
}

}  // namespace srfsn
