// The SQL layer under the host's data files and payroll functions.
//
// A backend is one open database connection.  Statements are prepared once
// and run many times with bound parameters, written as "?" (a backend whose
// database spells parameters otherwise rewrites them when it prepares).
// Columns are read by position, with the stored type of the value and NULL
// told apart.  Every failure goes through one funnel that keeps the return
// code, the database's message and the database (file) that failed; the
// caller reads it from LastError() and decides what it means for its file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srfsn::host {

// The stored type of a column value of the current row.
enum class SqlType { Null, Integer, Real, Text, Blob };

// The last failure of a backend or of one of its statements.
struct SqlError {
  int code = 0;          // the database's return code; 0 after success
  std::string message;   // the database's own words
  std::string database;  // the database that failed (file path or URI)
  // The statement ran past the connection's time limit and was stopped.
  bool timed_out = false;
};

// A prepared statement.  Parameters are numbered from 1, columns from 0.
// Texts returned by Text() and ColumnName() stay valid until the next
// Step(), Reset() or the statement's destruction.
class SqlStatement {
 public:
  enum class Step { Row, Done, Error };

  virtual ~SqlStatement() = default;

  // Parameters keep their value over Reset() until bound again.
  virtual bool BindText(int index, std::string_view value) = 0;
  virtual bool BindInt(int index, std::int64_t value) = 0;
  virtual bool BindReal(int index, double value) = 0;
  virtual bool BindNull(int index) = 0;

  // Runs the statement to its next row.  Error leaves the backend's
  // LastError() set.
  virtual Step Next() = 0;
  // Makes the statement ready to run again from the start.
  virtual void Reset() = 0;

  virtual int ColumnCount() const = 0;
  virtual std::string_view ColumnName(int column) const = 0;
  // Stored type of the column's value in the current row.
  virtual SqlType Type(int column) const = 0;
  bool IsNull(int column) const { return Type(column) == SqlType::Null; }
  virtual std::string_view Text(int column) = 0;
  virtual std::int64_t Int(int column) = 0;
  virtual double Real(int column) = 0;

  // True when running the statement cannot change the database.
  virtual bool IsReadOnly() const = 0;
  // True when the prepared text held more than this one statement (anything
  // but spaces, comments and semicolons after it).
  virtual bool HasTrailingStatement() const = 0;
};

class SqlBackend {
 public:
  virtual ~SqlBackend() = default;

  // The first statement of the text, prepared; null on failure (LastError()
  // says why).  Text after the first statement is not run; the statement
  // tells whether there was any.
  virtual std::unique_ptr<SqlStatement> Prepare(std::string_view sql) = 0;

  // Runs a text of one or more statements without parameters or results.
  virtual bool Exec(std::string_view sql) = 0;

  // Rows inserted, changed or deleted by the last statement that ran.
  virtual std::int64_t Changes() const = 0;

  // One transaction at a time.
  virtual bool Begin() = 0;
  virtual bool Commit() = 0;
  virtual bool Rollback() = 0;
  virtual bool InTransaction() const = 0;

  // A transaction in which nothing can be changed, for reading: no write
  // lock is taken, and on a server the connection's statement time limit
  // is set for it alone.  Ended by Commit() or Rollback().
  virtual bool BeginReadOnly() { return Begin(); }

  // From now on, a statement of this connection that works longer than ms
  // milliseconds (0: no limit) is stopped and fails with
  // LastError().timed_out set.  SQLite stops any statement that runs past
  // it; a server applies it in each BeginReadOnly() transaction.
  virtual void LimitStatementTime(int /*ms*/) {}

  // A write transaction whose begin a server may send together with the
  // statement that follows it, saving a round trip: it then returns true at
  // once, and BeginFailed() tells, once asked, whether the transaction
  // began.  After a begin that failed, the statements run outside any
  // transaction, as after a Begin() that returned false.
  virtual bool BeginWithNext() { return Begin(); }
  // True, with the begin's error in *error, when the last BeginWithNext()
  // did not begin the transaction; false otherwise (also when it began).
  virtual bool BeginFailed(SqlError* /*error*/) { return false; }

  // The writes of one employee inside a transaction that several employees
  // share: a savepoint taken before them, then released into the
  // transaction when they are kept, or rolled back to (and released) when
  // they are undone, so that one employee's failure undoes its own writes
  // alone.  A server may send the savepoint and the release with the next
  // statement; a savepoint with no statement after it costs nothing.
  virtual bool Savepoint();
  virtual bool ReleaseSavepoint();
  virtual bool RollbackToSavepoint();

