// The explanation of one employee of a stored calculation: the way from the
// income to the withholding percentage, in the words of a payroll clerk.
//
// A calculation proposed by `srfsn run --propose` is kept in srfsn's own
// tables: SRFSN_CALCULO (the run), SRFSN_CALCULO_EMP (per employee the
// export row's fields as the export writes them, or why the employee was
// not computed) and SRFSN_CALCULO_CIFRA (per employee the figures of the
// computation, name and value, in the order they were computed).  The
// explanation shows the export's figures as they are, in Spanish notation
// (thousands with ".", decimals with ","), and takes the caps, the divisors
// and the tax-table row from the kept figures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

// One employee of a stored calculation, as read back.
struct StoredEmployee {
  // The calculation.
  std::int64_t calc = 0;
  std::string created;  // YYYY-MM-DDTHH:MM:SS
  std::string user;
  std::string context;
  std::string from, to;  // the period, YYYY-MM-DD
  std::string year;      // the year of the UVT value
  std::string state;     // of the calculation: "propuesto", "aprobado", ...

  // The employee.
  std::string code;
  bool computed = false;
  std::int64_t err = 0;
  std::string reason;          // why the employee was not computed
  std::string employee_state;  // of the employee in the calculation, when kept
  // The export row's fields by column name (NOMBRE, PORC_ANTERIOR, ...),
  // trailing and leading spaces removed; absent when stored as NULL.
  std::map<std::string, std::string> fields;
  // The computation's figures in their order.
  std::vector<std::pair<std::string, std::string>> figures;
};

// Reads the employee `code` (trailing spaces ignored) of calculation `calc`.
// A failure says, in Spanish, why not: no calculations kept at all, no such
// calculation, the calculation has no such employee, or the database could
// not be read.
Result<StoredEmployee> ReadStoredEmployee(SqlBackend& db, std::int64_t calc, std::string_view code);

// One line of the explanation.  A row is a label with its figure and an
// optional remark after it; the text aligns the figures in a column, the
// PDF page draws them right-aligned at one place.
struct ExplanationLine {
  enum class Kind { Title, Text, Row, Note };
  Kind kind = Kind::Text;
  std::string label;   // the title, the text, the row's label or the note
  std::string value;   // a row's figure
  std::string remark;  // after a row's figure
};

// The explanation, line by line (UTF-8).
std::vector<ExplanationLine> Explanation(const StoredEmployee& e);
// The same as text for a terminal, each line ending in a line feed; a blank
// line before every title but the first.
std::string ExplanationText(const std::vector<ExplanationLine>& lines);

// A number text of the export ("12,345,679", "274.69") in Spanish notation
// ("12.345.679", "274,69"); the digits stay as the export wrote them.
std::string SpanishNumber(std::string_view export_text);

}  // namespace srfsn::host
