// Fixed-width texts of the host platform, counted in UTF-8 characters.
#include "host/text/text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace srfsn::host {
namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0U) == 0x80U;
}

// Length in bytes of the character that starts at s[i].  A valid lead byte
// takes its continuation bytes with it (as many as are really there); a stray
// continuation byte or an invalid lead byte is a character of its own, so
// that every byte belongs to exactly one character.
std::size_t CharLength(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t want = 1;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    want = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    want = 3;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    want = 4;
  }
  std::size_t len = 1;
  while (len < want && i + len < s.size() &&
         IsContinuation(static_cast<unsigned char>(s[i + len]))) {
    ++len;
  }
  return len;
}

// Byte length of the first n characters of s.
std::size_t PrefixBytes(std::string_view s, std::size_t n, std::size_t* chars) {
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < s.size() && count < n) {
    i += CharLength(s, i);
    ++count;
  }
  if (chars != nullptr) *chars = count;
  return i;
}

bool IsFileNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::size_t CharCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) ++count;
  return count;
}

std::string Cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, PrefixBytes(s, n, nullptr)));
}

std::string Fixed(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  const std::size_t bytes = PrefixBytes(s, n, &chars);
  std::string out;
  out.reserve(bytes + (n - chars));
  out.append(s.substr(0, bytes));
  out.append(n - chars, ' ');
  return out;
}

std::string_view Clip(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string_view LeftTrim(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(' ');
  return begin == std::string_view::npos ? std::string_view{} : s.substr(begin);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    } else if (static_cast<unsigned char>(c) == 0xC3U && i + 1 < out.size()) {
      // á é í ó ú ü ñ are C3 A1, A9, AD, B3, BA, BC, B1; their capitals
      // are the same second byte less 0x20.
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next == 0xA1U || next == 0xA9U || next == 0xADU || next == 0xB3U || next == 0xBAU ||
          next == 0xBCU || next == 0xB1U) {
        out[i + 1] = static_cast<char>(next - 0x20U);
      }
      ++i;
    }
  }
  return out;
}

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

bool SameCode(std::string_view a, std::string_view b) {
  return Clip(a) == Clip(b);
}

bool SameCodeNoCase(std::string_view a, std::string_view b) {
  return Upper(Clip(a)) == Upper(Clip(b));
}

std::string ControlsToSpaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = CharLength(s, i);
    const auto lead = static_cast<unsigned char>(s[i]);
    const auto second = len > 1 ? static_cast<unsigned char>(s[i + 1]) : 0U;
    const auto third = len > 2 ? static_cast<unsigned char>(s[i + 2]) : 0U;
    const bool c0 = len == 1 && (lead < 0x20U || lead == 0x7FU);
    // C1 controls U+0080..U+009F, and the line and paragraph separators
    // U+2028 and U+2029, also break a line for some readers.
    const bool c1 = len == 2 && lead == 0xC2U && second <= 0x9FU;
    const bool separator =
        len == 3 && lead == 0xE2U && second == 0x80U && (third == 0xA8U || third == 0xA9U);
    if (c0 || c1 || separator) {
      out.push_back(' ');
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string SafeFileNamePart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = CharLength(s, i);
    out.push_back(len == 1 && IsFileNameByte(s[i]) ? s[i] : '_');
    i += len;
  }
  return out;
}

}  // namespace srfsn::host
