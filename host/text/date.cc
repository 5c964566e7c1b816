// Day numbers and times of the host platform.
#include "host/text/date.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace srfsn::host {
namespace {

// Converts between proleptic Gregorian dates, their day numbers and ISO text, and reads the
// machine's local date and time in the same numbering. DayNumber is the one place where a date
// becomes a number: ParseIsoDate checks the calendar first and then calls it, and
// SystemClock::Today feeds it the local date. The way back runs through ToCivil, which serves
// Year, Month, Day and IsoDate. Zero stands for an unset date in both directions, while text that
// is not a date gives nullopt.
constexpr int kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::int32_t kDaysIn400Years = 146097;
constexpr std::int32_t kDaysIn100Years = 36524;
constexpr std::int32_t kDaysIn4Years = 1461;

bool IsLeap(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month];
}

// The default zeros are the answer for an unset day, so Year, Month and Day return 0 there.
struct Civil {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Calendar date of a day number above 0 (the inverse of DayNumber).
Civil ToCivil(std::int32_t day_number) {
  if (day_number <= 0) return {};
  // Counting from zero makes the divisions below yield completed cycles. Day 734684 gives n =
  // 734683: 5 cycles of 400 years, 0 of 100, 2 of 4 and 3 single years, so year 2012 with 181 days
  // left, which is June 30.
  std::int32_t n = day_number - 1;  // days since 0001-01-01
  const std::int32_t n400 = n / kDaysIn400Years;
  n %= kDaysIn400Years;
  const std::int32_t n100 = n / kDaysIn100Years;
  n %= kDaysIn100Years;
  const std::int32_t n4 = n / kDaysIn4Years;
  n %= kDaysIn4Years;
  const std::int32_t n1 = n / 365;
  n %= 365;
  int year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
  // The last day of a 4-year or 400-year cycle divides out as a fifth year or century, which puts
  // year one too high. Day 1461 has n = 1460 and n1 = 4, giving year 5 for 0004-12-31.
  if (n1 == 4 || n100 == 4) return {year - 1, 12, 31};  // the last day of a leap cycle
  const bool leap = IsLeap(year);
  int month = 12;
  while (month > 1 && n < kDaysBeforeMonth[month] + (leap && month > 2 ? 1 : 0)) --month;
  const int day = static_cast<int>(n) - kDaysBeforeMonth[month] - (leap && month > 2 ? 1 : 0) + 1;
  return {year, month, day};
}

// The width is a minimum: a longer number keeps all its digits.
void AppendDigits(std::string* out, long long v, int width) {
  std::string digits = std::to_string(v);
  if (digits.size() < static_cast<std::size_t>(width)) {
    out->append(static_cast<std::size_t>(width) - digits.size(), '0');
  }
  out->append(digits);
}

bool ReadDigits(std::string_view s, int* v) {
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *v = value;
  return true;
}

}  // namespace

std::int32_t DayNumber(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const std::int64_t y = static_cast<std::int64_t>(year) - 1;
  // For 2012-06-30 this is 734015 + 502 - 20 + 5 + 151 + 30 = 734683, and the leap day below makes
  // it 734684.
  std::int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[month] + day;
  if (month > 2 && IsLeap(year)) ++n;
  if (n > std::numeric_limits<std::int32_t>::max()) return 0;  // beyond every day number
  return static_cast<std::int32_t>(n);
}

int Year(std::int32_t day) {
  return ToCivil(day).year;
}
int Month(std::int32_t day) {
  return ToCivil(day).month;
}
int Day(std::int32_t day) {
  return ToCivil(day).day;
}

std::int32_t WholeDay(double day) {
  if (!std::isfinite(day)) return 0;
  const double whole = std::trunc(day);
  // The limits are tested before the cast because converting a double outside the integer's range
  // is undefined.
  if (whole >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (whole <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(whole);
}

std::string IsoDate(std::int32_t day) {
  if (day <= 0) return {};
  const Civil c = ToCivil(day);
  std::string out;
  out.reserve(10);
  AppendDigits(&out, c.year, 4);
  out.push_back('-');
  AppendDigits(&out, c.month, 2);
  out.push_back('-');
  AppendDigits(&out, c.day, 2);
  return out;
}

std::optional<std::int32_t> ParseIsoDate(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return 0;
  // The length is tested first, so the fixed positions read here and below exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int year = 0;
  int month = 0;
  int day = 0;
  if (!ReadDigits(text.substr(0, 4), &year) || !ReadDigits(text.substr(5, 2), &month) ||
      !ReadDigits(text.substr(8, 2), &day)) {
    return std::nullopt;
  }
  // The month range must be tested before DaysInMonth uses it as a table index. 2011-02-29 is
  // refused here, as DayNumber itself would accept it.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return DayNumber(year, month, day);
}

std::int32_t SystemClock::Today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // tm_year counts from 1900 and tm_mon from 0.
  return DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::int32_t SystemClock::TimeOfDay() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // A leap second (tm_sec 60) is held at the last second of its minute.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  return TimeValue(local.tm_hour, local.tm_min, seconds);
}

std::int32_t TimeValue(int hours, int minutes, int seconds) {
  // The sum is formed in 64 bits and then held to the 32-bit range; 23:59:59 gives 86400.
  const std::int64_t v = static_cast<std::int64_t>(hours) * 3600 +
                         static_cast<std::int64_t>(minutes) * 60 + seconds + 1;
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace srfsn::host
