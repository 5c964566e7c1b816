// Numbers as text and the decimal arithmetic of the host platform.
#include "host/text/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace srfsn::host {
namespace {

__extension__ using u128 = unsigned __int128;
__extension__ using i128 = __int128;

constexpr int kMaxScale = 38;
constexpr u128 kMaxUnits = (~u128{0}) >> 1;  // the largest positive __int128

u128 Pow10(int k) {
  u128 p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

u128 Abs(i128 v) {
  return v < 0 ? u128{0} - static_cast<u128>(v) : static_cast<u128>(v);
}

i128 Signed(bool negative, u128 magnitude) {
  const i128 m = static_cast<i128>(magnitude);
  return negative ? -m : m;
}

// A magnitude divided by 10^k, rounded half away from zero.
u128 DropDecimals(u128 magnitude, int k) {
  if (k <= 0) return magnitude;
  if (k > kMaxScale) return 0;  // 10^39 exceeds every magnitude held here
  const u128 p = Pow10(k);
  const u128 q = magnitude / p;
  const u128 r = magnitude % p;
  return r >= p - r ? q + 1 : q;
}

// A units value moved from one scale to another: exact when it gains
// decimals (nullopt when that does not fit), rounded half away from zero
// when it loses them.
std::optional<i128> Rescale(i128 units, int from, int to) {
  if (to < from) return Signed(units < 0, DropDecimals(Abs(units), from - to));
  const u128 p = Pow10(to - from);
  const u128 m = Abs(units);
  if (m != 0 && m > kMaxUnits / p) return std::nullopt;
  return Signed(units < 0, m * p);
}

// The parts of a text that is a number: "[ ]*[+-]?digits[.digits][ ]*".
struct NumberParts {
  bool negative = false;
  std::string_view int_digits;
  std::string_view frac_digits;
  std::string_view signed_body;  // the sign when "-", then the digits and the point
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool SplitNumber(std::string_view text, NumberParts* parts) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return false;
  const std::size_t end = text.find_last_not_of(' ');
  std::string_view s = text.substr(begin, end - begin + 1);
  std::string_view signed_body = s;
  if (s.front() == '+' || s.front() == '-') {
    parts->negative = s.front() == '-';
    s.remove_prefix(1);
    if (!parts->negative) signed_body = s;
  }
  const std::size_t point = s.find('.');
  const std::string_view int_digits = s.substr(0, point);
  const std::string_view frac_digits =
      point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  if (int_digits.empty() && frac_digits.empty()) return false;
  for (char c : int_digits) {
    if (!IsDigit(c)) return false;
  }
  for (char c : frac_digits) {
    if (!IsDigit(c)) return false;
  }
  parts->int_digits = int_digits;
  parts->frac_digits = frac_digits;
  parts->signed_body = signed_body;
  return true;
}

std::string_view StripLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

bool HasNonZero(std::string_view digits) {
  return digits.find_first_not_of('0') != digits.npos;
}

// The double of a number text whose digits are in signed_body, times 10^shift.
double ToDouble(const NumberParts& parts, int shift) {
  double v = 0;
  std::from_chars_result r{};
  if (shift == 0) {
    const char* first = parts.signed_body.data();
    r = std::from_chars(first, first + parts.signed_body.size(), v);
  } else {
    // Moving the decimal point is exact as an exponent of the decimal text;
    // from_chars then rounds the exact value once.
    std::string buffer(parts.signed_body);
    buffer += shift > 0 ? "e" : "e-";
    buffer += std::to_string(shift > 0 ? shift : -shift);
    r = std::from_chars(buffer.data(), buffer.data() + buffer.size(), v);
  }
  if (r.ec == std::errc::result_out_of_range) {
    if (!HasNonZero(parts.int_digits)) return 0.0;  // below the smallest double
    // Beyond the largest double: the correctly rounded value is an infinity.
    const double inf = std::numeric_limits<double>::infinity();
    return parts.negative ? -inf : inf;
  }
  if (r.ec != std::errc{}) return 0.0;
  return v + 0.0;  // no negative zero
}

struct Units {
  i128 units = 0;
  int scale = 0;
};

// The decimal of a sign, integer digits and decimal digits.  With exact set,
// digits that do not fit fail unless they are trailing zeros; otherwise they
// are rounded half away from zero.  Integer digits that do not fit fail.
std::optional<Units> BuildUnits(bool negative, std::string_view int_digits,
                                std::string_view frac_digits, bool exact) {
  int_digits = StripLeadingZeros(int_digits);
  if (int_digits.size() > static_cast<std::size_t>(kMaxScale) + 1) return std::nullopt;
  const std::size_t int_len = int_digits.size();
  std::size_t keep = frac_digits.size();
  const std::size_t room = int_len >= static_cast<std::size_t>(kMaxScale)
                               ? 0
                               : static_cast<std::size_t>(kMaxScale) - int_len;
  if (keep > room) keep = room;
  const std::string_view dropped = frac_digits.substr(keep);
  if (exact && HasNonZero(dropped)) return std::nullopt;
  u128 m = 0;
  auto push = [&m](char c) {
    const auto digit = static_cast<u128>(c - '0');
    if (m > (kMaxUnits - digit) / 10) return false;
    m = m * 10 + digit;
    return true;
  };
  for (char c : int_digits) {
    if (!push(c)) return std::nullopt;
  }
  for (char c : frac_digits.substr(0, keep)) {
    if (!push(c)) return std::nullopt;
  }
  if (!dropped.empty() && dropped.front() >= '5') {
    if (m == kMaxUnits) return std::nullopt;
    ++m;
  }
  return Units{Signed(negative, m), static_cast<int>(keep)};
}

constexpr std::size_t kRealTextSize = 400;  // 309 whole digits or 326 decimals at most

// The default text form of a REAL written into a buffer of kRealTextSize.
std::size_t WriteRealText(double v, char* buffer, std::size_t size) {
  if (!std::isfinite(v) || v == 0) {
    buffer[0] = '0';
    return 1;
  }
  // A whole number below 2^53 has exactly its integer's digits; writing the
  // integer is several times cheaper than finding the shortest digits.
  if (std::fabs(v) < 0x1p53 && v == std::trunc(v)) {
    const auto whole = std::to_chars(buffer, buffer + size, static_cast<std::int64_t>(v));
    return static_cast<std::size_t>(whole.ptr - buffer);
  }
  const auto r = std::to_chars(buffer, buffer + size, v, std::chars_format::fixed);
  if (r.ec != std::errc{}) {
    buffer[0] = '0';
    return 1;
  }
  return static_cast<std::size_t>(r.ptr - buffer);
}

}  // namespace

std::string RealText(double v) {
  std::string out;
  AppendRealText(out, v);
  return out;
}

void AppendRealText(std::string& out, double v) {
  std::array<char, kRealTextSize> buffer;  // written before it is read
  const std::size_t n = WriteRealText(v, buffer.data(), buffer.size());
  out.append(buffer.data(), n);
}

bool IsNumberText(std::string_view text) {
  NumberParts parts;
  return SplitNumber(text, &parts);
}

double ReadReal(std::string_view text) {
  NumberParts parts;
  if (!SplitNumber(text, &parts)) return 0.0;
  return ToDouble(parts, 0);
}

std::int32_t ReadWhole(std::string_view text) {
  NumberParts parts;
  if (!SplitNumber(text, &parts)) return 0;
  const std::string_view digits = StripLeadingZeros(parts.int_digits);
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  if (digits.size() > 10) return parts.negative ? static_cast<std::int32_t>(kMin) : kMax;
  std::int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  if (parts.negative) v = -v;
  if (v > kMax) v = kMax;
  if (v < kMin) v = kMin;
  return static_cast<std::int32_t>(v);
}

double ReadDividedBy100(std::string_view text) {
  NumberParts parts;
  if (!SplitNumber(text, &parts)) return 0.0;
  return ToDouble(parts, -2);
}

double ReadTimes100(std::string_view text) {
  NumberParts parts;
  if (!SplitNumber(text, &parts)) return 0.0;
  return ToDouble(parts, 2);
}

// ---------------------------------------------------------------- Decimal

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  NumberParts parts;
  if (!SplitNumber(text, &parts)) return std::nullopt;
  const auto u = BuildUnits(parts.negative, parts.int_digits, parts.frac_digits, true);
  if (!u) return std::nullopt;
  Decimal d;
  d.units_ = u->units;
  d.scale_ = u->scale;
  return d;
}

