// Health contributions booked under a grouping of payroll concepts,
// accumulated and converted like the pension contributions.  The figure is
// only shown in the trace; the health deduction that reduces the taxable
// base is the mandatory one.
#include "bases/accumulation.h"
#include "bases/bases.h"
#include "host/text/text.h"
#include "processing/policy.h"

namespace srfsn {

void calculaDeduc(Run& r) {
  constexpr std::string_view kStep = "calculaDeduc";
  Working& w = r.w;
  r.Trace("");
  ReadPolicy(r, Policy::PrfAgr_Ded_Sl);
  const std::int32_t from = bases::WindowStart(r);
  r.Trace(" calculaDeducSL PrfAgr_Ded_SL ", w.PrfAgr_Ded_Sl, " entre el ", TraceDate{from},
          " y el ", TraceDate{w.LOC_F_FIN});
  w.wDed = 0;
  w.wDed11 = 0;
  w.wDed12 = 0;
  if (host::IsBlank(w.PrfAgr_Ded_Sl)) return;

  w.wDed = bases::AccumulateWindow(r, w.PrfAgr_Ded_Sl);
  if (w.ERR != ErrMark::None) return;
  r.Trace(" calculaDeduc Deduciones Salud ", w.wDed, " de Agrupacion ", w.PrfAgr_Ded_Sl,
          " entre el ", TraceDate{from}, " y el ", TraceDate{w.LOC_F_FIN});
  if (w.wDed <= 0) {
    w.wDed = 0;
    return;
  }
  r.Trace(" Antes Deduciones Salud ", w.wDed, " divisor ", w.Denom_2, " RteBaseMes ", w.RteBaseMes);
  if (!bases::ToMonthly(r, w.wDed, w.Denom_2, "Denom_2", kStep)) return;
  r.Trace(" Despues Deduciones Salud ", w.wDed, " divisor ", w.Denom_2, " RteBaseMes ",
          w.RteBaseMes);
  if (w.PrfFechaCorte <= 0) return;

  // Same pairing of guards as the pension contributions: Denom22 measures
  // the months up to the cut-off date, Denom21 those after it.
  bases::CutoffSplit split;
  split.grouping = w.PrfAgr_Ded_Sl;
  split.divisor = w.Denom_2;
  split.divisor_name = "Denom_2";
  split.step = kStep;
  split.guard_first = w.Denom22;
  split.guard_second = w.Denom21;
  split.trace = [&r](int part, double amount, std::int32_t a, std::int32_t b) {
    const Working& v = r.w;
    if (part == 1)
      r.Trace(" wDed11$ ", amount, " de Agrupacion ", v.PrfAgr_Ded_Sl, " entre el ", TraceDate{a},
              " y el ", TraceDate{b}, " divisor Denom21$ ", v.Denom21, " divisor ", v.Denom_2);
    else
      r.Trace(" wDed12$ ", amount, " de Agrupacion ", v.PrfAgr_Ded_Sl, " entre el ", TraceDate{a},
              " y el ", TraceDate{b}, " divisor Denom22$ ", v.Denom22, " divisor ", v.Denom_2);
  };
  if (!bases::SplitAtCutoff(r, split, w.wDed11, w.wDed12)) return;
  r.Trace(" wDed11$ ", w.wDed11, " wDed12$ ", w.wDed12);
}

}  // namespace srfsn
