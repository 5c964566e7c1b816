// The host's data files over an SQL database.
//
// Each record (EMP, PRF, EMV, TNM, VSY, CPR, CPT) is read and written
// through the table of its columns (host/tables.h): column name, kind
// (TEXT, INTEGER, REAL, DATE) and record field.  Every value passes as a bound parameter.  A
// selection (SetEmpSql, SetPrfSql) is run at once and its rows are kept, so
// that the writes of each employee, each in its own transaction, never meet
// an open cursor.  Columns of a selection are found by name (SELECT * may
// return them in any order); a column the selection lacks reads blank or 0.
// NULL reads as blank or 0; a value that cannot be converted (a text that is
// no number in a REAL column, a DATE that is not ISO "YYYY-MM-DD") makes the
// row a bad row, with an error naming table, column and row.
//
// Writes (PutEmp, AddEmv, PutEmv) run only inside the employee's
// transaction (BeginWrites); outside it, or after a begin that failed, they
// are refused with the reason.  The employee row's write sets only the
// columns the run changes, PROCEDIMTO and PORC_RFTE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/data_files.h"
#include "host/records.h"
#include "host/sql_backend.h"

namespace srfsn::host {

class SqlDataFiles final : public DataFiles {
 public:
  // The database stays owned by the caller and must outlive this object.
  explicit SqlDataFiles(SqlBackend& db);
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

  bool BeginWrites() override;
  bool CommitWrites() override;
  void RollbackWrites() override;

 private:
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
  void Fail(int code, std::string error, std::string file, std::string file_error = {});
  void FailSql(std::string error, std::string file);
  // True when a write may run now; otherwise the error says why not.
  bool WritesOpen(const char* file);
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

  Selection<EmpRecord> emp_;
  Selection<PrfRecord> prf_;
  Writes writes_ = Writes::None;
  std::string begin_error_;  // the database's words when the begin failed

  std::unique_ptr<SqlStatement> put_emp_;
  std::unique_ptr<SqlStatement> get_emv_;
  std::unique_ptr<SqlStatement> add_emv_;
  std::unique_ptr<SqlStatement> put_emv_;
  std::unique_ptr<SqlStatement> get_tnm_;
  std::unique_ptr<SqlStatement> get_vsy_;
  std::unique_ptr<SqlStatement> get_cpr_;
  std::unique_ptr<SqlStatement> get_cpt_;
};

}  // namespace srfsn::host
