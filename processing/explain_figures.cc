// The figures of one employee's computation kept for the clerk's
// explanation.  Each is taken from the working block as the computation left
// it, which holds nothing of the employee before.  The figures of a step are
// kept when the step ran for the employee (every step of the table that
// applies to it: the employee was computed); a cap only when there is a
// deduction for it to bound, or its switch is on.
#include "processing/explain_figures.h"

#include <string>

#include "host/text/number.h"
#include "host/text/text.h"
#include "processing/policy.h"
#include "processing/step_table.h"

namespace srfsn {

ExplainFigureList ExplainFigures(const Run& r) {
  const Working& w = r.w;
  ExplainFigureList list;
  auto real = [&list](const char* name, double v) { list.emplace_back(name, host::RealText(v)); };
  auto text = [&list](const char* name, std::string_view v) {
    list.emplace_back(name, std::string(host::Clip(v)));
  };
  const bool law_2277 = Law2277InForce(r);
  auto ran = [&r](std::string_view step) {
    const EmployeeStep* s = StepNamed(step);
    return s != nullptr && StepApplies(r, *s);
  };

  // The run's settings that change the way of the figures.
  text("RteBaseMes", w.RteBaseMes);
  text("RetLeyVigente", w.RetLeyVigente);
  real("RetVlrUVT", w.RetVlrUVT);
  list.emplace_back("LOC:DIASLAB", std::to_string(w.LOC_DIASLAB));
  real("Denom_1", w.Denom_1);
  real("Denom_2", w.Denom_2);
  real("Denom_3", w.Denom_3);
  real("Denom_4", w.Denom_4);

  // Income and the bonus taken out of it.
  real("LOC:BASEVLR", w.LOC_BASEVLR);
  // An integral salary counts without its benefit share, for this employee
  // only when the reduction applied to it (never under the 2023 law).
  if (w.SalIntegral != 0 && host::Upper(host::Clip(w.RetSemPm1Ps1)) == "I" && !law_2277)
    real("PorcPrest", w.PorcPrest);
  real("wDedTIK", w.wDedTIK);
  real("DivisorTiket", w.DivisorTiket);

  // Pension and AFC contributions and their caps.
  real("wDedObl", w.wDedObl);
  if (ran("TopeMaximoDeducObl") && host::Clip(w.RetTopeDedObl) == "S" && r.h.prf.Porc_DedObl > 0) {
    real("Prf:Porc_DedObl", r.h.prf.Porc_DedObl);
    real("DeducObl", w.DeducObl);
  }
  if (ran("TopeLegDeducciones")) real("TopDed", w.TopDedPesos);
  if (ran("calculaAportesVoluntarios")) {
    real("wDedAFC", w.wDedAFC);
    if (w.wDedAFC > 0) {
      real("RetTopeAFCPct", w.RetTopeAFCPct);
      real("TopeAFCPct", w.TopeAFCPct);
      real("RetTopeAFCUVT", w.RetTopeAFCUVT);
      real("TopeAFCUVT", w.TopeAFCUVT);
    }
  }
  if (ran("calculaAportesAVC")) {
    real("wDedAVC", w.wDedAVC);
    if (w.wDedAVC > 0) {
      real("RetTopeAVCPct", w.RetTopeAVCPct);
      real("TopeAVCPct", w.TopeAVCPct);
      real("RetTopeAVCUVT", w.RetTopeAVCUVT);
      real("TopeAVCUVT", w.TopeAVCUVT);
    }
  }

  // Mandatory health and the worker's deductions with their caps.
  real("wDedsld", w.wDedsld);
  real("DedViv", w.DedViv);
  if (w.DedViv > 0) real("PrfTopViv", w.PrfTopViv);
  real("DedSld", w.DedSld);
  if (w.DedSld > 0) real("TopSalud", w.TopSalud);
  real("DedDep", w.DedDep);
  if (w.DedDep > 0) {
    real("PorcDep", w.PorcDep);
    real("TopDepend", w.TopDepend);
  }

  // Exempt income and its cap.
  text("Prf:TipExe", w.Prf_TipExe);
  text("LOC:BASEEXENTO", w.LOC_BASEEXENTO);
  real("wPrcExn", w.wPrcExn);
  real("SalExcento", w.SalExcento);
  // The exempt-income step caps in UVT of a month, or under the 2023 law in
  // UVT a year.
  if (!law_2277) {
    real("PrfTopeExn", w.PrfTopeExn);
    real("RetTopeExn", w.TopeExnPesos);
  } else {
    real("RetTopeExnUVT", w.RetTopeExnUVT);
    real("TopeExnUVT", w.TopeExnUVT);
    real("MesesServicio", w.MesesServicio);
  }
  if (ran("TopeGlobalDeducciones")) {
    real("RetTopeGlobalPct", w.RetTopeGlobalPct);
    real("RetTopeGlobalUVT", w.RetTopeGlobalUVT);
    real("BaseTopeGlobal", w.BaseTopeGlobal);
    real("TopeGlobal", w.TopeGlobal);
    real("ExcesoGlobal", w.ExcesoGlobal);
  }

  // The tax table: the base in UVT, the row found and the tax.
  real("wBaseconvertir", w.wBaseconvertir);
  real("BaseTabla", w.BaseTabla);
  list.emplace_back("w_TImp", std::to_string(w.w_TImp));
  if (w.w_TImp > 0) {
    const host::TimRecord& tim = r.h.tim;
    real("TIM:DESDE_UVT", tim.Desde_UVT);
    if (tim.Hasta_UVT) real("TIM:HASTA_UVT", *tim.Hasta_UVT);
    real("TIM:Tasa_Marginal", tim.Tasa_Marginal);
    real("TIM:Descuento_UVT", tim.Descuento_UVT);
    real("TIM:Adicion_UVT", tim.Adicion_UVT);
    real("Impuesto", w.Impuesto);
    real("Tarifa", w.Tarifa);
  }
  return list;
}

}  // namespace srfsn
