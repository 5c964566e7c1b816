// Caps given in UVT a year under the law in force since 2023, and the cap
// of the 25 % exempt income that is one of them.
#include <algorithm>
#include <cmath>

#include "bases/bases.h"
#include "bases/law_2277.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/policy.h"

namespace srfsn {

namespace law2277 {

double MonthsOfService(std::int32_t window_start, std::int32_t hired, std::int32_t window_end) {
  if (window_end < window_start) return 0;
  // The 31st counts as the 30th, as in the proportional divisors, so that a
  // calendar year is 12 months.
  const double window = Days360(window_start, window_end, true) / 30.0;
  const std::int32_t from = std::max(window_start, hired);
  if (window_end < from) return 0;
  const double served = Days360(from, window_end, true) / 30.0;
  return std::clamp(served, 0.0, std::max(window, 0.0));
}

double YearlyCap(Run& r, double uvt_per_year) {
  Working& w = r.w;
  w.MesesServicio =
      ModeIsF(r) ? MonthsOfService(host::WholeDay(w.F_I), r.h.emp.F_ANTIGUEDAD, w.LOC_F_FIN) : 1;
  // The amount of the year first, so that twelve months give it exactly.
  return uvt_per_year * w.RetVlrUVT * w.MesesServicio / 12;
}

bool FiniteFigure(Run& r, double value, std::string_view figure, std::string_view step) {
  if (std::isfinite(value)) return true;
  r.w.ERR = ErrMark::FigureOrData;
  r.TraceAlways(" Empleado no calculado ERR# 3 ", step, " ", figure, " fuera de rango");
  return false;
}

double TakeExcess(double excess, double* const* amounts, std::size_t count) {
  for (std::size_t i = 0; i < count && excess > 0; ++i) {
    double& amount = *amounts[i];
    if (amount <= 0) continue;
    const double taken = std::min(amount, excess);
    amount -= taken;
    excess -= taken;
  }
  return std::max(excess, 0.0);
}

}  // namespace law2277

void TopeExentoAnual(Run& r, double base) {
  Working& w = r.w;
  ReadPolicy(r, Policy::RetTopeExnUVT);
  w.TopeExnUVT = law2277::YearlyCap(r, w.RetTopeExnUVT);
  if (!law2277::FiniteFigure(r, w.TopeExnUVT, "TopeExnUVT", "TopeExentoAnual")) return;
  r.Trace(" TopeExentoAnual RetTopeExnUVT ", w.RetTopeExnUVT, " meses ", w.MesesServicio,
          " RetVlrUVT ", w.RetVlrUVT, " RteBaseMes ", w.RteBaseMes, " Tope Exento ", w.TopeExnUVT,
          " SalExcento$ ", w.SalExcento);
  if (base <= 0) return;  // nothing exempt to cap
  if (w.TopeExnUVT <= w.SalExcento) w.SalExcento = w.TopeExnUVT;
  r.Trace(" Fin CalculaSalExc Exento Total ", w.SalExcento, " Base Exento ", w.LOC_BASEEXENTO,
          " tipo Tope : RetTopeExnUVT ", " % exento ", w.wPrcExn);
}

}  // namespace srfsn
