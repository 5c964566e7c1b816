// Accrued income ("devengados") of the employee over the averaging window:
// the base grouping, left as a window total or averaged to a month by the
// conversion mode, plus the second income grouping, reduced for an integral
// salary, and split at the cut-off date for the caps of the contributions.
// Also the gross income (base grouping plus interest) behind the dependents
// deduction.
#include "bases/accumulation.h"
#include "bases/bases.h"
#include "bases/law_2277.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/steps.h"

namespace srfsn {

namespace {

constexpr std::string_view kStep = "BaseAcumulada";

// Second income grouping: a window total, averaged to a month only for an
// employee with more than 30 days worked when the mode does not keep totals.
bool Base2Acumulada(Run& r) {
  Working& w = r.w;
  w.W_VLRAG2 = 0;
  if (host::IsBlank(w.RetAgrupa_2)) return true;
  w.W_VLRAG2 = bases::AccumulateWindow(r, w.RetAgrupa_2);
  if (w.ERR != ErrMark::None) return false;
  r.Trace(" Calcula Base 2 Acumulada W_VLRAG2$ ", w.W_VLRAG2, " de Agrupacion ", w.RetAgrupa_2,
          " entre el ", TraceDate{bases::WindowStart(r)}, " y el ", TraceDate{w.LOC_F_FIN},
          " LOC:DIASLAB ", w.LOC_DIASLAB);
  if (w.W_VLRAG2 <= 0) {
    w.W_VLRAG2 = 0;
    return true;
  }
  if (!ModeKeepsTotals(r) && w.LOC_DIASLAB > 30 &&
      !GuardedDivide(r, w.W_VLRAG2, w.Denom_1, "Denom_1", kStep, w.W_VLRAG2))
    return false;
  r.Trace(" RteBaseMes ", w.RteBaseMes, " LOC:DIASLAB ", w.LOC_DIASLAB, " W_VLRAG2$ ", w.W_VLRAG2,
          " DENOM_1$ ", w.Denom_1);
  return true;
}

// Interest income: a window total that only enters the gross income.
void BaseIntereses(Run& r) {
  Working& w = r.w;
  w.W_VLRAGint = 0;
  r.Trace(" BASEINT RetAgrupa_Int ", w.RetAgrupa_Int);
  if (host::IsBlank(w.RetAgrupa_Int)) return;
  w.W_VLRAGint = bases::AccumulateWindow(r, w.RetAgrupa_Int);
  if (w.ERR != ErrMark::None) return;
  r.Trace(" Calcula Base Intereses Acumulada W_VLRAGint$ ", w.W_VLRAGint, " de Agrupacion ",
          w.RetAgrupa_Int, " entre el ", TraceDate{bases::WindowStart(r)}, " y el ",
          TraceDate{w.LOC_F_FIN}, " LOC:DIASLAB ", w.LOC_DIASLAB);
  if (w.W_VLRAGint <= 0) {
    w.W_VLRAGint = 0;
    return;
  }
  r.Trace(" RteBaseMes ", w.RteBaseMes, " LOC:DIASLAB ", w.LOC_DIASLAB, " W_VLRAGint$ ",
          w.W_VLRAGint, " DENOM_1$ ", w.Denom_1);
}

void TraceBaseAndParts(Run& r) {
  const Working& w = r.w;
  r.Trace(" LOC:BASEVLR ", w.LOC_BASEVLR, " W_VLR11$ ", w.W_VLR11, " W_VLR12$ ", w.W_VLR12);
}

}  // namespace

void BaseAcumulada(Run& r) {
  Working& w = r.w;
  r.Trace("");
  w.W_VLR11 = 0;
  w.W_VLR12 = 0;
  w.W_VLRAG2 = 0;

  const std::int32_t from = bases::WindowStart(r);
  w.LOC_BASEVLR = bases::AccumulateWindow(r, w.RetSemBas);
  if (w.ERR != ErrMark::None) return;
  w.RPT_BASEDEV = host::Format(w.LOC_BASEVLR, pic::kWindow);
  w.LOC_INGBRUTOS = w.LOC_BASEVLR;
  r.Trace(" Calcula Base Acumulada LOC:BASEVLR ", w.LOC_BASEVLR, " de Agrupacion ", w.RetSemBas,
          " entre el ", TraceDate{from}, " y el ", TraceDate{w.LOC_F_FIN}, " DENOM_1$ ", w.Denom_1);
  if (w.LOC_BASEVLR <= 0) {
    // Nothing accrued; the gross income keeps the total as it came.
    w.LOC_BASEVLR = 0;
    return;
  }

  r.Trace(" ANTES Base Acumulada ", w.LOC_BASEVLR, " divisor ", w.Denom_1, " RteBaseMes ",
          w.RteBaseMes);
  if (!Base2Acumulada(r)) return;
  if (!bases::ToMonthly(r, w.LOC_BASEVLR, w.Denom_1, "Denom_1", kStep)) return;
  r.Trace(" DESPUES Base Acumulada ", w.LOC_BASEVLR, " divisor ", w.Denom_1, " RteBaseMes ",
          w.RteBaseMes, " W_VLRAG2$ ", w.W_VLRAG2);
  w.LOC_BASEVLR += w.W_VLRAG2;
  r.Trace(" Base Total Acumulada ", w.LOC_BASEVLR);

  BaseIntereses(r);
  if (w.ERR != ErrMark::None) return;
  w.LOC_INGBRUTOS += w.W_VLRAGint;
  r.Trace(" Base Ingresos brutos Total ", w.LOC_INGBRUTOS, " valor intereses ", w.W_VLRAGint);

  if (w.PrfFechaCorte > 0) {
    bases::CutoffSplit split;
    split.grouping = w.RetSemBas;
    split.divisor = w.Denom_1;
    split.divisor_name = "Denom_1";
    split.step = kStep;
    split.guard_first = w.Denom11;
    split.guard_second = w.Denom12;
    split.trace = [&r](int part, double amount, std::int32_t a, std::int32_t b) {
      r.Trace(part == 1 ? " W_VLR11$ " : " W_VLR12$ ", amount, " de Agrupacion ", r.w.RetSemBas,
              " entre el ", TraceDate{a}, " y el ", TraceDate{b}, " DENOM_1$ ", r.w.Denom_1);
    };
    if (!bases::SplitAtCutoff(r, split, w.W_VLR11, w.W_VLR12)) return;
  }
  TraceBaseAndParts(r);

  // Integral salary: the benefit share is not income for withholding.
  w.SalIntegral = host::SameCode(r.h.emp.Rel_Laboral, r.h.vsy.Rel_SalIn) ? 1 : 0;
  if (w.SalIntegral == 0) return;
  if (host::Upper(host::Clip(w.RetSemPm1Ps1)) != "I") return;
  // Under the law in force since 2023 the 25 % exempt income takes the place
  // of the benefit share: the salary counts whole.
  if (Law2277InForce(r)) {
    r.Trace(
        " Ley 2277 Salario Integral sin reduccion prestacional, la reemplaza el exento del "
        "25 % RetSemPm1Ps1 ",
        w.RetSemPm1Ps1, " Base Acumulada ", w.LOC_BASEVLR);
    return;
  }
  w.PorcPrest = r.h.vsy.Porc_Sal_Int;
  if (host::Clip(w.RetSemPm1Ps2) == "E" && r.h.emp.Fact_Prest > 0) w.PorcPrest = r.h.emp.Fact_Prest;
  const double factor = 1 - w.PorcPrest / 100;
  w.LOC_BASEVLR = factor * w.LOC_BASEVLR;
  r.Trace(" Base Acumulada ", w.LOC_BASEVLR, " % Prestacional Integral ", w.PorcPrest);
  w.W_VLR11 *= factor;
  w.W_VLR12 *= factor;
  TraceBaseAndParts(r);
}

}  // namespace srfsn
