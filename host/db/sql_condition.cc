// The check of the user's extra condition of the employee selection: a
// small reader of SQL tokens that knows only where strings, quoted names,
// parentheses, comments and words begin and end, and which words call a
// function.
#include "host/db/sql_condition.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "host/db/schema.h"
#include "host/text/utf8.h"

namespace srfsn::host {

namespace {

constexpr std::string_view kPrefix = "La condición del filtro ";

Failure Why(std::string_view what) {
  return Failure{std::string(kPrefix) + std::string(what)};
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

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Words that SQL writes before a parenthesis without calling anything:
// operators and clauses (IN (...), EXISTS (...), NOT (...), VALUES (...),
// CAST(... AS ...), CASE ... END, a subquery after FROM, JOIN or UNION).
constexpr std::string_view kKeywords[] = {
    "all",      "and",    "any",    "as",        "between", "by",     "case",   "cast",
    "distinct", "else",   "end",    "escape",    "except",  "exists", "filter", "from",
    "glob",     "having", "in",     "intersect", "is",      "join",   "like",   "limit",
    "not",      "offset", "on",     "or",        "over",    "select", "some",   "then",
    "union",    "using",  "values", "when",      "where"};

// Functions that read nothing but their own arguments and give the same
// on SQLite and PostgreSQL: text, number and aggregate functions.  Anything
// else (a setting, a file, a lock, a sequence, a sleep, a write) never runs.
constexpr std::string_view kFunctions[] = {
    "abs",    "avg",     "coalesce", "count", "length", "lower",     "ltrim", "max",  "min",
    "nullif", "replace", "round",    "rtrim", "substr", "substring", "sum",   "trim", "upper"};

template <std::size_t N>
bool OneOf(std::string_view word, const std::string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view w) { return SameWord(word, w); });
}

// The position of the first character after s[i] that is not a space.
std::size_t NextToken(std::string_view s, std::size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// True when the token that opens at s[i] follows a "." (spaces between
// allowed): a part of a qualified name.
bool AfterDot(std::string_view s, std::size_t i) {
  while (i > 0 && IsSpace(s[i - 1])) --i;
  return i > 0 && s[i - 1] == '.';
}

// True when the text names a column of one of the host's tables, ignoring
// case.  PostgreSQL reads a name after a dot that is no column of the row
// ("EMP.to_json", "(EMP.*).f") as a call of that function on the row, so a
// name after a dot must be one of these columns.
bool IsHostColumn(std::string_view name) {
  for (const SchemaTable& table : SchemaTables()) {
    for (const SchemaColumn& column : table.columns) {
      if (SameWord(name, column.name)) return true;
    }
  }
  return false;
}

// The word before the dot that precedes s[i] is a number ("1.5", "1.e3").
bool NumberBeforeDot(std::string_view s, std::size_t i) {
  while (i > 0 && IsSpace(s[i - 1])) --i;
  std::size_t dot = i - 1;  // AfterDot said s[dot] is the dot
  std::size_t start = dot;
  while (start > 0 && IsWordByte(s[start - 1])) --start;
  return start < dot && s[start] >= '0' && s[start] <= '9';
}

Failure NotAColumn(std::string_view name) {
  return Why("nombra " + std::string(name) +
             " tras un punto, y no es una columna de las tablas del sistema (PostgreSQL lo "
             "llamaría como función de la fila); escriba las demás columnas sin la tabla delante");
}

// Whether the name before a parenthesis may be called, and if not why: an
// allowed function or a keyword, written as a plain word (a quoted or
// qualified name, "upper"(x) or pg_catalog.upper(x), is another function).
Status CallError(std::string_view name, bool plain) {
  if (plain && (OneOf(name, kKeywords) || OneOf(name, kFunctions))) return {};
  std::string allowed;
  for (std::size_t k = 0; k < std::size(kFunctions); ++k) {
    if (k > 0) allowed += k + 1 == std::size(kFunctions) ? " y " : ", ";
    allowed += kFunctions[k];
  }
  return Why("llama a la función " + std::string(name) + ", que no se admite (solo se admiten " +
             allowed + ")");
}

}  // namespace

Status SqlConditionError(std::string_view condition) {
  const std::string_view s = condition;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return Why("no es texto UTF-8 válido");
    if (IsControl(s[i])) return Why("tiene un carácter de control");
    if (s[i] == '\\') return Why("tiene una barra invertida (\\), que no se admite");
    i += n;
  }

  int depth = 0;
  bool token = false;
  std::size_t name = 0;  // where the name being read begins, its qualifiers included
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
        // A quoted name before a parenthesis is a function called by its
        // exact name ("pg_sleep"(1)): never allowed.
        if (c == '"') {
          if (!AfterDot(s, i)) name = i;
          const std::size_t after = NextToken(s, end);
          if (after < s.size() && s[after] == '(')
            return CallError(s.substr(name, end - name), false);
          if (AfterDot(s, i) && !IsHostColumn(s.substr(i + 1, end - i - 2)))
            return NotAColumn(s.substr(i, end - i));
        }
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
        if (IsWordByte(c)) {
          // A word: a name, a keyword or a number.  A word followed by a
          // parenthesis calls a function (PostgreSQL reads "1abc(" as the
          // number 1 and a call of abc); a query named with WITH (which
          // SQLite lets recurse even without RECURSIVE) is never allowed.
          std::size_t end = i;
          while (end < s.size() && IsWordByte(s[end])) ++end;
          const std::string_view word = s.substr(i, end - i);
          if (SameWord(word, "with"))
            return Why("no admite consultas con WITH (consultas con nombre o recursivas)");
          const bool qualified = AfterDot(s, i);
          if (!qualified) name = i;
          const std::size_t after = NextToken(s, end);
          if (after < s.size() && s[after] == '(') {
            if (Status call = CallError(s.substr(name, end - name), !qualified); !call) return call;
          } else if (qualified && !(word[0] >= '0' && word[0] <= '9') && !NumberBeforeDot(s, i) &&
                     !IsHostColumn(word)) {
            return NotAColumn(word);
          }
          i = end;
          continue;
        }
        break;
    }
    ++i;
  }
  if (!token) return Why("está vacía");
  if (depth > 0) return Why("deja un paréntesis sin cerrar");
  return {};
}

}  // namespace srfsn::host
