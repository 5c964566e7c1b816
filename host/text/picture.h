// Pictures: the display formats of the host platform.
//
// Number pictures "nW", "nW.D", "n-W.Db", "n0W" (upper or lower case n):
// W is the width in characters, D the decimals, "-" allows a leading minus
// sign, "b" shows a blank text when the rounded value is 0, a leading "0"
// pads with zeros instead of spaces and drops the thousands separators.
// A number is first taken as its default text form (RealText) and then
// rounded to D decimals, halves away from zero (2.675 gives 2.68); thousands
// separator ",", decimal point ".", right-aligned in W characters.  No figure
// is lost to a picture: a negative value keeps its "-" under any picture; a
// value too wide is written without separators and, when it is still too
// wide, as wide as it needs (also a value beyond the range of the decimal
// arithmetic: it is never held at a limit).  A value that rounds to 0 shows
// no "-".
//
// Text pictures "sW": the text cut or padded to W characters.
// Date picture "d6." (or "D6."): DD.MM.YYYY, blanks for the unset date 0.
// Time picture "t4.": HH.MM.SS, blanks for the unset time 0.
//
// Reading a formatted text back with its picture gives the rounded value; a
// blank text reads as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/text/number.h"

namespace srfsn::host {

struct Picture {
  enum class Kind { Number, Text, Date, Time };
  Kind kind = Kind::Number;
  int width = 0;
  int decimals = 0;
  bool minus = false;       // "-": leading minus sign
  bool blank_zero = false;  // "b": blank when the rounded value is 0
  bool zero_pad = false;    // "n03": leading zeros, no separators

  // Parses a picture text such as "n-14.2b"; an unknown picture is a
  // programming error and aborts.
  static Picture Parse(std::string_view text);
};

// Number pictures.
std::string Format(double v, std::string_view picture);
std::string Format(double v, const Picture& picture);
std::string Format(const Decimal& v, const Picture& picture);

// The text read back with a number picture: separators and spaces removed,
// a blank text is 0.
double Deformat(std::string_view text, std::string_view picture);
// The same in decimal; nullopt when the text is a number that the decimal
// arithmetic cannot hold (more than 38 whole digits).  The computation reads
// its report texts back with this one.
std::optional<Decimal> ReadBackDecimal(std::string_view text, std::string_view picture);
// For the report and the export, which only read texts the computation
// made (always held): ReadBackDecimal, 0 for a text it cannot hold.
Decimal DeformatDecimal(std::string_view text, std::string_view picture);

// Dates and times ("d6.", "t4.").
std::string FormatDate(std::int32_t day, std::string_view picture = "d6.");
std::string FormatTime(std::int32_t time, std::string_view picture = "t4.");
// DD.MM.YYYY back to a day number (0 for blanks or a text that is no date).
std::int32_t DeformatDate(std::string_view text);

// Text pictures ("s30").
std::string FormatText(std::string_view text, std::string_view picture);

}  // namespace srfsn::host
