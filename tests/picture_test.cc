/*
 * Fixes how a figure, date, time or text is laid out under a short picture such as "n-14.2b", and
 * how that layout is read back. The tests first pin down what each picture parses to, then the
 * exact text it produces, then the way back through a double and through a Decimal. The round trip
 * is the central rule: reading a formatted figure gives the value rounded to the picture's
 * decimals, and formatting that value again gives the same text. Date, time and text pictures are
 * checked at the end.
 */
#include "host/text/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "host/text/date.h"
#include "host/text/number.h"

namespace srfsn::host {
namespace {

// The number in a figure's picture is the whole column, with sign, separators, point and decimals
// inside it: "n-14.2b" is 14 characters, not 14 digits before two decimals. A leading zero is a
// flag and not part of the width, so "n03" is zero padding in 3. In "d6." and "t4." the digit is
// no width: such texts take 10 and 8 characters.
TEST(PictureTest, ParsesThePicturesOfTheReport) {
  struct Case {
    const char* id;
    std::string_view text;
    Picture::Kind kind;
    int width, decimals;
    bool minus, blank_zero, zero_pad;
  };
  using K = Picture::Kind;
  const Case cases[] = {
      {"whole", "n9", K::Number, 9, 0, false, false, false},
      {"upper case", "N15", K::Number, 15, 0, false, false, false},
      {"two decimals", "n13.2", K::Number, 13, 2, false, false, false},
      {"upper with decimals", "N5.2", K::Number, 5, 2, false, false, false},
      {"minus and blank", "n-14.2b", K::Number, 14, 2, true, true, false},
      {"blank", "n9.2b", K::Number, 9, 2, false, true, false},
      {"zero padded", "n03", K::Number, 3, 0, false, false, true},
      {"text", "s30", K::Text, 30, 0, false, false, false},
      {"one char text", "s1", K::Text, 1, 0, false, false, false},
      {"date", "d6.", K::Date, 10, 0, false, false, false},
      {"upper date", "D6.", K::Date, 10, 0, false, false, false},
      {"time", "t4.", K::Time, 8, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Picture p = Picture::Parse(c.text);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.decimals, c.decimals);
    EXPECT_EQ(p.minus, c.minus);
    EXPECT_EQ(p.blank_zero, c.blank_zero);
    EXPECT_EQ(p.zero_pad, c.zero_pad);
  }
}

// A picture that is only partly understood must stop the program, whether its width is missing
// ("n", "n-") or zero ("n0"), its decimals are missing ("n7.") or something follows it ("n7.2c").
// EXPECT_DEATH runs the call in a child process, so the loop goes on to the next text.
TEST(PictureDeathTest, UnknownPictureAborts) {
  for (std::string_view text : {"", "x9", "n", "n0", "n7.", "n7.2c", "s", "d5.", "t4.x", "n-"}) {
    SCOPED_TRACE(text);
    EXPECT_DEATH(Picture::Parse(text), "unknown picture");
  }
}

TEST(PictureTest, FormatsTheFiguresOfTheReport) {
  struct Case {
    const char* id;
    double v;
    std::string_view picture;
    std::string text;
  };
  // Rounding goes by the decimal text of the double and not by its binary value: 2.675 is stored
  // slightly below the half and still gives 2.68. Sign and blanking are decided after rounding, so
  // -0.004 with two decimals loses its minus, and is blank under "b". A negative figure shows its
  // sign even without "-" in the picture, and a value that is not finite is written as zero.
  const Case cases[] = {
      {"percentage before", 12.5, "n5.2", "12.50"},
      {"percentage after", 9.876, "n5.2", " 9.88"},
      {"held percentage", 22.1875, "n7.2", "  22.19"},
      {"half of cents from its text", 2.675, "n5.2", " 2.68"},
      {"half below in binary", 1.005, "n5.2", " 1.01"},
      {"blank zero", 0, "n-14.2b", "              "},
      {"zero with decimals", 0, "n15.2", "           0.00"},
      {"zero whole", 0, "n12", "           0"},
      {"to whole", 32.70, "n12", "          33"},
      {"cents dropped", 751.48, "n15", "            751"},
      {"separators", 1234567.891, "N15", "      1,234,568"},
      {"separators with cents", 1234567.891, "n15.2", "   1,234,567.89"},
      {"negative under minus", -1234.5, "n-14.2b", "     -1,234.50"},
      {"negative without minus", -5, "n12", "          -5"},
      {"negative rounds to zero", -0.004, "n7.2", "   0.00"},
      {"negative rounds to blank", -0.004, "n-14.2b", "              "},
      {"negative zero", -0.0, "n5.2", " 0.00"},
      {"small under blank", 0.004, "n9.2b", "         "},
      {"rounds up to a cent", 0.005, "n9.2b", "     0.01"},
      {"three digits", 999, "n9", "      999"},
      {"four digits", 1000, "n9", "    1,000"},
      {"zero padded", 1, "n03", "001"},
      {"zero padded rounds", 12.5, "n03", "013"},
      {"zero padded too wide", 734684, "n02", "734684"},
      {"zero padded negative", -5, "n03", "-05"},
      {"not finite", std::nan(""), "n7.2", "   0.00"},
      {"infinity", INFINITY, "n-14.2b", "              "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Format(c.v, c.picture), c.text);
  }
}

// A figure too wide for its column first gives up its separators and then overruns the width; its
// digits are never cut. In "n13.2", 100,000,000.00 would take 14 characters, so it is written in
// 12 and padded to 13.
TEST(PictureTest, NoFigureIsLostToANarrowPicture) {
  struct Case {
    const char* id;
    double v;
    std::string_view picture;
    std::string text;
  };
  const Case cases[] = {
      {"fits with separators", 99999999.99, "n13.2", "99,999,999.99"},
      // Without its separators the window total fits again in 13.
      {"drops separators", 100000000, "n13.2", " 100000000.00"},
      {"drops separators exactly", 1000000000, "n13.2", "1000000000.00"},
      {"drops separators to fit", 1234567, "n7", "1234567"},
      {"wider than needed", 123456789012.0, "n5", "123456789012"},
      {"negative too wide", -1234567.5, "n9.2", "-1234567.50"},
      {"negative with separators", -1234.5, "n9.2", "-1,234.50"},
      {"percentage over 100", 100.125, "n5.2", "100.13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string text = Format(c.v, c.picture);
    EXPECT_EQ(text, c.text);
    // The expected value takes its own way through Decimal. FromReal gives an empty result outside
    // the decimal range, so a case added here must stay within it.
    const Decimal rounded =
        Decimal::FromReal(c.v)->RoundHalfAway(Picture::Parse(c.picture).decimals);
    EXPECT_EQ(Deformat(text, c.picture), rounded.ToReal());
  }
}

TEST(PictureTest, AFigureBeyondTheDecimalRangeIsWrittenInFullAndNotReadBack) {
  // Never held at a limit: the whole digits of the value, as wide as needed.
  const double big = 1e40;
  const std::string digits = RealText(big);
  // A one and forty zeros: RealText writes no exponent here, so its text can serve as the expected
  // figure.
  ASSERT_EQ(digits.size(), 41u);
  const std::string text = Format(big, "n15");
  EXPECT_EQ(text, digits);  // too wide for separators
  EXPECT_EQ(Format(-big, "n-14.2b"), "-" + digits + ".00");
  EXPECT_EQ(Format(std::numeric_limits<double>::max(), "n15"),
            RealText(std::numeric_limits<double>::max()));
  // The decimal reading refuses it rather than giving 0.
  EXPECT_FALSE(ReadBackDecimal(text, "n15").has_value());
  EXPECT_TRUE(ReadBackDecimal("               ", "n15").has_value());
  // A text without a figure still reads as zero, so an empty result sets a figure out of range
  // apart from nothing written.
  EXPECT_TRUE(ReadBackDecimal("No", "n15")->IsZero());
  EXPECT_EQ(ReadBackDecimal(" 1,234.50", "n9.2")->Text(), "1234.50");
}

TEST(PictureTest, ReadingBackGivesTheRoundedValue) {
  // Every value is rounded through Decimal below, so each must lie in its range. 99999999.995 is
  // here for its carry: under "n13.2" it becomes 100000000.00, one digit longer, and drops its
  // separators.
  const double values[] = {0,
                           -0.0,
                           0.004,
                           -0.004,
                           0.005,
                           -0.005,
                           2.675,
                           -2.675,
                           1.005,
                           12.5,
                           9.876,
                           22.1875,
                           32.70,
                           -32.5,
                           751.48,
                           900.40,
                           999.995,
                           1234567.891,
                           -1234567.5,
                           99999999.995,
                           100000000,
                           1e15 + 0.5,
                           123456789012345.67,
                           0.1 + 0.2,
                           47065,
                           1e20,
                           -1e20,
                           5e-7};
  const std::string_view pictures[] = {"n5.2",    "N5.2",  "n7.2", "n9",    "n10",
                                       "n12",     "n13.2", "n15",  "N15",   "n15.2",
                                       "n-14.2b", "n9.2b", "n03",  "n10.2", "n13"};
  for (std::string_view picture : pictures) {
    const Picture p = Picture::Parse(picture);
    for (double v : values) {
      SCOPED_TRACE(std::string(picture) + " " + RealText(v));
      const std::string text = Format(v, picture);
      // The width is a minimum: short figures are padded to it, long ones pass it.
      EXPECT_GE(text.size(), static_cast<std::size_t>(p.width));
      const Decimal rounded = Decimal::FromReal(v)->RoundHalfAway(p.decimals);
      EXPECT_EQ(Deformat(text, picture), rounded.ToReal());
      // Stricter than the comparison of doubles above: near 1e20 neighbouring doubles lie 16384
      // apart, so a wrong last digit would not show there.
      EXPECT_TRUE(DeformatDecimal(text, picture) == rounded);
      // Formatting the text read back gives the same text again.
      EXPECT_EQ(Format(Deformat(text, picture), picture), text);
      EXPECT_EQ(Format(DeformatDecimal(text, picture), p), text);
      // Covers -0.0 and values such as -0.004 that round to zero, which must not come out as
      // "-0.00".
      if (rounded.IsZero()) {
        EXPECT_EQ(text.find('-'), std::string::npos);
      }
    }
  }
}

TEST(PictureTest, ReadingBackBlanksAndOtherTexts) {
  EXPECT_EQ(Deformat("              ", "n-14.2b"), 0.0);
  EXPECT_EQ(Deformat("", "n7.2"), 0.0);
  EXPECT_EQ(Deformat("      1,234,568", "N15"), 1234568.0);
  EXPECT_EQ(Deformat("  -1,234.50", "n-14.2b"), -1234.5);
  EXPECT_EQ(Deformat("No", "n7.2"), 0.0);
  // The Decimal takes its decimals from the picture, even for a blank.
  EXPECT_EQ(DeformatDecimal("              ", "n-14.2b").Text(), "0.00");
  EXPECT_EQ(DeformatDecimal("   1,234,567.89", "n15.2").Text(), "1234567.89");
  EXPECT_EQ(DeformatDecimal("          33", "n12").Text(), "33");
  // A long text is read whole too.
  const std::string long_text = std::string(200, ' ') + "1,000.25";
  // 208 characters under a picture of 13: the width does not limit what is read.
  EXPECT_EQ(Deformat(long_text, "n13.2"), 1000.25);
}

// The output starts from the held text, not from the value, so what the first picture rounded away
// stays lost: 3456789.4 held under "n15" is 3,456,789 and leaves under "n15.2" with .00, not .40.
// The double and the Decimal path must agree.
TEST(PictureTest, ExportRowRewritesWithTheOutputPicture) {
  struct Case {
    const char* id;
    double v;
    std::string_view held;
    std::string_view output;
    std::string written;
  };
  const Case cases[] = {
      {"income loses its cents", 2345678.56, "n13.2", "n13", "    2,345,679"},
      {"monthly base gains decimals", 3456789.4, "n15", "n15.2", "   3,456,789.00"},
      {"blank base in UVT", 0, "n-14.2b", "n15.2", "           0.00"},
      {"base in UVT", 26.23, "n-14.2b", "n15.2", "          26.23"},
      {"percentage", 9.876, "n7.2", "n5.2", " 9.88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string held = Format(c.v, c.held);
    EXPECT_EQ(Format(Deformat(held, c.held), c.output), c.written);
    EXPECT_EQ(Format(DeformatDecimal(held, c.held), Picture::Parse(c.output)), c.written);
  }
}

// Day 1 is 01.01.0001, and 0 means no date in both directions: it formats as blanks, and blanks,
// impossible days and other layouts read as 0. Spaces around a date are accepted, a one-digit day
// is not.
TEST(PictureTest, DatesAndTimes) {
  EXPECT_EQ(FormatDate(734684), "30.06.2012");
  EXPECT_EQ(FormatDate(DayNumber(2024, 1, 5), "D6."), "05.01.2024");
  EXPECT_EQ(FormatDate(1), "01.01.0001");
  EXPECT_EQ(FormatDate(0), "          ");
  EXPECT_EQ(FormatDate(-3), "          ");
  EXPECT_EQ(DeformatDate("30.06.2012"), 734684);
  EXPECT_EQ(DeformatDate(" 29.02.2000 "), DayNumber(2000, 2, 29));
  EXPECT_EQ(DeformatDate("          "), 0);
  EXPECT_EQ(DeformatDate("29.02.2023"), 0);
  EXPECT_EQ(DeformatDate("2012-06-30"), 0);
  EXPECT_EQ(DeformatDate("3.06.2012"), 0);
  EXPECT_EQ(Deformat(FormatDate(734684), "d6."), 734684.0);
  // Steps of 997 days sample the calendar up to the end of the year 9999, landing on varied days
  // and months.
  for (std::int32_t day = 1; day < 3652059; day += 997) {
    ASSERT_EQ(DeformatDate(FormatDate(day)), day);
  }

  // Midnight is 1, which leaves 0 free to mean no time.
  EXPECT_EQ(FormatTime(1), "00.00.00");
  EXPECT_EQ(FormatTime(TimeValue(13, 5, 9)), "13.05.09");
  EXPECT_EQ(FormatTime(TimeValue(23, 59, 59)), "23.59.59");
  EXPECT_EQ(FormatTime(0), "        ");
  EXPECT_EQ(Deformat("13.05.09", "t4."), TimeValue(13, 5, 9));
  EXPECT_EQ(Deformat("        ", "t4."), 0.0);
}

// Texts are padded on the right and, unlike figures, cut at the width.
TEST(PictureTest, Texts) {
  EXPECT_EQ(FormatText("AG", "s4"), "AG  ");
  EXPECT_EQ(FormatText("PEREZ GOMEZ JUAN", "s12"), "PEREZ GOMEZ ");
  // The width counts characters, not bytes: the three kept here take four bytes in UTF-8. The
  // literal is split because the "a" would otherwise be read as part of the hex escape.
  EXPECT_EQ(FormatText("Pe\xC3\xB1"
                       "a",
                       "s3"),
            "Pe\xC3\xB1");
  EXPECT_EQ(FormatText("", "s2"), "  ");
}

}  // namespace
}  // namespace srfsn::host
