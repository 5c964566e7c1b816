// Withholding procedure rules and the employee update.
//
// Employees under procedure 1 are, by the policy rule "RetSemPm1Ps4", left
// out ("S"), shown only ("C"), shown with 0.00 ("N"), moved to procedure 2
// after enough days of service ("A") or in a December period ("E").  The
// policy switch "RetSinActEMP" "S" forbids every update.
#include "host/text/date.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/driver.h"

namespace srfsn {

namespace {

// Procedure 1 is the gate of all three checks; an employee under another procedure passes through
// them with nothing changed but the saved switch and trace lines.
bool UnderProcedure1(const Run& r) {
  return EmpProcedure(r.h.emp) == "1";
}

// Upper-cased, so a policy value "a" selects rule "A". It is not trimmed, which works because the
// field is one character wide.
std::string Rule(const Run& r) {
  return host::Upper(r.w.RetSemPm1Ps4);
}

// Tests the printed percentage read back, not a raw figure: a rate of 0.004, printed with two
// decimals, counts as zero.
bool RateIsPositive(const Run& r) {
  return host::Deformat(r.w.RPT_RFTE_ACT, pic::kPercent) > 0;
}

void SetRateToZero(Run& r) {
  r.w.RPT_RFTE_ACT = host::Format(0, pic::kPercent);
}

std::string Text1(std::string_view s) {
  return host::Fixed(s, 1);
}

}  // namespace

// Returns false only for rule "S", when the employee must not be computed. Rules "A" and "E" are
// left to ProcedureCheck2.
bool ProcedureCheck1(Run& r) {
  Working& w = r.w;
  const host::EmpRecord& emp = r.h.emp;
  // Must be saved before the rules below overwrite RetSinActEMP: UpdateEmployee reads this copy to
  // let a policy "S" win.
  w.RetSinActEMPOrg = host::Fixed(w.RetSinActEMP, 4);
  r.Trace(" Empleado ", host::Clip(emp.EMPLEADO), " RetSemPm1Ps4 ", w.RetSemPm1Ps4,
          " EMP:Procedimto ", EmpProcedure(emp), " RetSinActEMP ", w.RetSinActEMP,
          " RetSinActEMPOrg ", w.RetSinActEMPOrg, " RettopProc1 ", w.RettopProc1);
  if (!UnderProcedure1(r)) return true;
  const std::string rule = Rule(r);
  if (rule == "S") {
    r.TraceAlways(" Empleado ", host::Clip(emp.EMPLEADO), " RetSemPm1Ps4 ", w.RetSemPm1Ps4,
                  " EMP:Procedimto ", EmpProcedure(emp), " RetSinActEMP ", w.RetSinActEMP);
    return false;
  }
  // "V" and "N" part ways later: both block the update, but only rule "N" makes ProcedureCheck3
  // zero the rate.
  if (rule == "C") w.RetSinActEMP = Text1("V");
  if (rule == "N") w.RetSinActEMP = Text1("S");
  return true;
}

// Settles the update switch for rules "A" and "E"; it needs LOC_DIASLAB already worked out for
// this employee.
void ProcedureCheck2(Run& r) {
  Working& w = r.w;
  if (!UnderProcedure1(r)) return;
  const std::string rule = Rule(r);
  if (rule == "A") {
    // With RettopProc1 at 360, 359 days give "S" (no update) and 360 give "N" (update allowed).
    w.RetSinActEMP = Text1(w.LOC_DIASLAB < w.RettopProc1 ? "S" : "N");
    r.Trace(" RetSinActEMP ", w.RetSinActEMP);
  } else if (rule == "E") {
    const host::Globals& g = r.h.glo;
    r.Trace(" RetSemPm1Ps4 Por E RetSinActEMP ", w.RetSinActEMP, " CPR:MES ", r.h.cpr.MES,
            " FORMAT(GLO:F_I,N02) ", host::Format(g.F_I, "n02"));
    // An "S" already in the switch holds even in December; any other value is replaced.
    if (host::Clip(w.RetSinActEMP) != "S") {
      w.RetSinActEMP = Text1(host::Month(g.F_I) == 12 ? "N" : "S");
      r.Trace(" RetSinActEMP ", w.RetSinActEMP);
    }
  }
}

// Runs once the new percentage is in RPT_RFTE_ACT, and sets the rate and procedure shown to match
// the switch the earlier checks left.
void ProcedureCheck3(Run& r) {
  Working& w = r.w;
  if (!UnderProcedure1(r)) return;
  const std::string rule = Rule(r);
  const std::string sin_act = host::Upper(host::Clip(w.RetSinActEMP));
  if (rule == "N") {
    if (RateIsPositive(r) && (sin_act == "S" || sin_act == "V")) SetRateToZero(r);
  } else if (rule == "A") {
    r.Trace(" RetSinActEMP ", w.RetSinActEMP);
    // With a rate of zero, LOC_PROCEDIMTO2 keeps the value it had.
    if (RateIsPositive(r)) {
      if (sin_act == "S") {
        SetRateToZero(r);
        w.LOC_PROCEDIMTO2 = "1";
      } else {
        w.LOC_PROCEDIMTO2 = "2";
      }
    }
  } else if (rule == "E") {
    // Rule "E" goes by the month of the period start alone, so in December procedure 2 is shown
    // even when the switch forbids the update.
    const int month = host::Month(r.h.glo.F_I);
    r.Trace(" RetSemPm1Ps4 Por E RetSinActEMP ", w.RetSinActEMP, " month(GLO:F_I) ",
            static_cast<std::int32_t>(month), " RPT:RFTE_ACT ", w.RPT_RFTE_ACT);
    if (month == 12) {
      w.LOC_PROCEDIMTO2 = "2";
    } else {
      SetRateToZero(r);
      w.LOC_PROCEDIMTO2 = "1";
      r.Trace(" RetSinActEMP ", w.RetSinActEMP);
    }
    r.Trace(" RetSemPm1Ps4 Por E RetSinActEMP ", w.RetSinActEMP, " LOC:PROCEDIMTO2 ",
            w.LOC_PROCEDIMTO2, " RPT:RFTE_ACT ", w.RPT_RFTE_ACT);
  }
}

// Returns true only when the row was written; a blocked update and a failed write both give false.
bool UpdateEmployee(Run& r) {
  Working& w = r.w;
  host::EmpRecord& emp = r.h.emp;
  r.Trace(" PARA ACTUALIZAR EMP RetSinActEMP ", w.RetSinActEMP, " RetSinActEMPOrg ",
          w.RetSinActEMPOrg, " RPT:RFTE_ACT ", w.RPT_RFTE_ACT, " LOC:PROCEDIMTO2 ",
          w.LOC_PROCEDIMTO2);
  // A policy value "S" always wins over the rules.
  if (host::Clip(w.RetSinActEMPOrg) == "S") w.RetSinActEMP = Text1("S");
  const std::string sin_act = host::Upper(host::Clip(w.RetSinActEMP));
  if (sin_act == "S" || sin_act == "V") return false;

  // The stored percentage is the printed text read back, so the employee row carries the same
  // rounded figure as the report.
  emp.Porc_Rfte = host::Deformat(w.RPT_RFTE_ACT, pic::kPercent);
  emp.Procedimto = "2";
  w.LOC_PROCEDIMTO2 = emp.Procedimto;
  host::DataFiles& f = *r.h.files;
  const bool written = f.PutEmp(emp);
  if (!written) {
    // Marks all of this employee's writes for rollback, not just this one.
    r.employee_write_failed = true;
    r.ReportFailure(f.Error() + " " + f.ErrorFile() + " " + f.FileError() + " EMP:EMPLEADO " +
                    std::string(host::Clip(emp.EMPLEADO)));
    if (r.halted) return false;
  }
  r.Trace(" ACTUALIZANDO EMP RetSinActEMP ", w.RetSinActEMP, " RetSinActEMPOrg ", w.RetSinActEMPOrg,
          " RPT:RFTE_ACT ", w.RPT_RFTE_ACT, " LOC:PROCEDIMTO2 ", w.LOC_PROCEDIMTO2);
  if (w.trace != 0 && !r.web) {
    const host::Answer a =
        r.h.platform->Message(std::string(emp.EMPLEADO) + " % " + w.RPT_RFTE_ACT,
                              "Sigue Mostrando?", host::Icon::Information, host::Buttons::OkNo);
    // trace belongs to the run's values, which StartEmployee does not reset, so declining here
    // also silences later employees.
    if (a != host::Answer::Ok) w.trace = 0;
  }
  return written;
}

}  // namespace srfsn
