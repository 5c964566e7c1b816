// The lists the clerk picks from in the window, read from the company's
// database: the employees matching a search text, and the policy contexts.
//
// The search text only ever reaches the database as a bound parameter, its
// LIKE wildcards escaped, so that nothing the clerk types is read as SQL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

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

// The employees whose code, surnames or name (either way round) contain
// `text`, letters compared as the database compares them in upper case, in
// code order, at most `limit`.  An empty text lists the first employees.
// An employee whose code no SQL literal can carry (empty, or holding the
// byte 0) is left out: it could not be chosen.  A failure says why the
// database refused to read the list.
Result<std::vector<EmployeeEntry>> EmployeesMatching(SqlBackend& db, std::string_view text,
                                                     int limit);

// The policy contexts of CPT in code order, those without a code left out.
Result<std::vector<ContextEntry>> PolicyContexts(SqlBackend& db);

}  // namespace srfsn::host
