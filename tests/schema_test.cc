// The host's tables as a new database gets them, the check before a run, and
// the demonstration company.
#include "host/db/schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/company/demo_company.h"
#include "host/db/sql_data_files.h"
#include "host/db/sql_payroll.h"
#include "host/db/sqlite_backend.h"
#include "host/db/tables.h"
#include "host/text/date.h"
#include "tests/ok.h"

namespace srfsn::host {
namespace {

// The tables other programs rely on: "NAME TYPE" for each column in order,
// with "*" after the columns of the primary key.
const std::map<std::string, std::vector<std::string>> kExpected = {
    {"EMP",
     {"EMPLEADO TEXT*", "APELLIDOS TEXT", "NOMBRE TEXT", "F_ANTIGUEDAD DATE", "TIPO_NOM TEXT",
      "COD_ACUM TEXT", "REL_LABORAL TEXT", "PROCEDIMTO TEXT", "PORC_RFTE REAL", "FACT_PREST REAL",
      "DATO_EMV TEXT", "ESTADO TEXT", "IND_P_LIQ TEXT"}},
    {"PRF",
     {"CLASE_TIMP TEXT", "N_VAR_TRAB INTEGER", "VRB_SLD INTEGER", "PORC_DEDOBL REAL",
      "EXN_SEM REAL"}},
    {"EMV", {"EMPLEADO TEXT*", "VARIABLE TEXT*", "VALOR TEXT", "DATO_EMP TEXT"}},
    {"TNM", {"TIPO_NOM TEXT*", "DESCRIPCION TEXT"}},
    {"VSY",
     {"SAL_MIN_LEGA REAL", "SAL_MIN_EMPR REAL", "SAL_MIN_CONV REAL", "PORC_SAL_INT REAL",
      "REL_SALIN TEXT"}},
    {"CPR", {"MES TEXT"}},
    {"CPT", {"CODIGO TEXT*", "DESCRIPCION TEXT"}},
    {"VARCPT", {"CONTEXTO TEXT*", "CLAVE TEXT*", "VALOR TEXT"}},
    {"ESSO", {"CLAVE TEXT*", "ANO TEXT*", "VALOR TEXT"}},
    {"TIM",
     {"CLASE TEXT", "DESDE_UVT REAL", "HASTA_UVT REAL", "TASA_MARGINAL REAL", "DESCUENTO_UVT REAL",
      "ADICION_UVT REAL"}},
    {"AGRUPACION", {"AGRUPACION TEXT*", "CONCEPTO TEXT*"}},
    {"ACUMULADO",
     {"COD_ACUM TEXT", "TIPO_NOM TEXT", "EMPLEADO TEXT", "CONCEPTO TEXT", "FECHA DATE",
      "VALOR REAL"}},
    {"VTR", {"EMPLEADO TEXT*", "NUMERO INTEGER*", "VALOR REAL"}},
    {"AUSENCIA", {"EMPLEADO TEXT", "CONCEPTO TEXT", "TIPO TEXT", "F_INICIO DATE", "F_FIN DATE"}},
};

std::map<std::string, std::vector<std::string>> Tables(SqlBackend& db) {
  std::map<std::string, std::vector<std::string>> tables;
  auto names = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  while (names->Next() == SqlStatement::Step::Row) {
    const std::string table(names->Text(0));
    auto info = db.Prepare("PRAGMA table_info(" + table + ")");
    std::vector<std::string>& columns = tables[table];
    while (info->Next() == SqlStatement::Step::Row) {
      // Fields 1 and 2 are the column's name and declared type. Field 5 is its position in the
      // primary key, counted from 1, and 0 for a column outside it, so each column of a composite
      // key gets its star.
      columns.push_back(std::string(info->Text(1)) + " " + std::string(info->Text(2)) +
                        (info->Int(5) > 0 ? "*" : ""));
    }
  }
  return tables;
}

// Returns the first column of the first row, or -1 if the statement cannot be prepared or gives no
// row. The tests here expect counts of 0 or more, so a broken query fails them and does not pass
// as an empty table.
std::int64_t Count(SqlBackend& db, const std::string& sql) {
  auto st = db.Prepare(sql);
  if (st == nullptr || st->Next() != SqlStatement::Step::Row) return -1;
  return st->Int(0);
}

TEST(SchemaTest, CreatesExactlyTheHostTables) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateSchema(db)));
  // Comparing whole maps also catches a table or column too many, and columns in another order.
  EXPECT_EQ(Tables(db), kExpected);
  EXPECT_TRUE(Ok(CheckSchema(db)));
}

