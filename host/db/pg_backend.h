// The PostgreSQL backend: one libpq connection to a server database, named
// by a postgresql:// (or postgres://) URI.
//
// The password never comes from the URI: libpq finds it in its usual places
// (PGPASSWORD, ~/.pgpass, a service file), and a URI that carries one is
// refused before any connection is tried.
//
// The connection may go through a pooler that hands each transaction to any
// of its server connections (pgbouncer in transaction mode), so nothing is
// kept on the server between transactions: a statement run inside a
// transaction is prepared in it, in the same round trip as its first run,
// under a name never used before, run by that name for the rest of the
// transaction and let go of with its commit or rollback; any other is sent
// unnamed with its parameters.  Every transaction (a statement run outside
// one gets a short one of its own) begins by setting what the backend needs,
// in the same round trip as its first statement.  Those settings are the
// company's schema, the text forms of values and the lock wait:
//
// - The company's schema is the one where the connection's search path
//   finds the host's tables when the database is opened (that of EMP); each
//   transaction puts it first in the search path, so that a later change of
//   the connection's search path, or a role's default, never sends a read
//   or a write to another schema.
// - Values travel in libpq's text format: a DATE comes back as ISO text
//   "YYYY-MM-DD" (DateStyle ISO), a DOUBLE PRECISION as the shortest text
//   that reads back as the same double (extra_float_digits = 3), and a bound
//   double as the shortest text std::to_chars gives, so that every value
//   written is the same double as on SQLite, bit for bit, whatever the
//   server's or the pooler's defaults.
// - A row or lock that another program holds is waited on for
//   SRFSN_BUSY_TIMEOUT_MS milliseconds when that is set; otherwise the
//   role's or the URI's lock_timeout holds.
//
// Tables and columns that the company created quoted in upper case ("EMP")
// are found when the database is opened; statement texts then name them
// quoted.  Parameters written "?" become $1, $2, ... .
//
// A statement asked whether it is read-only answers for its text (a query)
// and from then on runs in a read-only transaction, or in a read-only
// savepoint inside the caller's transaction: the server itself refuses any
// change the statement would make (a data-changing WITH, a function that
// writes).  Its rows are read whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/sql_backend.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace srfsn::host {

class PgStatement;

// The host's tables and columns that a database stores in upper case only
// (created quoted), which a statement text has to name quoted.
struct PgUpperNames {
  std::set<std::string> tables;
  std::set<std::string> columns;
  // Tables of `tables` whose name a column stores in lower case (the column
  // AGRUPACION of "AGRUPACION"): the word is quoted only where a table goes.
  std::set<std::string> tables_named_as_columns;
};

// One statement of a pipeline sent to the server in one round trip.
struct PgStep {
  const char* sql;
  int count = 0;                        // parameters
  const char* const* values = nullptr;  // their texts; null for NULL
  bool describe = false;                // parsed and described, not run
  bool sync = false;                    // the end of a part of the pipeline
  // A statement prepared under this name in the open transaction, run by
  // the name; `prepare`: prepared first, in the same pipeline.
  const char* name = nullptr;
  bool prepare = false;
};

class PgBackend final : public SqlBackend {
 public:
  // Connects to the database of the URI and finds the company's schema.
  // Check IsOpen() and LastError() afterwards; LastError().database is the
  // URI (it holds no password).  A lock timeout from 0 up holds over the
  // environment; a negative one takes SRFSN_BUSY_TIMEOUT_MS when set.
  explicit PgBackend(const std::string& uri, int lock_timeout_ms = -1);
  ~PgBackend() override;
  PgBackend(const PgBackend&) = delete;
  PgBackend& operator=(const PgBackend&) = delete;

