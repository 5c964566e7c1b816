/*
 * Holds the default behaviour that backends share unless they override it, and free helpers for a
 * lock-wait setting, query detection and showing stored values. The condition builders return SQL
 * text with "?" marks that the caller binds after preparing it, so text and binding must agree on
 * the number and order of parameters. The savepoint calls go through Exec under one fixed name and
 * so act on the same savepoint.
 */
#include "host/db/sql_backend.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/text/number.h"
#include "host/text/text.h"

namespace srfsn::host {

std::optional<int> BusyTimeoutFromEnvironment() {
  const char* text = std::getenv("SRFSN_BUSY_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return std::nullopt;
  long long ms = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    ms = ms * 10 + (*c - '0');
    // Checked after every digit, so ms never exceeds the int maximum before the next
    // multiplication and cannot overflow: with a 32-bit int, 2147483647 is accepted and 2147483648
    // gives no value.
    if (ms > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return static_cast<int>(ms);
}

bool IsQueryText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '(') {
      ++i;
    } else if (s.substr(i, 2) == "--") {
      const std::size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else if (s.substr(i, 2) == "/*") {
      const std::size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  std::size_t j = i;
  while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j])) != 0) ++j;
  std::string word;
  for (std::size_t k = i; k < j; ++k) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
  }
  return word == "SELECT" || word == "WITH" || word == "VALUES";
}

std::string ShownValue(SqlStatement& st, int column) {
  switch (st.Type(column)) {
    case SqlType::Null:
      return "NULL";
    case SqlType::Blob:
      return "(binario)";
    case SqlType::Real:
      return std::isfinite(st.Real(column)) ? RealText(st.Real(column)) : "no finito";
    case SqlType::Integer:
      return std::to_string(st.Int(column));
    case SqlType::Text:
      break;
  }
  return Cut(st.Text(column), 60);
}

bool SqlBackend::Savepoint() {
  return Exec("SAVEPOINT srfsn_empleado");
}
bool SqlBackend::ReleaseSavepoint() {
  return Exec("RELEASE SAVEPOINT srfsn_empleado");
}
bool SqlBackend::RollbackToSavepoint() {
  // ROLLBACK TO undoes the writes but leaves the savepoint standing; without the RELEASE, one
  // would pile up for each employee undone.
  return Exec("ROLLBACK TO SAVEPOINT srfsn_empleado; RELEASE SAVEPOINT srfsn_empleado");
}

std::string SqlBackend::CodeEquals(std::string_view column) const {
  return "rtrim(" + std::string(column) + ") = ?";
}

// Fills exactly the parameters CodeEquals writes, here one: first = 3 binds 3 and returns 4. An
// override that changes the count must change both.
int SqlBackend::BindCode(SqlStatement& st, int first, std::string_view code) const {
  st.BindText(first, Clip(code));
  return first + 1;
}

// The lower bound is bound first, then the upper; a NULL date does not match.
std::string SqlBackend::DateWithin(std::string_view column) const {
  const std::string c(column);
  return "(" + c + " >= ? AND " + c + " <= ?)";
}

}  // namespace srfsn::host