// Every column the readers and the writers name is created with the type
// and key they expect, and the columns a record has no field for are there
// too, so that a record read by its columns meets the database that init
// made.
TEST(SchemaTest, EveryColumnOfTheColumnTablesIsCreatedWithItsTypeAndKey) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateSchema(db)));
  const std::map<std::string, std::vector<std::string>> created = Tables(db);
  std::size_t tables = 0;
  // A generic lambda, because each record's table description may have a type of its own. A failed
  // ASSERT in it leaves only the lambda, so the remaining tables are still checked.
  auto check = [&](const auto& table) {
    ++tables;
    SCOPED_TRACE(std::string(table.name));
    const auto found = created.find(std::string(table.name));
    ASSERT_NE(found, created.end());
    std::vector<std::string> columns;
    for (const auto& column : table.columns) {
      // Builds the same "NAME TYPE*" text as Tables does, so a difference in name, type, key or
      // order shows up as a differing string.
      columns.push_back(std::string(column.name) + " " + std::string(TypeName(column.type)) +
                        (column.key ? "*" : ""));
    }
    EXPECT_EQ(found->second, columns);
  };
  check(RecordTable<EmpRecord>());
  check(RecordTable<PrfRecord>());
  check(RecordTable<EmvRecord>());
  check(RecordTable<TnmRecord>());
  check(RecordTable<VsyRecord>());
  check(RecordTable<CprRecord>());
  check(RecordTable<CptRecord>());
  for (const auto& table : PlainTables()) check(table);
  // Closes the check in the other direction: with the seven records and the plain tables counted,
  // a created table that has no description would make the numbers differ.
  EXPECT_EQ(tables, created.size());
}

TEST(SchemaTest, CreatingAgainKeepsTheRowsAndAddsMissingIndexes) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  // Stands for a database that has its tables but no indexes yet: CreateTables alone makes none,
  // as the count below confirms.
  ASSERT_TRUE(Ok(CreateTables(db)));
  ASSERT_TRUE(db.Exec("INSERT INTO EMP (EMPLEADO) VALUES ('E1')"));
  // SQLite makes indexes of its own for primary keys and stores no SQL text for them, so this
  // condition counts only those made by a CREATE INDEX.
  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql NOT NULL"),
            0);
  ASSERT_TRUE(Ok(CreateSchema(db)));
  // The second call meets tables, rows and indexes that are all there and must still succeed,
  // leaving one employee and one index of that name.
  ASSERT_TRUE(Ok(CreateSchema(db)));
  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM EMP"), 1);
  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ACUMULADO_EMP'"), 1);
}

TEST(SchemaTest, HistoryOfOneEmployeeIsFoundThroughTheIndex) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateSchema(db)));
  // SQLite uses an index on an expression only when the query writes the same expression, so the
  // rtrim calls matter here: a change to them on one side alone would lose the index.
  auto plan = db.Prepare(
      "EXPLAIN QUERY PLAN SELECT CONCEPTO, FECHA, VALOR FROM ACUMULADO WHERE rtrim(EMPLEADO) = ? "
      "AND rtrim(COD_ACUM) = ? AND rtrim(TIPO_NOM) = ? ORDER BY FECHA, rowid");
  ASSERT_NE(plan, nullptr);
  std::string details;
  while (plan->Next() == SqlStatement::Step::Row) details += std::string(plan->Text(3)) + ";";
  EXPECT_NE(details.find("USING INDEX ACUMULADO_EMP"), std::string::npos) << details;
  // A temporary B-tree would mean a separate sorting step. Its absence shows that the index also
  // delivers the rows in the order of FECHA and rowid.
  EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
}

