// Accumulated payroll amounts of the current employee, by grouping of
// payroll concepts, and the window / cut-off pattern built on them.
#include <limits>
#include <string>

#include "bases/accumulation.h"
#include "bases/bases.h"
#include "host/text/date.h"
#include "host/text/text.h"
#include "processing/steps.h"

namespace srfsn {

double AccumulateGrouping(Run& r, std::string_view grouping, std::int32_t a, std::int32_t b) {
  const host::EmpRecord& emp = r.h.emp;
  const double sum = r.h.payroll->O_SALPRO(emp.Cod_Acum, emp.Tipo_Nom, emp.EMPLEADO,
                                           host::Fixed(grouping, 4), a, b, 0);
  // A sum the computation cannot hold (an amount beyond its range, or a
  // total that overflows) leaves the employee uncomputed; the caller sees
  // ERR above 0 and returns.
  if (!CheckFigure(r, sum, "O_SALPRO", "Agrupacion " + std::string(host::Clip(grouping)))) return 0;
  return sum;
}

namespace bases {

std::int32_t WindowStart(const Run& r) {
  return host::WholeDay(r.w.F_I);
}

double AccumulateWindow(Run& r, std::string_view grouping) {
  return AccumulateGrouping(r, grouping, WindowStart(r), r.w.LOC_F_FIN);
}

bool ToMonthly(Run& r, double& amount, double divisor, std::string_view divisor_name,
               std::string_view step) {
  if (ModeKeepsTotals(r)) return true;
  return GuardedDivide(r, amount, divisor, divisor_name, step, amount);
}

bool SplitAtCutoff(Run& r, const CutoffSplit& split, double& first, double& second) {
  const std::int32_t cutoff = r.w.PrfFechaCorte;
  const std::int32_t window_start = WindowStart(r);
  const std::int32_t window_end = r.w.LOC_F_FIN;
  // The cut-off splits the window and nothing else: each part keeps inside
  // the window, and a part whose first day falls after its last sums 0
  // (the history outside the window never counts, whatever the cut-off).
  auto part = [&](int which, double& amount, std::int32_t from, std::int32_t to) {
    amount = from <= to ? AccumulateGrouping(r, split.grouping, from, to) : 0;
    if (r.w.ERR != ErrMark::None) return false;
    if (split.trace) split.trace(which, amount, from, to);
    return ToMonthly(r, amount, split.divisor, split.divisor_name, split.step);
  };
  if (split.guard_first > 0 &&
      !part(1, first, window_start, cutoff < window_end ? cutoff : window_end))
    return false;
  if (split.guard_second > 0) {
    // The day after the cut-off; a cut-off on the last day number has no
    // day after it, so the part is empty instead of wrapping around.
    const std::int32_t after = cutoff < std::numeric_limits<std::int32_t>::max()
                                   ? cutoff + 1
                                   : std::numeric_limits<std::int32_t>::max();
    if (!part(2, second, after > window_start ? after : window_start, window_end)) return false;
  }
  return true;
}

}  // namespace bases
}  // namespace srfsn
