// Exempt income: a share of the income after deductions (25 % unless the
// parameters row says otherwise), limited to a number of UVT a month (240
// unless policy says otherwise).
#include "bases/bases.h"
#include "bases/law_2277.h"
#include "host/text/picture.h"
#include "processing/policy.h"

namespace srfsn {

void VerPorcExc(Run& r) {
  Working& w = r.w;
  ReadPolicy(r, Policy::Prf_TipExe);
  w.wPrcExn = 0;
  w.wPrcExn11 = 0;
  // The default share is kept in the parameters row held for the run, so
  // the following employees see it too.
  if (r.h.prf.Exn_Sem <= 0) r.h.prf.Exn_Sem = 25;
  r.Trace("");
  r.Trace(" VerPorcExc Prf:Exn_Sem ", r.h.prf.Exn_Sem, " Prf:TipExe ", w.Prf_TipExe);
  w.wPrcExn = r.h.prf.Exn_Sem / 100;
  if (w.PrfFechaCorte > 0) {
    // Shares before and after the cut-off date, shown in the trace only.
    w.wPrcExn12 = w.wPrcExn;
    ReadPolicy(r, Policy::RetExcAnt);
    w.wPrcExn11 = w.PrfRetExcAnt;
    r.Trace(" VerPorcExc PrfRetExcAnt ", w.PrfRetExcAnt, " wPrcExn$ ", w.wPrcExn, " wPrcExn11$ ",
            w.wPrcExn11, " wPrcExn12$ ", w.wPrcExn12);
  }
}

void CalculaSalExc(Run& r) {
  Working& w = r.w;
  const double base = host::Deformat(w.LOC_BASEEXENTO, pic::kWhole15);
  w.SalExcento = base * w.wPrcExn;
  if (!CheckFigure(r, w.SalExcento, "SalExcento", "CalculaSalExc")) return;
  r.Trace(" CalculaSalExc Exento ", w.SalExcento, " Base ", w.LOC_BASEEXENTO, " % exento ",
          w.wPrcExn);
  // Under the law in force since 2023 the cap is a number of UVT a year.
  if (Law2277InForce(r)) {
    TopeExentoAnual(r, base);
    return;
  }

  // The cap: a number of UVT (RetTopeExn, PrfTopeExn as used), then its
  // amount (TopeExnPesos).
  ReadPolicy(r, Policy::RetTopeExn);
  r.Trace(" VerTope RetTopeExn ", w.RetTopeExn, " Base ", w.LOC_BASEEXENTO, " SalExcento$ ",
          w.SalExcento);
  if (w.RetTopeExn <= 0) w.RetTopeExn = 240;
  w.PrfTopeExn = w.RetTopeExn;
  w.TopeExnPesos = w.PrfTopeExn * w.RetVlrUVT;
  r.Trace(" RetTopeExn ", w.TopeExnPesos, " PrfTopeExn$ ", w.PrfTopeExn, " RetVlrUVT ", w.RetVlrUVT,
          " RteBaseMes ", w.RteBaseMes, " Denom_1$ ", w.Denom_1);
  if (ModeIsF(r)) {
    // The base is still a window total here: the cap of the whole window.
    w.TopeExnPesos = w.TopeExnPesos * w.Denom_1;
    r.Trace(" CONVERTIDO ANUAL PrfTopeExn ", w.TopeExnPesos);
  }

  if (!CheckFigure(r, w.TopeExnPesos, "RetTopeExn", "CalculaSalExc")) return;
  if (base <= 0) return;  // nothing exempt to cap
  if (w.TopeExnPesos <= w.SalExcento) w.SalExcento = w.TopeExnPesos;
  r.Trace(" Fin CalculaSalExc Exento Total ", w.SalExcento, " Base Exento ", w.LOC_BASEEXENTO,
          " tipo Tope : RetTpTopeExn ", " % exento ", w.wPrcExn);
}

}  // namespace srfsn
