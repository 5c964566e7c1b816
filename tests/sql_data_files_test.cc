// The data files over a real SQLite database in memory: the employee
// selection rules, bad stored data, the employee variables, the one-row
// files and the employee's transaction; and the order in which the
// selection comes on SQLite and on PostgreSQL.
#include "host/db/sql_data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/db/faulty_backend.h"
#include "host/db/open_database.h"
#include "host/db/pg_backend.h"
#include "host/db/schema.h"
#include "host/db/sqlite_backend.h"
#include "host/text/date.h"
#include "tests/host_process.h"
#include "tests/ok.h"
#include "tests/pg_test_database.h"

namespace srfsn::host {
namespace {

constexpr const char* kActive = "SELECT * FROM EMP WHERE EMP.ESTADO = ' ' AND EMP.IND_P_LIQ <> '0'";

class SqlDataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.IsOpen());
    ASSERT_TRUE(Ok(CreateSchema(db_)));
    Exec(
        "INSERT INTO EMP VALUES "
        "('E001', 'Rojas Diaz', 'Ana', '2010-03-15', 'QU', '01', 'IND', '2', 12.5, 0, 'CC1', ' ', "
        "'1'),"
        "('E002', 'Perez', 'Luis', '2012-04-01', 'QU', '01', 'INT', '1', 0, 30, 'CC2', ' ', '1'),"
        "('E003', 'Gomez', 'Eva', '2001-01-01', 'QU', '01', 'IND', '2', 3, 0, 'CC1', 'R', '1'),"
        "('E004', 'Ruiz', 'Ines', '2001-01-01', 'QU', '01', 'IND', '2', 3, 0, 'CC1', ' ', '0')");
  }

  void Exec(const std::string& sql) { ASSERT_TRUE(db_.Exec(sql)) << db_.LastError().message; }

  std::int64_t Count(const std::string& sql) {
    auto st = db_.Prepare(sql);
    if (st == nullptr || st->Next() != SqlStatement::Step::Row) return -1;
    return st->Int(0);
  }

  std::vector<std::string> FetchCodes() {
    std::vector<std::string> codes;
    EmpRecord emp;
    while (files_.NextEmp(emp) == Fetch::Row) codes.push_back(emp.EMPLEADO);
    return codes;
  }

  SqliteBackend db_{":memory:", SqliteBackend::Mode::Create};
  SqlDataFiles files_{db_};
};

TEST_F(SqlDataFilesTest, SelectionReadsTheActiveEmployeesByColumnName) {
  files_.SetEmpSql(std::string(kActive) + " AND (EMP.TIPO_NOM = 'QU' OR 1 = 0)");
  ASSERT_EQ(files_.ErrorCode(), kNoError) << files_.Error() << files_.FileError();
  EXPECT_EQ(files_.Error(), "");
  EmpRecord emp;
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  EXPECT_EQ(emp.EMPLEADO, "E001");
  EXPECT_EQ(emp.Apellidos, "Rojas Diaz");
  EXPECT_EQ(emp.Nombre, "Ana");
  EXPECT_EQ(emp.F_ANTIGUEDAD, DayNumber(2010, 3, 15));
  EXPECT_EQ(emp.Tipo_Nom, "QU");
  EXPECT_EQ(emp.Cod_Acum, "01");
  EXPECT_EQ(emp.Rel_Laboral, "IND");
  EXPECT_EQ(emp.Procedimto, "2");
  EXPECT_EQ(emp.Porc_Rfte, 12.5);
  EXPECT_EQ(emp.Dato_EMV, "CC1");
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  EXPECT_EQ(emp.EMPLEADO, "E002");
  EXPECT_EQ(emp.Fact_Prest, 30);
  EXPECT_EQ(files_.NextEmp(emp), Fetch::End);
  EXPECT_EQ(files_.ErrorCode(), kNoError);

  // Any order of columns, and columns the selection lacks read blank or 0.
  files_.SetEmpSql("SELECT PORC_RFTE, NOMBRE, EMPLEADO FROM EMP WHERE EMPLEADO = 'E001'");
  EmpRecord other;
  other.Apellidos = "left over";
  other.F_ANTIGUEDAD = 5;
  ASSERT_EQ(files_.NextEmp(other), Fetch::Row);
  EXPECT_EQ(other.EMPLEADO, "E001");
  EXPECT_EQ(other.Nombre, "Ana");
  EXPECT_EQ(other.Porc_Rfte, 12.5);
  EXPECT_EQ(other.Apellidos, "");
  EXPECT_EQ(other.F_ANTIGUEDAD, 0);
}

