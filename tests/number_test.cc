/*
 * Checks the conversion between doubles and plain decimal text, and the arithmetic of Decimal,
 * against hand-picked tables and seeded random values. The text tests come first, since the
 * Decimal tests build their operands from text and compare results as text, which also exposes the
 * number of decimals kept. Operations that may not fit return an optional; small helpers unwrap it
 * and record a failure when it is empty. The last test computes its expected quotients separately
 * in 128-bit integers.
 */
#include "host/text/number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace srfsn::host {
namespace {

// The text uses fixed notation without an exponent, so 1e22 is written out in full. Zero loses its
// sign, and a value that is not finite becomes "0", so the text alone cannot tell NaN from a real
// zero.
TEST(RealTextTest, ShortestPlainText) {
  struct Case {
    const char* id;
    double v;
    std::string text;
  };
  const Case cases[] = {
      {"whole", 12.0, "12"},
      {"tenth", 0.1, "0.1"},
      {"negative", -3.25, "-3.25"},
      {"negative zero", -0.0, "0"},
      {"zero", 0.0, "0"},
      {"sum with error", 0.1 + 0.2, "0.30000000000000004"},
      {"half of cents", 2.675, "2.675"},
      {"big whole", 1e22, "10000000000000000000000"},
      {"small", 0.00012, "0.00012"},
      {"payroll figure", 1234567.891, "1234567.891"},
      {"nan", std::nan(""), "0"},
      {"infinity", INFINITY, "0"},
      {"minus infinity", -INFINITY, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(RealText(c.v), c.text);
  }
}

// Whole numbers are written as integers: the same digits as the shortest
// text of the double, up to 2^53 and past it.
TEST(RealTextTest, WholeNumbersHaveTheShortestText) {
  // The values crowd around 2^53, where neighbouring doubles start to lie 2 apart: 2^53 + 1 has no
  // double of its own, so 2^53 + 2 is the next one up.
  const double values[] = {1,
                           -1,
                           123,
                           1e15,
                           -1e15,
                           1e16,
                           0x1p53 - 1,
                           -(0x1p53 - 1),
                           0x1p53,
                           0x1p53 + 2,
                           123456789012345680.0,
                           2.5,
                           -0.5};
  for (double v : values) {
    SCOPED_TRACE(v);
    // The largest double takes 309 digits in fixed notation, so 400 characters are enough.
    // to_chars writes no terminator, which is why the string is built up to r.ptr.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    EXPECT_EQ(RealText(v), std::string(buffer, r.ptr));
    // Starting from "x" instead of an empty string shows that the existing content is kept: an
    // implementation that assigned rather than appended would pass with an empty start.
    std::string appended = "x";
    AppendRealText(appended, v);
    EXPECT_EQ(appended, "x" + RealText(v));
  }
}

TEST(RealTextTest, ReadsBackAsTheSameDouble) {
  // The fixed seed repeats the same values on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937_64 gen(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  const double extremes[] = {std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::min()};
  for (double v : extremes) {
    SCOPED_TRACE(v);
    EXPECT_EQ(ReadReal(RealText(v)), v);
  }
  for (int i = 0; i < 20000; ++i) {
    double v = 0;
    // Random bit patterns spread the values over the whole exponent range, tiny and huge alike. A
    // uniform draw of doubles would land almost entirely near the largest magnitudes.
    const std::uint64_t b = bits(gen);
    static_assert(sizeof v == sizeof b);
    __builtin_memcpy(&v, &b, sizeof v);
    // NaN and the infinities are written as "0", so they cannot read back as themselves.
    if (!std::isfinite(v)) continue;
    const std::string text = RealText(v);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // Adding 0.0 turns -0.0 into 0.0, matching the unsigned zero that RealText writes. ASSERT
    // stops at the first mismatch, so a broken conversion does not report thousands of failures.
    ASSERT_EQ(ReadReal(text), v + 0.0) << text;
  }
}

// Text that is not a number reads as 0 through both readers, so IsNumberText is what separates
// "No" from a genuine "0". Outer spaces are accepted but a tab is not, and exponents, hex and
// thousands separators are refused.
TEST(NumberTextTest, HostReadingOfNumbers) {
  struct Case {
    const char* id;
    std::string_view text;
    bool number;
    double real;
    // The fraction is cut towards zero, so -12.75 gives -12, and a value outside 32 bits is held
    // at the nearer limit.
    std::int32_t whole;
  };
  // The lowest 32-bit value is spelled -2147483647 - 1 because 2147483648 does not fit an int, and
  // its negation would have a wider type that cannot be narrowed inside the braces without relying
  // on its constant value.
  const Case cases[] = {
      {"whole", "12", true, 12, 12},
      {"decimal", "12.75", true, 12.75, 12},
      {"negative decimal", "-12.75", true, -12.75, -12},
      {"plus sign", "+7", true, 7, 7},
      {"surrounding spaces", "  42.5  ", true, 42.5, 42},
      {"trailing point", "5.", true, 5, 5},
      {"leading point", ".5", true, 0.5, 0},
      {"negative leading point", "-.5", true, -0.5, 0},
      {"leading zeros", "007", true, 7, 7},
      {"day number", "734684", true, 734684, 734684},
      {"default No", "No", false, 0, 0},
      {"empty", "", false, 0, 0},
      {"blank", "   ", false, 0, 0},
      {"point only", ".", false, 0, 0},
      {"sign only", "-", false, 0, 0},
      {"exponent", "1e3", false, 0, 0},
      {"thousands separator", "1,000", false, 0, 0},
      {"two points", "1.2.3", false, 0, 0},
      {"two signs", "--1", false, 0, 0},
      {"space after sign", "- 1", false, 0, 0},
      {"inner space", "1 000", false, 0, 0},
      {"tab", "\t1", false, 0, 0},
      {"hex", "0x10", false, 0, 0},
      {"infinity word", "inf", false, 0, 0},
      {"above a LONG", "99999999999", true, 99999999999.0, 2147483647},
      {"below a LONG", "-3000000000.5", true, -3000000000.5, -2147483647 - 1},
      {"LONG limit", "-2147483648", true, -2147483648.0, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IsNumberText(c.text), c.number);
    EXPECT_EQ(ReadReal(c.text), c.real);
    EXPECT_EQ(ReadWhole(c.text), c.whole);
  }
}

TEST(NumberTextTest, ReadRealIsCorrectlyRounded) {
  // 0.1 + 0.2 written with all its digits, and a text of 60 digits.
  EXPECT_EQ(ReadReal("0.3000000000000000444089209850062616169452667236328125"), 0.1 + 0.2);
  // The digits past the 17th still take part in the rounding to the nearest double.
  EXPECT_EQ(ReadReal("123456789012345678901234567890123456789012345678901234567890"),
            1.2345678901234568e59);
  // A text beyond the range of a REAL reads as an infinity (never held at the
  // largest value, which would pass for a figure), a text
  // below the smallest is 0; no infinity ever comes out.
  const std::string huge(400, '9');
  EXPECT_EQ(ReadReal(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadReal("-" + huge), -std::numeric_limits<double>::infinity());
  // Dividing by 100 cancels the two added zeros and leaves a 400-digit number, still far above the
  // largest double of about 1.8e308.
  EXPECT_EQ(ReadDividedBy100(huge + "00"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadReal("0." + std::string(400, '0') + "1"), 0.0);
  // Zero and negative zero compare equal, so EXPECT_EQ could not notice a leftover sign.
  EXPECT_FALSE(std::signbit(ReadReal("-0")));
  EXPECT_EQ(ReadWhole(huge), std::numeric_limits<std::int32_t>::max());
}

// The expected values are literals, each the double nearest to the decimal result. Converting
// first and scaling afterwards would round twice and miss some of them in the last bit.
TEST(NumberTextTest, HundredthsAreMovedInDecimal) {
  struct Case {
    const char* id;
    std::string_view text;
    double divided;
    double times;
  };
  const Case cases[] = {
      {"12.5", "12.5", 0.125, 1250},
      // 1.1 / 100 in double is 0.011000000000000001; in decimal it is 0.011.
      {"1.1", "1.1", 0.011, 110},
      // 0.29 * 100 in double is 28.999999999999996.
      {"0.29", "0.29", 0.0029, 29},
      {"whole", "10", 0.1, 1000},
      {"negative", "-2.4", -0.024, -240},
      {"leading point", ".07", 0.0007, 7},
      {"not a number", "No", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ReadDividedBy100(c.text), c.divided);
    EXPECT_EQ(ReadTimes100(c.text), c.times);
  }
}

// An ASSERT cannot be used in a function that returns a value, so a failed parse is recorded and a
// default Decimal is returned, letting the test go on without reading an empty optional.
Decimal Dec(std::string_view text) {
  const std::optional<Decimal> d = Decimal::Parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal{});
}

// The decimal of a REAL, a sum and a difference that are expected to fit.
Decimal Real(double v) {
  const std::optional<Decimal> d = Decimal::FromReal(v);
  EXPECT_TRUE(d.has_value()) << v;
  return d.value_or(Decimal{});
}
Decimal Sum(const Decimal& a, const Decimal& b) {
  const std::optional<Decimal> d = a.Plus(b);
  EXPECT_TRUE(d.has_value());
  return d.value_or(Decimal{});
}
Decimal Diff(const Decimal& a, const Decimal& b) {
  const std::optional<Decimal> d = a.Minus(b);
  EXPECT_TRUE(d.has_value());
  return d.value_or(Decimal{});
}
// Returning "none" for an empty result lets a table row fail with a readable difference, since no
// Decimal text can equal it.
std::string Quotient(const Decimal& a, const Decimal& b, int decimals) {
  const std::optional<Decimal> q = a.DividedRoundHalfAway(b, decimals);
  return q ? q->Text() : "none";
}

// The decimals written are kept, so "-12.50" does not shrink to "-12.5". Up to 38 digits fit, not
// counting a leading zero before the point. Surplus trailing zeros are dropped to make room, as in
// 1 plus 37 zeros, but surplus significant digits make the parse fail.
TEST(DecimalTest, ParseKeepsTheDecimalsOfTheText) {
  struct Case {
    const char* id;
    std::string text;
    std::optional<std::string> shown;
  };
  const std::string digits38(38, '9');
  const Case cases[] = {
      {"whole", "768", "768"},
      {"cents", "  -12.50 ", "-12.50"},
      {"trailing point", "5.", "5"},
      {"leading point", ".5", "0.5"},
      {"negative zero", "-0.00", "0.00"},
      {"plus", "+3.1", "3.1"},
      {"38 digits", digits38, digits38},
      {"38 decimals", "0." + digits38, "0." + digits38},
      {"trailing zeros beyond 38 digits", "1." + std::string(40, '0'), "1." + std::string(37, '0')},
      {"39 significant digits", digits38 + "9.5", std::nullopt},
      {"too many decimals", "0." + digits38 + "1", std::nullopt},
      {"not a number", "No", std::nullopt},
      {"exponent", "1e3", std::nullopt},
      {"blank", " ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<Decimal> d = Decimal::Parse(c.text);
    // This has to be an ASSERT: it guarantees that c.shown holds a text before it is dereferenced
    // below.
    ASSERT_EQ(d.has_value(), c.shown.has_value());
    if (d) {
      EXPECT_EQ(d->Text(), *c.shown);
    }
  }
}

TEST(DecimalTest, FromRealAndBack) {
  struct Case {
    const char* id;
    double v;
    std::string text;
  };
  // The decimal follows the shortest text of the double, not its exact binary value. 2.675 is
  // stored slightly below that figure, yet becomes exactly 2.675, which later decides how it
  // rounds.
  const Case cases[] = {
      {"tenth", 0.1, "0.1"},
      {"half of cents", 2.675, "2.675"},
      {"sum with error", 0.1 + 0.2, "0.30000000000000004"},
      {"whole", 1234567.0, "1234567"},
      {"negative", -900.4, "-900.4"},
      {"negative zero", -0.0, "0"},
      {"tiny rounds to zero", 1e-300, "0.00000000000000000000000000000000000000"},
      {"small", 1.5e-20, "0.000000000000000000015"},
      {"big whole", 1e22, "10000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Decimal d = Real(c.v);
    EXPECT_EQ(d.Text(), c.text);
    // Very small values lose digits at the 38th decimal, 1e-300 even becoming zero, so they cannot
    // be expected to return unchanged. 1.5e-20 needs 21 decimals and survives.
    if (std::isfinite(c.v) && std::fabs(c.v) > 1e-30) {
      EXPECT_EQ(d.ToReal(), c.v);
    }
  }
  // Digits beyond the 38 that fit are rounded half away from zero.
  EXPECT_EQ(Real(1.0 / 3.0).Text(), "0.3333333333333333");
  // 5e-39 is half a unit of the 38th decimal and moves away from zero, while 4e-39 falls below the
  // half and gives a zero without a sign.
  EXPECT_EQ(Real(5e-39).Text(), "0.00000000000000000000000000000000000001");
  EXPECT_EQ(Real(-5e-39).Text(), "-0.00000000000000000000000000000000000001");
  EXPECT_EQ(Real(-4e-39).Text(), "0.00000000000000000000000000000000000000");
  EXPECT_EQ(Decimal::FromWhole(-42).Text(), "-42");
  // 1e38 has 39 digits and is still accepted, whereas 2e38 is refused in the next test.
  EXPECT_EQ(Real(1e38).ToReal(), 1e38);  // within the range
}

TEST(DecimalTest, NoValueIsHeldAtALimit) {
  // Beyond the range, or not finite: no decimal at all, never the largest
  // value or 0.
  const double beyond[] = {2e38,
                           -2e38,
                           1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::nan("")};
  for (double v : beyond) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(Decimal::FromReal(v).has_value());
  }
  // With 38 nines, doubling gives about 2e38 and dividing by 0.1 about 1e39, both out of range.
  // Subtracting the negated value is the same overflow reached through Minus. A zero divisor gives
  // no result whatever its scale.
  const Decimal big = Dec(std::string(38, '9'));
  EXPECT_FALSE(big.Plus(big).has_value());
  EXPECT_FALSE(big.Minus(Dec("-" + std::string(38, '9'))).has_value());
  EXPECT_FALSE(big.DividedRoundHalfAway(Dec("0.1"), 0).has_value());
  EXPECT_FALSE(Dec("1").DividedRoundHalfAway(Dec("0.00"), 2).has_value());
}

TEST(DecimalTest, ToRealIsCorrectlyRounded) {
  EXPECT_EQ(Dec("0.30000000000000004").ToReal(), 0.1 + 0.2);
  EXPECT_EQ(Dec("26.23").ToReal(), 26.23);
  EXPECT_EQ(Dec("-384.00").ToReal(), -384.0);
  EXPECT_FALSE(std::signbit(Dec("-0.0").ToReal()));
  // The 29 digits exceed what a double holds. The result must equal the literal, so the conversion
  // may round just once.
  EXPECT_EQ(Dec("12345678901234567890.123456789").ToReal(), 12345678901234567890.123456789);
}

TEST(DecimalTest, AddsSubtractsAndComparesAcrossScales) {
  // The taxable base: income text less the deduction texts, read back.
  const Decimal base = Diff(Diff(Dec("2500000.00"), Dec("200000")), Dec("0.10"));
  EXPECT_EQ(base.Text(), "2299999.90");
  EXPECT_EQ(Sum(Dec("0.1"), Dec("0.2")).Text(), "0.3");
  EXPECT_EQ(Diff(Dec("1.25"), Dec("1.25")).Text(), "0.00");
  EXPECT_TRUE(Diff(Dec("1.25"), Dec("1.25")).IsZero());
  EXPECT_EQ(Sum(Dec("-1"), Dec("0.001")).Text(), "-0.999");
  EXPECT_EQ(Diff(Dec("-5"), Dec("-7.5")).Sign(), 1);

  struct Case {
    const char* id;
    std::string a;
    std::string b;
    int order;  // -1 below, 0 equal, 1 above
  };
  // Equality goes by value, not by scale. In the last row a common scale would need 76 digits, so
  // the comparison must work without overflowing.
  const Case cases[] = {
      {"same value other scale", "384", "384.00", 0},
      {"zeros", "0", "-0.000", 0},
      {"cents", "0.01", "0.1", -1},
      {"negative whole part", "-1.5", "-1.25", -1},
      {"negative fraction", "-0.5", "0.25", -1},
      {"38 decimals", "0." + std::string(37, '0') + "1", "0", 1},
      {"big against small scale", std::string(38, '9'), "0." + std::string(38, '9'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Decimal a = Dec(c.a);
    const Decimal b = Dec(c.b);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a < b, c.order < 0);
    EXPECT_EQ(b<a, c.order> 0);
  }
}

TEST(DecimalTest, SumThatNoLongerFitsKeepsFewerDecimals) {
  // 38 whole digits plus 38 decimals cannot be held together: the sum keeps
  // its whole digits and gives up decimals.
  const Decimal big = Dec(std::string(37, '9'));
  const Decimal small = Dec("0.56" + std::string(36, '0'));
  const Decimal sum = Sum(big, small);
  EXPECT_EQ(sum.Text(), std::string(37, '9') + ".6");
  EXPECT_EQ(Diff(sum, small).Text(), std::string(37, '9') + ".0");
}

// The sign does not affect the direction: 2.675 and -2.675 both move away from zero. A result of
// zero drops its sign, missing decimals are filled with zeros, and a negative count of decimals
// acts as 0.
TEST(DecimalTest, RoundsHalvesAwayFromZero) {
  struct Case {
    const char* id;
    std::string_view value;
    int decimals;
    std::string rounded;
  };
  const Case cases[] = {
      {"half up", "2.675", 2, "2.68"},
      {"half of negative", "-2.675", 2, "-2.68"},
      {"below half", "2.6749999", 2, "2.67"},
      {"to whole", "32.70", 0, "33"},
      {"half to whole", "0.5", 0, "1"},
      {"negative half to whole", "-0.5", 0, "-1"},
      {"negative that rounds to zero", "-0.004", 2, "0.00"},
      {"carry", "9.995", 2, "10.00"},
      {"gains decimals", "384", 2, "384.00"},
      {"negative decimals are 0", "12.5", -3, "13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Decimal r = Dec(c.value).RoundHalfAway(c.decimals);
    EXPECT_EQ(r.Text(), c.rounded);
  }
  // Both doubles lie just below the half in binary. They round up because FromReal starts from
  // their shortest text, 2.675 and 1.005.
  EXPECT_EQ(Real(2.675).RoundHalfAway(2).Text(), "2.68");
  EXPECT_EQ(Real(1.005).RoundHalfAway(2).Text(), "1.01");
}

TEST(DecimalTest, DividesWithExactLongDivision) {
  struct Case {
    const char* id;
    std::string a;
    std::string b;
    int decimals;
    std::string quotient;
  };
  // Digits beyond the requested decimals still decide a half: 2.5000001 / 5 is 0.50000002 and
  // gives 1, while 2.4999999 / 5 is 0.49999998 and gives 0. Cutting the dividend first would lose
  // that difference.
  const Case cases[] = {
      {"base in UVT", "768", "2", 2, "384.00"},
      {"by the UVT value", "1234567", "47065", 2, "26.23"},
      {"cents by cents", "1234567.89", "47065.00", 2, "26.23"},
      {"half up", "1", "8", 2, "0.13"},
      {"half of negative", "-1", "8", 2, "-0.13"},
      {"negative divisor", "1", "-8", 2, "-0.13"},
      {"both negative", "-1", "-8", 2, "0.13"},
      {"just below half", "0.124999", "1", 2, "0.12"},
      {"to whole", "7", "2", 0, "4"},
      {"rounds to zero", "-0.001", "3", 2, "0.00"},
      {"divisor with many decimals", "10", "0.0003", 2, "33333.33"},
      {"many decimals dropped", "1.23456789", "1", 0, "1"},
      {"half in dropped decimals", "2.5000001", "5", 0, "1"},
      {"just below half dropped", "2.4999999", "5", 0, "0"},
      {"one third to 38 digits", "1", "3", 38, "0." + std::string(38, '3')},
      {"38-digit divisor", "1", std::string(38, '9'), 38, "0." + std::string(37, '0') + "1"},
      {"38-digit dividend", std::string(38, '9'), "3", 0, std::string(38, '3')},
      {"zero dividend", "0", "47065", 2, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Quotient(Dec(c.a), Dec(c.b), c.decimals), c.quotient);
  }
  // A quotient that would need more than 38 digits keeps fewer decimals.
  EXPECT_EQ(Quotient(Dec(std::string(36, '9')), Dec("0.01"), 2), std::string(36, '9') + "00");
}

// The text of units / 10^decimals ("-12345", 2 gives "-123.45").
std::string WithDecimals(std::int64_t units, int decimals) {
  const bool negative = units < 0;
  std::string digits = std::to_string(negative ? -units : units);
  const auto d = static_cast<std::size_t>(decimals);
  // Padding leaves at least one digit before the point: 5 units with 2 decimals become "005", then
  // "0.05".
  if (digits.size() <= d) digits.insert(0, d + 1 - digits.size(), '0');
  if (d > 0) digits.insert(digits.size() - d, ".");
  return (negative ? "-" : "") + digits;
}

TEST(DecimalTest, DivisionAgreesWithIntegerArithmetic) {
  // q = round(a * 10^d / b) computed directly in 128-bit integers.
  std::mt19937_64 gen(11);
  std::uniform_int_distribution<std::int64_t> values(-100000000000LL, 100000000000LL);
  std::uniform_int_distribution<int> decimals(0, 6);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t a = values(gen);
    // Odd rounds shrink the divisor to at most 10^6 in magnitude, which yields larger quotients
    // than the even rounds, where both operands have a similar size.
    std::int64_t b = values(gen) / (i % 2 == 0 ? 1 : 100000);
    // A divisor of zero would make the integer division below undefined.
    if (b == 0) b = 1;
    const int d = decimals(gen);
    __extension__ __int128 num = a;
    for (int k = 0; k < d; ++k) num *= 10;
    __extension__ __int128 den = b;
    // The sign is taken before both operands are made positive, so that the rounding works on
    // magnitudes and halves move away from zero.
    const bool negative = (num < 0) != (den < 0);
    if (num < 0) num = -num;
    if (den < 0) den = -den;
    __extension__ __int128 q = num / den;
    // For 1 / 8 with 2 decimals, 100 / 8 is 12 with remainder 4; twice 4 reaches 8, so q becomes
    // 13, meaning 0.13.
    if (2 * (num % den) >= den) ++q;
    if (negative) q = -q;
    // q fits in 64 bits here: |a| * 10^6 <= 10^17.
    const Decimal expected = Dec(WithDecimals(static_cast<std::int64_t>(q), d));
    const Decimal got =
        Decimal::FromWhole(a).DividedRoundHalfAway(Decimal::FromWhole(b), d).value_or(Decimal{});
    // These quotients have at most 18 digits, so no decimals may be given up and the scale must be
    // the one requested.
    ASSERT_EQ(got.Scale(), d);
    ASSERT_EQ(got.Text(), expected.Text()) << a << "/" << b << " to " << d;
  }
}

}  // namespace
}  // namespace srfsn::host
