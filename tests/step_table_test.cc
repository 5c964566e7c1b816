// The table of the employee's steps against what the steps do: every step
// of the end-to-end companies, run in this process, may set only the
// variables its row names (and the error mark ERR), and what it sets, the
// trace lines it writes and what it asks of the payroll and the data files
// may depend only on the variables its row names as read.
#include "processing/step_table.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fakes.h"
#include "host/db/sql_data_files.h"
#include "host/db/sql_payroll.h"
#include "host/db/sqlite_backend.h"
#include "host/text/date.h"
#include "host_process.h"
#include "processing/driver.h"

namespace srfsn {
namespace {

using host_process::BuildDatabase;
using host_process::TempDir;

bool Lists(std::span<const Field> fields, Field f) {
  for (const Field listed : fields)
    if (listed == f) return true;
  return false;
}

// A watch of one company's run: told when its database is open and before
// it closes.
class CompanyWatch : public StepWatch {
 public:
  virtual void Open(host::SqlBackend&) {}
  virtual void Close() {}
};

// Keeps the block before each step and, after it, every variable that
// changed without its row naming it.
class UndeclaredSets final : public CompanyWatch {
 public:
  void Before(const EmployeeStep&, const Run& r) override { before_ = r.w; }
  void After(const EmployeeStep& step, const Run& r) override {
    ++runs[std::string(step.name)];
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      const auto f = static_cast<Field>(i);
      if (f == Field::ERR || SameField(before_, r.w, f) || Lists(step.sets, f)) continue;
      undeclared[std::string(step.name)].insert(std::string(FieldMember(f)) + " " +
                                                FieldText(before_, f) + " -> " + FieldText(r.w, f));
    }
  }
  std::map<std::string, int> runs;
  std::map<std::string, std::set<std::string>> undeclared;

 private:
  Working before_;
};

// One piece of a noted call.
std::string Piece(std::string_view v) {
  return std::string(v);
}
std::string Piece(double v) {
  return host::RealText(v);
}
std::string Piece(std::int32_t v) {
  return std::to_string(v);
}
std::string Piece(std::uint8_t v) {
  return std::to_string(static_cast<unsigned>(v));
}

class CallNotes {
 public:
  explicit CallNotes(std::vector<std::string>& calls) : calls_(calls) {}
  template <class... A>
  void Note(std::string_view function, const A&... pieces) {
    std::string call(function);
    ((call += '|', call += Piece(pieces)), ...);
    calls_.push_back(std::move(call));
  }

 private:
  std::vector<std::string>& calls_;
};

// The company's payroll functions, each call noted with its arguments.
class NotedPayroll final : public host::Payroll, CallNotes {
 public:
  NotedPayroll(host::Payroll& real, std::vector<std::string>& calls)
      : CallNotes(calls), real_(real) {}
  std::string VARCPTGEN(std::string_view key, std::string_view dflt, std::string_view dflt2,
                        std::string_view context, std::optional<std::uint8_t> fifth) override {
    Note("VARCPTGEN", key, dflt, dflt2, context);
    return real_.VARCPTGEN(key, dflt, dflt2, context, fifth);
  }
  std::string LEERESSO_P(std::string_view key, std::string_view year, std::uint8_t a,
                         std::uint8_t b) override {
    Note("LEERESSO_P", key, year, a, b);
    return real_.LEERESSO_P(key, year, a, b);
  }
  double LEERVRBTRB(int n) override {
    Note("LEERVRBTRB", std::int32_t{n});
    return real_.LEERVRBTRB(n);
  }
  double O_SALPRO(std::string_view cod_acum, std::string_view tipo_nom, std::string_view empleado,
                  std::string_view grouping, std::int32_t a, std::int32_t b,
                  std::uint8_t flag) override {
    Note("O_SALPRO", cod_acum, tipo_nom, empleado, grouping, a, b, flag);
    return real_.O_SALPRO(cod_acum, tipo_nom, empleado, grouping, a, b, flag);
  }
  double O_REVAPE(std::string_view grouping, std::int32_t a, std::int32_t b, std::string_view type,
                  std::uint8_t trace) override {
    Note("O_REVAPE", grouping, a, b, type, trace);
    return real_.O_REVAPE(grouping, a, b, type, trace);
  }
  std::uint8_t O_TABIMP(std::string_view clase, double base) override {
    Note("O_TABIMP", clase, base);
    return real_.O_TABIMP(clase, base);
  }
  std::string FNSQLFMT(std::string_view text) override {
    Note("FNSQLFMT", text);
    return real_.FNSQLFMT(text);
  }
  TaxTableCheck CheckTaxTable(std::string_view clase) override {
    Note("CheckTaxTable", clase);
    return real_.CheckTaxTable(clase);
  }
  std::string TakeDataError() override { return real_.TakeDataError(); }
  ReadFailure TakeReadFailure() override { return real_.TakeReadFailure(); }

