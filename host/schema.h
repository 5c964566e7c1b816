// The tables of the host's database: created for a new company, checked
// before a run.
//
// Names are upper case, since the employee selection and the user's extra
// condition are SQL written against them.  Column types are TEXT, INTEGER,
// REAL and DATE (ISO text "YYYY-MM-DD" in SQLite; on PostgreSQL a REAL is
// DOUBLE PRECISION and a DATE is DATE).  The indexes on rtrim() of the code
// columns are expression indexes that both backends build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/sql_backend.h"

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
// database.  False with the reason in *why when the database refuses.
bool CreateSchema(SqlBackend& db, std::string* why);

// The two halves of CreateSchema: the missing tables, the missing indexes.
bool CreateTables(SqlBackend& db, std::string* why);
// The tables of the list that are missing (srfsn's own tables, created
// when first needed); the existing ones are left as they are.
bool CreateTablesOf(SqlBackend& db, const std::vector<SchemaTable>& tables, std::string* why);
bool CreateIndexes(SqlBackend& db, std::string* why);

// True when every table and column exists; otherwise false with the missing
// ones named in *why ("Faltan tablas en la base de datos: ...").
bool CheckSchema(SqlBackend& db, std::string* why);

}  // namespace srfsn::host