  // Writes of an employee sent ahead of their answers, so that a server
  // does not keep the run waiting a round trip for each: a statement given
  // to SendLater() (inside a transaction) travels with the next statement
  // of the connection, or with FlushLater(), and its answer is kept until
  // TakeLater() in the order sent.  A statement that fails makes every one
  // after it fail too, up to the next statement that waits.  An embedded
  // database runs it at once (SendsLater() false).  A rollback, to the
  // savepoint or of the transaction, drops what was not sent yet.
  virtual bool SendsLater() const { return false; }
  // False when the statement could not be sent (LastError() says why).
  virtual bool SendLater(SqlStatement& st) {
    if (st.Next() == SqlStatement::Step::Error) return false;
    st.Reset();
    return true;
  }
  // Sends what waits and reads its answers; false when one failed.
  virtual bool FlushLater() { return true; }
  struct LaterAnswer {
    bool ok = false;
    std::int64_t changes = 0;  // rows the statement inserted, changed or deleted
    SqlError error;            // when it failed
  };
  // The answers read so far of the statements sent later, in order; a
  // statement whose answer never came (a connection lost on the way) has
  // none, so that fewer answers than statements means the rest failed.
  virtual std::vector<LaterAnswer> TakeLater() { return {}; }
  // Queries prepared and bound between BeginReads() and EndReads(), run in
  // one round trip where a server can (in the read-only transaction of
  // those reads): each then answers its Next() from what was read.
  // Otherwise, or where they cannot all be read so, each runs at its own
  // Next(), which says what failed.
  // The last `planned_once` of them are statements whose best plan does
  // not depend on their values: a server may plan them once for any.
  virtual void RunTogether(const std::vector<SqlStatement*>& /*queries*/,
                           std::size_t /*planned_once*/) {}

  // The employees of a shared transaction streamed to a server, so that the
  // run never waits a round trip for one of them: each employee's writes
  // (those given to SendLater() since its Savepoint()) go to the server at
  // once, inside a savepoint of their own that stays open, and their
  // answers are read only when the transaction is about to commit
  // (SettleStream).  An employee whose write failed, or changed no row
  // where it had to, is then rolled back to its own savepoint, and the
  // employees after it, undone with it, are sent again: the transaction
  // ends up holding every employee but those that failed.
  virtual bool StreamsWrites() const { return false; }
  // Set while the run streams its employees: every write of an employee
  // then reaches the server inside the employee's own savepoint, so that a
  // failure found at the commit undoes all of them.  None runs at once as
  // the first statement of a transaction; a read of the employee that takes
  // them with it (it may read what it wrote) sends that savepoint first,
  // and their answers are judged with the employee's stream.
  virtual void StreamWholeEmployees(bool /*whole*/) {}
  // Sends the employee's writes; needs_row[i]: the i-th must change a row.
  // False when they could not be sent (LastError() says why).
  virtual bool StreamEmployee(const std::vector<bool>& /*needs_row*/) { return false; }
  struct StreamFailure {
    std::size_t employee = 0;   // its place among the employees streamed, from 0
    std::size_t statement = 0;  // its write that failed
    bool no_row = false;        // that write changed no row
    SqlError error;             // otherwise why it failed
  };
  // Reads the answers of every employee streamed in the open transaction,
  // undoing the ones that failed; *failed gets them in order (also those
  // found by a statement that had to read the answers first).  False when
  // the transaction itself could not be mended (LastError() says why): it
  // keeps nothing then.
  virtual bool SettleStream(std::vector<StreamFailure>* failed) {
    failed->clear();
    return true;
  }

  // A server whose commit can be sent without waiting for its answer: the
  // run goes on with the next employees while the server makes the commit
  // durable, and the next transaction's begin and writes follow it.
  virtual bool CommitsWithoutWaiting() const { return false; }
  // Like Commit(), but the commit itself is only sent (after the streamed
  // employees' answers are read, as Commit() reads them); false when it
  // could not be (LastError() says why; the transaction keeps nothing).
  // CommitAnswer() then tells whether it committed, before any other commit
  // is sent.
  virtual bool SendCommit() { return Commit(); }
  // The answer of the commit sent last: true when it committed; false with
  // LastError() when the transaction was rolled back or the answer never
  // came.  Reads it when it has not been read yet.
  virtual bool CommitAnswer() { return true; }

  // A query that the next employee's writes will run, as bound now: a
  // server may read its rows in the round trip of the next write of the
  // transaction and answer its next run with the same values from them, as
  // long as nothing else ran on the connection in between.
  virtual void ReadAhead(SqlStatement& /*st*/) {}

