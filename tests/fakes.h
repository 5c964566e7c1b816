// In-memory stand-ins for the host services, for tests of the computation.
// The payroll functions answer from maps that a test fills; the trace file
// keeps its lines; the data files keep employee variables and written
// employees in memory.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/platform/host_thread.h"
#include "host/text/text.h"
#include "processing/run.h"
#include "run/outputs.h"

namespace srfsn::testing {

class MemoryTrace final : public host::TraceFile {
 public:
  bool Add(std::string_view record) override {
    if (fail_next > 0) {
      --fail_next;
      error_ = "Error de escritura";
      file_error_ = "disco lleno";
      return false;
    }
    error_.clear();
    file_error_.clear();
    lines.emplace_back(host::Clip(record));
    return true;
  }
  // A flush that fails loses the lines added since the last one.
  bool Flush() override {
    if (fail_flush > 0) {
      --fail_flush;
      lines.resize(flushed);
      error_ = "Error de escritura";
      file_error_ = "disco lleno";
      return false;
    }
    flushed = lines.size();
    flushed_at.push_back(flushed);
    return true;
  }
  const std::string& Error() const override { return error_; }
  const std::string& FileError() const override { return file_error_; }

  // True when some line starts with the text.
  bool HasLineStartingWith(std::string_view start) const {
    for (const auto& l : lines)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
  bool HasLineContaining(std::string_view part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> lines;
  int fail_next = 0;                    // the next n adds fail
  int fail_flush = 0;                   // the next n flushes fail
  std::size_t flushed = 0;              // lines written out by the last flush
  std::vector<std::size_t> flushed_at;  // the number of lines at each flush that went out

 private:
  std::string error_;
  std::string file_error_;
};

// Payroll functions over maps.  O_SALPRO answers by grouping code (trailing
// spaces ignored) and window, from the `sums` a test sets: the first entry
// whose grouping matches and whose window [a, b] equals the call's; when
// none matches, `default_sum` by grouping, else 0.  Every call is recorded.
class FakePayroll final : public host::Payroll {
 public:
  struct SalproCall {
    std::string grouping;
    std::int32_t a, b;
  };
  struct RevapeCall {
    std::string grouping;
    std::int32_t a, b;
    std::string type;
  };

  std::string VARCPTGEN(std::string_view key, std::string_view dflt, std::string_view,
                        std::string_view context, std::optional<std::uint8_t> fifth) override {
    policy_calls.push_back({std::string(key), std::string(context), fifth.has_value()});
    auto it = policy.find(std::string(key));
    return it == policy.end() ? std::string(dflt) : it->second;
  }
  std::string LEERESSO_P(std::string_view, std::string_view year, std::uint8_t,
                         std::uint8_t) override {
    auto it = uvt.find(std::string(year));
    return it == uvt.end() ? "0" : it->second;
  }
  double LEERVRBTRB(int n) override {
    auto it = worker_vars.find(n);
    return it == worker_vars.end() ? 0 : it->second;
  }
  double O_SALPRO(std::string_view, std::string_view, std::string_view, std::string_view grouping,
                  std::int32_t a, std::int32_t b, std::uint8_t) override {
    std::string g(host::Clip(grouping));
    salpro_calls.push_back({g, a, b});
    for (const auto& [key, v] : sums)
      if (std::get<0>(key) == g && std::get<1>(key) == a && std::get<2>(key) == b) return v;
    auto it = default_sum.find(g);
    return it == default_sum.end() ? 0 : it->second;
  }
  double O_REVAPE(std::string_view grouping, std::int32_t a, std::int32_t b, std::string_view type,
                  std::uint8_t) override {
    revape_calls.push_back({std::string(grouping), a, b, std::string(type)});
    return absence_days;
  }
  std::uint8_t O_TABIMP(std::string_view, double base) override {
    tabimp_bases.push_back(base);
    for (const auto& row : table) {
      bool above = row.desde == 0 ? base >= 0 : base > row.desde;
      bool below = !row.hasta || base <= *row.hasta;
      if (above && below) {
        tim->Tasa_Marginal = row.tasa;
        tim->Descuento_UVT = row.descuento;
        tim->Adicion_UVT = row.adicion;
        return 1;
      }
    }
    return 0;
  }
  std::string FNSQLFMT(std::string_view text) override {
    std::string out = "'";
    for (char c : text) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }
  TaxTableCheck CheckTaxTable(std::string_view) override {
    return {!table.empty(), unreadable_table};
  }
  std::string TakeDataError() override { return std::exchange(data_error, {}); }

  struct TaxRow {
    double desde;
    std::optional<double> hasta;
    double tasa, descuento, adicion;
  };
  struct PolicyCall {
    std::string key, context;
    bool fifth;
  };

  std::map<std::string, std::string> policy;  // key -> configured text
  std::map<std::string, std::string> uvt;     // year -> value
  std::map<int, double> worker_vars;
  std::vector<std::pair<std::tuple<std::string, std::int32_t, std::int32_t>, double>> sums;
  std::map<std::string, double> default_sum;
  double absence_days = 0;
  std::vector<TaxRow> table;
  host::TimRecord* tim = nullptr;
  std::string data_error;
  std::string unreadable_table;  // the tax table's unreadable value, when set

  std::vector<SalproCall> salpro_calls;
  std::vector<RevapeCall> revape_calls;
  std::vector<double> tabimp_bases;
  std::vector<PolicyCall> policy_calls;
};

// Data files in memory: employee variables by key, TNM codes, written
// employees, and the transaction calls.
class FakeDataFiles final : public host::DataFiles {
 public:
  int ErrorCode() const override { return code_; }
  const std::string& Error() const override { return error_; }
  const std::string& ErrorFile() const override { return file_; }
  const std::string& FileError() const override { return file_error_; }

  void SetEmpSql(std::string_view sql) override {
    emp_sql = std::string(sql);
    next_emp = 0;
    Ok();
  }
  std::int32_t EmpSelectionRows() const override {
    return static_cast<std::int32_t>(employees.size());
  }
  host::Fetch NextEmp(host::EmpRecord& emp) override {
    Ok();
    if (selection_fails_at && next_emp == *selection_fails_at) {
      Fail(91, "EMP");
      return host::Fetch::End;
    }
    if (next_emp >= employees.size()) return host::Fetch::End;
    emp = employees[next_emp++];
    if (unreadable_employees.count(emp.EMPLEADO) > 0) {
      Fail(90, "EMP");
      return host::Fetch::BadRow;
    }
    return host::Fetch::Row;
  }
  bool PutEmp(const host::EmpRecord& emp) override {
    if (fail_put_emp) return Fail(91, "EMP");
    written_employees.push_back(emp);
    return Ok();
  }
  void SetPrfSql(std::string_view sql) override {
    prf_sql = std::string(sql);
    Ok();
  }
  host::Fetch NextPrf(host::PrfRecord& p) override {
    Ok();
    if (!prf) return host::Fetch::End;
    p = *prf;
    return host::Fetch::Row;
  }
  bool GetEmv(host::EmvRecord& emv) override {
    auto it = emv_rows.find(
        {std::string(host::Clip(emv.EMPLEADO)), std::string(host::Clip(emv.VARIABLE))});
    if (it == emv_rows.end()) return Fail(35, "EMV");
    emv = it->second;
    return Ok();
  }
  bool AddEmv(const host::EmvRecord& emv) override {
    if (fail_emv_writes) return Fail(91, "EMV");
    emv_rows[{std::string(host::Clip(emv.EMPLEADO)), std::string(host::Clip(emv.VARIABLE))}] = emv;
    ++emv_adds;
    return Ok();
  }
  bool PutEmv(const host::EmvRecord& emv) override {
    if (fail_emv_writes) return Fail(91, "EMV");
    emv_rows[{std::string(host::Clip(emv.EMPLEADO)), std::string(host::Clip(emv.VARIABLE))}] = emv;
    ++emv_puts;
    return Ok();
  }
  bool GetTnm(host::TnmRecord& tnm) override {
    for (const auto& t : tnm_codes)
      if (host::SameCode(t, tnm.TIPO_NOM)) return Ok();
    return Fail(35, "TNM");
  }
  bool GetVsy(host::VsyRecord& v) override {
    v = vsy;
    return Ok();
  }
  bool GetCpr(host::CprRecord& c) override {
    c.MES = cpr_mes;
    return Ok();
  }
  bool GetCpt(std::string_view code, host::CptRecord& c) override {
    c.CODIGO = std::string(code);
    return Ok();
  }
  bool BeginWrites() override {
    ++begins;
    return true;
  }
  bool CommitWrites() override {
    ++commits;
    return true;
  }
  void RollbackWrites() override { ++rollbacks; }

  std::vector<host::EmpRecord> employees;
  std::set<std::string> unreadable_employees;  // their rows fetch as bad rows
  // The selection's read fails when it comes to this row (from 0).
  std::optional<std::size_t> selection_fails_at;
  std::size_t next_emp = 0;
  std::optional<host::PrfRecord> prf;
  host::VsyRecord vsy;
  std::string cpr_mes = "12";
  std::vector<std::string> tnm_codes;
  std::map<std::pair<std::string, std::string>, host::EmvRecord> emv_rows;
  std::vector<host::EmpRecord> written_employees;
  std::string emp_sql, prf_sql;
  bool fail_put_emp = false, fail_emv_writes = false;
  int emv_adds = 0, emv_puts = 0, begins = 0, commits = 0, rollbacks = 0;

 private:
  bool Ok() {
    code_ = 0;
    error_.clear();
    file_.clear();
    file_error_.clear();
    return true;
  }
  bool Fail(int code, const char* file) {
    code_ = code;
    error_ = code == 35 ? "Registro no encontrado" : "Error de base de datos";
    file_ = file;
    file_error_ = code == 35 ? "" : "fallo simulado";
    return false;
  }
  int code_ = 0;
  std::string error_, file_, file_error_;
};

// A run over the fakes, in web mode unless a test says otherwise.
struct RunFixture {
  RunFixture() {
    h.files = &files;
    h.payroll = &payroll;
    h.trace = &trace;
    payroll.tim = &h.tim;
    run = std::make_unique<Run>(h);
    run->web = true;
    run->context = "RET";
    run->sink = &outputs;
    run->w.trace = 1;
  }
  Working& w() { return run->w; }
  Run& r() { return *run; }

  host::HostThread h;
  MemoryTrace trace;
  FakePayroll payroll;
  FakeDataFiles files;
  EmployeeOutputs outputs;  // the entry procedure's report line and export row
  std::unique_ptr<Run> run;
};

}  // namespace srfsn::testing