std::optional<Decimal> Decimal::FromReal(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  std::array<char, kRealTextSize> buffer;  // written before it is read
  const std::size_t n = WriteRealText(v, buffer.data(), buffer.size());
  NumberParts parts;
  if (!SplitNumber(std::string_view(buffer.data(), n), &parts)) return std::nullopt;
  // The plain text of a very small value has more decimals than fit: it is
  // rounded to the decimals that fit, which keeps every payroll figure whole.
  // A whole part that does not fit is beyond the range.
  const auto u = BuildUnits(parts.negative, parts.int_digits, parts.frac_digits, false);
  if (!u) return std::nullopt;
  Decimal d;
  d.units_ = u->units;
  d.scale_ = u->scale;
  return d;
}

Decimal Decimal::FromWhole(std::int64_t v) {
  Decimal d;
  d.units_ = v;
  return d;
}

double Decimal::ToReal() const {
  const std::string text = Text();
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{}) return 0.0;
  return v + 0.0;
}

std::string Decimal::Text() const {
  std::array<char, 48> digits{};
  std::size_t n = 0;
  u128 m = Abs(units_);
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  const auto scale = static_cast<std::size_t>(scale_);
  while (n <= scale) digits[n++] = '0';
  std::string out;
  out.reserve(n + 2);
  if (units_ < 0) out.push_back('-');
  for (std::size_t i = n; i-- > 0;) {
    out.push_back(digits[i]);
    if (i == scale && scale > 0) out.push_back('.');
  }
  return out;
}

