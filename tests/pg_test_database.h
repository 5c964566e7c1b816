// A fresh company database for one test, on either backend.
//
// SQLite: a file in the test's directory.  PostgreSQL: a schema of its own
// in the database of the test cluster that ./run-tests.sh starts (PGHOST,
// PGUSER, PGDATABASE), dropped with everything in it at the end.  The
// program finds its tables there through the URI's search path, or, as a
// company's DBA would set it up, as a login role of the company's own whose
// default search path is the schema: reached directly, or through the
// cluster's pgbouncer in transaction mode (SRFSN_TEST_PGBOUNCER_HOST and
// _PORT), which passes no search path of a URI on.  SRFSN_TEST_THROUGH_POOLER=1
// makes the pooler the default.
// Scripts written for SQLite (tests/fixtures) run on a SQLite copy of the
// company, whose tables, indexes and rows are then copied to the server in
// their stored order: a REAL column becomes DOUBLE PRECISION, and every value
// keeps its type and its bits (a date text goes into a DATE column).  A value
// that the server's typed column cannot hold fails the load.  QuoteNames()
// makes the server's tables and columns as a payroll application that
// quotes its names creates them: stored in upper case (without the indexes).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/db/pg_backend.h"
#include "host/db/sqlite_backend.h"
#include "host/text/number.h"

