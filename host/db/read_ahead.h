// The per-employee reads of a run done ahead of it, on connections of their
// own: while the run computes one employee, worker threads read the history
// (for the run's days), the worker variables, the absences and the row of
// the health variable of the next employees of the selection, each thread
// on its own connection to the same database, and work out from the rows
// read the accumulations that the run is expected to ask of them (the sums
// the employees before asked).  The run takes each employee's rows in
// selection order; the computation, the writes and the outputs stay on the
// run's thread, and a sum worked out ahead is only ever the same sum of the
// same rows, so what a run produces does not depend on the number of
// threads.  The rows the run is done with are freed on the worker threads.
// The employees read ahead are bounded (Depth), so memory does not grow
// with the run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/db/sql_data_files.h"
#include "host/db/sql_payroll.h"

namespace srfsn::host {

class ReadAhead final : public EmployeeFeed, public EmployeeRowsSource {
 public:
  // One worker thread for each connection.
  explicit ReadAhead(std::vector<std::unique_ptr<SqlBackend>> connections);
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  std::size_t Depth() const override;
  void Ahead(std::uint64_t row, const EmpRecord& emp) override;
  void Reached(std::uint64_t row) override;
  void HealthVariable(std::string_view variable) override;
  std::shared_ptr<const EmployeeRows> ReachedRows(std::string_view empleado) override;

  void Days(std::int32_t first, std::int32_t last) override;
  void Concepts(const std::vector<std::string>& concepts) override;
  std::shared_ptr<const EmployeeRows> Current(const EmpRecord& emp) override;
  void SumsBy(std::shared_ptr<const GroupingIndex> groupings) override;
  void Expect(std::shared_ptr<const std::vector<ExpectedSum>> sums) override;
  void GiveBack(std::shared_ptr<const EmployeeRows> rows) override;

 private:
  struct Job {
    std::uint64_t row;
    std::shared_ptr<EmployeeRows> rows;  // the identifiers set
    std::int32_t hire;                   // F_ANTIGUEDAD
    std::int32_t first, last;
    std::shared_ptr<const std::vector<std::string>> concepts;  // null: every concept
    std::string health_variable;                               // blank: not read
  };
  void Work(SqlBackend& db);

  std::vector<std::unique_ptr<SqlBackend>> connections_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable work_;  // a job waits, or the run ends
  std::condition_variable done_;  // a job was read
  bool stop_ = false;
  std::int32_t first_ = 1, last_ = 0;
  std::shared_ptr<const std::vector<std::string>> concepts_;
  std::string health_variable_;
  std::shared_ptr<const GroupingIndex> groupings_;
  std::shared_ptr<const std::vector<ExpectedSum>> expected_;
  // Rows no longer wanted, freed by the next worker thread that takes a job.
  std::vector<std::shared_ptr<const EmployeeRows>> spent_;
  std::uint64_t reached_ = 0;
  // The worker threads asleep for want of a job, and whether the run waits
  // for the employee it reached: wake-ups are sent only where they find a
  // sleeper, and a read done is only announced to a run that waits for it.
  std::size_t sleeping_ = 0;
  bool run_waits_ = false;
  std::deque<Job> jobs_;
  std::set<std::uint64_t> reading_;  // the rows asked for and not yet read
  std::map<std::uint64_t, std::shared_ptr<const EmployeeRows>> read_;
};

}  // namespace srfsn::host
