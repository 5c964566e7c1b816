/*
 * Checks the text helpers on UTF-8 strings: cutting, padding, trimming, changing case, comparing
 * codes and replacing characters that do not belong in a line or a file name. Widths are counted
 * in characters, not bytes, so most tables mix ASCII with characters of two, three or four bytes.
 * Bytes that form no valid character must survive a cut unchanged. The cases are independent and
 * share only the accented name declared at the top.
 */
#include "host/text/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace srfsn::host {
namespace {

// "José Peña" has 9 characters in 11 bytes.
constexpr std::string_view kName =
    "Jos\xC3\xA9 Pe\xC3\xB1"
    "a";

TEST(TextTest, CountsCutsAndPadsByCharacters) {
  struct Case {
    const char* id;
    std::string_view text;
    std::size_t n;
    std::string cut;
    std::string fixed;
  };
  // The name already takes 11 bytes but has 9 characters, so a width of 11 still adds two spaces.
  // A cut at 4 keeps both bytes of the accented letter, and a cut at 3 drops both.
  const Case cases[] = {
      {"ascii shorter", "AB", 4, "AB", "AB  "},
      {"ascii longer", "ABCDEF", 3, "ABC", "ABC"},
      {"cut after accent", kName, 4, "Jos\xC3\xA9", "Jos\xC3\xA9"},
      {"cut before accent", kName, 3, "Jos", "Jos"},
      {"whole name padded", kName, 11, std::string(kName), std::string(kName) + "  "},
      {"three-byte euro",
       "\xE2\x82\xAC"
       "1",
       1, "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"four-byte char", "\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"zero width", "abc", 0, "", ""},
      {"empty", "", 2, "", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Cut(c.text, c.n), c.cut);
    EXPECT_EQ(Fixed(c.text, c.n), c.fixed);
    EXPECT_EQ(CharCount(Fixed(c.text, c.n)), c.n);
  }
  EXPECT_EQ(CharCount(kName), 9u);
}

TEST(TextTest, BrokenUtf8NeverSplitsOrLosesBytes) {
  // A lead byte without its continuation, and a stray continuation byte,
  // each count as one character of their own.
  const std::string truncated = "a\xC3";
  EXPECT_EQ(CharCount(truncated), 2u);
  EXPECT_EQ(Cut(truncated, 2), truncated);
  const std::string stray = "\xA9z";
  EXPECT_EQ(CharCount(stray), 2u);
  EXPECT_EQ(Cut(stray, 1), "\xA9");
  // A lead byte followed by ASCII does not swallow the ASCII.
  EXPECT_EQ(Cut("\xE2x\xC3\xB1", 2), "\xE2x");
}

TEST(TextTest, TrimsAndBlanks) {
  EXPECT_EQ(Clip("AG  "), "AG");
  EXPECT_EQ(Clip("  "), "");
  EXPECT_EQ(Clip(" A B "), " A B");
  EXPECT_EQ(LeftTrim("  A B "), "A B ");
  EXPECT_EQ(LeftTrim("   "), "");
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  // Only spaces count as blank; a tab makes the text non-blank.
  EXPECT_FALSE(IsBlank(" \t"));
  EXPECT_FALSE(IsBlank("No"));
}

TEST(TextTest, UpperCasesAsciiAndSpanishLetters) {
  EXPECT_EQ(Upper("archivo"), "ARCHIVO");
  EXPECT_EQ(Upper("\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xBC\xC3\xB1"),
            "\xC3\x81\xC3\x89\xC3\x8D\xC3\x93\xC3\x9A\xC3\x9C\xC3\x91");
  // The literals are split because a hex escape takes in every hex digit after it: without the
  // break, the letter a would become part of the \xB1 escape.
  EXPECT_EQ(Upper("Pe\xC3\xB1"
                  "a 1-x"),
            "PE\xC3\x91"
            "A 1-X");
  // Other characters, capitals included, are kept as they are.
  EXPECT_EQ(Upper("\xC3\x91\xC3\xA7\xE2\x82\xAC{"), "\xC3\x91\xC3\xA7\xE2\x82\xAC{");
}

TEST(TextTest, ComparesCodes) {
  struct Case {
    const char* id;
    std::string_view a;
    std::string_view b;
    bool same;
    bool same_no_case;
  };
  // Trailing spaces are ignored on both sides, while a leading one makes a different code. The
  // comparison without case must also fold the accented letters, as Upper does.
  const Case cases[] = {
      {"trailing spaces", "AG  ", "AG", true, true},
      {"leading space matters", " AG", "AG", false, false},
      {"case", "Archivo", "ARCHIVO", false, true},
      {"accented case",
       "pe\xC3\xB1"
       "a ",
       "PE\xC3\x91"
       "A",
       false, true},
      {"different", "AG", "AH", false, false},
      {"both blank", "  ", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SameCode(c.a, c.b), c.same);
    EXPECT_EQ(SameCodeNoCase(c.a, c.b), c.same_no_case);
  }
}

TEST(TextTest, ControlsBecomeSpaces) {
  EXPECT_EQ(ControlsToSpaces("PEREZ\nJUAN\t\r"), "PEREZ JUAN  ");
  // The length is given because the text holds a NUL, where a view built from the bare literal
  // would end.
  EXPECT_EQ(ControlsToSpaces(std::string_view("a\0b\x7F", 4)), "a b ");
  // A C1 control and a line separator are one character each.
  EXPECT_EQ(ControlsToSpaces("a\xC2\x85"
                             "b\xE2\x80\xA8"
                             "c"),
            "a b c");
  EXPECT_EQ(ControlsToSpaces(kName), kName);
}

TEST(TextTest, SafeFileNamePartKeepsNameInItsDirectory) {
  struct Case {
    const char* id;
    std::string_view in;
    std::string out;
  };
  // Dots are kept, so it is the replaced slashes that leave "../etc/passwd" as one name,
  // ".._etc_passwd". A character of several bytes gives one underscore.
  const Case cases[] = {
      {"plain", "jperez_01.x-y", "jperez_01.x-y"},   {"slashes", "../etc/passwd", ".._etc_passwd"},
      {"accent is one char", "Jos\xC3\xA9", "Jos_"}, {"spaces and backslash", "a b\\c", "a_b_c"},
      {"four-byte char", "\xF0\x9F\x98\x80", "_"},   {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SafeFileNamePart(c.in), c.out);
  }
}

}  // namespace
}  // namespace srfsn::host