 private:
  host::Payroll& real_;
};

// The company's data files for reading; the writes are only noted, so
// that running a step again leaves the company's rows as they were.
class NotedFiles final : public host::DataFiles, CallNotes {
 public:
  NotedFiles(host::DataFiles& real, std::vector<std::string>& calls)
      : CallNotes(calls), real_(real) {}
  int ErrorCode() const override { return real_.ErrorCode(); }
  const std::string& Error() const override { return real_.Error(); }
  const std::string& ErrorFile() const override { return real_.ErrorFile(); }
  const std::string& FileError() const override { return real_.FileError(); }
  void SetEmpSql(std::string_view sql) override { Note("SetEmpSql", sql); }
  std::int32_t EmpSelectionRows() const override { return 0; }
  host::Fetch NextEmp(host::EmpRecord&) override {
    Note("NextEmp");
    return host::Fetch::End;
  }
  bool PutEmp(const host::EmpRecord& emp) override {
    Note("PutEmp", emp.EMPLEADO);
    return true;
  }
  void SetPrfSql(std::string_view sql) override { Note("SetPrfSql", sql); }
  host::Fetch NextPrf(host::PrfRecord&) override {
    Note("NextPrf");
    return host::Fetch::End;
  }
  bool GetEmv(host::EmvRecord& emv) override {
    Note("GetEmv", emv.EMPLEADO, emv.VARIABLE);
    return real_.GetEmv(emv);
  }
  bool AddEmv(const host::EmvRecord& emv) override {
    Note("AddEmv", emv.EMPLEADO, emv.VARIABLE, emv.VALOR, emv.Dato_EMP);
    return true;
  }
  bool PutEmv(const host::EmvRecord& emv) override {
    Note("PutEmv", emv.EMPLEADO, emv.VARIABLE, emv.VALOR, emv.Dato_EMP);
    return true;
  }
  bool GetTnm(host::TnmRecord& tnm) override {
    Note("GetTnm", tnm.TIPO_NOM);
    return real_.GetTnm(tnm);
  }
  bool GetVsy(host::VsyRecord& vsy) override {
    Note("GetVsy");
    return real_.GetVsy(vsy);
  }
  bool GetCpr(host::CprRecord& cpr) override {
    Note("GetCpr");
    return real_.GetCpr(cpr);
  }
  bool GetCpt(std::string_view code, host::CptRecord& cpt) override {
    Note("GetCpt", code);
    return real_.GetCpt(code, cpt);
  }
  std::string TakeReadFailure() override { return real_.TakeReadFailure(); }
  bool BeginWrites() override {
    Note("BeginWrites");
    return true;
  }
  bool CommitWrites() override {
    Note("CommitWrites");
    return true;
  }
  void RollbackWrites() override { Note("RollbackWrites"); }