  bool IsOpen() const { return conn_ != nullptr; }
  // The schema where the host's tables were found (or the connection's
  // current schema when there are none yet); empty when there is none.
  const std::string& CompanySchema() const { return schema_; }

  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override;
  bool Exec(std::string_view sql) override;
  std::int64_t Changes() const override { return changes_; }
  bool Begin() override;
  bool Commit() override;
  bool Rollback() override;
  // True within a transaction, including one whose begin waits for the
  // next statement.
  bool InTransaction() const override;
  // The begin and the advisory lock travel with the next statement, in one
  // pipeline.
  bool BeginWithNext() override;
  bool BeginFailed(SqlError* error) override;
  // The savepoint and the release wait for the next statement and travel
  // in its pipeline; a savepoint released or rolled back to before any
  // statement followed it is never sent, and a commit or a rollback drops
  // whatever still waits.
  bool Savepoint() override;
  bool ReleaseSavepoint() override;
  bool RollbackToSavepoint() override;
  // Statements sent later go in front of the next statement of the
  // transaction, in its round trip.
  bool SendsLater() const override { return true; }
  bool SendLater(SqlStatement& st) override;
  bool FlushLater() override;
  std::vector<LaterAnswer> TakeLater() override { return std::move(later_answers_); }
  void ReadAhead(SqlStatement& st) override;
  // Each employee in a savepoint named by its place in the transaction
  // (srfsn_empleado_0, _1, ...), never released, so that a later employee
  // that fails can still be rolled back to its own; the connection stays in
  // pipeline mode while answers wait.  Any other statement of the
  // connection reads them first.
  bool StreamsWrites() const override { return true; }
  void StreamWholeEmployees(bool whole) override { whole_employees_ = whole; }
  // The commit goes to the server with the deallocation of the statements
  // the transaction prepared, and the run goes on: the next transaction's
  // begin and its employees' writes wait until the commit's answer has come
  // back (read as soon as it has, or when it is asked for), and then go.
  bool CommitsWithoutWaiting() const override { return true; }
  bool SendCommit() override;
  bool CommitAnswer() override;
  // Within BeginReads(): the queries in one pipeline, after the read
  // transaction's begin and settings when it has not begun yet.
  void RunTogether(const std::vector<SqlStatement*>& queries, std::size_t planned_once) override;
  // A read-only transaction for the reads between them, begun with the
  // first ones (RunTogether) and rolled back at the end.
  void BeginReads() override;
  void EndReads() override;
  bool StreamEmployee(const std::vector<bool>& needs_row) override;
  bool SettleStream(std::vector<StreamFailure>* failed) override;
  // BEGIN READ ONLY, with the statement time limit set for that
  // transaction alone (SET LOCAL statement_timeout), in one round trip; no
  // employee lock.
  bool BeginReadOnly() override;
  void LimitStatementTime(int ms) override { statement_limit_ms_ = ms > 0 ? ms : 0; }
  // The physical place of a row: the order a table's rows were stored in
  // as long as none was updated.
  std::string_view RowOrder() const override { return "ctid"; }
  std::string ColumnTypeSql(std::string_view type) const override;
  // In a database whose text order is bytewise (collation C, POSIX or
  // C.UTF-8), "(COL >= ? AND COL < ? AND rtrim(COL) = ?)" as on SQLite, so
  // that an ordinary index on the column serves the lookup; under a
  // linguistic collation that range could leave matching codes out, and the
  // lookup is "rtrim(COL) = ?" alone, served by srfsn's indexes on
  // rtrim(COL).
  std::string CodeEquals(std::string_view column) const override;
  std::string QualifiedName(std::string_view name) const override;
  bool IsServer() const override { return true; }
  bool TextOrderIsBytewise() const override { return bytewise_text_order_; }
  int BindCode(SqlStatement& st, int first, std::string_view code) const override;
  const SqlError& LastError() const override { return error_; }
  // PQstatus CONNECTION_BAD: the server closed the connection.
  bool ConnectionLost() const override;
  // PQcancel through the connection's cancel object.
  void CancelWork() override;

 private:
  friend class PgStatement;

