// The PostgreSQL backend: statement texts as the server takes them, names
// shown without passwords, and, on the test cluster, values that come back
// bit for bit, read-only selections the server enforces and transactions
// that never half-commit.
#include "host/db/pg_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/db/open_database.h"
#include "host/db/schema.h"
#include "host/db/sql_payroll.h"
#include "tests/host_process.h"
#include "tests/ok.h"
#include "tests/pg_test_database.h"

namespace srfsn::host {
namespace {

using srfsn::testing::Backend;
using srfsn::testing::Reach;
using srfsn::testing::TestDatabase;

// ---------------------------------------------------------------------------
// "?" parameters and the first statement of a text.

struct TextCase {
  const char* id;
  const char* sql;
  const char* text;  // what the server is given
  int params;
  bool trailing;
};

TEST(PgStatementText, ParametersOutsideLiteralsAndTheFirstStatement) {
  const TextCase cases[] = {
      {"params", "SELECT A FROM T WHERE rtrim(B) = ? AND C = ?",
       "SELECT A FROM T WHERE rtrim(B) = $1 AND C = $2", 2, false},
      {"quoted", "SELECT '?', \"?\" FROM T -- ?\nWHERE X = ?",
       "SELECT '?', \"?\" FROM T -- ?\nWHERE X = $1", 1, false},
      {"doubled_quote", "SELECT 'it''s ?' || ?", "SELECT 'it''s ?' || $1", 1, false},
      {"escape_string", "SELECT E'\\'?' || ?", "SELECT E'\\'?' || $1", 1, false},
      {"dollar_quotes", "SELECT $$ ? ; $$, $q$ ? $q$, ?", "SELECT $$ ? ; $$, $q$ ? $q$, $1", 1,
       false},
      {"nested_comment", "SELECT 1 /* a /* ; */ ? */ ; ", "SELECT 1 /* a /* ; */ ? */ ", 0, false},
      {"semicolon_in_literal", "SELECT ';' FROM T", "SELECT ';' FROM T", 0, false},
      {"comments_after", "SELECT 1; -- fin\n ; /* nada */", "SELECT 1", 0, false},
      {"second_statement", "SELECT * FROM EMP WHERE (1=1); DELETE FROM EMP",
       "SELECT * FROM EMP WHERE (1=1)", 0, true},
      {"second_after_comment", "SELECT 1; /* x */ SELECT 2", "SELECT 1", 0, true},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.id);
    int params = -1;
    bool trailing = !c.trailing;
    EXPECT_EQ(PgStatementText(c.sql, &params, &trailing), c.text);
    EXPECT_EQ(params, c.params);
    EXPECT_EQ(trailing, c.trailing);
  }
}

// Names that the company stores only in upper case are written quoted; a
// column of such a name called as a function keeps the call.
TEST(PgStatementText, UpperCaseNamesOfTheCompanyAreQuoted) {
  PgUpperNames upper;
  upper.tables = {"EMP"};
  upper.columns = {"ESTADO", "EMPLEADO", "LENGTH"};
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT EMP.ESTADO, rtrim(empleado) FROM emp WHERE Estado = ?",
       "SELECT \"EMP\".\"ESTADO\", rtrim(\"EMPLEADO\") FROM \"EMP\" WHERE \"ESTADO\" = $1"},
      {"SELECT length (EMPLEADO), LENGTH FROM EMP_X",
       "SELECT length (\"EMPLEADO\"), \"LENGTH\" FROM EMP_X"},
      {"SELECT 'EMP', \"emp\", $$EMP$$ -- EMP\n", "SELECT 'EMP', \"emp\", $$EMP$$ -- EMP\n"},
  };
  for (const auto& [sql, text] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(PgStatementText(sql, nullptr, nullptr, &upper), text);
  }
  // A table "AGRUPACION" whose column agrupacion is stored in lower case:
  // quoted as the column, the word would name the table's whole row.
  upper.tables.insert("AGRUPACION");
  upper.tables_named_as_columns = {"AGRUPACION"};
  EXPECT_EQ(PgStatementText("SELECT AGRUPACION, CONCEPTO FROM AGRUPACION WHERE AGRUPACION.CONCEPTO "
                            "IN (SELECT x.AGRUPACION FROM\n AGRUPACION x) UPDATE AGRUPACION",
                            nullptr, nullptr, &upper),
            "SELECT AGRUPACION, CONCEPTO FROM \"AGRUPACION\" WHERE \"AGRUPACION\".CONCEPTO IN "
            "(SELECT x.AGRUPACION FROM\n \"AGRUPACION\" x) UPDATE \"AGRUPACION\"");
}

