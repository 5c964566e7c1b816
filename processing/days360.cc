// Day counts on the 360-day commercial calendar: every month has 30 days and
// the year 360.  Used for the days of service behind the proportional
// divisors and for the months on each side of the cut-off date.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/text/date.h"
#include "processing/steps.h"

namespace srfsn {

// Both days count.  With cap_end_day an end on the 31st counts as the 30th
// (a full last month is 30 days); the start day is never capped.  The count
// is made in 64 bits and held to the LONG range, so that far-off policy
// dates cannot overflow it.
std::int32_t Days360(std::int32_t a, std::int32_t b, bool cap_end_day) {
  const std::int64_t year_a = host::Year(a), year_b = host::Year(b);
  const std::int64_t month_a = host::Month(a), month_b = host::Month(b);
  const std::int64_t day_a = host::Day(a);
  std::int64_t day_b = host::Day(b);
  if (cap_end_day) day_b = std::min<std::int64_t>(day_b, 30);
  const std::int64_t days =
      360 * (year_b - year_a) + 30 * (month_b - month_a) + (day_b - day_a) + 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      days, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace srfsn
