// Fuzz target: the readers of numbers as text and the default text form of
// a REAL.  Rules: a text that is no number reads as 0 everywhere; a number
// reads as the correctly rounded double of its digits (what strtod gives)
// and the same through the decimal reading; every result is finite; a
// finite REAL's text is a number that reads back as the same REAL.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/text/number.h"

namespace {

using namespace srfsn::host;

std::string Shown(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

void CheckText(std::string_view text) {
  const std::string t(text);
  const double real = ReadReal(text);
  const double by100 = ReadDividedBy100(text);
  const double times100 = ReadTimes100(text);
  const std::int32_t whole = ReadWhole(text);
  const std::optional<Decimal> decimal = Decimal::Parse(text);
  // A number beyond the range of a REAL reads as an infinity of its sign (the
  // computation then refuses it); never as a limit, never as NaN.
  FUZZ_CHECK(!std::isnan(real) && !std::isnan(by100) && !std::isnan(times100), t);
  if (!std::isfinite(real)) FUZZ_CHECK(IsNumberText(text), t);
  FUZZ_CHECK(!std::signbit(real) || real != 0, t);  // no negative zero
  if (!IsNumberText(text)) {
    FUZZ_CHECK(real == 0 && by100 == 0 && times100 == 0 && whole == 0, t);
    FUZZ_CHECK(!decimal.has_value(), t);
    return;
  }
  // The same digits read by the C library, where they are in its range.
  const std::size_t begin = t.find_first_not_of(' ');
  const std::string body = t.substr(begin, t.find_last_not_of(' ') - begin + 1);
  errno = 0;
  char* end = nullptr;
  const double expected = std::strtod(body.c_str(), &end);
  if (errno == ERANGE && std::isinf(expected) && end == body.c_str() + body.size())
    FUZZ_CHECK(real == expected, t + " -> " + Shown(real));
  if (errno == 0 && end == body.c_str() + body.size()) {
    FUZZ_CHECK(real == expected + 0.0, t + " -> " + Shown(real) + " != " + Shown(expected));
    if (std::fabs(expected) < 2147483647.0)
      FUZZ_CHECK(std::fabs(static_cast<double>(whole) - std::trunc(expected)) <= 1, t);
  }
  if (decimal) {
    FUZZ_CHECK(decimal->ToReal() == real, t + " -> " + Shown(decimal->ToReal()));
    const std::optional<Decimal> again = Decimal::Parse(decimal->Text());
    FUZZ_CHECK(again.has_value() && *again == *decimal, t + " -> " + decimal->Text());
  }
}

void CheckReal(double v) {
  const std::string text = RealText(v);
  FUZZ_CHECK(IsNumberText(text), Shown(v) + " -> " + text);
  if (!std::isfinite(v)) {
    FUZZ_CHECK(text == "0", Shown(v) + " -> " + text);
    return;
  }
  FUZZ_CHECK(ReadReal(text) == v + 0.0, Shown(v) + " -> " + text);
  const std::optional<Decimal> d = Decimal::FromReal(v);
  FUZZ_CHECK(!d || std::isfinite(d->ToReal()), Shown(v));
}

// The decimal arithmetic of the taxable base on two fuzzed decimals: a
// result beyond the range is reported (no value), never held at a limit; the
// sum does not depend on the order, a value less itself is 0, the order is
// total, and rounding moves a value by at most half a unit of the kept
// decimals.
void CheckArithmetic(std::string_view a_text, std::string_view b_text, int decimals) {
  const std::optional<Decimal> a = Decimal::Parse(a_text);
  const std::optional<Decimal> b = Decimal::Parse(b_text);
  if (!a || !b) return;
  const std::string where = a->Text() + " " + b->Text();
  const std::optional<Decimal> ab = a->Plus(*b);
  const std::optional<Decimal> ba = b->Plus(*a);
  FUZZ_CHECK(ab.has_value() == ba.has_value() && (!ab || *ab == *ba), where);
  const std::optional<Decimal> zero = a->Minus(*a);
  FUZZ_CHECK(zero && zero->IsZero(), where);
  FUZZ_CHECK((*a < *b) + (*b < *a) + (*a == *b) == 1, where);
  if (ab) FUZZ_CHECK(std::isfinite(ab->ToReal()), where);
  if (const std::optional<Decimal> diff = a->Minus(*b))
    FUZZ_CHECK(std::isfinite(diff->ToReal()), where);
  const Decimal rounded = a->RoundHalfAway(decimals);
  if (rounded.Scale() == decimals && a->Scale() > decimals) {
    const std::optional<Decimal> moved = *a < rounded ? rounded.Minus(*a) : a->Minus(rounded);
    const Decimal half =
        *Decimal::Parse("0." + std::string(static_cast<std::size_t>(decimals), '0') + "5");
    FUZZ_CHECK(moved && !(half < *moved), where + " -> " + rounded.Text());
  }
  if (!b->IsZero()) {
    if (const std::optional<Decimal> q = a->DividedRoundHalfAway(*b, decimals))
      FUZZ_CHECK(q->IsZero() || q->Sign() == a->Sign() * b->Sign(), where + " -> " + q->Text());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  srfsn::fuzz::Input in(data, size);
  CheckReal(in.Value<double>());
  const int decimals = in.Byte() % 40;
  const std::string_view a = in.Piece();
  const std::string_view b = in.Piece();
  CheckArithmetic(a, b, decimals);
  CheckText(a);
  CheckText(in.Rest());
  return 0;
}
