// O_SALPRO per call, on a small demonstration company in memory.
//
//   SalproSameEmployee    the calls of one employee after the first: the
//                         history is in memory, a call sums a window of it
//   SalproNextEmployee    every call for another employee: each call reads
//                         that employee's history from the database
//   SalproSemester        the accumulations of one employee's semester as the
//                         computation asks for them (a fresh history, then
//                         monthly and whole-window sums over four groupings)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/company/demo_company.h"
#include "host/db/sql_payroll.h"
#include "host/db/sqlite_backend.h"
#include "host/payroll/records.h"
#include "host/text/date.h"

namespace {

using srfsn::host::DayNumber;

constexpr int kEmployees = 200;

// The company, built once for every benchmark.
srfsn::host::SqliteBackend& Company() {
  static srfsn::host::SqliteBackend db(":memory:", srfsn::host::SqliteBackend::Mode::Create);
  static const bool built = [] {
    if (const srfsn::host::Status made = srfsn::host::BuildDemoCompany(db, kEmployees, 1); !made) {
      std::fprintf(stderr, "salpro_bench: %s\n", made.why().c_str());
      std::exit(2);
    }
    return true;
  }();
  static_cast<void>(built);
  return db;
}

std::vector<std::string> EmployeeCodes() {
  std::vector<std::string> codes;
  for (int i = 1; i <= kEmployees; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "E%05d", i);
    codes.emplace_back(code);
  }
  return codes;
}

void SalproSameEmployee(benchmark::State& state) {
  srfsn::host::EmpRecord emp;
  srfsn::host::TimRecord tim;
  srfsn::host::SqlPayroll payroll(Company(), emp, tim);
  const std::int32_t from = DayNumber(2012, 1, 1);
  const std::int32_t to = DayNumber(2012, 12, 31);
  payroll.O_SALPRO("01", "QU", "E00010", "AG", from, to, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(payroll.O_SALPRO("01", "QU", "E00010", "AG", from, to, 0));
  }
}
BENCHMARK(SalproSameEmployee);

void SalproNextEmployee(benchmark::State& state) {
  srfsn::host::EmpRecord emp;
  srfsn::host::TimRecord tim;
  srfsn::host::SqlPayroll payroll(Company(), emp, tim);
  const std::vector<std::string> codes = EmployeeCodes();
  const std::int32_t from = DayNumber(2012, 1, 1);
  const std::int32_t to = DayNumber(2012, 12, 31);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(payroll.O_SALPRO("01", "QU", codes[next], "AG", from, to, 0));
    next = (next + 1) % codes.size();
  }
}
BENCHMARK(SalproNextEmployee);

void SalproSemester(benchmark::State& state) {
  srfsn::host::EmpRecord emp;
  srfsn::host::TimRecord tim;
  srfsn::host::SqlPayroll payroll(Company(), emp, tim);
  const std::vector<std::string> codes = EmployeeCodes();
  const char* const groupings[] = {"AG", "PEN", "SAL", "TIK"};
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& code = codes[next];
    next = (next + 1) % codes.size();
    double total = 0;
    for (const char* grouping : groupings) {
      total += payroll.O_SALPRO("01", "QU", code, grouping, DayNumber(2012, 1, 1),
                                DayNumber(2012, 12, 31), 0);
      for (int month = 1; month <= 12; ++month) {
        const std::int32_t first = DayNumber(2012, month, 1);
        const std::int32_t last =
            month == 12 ? DayNumber(2012, 12, 31) : DayNumber(2012, month + 1, 1) - 1;
        total += payroll.O_SALPRO("01", "QU", code, grouping, first, last, 0);
      }
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(SalproSemester);

}  // namespace

BENCHMARK_MAIN();
