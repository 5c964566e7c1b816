// Pictures: the display formats of the host platform.
#include "host/text/picture.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/text/date.h"
#include "host/text/number.h"
#include "host/text/text.h"

namespace srfsn::host {
namespace {

constexpr int kMaxWidth = 255;
constexpr int kMaxDecimals = 30;
constexpr int kDateWidth = 10;  // DD.MM.YYYY
constexpr int kTimeWidth = 8;   // HH.MM.SS

[[noreturn]] void UnknownPicture(std::string_view text) {
  std::fprintf(stderr, "srfsn: unknown picture \"%.*s\"\n", static_cast<int>(text.size()),
               text.data());
  std::abort();
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits of the whole part with "," every three digits from the right.
void AppendGrouped(std::string_view digits, bool separators, std::string* out) {
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (separators && i > 0 && (digits.size() - i) % 3 == 0) out->push_back(',');
    out->push_back(digits[i]);
  }
}

std::string RightAligned(const std::string& body, int width) {
  const auto w = static_cast<std::size_t>(width);
  if (body.size() >= w) return body;
  return std::string(w - body.size(), ' ') + body;
}

// A plain number text already rounded to the picture's decimals or fewer
// ("-1234.5"; a zero has no sign) laid out under the picture.
std::string FormatDigits(std::string_view s, const Picture& p) {
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  const auto want_decimals = static_cast<std::size_t>(p.decimals);

  auto build = [&](bool separators) {
    std::string body;
    body.reserve(whole.size() * 4 / 3 + want_decimals + 3);
    if (negative) body.push_back('-');
    AppendGrouped(whole, separators, &body);
    if (want_decimals > 0) {
      body.push_back('.');
      for (std::size_t i = 0; i < want_decimals; ++i)
        body.push_back(i < decimals.size() ? decimals[i] : '0');
    }
    return body;
  };
  const auto width = static_cast<std::size_t>(p.width);
  if (p.zero_pad) {
    const std::string body = build(false);
    if (body.size() >= width) return body;
    const std::size_t digits_from = negative ? 1 : 0;
    std::string out(width, '0');
    if (negative) out[0] = '-';
    out.replace(width - (body.size() - digits_from), body.size() - digits_from, body, digits_from);
    return out;
  }
  // No figure is lost: too wide with separators, then without them, then as
  // wide as the value needs.
  std::string body = build(true);
  if (body.size() > width) body = build(false);
  return RightAligned(body, p.width);
}

std::string FormatNumber(const Decimal& v, const Picture& p) {
  const Decimal rounded = v.RoundHalfAway(p.decimals);
  if (rounded.IsZero() && p.blank_zero) return std::string(static_cast<std::size_t>(p.width), ' ');
  return FormatDigits(rounded.Text(), p);
}

// A REAL under a number picture.  One beyond the range of the decimal
// arithmetic is a whole number (every double above 2^53 is), so its default
// text form is already rounded to any number of decimals: it is laid out
// from that text, never held at a limit.  A value that is not finite has no
// text; the computation never formats one (it shows as 0).
std::string FormatReal(double v, const Picture& p) {
  if (const std::optional<Decimal> d = Decimal::FromReal(v)) return FormatNumber(*d, p);
  if (std::isfinite(v)) return FormatDigits(RealText(v), p);
  return FormatNumber(Decimal{}, p);
}

std::string LaidOutDay(std::int32_t day);

std::string FormatDay(std::int32_t day) {
  if (day <= 0) return std::string(kDateWidth, ' ');
  // A run lays out the same few days (its windows) again and again: the
  // last ones are kept.
  struct Recent {
    std::array<std::int32_t, 8> days{};
    std::array<std::string, 8> texts;
    std::size_t next = 0;
  };
  thread_local Recent recent;
  for (std::size_t i = 0; i < recent.days.size(); ++i)
    if (recent.days[i] == day) return recent.texts[i];
  std::string text = LaidOutDay(day);
  recent.days[recent.next] = day;
  recent.texts[recent.next] = text;
  recent.next = (recent.next + 1) % recent.days.size();
  return text;
}

std::string LaidOutDay(std::int32_t day) {
  // The ISO text is YYYY-MM-DD (a year beyond 9999 has more digits).
  const std::string iso = IsoDate(day);
  const std::size_t year_len = iso.size() - 6;
  std::string out;
  out.reserve(iso.size());
  out.append(iso, year_len + 4, 2);
  out.push_back('.');
  out.append(iso, year_len + 1, 2);
  out.push_back('.');
  out.append(iso, 0, year_len);
  return out;
}

void AppendTwo(std::string* out, std::int32_t v) {
  if (v < 10) out->push_back('0');
  out->append(std::to_string(v));
}

std::string FormatClock(std::int32_t time) {
  if (time <= 0) return std::string(kTimeWidth, ' ');
  const std::int32_t seconds = time - 1;
  std::string out;
  out.reserve(kTimeWidth);
  AppendTwo(&out, seconds / 3600);
  out.push_back('.');
  AppendTwo(&out, seconds / 60 % 60);
  out.push_back('.');
  AppendTwo(&out, seconds % 60);
  return out;
}

// A value under any picture: a date or time picture takes it as a day
// number or time value, a text picture as its default text form.
std::string FormatValue(double v, const Picture& p) {
  switch (p.kind) {
    case Picture::Kind::Number:
      return FormatReal(v, p);
    case Picture::Kind::Text:
      return Fixed(RealText(v), static_cast<std::size_t>(p.width));
    case Picture::Kind::Date:
      return FormatDay(WholeDay(v));
    case Picture::Kind::Time:
      return FormatClock(WholeDay(v));
  }
  return {};
}

std::string_view Trimmed(std::string_view s) {
  return Clip(LeftTrim(s));
}

// Two digits, a point, two digits, a point and the rest: "DD.MM.YYYY" or
// "HH.MM.SS"; false when the text has another shape.
bool SplitDotted(std::string_view s, std::size_t last_len, int* a, int* b, int* c) {
  if (s.size() != 6 + last_len || s[2] != '.' || s[5] != '.') return false;
  const std::string_view parts[3] = {s.substr(0, 2), s.substr(3, 2), s.substr(6)};
  int* outs[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    for (char ch : parts[k]) {
      if (!IsDigit(ch)) return false;
      v = v * 10 + (ch - '0');
    }
    *outs[k] = v;
  }
  return true;
}

std::int32_t DeformatClock(std::string_view text) {
  const std::string_view s = Trimmed(text);
  int h = 0;
  int m = 0;
  int sec = 0;
  if (!SplitDotted(s, 2, &h, &m, &sec) || m > 59 || sec > 59) return 0;
  return TimeValue(h, m, sec);
}

// The text without spaces and thousands separators.
template <typename Read>
auto ReadCleaned(std::string_view text, Read read) {
  std::array<char, 96> small{};
  std::string large;
  char* out = small.data();
  if (text.size() > small.size()) {
    large.resize(text.size());
    out = large.data();
  }
  std::size_t n = 0;
  for (char c : text) {
    if (c != ' ' && c != ',') out[n++] = c;
  }
  return read(std::string_view(out, n));
}

}  // namespace

Picture Picture::Parse(std::string_view text) {
  Picture p;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  auto number = [&](int* out) {
    const std::size_t start = i;
    int v = 0;
    while (IsDigit(at(i))) {
      v = v * 10 + (at(i) - '0');
      if (v > kMaxWidth) UnknownPicture(text);
      ++i;
    }
    *out = v;
    return i > start;
  };
  switch (at(i++)) {
    case 'n':
    case 'N':
      p.kind = Kind::Number;
      if (at(i) == '-') {
        p.minus = true;
        ++i;
      }
      if (at(i) == '0' && IsDigit(at(i + 1))) {
        p.zero_pad = true;
        ++i;
      }
      if (!number(&p.width) || p.width == 0) UnknownPicture(text);
      if (at(i) == '.') {
        ++i;
        if (!number(&p.decimals) || p.decimals > kMaxDecimals) UnknownPicture(text);
      }
      if (at(i) == 'b' || at(i) == 'B') {
        p.blank_zero = true;
        ++i;
      }
      break;
    case 's':
    case 'S':
      p.kind = Kind::Text;
      if (!number(&p.width)) UnknownPicture(text);
      break;
    case 'd':
    case 'D':
      p.kind = Kind::Date;
      p.width = kDateWidth;
      if (at(i++) != '6') UnknownPicture(text);
      if (at(i) == '.') ++i;
      break;
    case 't':
    case 'T':
      p.kind = Kind::Time;
      p.width = kTimeWidth;
      if (at(i++) != '4') UnknownPicture(text);
      if (at(i) == '.') ++i;
      break;
    default:
      UnknownPicture(text);
  }
  if (i != text.size()) UnknownPicture(text);
  return p;
}

std::string Format(double v, std::string_view picture) {
  return FormatValue(v, Picture::Parse(picture));
}

std::string Format(double v, const Picture& picture) {
  return FormatValue(v, picture);
}

std::string Format(const Decimal& v, const Picture& picture) {
  if (picture.kind == Picture::Kind::Number) return FormatNumber(v, picture);
  return FormatValue(v.ToReal(), picture);
}

double Deformat(std::string_view text, std::string_view picture) {
  const Picture p = Picture::Parse(picture);
  switch (p.kind) {
    case Picture::Kind::Date:
      return DeformatDate(text);
    case Picture::Kind::Time:
      return DeformatClock(text);
    case Picture::Kind::Number:
    case Picture::Kind::Text:
      break;
  }
  return ReadCleaned(text, [](std::string_view s) { return ReadReal(s); });
}

std::optional<Decimal> ReadBackDecimal(std::string_view text, std::string_view picture) {
  const Picture p = Picture::Parse(picture);
  Decimal v;
  switch (p.kind) {
    case Picture::Kind::Date:
      v = Decimal::FromWhole(DeformatDate(text));
      break;
    case Picture::Kind::Time:
      v = Decimal::FromWhole(DeformatClock(text));
      break;
    case Picture::Kind::Number:
    case Picture::Kind::Text: {
      // A blank text and a text that is no number read as 0; a number that
      // the decimal arithmetic cannot hold reads as none.
      bool beyond = false;
      v = ReadCleaned(text, [&beyond](std::string_view s) {
        if (!IsNumberText(s)) return Decimal{};
        const std::optional<Decimal> d = Decimal::Parse(s);
        beyond = !d.has_value();
        return d.value_or(Decimal{});
      });
      if (beyond) return std::nullopt;
      break;
    }
  }
  // At least the picture's decimals, so that its text shows them ("0.00").
  return v.Scale() < p.decimals ? v.RoundHalfAway(p.decimals) : v;
}

Decimal DeformatDecimal(std::string_view text, std::string_view picture) {
  return ReadBackDecimal(text, picture).value_or(Decimal{});
}

std::string FormatDate(std::int32_t day, std::string_view picture) {
  // Every date picture lays the day out the same way; the usual one is not
  // parsed again for each date.
  if (picture == "d6.") return FormatDay(day);
  return FormatValue(day, Picture::Parse(picture));
}

std::string FormatTime(std::int32_t time, std::string_view picture) {
  return FormatValue(time, Picture::Parse(picture));
}

std::int32_t DeformatDate(std::string_view text) {
  const std::string_view s = Trimmed(text);
  int day = 0;
  int month = 0;
  int year = 0;
  if (!SplitDotted(s, 4, &day, &month, &year)) return 0;
  // Validated through the ISO reading, which knows the month lengths.
  char iso[11] = {};
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
  return ParseIsoDate(iso).value_or(0);
}

std::string FormatText(std::string_view text, std::string_view picture) {
  const Picture p = Picture::Parse(picture);
  if (p.kind == Picture::Kind::Text) return Fixed(text, static_cast<std::size_t>(p.width));
  return FormatValue(ReadReal(text), p);
}

}  // namespace srfsn::host