TEST_F(SqlDataFilesTest, SelectionMustBeOneStatementThatChangesNothing) {
  struct Case {
    const char* id;
    std::string sql;
    int code;
    std::string file_error;  // part of the database's message
  };
  const std::string kAll = "SELECT * FROM EMP";
  const Case cases[] = {
      {"plain", kAll, kNoError, ""},
      {"trailing semicolon and comment", kAll + " ; -- fin\n /* nada */ ;", kNoError, ""},
      {"second statement", kAll + "; DELETE FROM EMP", kNotReadOnly, ""},
      {"second statement in the filter", std::string(kActive) + " AND (1=1); DROP TABLE EMP --)",
       kNotReadOnly, ""},
      {"second statement that does not prepare", kAll + "; DELETE FROM NADA", kNotReadOnly, ""},
      {"delete", "DELETE FROM EMP", kNotReadOnly, ""},
      {"update", "UPDATE EMP SET PORC_RFTE = 0", kNotReadOnly, ""},
      {"update returning rows", "UPDATE EMP SET PORC_RFTE = 0 RETURNING *", kNotReadOnly, ""},
      {"transaction control", "BEGIN", kNotReadOnly, ""},
      {"attach", "ATTACH ':memory:' AS otra", kNotReadOnly, ""},
      {"pragma", "PRAGMA journal_mode = OFF", kNotReadOnly, ""},
      {"syntax error", "SELECT * FORM EMP", kSqlError, "syntax error"},
      {"missing table", "SELECT * FROM EMPLEADOS", kSqlError, "no such table"},
      {"empty text", "  ", kSqlError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    files_.SetEmpSql(c.sql);
    EXPECT_EQ(files_.ErrorCode(), c.code);
    EXPECT_EQ(files_.Error().empty(), c.code == kNoError) << files_.Error();
    if (c.code != kNoError) {
      EXPECT_EQ(files_.ErrorFile(), "EMP");
      EXPECT_NE(files_.FileError().find(c.file_error), std::string::npos) << files_.FileError();
      EmpRecord emp;
      EXPECT_EQ(files_.NextEmp(emp), Fetch::End);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMP WHERE PORC_RFTE <> 0"), 3);
    EXPECT_FALSE(db_.InTransaction());
  }
  files_.SetPrfSql("DELETE FROM PRF");
  EXPECT_EQ(files_.ErrorCode(), kNotReadOnly);
  EXPECT_EQ(files_.ErrorFile(), "PRF");
}

TEST_F(SqlDataFilesTest, UnreadableValueMakesABadRowNamingTableColumnAndRow) {
  struct Case {
    const char* id;
    const char* update;  // applied to E002
    std::string error;
  };
  const Case cases[] = {
      {"date not ISO", "F_ANTIGUEDAD = '31/12/2012'",
       "Dato inválido en EMP.F_ANTIGUEDAD, fila EMPLEADO=E002: '31/12/2012' no es una fecha"},
      {"impossible date", "F_ANTIGUEDAD = '2012-02-30'",
       "Dato inválido en EMP.F_ANTIGUEDAD, fila EMPLEADO=E002: '2012-02-30' no es una fecha"},
      {"date as a number", "F_ANTIGUEDAD = 734684",
       "Dato inválido en EMP.F_ANTIGUEDAD, fila EMPLEADO=E002: '734684' no es una fecha"},
      {"text in a REAL column", "PORC_RFTE = 'abc'",
       "Dato inválido en EMP.PORC_RFTE, fila EMPLEADO=E002: 'abc' no es un número"},
      {"number with a comma", "FACT_PREST = '1,5'",
       "Dato inválido en EMP.FACT_PREST, fila EMPLEADO=E002: '1,5' no es un número"},
      {"infinite REAL", "PORC_RFTE = 1e999",
       "Dato inválido en EMP.PORC_RFTE, fila EMPLEADO=E002: 'no finito' no es un número"},
      {"binary in a text column", "NOMBRE = x'00ff'",
       "Dato inválido en EMP.NOMBRE, fila EMPLEADO=E002: '(binario)' no es un valor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Exec("SAVEPOINT caso");
    Exec(std::string("UPDATE EMP SET ") + c.update + " WHERE EMPLEADO = 'E002'");
    files_.SetEmpSql(kActive);
    ASSERT_EQ(files_.ErrorCode(), kNoError);
    EmpRecord emp;
    EXPECT_EQ(files_.NextEmp(emp), Fetch::Row);
    EXPECT_EQ(files_.Error(), "");
    EXPECT_EQ(files_.NextEmp(emp), Fetch::BadRow);
    EXPECT_EQ(files_.ErrorCode(), kBadData);
    EXPECT_EQ(files_.ErrorFile(), "EMP");
    EXPECT_EQ(files_.Error(), c.error);
    EXPECT_EQ(emp.EMPLEADO, "E002");
    EXPECT_EQ(files_.NextEmp(emp), Fetch::End);
    EXPECT_EQ(files_.Error(), "");
    Exec("ROLLBACK TO caso");
    Exec("RELEASE caso");
  }
}

TEST_F(SqlDataFilesTest, NullAndEmptyValuesReadAsBlankOrZero) {
  Exec(
      "UPDATE EMP SET APELLIDOS = NULL, F_ANTIGUEDAD = NULL, PORC_RFTE = NULL, "
      "FACT_PREST = '', PROCEDIMTO = NULL WHERE EMPLEADO = 'E001'");
  Exec("UPDATE EMP SET F_ANTIGUEDAD = '', PORC_RFTE = ' 7.25 ' WHERE EMPLEADO = 'E002'");
  files_.SetEmpSql(kActive);
  EmpRecord emp;
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row) << files_.Error();
  EXPECT_EQ(emp.Apellidos, "");
  EXPECT_EQ(emp.F_ANTIGUEDAD, 0);
  EXPECT_EQ(emp.Porc_Rfte, 0);
  EXPECT_EQ(emp.Fact_Prest, 0);
  EXPECT_EQ(emp.Procedimto, "");
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row) << files_.Error();
  EXPECT_EQ(emp.F_ANTIGUEDAD, 0);
  EXPECT_EQ(emp.Porc_Rfte, 7.25);
}

TEST_F(SqlDataFilesTest, ParametersRow) {
  Exec("INSERT INTO PRF VALUES ('A', 2, 1, 30, 25), ('B', 0, 0, 0, 0)");
  files_.SetPrfSql("SELECT * FROM PRF");
  ASSERT_EQ(files_.ErrorCode(), kNoError);
  PrfRecord prf;
  ASSERT_EQ(files_.NextPrf(prf), Fetch::Row);
  EXPECT_EQ(prf.Clase_TImp, "A");
  EXPECT_EQ(prf.N_Var_Trab, 2);
  EXPECT_EQ(prf.Vrb_Sld, 1);
  EXPECT_EQ(prf.Porc_DedObl, 30);
  EXPECT_EQ(prf.Exn_Sem, 25);

  struct Case {
    const char* id;
    const char* value;
    std::string error;  // empty: reads
    int expected;
  };
  const Case cases[] = {
      {"whole text", "'3'", "", 3},
      {"whole real", "4.0", "", 4},
      {"fraction", "1.5", "Dato inválido en PRF.N_VAR_TRAB, fila 1: '1.5' no es un número entero",
       0},
      {"too big", "70000",
       "Dato inválido en PRF.N_VAR_TRAB, fila 1: '70000' no es un número entero", 0},
      {"text", "'dos'", "Dato inválido en PRF.N_VAR_TRAB, fila 1: 'dos' no es un número entero", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Exec(std::string("UPDATE PRF SET N_VAR_TRAB = ") + c.value + " WHERE CLASE_TIMP = 'A'");
    files_.SetPrfSql("SELECT * FROM PRF");
    const Fetch fetch = files_.NextPrf(prf);
    if (c.error.empty()) {
      EXPECT_EQ(fetch, Fetch::Row);
      EXPECT_EQ(prf.N_Var_Trab, c.expected);
    } else {
      EXPECT_EQ(fetch, Fetch::BadRow);
      EXPECT_EQ(files_.ErrorCode(), kBadData);
      EXPECT_EQ(files_.Error(), c.error);
    }
  }
}

TEST_F(SqlDataFilesTest, PutEmpWritesOnlyThePercentageAndTheProcedure) {
  Exec("UPDATE EMP SET DATO_EMV = NULL, FACT_PREST = NULL WHERE EMPLEADO = 'E001'");
  files_.SetEmpSql(kActive);
  EmpRecord emp;
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  emp.Porc_Rfte = 4.37;
  emp.Procedimto = "1";
  // Whatever else the record holds is not written.
  emp.Apellidos = "otro";
  emp.F_ANTIGUEDAD = 1;
  emp.Fact_Prest = 9;
  EmployeeWrites writes(files_);
  ASSERT_TRUE(files_.PutEmp(emp)) << files_.Error() << files_.FileError();
  EXPECT_EQ(files_.Error(), "");
  auto st = db_.Prepare(
      "SELECT PORC_RFTE, PROCEDIMTO, DATO_EMV IS NULL, FACT_PREST IS NULL, F_ANTIGUEDAD, "
      "APELLIDOS, ESTADO FROM EMP WHERE EMPLEADO = 'E001'");
  ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(st->Real(0), 4.37);
  EXPECT_EQ(st->Text(1), "1");
  EXPECT_EQ(st->Int(2), 1);
  EXPECT_EQ(st->Int(3), 1);
  EXPECT_EQ(st->Text(4), "2010-03-15");
  EXPECT_EQ(st->Text(5), "Rojas Diaz");
  EXPECT_EQ(st->Text(6), " ");
  st.reset();

  // The other rows are untouched, and the rest of the selection still reads.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMP WHERE PORC_RFTE = 4.37"), 1);
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  EXPECT_EQ(emp.EMPLEADO, "E002");

  EmpRecord missing = emp;
  missing.EMPLEADO = "E999";
  EXPECT_FALSE(files_.PutEmp(missing));
  EXPECT_EQ(files_.ErrorCode(), kRecordNotFound);
  EXPECT_EQ(files_.Error(), "Registro no encontrado");
  EXPECT_EQ(files_.ErrorFile(), "EMP");
  EXPECT_TRUE(writes.Commit());
}

TEST_F(SqlDataFilesTest, PutEmpWritesOnlyWhatTheSelectionRead) {
  files_.SetEmpSql("SELECT EMPLEADO, PORC_RFTE, PROCEDIMTO FROM EMP WHERE EMPLEADO = 'E002'");
  EmpRecord emp;
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  emp.Porc_Rfte = 8;
  EmployeeWrites writes(files_);
  ASSERT_TRUE(files_.PutEmp(emp)) << files_.Error();
  EXPECT_TRUE(writes.Commit());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMP WHERE EMPLEADO = 'E002' AND PORC_RFTE = 8 AND "
                  "NOMBRE = 'Luis' AND F_ANTIGUEDAD = '2012-04-01' AND FACT_PREST = 30"),
            1);
}

