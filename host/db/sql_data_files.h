// The host's data files over an SQL database.
//
// Each record (EMP, PRF, EMV, TNM, VSY, CPR, CPT) is read and written
// through the table of its columns (host/db/tables.h): column name, kind
// (TEXT, INTEGER, REAL, DATE) and record field.  Every value passes as a
// bound parameter.  The parameters selection (SetPrfSql) is run at once and
// its rows are kept.  The employee selection (SetEmpSql) is read as the run
// goes, a few rows ahead, so that memory does not grow with the number of
// employees; its total comes from a count of the same selection.  It runs
// on a connection of its own, for reading only, so that nothing the user's
// condition does reaches the run's writes, and each of its statements is
// stopped past the selection's time limit (SRFSN_SELECTION_TIMEOUT_MS).  On
// SQLite the selected rows are copied at once and read from the copy (or,
// when no copy can be made, read in one read transaction); a SQLite
// selection without a connection of its own is read whole at once.  On a
// server the selection is read by key: pages of rows in EMPLEADO byte
// order, each page the rows after the last key read, each in a short
// read-only transaction of its own, so that no cursor or view of the
// database is held while the run goes on (a connection pooler may give each
// transaction another server connection).  The next page is read by a
// thread of its own while the run works through the page before it, at
// most one page ahead; nothing else runs on the selection's connection
// while it reads.  A read that fails part way ends the selection with the
// error, after the rows read before it, and nothing after it is read.
// Columns of a selection are found by name (SELECT * may
// return them in any order); a column the selection lacks reads blank or 0.
// NULL reads as blank or 0; a value that cannot be converted (a text that is
// no number in a REAL column, a DATE that is not ISO "YYYY-MM-DD") makes the
// row a bad row, with an error naming table, column and row.
//
// Writes (PutEmp, AddEmv, PutEmv) run only inside the employee's
// transaction (BeginWrites); outside it, or after a begin that failed, they
// are refused with the reason.  The employee row's write sets only the
// columns the run changes, PROCEDIMTO and PORC_RFTE.  With CommitEvery,
// several employees share one transaction, each inside a savepoint of its
// own: an employee whose writes are undone rolls back to its savepoint
// alone, and the transaction is due for its commit after that many
// employees or that many milliseconds from its begin.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/payroll/data_files.h"
#include "host/payroll/records.h"

namespace srfsn::host {

struct EmployeeRows;

// Told of the selected employees as the selection reads them, ahead of the
// run, and of the one the run has reached.
class EmployeeFeed {
 public:
  virtual ~EmployeeFeed() = default;
  // How many rows the selection reads ahead of the run.
  virtual std::size_t Depth() const = 0;
  // Row number `row` (from 1) of the selection was read: the record, or a
  // bad row's record as far as it reads.
  virtual void Ahead(std::uint64_t row, const EmpRecord& emp) = 0;
  // The run has fetched row number `row`.
  virtual void Reached(std::uint64_t row) = 0;
  // The run's health variable (without trailing spaces): the employees
  // read ahead from now on have their row of it read with their other rows.
  virtual void HealthVariable(std::string_view /*variable*/) {}
  // The rows read ahead for the employee the run has reached, when they
  // are the rows of `empleado` (without trailing spaces), waiting for them
  // while they are read; null otherwise.
  virtual std::shared_ptr<const EmployeeRows> ReachedRows(std::string_view /*empleado*/) {
    return nullptr;
  }
};

// Reads the employee variable `variable` of rows' employee into
// rows.health_variable on db, as SqlDataFiles::GetEmv reads it on the run's
// connection: the same statement (prepared in *slot the first time) and the
// same reading of the row.  For the reading threads, each on its own
// connection, in two halves, so that it runs together with the employee's
// other reads: prepared and bound (null when it could not be prepared,
// rows.health_variable then says why), then its row taken.
SqlStatement* StartEmployeeVariable(SqlBackend& db, std::unique_ptr<SqlStatement>& slot,
                                    EmployeeRows& rows, std::string_view variable);
void FinishEmployeeVariable(SqlBackend& db, SqlStatement& st, EmployeeRows& rows);

// The selection's time limit in milliseconds: SRFSN_SELECTION_TIMEOUT_MS
// when it holds a whole number from 1 up, else 60000 (a minute).
int SelectionTimeLimitMs();

class SqlDataFiles final : public DataFiles {
 public:
  // The databases stay owned by the caller and must outlive this object;
  // selection_db, when given, is another connection to the same database
  // that reads the employee selection.
  explicit SqlDataFiles(SqlBackend& db, SqlBackend* selection_db = nullptr);

  // Each statement of the employee selection that works longer than ms is
  // stopped and fails the selection; only on a connection of its own (the
  // run's writes are never limited).
  void LimitSelectionTime(int ms);

  // The employees are told to `feed` as they are read (null: to nobody).
  void FeedTo(EmployeeFeed* feed) { feed_ = feed; }
  ~SqlDataFiles() override;
  SqlDataFiles(const SqlDataFiles&) = delete;
  SqlDataFiles& operator=(const SqlDataFiles&) = delete;

