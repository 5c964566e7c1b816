#include "host/db/sql_text.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/db/pg_backend.h"
#include "host/db/sqlite_backend.h"
#include "pg_test_database.h"

namespace srfsn::host {
namespace {

using namespace std::string_literals;

struct Case {
  const char* id;
  std::string text;
  std::optional<std::string> literal;     // LiteralRule::Standard
  std::optional<std::string> pg_literal;  // LiteralRule::PostgresAnySetting
  std::optional<std::string> identifier;
};

const Case kCases[] = {
    {"plain", "E001", "'E001'", "'E001'", "\"E001\""},
    {"space", " ", "' '", "' '", "\" \""},
    {"empty", "", "''", "''", std::nullopt},
    {"quote", "O'Brien", "'O''Brien'", "'O''Brien'", "\"O'Brien\""},
    {"double quote", "a\"b", "'a\"b'", "'a\"b'", "\"a\"\"b\""},
    {"backslash", "C:\\nomina", "'C:\\nomina'", "E'C:\\\\nomina'", "\"C:\\nomina\""},
    {"backslash before quote", "\\'", "'\\'''", "E'\\\\'''", "\"\\'\""},
    {"non-ASCII",
     "Jos\xC3\xA9 Pe\xC3\xB1"
     "a",
     "'Jos\xC3\xA9 Pe\xC3\xB1"
     "a'",
     "'Jos\xC3\xA9 Pe\xC3\xB1"
     "a'",
     "\"Jos\xC3\xA9 Pe\xC3\xB1"
     "a\""},
    {"byte 0", "E0\0' OR 1=1"s, std::nullopt, std::nullopt, std::nullopt},
};

TEST(SqlText, LiteralsAndNames) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SqlLiteral(c.text), c.literal);
    EXPECT_EQ(SqlLiteral(c.text, LiteralRule::PostgresAnySetting), c.pg_literal);
    EXPECT_EQ(SqlIdentifier(c.text), c.identifier);
  }
}

// What the database reads back from each literal and name is the text
// itself.
TEST(SqlText, SqliteReadsBackTheText) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  for (const Case& c : kCases) {
    const std::optional<std::string> literal = SqlLiteral(c.text);
    const std::optional<std::string> name = SqlIdentifier(c.text);
    if (!literal) continue;
    SCOPED_TRACE(c.id);
    std::string sql = "SELECT " + *literal;
    if (name) sql += " AS " + *name;
    auto st = db.Prepare(sql);
    ASSERT_NE(st, nullptr) << db.LastError().message;
    ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
    EXPECT_EQ(st->Text(0), c.text);
    if (name) {
      EXPECT_EQ(st->ColumnName(0), c.text);
    }
  }
}

// srfsn's sessions read every statement with standard_conforming_strings
// on.
TEST(SqlText, PostgresReadsBackTheText) {
  ASSERT_TRUE(srfsn::testing::TestClusterAvailable());
  PgBackend db("postgresql://");
  ASSERT_TRUE(db.IsOpen()) << db.LastError().message;
  for (const Case& c : kCases) {
    const std::optional<std::string> literal = SqlLiteral(c.text);
    const std::optional<std::string> name = SqlIdentifier(c.text);
    if (!literal) continue;
    SCOPED_TRACE(c.id);
    std::string sql = "SELECT " + *literal;
    if (name) sql += " AS " + *name;
    auto st = db.Prepare(sql);
    ASSERT_NE(st, nullptr) << db.LastError().message;
    ASSERT_EQ(st->Next(), SqlStatement::Step::Row) << db.LastError().message;
    EXPECT_EQ(st->Text(0), c.text);
    if (name) {
      EXPECT_EQ(st->ColumnName(0), c.text);
    }
  }
}

// The text a server reads back from `sql`, a SELECT of one value, on a
// connection of its own with standard_conforming_strings off, as a role or
// a database may set it.
std::optional<std::string> ReadWithEscapes(const std::string& sql) {
  PGconn* conn = PQconnectdb("");
  std::optional<std::string> read;
  if (PQstatus(conn) == CONNECTION_OK) {
    // In a transaction of its own, which a pooler keeps on one server
    // connection.
    PQclear(PQexec(conn, "BEGIN; SET LOCAL standard_conforming_strings = off"));
    PGresult* result = PQexec(conn, sql.c_str());
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
      read = std::string(PQgetvalue(result, 0, 0),
                         static_cast<std::size_t>(PQgetlength(result, 0, 0)));
    PQclear(result);
    PQclear(PQexec(conn, "ROLLBACK"));
  }
  PQfinish(conn);
  return read;
}

TEST(SqlText, PostgresWithEscapesReadsBackTheText) {
  ASSERT_TRUE(srfsn::testing::TestClusterAvailable());
  // The setting took: a backslash in a standard literal starts an escape.
  ASSERT_EQ(ReadWithEscapes("SELECT 'a\\tb'"), "a\tb");
  for (const Case& c : kCases) {
    const std::optional<std::string> literal = SqlLiteral(c.text, LiteralRule::PostgresAnySetting);
    if (!literal) continue;
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ReadWithEscapes("SELECT " + *literal), c.text);
  }
}

}  // namespace
}  // namespace srfsn::host