namespace srfsn::testing {

enum class Backend { Sqlite, Postgres };

inline const char* BackendName(Backend b) {
  return b == Backend::Sqlite ? "sqlite" : "postgres";
}

inline void PrintTo(Backend b, std::ostream* os) {
  *os << BackendName(b);
}

// Where the test cluster is missing, the test fails (it is never skipped).
inline ::testing::AssertionResult TestClusterAvailable() {
  if (std::getenv("PGHOST") == nullptr || std::getenv("PGDATABASE") == nullptr) {
    return ::testing::AssertionFailure()
           << "no test PostgreSQL cluster: PGHOST and PGDATABASE are not set (./run-tests.sh "
              "starts one)";
  }
  return ::testing::AssertionSuccess();
}

// A table or index definition of SQLite as the server reads it.
inline std::string ServerDefinition(const std::string& sql) {
  static const std::regex real_type(R"(\bREAL\b)", std::regex::icase);
  return std::regex_replace(sql, real_type, "DOUBLE PRECISION");
}

// How Rows() shows the values of a row.
enum class Shown {
  Plain,      // as SQLite's text of the value: a REAL with 15 digits ("5.0", "1.0e+308")
  LastTyped,  // the same, the last column as typeof(x) || ':' || x gives it ("real:5.0")
  Exact,      // a REAL as its shortest exact text, so that the last bit shows
};

// A stored value as the tests compare it; NULL shows as "NULL".
inline std::string RowText(host::SqlStatement& st, int column, Shown shown) {
  std::string type;
  std::string text;
  switch (st.Type(column)) {
    case host::SqlType::Null:
      return "NULL";
    case host::SqlType::Integer:
      type = "integer";
      text = std::to_string(st.Int(column));
      break;
    case host::SqlType::Real:
      type = "real";
      if (shown == Shown::Exact) {
        text = host::RealText(st.Real(column));
      } else {
        char buffer[64];
        sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", st.Real(column));
        text = buffer;
      }
      break;
    case host::SqlType::Blob:
      type = "blob";
      text = "(binario)";
      break;
    case host::SqlType::Text:
      type = "text";
      text = st.Text(column);
      break;
  }
  return shown == Shown::LastTyped && column == st.ColumnCount() - 1 ? type + ":" + text : text;
}

// How a PostgreSQL company is reached.
enum class Reach {
  Direct,   // the server, the schema named in the URI's search path
  OwnRole,  // the server, as the company's role
  Pooler,   // pgbouncer in transaction mode, as the company's role
};

inline Reach DefaultReach() {
  const char* pooler = std::getenv("SRFSN_TEST_THROUGH_POOLER");
  return pooler != nullptr && std::string(pooler) == "1" ? Reach::Pooler : Reach::Direct;
}

class TestDatabase {
 public:
  TestDatabase(Backend backend, const std::filesystem::path& dir, Reach reach = DefaultReach())
      : backend_(backend) {
    if (backend == Backend::Sqlite) {
      name_ = (dir / "company.db").string();
      return;
    }
    if (!TestClusterAvailable()) {
      error_ = "no test PostgreSQL cluster (PGHOST, PGDATABASE)";
      return;
    }
    static std::atomic<int> counter{0};
    std::random_device random;
    schema_ = "prueba_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
              std::to_string(random() % 100000);
    std::string create = "CREATE SCHEMA " + schema_;
    if (reach == Reach::Direct) {
      name_ = "postgresql://?options=-csearch_path%3D" + schema_;
    } else {
      role_ = schema_;
      create = "CREATE ROLE " + role_ + " LOGIN SUPERUSER; ALTER ROLE " + role_ +
               " SET search_path = " + schema_ + "; " + create + " AUTHORIZATION " + role_;
      name_ = "postgresql://?user=" + role_;
    }
    if (reach == Reach::Pooler) {
      const char* host = std::getenv("SRFSN_TEST_PGBOUNCER_HOST");
      const char* port = std::getenv("SRFSN_TEST_PGBOUNCER_PORT");
      if (host == nullptr || port == nullptr) {
        error_ = "no pgbouncer in front of the test cluster (SRFSN_TEST_PGBOUNCER_HOST, _PORT)";
        schema_.clear();
        role_.clear();
        return;
      }
      name_ += std::string("&host=") + host + "&port=" + port;
    }
    host::PgBackend admin("postgresql://");
    if (!admin.IsOpen() || !admin.Exec(create)) {
      error_ = "cannot create schema " + schema_ + ": " + admin.LastError().message;
      schema_.clear();
      role_.clear();
    }
  }
  ~TestDatabase() {
    if (schema_.empty()) return;
    host::PgBackend admin("postgresql://");
    admin.Exec("DROP SCHEMA " + schema_ + " CASCADE");
    if (!role_.empty()) admin.Exec("DROP ROLE " + role_);
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  Backend backend() const { return backend_; }
  // The server's schema of the company, and its role ("" when reached by
  // the URI's search path).
  const std::string& schema() const { return schema_; }
  const std::string& role() const { return role_; }
  // Before the first Exec(): the server's names are stored quoted.
  void QuoteNames() { quote_names_ = true; }
  // What `--db` takes.
  const std::string& Name() const { return name_; }

  // A connection of its own; null (and the reason in error()) when none.
  std::unique_ptr<host::SqlBackend> Connect() {
    if (!error_.empty()) return nullptr;
    std::unique_ptr<host::SqlBackend> db;
    if (backend_ == Backend::Sqlite) {
      auto lite = std::make_unique<host::SqliteBackend>(name_, host::SqliteBackend::Mode::Create);
      if (!lite->IsOpen()) {
        error_ = lite->LastError().message;
        return nullptr;
      }
      db = std::move(lite);
    } else {
      auto pg = std::make_unique<host::PgBackend>(name_);
      if (!pg->IsOpen()) {
        error_ = pg->LastError().message;
        return nullptr;
      }
      db = std::move(pg);
    }
    return db;
  }

  // Runs a script written for SQLite; "" on success, else the reason.
  std::string Exec(const std::string& script) {
    if (!error_.empty()) return error_;
    if (backend_ == Backend::Sqlite) {
      auto db = Connect();
      if (db == nullptr) return error_;
      if (db->Exec(script)) return {};
      return db->LastError().message.empty() ? "error" : db->LastError().message;
    }
    if (!shadow_.Exec(script)) return shadow_.LastError().message;
    return CopyToServer();
  }

  // The rows of a query, each as its columns in RowText joined by '|'.
  std::vector<std::string> Rows(const std::string& sql, Shown shown = Shown::Plain) {
    std::vector<std::string> rows;
    auto db = Connect();
    std::unique_ptr<host::SqlStatement> st = db != nullptr ? db->Prepare(sql) : nullptr;
    if (st == nullptr) {
      ADD_FAILURE() << "query failed: " << sql << ": "
                    << (db != nullptr ? db->LastError().message : error_);
      return rows;
    }
    for (;;) {
      const host::SqlStatement::Step step = st->Next();
      if (step == host::SqlStatement::Step::Error) {
        ADD_FAILURE() << "query failed: " << sql << ": " << db->LastError().message;
        break;
      }
      if (step == host::SqlStatement::Step::Done) break;
      std::string row;
      for (int c = 0; c < st->ColumnCount(); ++c) {
        if (c > 0) row += '|';
        row += RowText(*st, c, shown);
      }
      rows.push_back(row);
    }
    return rows;
  }

  const std::string& error() const { return error_; }

 private:
  // Replaces the server's copy of every table of the SQLite copy (created
  // the first time, with its indexes) by the rows of the SQLite copy.
  std::string CopyToServer() {
    auto server = Connect();
    if (server == nullptr) return error_;
    auto fail = [&](host::SqlBackend& db, const std::string& what) {
      std::string why = what + ": " + db.LastError().message;
      server->Rollback();
      return why;
    };
    auto objects = shadow_.Prepare(
        "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE "
        "'sqlite_%' ORDER BY type = 'index', rowid");
    if (objects == nullptr) return fail(shadow_, "sqlite_schema");
    if (!server->Begin()) return fail(*server, "BEGIN");
    while (objects->Next() == host::SqlStatement::Step::Row) {
      const std::string type(objects->Text(0));
      const std::string name(objects->Text(1));
      if (quote_names_ && type != "table") continue;
      const std::string table = quote_names_ ? "\"" + name + "\"" : name;
      if (created_.insert(type + " " + name).second &&
          !server->Exec(quote_names_ ? QuotedDefinition(name)
                                     : ServerDefinition(std::string(objects->Text(2))))) {
        return fail(*server, name);
      }
      if (type != "table") continue;
      if (!server->Exec("DELETE FROM " + table)) return fail(*server, name);
      auto rows = shadow_.Prepare("SELECT * FROM " + name + " ORDER BY rowid");
      if (rows == nullptr) return fail(shadow_, name);
      std::string insert = "INSERT INTO " + table + " VALUES (";
      for (int c = 0; c < rows->ColumnCount(); ++c) insert += c == 0 ? "?" : ", ?";
      auto put = server->Prepare(insert + ")");
      if (put == nullptr) return fail(*server, name);
      while (rows->Next() == host::SqlStatement::Step::Row) {
        put->Reset();
        for (int c = 0; c < rows->ColumnCount(); ++c) {
          switch (rows->Type(c)) {
            case host::SqlType::Null:
              put->BindNull(c + 1);
              break;
            case host::SqlType::Integer:
              put->BindInt(c + 1, rows->Int(c));
              break;
            case host::SqlType::Real:
              put->BindReal(c + 1, rows->Real(c));
              break;
            case host::SqlType::Text:
            case host::SqlType::Blob:
              put->BindText(c + 1, rows->Text(c));
              break;
          }
        }
        if (put->Next() == host::SqlStatement::Step::Error) return fail(*server, name);
      }
    }
    if (!server->Commit()) return fail(*server, "COMMIT");
    return {};
  }

  // The definition of a table of the SQLite copy with every name quoted.
  std::string QuotedDefinition(const std::string& table) {
    auto columns = shadow_.Prepare("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid");
    if (columns == nullptr) return "";
    columns->BindText(1, table);
    std::string sql = "CREATE TABLE \"" + table + "\" (";
    std::vector<std::pair<std::int64_t, std::string>> key;
    bool first = true;
    while (columns->Next() == host::SqlStatement::Step::Row) {
      const std::string column(columns->Text(0));
      sql += (first ? "\"" : ", \"") + column + "\" " +
             ServerDefinition(std::string(columns->Text(1)));
      first = false;
      if (columns->Int(2) > 0) key.emplace_back(columns->Int(2), column);
    }
    std::sort(key.begin(), key.end());
    for (std::size_t i = 0; i < key.size(); ++i) {
      sql += (i == 0 ? ", PRIMARY KEY (\"" : ", \"") + key[i].second + "\"";
    }
    return sql + (key.empty() ? ")" : "))");
  }

  Backend backend_;
  std::string name_;
  std::string schema_;
  std::string role_;
  bool quote_names_ = false;
  std::string error_;
  host::SqliteBackend shadow_{":memory:", host::SqliteBackend::Mode::Create};
  std::set<std::string> created_;  // "table NAME", "index NAME" on the server
};

}  // namespace srfsn::testing
