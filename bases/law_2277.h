// The rules of the law in force since 2023 (Law 2277 of 2022), applied when
// the policy value "RetLeyVigente" is "2277":
//
//   - the mandatory pension contributions come off in full, without the
//     percentage cap and the legal cap in UVT of the earlier rules;
//   - voluntary pension and AFC contributions are exempt income, capped at a
//     share of the income and at a number of UVT a year;
//   - voluntary contributions to the mandatory fund's individual account
//     (AVC, Art. 55 E.T.) are non-taxable income: they come off the income
//     before the 25 % exempt income and the global limit are worked out,
//     capped at their own share of the labour income and UVT a year, and
//     stay outside the global limit;
//   - an integral salary is not reduced by its benefit share: the 25 %
//     exempt income takes its place (Art. 206 E.T.);
//   - the 25 % exempt income is capped at a number of UVT a year;
//   - housing, prepaid health, dependents, the voluntary pension and AFC and
//     the 25 % exempt income together stay within a global limit: a share of
//     the income net of the mandatory contributions and a number of UVT a
//     year, whichever is less.
//
// Caps given a year count, in the modes that average first ("S", "FA" and
// any other), one twelfth: the figures are monthly there.  In the modes that
// take the window's totals ("F", "FM") they count the employee's months of
// service in the window, whatever the divisor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "processing/policy.h"
#include "processing/run.h"

namespace srfsn {

namespace law2277 {

// The 360-day months from the later of the window start and the hire date
// to the window's end, between 0 and the months of the window itself.
double MonthsOfService(std::int32_t window_start, std::int32_t hired, std::int32_t window_end);

// A cap of `uvt_per_year` UVT a year in currency, in the unit of the
// figures at this point of the computation: one twelfth in the modes that
// average first, the employee's months of service in modes "F" and "FM".
// Sets MesesServicio to the months counted (1 in the monthly modes).
double YearlyCap(Run& r, double uvt_per_year);

// A cap or total that a policy value far out of range made infinite leaves
// the employee uncomputed (ERR 3, a line written whatever the switch naming
// the figure and the step) instead of reaching a text.  False then; the
// step returns at once.
bool FiniteFigure(Run& r, double value, std::string_view figure, std::string_view step);

// Takes `excess` from the amounts in the order given, each down to 0 (an
// amount of 0 or less gives nothing); returns what could not be taken.
double TakeExcess(double excess, double* const* amounts, std::size_t count);

}  // namespace law2277

// Voluntary pension and AFC contributions: accumulated like the mandatory
// ones, monthly unless the mode keeps window totals, capped at their share
// of the income and at their UVT a year -> wDedAFC.
void calculaAportesVoluntarios(Run& r);

// Voluntary contributions to the mandatory fund's individual account (AVC):
// accumulated like the other contributions, capped at their share of the
// labour income and at their UVT a year -> wDedAVC, taken off the income as
// non-taxable income.
void calculaAportesAVC(Run& r);

// The cap of the 25 % exempt income in UVT a year, applied to SalExcento
// computed from `base` (the exempt-income step calls it under the law).
void TopeExentoAnual(Run& r, double base);

// The global limit of deductions and exempt income: an excess is taken from
// the exempt income, then the voluntary contributions, dependents, prepaid
// health and housing.
void TopeGlobalDeducciones(Run& r);

}  // namespace srfsn
