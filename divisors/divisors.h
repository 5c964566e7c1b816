// The steps of the divisors: the divisors of the averaging window, their
// proportional form, the absences, divisor 3 of the health window, the
// mandatory health deduction and the employee variable it writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "processing/steps.h"

namespace srfsn {

void calculaDenominadores(Run& r);  // divisors, proportional, cut-off shares
void PROPDENO_(Run& r);             // proportional divisor of DENOMG from F_I to FechaFinal
// The proportional divisor itself: `months` for a whole year turned into the
// months of the service from first_day to last_day under the calendar type
// ("J": 365 days) and the proportional mode; days is the count of service
// (raised to 30 under "PM" where that mode asks for it).  No trace.
struct ProportionalResult {
  double divisor = 0;
  double days = 0;
};
ProportionalResult ProportionalDivisor(double months, double first_day, double last_day,
                                       std::string_view calendar, std::string_view mode);
void RevisaAusencias(Run& r);  // divisors reduced for absence days
void REV_DENOM(Run& r);        // divisor 3 of the health window
void DED_SAL(Run& r);          // mandatory health deduction
// The health window of the mandatory health deduction, from the health
// step's policy values as they stand in the block (Prf_Fechaini,
// Prf_Fechafin, Prf_NoVerAnt, Prf_VerPerAct), F_I, LOC_F_FIN and the hire
// date.
struct HealthWindow {
  std::int32_t first = 0;         // Prf:Fechaini as used
  std::int32_t first_before = 0;  // Prf:FechainiO: the start before the move to the hire date
  std::int32_t last = 0;          // Prf:Fechafin as used
  bool moved = false;             // the start moved to the hire date (LOC:MOVDENSAL)
  bool later_end = false;         // hired after the window: the end comes from "Prf:FechafinN"
};
HealthWindow HealthWindowOf(const Working& w, std::int32_t hired);
// Divisor 3 as the health step works it out for the current employee: its
// policy reads, its window moved to the hire date where that applies, its
// proportional divisor and its fallback to Denom_1.  No trace line and no
// change to the run's block: for the steps that need divisor 3 before the
// health step has worked it out for this employee.
double EmployeeDivisor3(Run& r);
void ACTUALIZA_VARI(Run& r);  // monthly health value into the employee variable

}  // namespace srfsn