TEST_F(SqlDataFilesTest, NoWriteRunsOutsideTheEmployeesTransaction) {
  files_.SetEmpSql(kActive);
  EmpRecord emp;
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  emp.Porc_Rfte = 1;
  const EmvRecord emv{"E001", "SALUDOBL", "100", "CC1"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before any transaction" : "after a committed one");
    EXPECT_FALSE(files_.PutEmp(emp));
    EXPECT_EQ(files_.ErrorCode(), kNoTransaction);
    EXPECT_EQ(files_.Error(), "Escritura fuera de la transacción del empleado");
    EXPECT_FALSE(files_.AddEmv(emv));
    EXPECT_EQ(files_.ErrorFile(), "EMV");
    EXPECT_FALSE(files_.PutEmv(emv));
    EXPECT_EQ(files_.ErrorCode(), kNoTransaction);
    EmployeeWrites writes(files_);
    EXPECT_TRUE(writes.Commit());
  }
  // A transaction that the database ended on its own takes no more writes.
  EmployeeWrites writes(files_);
  Exec("ROLLBACK");
  EXPECT_FALSE(files_.PutEmp(emp));
  EXPECT_EQ(files_.Error(), "La transacción del empleado ya no está abierta");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMP WHERE PORC_RFTE = 1"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMV"), 0);
}

TEST_F(SqlDataFilesTest, EmployeeVariablesGetAddPut) {
  EmvRecord emv;
  emv.EMPLEADO = "E001";
  emv.VARIABLE = "SALUDOBL";
  EXPECT_FALSE(files_.GetEmv(emv));
  EXPECT_EQ(files_.ErrorCode(), kRecordNotFound);
  EXPECT_EQ(files_.Error(), "Registro no encontrado");
  EXPECT_EQ(files_.ErrorFile(), "EMV");

  emv.VALOR = "123456.5";
  emv.Dato_EMP = "CC1";
  EmployeeWrites writes(files_);
  ASSERT_TRUE(files_.AddEmv(emv)) << files_.FileError();
  EXPECT_EQ(files_.Error(), "");
  EXPECT_FALSE(files_.AddEmv(emv));
  EXPECT_EQ(files_.ErrorCode(), kSqlError);
  EXPECT_NE(files_.FileError().find("UNIQUE"), std::string::npos) << files_.FileError();

  // Codes compare without trailing spaces, stored or asked.
  Exec("INSERT INTO EMV VALUES ('E002  ', 'SALUDOBL ', '7', 'CC2')");
  EmvRecord got;
  got.EMPLEADO = "E002";
  got.VARIABLE = "SALUDOBL   ";
  ASSERT_TRUE(files_.GetEmv(got)) << files_.Error();
  EXPECT_EQ(got.VALOR, "7");
  EXPECT_EQ(got.Dato_EMP, "CC2");

  got.VALOR = "99";
  ASSERT_TRUE(files_.PutEmv(got)) << files_.Error();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMV WHERE VALOR = '99' AND DATO_EMP = 'CC2'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMV WHERE VALOR = '123456.5'"), 1);

  got.VARIABLE = "OTRA";
  EXPECT_FALSE(files_.PutEmv(got));
  EXPECT_EQ(files_.ErrorCode(), kRecordNotFound);
  EXPECT_TRUE(files_.GetEmv(emv));
  EXPECT_EQ(files_.Error(), "");
  EXPECT_TRUE(writes.Commit());
}

TEST_F(SqlDataFilesTest, OneRowFilesAndPayrollTypes) {
  VsyRecord vsy;
  EXPECT_FALSE(files_.GetVsy(vsy));
  EXPECT_EQ(files_.ErrorCode(), kRecordNotFound);
  Exec("INSERT INTO VSY VALUES (566700, 566700, 600000, 30, 'INT')");
  Exec("INSERT INTO CPR VALUES ('12')");
  Exec("INSERT INTO CPT VALUES ('RET', 'Retencion')");
  Exec("INSERT INTO TNM VALUES ('QU', 'Quincenal')");
  ASSERT_TRUE(files_.GetVsy(vsy));
  EXPECT_EQ(vsy.SAL_MIN_LEGA, 566700);
  EXPECT_EQ(vsy.SAL_MIN_CONV, 600000);
  EXPECT_EQ(vsy.Porc_Sal_Int, 30);
  EXPECT_EQ(vsy.Rel_SalIn, "INT");
  CprRecord cpr;
  ASSERT_TRUE(files_.GetCpr(cpr));
  EXPECT_EQ(cpr.MES, "12");
  CptRecord cpt;
  ASSERT_TRUE(files_.GetCpt("RET ", cpt));
  EXPECT_EQ(cpt.CODIGO, "RET");
  EXPECT_FALSE(files_.GetCpt("NOM", cpt));
  EXPECT_EQ(files_.ErrorFile(), "CPT");
  TnmRecord tnm;
  tnm.TIPO_NOM = "QU  ";
  ASSERT_TRUE(files_.GetTnm(tnm));
  EXPECT_EQ(tnm.DESCRIPCION, "Quincenal");
  tnm.TIPO_NOM = "ME";
  EXPECT_FALSE(files_.GetTnm(tnm));
  EXPECT_EQ(files_.ErrorCode(), kRecordNotFound);
  EXPECT_EQ(files_.ErrorFile(), "TNM");

  Exec("UPDATE VSY SET SAL_MIN_LEGA = 'mucho'");
  EXPECT_FALSE(files_.GetVsy(vsy));
  EXPECT_EQ(files_.ErrorCode(), kBadData);
  EXPECT_EQ(files_.Error(), "Dato inválido en VSY.SAL_MIN_LEGA, fila 1: 'mucho' no es un número");
}

TEST_F(SqlDataFilesTest, EmployeeWritesCommitTogetherOrNotAtAll) {
  files_.SetEmpSql(kActive);
  EmpRecord emp;
  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  EmvRecord emv{"E001", "SALUDOBL", "100", "CC1"};
  {
    EmployeeWrites writes(files_);
    EXPECT_TRUE(db_.InTransaction());
    emp.Porc_Rfte = 1;
    ASSERT_TRUE(files_.PutEmp(emp));
    ASSERT_TRUE(files_.AddEmv(emv));
    // Left without a commit: both writes are undone.
  }
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMP WHERE PORC_RFTE = 1"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMV"), 0);

  ASSERT_EQ(files_.NextEmp(emp), Fetch::Row);
  {
    EmployeeWrites writes(files_);
    emp.Porc_Rfte = 2;
    ASSERT_TRUE(files_.PutEmp(emp));
    emv.EMPLEADO = emp.EMPLEADO;
    ASSERT_TRUE(files_.AddEmv(emv));
    EXPECT_TRUE(writes.Commit()) << files_.FileError();
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMP WHERE PORC_RFTE = 2 AND EMPLEADO = 'E002'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM EMV WHERE EMPLEADO = 'E002'"), 1);

  // A transaction already open makes the next one fail, visibly.
  files_.BeginWrites();
  files_.BeginWrites();
  EXPECT_EQ(files_.ErrorCode(), kSqlError);
  EXPECT_NE(files_.Error(), "");
  files_.RollbackWrites();
  EXPECT_EQ(files_.Error(), "");
  EXPECT_FALSE(db_.InTransaction());
}