TEST(ShownDatabase, NeverShowsAPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://ana:Secreto@db.example:5433/nomina?sslmode=require&password=Otro",
       "postgresql://ana@db.example:5433/nomina?sslmode=require&password=..."},
      {"postgres://ana:Secreto@db.example", "postgres://ana@db.example"},
      {"postgresql:///nomina", "postgresql:///nomina"},
      {"postgresql://ana@/nomina?options=-csearch_path%3Dx",
       "postgresql://ana@/nomina?options=-csearch_path%3Dx"},
      {"/datos/empresa.db", "/datos/empresa.db"},
  };
  for (const auto& [uri, shown] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(ShownDatabase(uri), shown);
  }
}

TEST(OpenDatabaseTest, UriWithPasswordIsRefusedBeforeConnecting) {
  for (const char* uri :
       {"postgresql://ana:Secreto@127.0.0.1:1/x", "postgres:///x?password=Secreto"}) {
    SCOPED_TRACE(uri);
    const auto opened = OpenDatabase(uri);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.why().find("clave"), std::string::npos) << opened.why();
    EXPECT_EQ(opened.why().find("Secreto"), std::string::npos) << opened.why();
    bool exists = true;
    const auto created = CreateDatabase(uri, Existing::Refuse, &exists);
    EXPECT_FALSE(created);
    EXPECT_FALSE(exists);
    EXPECT_EQ(created.why().find("Secreto"), std::string::npos) << created.why();
  }
}

// ---------------------------------------------------------------------------
// On the test cluster, in a schema of the test's own.

class PgBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(srfsn::testing::TestClusterAvailable());
    ASSERT_TRUE(company_.error().empty()) << company_.error();
    db_ = company_.Connect();
    ASSERT_NE(db_, nullptr) << company_.error();
    ASSERT_TRUE(
        db_->Exec("CREATE TABLE T (K TEXT PRIMARY KEY, R DOUBLE PRECISION, D DATE, N INTEGER)"))
        << db_->LastError().message;
  }

  // The rows of T as "K|R|D|N".
  std::vector<std::string> Rows() { return company_.Rows("SELECT * FROM T ORDER BY K"); }

  // Inserts one row by parameters.
  bool Insert(const std::string& key, double value) {
    auto st = db_->Prepare("INSERT INTO T (K, R) VALUES (?, ?)");
    if (st == nullptr) return false;
    st->BindText(1, key);
    st->BindReal(2, value);
    return st->Next() == SqlStatement::Step::Done;
  }

  TestDatabase company_{Backend::Postgres, ::testing::TempDir()};
  std::unique_ptr<SqlBackend> db_;
};

