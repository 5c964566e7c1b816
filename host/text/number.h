// Numbers as text, and the decimal arithmetic of the host platform.
//
// A REAL is a double.  Its default text form is the shortest decimal text
// that reads back as the same double, in plain notation ("12", "0.1",
// "-3.25"; negative zero is "0").  A text is a number when it is optional
// surrounding spaces, an optional sign and digits with at most one decimal
// point ("5." and ".5" are numbers, "1e3" and "1,000" are not); any other
// text reads as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace srfsn::host {

// Default text form of a REAL.  A value that is not finite has no text form;
// the computation never lets one reach a text (it is written as "0").
std::string RealText(double v);
// The same, added at the end of out.
void AppendRealText(std::string& out, double v);

// True when the text is a number under the host's reading.
bool IsNumberText(std::string_view text);

// The text read as a REAL (0 when it is not a number).  Correctly rounded: a
// number beyond the range of a REAL reads as an infinity of its sign, which
// every reader of stored or configured figures refuses as not finite.
double ReadReal(std::string_view text);

// The text read as a whole number, truncated toward zero, held to the range
// of a LONG (0 when it is not a number).
std::int32_t ReadWhole(std::string_view text);

// The text read as a decimal number and divided (multiplied) by 100 in
// decimal before it becomes a REAL ("12.5" gives 0.125 exactly as the
// double nearest to 0.125).
double ReadDividedBy100(std::string_view text);
double ReadTimes100(std::string_view text);

// A signed decimal number with a fixed number of decimals, for the few
// figures that the system computes in decimal: the taxable base from the
// report texts and the base in UVT.  Exact for the magnitudes of payroll
// figures (up to 38 significant digits).  Nothing is ever held at a limit:
// a value or a result beyond the range (a whole part of more than 38
// digits) is no Decimal at all (nullopt), and the caller reports it.
class Decimal {
 public:
  Decimal() = default;

  // The text under the host's reading of numbers; nullopt when it is not a
  // number or does not fit.
  static std::optional<Decimal> Parse(std::string_view text);
  // The REAL taken as its default text form; nullopt when it is not finite
  // or its whole part is beyond the range.
  static std::optional<Decimal> FromReal(double v);
  static Decimal FromWhole(std::int64_t v);

  double ToReal() const;
  // Plain text with exactly Scale() decimals ("-12.50").
  std::string Text() const;

  int Scale() const { return scale_; }
  bool IsZero() const { return units_ == 0; }
  int Sign() const { return units_ < 0 ? -1 : (units_ > 0 ? 1 : 0); }

  // Sum and difference, at the larger scale of the two (at fewer decimals
  // when that does not fit); nullopt when the whole part is beyond the range.
  std::optional<Decimal> Plus(const Decimal& o) const;
  std::optional<Decimal> Minus(const Decimal& o) const;
  bool operator==(const Decimal& o) const;
  bool operator<(const Decimal& o) const;

  // Rounded to the given number of decimals, halves away from zero.
  Decimal RoundHalfAway(int decimals) const;
  // This divided by the divisor, rounded to the given number of decimals,
  // halves away from zero (at fewer decimals when the quotient does not fit
  // with them); nullopt for a zero divisor or a quotient beyond the range.
  std::optional<Decimal> DividedRoundHalfAway(const Decimal& divisor, int decimals) const;

 private:
  __extension__ __int128 units_ = 0;  // the value times 10^scale_ (GNU 128-bit integer)
  int scale_ = 0;                     // number of decimals
};

}  // namespace srfsn::host
