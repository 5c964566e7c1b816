// Absence adjustment of the averaging divisors: days on which the employee
// was absent are not time worked, so Denom_1, Denom_2 and Denom_4 shrink by
// the share of their day basis that the absence days represent.  Divisor 3
// (mandatory health) is not reduced.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/text.h"
#include "processing/steps.h"

namespace srfsn {

namespace {

// The absence type is a text of 4.
constexpr std::size_t kTipAuWidth = 4;

// The TNM key holds up to 4 characters of the payroll type.
constexpr std::size_t kTnmKeyWidth = 4;

// True when the employee's payroll type has its row in TNM.
bool PayrollTypeDefined(Run& r) {
  r.h.tnm = host::TnmRecord{};
  r.h.tnm.TIPO_NOM = host::Cut(r.h.emp.Tipo_Nom, kTnmKeyWidth);
  return r.h.files != nullptr && r.h.files->GetTnm(r.h.tnm);
}

}  // namespace

// Reduction of the divisors for the absence days of the averaging window.
void RevisaAusencias(Run& r) {
  Working& w = r.w;
  w.DiaAus = 0;
  r.Trace(" RevisaAusencias RetSemPm1Ps3 ", w.RetSemPm1Ps3, " RetTipAu ", w.RetTipAu,
          " RteAgrup_Cpt_Au ", w.RteAgrup_Cpt_Au);
  if (host::Upper(host::Clip(w.RetSemPm1Ps3)) != "A") return;

  // An employee whose payroll type is not defined keeps the divisors as
  // they are; the fact is always recorded.
  if (!PayrollTypeDefined(r)) {
    r.TraceAlways("Empleado sin Nomina Definida ", r.h.emp.EMPLEADO);
    return;
  }

  if (host::IsBlank(w.RetTipAu)) w.RetTipAu = host::Fixed("M", kTipAuWidth);
  w.wDiaAus = r.h.payroll->O_REVAPE(w.RteAgrup_Cpt_Au, host::WholeDay(w.F_I), w.LOC_F_FIN,
                                    w.RetTipAu, w.trace);
  // A count that is no number is taken as no absence, so that no divisor
  // becomes one.
  if (!std::isfinite(w.wDiaAus)) w.wDiaAus = 0;
  r.Trace(" wDiaAus$ ", w.wDiaAus, " RetTipAu ", w.RetTipAu, " RteAgrup_Cpt_Au ", w.RteAgrup_Cpt_Au,
          " F_I$ ", TraceDate{host::WholeDay(w.F_I)}, " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});

  for (std::int32_t* basis : {&w.DIASDEN1, &w.DIASDEN2, &w.DIASDEN4})
    if (*basis <= 0) *basis = 360;
  if (w.wDiaAus <= 0) return;

  // Divisor times the days worked over the day basis, with fractions and no
  // floor: absences of the whole basis leave 0.
  struct Divisor {
    const char* label;
    const char* basis_label;
    const char* new_label;
    double& months;
    std::int32_t basis;
  };
  for (Divisor d :
       {Divisor{" Denom_1$ ", " DIASDEN1 ", " Nuevo Denom_1$ ", w.Denom_1, w.DIASDEN1},
        Divisor{" Denom_2$ ", " DIASDEN2 ", " Nuevo Denom_2$ ", w.Denom_2, w.DIASDEN2},
        Divisor{" Denom_4$ ", " DIASDEN4 ", " Nuevo Denom_4$ ", w.Denom_4, w.DIASDEN4}}) {
    r.Trace(" wDiaAus$ ", w.wDiaAus, d.label, d.months, d.basis_label, d.basis);
    const double basis = d.basis;
    d.months = (basis - w.wDiaAus) * d.months / basis;
    r.Trace(d.new_label, d.months);
  }
}

}  // namespace srfsn
