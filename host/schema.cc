// The host's tables, their keys and the indexes of the payroll functions.
#include "host/schema.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace srfsn::host {

namespace {

constexpr std::string_view kText = "TEXT";
constexpr std::string_view kInteger = "INTEGER";
constexpr std::string_view kReal = "REAL";
constexpr std::string_view kDate = "DATE";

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
  static const std::vector<SchemaTable> tables = {
      {"EMP",
       {{"EMPLEADO", kText},
        {"APELLIDOS", kText},
        {"NOMBRE", kText},
        {"F_ANTIGUEDAD", kDate},
        {"TIPO_NOM", kText},
        {"COD_ACUM", kText},
        {"REL_LABORAL", kText},
        {"PROCEDIMTO", kText},
        {"PORC_RFTE", kReal},
        {"FACT_PREST", kReal},
        {"DATO_EMV", kText},
        {"ESTADO", kText},
        {"IND_P_LIQ", kText}},
       {"EMPLEADO"}},
      {"PRF",
       {{"CLASE_TIMP", kText},
        {"N_VAR_TRAB", kInteger},
        {"VRB_SLD", kInteger},
        {"PORC_DEDOBL", kReal},
        {"EXN_SEM", kReal}},
       {}},
      {"EMV",
       {{"EMPLEADO", kText}, {"VARIABLE", kText}, {"VALOR", kText}, {"DATO_EMP", kText}},
       {"EMPLEADO", "VARIABLE"}},
      {"TNM", {{"TIPO_NOM", kText}, {"DESCRIPCION", kText}}, {"TIPO_NOM"}},
      {"VSY",
       {{"SAL_MIN_LEGA", kReal},
        {"SAL_MIN_EMPR", kReal},
        {"SAL_MIN_CONV", kReal},
        {"PORC_SAL_INT", kReal},
        {"REL_SALIN", kText}},
       {}},
      {"CPR", {{"MES", kText}}, {}},
      {"CPT", {{"CODIGO", kText}, {"DESCRIPCION", kText}}, {"CODIGO"}},
      {"VARCPT", {{"CONTEXTO", kText}, {"CLAVE", kText}, {"VALOR", kText}}, {"CONTEXTO", "CLAVE"}},
      {"ESSO", {{"CLAVE", kText}, {"ANO", kText}, {"VALOR", kText}}, {"CLAVE", "ANO"}},
      {"TIM",
       {{"CLASE", kText},
        {"DESDE_UVT", kReal},
        {"HASTA_UVT", kReal},
        {"TASA_MARGINAL", kReal},
        {"DESCUENTO_UVT", kReal},
        {"ADICION_UVT", kReal}},
       {}},
      {"AGRUPACION", {{"AGRUPACION", kText}, {"CONCEPTO", kText}}, {"AGRUPACION", "CONCEPTO"}},
      {"ACUMULADO",
       {{"COD_ACUM", kText},
        {"TIPO_NOM", kText},
        {"EMPLEADO", kText},
        {"CONCEPTO", kText},
        {"FECHA", kDate},
        {"VALOR", kReal}},
       {}},
      {"VTR",
       {{"EMPLEADO", kText}, {"NUMERO", kInteger}, {"VALOR", kReal}},
       {"EMPLEADO", "NUMERO"}},
      {"AUSENCIA",
       {{"EMPLEADO", kText},
        {"CONCEPTO", kText},
        {"TIPO", kText},
        {"F_INICIO", kDate},
        {"F_FIN", kDate}},
       {}},
  };
  return tables;
}

bool CreateTables(SqlBackend& db, std::string* why) {
  return CreateTablesOf(db, SchemaTables(), why);
}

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
    if (!db.Exec(index)) return Failed(db, std::string("el indice: ") += index, why);
  }
  if (why != nullptr) why->clear();
  return true;
}

bool CreateSchema(SqlBackend& db, std::string* why) {
  return CreateTables(db, why) && CreateIndexes(db, why);
}

bool CheckSchema(SqlBackend& db, std::string* why) {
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
  if (missing_tables.empty() && missing_columns.empty()) {
    if (why != nullptr) why->clear();
    return true;
  }
  if (why != nullptr) {
    why->clear();
    if (!missing_tables.empty()) *why = "Faltan tablas en la base de datos: " + missing_tables;
    if (!missing_columns.empty()) {
      if (!why->empty()) *why += "; ";
      *why += "Faltan columnas en la base de datos: " + missing_columns;
    }
  }
  return false;
}

}  // namespace srfsn::host
