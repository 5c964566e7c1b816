// Mandatory health deduction: the employee's health contributions of one
// grouping, accumulated over a health window of their own, turned into a
// monthly figure by divisor 3 and stored as an employee variable.
#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/policy.h"

namespace srfsn {

void DED_SAL(Run& r) {
  Working& w = r.w;
  const host::EmpRecord& emp = r.h.emp;

  ReadPolicies(r, Policy::PrfAgrup_Cpt_Sl, Policy::Prf_VerPerAct);
  r.Trace(" Para el Empleado ", host::Clip(emp.EMPLEADO), " EN DED_SAL Prf:Fechaini ",
          TraceDate{w.Prf_Fechaini}, " Prf:Fechafin ", TraceDate{w.Prf_Fechafin}, " F_I$ ",
          TraceDate{host::WholeDay(w.F_I)}, " LOC:F_FIN ", TraceDate{w.LOC_F_FIN},
          " Prf:VaribSldObl ", host::Clip(w.Prf_VaribSldObl), " Prf:NoVerAnt ", w.Prf_NoVerAnt,
          " Prf:VerPerAct ", w.Prf_VerPerAct);

  const std::int32_t hired = emp.F_ANTIGUEDAD;
  const HealthWindow window = HealthWindowOf(w, hired);
  w.Prf_Fechaini = window.first;
  w.Prf_FechainiO = window.first_before;
  w.Prf_Fechafin = window.last;
  if (window.moved) w.LOC_MOVDENSAL = 1;
  if (window.later_end) ReadPolicy(r, Policy::Prf_FechafinN);
  r.Trace(" NUEVA POR INGRESO Prf:Fechaini ", TraceDate{w.Prf_Fechaini}, " Prf:FechainiO ",
          TraceDate{w.Prf_FechainiO}, " Prf:Fechafin ", TraceDate{w.Prf_Fechafin},
          " EMP:F_ANTIGUEDAD ", TraceDate{hired}, " LOC:MOVDENSAL  ", w.LOC_MOVDENSAL,
          " Prf:VerPerAct  ", w.Prf_VerPerAct);

  w.wDedsld = 0;
  r.Trace(" PrfAgrup_Cpt_SL ", w.PrfAgrup_Cpt_Sl, " Prf:VaribSldObl ", w.Prf_VaribSldObl);
  if (host::IsBlank(w.PrfAgrup_Cpt_Sl)) return;

  w.wDedsld = AccumulateGrouping(r, w.PrfAgrup_Cpt_Sl, w.Prf_Fechaini, w.Prf_Fechafin);
  if (w.ERR != ErrMark::None) return;
  w.RPT_BASESAL = host::Format(w.wDedsld, pic::kWindow);
  r.Trace(" DED_SAL Deduciones Salud wDedsld$ ", w.wDedsld, " de Agrupacion ", w.PrfAgrup_Cpt_Sl,
          " entre el ", TraceDate{w.Prf_Fechaini}, " y el ", TraceDate{w.Prf_Fechafin});

  if (w.wDedsld <= 0) {
    w.wDedsld = 0;
    // Nothing paid: only with the zero switch does the employee variable get its 0.
    if (host::Upper(host::Clip(w.Prf_SldVlrCero)) != "S") return;
    r.Trace(" DED_SAL Deduciones Salud wDedsld$ EN cERO SE continua el proceso");
  }

  r.Trace(" Antes de REV_DENOM wDedsld$ ", w.wDedsld, " Denom_3$ ", w.Denom_3, " RteBaseMes ",
          w.RteBaseMes);
  REV_DENOM(r);
  // Modes F and FM keep the window total; the write-back makes it monthly.
  if (!ModeIsF(r) && !GuardedDivide(r, w.wDedsld, w.Denom_3, "Denom_3", "DED_SAL", w.wDedsld))
    return;
  // Nothing is written back for a figure the computation cannot hold.
  if (!CheckFigures(r, "DED_SAL", {{"wDedsld", w.wDedsld}, {"Denom_3", w.Denom_3}})) return;
  w.RPT_DENOM_3 = host::Format(w.Denom_3, pic::kPercent);
  r.Trace(" Despues de REV_DENOM wDedsld$ ", w.wDedsld, " divisor ", w.Denom_3, " RteBaseMes ",
          w.RteBaseMes);

  ACTUALIZA_VARI(r);
  // The monthly value as written back; one beyond the range undoes the
  // employee's writes with the rest of the employee.
  if (!CheckFigure(r, w.wDedsldEMV, "wDedsldEMV", "ACTUALIZA_VARI")) return;
}

}  // namespace srfsn
