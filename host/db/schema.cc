// The host's tables, their keys and the indexes of the payroll functions.
#include "host/db/schema.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>

#include "host/db/tables.h"

namespace srfsn::host {

namespace {

// The indexes the payroll functions and the data files search by.  Codes are
// compared without their trailing spaces, so the indexes are on rtrim() of
// the code columns, the same expressions the searches use.  Each is written
// "CREATE INDEX IF NOT EXISTS NAME ON TABLE (...)": `srfsn index` and the
// run's check read the name and the table from it.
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

bool IsServer(const SqlBackend& db) {
  return db.IsServer();
}

// The name and the table of one of kIndexes ("CREATE INDEX IF NOT EXISTS
// NAME ON TABLE (...)"), and what follows "CREATE INDEX".
struct IndexParts {
  std::string_view name;
  std::string_view table;
  std::string_view rest;  // "IF NOT EXISTS NAME ON TABLE (...)"
};

IndexParts PartsOf(std::string_view sql) {
  constexpr std::string_view kCreate = "CREATE INDEX ";
  constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
  IndexParts parts;
  parts.rest = sql.substr(kCreate.size());
  std::string_view after = parts.rest.substr(kIfNotExists.size());
  parts.name = after.substr(0, after.find(' '));
  after.remove_prefix(parts.name.size() + std::string_view(" ON ").size());
  parts.table = after.substr(0, after.find(' '));
  return parts;
}

// One boolean answer of a catalogue query with text parameters; a failure
// when it cannot be read.  *found is false when the query gives no row.
Status CatalogueAnswer(SqlBackend& db, std::string_view sql,
                       std::initializer_list<std::string_view> params, bool* found, bool* answer) {
  std::unique_ptr<SqlStatement> st = db.Prepare(sql);
  if (st == nullptr) return Failure{"No se pudo leer el catálogo: " + db.LastError().message};
  int index = 1;
  for (std::string_view param : params) st->BindText(index++, param);
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Error)
    return Failure{"No se pudo leer el catálogo: " + db.LastError().message};
  *found = step == SqlStatement::Step::Row;
  *answer = *found && !st->IsNull(0) && st->Int(0) != 0;
  return {};
}

// Where the index named in `parts` stands: *exists, and *valid (false for
// a server index whose concurrent build did not finish).  A relation of
// that name in the table's schema counts as existing, as CREATE INDEX IF
// NOT EXISTS counts it.
Status IndexState(SqlBackend& db, const IndexParts& parts, bool* exists, bool* valid) {
  if (IsServer(db)) {
    return CatalogueAnswer(db,
                           "SELECT CASE WHEN COALESCE(i.indisvalid, true) THEN 1 ELSE 0 END "
                           "FROM pg_class c LEFT JOIN pg_index i ON i.indexrelid = c.oid "
                           "WHERE c.relname = lower(?) AND c.relnamespace = "
                           "(SELECT relnamespace FROM pg_class WHERE oid = to_regclass(?))",
                           {parts.name, parts.table}, exists, valid);
  }
  *valid = true;
  return CatalogueAnswer(db,
                         "SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE "
                         "AND type = 'index'",
                         {parts.name}, exists, valid);
}

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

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

Failure Failed(const SqlBackend& db, std::string_view what) {
  std::string why = "No se pudo crear ";
  why += what;
  why += ": ";
  why += db.LastError().message;
  return Failure{std::move(why)};
}

}  // namespace

