// The privileges a run needs, asked of the database before anyone is
// computed.
#include "host/db/write_access.h"

#include <memory>
#include <string_view>
#include <vector>

#include "host/db/schema.h"
#include "host/db/sql_text.h"

namespace srfsn::host {

namespace {

// The two columns of EMP that a run writes.
constexpr const char* kWrittenEmpColumns[] = {"PORC_RFTE", "PROCEDIMTO"};
// The columns of an employee variable that a run sets on a row already there.
constexpr const char* kUpdatedEmvColumns[] = {"VALOR", "DATO_EMP"};

void Append(std::string& list, std::string_view item) {
  if (!list.empty()) list += ", ";
  list += item;
}

// The text of the first column of each row of a query; a failure with the
// database's words when it cannot be read.
Result<std::vector<std::string>> Texts(SqlBackend& db, const std::string& sql) {
  std::unique_ptr<SqlStatement> st = db.Prepare(sql);
  if (st == nullptr) return Failure{db.LastError().message};
  std::vector<std::string> out;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Done) return out;
    if (step == SqlStatement::Step::Error) return Failure{db.LastError().message};
    out.emplace_back(st->IsNull(0) ? "" : std::string(st->Text(0)));
  }
}

// A VALUES list of quoted names and privileges.  Only srfsn's own
// constants go in it, never a text from outside.
std::string Quoted(std::string_view text) {
  return SqlLiteral(text).value_or("NULL");
}

Status ServerRefusal(SqlBackend& db, const std::string& shown, const WriteNeeds& needs) {
  const std::string cannot = "no se puede escribir en la base de datos " + shown + ": ";
  const Result<std::vector<std::string>> state =
      Texts(db,
            "SELECT CASE WHEN pg_is_in_recovery() THEN 'standby' "
            "WHEN current_setting('transaction_read_only') = 'on' THEN 'read only' "
            "ELSE '' END || '|' || current_user || '|' || COALESCE(current_schema(), '')");
  if (!state || state->size() != 1)
    return Failure{cannot + "no se pudo consultar el estado del servidor: " + state.why()};
  const std::string& row = (*state)[0];
  const std::size_t bar = row.find('|');
  const std::size_t bar2 = row.rfind('|');
  const std::string mode = row.substr(0, bar);
  const std::string role = row.substr(bar + 1, bar2 - bar - 1);
  const std::string schema = row.substr(bar2 + 1);
  if (mode == "standby")
    return Failure{
        cannot +
        "es un servidor en espera en recuperación (pg_is_in_recovery()), que solo admite "
        "lecturas; use el servidor principal"};
  if (mode == "read only")
    return Failure{
        cannot + "las transacciones del usuario " + role +
        " son de solo lectura (default_transaction_read_only = on para el usuario o la base)"};

  // Each needed privilege as a row (object, privilege, kind: "table", or the
  // table of a column); the query gives back those the role lacks.
  std::string rows;
  auto need = [&](std::string_view object, std::string_view privilege, std::string_view kind) {
    if (!rows.empty()) rows += ", ";
    rows += "(" + Quoted(object) + ", " + Quoted(privilege) + ", " + Quoted(kind) + ")";
  };
  if (needs.reads_company) {
    for (const SchemaTable& table : SchemaTables()) need(table.name, "SELECT", "table");
  }
  if (needs.company) {
    for (const char* column : kWrittenEmpColumns) need(column, "UPDATE", "EMP");
    need("EMV", "INSERT", "table");
    // UPDATE granted on the columns the run sets is enough, as for EMP.
    for (const char* column : kUpdatedEmvColumns) need(column, "UPDATE", "EMV");
  }
  bool calculation_tables_missing = false;
  if (needs.calculations) {
    for (const char* table : kCalculationTableNames) {
      const Result<bool> exists = TableExists(db, table);
      if (!exists) return Failure{cannot + exists.why()};
      if (!*exists) {
        calculation_tables_missing = true;
        continue;
      }
      for (const char* privilege : {"SELECT", "INSERT", "UPDATE"}) need(table, privilege, "table");
      if (needs.turn && std::string_view(table) == "SRFSN_CALCULO_TURNO")
        need(table, "DELETE", "table");
    }
  }
  std::string missing;
  if (!rows.empty()) {
    // A table that is not there (to_regclass null) is left to the check of
    // the tables, which names it.
    const std::string sql =
        "SELECT CASE WHEN n.kind = 'table' THEN n.privilege || ' en ' || n.object "
        "ELSE n.privilege || ' en ' || n.kind || '.' || n.object END FROM (VALUES " +
        rows +
        ") AS n(object, privilege, kind) WHERE CASE WHEN n.kind = 'table' THEN "
        "NOT has_table_privilege(COALESCE(to_regclass(quote_ident(lower(n.object))), "
        "to_regclass(quote_ident(n.object))), n.privilege) ELSE NOT COALESCE("
        "(SELECT bool_and(has_column_privilege(a.attrelid, a.attnum, n.privilege)) "
        "FROM pg_attribute a WHERE a.attrelid = COALESCE(to_regclass(quote_ident(lower(n.kind))), "
        "to_regclass(quote_ident(n.kind))) AND a.attname IN (lower(n.object), n.object) AND NOT "
        "a.attisdropped), false) END";
    const Result<std::vector<std::string>> lacking = Texts(db, sql);
    if (!lacking)
      return Failure{cannot + "no se pudieron consultar los privilegios: " + lacking.why()};
    for (const std::string& item : *lacking) Append(missing, item);
  }
  if (calculation_tables_missing) {
    const Result<std::vector<std::string>> create =
        Texts(db,
              "SELECT CASE WHEN current_schema() IS NOT NULL AND "
              "has_schema_privilege(current_schema(), 'CREATE') THEN 'si' ELSE 'no' END");
    if (!create)
      return Failure{cannot + "no se pudieron consultar los privilegios: " + create.why()};
    if (create->size() != 1 || (*create)[0] != "si")
      Append(missing, "CREATE en el esquema " +
                          (schema.empty() ? std::string("(ninguno)") : schema) +
                          " (para crear las tablas de los cálculos SRFSN_CALCULO, "
                          "SRFSN_CALCULO_EMP, SRFSN_CALCULO_CIFRA, SRFSN_CALCULO_EVENTO y "
                          "SRFSN_CALCULO_TURNO)");
  }
  if (missing.empty()) return {};
  return Failure{cannot + "al usuario " + role + " le faltan los privilegios " + missing};
}

}  // namespace

Status WriteRefusal(SqlBackend& db, const std::string& shown, const WriteNeeds& needs) {
  if (!needs.company && !needs.calculations) return {};
  // A SQLite file is opened for writing only when the file and its folder
  // can be written (SqliteBackend checks it when it opens the file); a lock
  // that another program holds is no refusal: it passes.
  if (!db.IsServer()) return {};
  return ServerRefusal(db, shown, needs);
}

}  // namespace srfsn::host