  // The expression that orders rows of a table as the database stores them
  // ("rowid" for SQLite), so that rows equal in every ordered column (two
  // tax-table rows from the same bound) always come in the same order.
  virtual std::string_view RowOrder() const = 0;

  // True for a server database (PostgreSQL): a catalogue of schemas and
  // privileges, index builds that may run beside the writes.
  virtual bool IsServer() const { return false; }

  // A table or index of the company as a statement that must run on its own,
  // outside any transaction (a concurrent index build), names it: with the
  // company's schema on a server, whose own transactions otherwise carry the
  // schema; plainly the name on a database without schemas.
  virtual std::string QualifiedName(std::string_view name) const { return std::string(name); }

  // The column type of the database for a type of the host's tables
  // ("TEXT", "INTEGER", "REAL", "DATE"); a server database may need another
  // spelling (double precision for REAL).
  virtual std::string ColumnTypeSql(std::string_view type) const { return std::string(type); }

  // The condition that a code column equals a code with trailing spaces
  // ignored on both sides, and the binding of its parameters from index
  // `first` (the next free index is returned).  Plainly "rtrim(COL) = ?";
  // a backend whose text order is bytewise adds a range on the column
  // itself, so that an ordinary index on the column serves the lookup
  // instead of a scan of the table.
  virtual std::string CodeEquals(std::string_view column) const;
  virtual int BindCode(SqlStatement& st, int first, std::string_view code) const;

  // The condition that a DATE column lies from one ISO date to another, both
  // included (two parameters, bound as "YYYY-MM-DD" texts), written so that
  // an index on the column can serve it.  A backend that stores dates as
  // text also lets through every value that is no well-formed date (NULL
  // aside), so that a reader still sees the rows it must report.
  virtual std::string DateWithin(std::string_view column) const;

  // Around several reads in a row that need not see each other's moment
  // apart (one employee's rows read ahead): one read transaction where that
  // saves the database's locking for each statement (SQLite); nothing
  // otherwise.  EndReads is called after every BeginReads.
  virtual void BeginReads() {}
  virtual void EndReads() {}

  // True when texts compare and sort byte by byte (SQLite; a server
  // database whose collation is "C"), so that a range on a column finds
  // every text that begins with a code.
  virtual bool TextOrderIsBytewise() const { return false; }
  // True when a DATE column holds texts (SQLite): a value may then be no
  // date at all, or be stored with another type.
  virtual bool DatesAreText() const { return false; }

  // True when a statement that is being read holds its view of the
  // database, so that the same connection cannot write over another
  // program's later changes while it is open (SQLite); a cursor of a server
  // connection is kept apart from the connection's writes.
  virtual bool CursorHoldsSnapshot() const { return false; }

  // The rows of a query (one statement, of `columns` columns), copied in
  // one view of the database into a table that only this connection sees,
  // and a statement that reads the copy back in the query's order; *rows is
  // the number of rows copied.  Reading a long selection from the copy
  // keeps no view of the database open while the run writes, so that a
  // database whose write-ahead log can only be emptied when no reader holds
  // an older view (SQLite) keeps it small and cheap to write.  Null when the
  // backend keeps no copy (a server cursor holds nothing back) or the copy
  // could not be made; the caller then reads the query itself.
  virtual std::unique_ptr<SqlStatement> CopyOfQuery(std::string_view /*sql*/, int /*columns*/,
                                                    std::int64_t* /*rows*/) {
    return nullptr;
  }

  // True once the connection to a server database is gone (the server
  // restarted, the network dropped it): every later statement fails too.
  // An embedded database has no connection to lose.
  virtual bool ConnectionLost() const { return false; }
  // Asks the server to stop the statement that this connection is running
  // now, if any; callable from another thread.  Nothing for an embedded
  // database.
  virtual void CancelWork() {}

  // State of the last call that failed; code 0 after a success.
  virtual const SqlError& LastError() const = 0;
};

// A stored value as the error texts show it: "NULL", the number in its
// text form, or the text cut to a readable length.
std::string ShownValue(SqlStatement& st, int column);

// How long a run waits for a lock that another program holds, in
// milliseconds: the environment variable SRFSN_BUSY_TIMEOUT_MS when it
// holds a whole number from 0 up; none otherwise.
std::optional<int> BusyTimeoutFromEnvironment();

// True when the statement text, after spaces, comments and opening
// parentheses, begins with SELECT, WITH or VALUES: a query.
bool IsQueryText(std::string_view sql);

}  // namespace srfsn::host
