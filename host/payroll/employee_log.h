// Where a run that keeps its calculation for review (a proposal) hears what
// became of each selected employee besides the writes: the export row and
// the figures of a computed employee, or why an employee was not computed.
// A plain run has none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace srfsn::host {

// The start of the reason of an employee whose data could not be read (a
// refused privilege, a timeout, a lost connection): a failure of the
// moment, not a verdict on the employee.
inline constexpr std::string_view kReadFailureReason = "error de lectura: ";

class EmployeeLog {
 public:
  virtual ~EmployeeLog() = default;

  // A computed employee (its EMP key), before its update: the 22 fields of its export row
  // as the export file writes them, and its intermediate figures (name and
  // value) in the order they were computed.
  virtual void Computed(const std::string& employee, std::vector<std::string> export_fields,
                        std::vector<std::pair<std::string, std::string>> figures) = 0;

  // A selected employee that was not computed: its code, surnames and
  // name, hire date, the error mark (0 when it was left out by a rule) and
  // the reason as the trace states it.
  virtual void NotComputed(const std::string& employee, const std::string& name,
                           std::int32_t hire_date, std::int32_t err, std::string reason) = 0;
};

}  // namespace srfsn::host
