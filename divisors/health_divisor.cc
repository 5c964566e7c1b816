// Divisor 3: the months by which the mandatory health total of the health
// window is divided.  It starts from the configured months (or the base
// divisor) and becomes proportional to the time of service when the
// employee joined inside the window.  It is not reduced for absences.  It is
// set only here, so between two reviews it keeps the last employee's value.
#include <cstdint>

#include "host/date.h"
#include "host/text.h"
#include "processing/steps.h"

namespace srfsn {

// Review of divisor 3 for the mandatory health deduction, once per employee
// after the health window is fixed.
void REV_DENOM(Run& r) {
  Working& w = r.w;
  const std::int32_t hired = r.h.emp.F_ANTIGUEDAD;
  r.Trace(" -------REVISA DENOMINADOR 3 EMP:F_ANTIGUEDAD ", TraceDate{hired}, " Prf:Fechaini ",
          TraceDate{w.Prf_Fechaini}, " Prf:TipCld ", w.Prf_TipCld, " PrfDenomina_3 ",
          w.PrfDenomina_3, " PrfDenomina_1 ", w.PrfDenomina_1, " PrfDen1Prop ", w.PrfDen1Prop);

  w.Denom_3 = w.PrfDenomina_3 > 0 ? w.PrfDenomina_3 : w.PrfDenomina_1;
  w.DIASDEN3 = host::Upper(host::Clip(w.Prf_TipCld)) == "J" ? 365 : 360;
  r.Trace(" calculaDenominadores en REV_DENOM EMP:F_ANTIGUEDAD ", TraceDate{hired},
          " Prf:Fechaini ", TraceDate{w.Prf_Fechaini}, " Prf:FechainiO ",
          TraceDate{w.Prf_FechainiO}, " Prf:Fechafin ", TraceDate{w.Prf_Fechafin}, " Prf:TipCld ",
          w.Prf_TipCld, " DENOM_1$ ", w.Denom_1, " Denom_3$ ", w.Denom_3, " PrfDen1Prop ",
          w.PrfDen1Prop, " Prf:TipCld ", w.Prf_TipCld, " DENOM_1$ ", w.Denom_1, " Denom_3$ ",
          w.Denom_3, " PrfDen1Prop ", w.PrfDen1Prop, " DiaAus# ", w.DiaAus, " LOC:MOVDEN ",
          w.LOC_MOVDEN, " Prf:NoVerAnt ", w.Prf_NoVerAnt);

  // Proportional when the employee joined inside the health window.  Under
  // "S" only a hire strictly inside the window as it was before its start
  // moved to the hire date counts; otherwise also a hire inside the period.
  if (host::Clip(w.Prf_NoVerAnt) == "S")
    w.moverden3 = hired > w.Prf_FechainiO && hired < w.Prf_Fechafin ? 1 : 0;
  else
    w.moverden3 = hired > w.Prf_Fechaini || w.LOC_MOVDEN == 1 || w.LOC_MOVDENSAL == 1 ? 1 : 0;
  r.Trace(" ---calculaDenominadores en REV_DENOM EMP:F_ANTIGUEDAD ", TraceDate{hired},
          " Prf:Fechaini ", TraceDate{w.Prf_Fechaini}, " moverden3# ", w.moverden3,
          " Prf:NoVerAnt ", w.Prf_NoVerAnt);

  // From here on the employee's window starts at the hire date.
  if (w.moverden3 == 1) {
    w.DENOMG = w.Denom_3;
    w.F_I = hired;
    w.FechaFinal = w.Prf_Fechafin;
    PROPDENO_(r);
    w.DIASDEN3 = host::WholeDay(w.DIAS);
    w.Denom_3 = w.DENOMG;
  }
  if (w.Denom_3 <= 0) w.Denom_3 = w.Denom_1;
  r.Trace(" FINAL REVISA DENOMINADOR 3  DENOM_1$ ", w.Denom_1, " DENOM_2$ ", w.Denom_2,
          " DENOM_3$ ", w.Denom_3, " RetDen1Prop ", w.PrfDen1Prop, " DIAS$ ", w.DIAS,
          " RetSemDenB ", w.PrfDenomina_1, " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});
}

}  // namespace srfsn
