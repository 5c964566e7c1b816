// The data files of a proposal: a run that computes everything and writes
// nothing to the company's tables.
//
// Reads go through to the company's data files.  The writes of an employee
// (PutEmp, AddEmv, PutEmv) are kept as intended writes, each with the values
// the database holds at that moment, and when the employee's writes are
// committed they are stored, with the export row and the figures the run
// handed over, in srfsn's own tables, inside the employee's own
// transaction.  An employee that was not computed, or whose transaction was
// rolled back, is stored with its reason in a transaction of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/db/sql_backend.h"
#include "host/db/sql_data_files.h"
#include "host/payroll/data_files.h"
#include "host/payroll/employee_log.h"
#include "host/proposals/calculations.h"

namespace srfsn::host {

class ProposalFiles final : public DataFiles, public EmployeeLog {
 public:
  // The files and the database stay owned by the caller; the calculation
  // numbered `numero` exists already.
  ProposalFiles(SqlDataFiles& files, SqlBackend& db, std::int64_t numero);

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
  std::string TakeReadFailure() override { return files_.TakeReadFailure(); }
  bool ConnectionLost() const override { return files_.ConnectionLost(); }

  bool BeginWrites() override;
  bool CommitWrites() override;
  void RollbackWrites() override;

  void Computed(const std::string& employee, std::vector<std::string> export_fields,
                std::vector<std::pair<std::string, std::string>> figures) override;
  void NotComputed(const std::string& employee, const std::string& name, std::int32_t hire_date,
                   std::int32_t err, std::string reason) override;

  // Employees that could not be stored (each already counted or reported by
  // the run when it was a computed one), with the first reason.
  int LostEmployees() const { return lost_; }
  const std::string& FirstLoss() const { return first_loss_; }

 private:
  // The error state of the files after a call that went through.
  template <class T>
  T Through(T result);
  void Clear();
  void Fail(int code, std::string error, std::string file, std::string file_error = {});
  // True when a write may run now (the company's files say so); otherwise
  // the error says why not.
  bool WritesOpen(const char* file);
  // A new pending employee, numbered in the order of the run.
  void StartEmployee(const std::string& employee);
  // Stores the pending employee in a transaction of its own.
  void StoreAlone();
  void Lost(const std::string& why);

  SqlDataFiles& files_;
  SqlBackend& db_;
  std::int64_t numero_;

  int code_ = kNoError;
  std::string error_, file_, file_error_;

  bool pending_ = false;  // an employee waits to be stored
  CalculationEmployee employee_;
  std::int64_t order_ = 0;

  int lost_ = 0;
  std::string first_loss_;
};

}  // namespace srfsn::host