const std::vector<SchemaTable>& SchemaTables() {
  static const std::vector<SchemaTable> tables = [] {
    std::vector<SchemaTable> list;
    auto add = [&list](const auto& table) {
      SchemaTable& t = list.emplace_back();
      t.name = table.name;
      for (const auto& column : table.columns) {
        t.columns.push_back({column.name, TypeName(column.type)});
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

Status CreateTables(SqlBackend& db) {
  return CreateTablesOf(db, SchemaTables());
}

Result<bool> TableExists(SqlBackend& db, std::string_view name) {
  bool found = false;
  bool exists = false;
  // Found as the run's statements find it (on a server: in the connection's
  // search path).
  const Status read =
      IsServer(db)
          ? CatalogueAnswer(db, "SELECT CASE WHEN to_regclass(?) IS NULL THEN 0 ELSE 1 END", {name},
                            &found, &exists)
          : CatalogueAnswer(db,
                            "SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE "
                            "AND type IN ('table', 'view')",
                            {name}, &found, &exists);
  if (!read) return Failure{read.why()};
  return exists;
}

Status CreateTablesOf(SqlBackend& db, const std::vector<SchemaTable>& tables) {
  for (const SchemaTable& table : tables) {
    // Looked up first, so that a database whose tables are all there is
    // never asked to create one (a standby, a role without CREATE).
    const Result<bool> exists = TableExists(db, table.name);
    if (!exists) return exists.status();
    if (*exists) continue;
    if (!db.Exec(CreateTableSql(db, table))) {
      return Failed(db, std::string("la tabla ") += table.name);
    }
  }
  return {};
}

Status CreateIndexes(SqlBackend& db) {
  for (std::string_view index : kIndexes) {
    if (!db.Exec(index)) return Failed(db, std::string("el índice: ") += index);
  }
  return {};
}

Result<std::vector<std::string>> MissingIndexes(SqlBackend& db) {
  std::vector<std::string> names;
  for (std::string_view index : kIndexes) {
    const IndexParts parts = PartsOf(index);
    bool exists = false;
    bool valid = false;
    if (const Status read = IndexState(db, parts, &exists, &valid); !read)
      return Failure{read.why()};
    if (!exists || !valid) names.emplace_back(parts.name);
  }
  return names;
}

Status BuildMissingIndexes(SqlBackend& db, const std::function<void(const std::string&)>& line) {
  const bool server = IsServer(db);
  bool all = true;
  for (std::string_view index : kIndexes) {
    const IndexParts parts = PartsOf(index);
    const std::string name(parts.name);
    const std::string on = " en " + std::string(parts.table);
    bool exists = false;
    bool valid = false;
    if (Status read = IndexState(db, parts, &exists, &valid); !read) return read;
    if (exists && valid) {
      line("Ya existía el índice " + name + on);
      continue;
    }
    // A concurrent build that was interrupted leaves an index that the
    // server keeps up to date but never reads: it is built again.
    if (exists && !db.Exec("DROP INDEX CONCURRENTLY " + db.QualifiedName(name))) {
      line("No se pudo quitar el índice inválido " + name + on + ": " + db.LastError().message);
      all = false;
      continue;
    }
    // On a server the build lets the payroll application go on writing the
    // table (it must run outside any transaction).
    // The table named with its schema: the build runs outside the
    // transactions that carry the company's schema.
    const std::string sql =
        server
            ? "CREATE INDEX CONCURRENTLY IF NOT EXISTS " + name + " ON " +
                  db.QualifiedName(parts.table) +
                  std::string(parts.rest.substr(parts.rest.find(" ON ") + 4 + parts.table.size()))
            : "CREATE INDEX " + std::string(parts.rest);
    if (!db.Exec(sql)) {
      line("No se pudo crear el índice " + name + on + ": " + db.LastError().message);
      all = false;
      continue;
    }
    line(std::string(exists ? "Rehecho el índice inválido " : "Creado el índice ") + name + on);
  }
  if (!all) return Failure{"no se crearon todos los índices"};
  return {};
}

Status CreateSchema(SqlBackend& db) {
  if (Status tables = CreateTables(db); !tables) return tables;
  return CreateIndexes(db);
}

Status CheckSchema(SqlBackend& db) {
  std::string missing_tables;
  std::string missing_columns;
  auto append = [](std::string& list, std::string_view item) {
    if (!list.empty()) list += ", ";
    list += item;
  };
  for (const SchemaTable& table : SchemaTables()) {
    std::unique_ptr<SqlStatement> stmt =
        db.Prepare(std::string("SELECT * FROM ") += std::string(table.name) += " LIMIT 0");
    if (stmt == nullptr) {
      append(missing_tables, table.name);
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
  if (missing_tables.empty() && missing_columns.empty()) return {};
  std::string why;
  if (!missing_tables.empty()) why = "Faltan tablas en la base de datos: " + missing_tables;
  if (!missing_columns.empty()) {
    if (!why.empty()) why += "; ";
    why += "Faltan columnas en la base de datos: " + missing_columns;
  }
  return Failure{std::move(why)};
}

}  // namespace srfsn::host