TEST(SqlDataFilesFile, WritesSurviveAcrossConnectionsOnlyWhenCommitted) {
  const std::string path = ::testing::TempDir() + "sql_data_files_test.db";
  std::remove(path.c_str());
  {
    SqliteBackend db(path, SqliteBackend::Mode::Create);
    ASSERT_TRUE(Ok(CreateSchema(db)));
    ASSERT_TRUE(db.Exec("INSERT INTO EMP (EMPLEADO, PORC_RFTE) VALUES ('E1', 0), ('E2', 0)"));
    SqlDataFiles files(db);
    files.SetEmpSql("SELECT * FROM EMP");
    EmpRecord emp;
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    files.BeginWrites();
    emp.Porc_Rfte = 5;
    ASSERT_TRUE(files.PutEmp(emp));
    ASSERT_TRUE(files.CommitWrites());
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    files.BeginWrites();
    emp.Porc_Rfte = 6;
    ASSERT_TRUE(files.PutEmp(emp));
    // The connection closes with the second employee's transaction open.
  }
  SqliteBackend db(path, SqliteBackend::Mode::ReadOnly);
  auto st = db.Prepare("SELECT EMPLEADO, PORC_RFTE FROM EMP ORDER BY EMPLEADO");
  ASSERT_NE(st, nullptr) << db.LastError().message;
  ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(st->Real(1), 5);
  ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(st->Real(1), 0);
}

// The selection read as the run goes, on a connection of its own, while
// each employee is written in its own transaction and another program
// commits in between: every employee comes once, in order, and every write
// goes through.
TEST(SqlDataFilesFile, SelectionReadAsTheRunGoesBesideTheWrites) {
  const std::string path = ::testing::TempDir() + "sql_data_files_streamed.db";
  std::remove(path.c_str());
  SqliteBackend db(path, SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateSchema(db)));
  ASSERT_TRUE(db.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
      "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) SELECT printf('E%02d', i), ' ', "
      "'1', 0 FROM n"));
  SqliteBackend reader(path, SqliteBackend::Mode::ReadOnly);
  SqliteBackend other(path);
  struct Feed final : EmployeeFeed {
    std::size_t Depth() const override { return 3; }
    void Ahead(std::uint64_t row, const EmpRecord& emp) override {
      ahead.push_back(std::to_string(row) + ":" + emp.EMPLEADO);
    }
    void Reached(std::uint64_t row) override { reached.push_back(row); }
    std::vector<std::string> ahead;
    std::vector<std::uint64_t> reached;
  } feed;
  SqlDataFiles files(db, &reader);
  files.FeedTo(&feed);
  // Ending in a comment, the selection cannot be counted inside another.
  files.SetEmpSql("SELECT * FROM EMP WHERE EMP.ESTADO = ' ' ORDER BY EMPLEADO; -- todos");
  ASSERT_EQ(files.ErrorCode(), kNoError) << files.Error() << files.FileError();
  EXPECT_EQ(files.EmpSelectionRows(), 40);
  EXPECT_EQ(feed.ahead.size(), 3u);
  EmpRecord emp;
  std::vector<std::string> fetched;
  while (files.NextEmp(emp) == Fetch::Row) {
    fetched.push_back(emp.EMPLEADO);
    EXPECT_LE(feed.ahead.size(), fetched.size() + 3);
    ASSERT_TRUE(other.Exec("UPDATE EMP SET NOMBRE = 'otro' WHERE EMPLEADO = 'E40'"));
    // The selection holds no view of the database: the log can be emptied.
    auto checkpoint = other.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(checkpoint->Next(), SqlStatement::Step::Row);
    EXPECT_EQ(checkpoint->Int(0), 0) << "a reader kept the log";
    emp.Porc_Rfte = 5;
    EmployeeWrites writes(files);
    ASSERT_TRUE(files.PutEmp(emp)) << files.Error() << files.FileError();
    ASSERT_TRUE(writes.Commit()) << files.FileError();
  }
  EXPECT_EQ(files.ErrorCode(), kNoError) << files.Error() << files.FileError();
  ASSERT_EQ(fetched.size(), 40u);
  EXPECT_EQ(fetched.front(), "E01");
  EXPECT_EQ(fetched.back(), "E40");
  EXPECT_EQ(feed.ahead.back(), "40:E40");
  EXPECT_EQ(feed.reached.back(), 40u);
  auto st = other.Prepare("SELECT count(*) FROM EMP WHERE PORC_RFTE = 5");
  ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(st->Int(0), 40);
}

// One commit after another while other connections keep reading, one
// short read after another (as the run's reading threads do): the
// write-ahead log is still emptied and started afresh, instead of growing
// with every commit.
TEST(SqlDataFilesFile, WriteAheadLogStaysSmallWhileOtherConnectionsKeepReading) {
  const std::string path = ::testing::TempDir() + "sql_data_files_log.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  SqliteBackend db(path, SqliteBackend::Mode::Create);
  ASSERT_TRUE(db.Exec("CREATE TABLE T (K INTEGER PRIMARY KEY, V BLOB)"));
  ASSERT_TRUE(
      db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
              "INSERT INTO T SELECT i, randomblob(3000) FROM n"));
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      SqliteBackend other(path, SqliteBackend::Mode::ReadOnly);
      auto st = other.Prepare("SELECT count(*) FROM T, T AS U WHERE length(T.V) = length(U.V)");
      while (!stop) {
        st->Next();
        st->Reset();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  auto update = db.Prepare("UPDATE T SET V = randomblob(3000) WHERE K = ?");
  std::uintmax_t largest = 0;
  for (int i = 0; i < 32000; ++i) {
    ASSERT_TRUE(db.Begin());
    update->BindInt(1, i % 64 + 1);
    ASSERT_EQ(update->Next(), SqlStatement::Step::Done);
    update->Reset();
    ASSERT_TRUE(db.Commit());
    if (i % 500 == 0) largest = std::max(largest, std::filesystem::file_size(path + "-wal"));
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  // 32,000 pages written (128 MB, what the log grows to when it is never
  // started afresh); emptied at 4,000 pages, the log stays near 16 MB, or
  // 64 MB when readers kept it at the first two tries (a loaded machine can
  // hold a reader back that long).
  EXPECT_LT(largest, 96u << 20);
}

TEST(SqlDataFilesFile, ChangesOfAnotherProgramDuringTheRunAreKept) {
  const std::string path = ::testing::TempDir() + "sql_data_files_lost_update.db";
  std::remove(path.c_str());
  SqliteBackend db(path, SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateSchema(db)));
  ASSERT_TRUE(db.Exec(
      "INSERT INTO EMP VALUES ('E1', 'Rojas', 'Ana', '2010-03-15', 'QU', '01', 'IND', '1', 2, 0, "
      "'CC1', ' ', '1')"));
  SqlDataFiles files(db);
  files.SetEmpSql("SELECT * FROM EMP");
  EmpRecord emp;
  ASSERT_EQ(files.NextEmp(emp), Fetch::Row);

  // Between the selection and the write another program corrects the row.
  SqliteBackend other(path);
  ASSERT_TRUE(other.IsOpen()) << other.LastError().message;
  ASSERT_TRUE(
      other.Exec("UPDATE EMP SET APELLIDOS = 'Rojas Diaz', DATO_EMV = 'CC9', FACT_PREST = 30 WHERE "
                 "EMPLEADO = 'E1'"));

  emp.Porc_Rfte = 7.5;
  emp.Procedimto = "2";
  EmployeeWrites writes(files);
  ASSERT_TRUE(files.PutEmp(emp)) << files.Error() << files.FileError();
  ASSERT_TRUE(writes.Commit()) << files.FileError();
  auto st = other.Prepare(
      "SELECT APELLIDOS, DATO_EMV, FACT_PREST, PORC_RFTE, PROCEDIMTO FROM EMP WHERE EMPLEADO = "
      "'E1'");
  ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(st->Text(0), "Rojas Diaz");
  EXPECT_EQ(st->Text(1), "CC9");
  EXPECT_EQ(st->Real(2), 30);
  EXPECT_EQ(st->Real(3), 7.5);
  EXPECT_EQ(st->Text(4), "2");
}

