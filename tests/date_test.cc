#include "host/text/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>

namespace srfsn::host {
namespace {

TEST(DateTest, DayNumbersOfKnownDates) {
  struct Case {
    const char* id;
    int year, month, day;
    std::int32_t number;
  };
  const Case cases[] = {
      {"first day", 1, 1, 1, 1},
      {"end of year 1", 1, 12, 31, 365},
      {"1900 is no leap year", 1900, 3, 1, 693655},
      {"2000 is a leap year", 2000, 2, 29, 730179},
      {"semester end", 2012, 6, 30, 734684},
      {"2024 year end", 2024, 12, 31, 739251},
      {"last four-digit day", 9999, 12, 31, 3652059},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number);
    EXPECT_EQ(Year(c.number), c.year);
    EXPECT_EQ(Month(c.number), c.month);
    EXPECT_EQ(Day(c.number), c.day);
  }
}

TEST(DateTest, EveryDayFollowsThePreviousOne) {
  // Walks the whole calendar from 0001-01-01 to 9999-12-31: each day number
  // is the next calendar day of the one before and maps back to itself.
  int y = 1, m = 1, d = 1;
  const int month_days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (std::int32_t n = 1; n <= 3652059; ++n) {
    if (Year(n) != y || Month(n) != m || Day(n) != d || DayNumber(y, m, d) != n) {
      FAIL() << "day " << n << " expected " << y << "-" << m << "-" << d;
    }
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    const int last = m == 2 && leap ? 29 : month_days[m];
    if (++d > last) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
}

TEST(DateTest, UnsetAndInvalidParts) {
  for (std::int32_t n : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Year(n), 0);
    EXPECT_EQ(Month(n), 0);
    EXPECT_EQ(Day(n), 0);
    EXPECT_EQ(IsoDate(n), "");
  }
  EXPECT_EQ(DayNumber(2012, 13, 1), 0);
  EXPECT_EQ(DayNumber(2012, 0, 1), 0);
  EXPECT_EQ(DayNumber(2012, 1, 32), 0);
  EXPECT_EQ(DayNumber(0, 1, 1), 0);
  // Within 1 to 31 the day is not checked against the month.
  EXPECT_EQ(DayNumber(2012, 2, 31), DayNumber(2012, 3, 2));
  // The largest day number still has its calendar parts.
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(DayNumber(Year(max), Month(max), Day(max)), max);
}

TEST(DateTest, IsoTexts) {
  struct Case {
    const char* id;
    std::string_view text;
    std::optional<std::int32_t> day;
  };
  const Case cases[] = {
      {"valid", "2012-06-30", 734684},
      {"first day", "0001-01-01", 1},
      {"leap day", "2000-02-29", 730179},
      {"empty", "", 0},
      {"blank", "   ", 0},
      {"no leap day in 1900", "1900-02-29", std::nullopt},
      {"no leap day in 2023", "2023-02-29", std::nullopt},
      {"april 31", "2024-04-31", std::nullopt},
      {"month 13", "2024-13-01", std::nullopt},
      {"day 0", "2024-01-00", std::nullopt},
      {"year 0", "0000-01-01", std::nullopt},
      {"short month", "2024-1-01", std::nullopt},
      {"slashes", "2024/01/01", std::nullopt},
      {"with time", "2024-01-01 00:00:00", std::nullopt},
      {"padded", " 2024-01-01", std::nullopt},
      {"sign in day", "2024-01-+1", std::nullopt},
      {"day number", "734684", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ParseIsoDate(c.text), c.day);
  }
  EXPECT_EQ(IsoDate(734684), "2012-06-30");
  EXPECT_EQ(IsoDate(1), "0001-01-01");
  EXPECT_EQ(IsoDate(DayNumber(10000, 1, 1)), "10000-01-01");
}

TEST(DateTest, WholeDayTruncatesTowardZero) {
  EXPECT_EQ(WholeDay(734684.0), 734684);
  EXPECT_EQ(WholeDay(734684.99), 734684);
  EXPECT_EQ(WholeDay(-1.5), -1);
  EXPECT_EQ(WholeDay(0.9), 0);
  EXPECT_EQ(WholeDay(std::nan("")), 0);
  EXPECT_EQ(WholeDay(INFINITY), 0);
  EXPECT_EQ(WholeDay(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(WholeDay(-1e12), std::numeric_limits<std::int32_t>::min());
}

TEST(DateTest, Clocks) {
  EXPECT_EQ(TimeValue(0, 0, 0), 1);
  EXPECT_EQ(TimeValue(13, 5, 9), 13 * 3600 + 5 * 60 + 9 + 1);
  EXPECT_EQ(TimeValue(23, 59, 59), 86400);

  const FixedClock fixed(734684, TimeValue(8, 30, 0));
  EXPECT_EQ(fixed.Today(), 734684);
  EXPECT_EQ(fixed.TimeOfDay(), 30601);

  // The system clock answers the local calendar date of now.
  const SystemClock system;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  const std::int32_t today = system.Today();
  EXPECT_LE(std::abs(today - DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)), 1);
  const std::int32_t time = system.TimeOfDay();
  EXPECT_GE(time, 1);
  EXPECT_LE(time, 86400);
}

}  // namespace
}  // namespace srfsn::host