std::optional<Decimal> Decimal::Plus(const Decimal& o) const {
  // Both at the larger scale; should that not fit, at fewer decimals.
  for (int scale = scale_ > o.scale_ ? scale_ : o.scale_; scale >= 0; --scale) {
    const auto a = Rescale(units_, scale_, scale);
    const auto b = Rescale(o.units_, o.scale_, scale);
    i128 sum = 0;
    if (a && b && !__builtin_add_overflow(*a, *b, &sum) &&
        sum != -static_cast<i128>(kMaxUnits) - 1) {
      Decimal d;
      d.units_ = sum;
      d.scale_ = scale;
      return d;
    }
  }
  return std::nullopt;  // beyond 10^38 even without decimals
}

std::optional<Decimal> Decimal::Minus(const Decimal& o) const {
  Decimal negated = o;
  negated.units_ = -o.units_;  // |units| never exceeds the largest __int128
  return Plus(negated);
}

namespace {

// -1, 0 or 1 as a is below, equal to or above b.
int Compare(i128 a, int sa, i128 b, int sb) {
  const u128 pa = Pow10(sa);
  const u128 pb = Pow10(sb);
  // Whole parts first (truncated toward zero), then the decimals brought to
  // the larger scale, which always fits because they are below one.
  const i128 wa = a / static_cast<i128>(pa);
  const i128 wb = b / static_cast<i128>(pb);
  if (wa != wb) return wa < wb ? -1 : 1;
  const int s = sa > sb ? sa : sb;
  const i128 fa = (a % static_cast<i128>(pa)) * static_cast<i128>(Pow10(s - sa));
  const i128 fb = (b % static_cast<i128>(pb)) * static_cast<i128>(Pow10(s - sb));
  if (fa != fb) return fa < fb ? -1 : 1;
  return 0;
}

}  // namespace

bool Decimal::operator==(const Decimal& o) const {
  return Compare(units_, scale_, o.units_, o.scale_) == 0;
}

bool Decimal::operator<(const Decimal& o) const {
  return Compare(units_, scale_, o.units_, o.scale_) < 0;
}

Decimal Decimal::RoundHalfAway(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxScale) decimals = kMaxScale;
  Decimal d = *this;
  const auto units = Rescale(units_, scale_, decimals);
  if (units) {  // gaining decimals may not fit: the value is kept as it is
    d.units_ = *units;
    d.scale_ = decimals;
  }
  return d;
}

std::optional<Decimal> Decimal::DividedRoundHalfAway(const Decimal& divisor, int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxScale) decimals = kMaxScale;
  Decimal result;
  result.scale_ = decimals;
  if (divisor.units_ == 0) return std::nullopt;
  if (units_ == 0) return result;
  const bool negative = (units_ < 0) != (divisor.units_ < 0);
  const u128 n = Abs(units_);
  const u128 den = Abs(divisor.units_);
  // (n / 10^s) / (den / 10^t) * 10^d = n * 10^(t + d - s) / den
  for (int d = decimals;; --d) {
    const int shift = divisor.scale_ + d - scale_;
    u128 q = 0;
    bool fits = true;
    if (shift >= 0) {
      // Long division of n followed by shift zeros; 10 r is formed by
      // additions below den, so nothing overflows.
      q = n / den;
      u128 r = n % den;
      fits = q <= kMaxUnits;
      for (int i = 0; i < shift && fits; ++i) {
        u128 rem = 0;
        unsigned digit = 0;
        for (int k = 0; k < 10; ++k) {
          rem += r;
          if (rem >= den) {
            rem -= den;
            ++digit;
          }
        }
        r = rem;
        if (q > (kMaxUnits - digit) / 10) {
          fits = false;
        } else {
          q = q * 10 + digit;
        }
      }
      if (fits && r >= den - r) {
        fits = q < kMaxUnits;
        ++q;
      }
    } else {
      // n / (den * 10^k): the whole quotient by den, then 10^k dropped with
      // the remainder only deciding whether the kept part is a half or more.
      const int k = -shift;
      const u128 q1 = n / den;
      if (k > kMaxScale) {
        q = 0;
      } else {
        const u128 p = Pow10(k);
        q = q1 / p;
        if (q1 % p >= p / 2) ++q;
      }
    }
    if (fits) {
      result.units_ = Signed(negative, q);
      result.scale_ = d;
      return result;
    }
    if (d == 0) return std::nullopt;  // beyond 10^38 even without decimals
  }
}

}  // namespace srfsn::host
