// Voluntary contributions under the law in force since 2023, each kind booked
// under a grouping of its own, accumulated over the averaging window like
// the mandatory contributions and capped at a share of the income and at a
// number of UVT a year: voluntary pension and AFC as exempt income, the
// voluntary contributions to the mandatory fund (AVC) as non-taxable income.
#include "bases/accumulation.h"
#include "bases/bases.h"
#include "bases/law_2277.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/policy.h"

namespace srfsn {

namespace {

// One kind of voluntary contribution: its step, its code in the trace
// ("AFC", "AVC"), its policy values and the working figures it sets.
struct VoluntaryKind {
  std::string_view step;
  std::string_view code;
  Policy first_policy, last_policy;  // the grouping to the UVT cap
  std::string& grouping;
  double& cap_pct;
  double& cap_uvt;
  double& amount;
  double& tope_pct;
  double& tope_uvt;
  std::string_view final_label;  // the trace's words before the final amount
};

// The contributions of the kind over the window, made monthly with the
// mandatory ones' divisor where the figures are monthly, and capped at the
// share of the income and at the UVT of a year.
void CapVoluntary(Run& r, const VoluntaryKind& k) {
  Working& w = r.w;
  const std::string code(k.code);
  const std::string named = " Aportes Voluntarios " + code + " ";
  ReadPolicies(r, k.first_policy, k.last_policy);
  k.amount = 0;
  r.Trace("");
  r.Trace(" ", k.step, " RetAgrup" + code + " ", k.grouping, " RetTope" + code + "Pct ", k.cap_pct,
          " RetTope" + code + "UVT ", k.cap_uvt);
  if (host::IsBlank(k.grouping)) return;

  k.amount = bases::AccumulateWindow(r, k.grouping);
  r.Trace(named, k.amount, " de Agrupacion ", k.grouping, " entre el ",
          TraceDate{bases::WindowStart(r)}, " y el ", TraceDate{w.LOC_F_FIN});
  if (k.amount <= 0) {
    k.amount = 0;
    return;
  }
  // The report's window total of the contributions holds them too.
  w.RPT_BASEDED =
      host::Format(host::Deformat(w.RPT_BASEDED, pic::kWindow) + k.amount, pic::kWindow);
  // The same divisor as the mandatory contributions; the step runs after
  // those were made monthly in modes "S" and "FA", so only "F" and "FM" keep
  // the window total here.
  if (!ModeIsF(r) && !GuardedDivide(r, k.amount, w.Denom_2, "Denom_2", k.step, k.amount)) return;
  r.Trace(" DESPUES" + named, k.amount, " divisor ", w.Denom_2, " RteBaseMes ", w.RteBaseMes);

  // At most the share of the income, in the same unit.
  k.tope_pct = w.LOC_BASEVLR * k.cap_pct / 100;
  if (!law2277::FiniteFigure(r, k.tope_pct, "Tope" + code + "Pct", k.step)) return;
  r.Trace(" Tope Porcentaje " + code + " ", k.tope_pct, " Base ", w.LOC_BASEVLR, " Porcentaje ",
          k.cap_pct / 100, named, k.amount);
  if (k.tope_pct < k.amount) k.amount = k.tope_pct;

  // And at most the UVT of a year, counted for the months in the figures.
  k.tope_uvt = law2277::YearlyCap(r, k.cap_uvt);
  if (!law2277::FiniteFigure(r, k.tope_uvt, "Tope" + code + "UVT", k.step)) return;
  r.Trace(" Tope UVT " + code + " ", k.tope_uvt, " UVT anual ", k.cap_uvt, " meses ",
          w.MesesServicio, " valor uvt ", w.RetVlrUVT, named, k.amount);
  if (k.tope_uvt < k.amount) k.amount = k.tope_uvt;
  r.Trace(k.final_label, k.amount);
}

}  // namespace

// Voluntary pension and AFC: exempt income, within the global limit.
void calculaAportesVoluntarios(Run& r) {
  Working& w = r.w;
  CapVoluntary(r, {"calculaAportesVoluntarios", "AFC", Policy::RetAgrupAFC, Policy::RetTopeAFCUVT,
                   w.RetAgrupAFC, w.RetTopeAFCPct, w.RetTopeAFCUVT, w.wDedAFC, w.TopeAFCPct,
                   w.TopeAFCUVT, " Aportes Voluntarios AFC final "});
}

// Voluntary contributions to the mandatory fund: non-taxable income,
// outside the global limit.
void calculaAportesAVC(Run& r) {
  Working& w = r.w;
  CapVoluntary(r, {"calculaAportesAVC", "AVC", Policy::RetAgrupAVC, Policy::RetTopeAVCUVT,
                   w.RetAgrupAVC, w.RetTopeAVCPct, w.RetTopeAVCUVT, w.wDedAVC, w.TopeAVCPct,
                   w.TopeAVCUVT, " Ingreso no constitutivo de renta AVC final "});
}

}  // namespace srfsn