TEST_F(PgBackendTest, DoublesComeBackBitForBitAndDatesAsIsoText) {
  const double values[] = {0.1,     5.37, 1.0 / 3.0,          172879.50583333333,   4.9e-324,
                           DBL_MAX, -0.0, 9007199254740993.0, 26049.0 * 95.0 / 7.0, 1e22,
                           1.5e-7};
  auto insert = db_->Prepare("INSERT INTO T (K, R, D, N) VALUES (?, ?, ?, ?)");
  ASSERT_NE(insert, nullptr) << db_->LastError().message;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    insert->Reset();
    insert->BindText(1, "k" + std::to_string(10 + i));
    insert->BindReal(2, values[i]);
    insert->BindText(3, "2012-02-29");
    insert->BindInt(4, -7);
    ASSERT_EQ(insert->Next(), SqlStatement::Step::Done) << db_->LastError().message;
  }
  EXPECT_EQ(db_->Changes(), 1);
  auto read = db_->Prepare("SELECT R, D, N, NULL FROM T ORDER BY K");
  ASSERT_NE(read, nullptr);
  for (const double expected : values) {
    SCOPED_TRACE(expected);
    ASSERT_EQ(read->Next(), SqlStatement::Step::Row) << db_->LastError().message;
    ASSERT_EQ(read->Type(0), SqlType::Real);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read->Real(0)), std::bit_cast<std::uint64_t>(expected));
    EXPECT_EQ(read->Type(1), SqlType::Text);
    EXPECT_EQ(read->Text(1), "2012-02-29");
    EXPECT_EQ(read->Type(2), SqlType::Integer);
    EXPECT_EQ(read->Int(2), -7);
    EXPECT_EQ(read->Type(3), SqlType::Null);
  }
  EXPECT_EQ(read->Next(), SqlStatement::Step::Done);

  // A NUMERIC of a company's own columns reads as the nearest double.
  auto numeric = db_->Prepare("SELECT 5.37::numeric, 1e-400::numeric, -1e400::numeric");
  ASSERT_NE(numeric, nullptr);
  ASSERT_EQ(numeric->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(numeric->Type(0), SqlType::Real);
  EXPECT_EQ(numeric->Real(0), 5.37);
  EXPECT_EQ(numeric->Real(1), 0.0);
  EXPECT_EQ(numeric->Real(2), -HUGE_VAL);
}

// A query that would change data, asked whether it is read-only, says yes
// and is then held to it by the server, outside and inside a transaction;
// the transaction's own writes are kept.
TEST_F(PgBackendTest, ReadOnlySelectionCannotChangeData) {
  ASSERT_TRUE(Insert("a", 1));
  ASSERT_TRUE(
      db_->Exec("CREATE FUNCTION BORRA() RETURNS BIGINT LANGUAGE sql AS "
                "'WITH d AS (DELETE FROM T RETURNING 1) SELECT count(*) FROM d'"));
  auto selection = db_->Prepare("SELECT BORRA() AS N");
  ASSERT_NE(selection, nullptr);
  EXPECT_FALSE(selection->HasTrailingStatement());
  ASSERT_TRUE(selection->IsReadOnly());
  EXPECT_EQ(selection->Next(), SqlStatement::Step::Error);
  EXPECT_NE(db_->LastError().message.find("read-only"), std::string::npos)
      << db_->LastError().message;
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(Rows(), std::vector<std::string>{"a|1.0|NULL|NULL"});

  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(Insert("b", 2));
  selection->Reset();
  EXPECT_EQ(selection->Next(), SqlStatement::Step::Error);
  // The transaction goes on: more writes, a plain query, the commit.
  ASSERT_TRUE(Insert("c", 3)) << db_->LastError().message;
  auto count = db_->Prepare("SELECT count(*) FROM T");
  ASSERT_TRUE(count->IsReadOnly());
  ASSERT_EQ(count->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(count->Int(0), 3);
  EXPECT_TRUE(db_->Commit()) << db_->LastError().message;
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"a|1.0|NULL|NULL", "b|2.0|NULL|NULL", "c|3.0|NULL|NULL"}));

  // Not a query: never read-only, whatever it returns.
  auto insert = db_->Prepare("INSERT INTO T (K) VALUES ('d') RETURNING K");
  ASSERT_NE(insert, nullptr);
  EXPECT_FALSE(insert->IsReadOnly());
}

