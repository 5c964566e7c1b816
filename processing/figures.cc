// Figures the computation cannot hold.  Every amount read for an employee
// (payroll history, worker variables, the employee's percentage, the tax
// table, policy amounts) and every figure a step computes must be finite and
// within the range of the decimal arithmetic, in which the report texts are
// read back; otherwise the employee is not computed (ERR 3), with a line
// written whatever the switch naming the figure, its value and the step.
// Nothing is held at a limit or replaced by 0.
#include <cmath>
#include <string>

#include "host/text/number.h"
#include "host/text/text.h"
#include "processing/step_table.h"
#include "processing/steps.h"

namespace srfsn {

bool FigureHeld(double v) {
  // Below 10^38 the whole part has at most 38 digits, which the decimal
  // arithmetic always holds; only larger values (and those that are not
  // finite, for which the comparison is false) are converted to find out.
  if (std::fabs(v) < 1e38) return true;
  return host::Decimal::FromReal(v).has_value();
}

bool FigureOutOfRange(Run& r, std::string_view name, std::string_view value,
                      std::string_view step) {
  r.w.ERR = ErrMark::FigureOrData;
  r.TraceAlways(" Empleado no calculado ERR# 3 cifra fuera de rango ", name, " ", value, " en ",
                step, " EMP:EMPLEADO ", host::Clip(r.h.emp.EMPLEADO));
  return false;
}

bool CheckFigure(Run& r, double v, std::string_view name, std::string_view step) {
  if (FigureHeld(v)) return true;
  return FigureOutOfRange(r, name, std::isfinite(v) ? host::RealText(v) : "no finito", step);
}

bool CheckFigures(Run& r, std::string_view step,
                  std::initializer_list<std::pair<std::string_view, double>> figures) {
  for (const auto& [name, v] : figures)
    if (!CheckFigure(r, v, name, step)) return false;
  return true;
}

bool StepResultsHeld(Run& r, const EmployeeStep& step) {
  for (const Field f : step.sets) {
    const double* v = RealField(r.w, f);
    if (v != nullptr && !CheckFigure(r, *v, FieldName(f), step.name)) return false;
  }
  return true;
}

}  // namespace srfsn
