// Fuzz target: day numbers, their calendar parts, ISO texts and the "d6."
// and "t4." pictures.  Rules: the parts of a day number make the same day
// number again; ISO and DD.MM.YYYY texts read back as the day they show;
// whatever text is read gives a day number of 0 or more (0: no date); a
// REAL day becomes a whole day within the range of a LONG.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/text/date.h"
#include "host/text/picture.h"

namespace {

using namespace srfsn::host;

void CheckDay(std::int32_t day) {
  const std::string shown = std::to_string(day);
  const std::string formatted = FormatDate(day);
  if (day <= 0) {
    FUZZ_CHECK(Year(day) == 0 && Month(day) == 0 && Day(day) == 0, shown);
    FUZZ_CHECK(IsoDate(day).empty() && formatted == std::string(10, ' '), shown);
    return;
  }
  const int y = Year(day);
  const int m = Month(day);
  const int d = Day(day);
  FUZZ_CHECK(y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= 31, shown);
  FUZZ_CHECK(DayNumber(y, m, d) == day, shown);
  if (day > 1) {
    // The day before is the previous calendar day.
    const int py = Year(day - 1);
    const int pm = Month(day - 1);
    const int pd = Day(day - 1);
    FUZZ_CHECK(d > 1 ? (py == y && pm == m && pd == d - 1)
                     : (pd >= 28 && (m > 1 ? (py == y && pm == m - 1) : (py == y - 1 && pm == 12))),
               shown);
  }
  if (y <= 9999) {
    FUZZ_CHECK(ParseIsoDate(IsoDate(day)) == day, shown + " -> " + IsoDate(day));
    FUZZ_CHECK(DeformatDate(formatted) == day, shown + " -> " + formatted);
  }
}

void CheckText(std::string_view text) {
  const std::string t(text);
  const std::optional<std::int32_t> iso = ParseIsoDate(text);
  if (iso && *iso > 0) FUZZ_CHECK(IsoDate(*iso) == t, t);
  if (iso) FUZZ_CHECK(*iso >= 0, t);
  const std::int32_t dotted = DeformatDate(text);
  FUZZ_CHECK(dotted >= 0, t);
  if (dotted > 0) FUZZ_CHECK(DeformatDate(FormatDate(dotted)) == dotted, t);
  const double clock = Deformat(text, "t4.");
  FUZZ_CHECK(std::isfinite(clock) && clock >= 0, t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  srfsn::fuzz::Input in(data, size);
  CheckDay(in.Value<std::int32_t>());
  const double real_day = in.Value<double>();
  const std::int32_t whole = WholeDay(real_day);
  if (std::isfinite(real_day) && std::fabs(real_day) < 2147483647.0)
    FUZZ_CHECK(whole == static_cast<std::int32_t>(std::trunc(real_day)), std::to_string(real_day));
  const std::int32_t time = in.Value<std::int32_t>();
  const std::string clock = FormatTime(time);
  FUZZ_CHECK(clock.size() >= 8, std::to_string(time));
  if (time >= 1 && time <= 86400)
    FUZZ_CHECK(Deformat(clock, "t4.") == time, std::to_string(time) + " -> " + clock);
  CheckText(in.Rest());
  return 0;
}
