// Deductible worker variables: prepaid health, housing-loan interest and
// dependents, read from the payroll library, converted to the unit of the
// conversion mode and capped in UVT.
#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/text.h"
#include "processing/policy.h"
#include "tax/tax.h"

namespace srfsn {

namespace {

// Monthly caps in UVT when the policy sets none.
constexpr double kPrepaidHealthUvt = 16;
constexpr double kHousingUvt = 100;
constexpr double kDependentsUvt = 32;
// A fraction, not a percentage, because it multiplies the gross income directly: 0.1 of 8,000,000
// gives 800,000. A policy value in PorcDep is used the same way.
constexpr double kDependentsShare = 0.1;

constexpr std::string_view kStep = "VAR_TRAB";

// Returns false when the employee cannot be computed.
bool PrepaidHealth(Run& r) {
  Working& w = r.w;
  const std::int16_t number = r.h.prf.Vrb_Sld;
  // The amount goes into the working block before it is tested, so a zero or negative value stays
  // in DedSld when the step ends early with true, neither converted nor capped.
  w.DedSld = r.h.payroll->LEERVRBTRB(number);
  if (!CheckFigure(r, w.DedSld, "DedSld", kStep)) return false;
  r.Trace(" VARIABLE SALUD ", number, " VALOR ", w.DedSld);
  if (w.DedSld <= 0) return true;

  // Modes other than these two keep the amount as read. Under "FM", 300,000 with a Denom_1 of 6
  // becomes 1,800,000.
  if (ModeIs(r, "FM")) {
    w.DedSld = w.DedSld * w.Denom_1;
    r.Trace(" NUEVA VARIABLE SALUD ", number, " VALOR ", w.DedSld, " Denom_1$ ", w.Denom_1);
  } else if (ModeIs(r, "FA")) {
    w.DedSld = w.DedSld * w.Denom_4;
    r.Trace(" NUEVA VARIABLE SALUD ", number, " VALOR ", w.DedSld, " Denom_4$ ", w.Denom_4);
  }
  if (!CheckFigure(r, w.DedSld, "DedSld", kStep)) return false;

  r.Trace(" TOPE SALUD, DedSld$ ", w.DedSld);
  if (w.DedSld <= 0) return true;
  ReadPolicy(r, Policy::TopSalud);
  if (!CheckFigure(r, w.TopSalud, "TopSalud", kStep)) return false;
  if (ModeIsF(r)) {
    // Only the default is scaled by the divisor: with a Denom_1 of 6 it is 6 * 16 = 96 UVT. A
    // positive policy cap is taken as it stands.
    if (w.TopSalud <= 0) w.TopSalud = w.Denom_1 * kPrepaidHealthUvt;
    r.Trace(" Nuevo TopSalud ", w.TopSalud, " DENOM_1$ ", w.Denom_1);
  } else {
    if (w.TopSalud <= 0) w.TopSalud = kPrepaidHealthUvt;
    r.Trace(" TopSalud ", w.TopSalud);
  }
  r.TraceDirect("     Variable de Salud  ", w.DedSld, " TopSalud ", w.TopSalud);
  // From here TopSalud holds money instead of UVT, in the same field: 96 UVT at 50,000 each become
  // 4,800,000. The comparison with DedSld is only meaningful after this product.
  w.TopSalud = w.TopSalud * w.RetVlrUVT;
  if (!CheckFigure(r, w.TopSalud, "TopSalud", kStep)) return false;
  r.TraceDirect("     Variable de Salud  ", w.DedSld, " TopSalud ", w.TopSalud, " valor uvt ",
                w.RetVlrUVT);
  // A cap of zero means no cap here, so a UVT value of 0 leaves the amount whole.
  if (w.TopSalud > 0 && w.TopSalud < w.DedSld) {
    w.DedSld = w.TopSalud;
    r.TraceDirect("     Variable de Salud despues de Tope ", w.DedSld, " TopSalud ", w.TopSalud);
  }
  return true;
}

// Returns false when the employee cannot be computed.
bool Housing(Run& r) {
  Working& w = r.w;
  const std::int16_t number = r.h.prf.N_Var_Trab;
  w.DedViv = r.h.payroll->LEERVRBTRB(number);
  if (!CheckFigure(r, w.DedViv, "DedViv", kStep)) return false;
  r.Trace(" VARIABLE VIVIENDA ", number, " VALOR ", w.DedViv, " Denom_1$ ", w.Denom_1);
  if (w.DedViv <= 0) return true;

  // The monthly average of the housing grouping replaces the declared amount.
  ReadPolicy(r, Policy::RetAgrupBaseViv);
  if (!host::IsBlank(w.RetAgrupBaseViv)) {
    w.wVivieda = AccumulateGrouping(r, w.RetAgrupBaseViv, host::WholeDay(w.F_I), w.LOC_F_FIN);
    // AccumulateGrouping's failure is read from the run's error mark, so this test has to come
    // before the sum is used.
    if (w.ERR != ErrMark::None) return false;
    // A sum of zero or less skips the division and keeps the declared amount. Otherwise 12,000,000
    // with a Denom_1 of 6 puts 2,000,000 in DedViv.
    if (w.wVivieda > 0 && !GuardedDivide(r, w.wVivieda, w.Denom_1, "Denom_1", "VAR_TRAB", w.DedViv))
      return false;
    if (!CheckFigure(r, w.DedViv, "DedViv", kStep)) return false;
    r.Trace(" Buscar Base de Vivienda por Agrupacion ", w.RetAgrupBaseViv, " wVivieda$ ",
            w.wVivieda, " DedViv$ ", w.DedViv, " Denom_1$ ", w.Denom_1);
  }

  // Capped on the monthly value, converted afterwards.
  if (w.DedViv > 0) {
    ReadPolicy(r, Policy::RetTopViv);
    if (w.PrfTopViv <= 0) w.PrfTopViv = kHousingUvt;
    // The product is kept in a local, so PrfTopViv stays in UVT, unlike TopSalud and TopDepend,
    // which are overwritten with money. The default gives 100 * 50,000 = 5,000,000 for a UVT of
    // 50,000.
    const double cap = w.PrfTopViv * w.RetVlrUVT;
    if (!CheckFigure(r, cap, "PrfTopViv", kStep)) return false;
    r.Trace(" TOPE DE VIVIENDA, DedViv$ ", w.DedViv, " PrfTopViv ", cap);
    if (cap < w.DedViv) {
      w.DedViv = cap;
      r.Trace(" DESPUES DE VERIFICAR TOPE DE VIVIENDA, DedViv$ ", w.DedViv, " PrfTopViv ", cap,
              " PrfTopViv$ ", w.PrfTopViv);
    }
  }

  // Converting before the cap would hold several months to one month's limit. In mode "F" with a
  // Denom_1 of 6, 7,000,000 is first cut to 5,000,000 and then becomes 30,000,000.
  if (ModeIs(r, "F")) {
    w.DedViv = w.DedViv * w.Denom_1;
    r.Trace(" NUEVA VARIABLE VIVIENDA ", w.DedViv, " Denom_1$ ", w.Denom_1);
  } else if (ModeIs(r, "FM") || ModeIs(r, "FA")) {
    w.DedViv = w.DedViv * w.Denom_4;
    r.Trace(" NUEVA VARIABLE VIVIENDA ", w.DedViv, " Denom_4$ ", w.Denom_4);
  }
  if (!CheckFigure(r, w.DedViv, "DedViv", kStep)) return false;
  r.Trace(" Deducible Vivienda ", w.DedViv);
  return true;
}

// Returns false when the employee cannot be computed.
bool Dependents(Run& r) {
  Working& w = r.w;
  const std::int16_t number = w.PRF_Vrb_Dep;
  w.DedDep = r.h.payroll->LEERVRBTRB(number);
  if (!CheckFigure(r, w.DedDep, "DedDep", kStep)) return false;
  r.TraceDirect(" VARIABLE DEPENDIENTES ", number, " Valor ", w.DedDep);
  // The amount declared only tells whether there are dependents.
  if (w.DedDep <= 0) return true;

  ReadPolicy(r, Policy::TopDepend);
  ReadPolicy(r, Policy::PorcDep);
  ReadPolicy(r, Policy::Ret_DenDep);
  if (!CheckFigures(r, kStep, {{"TopDepend", w.TopDepend}, {"PorcDep", w.PorcDep}})) return false;
  r.TraceDirect(" RteBaseMes ", w.RteBaseMes, " TopDepend ", w.TopDepend, " DENOM_4$ ", w.Denom_4);
  const bool total_mode = ModeIsF(r);
  if (total_mode) {
    // The gross income stays undivided in this branch, so the default cap is scaled to match: a
    // Denom_4 of 6 gives 6 * 32 = 192 UVT.
    if (w.TopDepend <= 0) w.TopDepend = w.Denom_4 * kDependentsUvt;
    r.Trace(" Nuevo TopDepend ", w.TopDepend, " DENOM_4$ ", w.Denom_4);
  } else {
    if (w.TopDepend <= 0) w.TopDepend = kDependentsUvt;
    r.Trace(" TopDepend ", w.TopDepend);
  }

  if (w.PorcDep <= 0) w.PorcDep = kDependentsShare;
  if (host::IsBlank(w.Ret_DenDep)) w.Ret_DenDep = host::Fixed("DV", 4);
  r.TraceDirect("    Total de Ingresos Brutos  ", w.LOC_INGBRUTOS, " DENOM_1$ ", w.Denom_1,
                " DENOM_2$ ", w.Denom_2, " DENOM_3$ ", w.Denom_3, " DENOM_4$ ", w.Denom_4,
                " Ret:DenDep ", w.Ret_DenDep);

  // Gross income made monthly by the divisor the policy names.
  if (!total_mode) {
    const std::string which = host::Upper(host::Clip(w.Ret_DenDep));
    // Denom_2 serves every code other than "DV", "SL" and "DP". The name travels with the divisor
    // so that GuardedDivide is given the one actually chosen.
    double divisor = w.Denom_2;
    const char* name = "Denom_2";
    if (which == "DV") {
      divisor = w.Denom_1;
      name = "Denom_1";
    } else if (which == "SL") {
      // This employee's divisor 3, also when the health step did not work it out.
      divisor = w.Denom3Own == 1 ? w.Denom_3 : EmployeeDivisor3(r);
      name = "Denom_3";
    } else if (which == "DP") {
      divisor = w.Denom_4;
      name = "Denom_4";
    }
    // The quotient overwrites LOC_INGBRUTOS, so later readers see the monthly figure and a second
    // pass would divide it again. 48,000,000 over a divisor of 6 leaves 8,000,000.
    if (!GuardedDivide(r, w.LOC_INGBRUTOS, divisor, name, "VAR_TRAB", w.LOC_INGBRUTOS) ||
        !CheckFigure(r, w.LOC_INGBRUTOS, "LOC:INGBRUTOS", kStep))
      return false;
    r.TraceDirect("    Total de Ingresos Brutos Mensual ", w.LOC_INGBRUTOS);
  }

  // The declared amount is discarded here. A monthly income of 8,000,000 at 0.1 gives 800,000,
  // which a cap of 32 UVT at 50,000 each, 1,600,000, leaves unchanged.
  w.DedDep = w.LOC_INGBRUTOS * w.PorcDep;
  if (!CheckFigure(r, w.DedDep, "DedDep", kStep)) return false;
  r.TraceDirect("    Variable de Dependientes  ", w.DedDep, " TopDepend ", w.TopDepend,
                " Ingresos brutos ", w.LOC_INGBRUTOS, " PorcDep ", w.PorcDep);
  w.TopDepend = w.TopDepend * w.RetVlrUVT;
  if (!CheckFigure(r, w.TopDepend, "TopDepend", kStep)) return false;
  r.TraceDirect("    Variable de Dependientes  ", w.DedDep, " TopDepend ", w.TopDepend,
                " valor uvt ", w.RetVlrUVT);
  if (w.TopDepend > 0 && w.TopDepend < w.DedDep) {
    w.DedDep = w.TopDepend;
    r.TraceDirect("    Variable de Dependientes Final despues de Tope ", w.DedDep, " TopDepend ",
                  w.TopDepend);
  }
  return true;
}

}  // namespace

// Works out the health, housing and dependents deductions in that order, leaving each in its own
// field of the working block. A variable number of zero or less skips its deduction without
// touching that field. A step that returns false ends the sequence, so the later fields keep what
// they held; the last step's result is not needed because nothing follows it.
void VAR_TRAB(Run& r) {
  const host::PrfRecord& prf = r.h.prf;
  r.Trace(Spaces(30));
  r.Trace(" VAR_TRAB PRF:Vrb_Sld ", prf.Vrb_Sld, " PRF:N_Var_Trab ", prf.N_Var_Trab,
          " PRF:Vrb_Dep ", r.w.PRF_Vrb_Dep);
  if (prf.Vrb_Sld > 0 && !PrepaidHealth(r)) return;
  if (prf.N_Var_Trab > 0 && !Housing(r)) return;
  if (r.w.PRF_Vrb_Dep > 0) Dependents(r);
}

}  // namespace srfsn