 private:
  host::DataFiles& real_;
};

// The variables of the run control, the same in every run of a step: the
// trace switch is on in every run, so that what a step reads only to
// trace it shows.
constexpr Field kRunControl[] = {Field::trace,         Field::RetDebugEmp,   Field::validation,
                                 Field::EmpCalculados, Field::prf_selection, Field::emp_selection};

// The other values a variable is given.  Odd: unlike any the companies
// hold (REALs 987654.25, whole numbers -7, texts of the same width in
// other letters).  Switched: what a switch or an amount of the policy most
// often holds (numbers 0, texts "S" at their width), so that a blank
// switch read by a step shows too.  Flags are turned over in both.
enum class Other { Odd, Switched };

template <class T>
void Perturb(T& v, Other other) {
  if constexpr (std::is_same_v<T, double>) {
    if (other == Other::Odd)
      v = v == 987654.25 ? -7.5 : 987654.25;
    else
      v = v == 0 ? 1 : 0;
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::string text = v.empty() ? "Zq" : v;
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = other == Other::Odd ? "Zq7#"[i % 4] : i == 0 ? 'S' : ' ';
    if (text == v) text[0] = 'N';
    v = text;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    v = v == 0 ? 7 : 0;
  } else if constexpr (std::is_enum_v<T>) {
    // the error mark stays: the pipeline runs no step after it is set
  } else if (other == Other::Odd) {
    v = v == -7 ? 3 : -7;
  } else {
    v = v == 0 ? 1 : 0;
  }
}

void PerturbField(Working& w, Field f, Other other) {
  switch (f) {
#define SRFSN_PERTURB_CASE(type, member, name, init) \
  case Field::member:                                \
    Perturb(w.member, other);                        \
    return;
    SRFSN_WORKING_FIELDS(SRFSN_PERTURB_CASE)
#undef SRFSN_PERTURB_CASE
  }
}

// What one run of a step shows: the block after it, the trace lines it
// wrote and the calls it made.
struct StepOutcome {
  Working w;
  std::vector<std::string> lines;
  std::vector<std::string> calls;
  bool write_failed = false;
};

// Runs each step, before it runs in the company's run, once more on the
// block as it stands and on a copy in which every variable its row does not
// name as read holds another value: what the step sets, traces or asks may
// not change.  When it does, the variables are tried one by one to name
// the ones the step reads without its row saying so.
class UndeclaredReads final : public CompanyWatch {
 public:
  void Open(host::SqlBackend& db) override {
    files_.emplace(db);
    payroll_.emplace(db, host_.emp, host_.tim);
    noted_files_.emplace(*files_, calls_);
    noted_payroll_.emplace(*payroll_, calls_);
    host_.files = &*noted_files_;
    host_.payroll = &*noted_payroll_;
  }
  void Close() override {
    noted_payroll_.reset();
    noted_files_.reset();
    payroll_.reset();
    files_.reset();
  }
  void Before(const EmployeeStep& step, const Run& r) override {
    ++runs[std::string(step.name)];
    const StepOutcome plain = RunAlone(step, r, r.w);
    for (const Other other : {Other::Odd, Other::Switched}) {
      Working others = r.w;
      for (const Field f : Perturbable(step)) PerturbField(others, f, other);
      const std::string all = Differences(step, r.w, plain, others, RunAlone(step, r, others));
      if (all.empty()) continue;
      auto& found = undeclared[std::string(step.name)];
      bool named = false;
      for (const Field f : Perturbable(step)) {
        Working one = r.w;
        PerturbField(one, f, other);
        const std::string d = Differences(step, r.w, plain, one, RunAlone(step, r, one));
        if (d.empty()) continue;
        found.emplace(FieldMember(f), d);
        named = true;
      }
      if (!named) found.emplace("(only together)", all);
    }
  }
  void After(const EmployeeStep&, const Run&) override {}

  std::map<std::string, int> runs;
  // By step: each variable read without being named, with the first
  // difference it made.
  std::map<std::string, std::map<std::string, std::string>> undeclared;

