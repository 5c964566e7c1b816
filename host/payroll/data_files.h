// The host's data files as the procedure uses them.
//
// Every operation leaves the file error state: ErrorCode() 0 and a blank
// Error() after success; otherwise the code, the error text, the failing
// file's name and the file error message (the database's own words).
// Bad data never reads as garbage: NULL reads as blank or 0, and a value that
// cannot be converted fails the operation with an error text naming the
// table, the column and the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/payroll/records.h"

namespace srfsn::host {

// Error codes of the file layer.
enum FileErrorCode : int {
  kNoError = 0,
  kRecordNotFound = 35,
  kBadData = 90,      // a stored value could not be converted
  kSqlError = 91,     // the database refused the statement
  kNotReadOnly = 92,  // a selection that would change data or holds a second statement
  kFileNotOpen = 93,
  kNoTransaction = 94,  // a write outside the employee's transaction
};

// Result of fetching the next row of a selection.
enum class Fetch { Row, End, BadRow };

class DataFiles {
 public:
  virtual ~DataFiles() = default;

  // Error state of the last operation.
  virtual int ErrorCode() const = 0;
  virtual const std::string& Error() const = 0;      // blank after success
  virtual const std::string& ErrorFile() const = 0;  // "EMP", "EMV", ...
  virtual const std::string& FileError() const = 0;  // the database's message

  // EMP: an SQL selection written against the table (SELECT * FROM EMP ...),
  // run as one read-only statement; then its rows one by one; then what the
  // run changes in an employee (PROCEDIMTO, PORC_RFTE) written to the row
  // with its EMPLEADO, every other column left as the database holds it.
  virtual void SetEmpSql(std::string_view sql) = 0;
  // The rows the last employee selection returned (0 after one that
  // failed), known before the first fetch: the total of the run's progress.
  virtual std::int32_t EmpSelectionRows() const = 0;
  virtual Fetch NextEmp(EmpRecord& emp) = 0;
  virtual bool PutEmp(const EmpRecord& emp) = 0;

  // PRF: the same, for the parameters row.
  virtual void SetPrfSql(std::string_view sql) = 0;
  virtual Fetch NextPrf(PrfRecord& prf) = 0;

  // EMV: get by key (EMPLEADO, VARIABLE), add, update the row got.
  virtual bool GetEmv(EmvRecord& emv) = 0;
  virtual bool AddEmv(const EmvRecord& emv) = 0;
  virtual bool PutEmv(const EmvRecord& emv) = 0;

  // TNM: get by key TIPO_NOM.
  virtual bool GetTnm(TnmRecord& tnm) = 0;

  // One-row files read at the start of a run; false when there is no row.
  virtual bool GetVsy(VsyRecord& vsy) = 0;
  virtual bool GetCpr(CprRecord& cpr) = 0;
  // The CPT row of a context code; false when there is none.
  virtual bool GetCpt(std::string_view code, CptRecord& cpt) = 0;

  // A single-record read (EMV, TNM, VSY, CPR, CPT) whose statement failed
  // since the last call, as its error text and the database's words; empty
  // when none.  Such a read reports failure like a record that is not
  // there: this tells the two apart.
  virtual std::string TakeReadFailure() { return {}; }
  // True once the connection to a server database is gone.
  virtual bool ConnectionLost() const { return false; }

  // The writes of one employee are committed together or not at all.  A
  // begin that fails (another program holds the write lock past the busy
  // wait) returns false, and every write until the rollback is refused.
  // Where several employees share one transaction (GroupOpen()), the
  // commit of an employee's writes only keeps them in it: they are in the
  // database once CommitGroup() has succeeded.
  virtual bool BeginWrites() = 0;
  virtual bool CommitWrites() = 0;
  virtual void RollbackWrites() = 0;

  // A transaction of several employees is open, with writes kept in it
  // that are not committed yet.
  virtual bool GroupOpen() const { return false; }
  // The open transaction holds as many employees, or has been open as
  // long, as it may before it is committed.
  virtual bool GroupDue() const { return false; }
  // Commits the open transaction of several employees; true when there is
  // none.  A commit that fails loses the writes of every employee kept in
  // it, and the error state says why.
  virtual bool CommitGroup() { return true; }
  // Like CommitGroup(), but where the database can take the commit without
  // the run waiting for its answer, only sends it: *answer_later is then
  // true, and CommitGroupAnswer() tells whether it committed (the error
  // state saying why not), before the next transaction is committed.  The
  // employees refused before the commit are told by TakeGroupFailures() at
  // once.
  virtual bool CommitGroupAhead(bool* answer_later) {
    *answer_later = false;
    return CommitGroup();
  }
  virtual bool CommitGroupAnswer() { return true; }
  // An employee of the last CommitGroup() whose writes the database
  // refused only when the transaction was about to commit (a server that
  // answers the writes of a shared transaction then): it was undone alone,
  // and the others are kept.  `employee` is its place among the employees
  // whose CommitWrites() succeeded in that transaction, from 0; the texts
  // are those its failed write would have left (Error(), ErrorFile(),
  // FileError()).
  struct GroupFailure {
    std::size_t employee = 0;
    std::string error, file, file_error;
  };
  // Those employees, in order, once; empty when none.
  virtual std::vector<GroupFailure> TakeGroupFailures() { return {}; }
};

// The writes of one employee: begun on construction, rolled back on
// destruction unless committed.
class EmployeeWrites {
 public:
  // A begin that fails leaves nothing to undo: the writes of the employee
  // are then refused by the files themselves.
  explicit EmployeeWrites(DataFiles& files) : files_(files) { files_.BeginWrites(); }
  ~EmployeeWrites() {
    if (open_) files_.RollbackWrites();
  }
  EmployeeWrites(const EmployeeWrites&) = delete;
  EmployeeWrites& operator=(const EmployeeWrites&) = delete;

  bool Commit() {
    open_ = false;
    return files_.CommitWrites();
  }
  void Rollback() {
    if (open_) files_.RollbackWrites();
    open_ = false;
  }

 private:
  DataFiles& files_;
  bool open_ = true;
};

}  // namespace srfsn::host