// A long selection is read in batches from the server while the caller's
// transactions, committed or rolled back, come and go between its rows:
// every row comes once, in order.
TEST_F(PgBackendTest, LongSelectionReadsEveryRowOnceAcrossTransactions) {
  ASSERT_TRUE(
      db_->Exec("INSERT INTO T (K, N) SELECT 'r' || lpad(i::text, 5, '0'), i FROM "
                "generate_series(1, 2345) AS i"));
  auto selection = db_->Prepare("SELECT N FROM T WHERE N > ? ORDER BY K");
  ASSERT_NE(selection, nullptr);
  ASSERT_TRUE(selection->IsReadOnly());
  selection->BindInt(1, 0);
  auto update = db_->Prepare("UPDATE T SET R = ? WHERE N = ?");
  ASSERT_NE(update, nullptr);
  std::int64_t expected = 0;
  while (selection->Next() == SqlStatement::Step::Row) {
    ASSERT_EQ(selection->Int(0), ++expected);
    ASSERT_TRUE(db_->Begin()) << db_->LastError().message;
    update->Reset();
    update->BindReal(1, 0.5);
    update->BindInt(2, expected);
    ASSERT_EQ(update->Next(), SqlStatement::Step::Done) << db_->LastError().message;
    if (expected % 2 == 0) {
      ASSERT_TRUE(db_->Commit());
    } else {
      ASSERT_TRUE(db_->Rollback());
    }
  }
  EXPECT_EQ(expected, 2345);
  EXPECT_EQ(company_.Rows("SELECT count(*) FROM T WHERE R = 0.5"),
            std::vector<std::string>{"1172"});
  // Run again from the start after a reset, half read.
  selection->Reset();
  ASSERT_EQ(selection->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(selection->Int(0), 1);
  selection->Reset();
  ASSERT_EQ(selection->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(selection->Int(0), 1);
}

// A transaction in which a statement failed is never committed in part:
// the commit fails and none of its writes stay.
TEST_F(PgBackendTest, CommitAfterAFailedStatementFailsAndKeepsNothing) {
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(Insert("a", 1));
  auto bad = db_->Prepare("UPDATE T SET R = ? WHERE K = 'a'");
  ASSERT_NE(bad, nullptr);
  bad->BindText(1, "abc");
  EXPECT_EQ(bad->Next(), SqlStatement::Step::Error);
  EXPECT_NE(db_->LastError().code, 0);
  EXPECT_FALSE(db_->Commit());
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_TRUE(Rows().empty());
  // The connection serves the next transaction.
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(Insert("b", 2));
  EXPECT_TRUE(db_->Commit());
  EXPECT_EQ(Rows(), std::vector<std::string>{"b|2.0|NULL|NULL"});
}

// Employee transactions of two runs on the same company take turns: the
// second waits for the first one's commit, and gives up after its lock
// timeout without writing anything.
TEST_F(PgBackendTest, SecondWriterWaitsForTheFirstOnesCommit) {
  PgBackend other(company_.Name(), 200);
  ASSERT_TRUE(other.IsOpen()) << other.LastError().message;
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(Insert("a", 1));
  EXPECT_FALSE(other.Begin());
  EXPECT_FALSE(other.InTransaction());
  EXPECT_NE(other.LastError().code, 0);
  ASSERT_TRUE(db_->Commit());
  ASSERT_TRUE(other.Begin()) << other.LastError().message;
  EXPECT_TRUE(other.Exec("UPDATE T SET R = 2 WHERE K = 'a'"));
  EXPECT_TRUE(other.Commit());
  EXPECT_EQ(Rows(), std::vector<std::string>{"a|2.0|NULL|NULL"});
}

// The employee's begin goes with its first statement: that statement runs
// inside the transaction; a begin that cannot take the lock leaves it to run
// outside any transaction, and says so once asked.
TEST_F(PgBackendTest, BeginGoesWithTheNextStatement) {
  ASSERT_TRUE(db_->BeginWithNext());
  EXPECT_TRUE(db_->InTransaction());
  ASSERT_TRUE(Insert("a", 1));
  EXPECT_FALSE(db_->BeginFailed(nullptr));
  ASSERT_TRUE(db_->Rollback());
  EXPECT_TRUE(Rows().empty());
  // A transaction in which nothing ran commits nothing and succeeds.
  ASSERT_TRUE(db_->BeginWithNext());
  EXPECT_TRUE(db_->Commit());
  EXPECT_FALSE(db_->InTransaction());

  PgBackend other(company_.Name(), 200);
  ASSERT_TRUE(other.IsOpen()) << other.LastError().message;
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(Insert("b", 2));
  ASSERT_TRUE(other.BeginWithNext());
  auto count = other.Prepare("SELECT count(*) FROM T");
  ASSERT_NE(count, nullptr);
  ASSERT_EQ(count->Next(), SqlStatement::Step::Row) << other.LastError().message;
  EXPECT_EQ(count->Int(0), 0);
  count->Reset();
  SqlError why;
  EXPECT_TRUE(other.BeginFailed(&why));
  EXPECT_NE(why.message.find("lock"), std::string::npos) << why.message;
  EXPECT_FALSE(other.InTransaction());
  ASSERT_TRUE(db_->Commit());
  // The next employee's begin takes the lock again.
  ASSERT_TRUE(other.BeginWithNext());
  EXPECT_TRUE(other.Exec("UPDATE T SET R = 3 WHERE K = 'b'"));
  EXPECT_FALSE(other.BeginFailed(nullptr));
  EXPECT_TRUE(other.Commit());
  EXPECT_EQ(Rows(), std::vector<std::string>{"b|3.0|NULL|NULL"});
}

// A code compared with trailing spaces ignored finds every stored form of
// it, through the table's own ordinary index (here its primary key).
TEST_F(PgBackendTest, CodeLookupIgnoresTrailingSpacesThroughAnOrdinaryIndex) {
  ASSERT_TRUE(db_->Exec(
      "INSERT INTO T (K) SELECT 'r' || lpad(i::text, 5, '0') FROM generate_series(1, 5000) AS i; "
      "INSERT INTO T (K) VALUES ('r00042  '), ('r00042!'), ('r00042 x'), ('r0004'); ANALYZE T"));
  auto count = db_->Prepare("SELECT count(*) FROM T WHERE " + db_->CodeEquals("K"));
  ASSERT_NE(count, nullptr) << db_->LastError().message;
  db_->BindCode(*count, 1, "r00042 ");
  ASSERT_EQ(count->Next(), SqlStatement::Step::Row) << db_->LastError().message;
  EXPECT_EQ(count->Int(0), 2);

  auto plan = db_->Prepare("EXPLAIN SELECT * FROM T WHERE " + db_->CodeEquals("K"));
  ASSERT_NE(plan, nullptr) << db_->LastError().message;
  db_->BindCode(*plan, 1, "r00042");
  std::string text;
  while (plan->Next() == SqlStatement::Step::Row) text += std::string(plan->Text(0)) + "\n";
  EXPECT_NE(text.find("Index"), std::string::npos) << text;
  EXPECT_NE(text.find("t_pkey"), std::string::npos) << text;
  EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;
}

// The history read of the payroll functions goes through a company's own
// ordinary index on the employee, under the name srfsn's index would take.
TEST_F(PgBackendTest, HistoryReadUsesTheCompanysOrdinaryIndex) {
  ASSERT_TRUE(Ok(CreateTables(*db_))) << db_->LastError().message;
  ASSERT_TRUE(db_->Exec(
      "CREATE INDEX ACUMULADO_EMP ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA); "
      "INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR) "
      "SELECT '01', 'QU', 'E' || lpad((i % 2000)::text, 5, '0'), 'SB', DATE '2009-01-01' + i % "
      "1460, i FROM generate_series(1, 40000) AS i; ANALYZE ACUMULADO"))
      << db_->LastError().message;
  auto plan = db_->Prepare("EXPLAIN " + EmployeeReader::HistorySql(*db_));
  ASSERT_NE(plan, nullptr) << db_->LastError().message;
  int n = db_->BindCode(*plan, 1, "E00042");
  n = db_->BindCode(*plan, n, "01");
  n = db_->BindCode(*plan, n, "QU");
  plan->BindText(n, "2012-01-01");
  plan->BindText(n + 1, "2012-12-31");
  std::string text;
  while (plan->Next() == SqlStatement::Step::Row) text += std::string(plan->Text(0)) + "\n";
  EXPECT_NE(text.find("acumulado_emp"), std::string::npos) << text;
  EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;

  // By the grouped concepts, the index bounds the read by the days too.
  const std::string by_concept = EmployeeReader::HistorySql(*db_, 2);
  ASSERT_FALSE(by_concept.empty());
  plan = db_->Prepare("EXPLAIN " + by_concept);
  ASSERT_NE(plan, nullptr) << db_->LastError().message;
  const auto parameters = std::count(by_concept.begin(), by_concept.end(), '?');
  for (int i = 1; i <= parameters; ++i) plan->BindText(i, "2012-01-01");
  text.clear();
  while (plan->Next() == SqlStatement::Step::Row) text += std::string(plan->Text(0)) + "\n";
  EXPECT_NE(text.find("acumulado_emp"), std::string::npos) << text;
  EXPECT_NE(text.find("fecha <="), std::string::npos) << text;
  EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;
}

TEST_F(PgBackendTest, SecondStatementIsNotRunAndIsReported) {
  ASSERT_TRUE(Insert("a", 1));
  auto st = db_->Prepare("SELECT * FROM T; DELETE FROM T");
  ASSERT_NE(st, nullptr) << db_->LastError().message;
  EXPECT_TRUE(st->HasTrailingStatement());
  ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(st->ColumnCount(), 4);
  EXPECT_EQ(st->ColumnName(0), "k");
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(db_->Prepare("  -- nada\n ;"), nullptr);
}

// The connection's search path changed after it was opened (a statement of
// the run, a pooler's leftover) moves no read or write: they stay in the
// company's schema, inside and outside transactions.
TEST_F(PgBackendTest, ChangedSearchPathDoesNotMoveWrites) {
  const std::string other = company_.schema() + "_otra";
  PgBackend admin("postgresql://");
  ASSERT_TRUE(admin.Exec("CREATE SCHEMA " + other + "; CREATE TABLE " + other +
                         ".T (K TEXT PRIMARY KEY, R DOUBLE PRECISION, D DATE, N INTEGER)"))
      << admin.LastError().message;
  EXPECT_EQ(dynamic_cast<PgBackend&>(*db_).CompanySchema(), company_.schema());
  ASSERT_TRUE(db_->Exec("SET search_path = " + other));
  ASSERT_TRUE(Insert("a", 1)) << db_->LastError().message;
  ASSERT_TRUE(db_->Begin());
  ASSERT_TRUE(Insert("b", 2));
  ASSERT_TRUE(db_->Commit());
  ASSERT_TRUE(db_->BeginWithNext());
  ASSERT_TRUE(Insert("c", 3));
  ASSERT_TRUE(db_->Commit());
  auto count = db_->Prepare("SELECT count(*) FROM T");
  ASSERT_NE(count, nullptr);
  ASSERT_TRUE(count->IsReadOnly());
  ASSERT_EQ(count->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(count->Int(0), 3);
  // Nothing is left on the server between transactions for a pooler to
  // hand to another client.
  auto kept = db_->Prepare(
      "SELECT (SELECT count(*) FROM pg_prepared_statements) + (SELECT count(*) FROM pg_cursors "
      "WHERE "
      "name <> '')");
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->Next(), SqlStatement::Step::Row);
  EXPECT_EQ(kept->Int(0), 0);

  auto in = [&](const std::string& schema) {
    auto st = admin.Prepare("SELECT string_agg(K, ',' ORDER BY K) FROM " + schema + ".T");
    return st != nullptr && st->Next() == SqlStatement::Step::Row ? std::string(st->Text(0))
                                                                  : std::string("?");
  };
  EXPECT_EQ(in(company_.schema()), "a,b,c");
  EXPECT_EQ(in(other), "");
  admin.Exec("DROP SCHEMA " + other + " CASCADE");
}

// Through pgbouncer in transaction mode, as a role whose defaults would
// change the text forms of values: a double of 17 digits and a date come
// back as SQLite gives them, in and out of transactions.
TEST(PgPooler, ValuesComeBackAsOnSqliteWhateverTheRoleDefaults) {
  TestDatabase company(Backend::Postgres, ::testing::TempDir(), Reach::Pooler);
  ASSERT_TRUE(company.error().empty()) << company.error();
  PgBackend admin("postgresql://");
  ASSERT_TRUE(admin.Exec("ALTER ROLE " + company.role() +
                         " SET extra_float_digits = -15; ALTER ROLE " + company.role() +
                         " SET DateStyle = 'SQL, DMY'"))
      << admin.LastError().message;
  auto db = company.Connect();
  ASSERT_NE(db, nullptr) << company.error();
  ASSERT_TRUE(db->Exec("CREATE TABLE T (K TEXT PRIMARY KEY, R DOUBLE PRECISION, D DATE)"))
      << db->LastError().message;
  const double values[] = {0.1 + 0.2, 172879.50583333333, 1.0 / 3.0};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    auto insert = db->Prepare("INSERT INTO T VALUES (?, ?, ?)");
    ASSERT_NE(insert, nullptr) << db->LastError().message;
    insert->BindText(1, "k" + std::to_string(i));
    insert->BindReal(2, values[i]);
    insert->BindText(3, "2012-02-29");
    ASSERT_EQ(insert->Next(), SqlStatement::Step::Done) << db->LastError().message;
  }
  for (const bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "in a transaction" : "outside");
    if (in_transaction) {
      ASSERT_TRUE(db->Begin()) << db->LastError().message;
    }
    auto read = db->Prepare("SELECT R, D, R::text FROM T ORDER BY K");
    ASSERT_NE(read, nullptr) << db->LastError().message;
    ASSERT_TRUE(read->IsReadOnly());
    for (const double expected : values) {
      ASSERT_EQ(read->Next(), SqlStatement::Step::Row) << db->LastError().message;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(read->Real(0)),
                std::bit_cast<std::uint64_t>(expected));
      EXPECT_EQ(read->Text(1), "2012-02-29");
      EXPECT_EQ(read->Text(2), RealText(expected));
    }
    EXPECT_EQ(read->Next(), SqlStatement::Step::Done);
    if (in_transaction) {
      EXPECT_TRUE(db->Commit());
    }
  }
  EXPECT_EQ(company.Rows("SELECT K, R FROM T ORDER BY K", srfsn::testing::Shown::Exact),
            (std::vector<std::string>{"k0|0.30000000000000004", "k1|172879.50583333333",
                                      "k2|0.3333333333333333"}));
}