  // The funnel of every server result: true when it reports success; the
  // result is cleared either way.  Otherwise the error is kept for
  // LastError().
  bool Check(pg_result* result);
  void Fail(int code, std::string message);
  void Succeeded();
  // Runs one text without parameters; true on success.
  bool Run(const char* sql);
  // Finds the company's schema, its text order and its upper-case names.
  bool ReadCompany();
  // Sends the steps in one pipeline and collects each one's result (null
  // when none came back); false when the connection failed on the way.
  // The last step must end a part (sync).
  bool RunPipeline(const std::vector<PgStep>& steps, std::vector<pg_result*>* results);
  // The step that sets the transaction's settings.
  PgStep Settings() const;
  // A begin that waits for the next statement is run first on its own;
  // behind a commit whose answer is not read yet, `streamed` sends it
  // without waiting (the employee's writes follow it).
  void Settle(bool streamed = false);
  // The statement run with the waiting begin before it: its result, or null
  // when the begin failed (the transaction is then rolled back and the
  // statement has to run again on its own).
  pg_result* ExecuteAfterBegin(const char* sql, int count, const char* const* values);
  void BeginEnded(bool began);
  // Rolls back a transaction left open by a failed pipeline, keeping the
  // error.
  void EndFailedTransaction();
  // The waiting savepoint statements, sent now on their own.
  bool SendWaiting();
  struct Later;
  // The statements that wait for the next one (savepoints, then those sent
  // later) as steps, in order; the index of the first sent later goes into
  // *first_later, the statements sent later into *sent, which holds their
  // texts and values while the steps are sent.  They are taken off their
  // queues.
  void TakeWaitingSteps(std::vector<PgStep>* steps, std::size_t* first_later,
                        std::vector<Later>* sent);
  // Keeps the answers of the steps from `first` on, `count` of them.
  void KeepLaterAnswers(const std::vector<pg_result*>& results, std::size_t first,
                        std::size_t count);
  // The name under which a statement text runs in the open transaction;
  // *prepare when it has to be prepared first.
  const char* PreparedName(const std::string& text, bool* prepare);
  // Ends the transaction with sql (COMMIT or ROLLBACK) and, in the same
  // round trip, lets go of the statements it prepared; the result of sql.
  pg_result* EndTransaction(const char* sql);
  // Forgets what waits: a rollback made it moot.
  void DropLater();
  // Forgets the query read ahead and its rows.
  void DropAhead();
  // Sends the streamed employee `employee` (its savepoint and its writes)
  // without waiting; false when the connection refused them.
  bool SendStreamed(std::size_t employee);
  // Reads the answers of the streamed employees sent so far, mending the
  // transaction as SettleStream says; the failures go to stream_failed_.
  bool ReadStream();
  // Whatever was streamed is read before another statement of the
  // connection; false when the transaction could not be mended.
  bool StreamFirst();
  // Forgets what was streamed: the transaction ended.  The answers of a
  // commit sent before are read first.
  void EndStream();
  // Sends the begin, the settings and the write lock behind the commit
  // sent without waiting; false when the connection refused them.
  bool StreamBegin();
  // Sends them now.
  bool SendBegin();
  // Reads the commit's answer if it has come (without waiting for it), and
  // then sends what waited for it.
  void PollCommit();
  // The same, waiting for the answer; false when the connection failed or
  // what waited could not be sent (the transaction is then lost).
  bool FinishCommit();
  // Reads the answers of the commit sent without waiting and of the begin
  // streamed behind it (the sync after them has been sent); false when the
  // connection failed on the way.
  bool ReadPending();
  // The same when nothing was streamed after them: sends the sync they
  // still need and leaves pipeline mode.
  bool ReadPendingAlone();
  // Forgets what is pending; a commit whose answer did not come is then one
  // that failed.
  void LoseCommitAnswer();
  // True when every employee streamed in the transaction was answered as
  // kept; otherwise the transaction is rolled back, with the reason kept.
  bool StreamedWritesHold();

  pg_conn* conn_ = nullptr;
  pg_cancel* cancel_ = nullptr;  // what CancelWork sends the server
  SqlError error_;
  std::int64_t changes_ = 0;
  bool bytewise_text_order_ = false;
  std::string schema_;        // the company's schema
  std::string search_path_;   // the search path of every transaction
  std::string lock_timeout_;  // "" keeps the role's or the URI's
  std::string settings_sql_;  // the settings with their values written in
  PgUpperNames upper_names_;
  const char* settings_values_[2] = {};  // of Settings(): the path, the wait
  bool begin_waits_ = false;             // BeginWithNext() sent nothing yet
  bool begin_failed_ = false;
  // Savepoint statements that wait for the next statement of the
  // transaction, in order.
  std::vector<const char*> waiting_;
  SqlError begin_error_;
  int statement_limit_ms_ = 0;  // for BeginReadOnly(); 0: none

