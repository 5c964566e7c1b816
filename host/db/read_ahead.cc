// The per-employee reads of a run, ahead of it on connections of their own.
#include "host/db/read_ahead.h"

#include <chrono>
#include <utility>

#include "host/text/text.h"

namespace srfsn::host {

namespace {

constexpr std::size_t kJobsPerWake = 4;

// A read transaction spans the employees a thread reads one after another,
// up to this many, so that the server plans each statement once for them;
// a thread with nothing to read ends it after kReadsIdle, so that it never
// holds its locks while the run waits for something else.
constexpr std::size_t kEmployeesPerRead = 64;
constexpr std::chrono::milliseconds kReadsIdle{10};

}  // namespace

ReadAhead::ReadAhead(std::vector<std::unique_ptr<SqlBackend>> connections)
    : connections_(std::move(connections)) {
  threads_.reserve(connections_.size());
  for (const std::unique_ptr<SqlBackend>& db : connections_)
    threads_.emplace_back([this, &db] { Work(*db); });
}

ReadAhead::~ReadAhead() {
  bool reading = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    reading = !reading_.empty();
  }
  // What the threads still read is for employees the run no longer wants:
  // the server stops it rather than finish it for nobody.
  if (reading)
    for (const std::unique_ptr<SqlBackend>& db : connections_) db->CancelWork();
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t ReadAhead::Depth() const {
  // Enough employees for every thread to have the next one waiting.
  return 4 * connections_.size() + 4;
}

void ReadAhead::Days(std::int32_t first, std::int32_t last) {
  const std::lock_guard<std::mutex> lock(mutex_);
  first_ = first;
  last_ = last;
}

void ReadAhead::Concepts(const std::vector<std::string>& concepts) {
  auto shared = std::make_shared<const std::vector<std::string>>(concepts);
  const std::lock_guard<std::mutex> lock(mutex_);
  concepts_ = std::move(shared);
}

void ReadAhead::HealthVariable(std::string_view variable) {
  std::string clipped(Clip(variable));
  const std::lock_guard<std::mutex> lock(mutex_);
  health_variable_ = std::move(clipped);
}

void ReadAhead::SumsBy(std::shared_ptr<const GroupingIndex> groupings) {
  const std::lock_guard<std::mutex> lock(mutex_);
  groupings_ = std::move(groupings);
}

void ReadAhead::Expect(std::shared_ptr<const std::vector<ExpectedSum>> sums) {
  const std::lock_guard<std::mutex> lock(mutex_);
  expected_ = std::move(sums);
}

void ReadAhead::GiveBack(std::shared_ptr<const EmployeeRows> rows) {
  if (rows == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  spent_.push_back(std::move(rows));
}

void ReadAhead::Ahead(std::uint64_t row, const EmpRecord& emp) {
  // Made on the run's thread: the worker threads' own heaps keep only the
  // rows they read, which leaves them less to hold on to.
  auto rows = std::make_shared<EmployeeRows>();
  rows->empleado = Clip(emp.EMPLEADO);
  rows->cod_acum = Clip(emp.Cod_Acum);
  rows->tipo_nom = Clip(emp.Tipo_Nom);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(
        {row, std::move(rows), emp.F_ANTIGUEDAD, first_, last_, concepts_, health_variable_});
    reading_.insert(row);
    // A thread is woken for a few employees at a time, and only when one
    // sleeps: waking one costs the run's thread more than reading an
    // employee costs the woken one, the woken thread takes those few at
    // once, and a thread that is up takes the next jobs without being
    // woken.  The run wakes them all when it waits for an employee
    // (Current).
    if (jobs_.size() < kJobsPerWake || sleeping_ == 0) return;
  }
  work_.notify_one();
}

void ReadAhead::Reached(std::uint64_t row) {
  const std::lock_guard<std::mutex> lock(mutex_);
  reached_ = row;
  // The employees passed are no longer wanted; their rows are freed on a
  // worker thread.
  const auto passed = read_.lower_bound(row);
  for (auto it = read_.begin(); it != passed; ++it) spent_.push_back(std::move(it->second));
  read_.erase(read_.begin(), passed);
  while (!jobs_.empty() && jobs_.front().row < row) {
    reading_.erase(jobs_.front().row);
    jobs_.pop_front();
  }
}

std::shared_ptr<const EmployeeRows> ReadAhead::Current(const EmpRecord& emp) {
  return ReachedRows(Clip(emp.EMPLEADO));
}

std::shared_ptr<const EmployeeRows> ReadAhead::ReachedRows(std::string_view empleado) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (reading_.count(reached_) != 0) {
    if (!jobs_.empty() && sleeping_ > 0) work_.notify_all();
    run_waits_ = true;
    done_.wait(lock, [&] { return reading_.count(reached_) == 0; });
    run_waits_ = false;
  }
  const auto found = read_.find(reached_);
  if (found == read_.end() || found->second->empleado != empleado) return nullptr;
  return found->second;
}