// The wait for another program's lock: SRFSN_BUSY_TIMEOUT_MS when set (0
// as the shortest wait the server knows, since its 0 means forever), a
// timeout given to the backend over it, and otherwise the role's own.
TEST(PgLockTimeout, FromTheEnvironmentElseTheRole) {
  TestDatabase company(Backend::Postgres, ::testing::TempDir(), Reach::OwnRole);
  ASSERT_TRUE(company.error().empty()) << company.error();
  PgBackend admin("postgresql://");
  ASSERT_TRUE(admin.Exec("ALTER ROLE " + company.role() + " SET lock_timeout = '4321ms'"));
  const char* saved = std::getenv("SRFSN_BUSY_TIMEOUT_MS");
  const std::string restore = saved != nullptr ? saved : "";
  struct Case {
    const char* environment;  // null: unset
    int given;
    const char* shown;
  };
  const Case cases[] = {{nullptr, -1, "4321ms"},
                        {"", -1, "4321ms"},
                        {"250", -1, "250ms"},
                        {"0", -1, "1ms"},
                        {"250", 200, "200ms"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.environment != nullptr ? c.environment : "unset") + " " +
                 std::to_string(c.given));
    if (c.environment != nullptr) {
      setenv("SRFSN_BUSY_TIMEOUT_MS", c.environment, 1);
    } else {
      unsetenv("SRFSN_BUSY_TIMEOUT_MS");
    }
    PgBackend db(company.Name(), c.given);
    ASSERT_TRUE(db.IsOpen()) << db.LastError().message;
    auto shown = db.Prepare("SELECT current_setting('lock_timeout')");
    ASSERT_NE(shown, nullptr) << db.LastError().message;
    ASSERT_EQ(shown->Next(), SqlStatement::Step::Row);
    EXPECT_EQ(shown->Text(0), c.shown);
    ASSERT_TRUE(db.BeginWithNext());
    shown->Reset();
    ASSERT_EQ(shown->Next(), SqlStatement::Step::Row) << db.LastError().message;
    EXPECT_EQ(shown->Text(0), c.shown);
    EXPECT_TRUE(db.Commit());
  }
  if (saved != nullptr) {
    setenv("SRFSN_BUSY_TIMEOUT_MS", restore.c_str(), 1);
  } else {
    unsetenv("SRFSN_BUSY_TIMEOUT_MS");
  }
}