  // Statements sent later that wait for the next round trip, with their
  // values (null for NULL), and the answers of those already sent.
  struct Later {
    std::string text;
    std::vector<std::string> values;
    std::vector<bool> nulls;
    std::vector<const char*> pointers;  // the values as the steps send them
  };
  std::vector<Later> later_;
  std::vector<LaterAnswer> later_answers_;

  // Statements prepared in the open transaction, by their text: a pooler
  // that hands each transaction to any of its server connections keeps no
  // statement from one transaction to the next, so they are prepared again
  // in each, under names never used before, and let go of at its end.
  std::map<std::string, std::string> prepared_;
  std::vector<std::string> to_deallocate_;  // prepared on the server

  // The query to read with the next write (ReadAhead), and the one read,
  // with its rows.
  std::optional<Later> ahead_wanted_;
  std::optional<Later> ahead_read_;
  pg_result* ahead_result_ = nullptr;

  // The employees streamed in the open transaction, in order (the writes
  // of one found failed are dropped), the steps sent whose answers are not
  // read yet, and the failures read and not yet reported.
  struct Streamed {
    std::vector<Later> writes;
    std::vector<bool> needs_row;
    std::size_t first_statement = 0;  // the employee's writes sent before these
    bool savepoint_sent = false;      // its savepoint went with those
  };
  std::vector<Streamed> streamed_;
  struct SentStep {
    std::size_t employee;
    std::size_t statement;  // kSavepointStep for the employee's savepoint
    bool prepares = false;  // the write's statement is prepared first, under `name`
    std::string name;
  };
  static constexpr std::size_t kSavepointStep = static_cast<std::size_t>(-1);
  std::vector<SentStep> sent_;
  std::vector<StreamFailure> stream_failed_;
  bool settling_stream_ = false;  // ReadStream() is on its way
  bool whole_employees_ = false;  // StreamWholeEmployees()
  // The employee's writes that a read of its own took with it, inside the
  // employee's savepoint (its name), whose answers wait in later_answers_.
  std::size_t early_writes_ = 0;
  std::string employee_savepoint_;
  bool employee_savepoint_sent_ = false;
  void ForgetEarlyWrites();

  // Sent and not read yet, in order: the commit sent without waiting and
  // the deallocations after it (with the sync after them), or, once their
  // answer is read, the next transaction's begin, settings and lock;
  // sync_after where a sync follows the step.
  struct PendingStep {
    enum class Kind { Commit, Deallocate, Begin } kind;
    bool sync_after = false;
  };
  std::vector<PendingStep> pending_;
  bool commit_unread_ = false;   // the commit's answer is among pending_
  bool begin_streamed_ = false;  // the next transaction began behind it
  // Its begin, and the streamed employees not sent, wait for that answer.
  bool begin_deferred_ = false;
  std::vector<std::size_t> unsent_;
  // The answer of the commit sent without waiting, once read and until
  // CommitAnswer() takes it.
  bool commit_answered_ = false;
  bool commit_ok_ = false;
  SqlError commit_error_;
  std::optional<SqlError> streamed_begin_failed_;  // the begin behind it failed
  // The transaction that the streamed begin opened was ended for its
  // failure: whatever went with it is lost, and the next settle says why.
  std::optional<SqlError> stream_lost_;

  // Within BeginReads(), and the read transaction begun for them.
  bool reads_ = false;
  bool reads_open_ = false;
  bool plans_once_ = false;  // the read transaction plans statements once
  // The queries run in the read transaction, begun with them if it is not
  // yet; false (and no transaction) when they failed.
  bool ReadTogether(const std::vector<SqlStatement*>& queries, std::size_t planned_once);
};

// The SQL text of the first statement of sql, its "?" parameters written
// $1, $2, ... outside literals, quoted names and comments, and the unquoted
// names of `upper` (compared ignoring case) written quoted in upper case: a
// table always, a column when no "(" follows it (a function of the same
// name keeps its call).  *params gets the number of parameters and *trailing
// whether anything but spaces, comments and semicolons follows the first
// statement.
std::string PgStatementText(std::string_view sql, int* params, bool* trailing,
                            const PgUpperNames* upper = nullptr);

}  // namespace srfsn::host
