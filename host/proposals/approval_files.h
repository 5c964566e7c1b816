// The data files of an approval: the run computes the proposal's employees
// again from the database as it is now, and each employee's writes reach
// the company's tables only when they are, figure for figure, what the
// proposal stored for it.
//
// Reads go through to the company's data files.  The employee selection
// is the run's own (active employees, the proposal's filter): every employee
// of it is computed again in the run's order, and only those being approved
// are compared and written.  The writes of an employee
// (PutEmp, AddEmv, PutEmv) are held until its transaction commits; then the
// recomputed export row, figures and writes are compared with the stored
// ones, and in that same transaction either the held writes are made and the
// employee moves from "propuesto" to "aprobado", or nothing is written and
// it moves to "rehusado" with what changed.  Each move happens only while
// the employee is still "propuesto" and while this approval still holds the
// calculation's turn, so that no employee is settled twice.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/db/sql_data_files.h"
#include "host/payroll/data_files.h"
#include "host/payroll/employee_log.h"
#include "host/proposals/calculations.h"
#include "host/text/result.h"

namespace srfsn::host {

// What the approval did with one employee.
struct ApprovalVerdict {
  enum Kind {
    NotReached,  // the run did not come to it (see ApprovalFiles::Unreached)
    Written,     // its writes were made and it is "aprobado"
    Unchanged,   // "aprobado" with nothing to write (the policy forbids its update)
    Refused,     // "rehusado": `reason` says what changed
    Failed,      // its writes failed: nothing of it kept, still "propuesto"
    Settled,     // another approval settled it first: left as that one left it
  };
  Kind kind = NotReached;
  std::string reason;
  bool emp = false, emv = false;  // the rows written
};

class ApprovalFiles final : public DataFiles, public EmployeeLog {
 public:
  // The files and the database stay owned by the caller; `targets` are the
  // stored employees to approve (all "propuesto"), `turn` the calculation's
  // turn this approval holds.
  ApprovalFiles(SqlDataFiles& files, SqlBackend& db, const CalculationTurn& turn,
                const std::vector<CalculationEmployee>& targets);

  int ErrorCode() const override { return code_; }
  const std::string& Error() const override { return error_; }
  const std::string& ErrorFile() const override { return file_; }
  const std::string& FileError() const override { return file_error_; }

  void SetEmpSql(std::string_view sql) override;
  Fetch NextEmp(EmpRecord& emp) override;
  std::int32_t EmpSelectionRows() const override { return files_.EmpSelectionRows(); }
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

  bool BeginWrites() override;
  bool CommitWrites() override;
  void RollbackWrites() override;

  void Computed(const std::string& employee, std::vector<std::string> export_fields,
                std::vector<std::pair<std::string, std::string>> figures) override;
  void NotComputed(const std::string& employee, const std::string& name, std::int32_t hire_date,
                   std::int32_t err, std::string reason) override;

  // The verdict of each target, in the order given.
  const std::vector<ApprovalVerdict>& Verdicts() const { return verdicts_; }
  // Why the approval stopped before the end of the selection (the turn was
  // taken over); blank when it did not.
  const std::string& Stopped() const { return stopped_; }

 private:
  template <class T>
  T Through(T result);
  void Clear();
  void Fail(int code, std::string error, std::string file, std::string file_error = {});
  // The recomputed employee against the stored one: blank when they agree,
  // else what changed; a failure when the database could not be read.
  Result<std::string> Compare(const CalculationEmployee& stored);
  // Settles the current employee in a transaction of its own (refused).
  void RefuseAlone(const std::string& reason);
  // The state move and the turn's check inside the open transaction; false
  // when the transaction must be rolled back (the verdict then says why).
  bool Move(std::string_view to, const std::string& reason);

  SqlDataFiles& files_;
  SqlBackend& db_;
  const CalculationTurn& turn_;
  std::vector<CalculationEmployee> targets_;
  std::vector<ApprovalVerdict> verdicts_;
  std::map<std::string, std::size_t, std::less<>> index_;  // clipped code -> target

  int code_ = kNoError;
  std::string error_, file_, file_error_;

  // The employee the run is on.
  std::optional<std::size_t> current_;
  bool settled_ = false;
  bool computed_ = false;
  std::vector<std::optional<std::string>> fields_;
  std::vector<std::pair<std::string, std::string>> figures_;
  std::optional<std::string> not_computed_;
  std::optional<EmpRecord> emp_;
  std::optional<EmvRecord> emv_;
  bool emv_add_ = false;

  std::string stopped_;
};

}  // namespace srfsn::host
