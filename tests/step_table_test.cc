// The table of the employee's steps against what the steps do: every step
// of the end-to-end companies, run in this process, may set only the
// variables its row names (and the error mark ERR).
#include "processing/step_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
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

bool Declares(const EmployeeStep& step, Field f) {
  for (const Field set : step.sets)
    if (set == f) return true;
  return false;
}

// Keeps the block before each step and, after it, every variable that
// changed without its row naming it.
class UndeclaredSets final : public StepWatch {
 public:
  void Before(const EmployeeStep&, const Run& r) override { before_ = r.w; }
  void After(const EmployeeStep& step, const Run& r) override {
    ++runs[std::string(step.name)];
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      const auto f = static_cast<Field>(i);
      if (f == Field::ERR || SameField(before_, r.w, f) || Declares(step, f)) continue;
      undeclared[std::string(step.name)].insert(std::string(FieldMember(f)) + " " +
                                                FieldText(before_, f) + " -> " + FieldText(r.w, f));
    }
  }
  std::map<std::string, int> runs;
  std::map<std::string, std::set<std::string>> undeclared;

 private:
  Working before_;
};

struct Company {
  std::vector<std::string> scripts;
  std::int32_t from, to;
  const char* year;
};

void RunCompany(const Company& c, StepWatch& watch) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const auto db_path = tmp.path() / "company.db";
  std::vector<std::string> all = {"host_tables.sql", "company.sql"};
  all.insert(all.end(), c.scripts.begin(), c.scripts.end());
  ASSERT_TRUE(BuildDatabase(db_path, all));
  host::SqliteBackend db(db_path.string());
  ASSERT_TRUE(db.IsOpen());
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
  Run r(h);
  r.web = true;
  r.context = "RFTE";
  r.step_watch = &watch;
  EmployeeProcessing(r);
}

TEST(StepTable, EveryStepSetsOnlyWhatItsRowNames) {
  const std::int32_t from = host::DayNumber(2011, 7, 1), to = host::DayNumber(2012, 6, 30);
  const std::int32_t from_2026 = host::DayNumber(2025, 12, 1),
                     to_2026 = host::DayNumber(2026, 11, 30);
  const Company companies[] = {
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
  UndeclaredSets watch;
  for (const Company& c : companies) {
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
