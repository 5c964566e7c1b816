// Legal maximum of the pension and AFC contributions, in UVT.  Unless policy
// sets it, 317 UVT for a month, or 3800 UVT when the figures are still
// window totals.  TopDed stays in UVT; its amount is TopDedPesos.
#include "bases/bases.h"

namespace srfsn {

void TopeLegDeducciones(Run& r) {
  Working& w = r.w;
  r.Trace("");
  r.Trace(" TopeLegDeducciones Deduciones ", 0.0, " TopDed ", w.TopDed, " valor uvt ", w.RetVlrUVT);
  if (w.TopDed <= 0) {
    w.TopDed = ModeKeepsTotals(r) ? 3800 : 317;
    r.Trace(" TopDed ", w.TopDed, " RteBaseMes ", w.RteBaseMes);
  }
  w.TopDedPesos = w.TopDed * w.RetVlrUVT;
  r.Trace(" Deduciones ", w.wDedObl, " TopDed ", w.TopDedPesos);
  if (w.TopDedPesos < w.wDedObl) {
    w.wDedObl = w.TopDedPesos;
    r.Trace(" Deducciones con tope Comparado Con Maximo Legal Obligatorio wDedTop$ ", w.wDedObl,
            " Tope Maximo Legaol ", w.TopDedPesos);
  }
  r.Trace(" Deducciones final ", w.wDedObl);
}

}  // namespace srfsn