 private:
  static std::vector<Field> Perturbable(const EmployeeStep& step) {
    std::vector<Field> fields;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      const auto f = static_cast<Field>(i);
      if (f != Field::ERR && !Lists(kRunControl, f) && !Lists(step.reads, f)) fields.push_back(f);
    }
    return fields;
  }

  StepOutcome RunAlone(const EmployeeStep& step, const Run& r, const Working& start) {
    const host::HostThread& h = r.h;
    host_.glo = h.glo;
    host_.emp = h.emp;
    host_.prf = h.prf;
    host_.emv = h.emv;
    host_.tnm = h.tnm;
    host_.tim = h.tim;
    host_.vsy = h.vsy;
    host_.cpr = h.cpr;
    host_.cpt = h.cpt;
    host_.rru_record = h.rru_record;
    testing::MemoryTrace trace;
    host_.trace = &trace;
    calls_.clear();
    (void)payroll_->TakeDataError();
    (void)payroll_->TakeReadFailure();
    (void)files_->TakeReadFailure();
    StepOutcome out;
    {
      Run alone(host_);
      alone.w = start;
      alone.w.trace = 1;
      alone.web = r.web;
      alone.context = r.context;
      step.run(alone);
      FlushTrace(alone);
      out.w = alone.w;
      out.write_failed = alone.employee_write_failed;
    }
    host_.trace = nullptr;
    out.lines = trace.lines;
    out.calls = calls_;
    return out;
  }

  // What differs between two runs of the step: a variable it sets that
  // ends unlike in the other run (unless neither run touched it), the error
  // mark, the first trace line or call that differs.
  static std::string Differences(const EmployeeStep& step, const Working& start_a,
                                 const StepOutcome& a, const Working& start_b,
                                 const StepOutcome& b) {
    std::string d;
    for (const Field f : step.sets) {
      if (SameField(a.w, b.w, f)) continue;
      if (SameField(a.w, start_a, f) && SameField(b.w, start_b, f)) continue;
      d += " sets " + std::string(FieldMember(f));
    }
    if (a.w.ERR != b.w.ERR) d += " ERR";
    if (a.write_failed != b.write_failed) d += " write";
    d += FirstDifference(" trace ", a.lines, b.lines);
    d += FirstDifference(" call ", a.calls, b.calls);
    return d;
  }
  static std::string FirstDifference(std::string_view what, const std::vector<std::string>& a,
                                     const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
      if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
      return std::string(what) + "\"" + (i < b.size() ? b[i].substr(0, 160) : "(none)") + "\"";
    }
    return {};
  }

  host::HostThread host_;
  std::vector<std::string> calls_;
  std::optional<host::SqlDataFiles> files_;
  std::optional<host::SqlPayroll> payroll_;
  std::optional<NotedFiles> noted_files_;
  std::optional<NotedPayroll> noted_payroll_;
};

struct Company {
  std::vector<std::string> scripts;
  std::int32_t from, to;
  const char* year;
};

// Runs the company's employees under the watch; `lines` receives the
// run's trace.
void RunCompany(const Company& c, CompanyWatch& watch, std::vector<std::string>* lines = nullptr) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const auto db_path = tmp.path() / "company.db";
  std::vector<std::string> all = {"host_tables.sql", "company.sql"};
  all.insert(all.end(), c.scripts.begin(), c.scripts.end());
  ASSERT_TRUE(BuildDatabase(db_path, all));
  host::SqliteBackend db(db_path.string());
  ASSERT_TRUE(db.IsOpen());
  watch.Open(db);
  host::HostThread h;
  host::SqlDataFiles files(db);
  host::SqlPayroll payroll(db, h.emp, h.tim);
  testing::MemoryTrace trace;
  h.files = &files;
  h.payroll = &payroll;
  h.trace = &trace;
  h.glo.F_I = c.from;
  h.glo.F_F = c.to;
  h.glo.SYF_ANO = c.year;
  h.glo.SYF_DESTINO = host::Fixed("", 9);
  {
    Run r(h);
    r.web = true;
    r.context = "RFTE";
    r.step_watch = &watch;
    EmployeeProcessing(r);
  }
  watch.Close();
  if (lines != nullptr) *lines = trace.lines;
}