  int ErrorCode() const override { return code_; }
  const std::string& Error() const override { return error_; }
  const std::string& ErrorFile() const override { return file_; }
  const std::string& FileError() const override { return file_error_; }

  void SetEmpSql(std::string_view sql) override;
  std::int32_t EmpSelectionRows() const override;
  Fetch NextEmp(EmpRecord& emp) override;
  bool PutEmp(const EmpRecord& emp) override;

  void SetPrfSql(std::string_view sql) override;
  Fetch NextPrf(PrfRecord& prf) override;

  bool GetEmv(EmvRecord& emv) override;
  bool AddEmv(const EmvRecord& emv) override;
  bool PutEmv(const EmvRecord& emv) override;

  bool GetTnm(TnmRecord& tnm) override;

  bool GetVsy(VsyRecord& vsy) override;
  bool GetCpr(CprRecord& cpr) override;
  bool GetCpt(std::string_view code, CptRecord& cpt) override;
  std::string TakeReadFailure() override;
  bool ConnectionLost() const override;

  // True when a write may run now; otherwise the error says why not.
  bool WritesOpen(const char* file);
  // Inside an employee's writes (begun, or whose begin failed).
  bool InEmployeeWrites() const { return writes_ != Writes::None; }
  // The employee's transaction began.
  bool WritesBegun();

  bool BeginWrites() override;
  bool CommitWrites() override;
  void RollbackWrites() override;

  // Employees share one transaction, committed after `employees` of them
  // or `ms` milliseconds from its begin, whichever comes first; employees 1
  // (the default) commits each employee on its own.
  void CommitEvery(int employees, int ms);
  bool GroupOpen() const override { return group_.open; }
  std::vector<GroupFailure> TakeGroupFailures() override {
    return std::exchange(group_failures_, {});
  }
  bool GroupDue() const override;
  bool CommitGroup() override;
  bool CommitGroupAhead(bool* answer_later) override;
  bool CommitGroupAnswer() override;

 private:
  void SettleBegin();
  // One row of a selection, converted when the selection ran.
  template <class R>
  struct Row {
    R record;
    std::string error;  // blank, or why the row is bad
  };
  template <class R>
  struct Selection {
    std::vector<Row<R>> rows;
    std::size_t next = 0;  // the row the next fetch returns
  };
  // Where the employee's writes stand.
  enum class Writes { None, Open, BeginFailed };

  void Clear();
  // Reads the employee selection on until `depth` rows wait; false when
  // the read failed.
  bool ReadEmpAhead(std::size_t depth);
  // A page of a selection read by key.
  struct EmpPage {
    std::deque<Row<EmpRecord>> rows;
    std::optional<std::string> last_key;  // the key of its last row
    bool end = false;                     // no page comes after it
    bool failed = false;
    std::string failure;  // the database's words when it failed
  };
  // Reads the page after the key `after` (the first page without one) of a
  // selection read by key, its rows numbered after rows_before.  It uses
  // the selection's connection and statements alone, so that it can run on
  // the page reader's thread.
  EmpPage ReadEmpPage(const std::optional<std::string>& after, std::uint64_t rows_before);
  // Takes the next page of a selection read by key (read now, or waited
  // for when it is being read) and starts reading the page after it;
  // false, with the reason in emp_failure_, when its read failed.
  bool TakeEmpPage();
  // Waits for the page being read, if any, and drops it; `cancel` asks
  // the server to stop its statement first.
  void DropEmpNext(bool cancel);
  // The reason of the selection connection's last failure, in Spanish when
  // the selection ran past its time limit.
  std::string SelectionFailure() const;
  void CloseEmpSelection();
  // The rows the employee selection reads ahead.
  std::size_t Depth() const;
  void Fail(int code, std::string error, std::string file, std::string file_error = {});
  void FailSql(std::string error, std::string file);
  // The statement of *slot, prepared from sql when it is not yet.
  SqlStatement* Statement(std::unique_ptr<SqlStatement>& slot, const std::string& sql,
                          const char* file);
  template <class R>
  void RunSelection(std::string_view sql, const char* file, Selection<R>& selection);
  template <class R>
  Fetch NextRow(const char* file, Selection<R>& selection, R& record);
  template <class R>
  bool GetOne(std::unique_ptr<SqlStatement>& slot, const std::string& sql, const char* file,
              const std::vector<std::string_view>& keys, R& record);

  SqlBackend& db_;

  int code_ = kNoError;
  std::string error_;
  std::string file_;
  std::string file_error_;
  // The first single-record read that failed since TakeReadFailure().
  std::string read_failure_;

