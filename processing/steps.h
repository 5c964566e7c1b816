// The steps of the employee's computation.  Each takes the run, reads and
// writes its working block, and returns nothing; a step that cannot go on
// sets ERR above 0 and returns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "processing/run.h"

namespace srfsn {

// --- divisors/ --------------------------------------------------------------
// Days from a to b, both included, on the 360-day calendar; with
// cap_end_day the 31st of the end month counts as the 30th.
std::int32_t Days360(std::int32_t a, std::int32_t b, bool cap_end_day);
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

// --- bases/ -------------------------------------------------------------------
// Accumulation of a grouping from day a to day b through O_SALPRO for the
// current employee.  A sum the computation cannot hold leaves the employee
// uncomputed (ERR 3, 0 returned); the caller returns at once.
double AccumulateGrouping(Run& r, std::string_view grouping, std::int32_t a, std::int32_t b);
void BaseAcumulada(Run& r);       // accrued income base
void calculaTIKE(Run& r);         // bonus that may be taken out of income
void calculaDeducObl(Run& r);     // pension and AFC contributions
void TopeMaximoDeducObl(Run& r);  // their percentage cap
void TopeLegDeducciones(Run& r);  // their legal cap in UVT
void calculaDeduc(Run& r);        // health contributions by grouping (trace only)
void VerPorcExc(Run& r);          // exempt share
void CalculaSalExc(Run& r);       // exempt income and its cap in UVT

// --- tax/ -----------------------------------------------------------------------
void VAR_TRAB(Run& r);   // deductible worker variables
void Ubica_RFT(Run& r);  // tax table and the new percentage

// --- processing/ ----------------------------------------------------------------
void ComputeTaxableBase(Run& r);  // the whole per-employee pipeline

// Figures of the employee's computation.  A figure is held when it is finite
// and within the range of the decimal arithmetic.  A check of a figure that
// is not held leaves the employee uncomputed: ERR 3 and a line written
// whatever the switch naming the figure, its value and the step; it returns
// false and the step must return at once.
bool FigureHeld(double v);
bool CheckFigure(Run& r, double v, std::string_view name, std::string_view step);
bool CheckFigures(Run& r, std::string_view step,
                  std::initializer_list<std::pair<std::string_view, double>> figures);
// The results a step of the pipeline sets, checked when it ends.
bool StepResultsHeld(Run& r, void (*step)(Run&));
// The same report for a figure known only by its text (a decimal result).
bool FigureOutOfRange(Run& r, std::string_view name, std::string_view value, std::string_view step);

}  // namespace srfsn