TEST(SchemaTest, CheckNamesMissingTablesAndColumns) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateSchema(db)));
  ASSERT_TRUE(
      db.Exec("DROP TABLE VTR; DROP TABLE AUSENCIA; ALTER TABLE EMP DROP COLUMN IND_P_LIQ"));
  const Status damaged = CheckSchema(db);
  EXPECT_FALSE(damaged);
  // Both kinds of damage come in one message, tables first. The columns of a table that is missing
  // altogether are not listed one by one.
  EXPECT_EQ(damaged.why(),
            "Faltan tablas en la base de datos: VTR, AUSENCIA; Faltan columnas en la base de "
            "datos: EMP.IND_P_LIQ");

  SqliteBackend empty(":memory:", SqliteBackend::Mode::Create);
  const Status bare = CheckSchema(empty);
  EXPECT_FALSE(bare);
  // rfind with position 0 can match only at the start, so this tests the beginning of the message
  // without fixing the whole list of tables.
  EXPECT_EQ(bare.why().rfind("Faltan tablas en la base de datos: EMP, PRF, EMV,", 0), 0u)
      << bare.why();
}

TEST(DemoCompanyTest, IsTheSameCompanyForTheSameSeed) {
  // Reduces a company of 40 employees to one string: number, sum and text length of the payments,
  // and the code, surnames and percentage of the employees. Each call builds its own database in
  // memory, so two digests share nothing but the seed.
  auto digest = [](unsigned seed) {
    SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
    // An EXPECT because the lambda returns a string, and gtest's ASSERT macros can be used only in
    // functions returning void.
    EXPECT_TRUE(Ok(BuildDemoCompany(db, 40, seed)));
    auto st = db.Prepare(
        "SELECT COUNT(*), SUM(VALOR), SUM(length(EMPLEADO || CONCEPTO || FECHA)) FROM ACUMULADO");
    st->Next();
    auto emp = db.Prepare("SELECT group_concat(EMPLEADO || APELLIDOS || PORC_RFTE, '|') FROM EMP");
    emp->Next();
    return std::to_string(st->Int(0)) + "/" + std::to_string(st->Real(1)) + "/" +
           std::to_string(st->Int(2)) + "/" + std::string(emp->Text(0));
  };
  EXPECT_EQ(digest(7), digest(7));
  EXPECT_NE(digest(7), digest(8));
}

