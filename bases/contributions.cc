// Pension fund and AFC savings contributions ("Deduciones Obligatorias"):
// accumulated over the averaging window, converted like the income, split
// at the cut-off date, and capped at a share of the income.
#include "bases/accumulation.h"
#include "bases/bases.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/policy.h"

namespace srfsn {

void calculaDeducObl(Run& r) {
  constexpr std::string_view kStep = "calculaDeducObl";
  Working& w = r.w;
  w.wDedObl = 0;
  w.wDedObl11 = 0;
  w.wDedObl12 = 0;
  if (host::IsBlank(w.RetSemPen)) return;
  r.Trace("");

  w.wDedObl = bases::AccumulateWindow(r, w.RetSemPen);
  if (w.ERR != ErrMark::None) return;
  w.RPT_BASEDED = host::Format(w.wDedObl, pic::kWindow);
  r.Trace(" calculaDeducObl Deduciones Obligatorias ", w.wDedObl, " de Agrupacion ", w.RetSemPen,
          " entre el ", TraceDate{bases::WindowStart(r)}, " y el ", TraceDate{w.LOC_F_FIN});
  if (w.wDedObl <= 0) {
    w.wDedObl = 0;
    return;
  }
  r.Trace(" ANTES Deduciones Obligatorias ", w.wDedObl, " divisor ", w.Denom_2, " RteBaseMes ",
          w.RteBaseMes);
  if (!bases::ToMonthly(r, w.wDedObl, w.Denom_2, "Denom_2", kStep)) return;
  r.Trace(" DESPUES Deduciones Obligatorias ", w.wDedObl, " divisor ", w.Denom_2, " RteBaseMes ",
          w.RteBaseMes);
  if (w.PrfFechaCorte <= 0) return;

  // Each part runs when the divisor share of its own months is positive:
  // Denom22 measures the months up to the cut-off date, Denom21 those after.
  bases::CutoffSplit split;
  split.grouping = w.RetSemPen;
  split.divisor = w.Denom_2;
  split.divisor_name = "Denom_2";
  split.step = kStep;
  split.guard_first = w.Denom22;
  split.guard_second = w.Denom21;
  split.trace = [&r](int part, double amount, std::int32_t a, std::int32_t b) {
    const Working& v = r.w;
    if (part == 1)
      r.Trace(" wDedObl11$ ", amount, " de Agrupacion ", v.RetSemPen, " entre el ", TraceDate{a},
              " y el ", TraceDate{b}, " divisor Denom21$ ", v.Denom21, " divisor ", v.Denom_2);
    else
      r.Trace(" wDedObl12$ ", amount, " de Agrupacion ", v.RetSemPen, " entre el ", TraceDate{a},
              " y el ", TraceDate{b}, " divisor Denom22$ ", v.Denom22, " divisor ", v.Denom_2);
  };
  if (!bases::SplitAtCutoff(r, split, w.wDedObl11, w.wDedObl12)) return;
  r.Trace(" wDedObl11$ ", w.wDedObl11, " wDedObl12$ ", w.wDedObl12);
}

void TopeMaximoDeducObl(Run& r) {
  Working& w = r.w;
  r.Trace("");
  ReadPolicy(r, Policy::RetTopeDedObl);  // a blank value reads as "S"
  if (host::Clip(w.RetTopeDedObl) != "S") return;
  const double porc = r.h.prf.Porc_DedObl;
  if (porc <= 0) return;

  // The contributions may take at most that share of the income, both in
  // the same unit (window totals or monthly figures).
  w.DeducObl = w.LOC_BASEVLR * porc / 100;
  r.Trace(" Calcula Tope Maximo DeducObl ", w.DeducObl, " Base ", w.LOC_BASEVLR,
          " Porcentaje Maximo DeducObl  ", porc / 100, " Deducciones Obligatoria ", w.wDedObl);
  if (w.DeducObl < w.wDedObl) w.wDedObl = w.DeducObl;
  r.Trace(" Tope Maximo DeducObl ", w.DeducObl, " Deducciones Obligatoria ", w.wDedObl);
  if (w.PrfFechaCorte <= 0) return;

  // With a cut-off date each part is capped by the share of its own income,
  // and the result is the sum of the capped parts.
  w.MxmObl11 = w.W_VLR11 * porc / 100;
  w.MxmObl12 = w.W_VLR12 * porc / 100;
  r.Trace(" Calcula Tope MxmObl11$ ", w.MxmObl11, " W_VLR11$ ", w.W_VLR11, " wDedObl11$ ",
          w.wDedObl11, " Calcula Tope MxmObl12$ ", w.MxmObl12, " W_VLR12$ ", w.W_VLR12,
          " wDedObl12$ ", w.wDedObl12, " Porc Maximo DeducObl  ", porc / 100);
  if (w.MxmObl11 < w.wDedObl11) w.wDedObl11 = w.MxmObl11;
  if (w.MxmObl12 < w.wDedObl12) w.wDedObl12 = w.MxmObl12;
  r.Trace(" Tope Maximo MxmObl11$ ", w.MxmObl11, " wDedObl11$ ", w.wDedObl11,
          " Tope Maximo MxmObl12$ ", w.MxmObl12, " wDedObl12$ ", w.wDedObl12);
  w.wDedObl = w.wDedObl11 + w.wDedObl12;
}

}  // namespace srfsn