TEST(SqliteBackendTest, MissingDatabaseDoesNotOpenForARun) {
  SqliteBackend db(::testing::TempDir() + "no/such/dir/x.db");
  EXPECT_FALSE(db.IsOpen());
  EXPECT_NE(db.LastError().code, 0);
  EXPECT_NE(db.LastError().message, "");
  EXPECT_EQ(db.Prepare("SELECT 1"), nullptr);
}

// The selection on a connection of its own while every employee is written
// as the run writes it: on a server it is read by key, a page at a time,
// so every employee comes once and in byte order of EMPLEADO whatever order
// the rows are stored in (rows rewritten by an update move to the end of a
// server table); SQLite reads its copy in the order of the query, here the
// order the rows were stored in.  A second reading gives the same order,
// and the count for the progress is the number of employees.
class SelectionOrder : public ::testing::TestWithParam<testing::Backend> {};

TEST_P(SelectionOrder, EveryEmployeeOnceInAStableOrderBesideTheWrites) {
  host_process::TempDir dir;
  testing::TestDatabase company(GetParam(), dir.path());
  std::string tables;
  ASSERT_TRUE(host_process::ReadFile(
      host_process::kSourceDir / "tests" / "fixtures" / "host_tables.sql", &tables));
  // 1,203 keys stored out of order, then keys whose byte order is not their
  // order in a dictionary: a trailing space, lower case, a letter beyond
  // ASCII.
  ASSERT_EQ(
      company.Exec(tables + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                            "i < 1203) INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) "
                            "SELECT printf('E%04d', i * 7919 % 1203), ' ', '1', 0 FROM n;"
                            "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                            "('\xC3\x91OO', ' ', '1', 0), ('e0001', ' ', '1', 0), "
                            "('E0001 ', ' ', '1', 0), ('X', 'R', '1', 0);"),
      "");
  std::vector<std::string> stored =
      company.Rows("SELECT EMPLEADO FROM EMP WHERE ESTADO = ' '" +
                   std::string(GetParam() == testing::Backend::Sqlite ? " ORDER BY rowid" : ""));
  if (GetParam() == testing::Backend::Postgres) {
    auto db = company.Connect();
    ASSERT_TRUE(db->Exec("UPDATE EMP SET NOMBRE = 'movido' WHERE EMPLEADO < 'E0600'"));
  }
  std::vector<std::string> by_key = stored;
  std::sort(by_key.begin(), by_key.end());
  ASSERT_EQ(by_key.size(), 1206u);

  std::vector<std::vector<std::string>> readings;
  for (int reading = 1; reading <= 2; ++reading) {
    SCOPED_TRACE(reading);
    auto db = company.Connect();
    auto opened = OpenReader(company.Name());
    ASSERT_TRUE(opened) << opened.why();
    std::unique_ptr<SqlBackend> reader = std::move(*opened);
    std::string reader_pid;
    if (GetParam() == testing::Backend::Postgres) {
      auto pid = reader->Prepare("SELECT pg_backend_pid()");
      ASSERT_TRUE(pid != nullptr && pid->Next() == SqlStatement::Step::Row);
      reader_pid = std::to_string(pid->Int(0));
    }
    SqlDataFiles files(*db, reader.get());
    // The condition reads the column the run writes: an employee written
    // is never read again.
    files.SetEmpSql(std::string(kActive) + " AND (EMP.PORC_RFTE <> " + std::to_string(reading) +
                    ")");
    ASSERT_EQ(files.ErrorCode(), kNoError) << files.FileError();
    EXPECT_EQ(files.EmpSelectionRows(), 1206);
    std::vector<std::string> codes;
    EmpRecord emp;
    while (files.NextEmp(emp) == Fetch::Row) {
      codes.push_back(emp.EMPLEADO);
      // Between two pages the selection holds no transaction, and so no
      // view of the database and no lock, on the server, once the next
      // page (read while the run works) is read.
      if (!reader_pid.empty() && (codes.size() == 1 || codes.size() == 700)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> locks;
        do {
          locks = company.Rows(
              "SELECT count(*) FROM pg_locks WHERE pid <> pg_backend_pid() AND pid = " +
              reader_pid);
        } while (locks != std::vector<std::string>{"0"} &&
                 std::chrono::steady_clock::now() < until);
        EXPECT_EQ(locks, std::vector<std::string>{"0"});
      }
      emp.Porc_Rfte = reading;
      EmployeeWrites writes(files);
      ASSERT_TRUE(files.PutEmp(emp)) << files.Error() << files.FileError();
      ASSERT_TRUE(writes.Commit()) << files.FileError();
    }
    EXPECT_EQ(files.ErrorCode(), kNoError) << files.FileError();
    readings.push_back(codes);
  }
  EXPECT_EQ(readings[0], GetParam() == testing::Backend::Postgres ? by_key : stored);
  EXPECT_EQ(readings[1], readings[0]);
}

INSTANTIATE_TEST_SUITE_P(Backends, SelectionOrder,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const auto& param_info) {
                           return testing::BackendName(param_info.param);
                         });

// A selection of three pages on a connection of its own, the next page
// read while the run works through the one before it: every employee once,
// in key order, with a bad row of the second page where it lies, and the
// same on both backends.  On the server, a page whose read fails ends the
// selection where the run reaches it, after the rows before it, and no
// page after it is read; a selection started again, or dropped, while a
// page is being read leaves nothing behind, and a page that would take
// long is stopped rather than waited for.
class PagedSelection : public ::testing::TestWithParam<testing::Backend> {
 protected:
  void SetUp() override {
    std::string tables;
    ASSERT_TRUE(host_process::ReadFile(
        host_process::kSourceDir / "tests" / "fixtures" / "host_tables.sql", &tables));
    ASSERT_EQ(company_.Exec(tables +
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                            "i < 1250) INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) "
                            "SELECT printf('E%04d', i), ' ', '1', 0 FROM n;"),
              "");
    db_ = company_.Connect();
    ASSERT_NE(db_, nullptr) << company_.error();
    auto opened = OpenReader(company_.Name());
    ASSERT_TRUE(opened) << opened.why();
    reader_ = WithFault(std::move(*opened), plan_);
  }

