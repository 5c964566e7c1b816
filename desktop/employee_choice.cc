#include "desktop/employee_choice.h"

#include <algorithm>
#include <memory>

namespace srfsn::desktop {

namespace {

constexpr char kLikeEscape = '!';

// The LIKE pattern of "contains": the wildcards of the text itself and the
// escape character are escaped, so that "%" or "_" typed by the clerk match
// only themselves.
std::string ContainsPattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == kLikeEscape) pattern += kLikeEscape;
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

std::string Column(host::SqlStatement& st, int column) {
  return st.IsNull(column) ? std::string() : std::string(st.Text(column));
}

std::string Failure(host::SqlBackend& db, const char* what) {
  return std::string(what) + ": " + db.LastError().message;
}

}  // namespace

host::Status SearchEmployees(host::SqlBackend& db, std::string_view text, int limit,
                             std::vector<EmployeeEntry>& found) {
  found.clear();
  const std::string like = " LIKE UPPER(?) ESCAPE '!'";
  auto st =
      db.Prepare("SELECT EMPLEADO, APELLIDOS, NOMBRE FROM EMP WHERE UPPER(EMPLEADO)" + like +
                 " OR UPPER(APELLIDOS)" + like + " OR UPPER(NOMBRE)" + like +
                 " OR UPPER(NOMBRE || ' ' || APELLIDOS)" + like +
                 " OR UPPER(APELLIDOS || ' ' || NOMBRE)" + like + " ORDER BY EMPLEADO LIMIT ?");
  if (!st) return host::Failure{Failure(db, "no se pudo leer la lista de empleados")};
  const std::string pattern = ContainsPattern(text);
  for (int i = 1; i <= 5; ++i) st->BindText(i, pattern);
  st->BindInt(6, std::max(limit, 0));
  for (;;) {
    const host::SqlStatement::Step step = st->Next();
    if (step == host::SqlStatement::Step::Done) return {};
    if (step == host::SqlStatement::Step::Error) {
      found.clear();
      return host::Failure{Failure(db, "no se pudo leer la lista de empleados")};
    }
    EmployeeEntry e{Column(*st, 0), Column(*st, 1), Column(*st, 2)};
    // A code that a literal cannot carry cannot be chosen.
    if (e.code.empty() || e.code.find('\0') != std::string::npos) continue;
    found.push_back(std::move(e));
  }
}

host::Status ReadContexts(host::SqlBackend& db, std::vector<ContextEntry>& contexts) {
  contexts.clear();
  auto st = db.Prepare("SELECT CODIGO, DESCRIPCION FROM CPT ORDER BY CODIGO");
  if (!st)
    return host::Failure{Failure(db, "no se pudo leer la lista de contextos de política (CPT)")};
  for (;;) {
    const host::SqlStatement::Step step = st->Next();
    if (step == host::SqlStatement::Step::Done) return {};
    if (step == host::SqlStatement::Step::Error) {
      contexts.clear();
      return host::Failure{Failure(db, "no se pudo leer la lista de contextos de política (CPT)")};
    }
    ContextEntry c{Column(*st, 0), Column(*st, 1)};
    if (!c.code.empty()) contexts.push_back(std::move(c));
  }
}

std::string SqlTextLiteral(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  return literal;
}

std::string EmployeeCondition(const std::vector<std::string>& codes) {
  std::string list;
  std::vector<std::string_view> seen;
  for (const std::string& code : codes) {
    if (std::find(seen.begin(), seen.end(), code) != seen.end()) continue;
    seen.push_back(code);
    if (!list.empty()) list += ", ";
    list += SqlTextLiteral(code);
  }
  return list.empty() ? std::string() : "EMP.EMPLEADO IN (" + list + ")";
}

std::string JoinConditions(std::string_view choice, std::string_view advanced) {
  if (choice.empty()) return std::string(advanced);
  if (advanced.empty()) return std::string(choice);
  return std::string(choice) + " AND (" + std::string(advanced) + ")";
}

}  // namespace srfsn::desktop