void RunQuotedCompany(bool lower_columns);

// A company whose payroll application created its tables with quoted upper
// case names ("EMP") runs as the plain one does: the reference export and
// the percentages written, its columns quoted too or left in lower case.
TEST(PgQuotedNames, CompanyWithQuotedUpperCaseNamesRunsAsThePlainOne) {
  for (const bool lower_columns : {false, true}) {
    SCOPED_TRACE(lower_columns ? "columns in lower case" : "columns quoted");
    RunQuotedCompany(lower_columns);
  }
}

void RunQuotedCompany(bool lower_columns) {
  namespace hp = srfsn::host_process;
  hp::TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  TestDatabase company(Backend::Postgres, tmp.path());
  company.QuoteNames();
  for (const char* script : {"host_tables.sql", "company.sql", "figures.sql"}) {
    std::string sql;
    ASSERT_TRUE(hp::ReadFile(hp::kSourceDir / "tests" / "fixtures" / script, &sql));
    ASSERT_EQ(company.Exec(sql), "") << script;
  }
  if (lower_columns) {
    auto server = company.Connect();
    ASSERT_NE(server, nullptr) << company.error();
    ASSERT_TRUE(
        server->Exec("DO $$ DECLARE c record; BEGIN FOR c IN SELECT table_name, column_name "
                     "FROM information_schema.columns WHERE table_schema = current_schema() "
                     "LOOP EXECUTE format('ALTER TABLE %I RENAME COLUMN %I TO %I', "
                     "c.table_name, c.column_name, lower(c.column_name)); END LOOP; END $$"))
        << server->LastError().message;
  }
  EXPECT_EQ(company.Rows("SELECT count(*) FROM pg_class WHERE relname IN ('EMP', 'ACUMULADO') "
                         "AND relnamespace = current_schema()::regnamespace"),
            std::vector<std::string>{"2"});
  const hp::Outcome r = hp::RunHost(
      {"run", "--web", "--db", company.Name(), "--from", "2011-07-01", "--to", "2012-06-30",
       "--context", "RFTE", "--user", "e2e", "--base-dir", tmp.path().string() + "/", "--trace",
       (tmp.path() / "trace.txt").string(), "--clock", "2013-01-15T10:30:00"},
      tmp.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string exported;
  std::string golden;
  ASSERT_TRUE(hp::ReadFile(tmp.path() / "SRFSNe2e.txt", &exported)) << r.err;
  ASSERT_TRUE(hp::ReadFile(hp::kSourceDir / "tests" / "golden" / "figures.export.txt", &golden));
  EXPECT_EQ(exported, golden);
  EXPECT_EQ(company.Rows("SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1"),
            (std::vector<std::string>{"F01|2|1.39", "F02|2|27.57", "F03|2|0.0"}));
  EXPECT_EQ(company.Rows("SELECT EMPLEADO, VALOR FROM EMV WHERE VARIABLE = 'SALUDOBL' ORDER BY 1"),
            (std::vector<std::string>{"F01|172879.50583333333", "F02|1600000", "F03|100000"}));
}

}  // namespace
}  // namespace srfsn::host
