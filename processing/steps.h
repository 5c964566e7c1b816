// What the steps of the employee's computation share.  Each step takes the
// run, reads and writes its working block, and returns nothing; a step that
// cannot go on sets ERR above 0 and returns.  The steps themselves are
// declared by their folders (divisors/divisors.h, bases/bases.h,
// tax/tax.h); their order, and what each reads and sets, is the table of
// processing/step_table.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "processing/run.h"

namespace srfsn {

struct EmployeeStep;

// Days from a to b, both included, on the 360-day calendar; with
// cap_end_day the 31st of the end month counts as the 30th.
std::int32_t Days360(std::int32_t a, std::int32_t b, bool cap_end_day);

// --- The steps of the pipeline itself (processing/pipeline.cc) ------------
void RestaTIKE(Run& r);              // bonus out of income; no income left: ERR 1
void DeducOblSinTope(Run& r);        // the 2023 law: the contributions without caps
void ConvierteMes(Run& r);           // modes "S"/"FA": income / Denom_1, contributions / Denom_2
void TotalSaludObligatoria(Run& r);  // report text of the mandatory health
void TotalDeducible(Run& r);         // report texts of the worker variables
void BaseCalcularExento(Run& r);     // base of the exempt income -> LOC_BASEEXENTO ("n15")
void SalExcentoCalculado(Run& r);    // the exempt income as it stands (trace only)
void BaseGravable(Run& r);           // report texts, taxable base from the rounded texts
void ComputeTaxableBase(Run& r);     // the steps after the divisors, from the table

// Figures of the employee's computation.  A figure is held when it is finite
// and within the range of the decimal arithmetic.  A check of a figure that
// is not held leaves the employee uncomputed: ERR 3 and a line written
// whatever the switch naming the figure, its value and the step; it returns
// false and the step must return at once.
bool FigureHeld(double v);
bool CheckFigure(Run& r, double v, std::string_view name, std::string_view step);
bool CheckFigures(Run& r, std::string_view step,
                  std::initializer_list<std::pair<std::string_view, double>> figures);
// The REAL figures a step sets (its row of the table), checked when it ends.
bool StepResultsHeld(Run& r, const EmployeeStep& step);
// The same report for a figure known only by its text (a decimal result).
bool FigureOutOfRange(Run& r, std::string_view name, std::string_view value, std::string_view step);

}  // namespace srfsn
