// Divisor 3: the months by which the mandatory health total of the health
// window is divided.  It starts from the configured months (or the base
// divisor) and becomes proportional to the time of service when the
// employee joined inside the window.  It is not reduced for absences.
//
// The health step works it out (REV_DENOM, with its trace); a step that
// needs it earlier for the same employee (the bonus divisor, the dependents
// divisor) gets the same value from EmployeeDivisor3, so that no employee's
// figures depend on the employee computed before.
#include <cstdint>

#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/text.h"
#include "processing/policy.h"

namespace srfsn {

namespace {

// The configured months of divisor 3; the base divisor when not above 0.
double ConfiguredDivisor3(const Working& w) {
  return w.PrfDenomina_3 > 0 ? w.PrfDenomina_3 : w.PrfDenomina_1;
}

// Proportional when the employee joined inside the health window.  Under
// "S" only a hire strictly inside the window as it was before its start
// moved to the hire date counts; otherwise also a hire inside the period.
bool Divisor3IsProportional(const Working& w, const HealthWindow& window, std::int32_t hired) {
  if (host::Clip(w.Prf_NoVerAnt) == "S") return hired > window.first_before && hired < window.last;
  return hired > window.first || w.LOC_MOVDEN == 1 || window.moved;
}

}  // namespace

HealthWindow HealthWindowOf(const Working& w, std::int32_t hired) {
  HealthWindow out;
  // An unconfigured window is the employee's averaging window.
  out.first = w.Prf_Fechaini > 0 ? w.Prf_Fechaini : host::WholeDay(w.F_I);
  out.last = w.Prf_Fechafin > 0 ? w.Prf_Fechafin : w.LOC_F_FIN;
  out.first_before = out.first;
  // An employee hired inside the window is counted from the hire date.
  if (host::Clip(w.Prf_NoVerAnt) == "S") {
    if (hired > out.first && hired < out.last) {
      out.first = hired;
      out.moved = true;
    }
  } else if (hired > out.first) {
    out.first = hired;
    out.moved = true;
    // Hired after the window: the policy may name a later window end.
    out.later_end = host::Clip(w.Prf_VerPerAct) == "S" && hired > out.last;
  }
  return out;
}

double EmployeeDivisor3(Run& r) {
  // The health step's policy values are read into a block of their own, so
  // that nothing of the run's block changes.
  Run own(r.h);
  own.context = r.context;
  own.w = r.w;
  Working& w = own.w;
  const std::int32_t hired = r.h.emp.F_ANTIGUEDAD;
  ReadPolicies(own, Policy::PrfAgrup_Cpt_Sl, Policy::Prf_VerPerAct);
  HealthWindow window = HealthWindowOf(w, hired);
  if (window.later_end) {
    ReadPolicy(own, Policy::Prf_FechafinN);
    window.last = w.Prf_Fechafin;
  }
  double divisor = ConfiguredDivisor3(w);
  if (Divisor3IsProportional(w, window, hired))
    divisor = ProportionalDivisor(divisor, hired, window.last, w.Prf_TipCld, w.PrfDen1Prop).divisor;
  return divisor > 0 ? divisor : w.Denom_1;
}

// Review of divisor 3 for the mandatory health deduction, once per employee
// after the health window is fixed.
void REV_DENOM(Run& r) {
  Working& w = r.w;
  const std::int32_t hired = r.h.emp.F_ANTIGUEDAD;
  r.Trace(" -------REVISA DENOMINADOR 3 EMP:F_ANTIGUEDAD ", TraceDate{hired}, " Prf:Fechaini ",
          TraceDate{w.Prf_Fechaini}, " Prf:TipCld ", w.Prf_TipCld, " PrfDenomina_3 ",
          w.PrfDenomina_3, " PrfDenomina_1 ", w.PrfDenomina_1, " PrfDen1Prop ", w.PrfDen1Prop);

  w.Denom_3 = ConfiguredDivisor3(w);
  w.DIASDEN3 = host::Upper(host::Clip(w.Prf_TipCld)) == "J" ? 365 : 360;
  r.Trace(" calculaDenominadores en REV_DENOM EMP:F_ANTIGUEDAD ", TraceDate{hired},
          " Prf:Fechaini ", TraceDate{w.Prf_Fechaini}, " Prf:FechainiO ",
          TraceDate{w.Prf_FechainiO}, " Prf:Fechafin ", TraceDate{w.Prf_Fechafin}, " Prf:TipCld ",
          w.Prf_TipCld, " DENOM_1$ ", w.Denom_1, " Denom_3$ ", w.Denom_3, " PrfDen1Prop ",
          w.PrfDen1Prop, " Prf:TipCld ", w.Prf_TipCld, " DENOM_1$ ", w.Denom_1, " Denom_3$ ",
          w.Denom_3, " PrfDen1Prop ", w.PrfDen1Prop, " DiaAus# ", w.DiaAus, " LOC:MOVDEN ",
          w.LOC_MOVDEN, " Prf:NoVerAnt ", w.Prf_NoVerAnt);

  HealthWindow window;
  window.first = w.Prf_Fechaini;
  window.first_before = w.Prf_FechainiO;
  window.last = w.Prf_Fechafin;
  window.moved = w.LOC_MOVDENSAL == 1;
  w.moverden3 = Divisor3IsProportional(w, window, hired) ? 1 : 0;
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
  w.Denom3Own = 1;
  r.Trace(" FINAL REVISA DENOMINADOR 3  DENOM_1$ ", w.Denom_1, " DENOM_2$ ", w.Denom_2,
          " DENOM_3$ ", w.Denom_3, " RetDen1Prop ", w.PrfDen1Prop, " DIAS$ ", w.DIAS,
          " RetSemDenB ", w.PrfDenomina_1, " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});
}

}  // namespace srfsn