  // What the run fetches: each employee's code, with the error of a bad
  // row, and the selection's error at the end.
  static std::vector<std::string> FetchAll(SqlDataFiles& files) {
    std::vector<std::string> fetched;
    EmpRecord emp;
    for (;;) {
      const Fetch fetch = files.NextEmp(emp);
      if (fetch == Fetch::End) break;
      fetched.push_back(fetch == Fetch::Row ? emp.EMPLEADO : emp.EMPLEADO + ": " + files.Error());
    }
    if (files.ErrorCode() != kNoError) fetched.push_back(files.Error() + ": " + files.FileError());
    return fetched;
  }

  static std::vector<std::string> Codes(int from, int to) {
    std::vector<std::string> codes;
    char code[8];
    for (int i = from; i <= to; ++i) {
      std::snprintf(code, sizeof code, "E%04d", i);
      codes.push_back(code);
    }
    return codes;
  }

  host_process::TempDir dir_;
  testing::TestDatabase company_{GetParam(), dir_.path()};
  // No read fails unless a test says which.
  std::shared_ptr<FaultPlan> plan_ = ParseFaultPlan("EMP:1000000:falla simulada de la página");
  std::unique_ptr<SqlBackend> db_;
  std::unique_ptr<SqlBackend> reader_;
};

TEST_P(PagedSelection, EveryEmployeeOnceInKeyOrderWithItsBadRow) {
  SqlDataFiles files(*db_, reader_.get());
  files.SetEmpSql(
      "SELECT EMPLEADO, ESTADO, IND_P_LIQ, CASE WHEN EMPLEADO = 'E0700' THEN 'x' ELSE '1' END "
      "AS PORC_RFTE FROM EMP");
  ASSERT_EQ(files.ErrorCode(), kNoError) << files.FileError();
  EXPECT_EQ(files.EmpSelectionRows(), 1250);
  std::vector<std::string> expected = Codes(1, 1250);
  expected[699] += ": Dato inválido en EMP.PORC_RFTE, fila EMPLEADO=E0700: 'x' no es un número";
  EXPECT_EQ(FetchAll(files), expected);
  EXPECT_FALSE(files.ConnectionLost());
}

TEST_P(PagedSelection, FailedPageEndsTheSelectionWhereTheRunReachesIt) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "read by key on a server only";
  // The count, the first page, the second page, then the third fails.
  plan_->nth = 4;
  SqlDataFiles files(*db_, reader_.get());
  files.SetEmpSql(kActive);
  ASSERT_EQ(files.ErrorCode(), kNoError) << files.FileError();
  std::vector<std::string> expected = Codes(1, 1000);
  expected.push_back("Error en la selección de EMP: falla simulada de la página");
  EXPECT_EQ(FetchAll(files), expected);
  EXPECT_EQ(plan_->runs.load(), 4);
}

TEST_P(PagedSelection, SelectionStartedAgainOrDroppedWhileAPageIsRead) {
  EmpRecord emp;
  {
    SqlDataFiles files(*db_, reader_.get());
    files.SetEmpSql(kActive);
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    files.SetEmpSql(std::string(kActive) + " AND EMPLEADO > 'E0400'");
    ASSERT_EQ(files.ErrorCode(), kNoError) << files.FileError();
    EXPECT_EQ(files.EmpSelectionRows(), 850);
    EXPECT_EQ(FetchAll(files), Codes(401, 1250));
    files.SetEmpSql(kActive);
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    EXPECT_EQ(emp.EMPLEADO, "E0001");
  }
  // The connection is left as it was: out of any transaction, ready.
  EXPECT_FALSE(reader_->InTransaction());
  auto st = reader_->Prepare("SELECT COUNT(*) FROM EMP");
  ASSERT_NE(st, nullptr) << reader_->LastError().message;
  ASSERT_EQ(st->Next(), SqlStatement::Step::Row) << reader_->LastError().message;
  EXPECT_EQ(st->Int(0), 1250);
}

TEST_P(PagedSelection, PageThatTakesLongIsStoppedWhenTheSelectionIsDropped) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "read by key on a server only";
  // Each row of a page after the first sleeps: only that statement of the
  // selection binds a key, the server's parameter 1.
  const auto began = std::chrono::steady_clock::now();
  {
    SqlDataFiles files(*db_, reader_.get());
    files.LimitSelectionTime(20000);
    files.SetEmpSql(std::string(kActive) +
                    " AND pg_sleep(CASE WHEN current_query() LIKE '%$' || '1%' THEN 30 ELSE 0 END) "
                    "IS NOT NULL");
    ASSERT_EQ(files.ErrorCode(), kNoError) << files.FileError();
    EmpRecord emp;
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

INSTANTIATE_TEST_SUITE_P(Backends, PagedSelection,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const auto& param_info) {
                           return testing::BackendName(param_info.param);
                         });

// Employees sharing one transaction, each in its own savepoint: an
// employee undone (one whose statement failed, which on a server leaves the
// whole transaction in error) takes back its own writes alone; nothing is
// seen by another connection before the commit; the transaction is due
// after its number of employees or its time.
class SharedTransaction : public ::testing::TestWithParam<testing::Backend> {};

// The host's tables, with the rows a test adds.
void MakeCompany(testing::TestDatabase& company, const std::string& rows) {
  std::string tables;
  ASSERT_TRUE(host_process::ReadFile(
      host_process::kSourceDir / "tests" / "fixtures" / "host_tables.sql", &tables));
  ASSERT_EQ(company.Exec(tables + rows), "");
}

TEST_P(SharedTransaction, EachEmployeeUndoneAloneAndAllSeenOnlyAfterTheCommit) {
  host_process::TempDir dir;
  testing::TestDatabase company(GetParam(), dir.path());
  ASSERT_NO_FATAL_FAILURE(
      MakeCompany(company,
                  "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                  "('E1', ' ', '1', 0), ('E2', ' ', '1', 0), ('E3', ' ', '1', 0), "
                  "('E4', ' ', '1', 0);"));
  const std::string written =
      "SELECT e.EMPLEADO, CAST(e.PORC_RFTE AS INTEGER), v.VALOR FROM EMP e LEFT JOIN EMV v ON "
      "v.EMPLEADO = "
      "e.EMPLEADO ORDER BY 1";
  auto db = company.Connect();
  ASSERT_NE(db, nullptr);
  SqlDataFiles files(*db);
  files.CommitEvery(2, 60000);
  files.SetEmpSql(kActive);
  EmpRecord emp;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    EmployeeWrites writes(files);
    emp.Porc_Rfte = 7;
    ASSERT_TRUE(files.PutEmp(emp)) << files.FileError();
    ASSERT_TRUE(files.AddEmv({emp.EMPLEADO, "SALUDOBL", "100", ""})) << files.FileError();
    if (n == 2) {
      EXPECT_FALSE(db->Exec("INSERT INTO NO_HAY_TABLA VALUES (1)"));
      writes.Rollback();
      EXPECT_EQ(files.ErrorCode(), kNoError) << files.FileError();
      continue;
    }
    ASSERT_TRUE(writes.Commit()) << files.FileError();
    EXPECT_TRUE(files.GroupOpen());
    EXPECT_EQ(files.GroupDue(), n == 3);
  }
  // Uncommitted: another connection still sees every employee untouched.
  EXPECT_EQ(company.Rows(written),
            (std::vector<std::string>{"E1|0|NULL", "E2|0|NULL", "E3|0|NULL", "E4|0|NULL"}));
  ASSERT_TRUE(files.CommitGroup()) << files.FileError();
  EXPECT_FALSE(files.GroupOpen());
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(company.Rows(written),
            (std::vector<std::string>{"E1|7|100", "E2|0|NULL", "E3|7|100", "E4|0|NULL"}));

  // The next employee begins a transaction of its own, due by its time.
  files.CommitEvery(256, 20);
  ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
  {
    EmployeeWrites writes(files);
    emp.Porc_Rfte = 8;
    ASSERT_TRUE(files.PutEmp(emp)) << files.FileError();
    ASSERT_TRUE(writes.Commit()) << files.FileError();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(files.GroupDue());
  ASSERT_TRUE(files.CommitGroup()) << files.FileError();
  EXPECT_EQ(company.Rows("SELECT CAST(PORC_RFTE AS INTEGER) FROM EMP WHERE EMPLEADO = 'E4'"),
            std::vector<std::string>{"8"});
}

