// The tables of the host's database: created for a new company, checked
// before a run.
//
// Names are upper case, since the employee selection and the user's extra
// condition are SQL written against them.  Column types are TEXT, INTEGER,
// REAL and DATE (ISO text "YYYY-MM-DD" in SQLite; on PostgreSQL a REAL is
// DOUBLE PRECISION and a DATE is DATE).  The indexes on rtrim() of the code
// columns are expression indexes that both backends build.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

struct SchemaColumn {
  std::string_view name;
  std::string_view type;  // "TEXT", "INTEGER", "REAL" or "DATE"
};

struct SchemaTable {
  std::string_view name;
  std::vector<SchemaColumn> columns;
  std::vector<std::string_view> primary_key;  // empty: none
};

// Every table of the database, in creation order.
const std::vector<SchemaTable>& SchemaTables();

// Creates the tables that are missing and the indexes the payroll functions
// search by (codes compared without trailing spaces).  Existing tables and
// their rows are kept, so that it also adds missing indexes to an older
// database.  A failure, with the reason, when the database refuses.
Status CreateSchema(SqlBackend& db);

// The two halves of CreateSchema: the missing tables, the missing indexes.
Status CreateTables(SqlBackend& db);
// The tables of the list that are missing (srfsn's own tables, created
// when first needed); the existing ones are left as they are.  Each table
// is looked up in the catalogue first, so that nothing is created when all
// of them are there (a read-only connection can then go on).
Status CreateTablesOf(SqlBackend& db, const std::vector<SchemaTable>& tables);
// For a new company (init, demo), inside its transaction where there is one.
Status CreateIndexes(SqlBackend& db);

// Whether a table (or a view) of that name is there, as the statements find
// it (PostgreSQL: in the connection's search path); a failure when the
// catalogue cannot be read.
Result<bool> TableExists(SqlBackend& db, std::string_view name);

// The names of srfsn's indexes that the database lacks, from the catalogue
// alone (a run only warns about them; it never builds an index).
Result<std::vector<std::string>> MissingIndexes(SqlBackend& db);

// `srfsn index`: builds srfsn's indexes that are missing and tells, one
// line each through `line`, what it built and what was there already.  On
// PostgreSQL each is built concurrently, outside any transaction, so that
// the payroll application's writes to the table are not held up.  A
// failure when any of them could not be built (its line says why).
Status BuildMissingIndexes(SqlBackend& db, const std::function<void(const std::string&)>& line);

// Success when every table and column exists; otherwise a failure naming
// the missing ones ("Faltan tablas en la base de datos: ...").
Status CheckSchema(SqlBackend& db);

}  // namespace srfsn::host
