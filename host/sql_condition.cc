// The check of the user's extra condition of the employee selection: a
// small reader of SQL tokens that knows only where strings, quoted names,
// parentheses and comments begin and end.
#include "host/sql_condition.h"

#include <cstddef>
#include <cstdint>

namespace srfsn::host {

namespace {

constexpr std::string_view kPrefix = "La condición del filtro ";

std::string Why(std::string_view what) {
  return std::string(kPrefix) + std::string(what);
}

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not a
// valid one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1FU;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0FU;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07U;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0U) != 0x80U) return 0;
    cp = cp << 6U | (c & 0x3FU);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Control characters other than the spaces both databases agree on
// (vertical tab and form feed are spaces to one and not to the other).
bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && !IsSpace(c)) || u == 0x7F;
}

// The end of the string or quoted name that opens at s[i] (one past its
// closing quote), or npos when it is not closed.  A doubled quote stands
// for one quote inside it.
std::size_t QuotedEnd(std::string_view s, std::size_t i) {
  const char quote = s[i];
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    if (s[k] != quote) continue;
    if (k + 1 < s.size() && s[k + 1] == quote) {
      ++k;
      continue;
    }
    return k + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string SqlConditionError(std::string_view condition) {
  const std::string_view s = condition;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8Length(s, i);
    if (n == 0) return Why("no es texto UTF-8 válido");
    if (IsControl(s[i])) return Why("tiene un carácter de control");
    if (s[i] == '\\') return Why("tiene una barra invertida (\\), que no se admite");
    i += n;
  }

  int depth = 0;
  bool token = false;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    token = true;
    switch (c) {
      case '\'':
      case '"': {
        // A string glued to a word is a prefixed string in one database
        // (E'...' reads backslashes, U&'...' escapes) and not in the other.
        if (i > 0 && (IsWordByte(s[i - 1]) || s[i - 1] == '&'))
          return Why("pega una cadena o un nombre entre comillas a la palabra anterior");
        const std::size_t end = QuotedEnd(s, i);
        if (end == std::string_view::npos)
          return Why(c == '\'' ? "tiene una cadena sin cerrar"
                               : "tiene un nombre entre comillas dobles sin cerrar");
        i = end;
        continue;
      }
      case '(':
        ++depth;
        break;
      case ')':
        if (depth == 0) return Why("cierra un paréntesis que no abrió");
        --depth;
        break;
      case ';':
        return Why("no puede tener más de una sentencia (;)");
      case '-':
        if (i + 1 < s.size() && s[i + 1] == '-') return Why("no puede tener comentarios (--)");
        break;
      case '/':
        if (i + 1 < s.size() && s[i + 1] == '*') return Why("no puede tener comentarios (/*)");
        break;
      case '$':
      case '[':
      case ']':
      case '`':
        return Why(std::string("tiene un carácter que no se admite: ") + c);
      case ':':
        if (i + 1 < s.size() && s[i + 1] == ':')
          return Why("no puede convertir tipos con :: (use CAST(valor AS tipo))");
        return Why("no puede tener parámetros (:)");
      case '?':
      case '@':
      case '#':
        return Why(std::string("no puede tener parámetros (") + c + ")");
      default:
        break;
    }
    ++i;
  }
  if (!token) return Why("está vacía");
  if (depth > 0) return Why("deja un paréntesis sin cerrar");
  return {};
}

}  // namespace srfsn::host
