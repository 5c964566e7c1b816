// The SQLite backend: one connection to a database file (or ":memory:").
//
// Values are stored with SQLite's dynamic types: a DATE column holds ISO
// text "YYYY-MM-DD".  A busy database is waited on for the busy timeout
// before a statement fails: 10 seconds, or the milliseconds of the
// environment variable SRFSN_BUSY_TIMEOUT_MS when it holds a whole number
// from 0 up.  Writes are journalled, so that a run killed in the middle of a
// transaction leaves the database as it was before the transaction.
//
// A database opened for a run (ReadWrite) must be writable: a file the
// system opens only for reading, or a folder where its journal or
// write-ahead log cannot be created, fails the open with a message naming
// the cause, before anything is read.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace srfsn::host {

class LogFlusher;

class SqliteBackend final : public SqlBackend {
 public:
  enum class Mode {
    ReadWrite,  // an existing database, for reading and writing
    Create,     // the same, created empty when missing
    ReadOnly,   // an existing database, never written
  };

  // The busy timeout when none is given: SRFSN_BUSY_TIMEOUT_MS, else 10 s.
  static int DefaultBusyTimeoutMs();

  // Opens the database at path (":memory:" for a private database in
  // memory).  Check IsOpen() and LastError() afterwards.  A negative busy
  // timeout takes DefaultBusyTimeoutMs().
  explicit SqliteBackend(const std::string& path, Mode mode = Mode::ReadWrite,
                         int busy_timeout_ms = -1);
  ~SqliteBackend() override;
  SqliteBackend(const SqliteBackend&) = delete;
  SqliteBackend& operator=(const SqliteBackend&) = delete;

  bool IsOpen() const { return db_ != nullptr; }

  // How long a statement waits for another connection's lock.
  void SetBusyTimeout(int ms);

  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override;
  bool Exec(std::string_view sql) override;
  std::int64_t Changes() const override;
  bool Begin() override;
  bool Commit() override;
  bool Rollback() override;
  bool InTransaction() const override;
  // Prepared once, like the other transaction control: they run for every
  // employee.
  bool Savepoint() override;
  bool ReleaseSavepoint() override;
  bool RollbackToSavepoint() override;
  // A deferred transaction: it takes its view at the first read and never
  // the write lock.
  bool BeginReadOnly() override;
  // A progress handler stops a step of a statement (the whole of a query
  // copied, or the search for its next row) that works longer than ms.
  void LimitStatementTime(int ms) override;
  // Around each step of a statement of this connection: the time limit
  // counts from the step's start.
  void StepStarts();
  void StepEnds() { step_timed_ = false; }
  std::string_view RowOrder() const override { return "rowid"; }
  // "(COL >= ? AND COL < ? AND rtrim(COL) = ?)", bound with the code, the
  // code followed by "!" and the code: every text that is the code followed
  // by spaces lies in that range, since a space sorts before "!".
  std::string CodeEquals(std::string_view column) const override;
  std::string DateWithin(std::string_view column) const override;
  bool CursorHoldsSnapshot() const override { return true; }
  void BeginReads() override;
  void EndReads() override;
  bool TextOrderIsBytewise() const override { return true; }
  bool DatesAreText() const override { return true; }
  // The copy is a temporary table of the connection (kept in a temporary
  // file, not in the database), dropped when the statement that reads it
  // is destroyed.
  std::unique_ptr<SqlStatement> CopyOfQuery(std::string_view sql, int columns,
                                            std::int64_t* rows) override;
  int BindCode(SqlStatement& st, int first, std::string_view code) const override;
  const SqlError& LastError() const override { return error_; }

  // The funnel of every SQLite return code: true for the codes that mean
  // success (OK, ROW, DONE); otherwise the code and the database's message
  // are kept for LastError().
  bool Check(int rc);

 private:
  // Whether a database opened for writing can be written, and if not why;
  // a success too when another connection's lock leaves it undecided.
  Status WriteProblem(const std::string& path);

  bool RunControl(sqlite3_stmt*& slot, const char* sql);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* begin_reads_ = nullptr;
  sqlite3_stmt* savepoint_ = nullptr;
  sqlite3_stmt* release_ = nullptr;
  sqlite3_stmt* rollback_to_ = nullptr;
  bool reading_ = false;  // within BeginReads
  SqlError error_;
  int statement_limit_ms_ = 0;  // 0: no time limit
  bool step_timed_ = false;     // a step is running under the time limit
  bool stopped_ = false;        // the progress handler stopped the step
  std::chrono::steady_clock::time_point step_deadline_;
  int busy_timeout_ms_ = 0;
  // The write-ahead log's size in pages at which the next commit empties it
  // (see WalCommitted).
  int checkpoint_at_ = 0;
  // Puts the log on disk while the run goes on (see LogFlusher); started at
  // the first commit.
  std::unique_ptr<LogFlusher> flusher_;

  // After each commit to a write-ahead log of `pages` pages: from a size on,
  // copies the log into the database and starts it afresh.
  static int WalCommitted(void* self, sqlite3* db, const char* name, int pages);
  // SQLite's progress handler: non-zero stops the running step.
  static int Progress(void* self);
};

}  // namespace srfsn::host
