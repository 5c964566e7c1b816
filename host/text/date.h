// Day numbers and times of the host platform.
//
// A day number is the proleptic Gregorian ordinal: 0001-01-01 is day 1 and
// 2012-06-30 is day 734684 (the numbering of Python's date.toordinal()).
// 0 is an unset date.  A time is the number of seconds since midnight plus
// one (1 is 00:00:00); 0 is an unset time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace srfsn::host {

// Day number of a calendar date (no validation beyond month 1-12, day 1-31).
std::int32_t DayNumber(int year, int month, int day);
// Calendar parts of a day number; all three are 0 for a day number <= 0.
int Year(std::int32_t day);
int Month(std::int32_t day);
int Day(std::int32_t day);

// A REAL day number truncated toward zero to a whole day.
std::int32_t WholeDay(double day);

// ISO text "YYYY-MM-DD" of a day number ("" for 0).
std::string IsoDate(std::int32_t day);
// Day number of an ISO text; an empty or blank text is 0; nullopt when the
// text is not a valid ISO date.
std::optional<std::int32_t> ParseIsoDate(std::string_view text);

// Today and the time of day, behind a seam so that runs and tests can pin
// them.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int32_t Today() const = 0;
  virtual std::int32_t TimeOfDay() const = 0;
};

// The machine's local date and time.
class SystemClock final : public Clock {
 public:
  std::int32_t Today() const override;
  std::int32_t TimeOfDay() const override;
};

// A clock that always answers the same date and time.
class FixedClock final : public Clock {
 public:
  FixedClock(std::int32_t today, std::int32_t time) : today_(today), time_(time) {}
  std::int32_t Today() const override { return today_; }
  std::int32_t TimeOfDay() const override { return time_; }

 private:
  std::int32_t today_;
  std::int32_t time_;
};

// Time value of hours, minutes and seconds.
std::int32_t TimeValue(int hours, int minutes, int seconds);

}  // namespace srfsn::host