TEST(DemoCompanyTest, HoldsWhatARunNeeds) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(BuildDemoCompany(db, 200, 1)));
  EXPECT_TRUE(Ok(CheckSchema(db)));
  // A database that already has employees is refused, even for a smaller company. The count of
  // exactly 200 below shows that the refused call added nobody.
  const Status again = BuildDemoCompany(db, 10, 1);
  EXPECT_FALSE(again);
  EXPECT_EQ(again.why(), "La base de datos ya tiene empleados");

  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM EMP"), 200);
  // The lower bounds from here on ask for enough employees of each kind, not for exact numbers, so
  // they leave room for the random part of the company.
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM EMP WHERE ESTADO = 'R' OR IND_P_LIQ = '0'"), 1);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM EMP WHERE PROCEDIMTO = '1'"), 0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM EMP WHERE PROCEDIMTO = '2'"), 100);
  EXPECT_GE(Count(db, "SELECT COUNT(*) FROM EMP WHERE REL_LABORAL = 'INT'"), 2);
  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM EMP WHERE F_ANTIGUEDAD = '2012-12-31'"), 1);
  EXPECT_GE(Count(db, "SELECT COUNT(*) FROM EMP WHERE F_ANTIGUEDAD = '2012-04-01'"), 1);
  EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM EMP WHERE PORC_RFTE < 0 OR PORC_RFTE > 30"), 0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM EMP WHERE PORC_RFTE > 5"), 5);
  // The payments fall on 24 different dates, and the next check keeps them all within 2012.
  EXPECT_EQ(Count(db, "SELECT COUNT(DISTINCT FECHA) FROM ACUMULADO"), 24);
  EXPECT_EQ(Count(db,
                  "SELECT COUNT(*) FROM ACUMULADO WHERE FECHA < '2012-01-01' OR "
                  "FECHA > '2012-12-31' OR VALOR IS NULL"),
            0);
  EXPECT_GT(Count(db, "SELECT COUNT(*) FROM AUSENCIA WHERE CONCEPTO = 'INC'"), 0);
  for (int number : {1, 2, 3}) {
    EXPECT_GT(Count(db, "SELECT COUNT(*) FROM VTR WHERE NUMERO = " + std::to_string(number)), 0);
  }
  for (const char* grouping : {"AG", "PEN", "SAL", "TIK", "AUS"}) {
    EXPECT_GT(Count(db, std::string("SELECT COUNT(*) FROM AGRUPACION WHERE AGRUPACION = '") +
                            grouping + "'"),
              0)
        << grouping;
  }

  // Read through the host's own files and functions.
  SqlDataFiles files(db);
  PrfRecord prf;
  files.SetPrfSql("SELECT * FROM PRF");
  ASSERT_EQ(files.NextPrf(prf), Fetch::Row);
  EXPECT_EQ(prf.Clase_TImp, "A");
  EXPECT_EQ(prf.N_Var_Trab, 2);
  EXPECT_EQ(prf.Vrb_Sld, 1);
  VsyRecord vsy;
  ASSERT_TRUE(files.GetVsy(vsy));
  EXPECT_EQ(vsy.Rel_SalIn, "INT");
  CptRecord cpt;
  EXPECT_TRUE(files.GetCpt("RET", cpt));
  // Selects employees who are active and not excluded from the run, the opposite of those counted
  // above as retired or with IND_P_LIQ '0'.
  files.SetEmpSql("SELECT * FROM EMP WHERE EMP.ESTADO = ' ' AND EMP.IND_P_LIQ <> '0'");
  EmpRecord emp;
  int active = 0;
  Fetch fetch;
  while ((fetch = files.NextEmp(emp)) == Fetch::Row) ++active;
  // The loop stops at the end of the rows and on an error alike; only this comparison tells a
  // complete reading from one that broke off.
  EXPECT_EQ(fetch, Fetch::End) << files.Error();
  EXPECT_GT(active, 180);

  TimRecord tim;
  SqlPayroll payroll(db, emp, tim);
  // PEN is none of the arguments passed, so it must have been read from the stored settings.
  EXPECT_EQ(payroll.VARCPTGEN("RetSemPen", "AG", "AG", "RET"), "PEN");
  EXPECT_EQ(payroll.VARCPTGEN("RteBaseMes", "No", "No", "RET"), "No");
  EXPECT_EQ(payroll.LEERESSO_P("UVT", "2012", 1, 0), "26049");
  EXPECT_EQ(payroll.LEERESSO_P("UVT", "2013", 1, 0), "26841");
  // The bracket found is delivered through tim, the record handed to SqlPayroll above, so its rate
  // is worth looking at only once the call has returned 1.
  ASSERT_EQ(payroll.O_TABIMP("A", 200), 1);
  EXPECT_EQ(tim.Tasa_Marginal, 28);
  // The same employee and the same twelve months are totalled for two groupings, AG here and SAL
  // below. The first must exceed 12 * 566700 = 6,800,400, the second must lie above 0 and below 5
  // % of the first.
  const double income = payroll.O_SALPRO("01", "QU", "E00001", "AG", DayNumber(2012, 1, 1),
                                         DayNumber(2012, 12, 31), 0);
  const double health = payroll.O_SALPRO("01", "QU", "E00001", "SAL", DayNumber(2012, 1, 1),
                                         DayNumber(2012, 12, 31), 0);
  EXPECT_GT(income, 12 * 566700);
  EXPECT_GT(health, 0);
  EXPECT_LT(health, income * 0.05);
  // Asked after the payroll calls, because the numbers and texts they return carry no reason for a
  // failure.
  EXPECT_EQ(payroll.TakeDataError(), "");
}

}  // namespace
}  // namespace srfsn::host
