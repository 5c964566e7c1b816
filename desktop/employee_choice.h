// What the clerk picks from in the window, read from the company's
// database, and the employee condition that a choice becomes.
//
// The clerk's search text only ever reaches the database as a bound
// parameter.  The employees chosen become a condition of quoted literals
// (quotes doubled, as the payroll function FNSQLFMT quotes a text), so that
// nothing the clerk types is ever read as SQL; raw SQL stays possible only
// in the window's advanced field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::desktop {

// One employee of a search: EMP.EMPLEADO exactly as stored, with the names.
struct EmployeeEntry {
  std::string code;
  std::string surnames;  // APELLIDOS
  std::string name;      // NOMBRE
};

// One policy context of CPT.
struct ContextEntry {
  std::string code;         // CODIGO
  std::string description;  // DESCRIPCION
};

// The employees whose code, surnames or name contain `text` (letters
// compared as the database compares them in upper case), in code order, at
// most `limit`.  An empty text lists the first employees.  A failure with
// the reason when the database refuses the read.
host::Status SearchEmployees(host::SqlBackend& db, std::string_view text, int limit,
                             std::vector<EmployeeEntry>& found);

// The policy contexts of CPT in code order.
host::Status ReadContexts(host::SqlBackend& db, std::vector<ContextEntry>& contexts);

// A text as a quoted SQL string literal, single quotes doubled.
std::string SqlTextLiteral(std::string_view text);

// "EMP.EMPLEADO IN ('E01', 'E02')" for the codes chosen (each once, in the
// order chosen); empty when none is chosen.
std::string EmployeeCondition(const std::vector<std::string>& codes);

// The extra condition of the selection: the chosen employees and the
// advanced condition both hold; the advanced one in parentheses, so that an
// OR in it cannot add employees outside the choice.  Either may be empty.
std::string JoinConditions(std::string_view choice, std::string_view advanced);

}  // namespace srfsn::desktop
