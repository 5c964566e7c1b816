// The accumulation pattern shared by the income base, the pension and AFC
// contributions and the health contributions by grouping: a grouping summed
// over the employee's averaging window, turned into a monthly figure by the
// conversion mode, and split at the cut-off date into the part up to that
// day and the part after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "processing/run.h"

namespace srfsn::bases {

// First day of the averaging window as the library receives it (F_I cut to
// a whole day).
std::int32_t WindowStart(const Run& r);

// The grouping summed from the window start to LOC:F_FIN, as it comes; a sum
// the computation cannot hold sets ERR 3 (the caller returns at once).
double AccumulateWindow(Run& r, std::string_view grouping);

// The monthly conversion rule: in the modes that keep window totals ("S",
// "F", "FM", "FA") the amount stays as it is; in any other mode it is
// divided by the routine's divisor at once.  False when the division could
// not be made (ERR is 2 then); the caller returns at once.
bool ToMonthly(Run& r, double& amount, double divisor, std::string_view divisor_name,
               std::string_view step);

// One routine's split at the cut-off date.
struct CutoffSplit {
  std::string_view grouping;
  double divisor = 0;  // converts each part, like the whole
  std::string_view divisor_name;
  std::string_view step;
  double guard_first = 0;   // the part up to the cut-off date runs when above 0
  double guard_second = 0;  // the part after it runs when above 0
  // Trace of a part before its conversion: part (1 or 2), its amount, and
  // its first and last day.
  std::function<void(int part, double amount, std::int32_t from, std::int32_t to)> trace;
};

// Accumulates the parts from the window start to PrfFechaCorte and from the
// next day to LOC:F_FIN, each only when its guard is above 0, traces and
// converts each one; a skipped part is left as it is (the caller has set
// it to 0).  The parts are taken as they come, negative ones included.  The
// caller tests for a cut-off date first.  False when a conversion could not
// be made.
bool SplitAtCutoff(Run& r, const CutoffSplit& split, double& first, double& second);

}  // namespace srfsn::bases
