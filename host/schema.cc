// The host's tables, their keys and the indexes of the payroll functions.
#include "host/schema.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "host/tables.h"

namespace srfsn::host {

namespace {

// The indexes the payroll functions and the data files search by.  Codes are
// compared without their trailing spaces, so the indexes are on rtrim() of
// the code columns, the same expressions the searches use.
constexpr std::string_view kIndexes[] = {
    // O_SALPRO: one employee's history, in date order.
    "CREATE INDEX IF NOT EXISTS ACUMULADO_EMP ON ACUMULADO "
    "(rtrim(EMPLEADO), rtrim(COD_ACUM), rtrim(TIPO_NOM), FECHA)",
    // O_REVAPE: one employee's absences.
    "CREATE INDEX IF NOT EXISTS AUSENCIA_EMP ON AUSENCIA (rtrim(EMPLEADO))",
    // LEERVRBTRB: one worker variable of one employee.
    "CREATE INDEX IF NOT EXISTS VTR_EMP ON VTR (rtrim(EMPLEADO), NUMERO)",
    // EMV get and update by key.
    "CREATE INDEX IF NOT EXISTS EMV_KEY ON EMV (rtrim(EMPLEADO), rtrim(VARIABLE))",
    // The concepts of one grouping.
    "CREATE INDEX IF NOT EXISTS AGRUPACION_COD ON AGRUPACION (rtrim(AGRUPACION))",
};

// Compares without regard to case, since a database may report unquoted column names in its own
// case: "empleado" matches "EMPLEADO". The four-iterator std::equal also gives false when the
// lengths differ, so a name never matches a mere prefix of another.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the casts.
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

// Builds, for a table T with columns A and B and key A, "CREATE TABLE IF NOT EXISTS T (A type, B
// type, PRIMARY KEY (A))", with the type words taken from the backend. A table that already exists
// is left as it is, even when it lacks columns; CheckSchema is what finds those.
std::string CreateTableSql(const SqlBackend& db, const SchemaTable& table) {
  std::string sql = "CREATE TABLE IF NOT EXISTS ";
  sql += table.name;
  sql += " (";
  bool first = true;
  for (const SchemaColumn& column : table.columns) {
    if (!first) sql += ", ";
    first = false;
    sql += column.name;
    sql += ' ';
    sql += db.ColumnTypeSql(column.type);
  }
  // A table without key columns gets no clause at all, because an empty "PRIMARY KEY ()" is not
  // valid SQL.
  if (!table.primary_key.empty()) {
    sql += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < table.primary_key.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += table.primary_key[i];
    }
    sql += ')';
  }
  sql += ')';
  return sql;
}

// Returns false in every case so that callers can return its result directly. It must run before
// any further call on `db`, since the message comes from LastError().
bool Failed(const SqlBackend& db, std::string_view what, std::string* why) {
  if (why != nullptr) {
    *why = "No se pudo crear ";
    *why += what;
    *why += ": ";
    *why += db.LastError().message;
  }
  return false;
}

}  // namespace

const std::vector<SchemaTable>& SchemaTables() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<SchemaTable> tables = [] {
    std::vector<SchemaTable> list;
    // Generic because the record tables and the plain tables are different types.
    auto add = [&list](const auto& table) {
      SchemaTable& t = list.emplace_back();
      t.name = table.name;
      for (const auto& column : table.columns) {
        t.columns.push_back({column.name, TypeName(column.type)});
        // The key columns keep the order in which the table declares its columns.
        if (column.key) t.primary_key.push_back(column.name);
      }
    };
    add(RecordTable<EmpRecord>());
    add(RecordTable<PrfRecord>());
    add(RecordTable<EmvRecord>());
    add(RecordTable<TnmRecord>());
    add(RecordTable<VsyRecord>());
    add(RecordTable<CprRecord>());
    add(RecordTable<CptRecord>());
    for (const HostTable<NoRecord>& table : PlainTables()) add(table);
    return list;
  }();
  return tables;
}

bool CreateTables(SqlBackend& db, std::string* why) {
  return CreateTablesOf(db, SchemaTables(), why);
}

// Stops at the first failure and undoes nothing itself; a repeated call passes over the tables
// that already exist.
bool CreateTablesOf(SqlBackend& db, const std::vector<SchemaTable>& tables, std::string* why) {
  for (const SchemaTable& table : tables) {
    if (!db.Exec(CreateTableSql(db, table))) {
      return Failed(db, std::string("la tabla ") += table.name, why);
    }
  }
  if (why != nullptr) why->clear();
  return true;
}

bool CreateIndexes(SqlBackend& db, std::string* why) {
  for (std::string_view index : kIndexes) {
    if (!db.Exec(index)) return Failed(db, std::string("el índice: ") += index, why);
  }
  if (why != nullptr) why->clear();
  return true;
}

bool CreateSchema(SqlBackend& db, std::string* why) {
  // The indexes name the tables, so the tables come first. When they fail, CreateIndexes is
  // skipped and `why` keeps the table's error.
  return CreateTables(db, why) && CreateIndexes(db, why);
}

// Gathers everything missing before answering, so one message names all of it.
bool CheckSchema(SqlBackend& db, std::string* why) {
  std::string missing_tables;
  std::string missing_columns;
  auto append = [](std::string& list, std::string_view item) {
    if (!list.empty()) list += ", ";
    list += item;
  };
  for (const SchemaTable& table : SchemaTables()) {
    // Preparing the query is enough to learn the column names; no row is read.
    std::unique_ptr<SqlStatement> stmt =
        db.Prepare(std::string("SELECT * FROM ") += std::string(table.name) += " LIMIT 0");
    if (stmt == nullptr) {
      append(missing_tables, table.name);
      // The columns of a missing table are not listed as well.
      continue;
    }
    for (const SchemaColumn& column : table.columns) {
      bool found = false;
      for (int i = 0; i < stmt->ColumnCount() && !found; ++i) {
        found = SameName(stmt->ColumnName(i), column.name);
      }
      if (!found) append(missing_columns, std::string(table.name) + "." + std::string(column.name));
    }
  }
  if (missing_tables.empty() && missing_columns.empty()) {
    if (why != nullptr) why->clear();
    return true;
  }
  if (why != nullptr) {
    why->clear();
    if (!missing_tables.empty()) *why = "Faltan tablas en la base de datos: " + missing_tables;
    if (!missing_columns.empty()) {
      // Having been cleared above, `why` is non-empty here only when missing tables were written,
      // and only then is a separator needed.
      if (!why->empty()) *why += "; ";
      *why += "Faltan columnas en la base de datos: " + missing_columns;
    }
  }
  return false;
}

}  // namespace srfsn::host