// The database ends the shared transaction on its own (as SQLite does on a
// full disk): the employees kept in it are lost, the commit says so, and
// the next employee never begins a transaction that would hide it.
TEST_P(SharedTransaction, TransactionEndedUnderneathFailsItsCommit) {
  host_process::TempDir dir;
  testing::TestDatabase company(GetParam(), dir.path());
  ASSERT_NO_FATAL_FAILURE(
      MakeCompany(company,
                  "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                  "('E1', ' ', '1', 0), ('E2', ' ', '1', 0);"));
  auto db = company.Connect();
  ASSERT_NE(db, nullptr);
  // The selection is read on a connection of its own, as a run reads it.
  std::unique_ptr<SqlBackend> selection = company.Connect();
  ASSERT_NE(selection, nullptr);
  SqlDataFiles files(*db, selection.get());
  files.CommitEvery(64, 60000);
  files.SetEmpSql(kActive);
  EmpRecord emp;
  ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
  {
    EmployeeWrites writes(files);
    emp.Porc_Rfte = 7;
    ASSERT_TRUE(files.PutEmp(emp)) << files.FileError();
    ASSERT_TRUE(writes.Commit()) << files.FileError();
  }
  ASSERT_TRUE(db->Exec("ROLLBACK"));
  ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
  {
    EmployeeWrites writes(files);
    emp.Porc_Rfte = 7;
    EXPECT_FALSE(files.PutEmp(emp));
  }
  EXPECT_TRUE(files.GroupDue());
  EXPECT_FALSE(files.CommitGroup());
  EXPECT_EQ(files.ErrorCode(), kSqlError);
  EXPECT_EQ(company.Rows("SELECT count(*) FROM EMP WHERE PORC_RFTE <> 0"),
            std::vector<std::string>{"0"});
}

// An employee variable's write that fails in the middle of a shared
// transaction fails that employee alone: the employee before it and the one
// after it are written by the commit, the failing one is untouched.  A
// server answers the writes only with the employee's next statement, or
// (streamed) when the transaction is about to commit: the failure is then
// told by the commit, for that employee, with the texts its write would
// have left.
TEST_P(SharedTransaction, FailedVariableWriteUndoesItsEmployeeAlone) {
  host_process::TempDir dir;
  testing::TestDatabase company(GetParam(), dir.path());
  ASSERT_NO_FATAL_FAILURE(
      MakeCompany(company,
                  "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                  "('E1', ' ', '1', 0), ('E2', ' ', '1', 0), ('E3', ' ', '1', 0), "
                  "('E4', ' ', '1', 0), ('E5', ' ', '1', 0);"
                  "INSERT INTO EMV VALUES ('E2', 'SALUDOBL', '5', '');"));
  auto db = company.Connect();
  ASSERT_NE(db, nullptr);
  SqlDataFiles files(*db);
  files.CommitEvery(64, 60000);
  files.SetEmpSql(kActive);
  // E2 adds a variable it already has; E4 changes one it does not have,
  // with no write of its row after it.
  struct Failure {
    std::string employee, error, file;
  };
  std::vector<Failure> failed;
  std::vector<std::string> kept;  // in the order their writes were kept
  EmpRecord emp;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    EmployeeWrites writes(files);
    emp.Porc_Rfte = 7;
    const bool written =
        n == 4 ? files.PutEmv({emp.EMPLEADO, "SALUDOBL", "100", ""})
               : files.AddEmv({emp.EMPLEADO, "SALUDOBL", "100", ""}) && files.PutEmp(emp);
    if (written && writes.Commit()) {
      kept.push_back(emp.EMPLEADO);
      continue;
    }
    failed.push_back({emp.EMPLEADO, files.Error(), files.ErrorFile()});
    writes.Rollback();
  }
  ASSERT_TRUE(files.CommitGroup()) << files.FileError();
  for (const DataFiles::GroupFailure& failure : files.TakeGroupFailures()) {
    ASSERT_LT(failure.employee, kept.size());
    failed.push_back({kept[failure.employee], failure.error, failure.file});
  }
  std::sort(failed.begin(), failed.end(),
            [](const Failure& a, const Failure& b) { return a.employee < b.employee; });
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].employee, "E2");
  EXPECT_EQ(failed[0].error, "Error al agregar EMV");
  EXPECT_EQ(failed[0].file, "EMV");
  EXPECT_EQ(failed[1].employee, "E4");
  EXPECT_EQ(failed[1].error, "Registro no encontrado");
  EXPECT_EQ(failed[1].file, "EMV");
  EXPECT_EQ(company.Rows("SELECT e.EMPLEADO, CAST(e.PORC_RFTE AS INTEGER), v.VALOR FROM EMP e "
                         "LEFT JOIN EMV v ON v.EMPLEADO = e.EMPLEADO ORDER BY 1"),
            (std::vector<std::string>{"E1|7|100", "E2|0|5", "E3|7|100", "E4|0|NULL", "E5|7|100"}));
}

// The next employee's variable may be read together with this employee's
// writes; what it reads never outlives them.  Codes "E1" and "E1 " name
// the same variable rows (trailing spaces are ignored), so the second
// employee finds the row that the first one added only when the first
// one's writes are kept.
TEST_P(SharedTransaction, NextEmployeesVariableReadSeesOnlyWhatIsKept) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    host_process::TempDir dir;
    testing::TestDatabase company(GetParam(), dir.path());
    ASSERT_NO_FATAL_FAILURE(
        MakeCompany(company,
                    "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                    "('E1', ' ', '1', 0), ('E1 ', ' ', '1', 0);"));
    auto db = company.Connect();
    ASSERT_NE(db, nullptr);
    // The run reads the selection ahead, as it does with its reading
    // threads.
    struct Feed final : EmployeeFeed {
      std::size_t Depth() const override { return 4; }
      void Ahead(std::uint64_t, const EmpRecord&) override {}
      void Reached(std::uint64_t) override {}
    } feed;
    SqlDataFiles files(*db);
    files.FeedTo(&feed);
    files.CommitEvery(64, 60000);
    files.SetEmpSql(kActive + std::string(" ORDER BY EMPLEADO"));
    EmpRecord emp;
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    {
      EmployeeWrites writes(files);
      EmvRecord emv{emp.EMPLEADO, "SALUDOBL", "", ""};
      EXPECT_FALSE(files.GetEmv(emv));
      ASSERT_TRUE(files.AddEmv({emp.EMPLEADO, "SALUDOBL", "100", ""})) << files.FileError();
      emp.Porc_Rfte = 7;
      ASSERT_TRUE(files.PutEmp(emp)) << files.FileError();
      if (keep) {
        ASSERT_TRUE(writes.Commit()) << files.FileError();
      } else {
        writes.Rollback();
      }
    }
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    EmployeeWrites writes(files);
    EmvRecord emv{emp.EMPLEADO, "SALUDOBL", "", ""};
    EXPECT_EQ(files.GetEmv(emv), keep) << files.FileError();
    EXPECT_EQ(files.ErrorCode(), keep ? kNoError : kRecordNotFound);
    if (keep) {
      EXPECT_EQ(emv.VALOR, "100");
    }
  }
}

