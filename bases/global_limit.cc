// The global limit of the law in force since 2023: housing, prepaid health,
// dependents, the voluntary pension and AFC contributions and the 25 %
// exempt income together may take at most a share of the income net of the
// mandatory contributions, mandatory health and the non-taxable AVC, and at
// most a number of UVT a year.  What passes the limit is taken back from the exempt income first,
// then from the voluntary contributions, dependents, prepaid health and
// housing, so that the report's columns show what was allowed.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "bases/bases.h"
#include "bases/law_2277.h"
#include "processing/policy.h"

namespace srfsn {

void TopeGlobalDeducciones(Run& r) {
  Working& w = r.w;
  ReadPolicies(r, Policy::RetTopeGlobalPct, Policy::RetTopeGlobalUVT);
  r.Trace("");
  // The non-taxable AVC is off the income before the limit is worked out.
  w.BaseTopeGlobal = w.LOC_BASEVLR - w.wDedObl - w.wDedsld - w.wDedAVC;
  const double by_share = w.BaseTopeGlobal * w.RetTopeGlobalPct / 100;
  const double by_uvt = law2277::YearlyCap(r, w.RetTopeGlobalUVT);
  w.TopeGlobal = std::min(by_share, by_uvt);
  const double total = w.DedViv + w.DedSld + w.DedDep + w.wDedAFC + w.SalExcento;
  constexpr std::string_view kStep = "TopeGlobalDeducciones";
  if (!law2277::FiniteFigure(r, by_share, "Tope Porcentaje", kStep) ||
      !law2277::FiniteFigure(r, by_uvt, "Tope UVT", kStep) ||
      !law2277::FiniteFigure(r, total, "Deducciones y Exentas", kStep))
    return;
  r.Trace(" TopeGlobalDeducciones Base ", w.BaseTopeGlobal, " Porcentaje ",
          w.RetTopeGlobalPct / 100, " Tope Porcentaje ", by_share, " RetTopeGlobalUVT ",
          w.RetTopeGlobalUVT, " meses ", w.MesesServicio, " Tope UVT ", by_uvt, " Tope Global ",
          w.TopeGlobal);
  w.ExcesoGlobal = total - w.TopeGlobal;
  r.Trace(" Deducciones y Exentas ", total, " Exento ", w.SalExcento, " AFC ", w.wDedAFC,
          " Dependiente ", w.DedDep, " Salud ", w.DedSld, " Vivienda ", w.DedViv, " Exceso ",
          std::max(w.ExcesoGlobal, 0.0));
  if (!(w.ExcesoGlobal > 0)) {
    w.ExcesoGlobal = 0;
    return;
  }
  double* const order[] = {&w.SalExcento, &w.wDedAFC, &w.DedDep, &w.DedSld, &w.DedViv};
  law2277::TakeExcess(w.ExcesoGlobal, order, std::size(order));
  r.Trace(" Despues de Tope Global Exento ", w.SalExcento, " AFC ", w.wDedAFC, " Dependiente ",
          w.DedDep, " Salud ", w.DedSld, " Vivienda ", w.DedViv);
}

}  // namespace srfsn
