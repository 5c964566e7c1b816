// Employee processing: run validation, selection of the parameters row and
// the employees, the per-employee driver, the procedure rules and the
// employee update.
#pragma once

#include <string>

#include "host/text/text.h"
#include "processing/run.h"

namespace srfsn {

// The employee processing of one run (called once by the entry procedure).
void EmployeeProcessing(Run& r);

// Period dates and the UVT value of the year; false (after the message)
// when the run cannot go on.
bool ValidateRun(Run& r);

// The employee selection text for the current globals.
std::string EmployeeSelection(Run& r);

// Procedure rules for employees under withholding procedure 1.
bool ProcedureCheck1(Run& r);  // false: the employee is dropped
void ProcedureCheck2(Run& r);
void ProcedureCheck3(Run& r);
// Writes the new percentage and procedure "2" unless the rules forbid it.
// Writes the new percentage and procedure "2" to the employee row when the
// rules allow it; true when the row was written.
bool UpdateEmployee(Run& r);

// The employee's withholding procedure: EMP:Procedimto holds one character,
// whatever the stored text holds after it.
inline std::string EmpProcedure(const host::EmpRecord& emp) {
  return host::Cut(emp.Procedimto, 1);
}

// The 360-day count of days of service from the hire date to LOC:F_FIN.
std::int32_t DaysOfService(std::int32_t hire, std::int32_t end);

}  // namespace srfsn
