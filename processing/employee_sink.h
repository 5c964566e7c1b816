// Where the employee processing hands each computed employee.  The
// computation knows nothing of the outputs of the run: whoever starts the
// run (the entry procedure) provides the sink that prints the report's
// detail band and writes the export row.
#pragma once

namespace srfsn {

struct Run;

class EmployeeSink {
 public:
  virtual ~EmployeeSink() = default;

  // One computed employee, after the procedure rules and before the update
  // of the employee row: the current employee record and the working block
  // hold the employee's report texts.  Never called for an employee that was
  // skipped or left uncomputed.
  virtual void Computed(Run& r) = 0;
};

}  // namespace srfsn