// An employee's writes reach the database together, inside its own
// savepoint, whatever is read between them on the same connection (the
// run reads there with --jobs 1, and prepares each statement there the
// first time): an employee whose row is gone by its row's write, or whose
// variable's change finds no variable before that read, keeps none of its
// writes.
TEST_P(SharedTransaction, ReadBetweenAnEmployeesWritesLeavesThemTogether) {
  struct Case {
    const char* id;
    bool row_gone;     // E1's row is deleted before its writes
    const char* told;  // the failure the employee is told
  };
  for (const Case& c : {Case{"row_gone", true, "Registro no encontrado EMP"},
                        Case{"no_variable", false, "Registro no encontrado EMV"}}) {
    SCOPED_TRACE(c.id);
    host_process::TempDir dir;
    testing::TestDatabase company(GetParam(), dir.path());
    ASSERT_NO_FATAL_FAILURE(
        MakeCompany(company,
                    "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                    "('E1', ' ', '1', 0), ('E2', ' ', '1', 0);"
                    "INSERT INTO EMV VALUES ('E2', 'SALUDOBL', '5', '');"));
    auto db = company.Connect();
    ASSERT_NE(db, nullptr);
    SqlDataFiles files(*db);
    files.CommitEvery(64, 60000);
    files.SetEmpSql(kActive + std::string(" ORDER BY EMPLEADO"));
    EmpRecord emp;
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    ASSERT_EQ(emp.EMPLEADO, "E1");
    if (c.row_gone) {
      ASSERT_EQ(company.Exec("DELETE FROM EMP WHERE EMPLEADO = 'E1'"), "");
    }
    std::vector<std::string> failed;
    {
      EmployeeWrites writes(files);
      // A database that runs each write at once tells its failure there;
      // a server that streams them tells it at the commit.
      bool written = c.row_gone ? files.AddEmv({"E1", "SALUDOBL", "100", ""})
                                : files.PutEmv({"E1", "SALUDOBL", "100", ""});
      EmvRecord other{"E2", "SALUDOBL", "", ""};
      if (written) {
        ASSERT_TRUE(files.GetEmv(other)) << files.FileError();
        EXPECT_EQ(other.VALOR, "5");
        emp.Porc_Rfte = 7;
        written = files.PutEmp(emp);
      }
      if (written && writes.Commit()) {
        ASSERT_TRUE(files.CommitGroup()) << files.FileError();
        for (const DataFiles::GroupFailure& failure : files.TakeGroupFailures())
          failed.push_back(failure.error + " " + failure.file);
      } else {
        failed.push_back(files.Error() + " " + files.ErrorFile());
        writes.Rollback();
      }
    }
    EXPECT_EQ(failed, std::vector<std::string>{c.told});
    EXPECT_EQ(company.Rows("SELECT EMPLEADO, VALOR FROM EMV ORDER BY 1"),
              std::vector<std::string>{"E2|5"});
    EXPECT_EQ(company.Rows("SELECT count(*) FROM EMP WHERE PORC_RFTE <> 0"),
              std::vector<std::string>{"0"});
  }
}

// A server takes the shared transaction's commit without the run waiting
// for it: the next employee's writes follow it in a transaction of their
// own, the commit's answer comes when asked for, and a begin behind it that
// cannot take the write lock (another program holds it past the lock
// timeout) keeps nothing of the employees sent with it.  SQLite commits at
// once.
TEST_P(SharedTransaction, CommitSentAheadIsAnsweredAndTheNextEmployeesFollowIt) {
  const bool server = GetParam() == testing::Backend::Postgres;
  host_process::TempDir dir;
  testing::TestDatabase company(GetParam(), dir.path());
  ASSERT_NO_FATAL_FAILURE(
      MakeCompany(company,
                  "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                  "('E1', ' ', '1', 0), ('E2', ' ', '1', 0), ('E3', ' ', '1', 0), "
                  "('E4', ' ', '1', 0);"));
  const std::string rates = "SELECT CAST(PORC_RFTE AS INTEGER) FROM EMP ORDER BY EMPLEADO";
  std::unique_ptr<SqlBackend> db;
  if (server)
    db = std::make_unique<PgBackend>(company.Name(), 300);
  else
    db = company.Connect();
  ASSERT_NE(db, nullptr);
  SqlDataFiles files(*db);
  files.CommitEvery(64, 60000);
  files.SetEmpSql(kActive);
  EmpRecord emp;
  const auto write = [&](int rate) {
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    EmployeeWrites writes(files);
    emp.Porc_Rfte = rate;
    ASSERT_TRUE(files.PutEmp(emp)) << files.FileError();
    ASSERT_TRUE(files.AddEmv({emp.EMPLEADO, "SALUDOBL", std::to_string(rate), ""}))
        << files.FileError();
    ASSERT_TRUE(writes.Commit()) << files.FileError();
  };
  bool later = false;
  write(1);
  ASSERT_TRUE(files.CommitGroupAhead(&later)) << files.FileError();
  EXPECT_EQ(later, server);
  write(2);
  ASSERT_TRUE(files.CommitGroupAnswer()) << files.FileError();
  EXPECT_EQ(company.Rows(rates), (std::vector<std::string>{"1", "0", "0", "0"}));
  ASSERT_TRUE(files.CommitGroupAhead(&later)) << files.FileError();
  if (server) {
    // Another program takes the write lock as soon as the commit lets go
    // of it, and holds it.
    PgBackend other(company.Name());
    ASSERT_TRUE(other.Begin()) << other.LastError().message;
    std::unique_ptr<SqlStatement> lock =
        other.Prepare("SELECT pg_advisory_xact_lock(1397901907, hashtext(?))");
    ASSERT_NE(lock, nullptr) << other.LastError().message;
    lock->BindText(1, company.schema());
    ASSERT_EQ(lock->Next(), SqlStatement::Step::Row) << other.LastError().message;
    write(3);
    EXPECT_TRUE(files.CommitGroupAnswer()) << files.FileError();
    EXPECT_FALSE(files.CommitGroup());
    EXPECT_NE(files.FileError(), "");
    ASSERT_TRUE(other.Rollback());
    EXPECT_EQ(company.Rows(rates), (std::vector<std::string>{"1", "2", "0", "0"}));
    EXPECT_EQ(company.Rows("SELECT count(*) FROM EMV"), std::vector<std::string>{"2"});
  } else {
    write(3);
    ASSERT_TRUE(files.CommitGroupAnswer()) << files.FileError();
    ASSERT_TRUE(files.CommitGroup()) << files.FileError();
    EXPECT_EQ(company.Rows(rates), (std::vector<std::string>{"1", "2", "3", "0"}));
  }
  // The next employee is written as ever.
  write(4);
  ASSERT_TRUE(files.CommitGroup()) << files.FileError();
  EXPECT_EQ(company.Rows("SELECT CAST(PORC_RFTE AS INTEGER) FROM EMP WHERE EMPLEADO = 'E4'"),
            std::vector<std::string>{"4"});
  EXPECT_FALSE(db->InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedTransaction,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const auto& param_info) {
                           return testing::BackendName(param_info.param);
                         });

}  // namespace
}  // namespace srfsn::host