// The end-to-end companies: the rules before 2023 and under the law of
// 2023, integral salary, the cut-off, bad data, figures out of range, an
// income divisor of 0.
std::vector<Company> Companies() {
  const std::int32_t from = host::DayNumber(2011, 7, 1), to = host::DayNumber(2012, 6, 30);
  const std::int32_t from_2026 = host::DayNumber(2025, 12, 1),
                     to_2026 = host::DayNumber(2026, 11, 30);
  return {
      {{"procedure_rules.sql"}, from, to, "2012"},
      {{"figures.sql"}, from, to, "2012"},
      {{"figures.sql", "integral_salary.sql"}, from, to, "2012"},
      {{"cutoff_window_totals.sql"}, from, to, "2012"},
      {{"bad_data.sql"}, from, to, "2012"},
      {{"figures_out_of_range.sql"}, from, to, "2012"},
      {{"zero_income_divisor.sql"}, from, to, "2012"},
      {{"law2277_company.sql"}, from_2026, to_2026, "2026"},
      {{"law2277_company.sql", "law2277_in_force.sql"}, from_2026, to_2026, "2026"},
      {{"law2277_company.sql", "law2277_in_force.sql", "law2277_avc_integral.sql"},
       from_2026,
       to_2026,
       "2026"},
  };
}

TEST(StepTable, EveryStepSetsOnlyWhatItsRowNames) {
  UndeclaredSets watch;
  for (const Company& c : Companies()) {
    SCOPED_TRACE(c.scripts.back());
    RunCompany(c, watch);
  }
  for (const EmployeeStep& step : EmployeeSteps()) {
    SCOPED_TRACE(std::string(step.name));
    EXPECT_GT(watch.runs[std::string(step.name)], 0) << "no company runs the step";
    EXPECT_EQ(watch.undeclared[std::string(step.name)], std::set<std::string>{})
        << "set without being named in the step's row";
  }
}

TEST(StepTable, EveryStepReadsOnlyWhatItsRowNames) {
  UndeclaredReads watch;
  for (const Company& c : Companies()) {
    SCOPED_TRACE(c.scripts.back());
    // The steps run again on the side leave the company's run as it is.
    UndeclaredSets plain;
    std::vector<std::string> plain_lines, lines;
    RunCompany(c, plain, &plain_lines);
    RunCompany(c, watch, &lines);
    EXPECT_EQ(lines, plain_lines);
  }
  for (const EmployeeStep& step : EmployeeSteps()) {
    SCOPED_TRACE(std::string(step.name));
    EXPECT_GT(watch.runs[std::string(step.name)], 0) << "no company runs the step";
    std::string found;
    for (const auto& [member, difference] : watch.undeclared[std::string(step.name)])
      found += "\n  " + member + ":" + difference;
    EXPECT_EQ(found, "") << "read without being named in the step's row";
  }
}

TEST(StepTable, NamesAreOneEach) {
  std::set<std::string_view> names;
  for (const EmployeeStep& step : EmployeeSteps()) {
    EXPECT_TRUE(names.insert(step.name).second) << step.name;
    EXPECT_EQ(StepNamed(step.name), &step);
  }
  EXPECT_EQ(EmployeeSteps().front().name, "calculaDenominadores");
  EXPECT_EQ(FieldName(Field::LOC_BASEVLR), "LOC:BASEVLR");
  EXPECT_EQ(FieldMember(Field::LOC_BASEVLR), "LOC_BASEVLR");
}

}  // namespace
}  // namespace srfsn