  SqlBackend* selection_db_;
  bool streamed_;  // the selection is read as the run goes
  EmployeeFeed* feed_ = nullptr;
  // The employee selection: its open statement, the statement's column of
  // each record column, the rows read ahead and where the reading stands.
  std::unique_ptr<SqlStatement> emp_cursor_;
  std::vector<int> emp_columns_;
  std::deque<Row<EmpRecord>> emp_ahead_;
  std::uint64_t emp_read_ = 0;
  std::int32_t emp_total_ = 0;
  std::string emp_failure_;  // the database's words when a read failed part way
  bool emp_failed_ = false;
  bool emp_transaction_ = false;  // a read transaction open on selection_db_
  int selection_limit_ms_ = 0;    // the selection's time limit; 0: none
  // A server selection read by key: the statements of its first page and
  // of the page after a key (null: the selection is read whole, once), the
  // last key read and the rows of the page not yet read ahead.
  bool paged_;
  std::unique_ptr<SqlStatement> emp_first_page_;
  std::unique_ptr<SqlStatement> emp_next_page_;
  int emp_key_column_ = -1;
  std::optional<std::string> emp_last_key_;
  std::deque<Row<EmpRecord>> emp_page_;
  bool emp_pages_end_ = false;
  // The page after emp_page_, read on a thread of its own while the run
  // works through emp_page_ (no task: none is being read).  While it is,
  // that thread alone uses selection_db_ and the page statements.
  std::future<EmpPage> emp_next_;
  // Whether selection_db_ was lost when emp_next_ began: its loss during
  // the read shows when the run reaches that page, as it would have shown
  // had the page been read then.
  bool emp_lost_ = false;
  // Set when the page being read will not be taken: it stops before its
  // statement.
  std::atomic<bool> emp_stop_{false};
  Selection<PrfRecord> prf_;
  Writes writes_ = Writes::None;
  std::string begin_error_;  // the database's words when the begin failed
  // An employee variable's write of a shared transaction on a server goes
  // with the employee's next statement instead of waiting for its own
  // answer; what each one was, in order, until its answer is read.
  struct LaterWrite {
    const char* file;
    const char* failure;  // the error text when it fails
    bool needs_row;       // changing no row is "Registro no encontrado"
  };
  // The transaction that several employees share.
  struct Group {
    int most = 1;     // employees in one transaction
    int most_ms = 0;  // milliseconds from its begin to its commit
    bool open = false;
    int kept = 0;  // employees whose writes it keeps
    std::chrono::steady_clock::time_point began;
    // Set when the transaction was lost before its commit (the database
    // ended it, or an employee's rollback to its savepoint failed): the
    // database's words.
    std::optional<std::string> lost;
    // Where the writes stream to a server: what each write of each
    // employee kept was, in order, to name the one that fails.
    std::vector<std::vector<LaterWrite>> streamed;
  } group_;
  std::vector<GroupFailure> group_failures_;
  bool Grouped() const { return group_.most > 1; }
  bool BeginGroupedWrites();
  std::vector<LaterWrite> later_writes_;
  bool WritesLater() const { return Grouped() && db_.SendsLater(); }
  // Every write of the employee waits, and the employee's writes go to the
  // server at its commit without waiting for their answers.
  bool Streams() const { return WritesLater() && db_.StreamsWrites(); }
  // Sends a write of the employee later (or runs it now where the database
  // answers at once); false, with the failure set, when it failed now.
  bool WriteLater(SqlStatement& st, LaterWrite what);
  // Reads the answers of the writes sent later (sending what still waits
  // when `flush`); false, with the first failure set as its own write would
  // have set it, when one failed.
  bool SettleLater(bool flush);
  // The variable of the last employee variable read: the next employee's
  // is read with this employee's row update.
  std::string emv_variable_;
  // The open transaction is gone: the employees it kept are lost with it.
  void LoseGroup(std::string why);
  // Settles the shared transaction's employees and commits it, or only
  // sends its commit (send_only: *answer_later is then true once sent).
  bool EndGroup(bool send_only, bool* answer_later);

  std::unique_ptr<SqlStatement> put_emp_;
  std::unique_ptr<SqlStatement> get_emv_;
  std::unique_ptr<SqlStatement> add_emv_;
  std::unique_ptr<SqlStatement> put_emv_;
  std::unique_ptr<SqlStatement> get_tnm_;
  std::map<std::string, std::optional<TnmRecord>, std::less<>> tnm_known_;
  std::unique_ptr<SqlStatement> get_vsy_;
  std::unique_ptr<SqlStatement> get_cpr_;
  std::unique_ptr<SqlStatement> get_cpt_;

  // The health variable as last told to the feed.
  std::string fed_variable_;
  // The employee codes (without trailing spaces) that wrote an employee
  // variable through this object, as a Bloom filter of kEmvWrittenBits
  // bits (none until the first write): a code found in it reads its
  // variable on the run's connection, which sees the run's own writes; a
  // code it wrongly finds only reads there too.  512 KB: at 100,000 codes
  // written, about one in 3,000 others is wrongly found; at a million,
  // about one in eight.
  static constexpr std::size_t kEmvWrittenBits = std::size_t{1} << 22;
  std::vector<std::uint64_t> emv_written_;
  void NoteEmvWritten(std::string_view empleado);
  bool EmvMayBeWritten(std::string_view empleado) const;
  // The employee variable from the rows read ahead, when they can answer
  // for the run's connection; false to read it there.
  bool EmvReadAhead(EmvRecord& emv, bool& found);
};

}  // namespace srfsn::host
