#include "host/sql_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/pg_backend.h"
#include "host/sqlite_backend.h"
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
    if (!c.literal) continue;
    SCOPED_TRACE(c.id);
    std::string sql = "SELECT " + *c.literal;
    if (c.identifier) sql += " AS " + *c.identifier;
    auto st = db.Prepare(sql);
    ASSERT_NE(st, nullptr) << db.LastError().message;
    ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
    EXPECT_EQ(st->Text(0), c.text);
    if (c.identifier) {
      EXPECT_EQ(st->ColumnName(0), c.text);
    }
  }
}

// The session's own literals are read with standard_conforming_strings on;
// the others must hold when a server has it off.
TEST(SqlText, PostgresReadsBackTheTextWithEitherSetting) {
  ASSERT_TRUE(srfsn::testing::TestClusterAvailable());
  PgBackend db("postgresql://");
  ASSERT_TRUE(db.IsOpen()) << db.LastError().message;
  for (const Case& c : kCases) {
    if (!c.literal) continue;
    SCOPED_TRACE(c.id);
    std::string sql = "SELECT " + *c.literal;
    if (c.identifier) sql += " AS " + *c.identifier;
    auto st = db.Prepare(sql);
    ASSERT_NE(st, nullptr) << db.LastError().message;
    ASSERT_EQ(st->Next(), SqlStatement::Step::Row) << db.LastError().message;
    EXPECT_EQ(st->Text(0), c.text);
    if (c.identifier) {
      EXPECT_EQ(st->ColumnName(0), c.text);
    }
  }
  // A whole statement text is read before the session's settings in it
  // apply, so these rows are read with the setting off.
  ASSERT_TRUE(db.Exec("SET standard_conforming_strings = off")) << db.LastError().message;
  ASSERT_TRUE(db.Exec("CREATE TEMP TABLE literal_read (id text, v text)"));
  for (const Case& c : kCases) {
    if (!c.pg_literal) continue;
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(db.Exec("INSERT INTO literal_read VALUES (" + *SqlLiteral(c.id) + ", " +
                        *c.pg_literal + ")"))
        << db.LastError().message;
    auto st = db.Prepare("SELECT v FROM literal_read WHERE id = " + *SqlLiteral(c.id));
    ASSERT_NE(st, nullptr) << db.LastError().message;
    ASSERT_EQ(st->Next(), SqlStatement::Step::Row) << db.LastError().message;
    EXPECT_EQ(st->Text(0), c.text);
  }
}

}  // namespace
}  // namespace srfsn::host