void ReadAhead::Work(SqlBackend& db) {
  EmployeeReader reader(db);
  std::unique_ptr<SqlStatement> get_emv;
  std::shared_ptr<const std::vector<std::string>> concepts;
  std::shared_ptr<const GroupingIndex> groupings;
  std::shared_ptr<const std::vector<ExpectedSum>> expected;
  std::vector<std::shared_ptr<const EmployeeRows>> spent;
  std::vector<Job> batch;
  bool reads_open = false;
  std::size_t read_in_it = 0;  // employees read in the open read transaction
  const auto end_reads = [&] {
    db.EndReads();
    reads_open = false;
    read_in_it = 0;
  };
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (reads_open && (stop_ || jobs_.empty() || read_in_it >= kEmployeesPerRead)) {
        if (!stop_ && jobs_.empty() && read_in_it < kEmployeesPerRead) {
          ++sleeping_;
          work_.wait_for(lock, kReadsIdle, [&] { return stop_ || !jobs_.empty(); });
          --sleeping_;
        }
        if (stop_ || jobs_.empty() || read_in_it >= kEmployeesPerRead) {
          lock.unlock();
          end_reads();
          lock.lock();
        }
      }
      while (!stop_ && jobs_.empty()) {
        ++sleeping_;
        work_.wait(lock);
        --sleeping_;
      }
      if (stop_) {
        lock.unlock();
        if (reads_open) end_reads();
        return;
      }
      // The thread takes the few employees it was woken for at once, in
      // selection order, so that the others sleep on until they are needed.
      while (!jobs_.empty() && batch.size() < kJobsPerWake) {
        batch.push_back(std::move(jobs_.front()));
        jobs_.pop_front();
      }
      groupings = groupings_;
      expected = expected_;
      spent.swap(spent_);
    }
    spent.clear();
    if (!reads_open) {
      db.BeginReads();
      reads_open = true;
    }
    for (Job& job : batch) {
      ++read_in_it;
      if (job.concepts != nullptr && job.concepts != concepts) {
        concepts = job.concepts;
        reader.SetConcepts(*concepts);
      }
      std::shared_ptr<EmployeeRows> rows = std::move(job.rows);
      SqlStatement* variable = job.health_variable.empty()
                                   ? nullptr
                                   : StartEmployeeVariable(db, get_emv, *rows, job.health_variable);
      reader.ReadEmployee(*rows, job.first, job.last, variable);
      if (variable != nullptr) FinishEmployeeVariable(db, *variable, *rows);
      if (groupings != nullptr && expected != nullptr)
        WorkOutSums(*rows, *groupings, *expected, job.hire);
      bool wanted = false;
      bool stop = false;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        reading_.erase(job.row);
        if (job.row >= reached_) read_.emplace(job.row, std::move(rows));
        wanted = run_waits_ && job.row == reached_;
        stop = stop_;
      }
      if (wanted) done_.notify_all();
      if (stop) break;
    }
    batch.clear();
  }
}

}  // namespace srfsn::host
