// The window's lists: employees matching a search, and the policy contexts.
#include "host/db/searches.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace srfsn::host {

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

std::string Column(SqlStatement& st, int column) {
  return st.IsNull(column) ? std::string() : std::string(st.Text(column));
}

Failure ReadFailure(SqlBackend& db, const char* what) {
  return Failure{std::string(what) + ": " + db.LastError().message};
}

// Reads every row of `st` through `row`, which adds it to the list or
// leaves it out; a failed step gives no rows, only the failure.
template <class Row, class AddRow>
Result<std::vector<Row>> ReadAll(SqlBackend& db, std::unique_ptr<SqlStatement> st, const char* what,
                                 AddRow add_row) {
  if (!st) return ReadFailure(db, what);
  std::vector<Row> rows;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Done) return rows;
    if (step == SqlStatement::Step::Error) return ReadFailure(db, what);
    add_row(*st, rows);
  }
}

}  // namespace

Result<std::vector<EmployeeEntry>> EmployeesMatching(SqlBackend& db, std::string_view text,
                                                     int limit) {
  const std::string like = " LIKE UPPER(?) ESCAPE '!'";
  auto st =
      db.Prepare("SELECT EMPLEADO, APELLIDOS, NOMBRE FROM EMP WHERE UPPER(EMPLEADO)" + like +
                 " OR UPPER(APELLIDOS)" + like + " OR UPPER(NOMBRE)" + like +
                 " OR UPPER(NOMBRE || ' ' || APELLIDOS)" + like +
                 " OR UPPER(APELLIDOS || ' ' || NOMBRE)" + like + " ORDER BY EMPLEADO LIMIT ?");
  if (st) {
    const std::string pattern = ContainsPattern(text);
    for (int i = 1; i <= 5; ++i) st->BindText(i, pattern);
    st->BindInt(6, std::max(limit, 0));
  }
  return ReadAll<EmployeeEntry>(db, std::move(st), "no se pudo leer la lista de empleados",
                                [](SqlStatement& row, std::vector<EmployeeEntry>& rows) {
                                  EmployeeEntry e{Column(row, 0), Column(row, 1), Column(row, 2)};
                                  if (e.code.empty() || e.code.find('\0') != std::string::npos)
                                    return;
                                  rows.push_back(std::move(e));
                                });
}

Result<std::vector<ContextEntry>> PolicyContexts(SqlBackend& db) {
  return ReadAll<ContextEntry>(db,
                               db.Prepare("SELECT CODIGO, DESCRIPCION FROM CPT ORDER BY CODIGO"),
                               "no se pudo leer la lista de contextos de política (CPT)",
                               [](SqlStatement& row, std::vector<ContextEntry>& rows) {
                                 ContextEntry c{Column(row, 0), Column(row, 1)};
                                 if (!c.code.empty()) rows.push_back(std::move(c));
                               });
}

}  // namespace srfsn::host
