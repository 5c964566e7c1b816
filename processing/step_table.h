// The steps of one employee's computation, in the order they run, each with
// the one name the trace, the figure checks and the explanation give it,
// the variables of the working block it reads and the ones it sets.
//
// The pipeline runs the steps from this table and checks, when a step ends,
// the REAL figures it sets; a test runs every step of the end-to-end
// companies and fails on a variable a step sets without naming it here,
// and on one it reads (if only to trace it) without naming it here.
// Every step may also set the error mark ERR when it cannot go on.
//
// The rows themselves are written where every step is known (run/), above
// the folders of the steps; this folder only runs them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "processing/run.h"
#include "processing/working.h"

namespace srfsn {

// Which rules a step belongs to: the law in force since 2023 ("RetLeyVigente"
// "2277") replaces the caps of the contributions with rules of its own.
enum class StepLaw : std::uint8_t {
  Any,         // every employee
  Before2023,  // only when the law of 2023 is not in force
  Law2277,     // only under the law of 2023
};

struct EmployeeStep {
  std::string_view name;  // as the trace and the figure checks name it
  void (*run)(Run&);
  StepLaw law;
  std::span<const Field> reads;
  std::span<const Field> sets;  // the REAL ones are checked when the step ends
};

// The employee's steps in order.  The first works out the divisors; the
// driver runs it before the employee's report texts start afresh, the
// pipeline runs the others.
std::span<const EmployeeStep> EmployeeSteps();

// The step of that name; none when there is no such step.
const EmployeeStep* StepNamed(std::string_view name);

// Whether the step runs for the current employee.
bool StepApplies(const Run& r, const EmployeeStep& step);

// Runs one step for the current employee, telling the run's watch (if any)
// before and after it.
void RunStep(Run& r, const EmployeeStep& step);

// Told before and after each step runs: a test's look at what the steps set.
class StepWatch {
 public:
  virtual ~StepWatch() = default;
  virtual void Before(const EmployeeStep& step, const Run& r) = 0;
  virtual void After(const EmployeeStep& step, const Run& r) = 0;
};

}  // namespace srfsn
