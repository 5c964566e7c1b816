// The employee processing of a run: set-up, validation, selection of the
// parameters row and the employees, and the walk over the employees with
// the skip rules, the per-employee trace switching, the computation, the
// hand-over of each computed employee to the run's outputs (the report line
// and the export row) and the update.
//
// Each employee's writes (the employee variable and the employee row) are
// all or nothing: kept when the employee is done, rolled back when the
// computation stops for the employee, so a killed run leaves every employee
// fully written or untouched.  Where the files let several employees share
// one transaction, an employee counts as updated, and its export row is
// written, only once that transaction has committed; a commit that fails
// leaves every employee of it not written, each named with the cause.
#include "processing/driver.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/db/sql_condition.h"
#include "host/payroll/employee_log.h"
#include "host/platform/stop_request.h"
#include "host/text/date.h"
#include "host/text/text.h"
#include "host/text/utf8.h"
#include "processing/policy.h"
#include "processing/step_table.h"
#include "processing/steps.h"

namespace srfsn {

namespace {

constexpr std::size_t kSelectionWidth = 10039;
constexpr const char* kCaption = "ATENCION proceso no continuado";

// A run that cannot go on after the validation: the same way out as a
// failed validation, with its own message.
void StopRun(Run& r, const std::string& message) {
  r.stop = RunStop::Validation;
  r.stop_message = message;
  if (r.web)
    r.TraceAlways(" ZEPH : ", message);
  else
    r.h.platform->Message(message, kCaption, host::Icon::Question, host::Buttons::Ok);
}

bool DebugEmpSet(const Run& r) {
  return !host::Clip(r.w.RetDebugEmp).empty();
}

// Parameters row (it stays in PRF for the whole run) and the income-tax
// table of its class.  False when the run cannot go on: no parameters row,
// a parameters row or a tax table that cannot be read (the message names
// the table, the column and the row), or a tax table without rows.
bool SelectParameters(Run& r) {
  r.w.prf_selection = "SELECT * FROM PRF";
  host::DataFiles& f = *r.h.files;
  f.SetPrfSql(r.w.prf_selection);
  std::string selection_error;
  if (!host::IsBlank(f.Error())) {
    selection_error = f.Error() + " prf " + f.FileError();
    if (r.web)
      r.TraceAlwaysDirect(selection_error);
    else
      r.ReportFailure(selection_error);
    if (r.halted) return false;
  }
  r.h.prf = host::PrfRecord{};
  switch (f.NextPrf(r.h.prf)) {
    case host::Fetch::Row:
      break;
    case host::Fetch::BadRow:
      StopRun(r, f.Error());
      return false;
    case host::Fetch::End:
      StopRun(r,
              selection_error.empty() ? "No existen parametros de retencion PRF" : selection_error);
      return false;
  }
  const host::Payroll::TaxTableCheck table = r.h.payroll->CheckTaxTable(r.h.prf.Clase_TImp);
  if (!table.unreadable.empty()) {
    StopRun(r, table.unreadable);
    return false;
  }
  if (!table.has_rows) {
    StopRun(r, "Tabla de impuestos sin filas para la clase " +
                   std::string(host::Clip(r.h.prf.Clase_TImp)));
    return false;
  }
  return true;
}

// A failed read of the run's own values (policy values, yearly values,
// groupings, tax table, system values) stops the run: nothing is computed
// from a default that stands in for a value that could not be read.
bool RunReadFailed(Run& r, std::string text) {
  if (text.empty()) return false;
  StopRun(r, "No se pudieron leer los datos de la corrida: " + text);
  return true;
}

bool RunReadFailed(Run& r) {
  return RunReadFailed(r, r.h.payroll->TakeReadFailure().text);
}

// A data error of the payroll functions that no computation took up: one
// noted while the run was set up, or while a row that was then skipped was
// read.  It is written whatever the switch and cleared, so that it does not
// leave the next computed employee out.  A read failure of the run's values
// met there stops the run.
void ReportPendingDataError(Run& r, bool of_employee) {
  const host::Payroll::ReadFailure failed = r.h.payroll->TakeReadFailure();
  if (failed.of_run && r.stop == RunStop::None) {
    RunReadFailed(r, failed.text);
  } else if (!failed.text.empty() && of_employee) {
    r.TraceAlways(" Error de lectura del empleado ", host::Clip(r.h.emp.EMPLEADO), " ",
                  failed.text);
  }
  const std::string bad = r.h.payroll->TakeDataError();
  if (bad.empty()) return;
  if (of_employee)
    r.TraceAlways(" Error de datos del empleado ", host::Clip(r.h.emp.EMPLEADO), " ", bad);
  else
    r.TraceAlways(" Error de datos al preparar el calculo ", bad);
}

// A selected employee left without a computation: a proposal keeps it, with
// the reason, beside the computed ones.
void LogNotComputed(Run& r, ErrMark err, std::string reason) {
  if (r.h.employee_log == nullptr) return;
  const host::EmpRecord& emp = r.h.emp;
  const std::string name(host::LeftTrim(std::string(host::Clip(emp.Apellidos)) + " " +
                                        std::string(host::Clip(emp.Nombre))));
  r.h.employee_log->NotComputed(emp.EMPLEADO, name, emp.F_ANTIGUEDAD, ErrNumber(err),
                                std::move(reason));
}

// The pieces of a trace line joined as the trace writes them.
template <class... P>
std::string LineOf(const P&... pieces) {
  std::string line;
  (trace_detail::Append(line, pieces), ...);
  return line;
}

enum class EmployeeEnd { Next, Stop };

// The employees whose writes wait in the open shared transaction, and the
// export rows held back until it commits.
struct OpenGroup {
  struct Kept {
    std::string employee;
    bool row_written = false;
    std::size_t first_row = 0, end_row = 0;  // its rows among `rows`
  };
  std::vector<Kept> kept;
  std::vector<std::string> rows;
};

// An employee left out of the computation: counted under its reason.
EmployeeEnd LeftOut(Run& r, NotComputed reason) {
  ++r.counts.NotComputedBy(reason);
  return EmployeeEnd::Next;
}

NotComputed ReasonOfErr(ErrMark err) {
  if (err == ErrMark::NoAccruedIncome) return NotComputed::NoAccruedIncome;
  if (err == ErrMark::BadDivisor) return NotComputed::BadDivisor;
  return NotComputed::FigureOrData;
}

// The employees the run has accounted for: computed, or left out with a
// reason.
std::int32_t Accounted(const Run& r) {
  std::int32_t n = r.w.EmpCalculados;
  for (const std::int32_t by_reason : r.counts.not_computed_by) n += by_reason;
  return n;
}

// The run's progress as the platform shows it (the window's thermometer, a
// line on a terminal), ended on every way out of the employee loop.
class ProgressOfRun {
 public:
  ProgressOfRun(host::Platform* platform, std::int32_t total) : platform_(platform), total_(total) {
    if (platform_ != nullptr) platform_->Progress(0, total_);
  }
  ~ProgressOfRun() {
    if (platform_ != nullptr) platform_->ProgressEnd();
  }
  ProgressOfRun(const ProgressOfRun&) = delete;
  ProgressOfRun& operator=(const ProgressOfRun&) = delete;

  void Done(std::int32_t done) {
    if (platform_ != nullptr) platform_->Progress(done, total_);
  }

 private:
  host::Platform* platform_;
  std::int32_t total_;
};

// One fetched employee, steps 13 to 35.
EmployeeEnd ProcessEmployee(Run& r, OpenGroup& group) {
  Working& w = r.w;
  host::Globals& g = r.h.glo;
  host::EmpRecord& emp = r.h.emp;

  // The employee's part of the block starts afresh: nothing of the
  // employee before is left in it.
  StartEmployee(w);
  w.LOC_F_INI = g.F_I;
  w.LOC_F_FIN = g.F_F;
  r.Trace(" RetDebugEmp ", host::Clip(w.RetDebugEmp), " LOC:F_FIN ", TraceDate{w.LOC_F_FIN},
          " GLO:F_F ", TraceDate{g.F_F});
  if (emp.F_ANTIGUEDAD >= w.LOC_F_FIN) {
    LogNotComputed(r, ErrMark::None,
                   "Fecha de ingreso " + host::FormatDate(emp.F_ANTIGUEDAD, "d6.") +
                       " igual o posterior al fin del periodo " +
                       host::FormatDate(w.LOC_F_FIN, "d6."));
    return LeftOut(r, NotComputed::HireDate);
  }
  if (DebugEmpSet(r)) w.trace = 0;
  if (DebugEmpSet(r) && host::Clip(w.RetDebugEmp) == host::Clip(emp.EMPLEADO)) w.trace = 1;
  r.Trace(" ****************Para la Politica SRFSN  Inicia Debug para ", host::Clip(emp.Apellidos),
          " ", host::Clip(emp.Nombre), " EMP:F_ANTIGUEDAD ", TraceDate{emp.F_ANTIGUEDAD},
          " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});

  ReadPolicies(r, Policy::RetSinActEMP, Policy::RettopProc1);
  if (!ProcedureCheck1(r)) {
    if (r.halted) return EmployeeEnd::Stop;
    LogNotComputed(r, ErrMark::None,
                   "Procedimiento 1 excluido por la politica RetSemPm1Ps4 " +
                       std::string(host::Clip(w.RetSemPm1Ps4)));
    return LeftOut(r, NotComputed::ProcedureRule);
  }
  ReadPolicies(r, Policy::RetSemNPorc, Policy::PRF_Vrb_Dep);

  w.F_I = w.LOC_F_INI;
  w.LOC_PROCEDIMTO = EmpProcedure(emp);
  w.LOC_PROCEDIMTO2 = EmpProcedure(emp);
  r.Trace(" **************Para la Politica SRFSN  Inicia Debug para ", host::Clip(emp.Apellidos),
          " ", host::Clip(emp.Nombre), " RteBaseMes ", w.RteBaseMes, " RetVlrUVT ", w.RetVlrUVT,
          " RteTopDias ", w.RteTopDias, " Prf:TipCld ", w.Prf_TipCld);
  r.Trace(" EMP:F_ANTIGUEDAD ", TraceDate{emp.F_ANTIGUEDAD}, " LOC:F_INI ", TraceDate{w.LOC_F_INI},
          " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});

  w.LOC_DIASLAB = DaysOfService(emp.F_ANTIGUEDAD, w.LOC_F_FIN);
  r.Trace(" Dias Laborados ", w.LOC_DIASLAB, " EMP:F_ANTIGUEDAD ", TraceDate{emp.F_ANTIGUEDAD},
          " LOC:F_FIN ", TraceDate{w.LOC_F_FIN}, " EMP:Procedimto ", EmpProcedure(emp),
          " RettopProc1 ", w.RettopProc1);
  ProcedureCheck2(r);

  if (w.RteTopDias > 0) {
    // The minimum days of service count from the hire date; the averaging
    // window itself still starts at the period start.
    const double d = DaysOfService(emp.F_ANTIGUEDAD, w.LOC_F_FIN);
    r.Trace(" Dias Laborados ", d, " Tope en dias ", w.RteTopDias, " EMP:F_ANTIGUEDAD ",
            TraceDate{emp.F_ANTIGUEDAD}, " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});
    if (w.RteTopDias > d) {
      LogNotComputed(r, ErrMark::None,
                     LineOf("Dias laborados ", d, " menos que el tope RteTopDias ", w.RteTopDias));
      return LeftOut(r, NotComputed::DaysOfService);
    }
  }

  RunStep(r, EmployeeSteps().front());  // the divisors
  if (r.halted) return EmployeeEnd::Stop;

  w.LOC_APENMB = host::Fixed(host::Cut(host::LeftTrim(std::string(host::Clip(emp.Apellidos)) + " " +
                                                      std::string(host::Clip(emp.Nombre))),
                                       30),
                             30);
  if (!r.web) r.h.platform->ProgressText(std::string(host::Clip(w.LOC_APENMB)));

  host::EmployeeWrites writes(*r.h.files);
  r.employee_write_failed = false;
  ComputeTaxableBase(r);
  // A read that failed answered nothing: the employee is not computed from
  // it, whatever the computation made of the missing rows (a window with
  // nothing accrued, a divisor of 0).  History rows that cannot be read
  // leave the employee uncomputed rather than computed from part of the
  // history.  Both are written whatever the switch, even when the
  // computation had already given up on the employee.
  std::optional<NotComputed> reason;
  const host::Payroll::ReadFailure failed = r.h.payroll->TakeReadFailure();
  std::string failed_read = failed.text;
  if (std::string files_failed = r.h.files->TakeReadFailure(); failed_read.empty())
    failed_read = std::move(files_failed);
  if (!failed_read.empty()) {
    if (w.ERR == ErrMark::None) w.ERR = ErrMark::FigureOrData;
    r.TraceAlways(" Empleado ", host::Clip(emp.EMPLEADO),
                  " no calculado por error de lectura ERR# ", w.ERR, " ", failed_read);
    reason = NotComputed::ReadFailed;
  }
  if (const std::string bad = r.h.payroll->TakeDataError(); !bad.empty()) {
    if (w.ERR == ErrMark::None) w.ERR = ErrMark::FigureOrData;
    r.TraceAlways(" Empleado no calculado ERR# ", w.ERR, " ", bad);
    if (!reason) reason = NotComputed::FigureOrData;
  }
  if (failed.of_run) RunReadFailed(r, failed.text);
  r.Trace(" Despues de politica ERR# ", w.ERR, " Sin Actualizar EMP ", host::Clip(w.RetSinActEMP),
          " % Ret Actual ", w.RPT_RFTE_ACT, " Procedimiento anterior ", EmpProcedure(emp),
          " RetSemPm1Ps4 ", w.RetSemPm1Ps4);
  if (r.halted) return EmployeeEnd::Stop;
  if (w.ERR != ErrMark::None) {
    const std::string line =
        LineOf(" ERR# Despues de politica ", w.ERR, " RetSinActEMP ", host::Clip(w.RetSinActEMP),
               " % Ret Actual ", w.RPT_RFTE_ACT, " Procedimiento anterior ", EmpProcedure(emp));
    r.TraceAlways(line);
    // A failed read is the reason, not the ERR mark it left behind.
    LogNotComputed(r, w.ERR,
                   reason == NotComputed::ReadFailed
                       ? std::string(host::kReadFailureReason) + failed_read
                       : std::string(host::Clip(host::ControlsToSpaces(host::LeftTrim(line)))));
    writes.Rollback();
    LeftOut(r, reason.value_or(ReasonOfErr(w.ERR)));
    return r.stop == RunStop::None ? EmployeeEnd::Next : EmployeeEnd::Stop;
  }

  ProcedureCheck3(r);
  const std::size_t first_row = group.rows.size();
  if (r.sink != nullptr) r.sink->Computed(r);
  ++w.EmpCalculados;
  const bool row_written = UpdateEmployee(r);
  if (r.halted) return EmployeeEnd::Stop;
  // The employee variable's read failed: what was written after it could
  // stand on a row that was there after all, so nothing of it is kept.
  if (const std::string failed_write_read = r.h.files->TakeReadFailure();
      !failed_write_read.empty()) {
    r.TraceAlways(" No se guardaron los cambios del empleado ", host::Clip(emp.EMPLEADO),
                  " por error de lectura ", failed_write_read);
    r.employee_write_failed = true;
  }
  if (r.employee_write_failed) {
    // All or nothing: a write that failed takes the employee's other writes
    // with it.
    writes.Rollback();
    ++r.counts.writes_failed;
    return EmployeeEnd::Next;
  }
  if (!writes.Commit()) {
    host::DataFiles& f = *r.h.files;
    ++r.counts.writes_failed;
    r.ReportFailure(" No se guardaron los cambios del empleado " +
                    std::string(host::Clip(emp.EMPLEADO)) + " " + f.Error() + " " + f.FileError());
  } else if (r.h.files->GroupOpen()) {
    group.kept.push_back(
        {std::string(host::Clip(emp.EMPLEADO)), row_written, first_row, group.rows.size()});
  } else if (row_written) {
    ++r.counts.updated;
  }
  return r.halted ? EmployeeEnd::Stop : EmployeeEnd::Next;
}

// A shared transaction whose commit was sent without waiting for its
// answer, with what waits for that answer: its employees, their export
// rows, those refused before the commit, and where its trace lines end.
struct SentGroup {
  OpenGroup group;
  std::vector<host::DataFiles::GroupFailure> refused;
  std::uint64_t trace_end = 0;
  bool open = false;
};

// Trace lines that wait in memory for the answer of a commit sent ahead:
// beyond this many bytes the answer is waited for, so that the trace file
// never writes lines of later employees in front of them.
constexpr std::uint64_t kMostTraceHeld = std::uint64_t{2} << 20;

std::uint64_t TraceWaiting(const Run& r) {
  return r.h.trace != nullptr ? r.h.trace->Added() - r.h.trace->Written() : 0;
}

// Tells what became of a shared transaction's employees: updated, and
// their export rows written, once it has committed; a commit that failed
// leaves each of them not written, named with the cause, and out of the
// export.  The held trace lines go out after it; the export then holds its
// rows into `hold_next`.
void ReportGroup(Run& r, OpenGroup& group, bool committed,
                 const std::vector<host::DataFiles::GroupFailure>& refused,
                 std::vector<std::string>* hold_next) {
  host::DataFiles& f = *r.h.files;
  // Employees whose writes the database refused only at the commit were
  // undone alone: each is told as its own failed write would have been
  // told, and stays in the export as such an employee does.
  std::vector<bool> undone(group.kept.size(), false);
  for (const host::DataFiles::GroupFailure& failure : refused) {
    if (failure.employee >= group.kept.size()) continue;
    const OpenGroup::Kept& k = group.kept[failure.employee];
    undone[failure.employee] = true;
    ++r.counts.writes_failed;
    r.ReportFailure(k.row_written ? failure.error + " " + failure.file + " " + failure.file_error +
                                        " EMP:EMPLEADO " + k.employee
                                  : " No se guardaron los cambios del empleado " + k.employee +
                                        " " + failure.error + " " + failure.file_error);
  }
  std::vector<bool> lost(group.rows.size(), false);
  std::string names;
  for (std::size_t i = 0; i < group.kept.size(); ++i) {
    const OpenGroup::Kept& k = group.kept[i];
    if (undone[i]) continue;
    if (committed) {
      if (k.row_written) ++r.counts.updated;
      continue;
    }
    ++r.counts.writes_failed;
    std::fill(lost.begin() + static_cast<std::ptrdiff_t>(k.first_row),
              lost.begin() + static_cast<std::ptrdiff_t>(k.end_row), true);
    const std::string line = " No se guardaron los cambios del empleado " + k.employee + " " +
                             f.Error() + " " + f.FileError();
    if (r.web)
      r.TraceAlwaysDirect(line);
    else
      names += (names.empty() ? "" : ", ") + k.employee;
  }
  // Interactively one stop names every employee of the commit.
  if (!names.empty())
    r.ReportFailure(" No se guardaron los cambios de los empleados " + names + " " + f.Error() +
                    " " + f.FileError());
  host::TextFile& exported = r.h.export_file;
  exported.HoldInto(nullptr);
  for (std::size_t i = 0; i < group.rows.size(); ++i)
    if (!lost[i]) exported.Add(group.rows[i]);
  exported.HoldInto(hold_next);
  group.rows.clear();
  group.kept.clear();
  FlushTrace(r);
}

// The answer of the commit sent ahead, told as its employees' own: their
// trace lines and what the answer says of them go out in front of the
// lines of the employees computed since, which wait on.
void AnswerSentGroup(Run& r, SentGroup& sent, OpenGroup& current) {
  if (!sent.open) return;
  sent.open = false;
  const bool committed = r.h.files->CommitGroupAnswer();
  std::string later;
  if (r.h.trace != nullptr) later = r.h.trace->TakeAfter(sent.trace_end);
  ReportGroup(r, sent.group, committed, sent.refused, &current.rows);
  if (r.h.trace != nullptr) r.h.trace->PutBack(std::move(later));
}

// Commits the open shared transaction and tells what became of its
// employees.  Where the database takes the commit without the run waiting
// for it (and `ahead`), the run goes on with the next employees and their
// fate is told when the answer is read: before the next commit, or at the
// end of the run.
void SettleGroup(Run& r, OpenGroup& group, SentGroup& sent, bool ahead) {
  AnswerSentGroup(r, sent, group);
  host::DataFiles& f = *r.h.files;
  bool answer_later = false;
  const bool committed = ahead && TraceWaiting(r) < kMostTraceHeld / 2
                             ? f.CommitGroupAhead(&answer_later)
                             : f.CommitGroup();
  std::vector<host::DataFiles::GroupFailure> refused = f.TakeGroupFailures();
  if (answer_later) {
    sent.group = std::move(group);
    group = OpenGroup{};
    sent.refused = std::move(refused);
    sent.trace_end = r.h.trace != nullptr ? r.h.trace->Added() : 0;
    sent.open = true;
    r.h.export_file.HoldInto(&group.rows);
    return;
  }
  ReportGroup(r, group, committed, refused, &group.rows);
}

}  // namespace

std::int32_t DaysOfService(std::int32_t hire, std::int32_t end) {
  return Days360(hire, end, false);
}

namespace {

// The employee selection before it is cut to its width.
std::string WholeSelection(Run& r) {
  host::Payroll& p = *r.h.payroll;
  std::string sql = "SELECT * FROM EMP WHERE EMP.ESTADO = " + p.FNSQLFMT(" ") + " AND " +
                    "EMP.IND_P_LIQ <> " + p.FNSQLFMT("0");
  const std::string_view filter = host::Clip(r.h.glo.FILTRADO);
  // The user's condition is SQL by design; in parentheses it cannot widen
  // the selection beyond the active employees.
  if (!filter.empty()) sql = std::string(host::Clip(sql)) + " AND (" + std::string(filter) + ")";
  return sql;
}

// Why the user's condition cannot be appended to the selection; blank when
// it can (or when there is none).  A condition that would leave the
// parentheses, or that the databases could read differently, never runs.
std::string FilterError(Run& r) {
  const std::string_view filter = host::Clip(r.h.glo.FILTRADO);
  if (filter.empty()) return {};
  std::string why = host::SqlConditionError(filter).why();
  if (why.empty() && host::CharCount(WholeSelection(r)) > kSelectionWidth)
    why = "La condición del filtro es demasiado larga: la selección pasa de " +
          std::to_string(kSelectionWidth) + " caracteres";
  return why;
}

// The days the employees' accumulations ask of the history: the period
// (its windows move to a later hire date, and the cut-off only splits them)
// and the health step's policy dates.  Read into a block of their own, so
// that nothing of the run's block changes and no trace line is written.
void TellHistoryDays(Run& r) {
  Run own(r.h);
  own.context = r.context;
  own.w = r.w;
  std::int32_t first = host::WholeDay(r.h.glo.F_I);
  std::int32_t last = r.h.glo.F_F;
  for (const Policy key : {Policy::Prf_Fechaini, Policy::Prf_Fechafin, Policy::Prf_FechafinN}) {
    own.w.Prf_Fechaini = 0;
    own.w.Prf_Fechafin = 0;
    ReadPolicy(own, key);
    for (const std::int32_t day : {own.w.Prf_Fechaini, own.w.Prf_Fechafin}) {
      if (day <= 0) continue;
      first = std::min(first, day);
      last = std::max(last, day);
    }
  }
  r.h.payroll->HistoryDays(first, last);
}

// The employee selection failed: the run stops with the error, shown with
// the selection's text.
void SelectionFailed(Run& r, const std::string& error, const std::string& file_error) {
  r.stop = RunStop::Selection;
  r.stop_message = error + ": " + file_error;
  const std::string line =
      error + " " + file_error + " " + std::string(host::Clip(r.w.emp_selection));
  if (r.web) {
    r.TraceAlwaysDirect(line);
  } else {
    r.h.platform->SetClipboard(std::string(host::Clip(r.w.emp_selection)));
    r.ReportFailure(line);
  }
}

// The connection to the database was lost: the run stops; the employees
// written before stay written.
void ConnectionLost(Run& r, const std::string& error) {
  r.stop = RunStop::ConnectionLost;
  r.stop_message = error;
  r.TraceAlways(" Se perdio la conexion con la base de datos ", error);
}

}  // namespace

std::string EmployeeSelection(Run& r) {
  return host::Cut(WholeSelection(r), kSelectionWidth);
}

void EmployeeProcessing(Run& r) {
  Working& w = r.w;
  host::Globals& g = r.h.glo;

  // Set-up.
  WriteContextIntoTabC(r);
  ReadPolicy(r, Policy::RetDebug);
  ReadPolicy(r, Policy::RetDebugEmp);
  r.Trace(
      " ------------------INICIA CALCULO SEMESTRAL DE LA RETENCION EN LA FUENTE VERSION 2012 "
      "-----------------------------------");
  r.Trace(" Version ", host::Clip(g.SYF_CNFOPCION));
  if (DebugEmpSet(r)) w.trace = 1;

  const bool valid = ValidateRun(r);
  if (RunReadFailed(r) || !valid) return;

  WriteContextIntoTabC(r);
  ReadPolicies(r, Policy::RetSemBas, Policy::RetSemDenD);
  ReadPolicy(r, Policy::RetLeyVigente);
  if (Law2277InForce(r))
    r.Trace(
        " RetLeyVigente 2277 Reglas en vigor: aportes obligatorios sin tope, aportes "
        "voluntarios y AFC como renta exenta, exento del 25 % con tope anual en UVT, tope "
        "global de deducciones y rentas exentas");
  w.LOC_F_INI = g.F_I;
  w.LOC_F_FIN = g.F_F;
  r.Trace(" LOC:F_INI ", TraceDate{w.LOC_F_INI}, " LOC:F_FIN ", TraceDate{w.LOC_F_FIN});

  if (!SelectParameters(r) || RunReadFailed(r)) return;
  r.h.files->GetVsy(r.h.vsy);
  r.h.files->GetCpr(r.h.cpr);
  if (RunReadFailed(r, r.h.files->TakeReadFailure())) return;

  w.EmpCalculados = 0;
  w.emp_selection = EmployeeSelection(r);
  r.Trace(" FILTRADO ", host::Clip(w.emp_selection));
  r.Trace(" RetDebugEmp ", host::Clip(w.RetDebugEmp), " LOC:F_FIN ", TraceDate{w.LOC_F_FIN},
          " F_MAX$ ", TraceDate{0});

  host::DataFiles& f = *r.h.files;
  const std::string bad_filter = FilterError(r);
  if (bad_filter.empty()) {
    TellHistoryDays(r);
    if (RunReadFailed(r)) return;
    f.SetEmpSql(host::Clip(w.emp_selection));
  }
  if (bad_filter.empty() && f.ErrorCode() != 0 && f.ConnectionLost()) {
    ConnectionLost(r, f.FileError());
    return;
  }
  if (!bad_filter.empty() || f.ErrorCode() != 0) {
    // A condition refused before it ran fails the selection as one that the
    // database refused.
    SelectionFailed(r, bad_filter.empty() ? f.Error() : "Error en la selección de EMP",
                    bad_filter.empty() ? f.FileError() : bad_filter);
    if (r.halted) return;
  }

  ReportPendingDataError(r, false);
  if (r.stop == RunStop::Validation) return;
  OpenGroup group;
  SentGroup sent;
  // The export rows wait for the commit of their employees' writes.
  r.h.export_file.HoldInto(&group.rows);
  {
    // A refused condition selects nobody.
    ProgressOfRun progress(r.h.platform, bad_filter.empty() ? f.EmpSelectionRows() : 0);
    for (bool selected = bad_filter.empty(); selected;) {
      // A signal ends the run between two employees.
      if (const int signal = host::StopRequested(); signal != 0) {
        r.stop = signal == SIGINT ? RunStop::Interrupted : RunStop::Terminated;
        r.stop_message = signal == SIGINT ? "SIGINT" : "SIGTERM";
        break;
      }
      const host::Fetch fetched = f.NextEmp(r.h.emp);
      if (fetched == host::Fetch::End) {
        // A selection whose read failed part way fails as one that failed
        // at once, after the employees read before it; a lost connection
        // is no failure of the selection.
        if (f.ErrorCode() != 0 && f.ConnectionLost())
          ConnectionLost(r, f.FileError());
        else if (f.ErrorCode() != 0)
          SelectionFailed(r, f.Error(), f.FileError());
        break;
      }
      ++r.counts.selected;
      if (fetched == host::Fetch::BadRow) {
        // A row whose stored data cannot be read is reported and left out;
        // the other employees are still computed.  Bytes that are no text
        // (a database in another encoding) are a failed read.
        const bool undecodable = f.Error().find(host::kNotUtf8) != std::string::npos;
        LeftOut(r, undecodable ? NotComputed::ReadFailed : NotComputed::UnreadableRow);
        LogNotComputed(r, undecodable ? ErrMark::FigureOrData : ErrMark::None,
                       f.Error() + " " + f.FileError());
        r.ReportFailure(f.Error() + " " + f.FileError());
        progress.Done(r.counts.selected);
        if (r.halted) break;
        continue;
      }
      const std::int32_t accounted = Accounted(r);
      const EmployeeEnd end = ProcessEmployee(r, group);
      ReportPendingDataError(r, true);
      // The employee's trace lines reach the file together, once its
      // writes are committed (behind those of a commit still unanswered).
      if (f.GroupDue() || (!f.GroupOpen() && !sent.open))
        SettleGroup(r, group, sent, true);
      else if (sent.open && TraceWaiting(r) >= kMostTraceHeld)
        AnswerSentGroup(r, sent, group);
      progress.Done(r.counts.selected);
      if (end == EmployeeEnd::Stop) {
        if (Accounted(r) == accounted) LeftOut(r, NotComputed::EndedByUser);
        break;
      }
      if (r.stop != RunStop::None || r.halted) break;
      // Nothing more can be read or written once the connection is gone.
      if (f.ConnectionLost()) {
        ConnectionLost(r, "");
        break;
      }
    }
    // A run that stops (a signal, the user, a lost connection) commits the
    // employees done before the summary counts them.
    if (f.GroupOpen())
      SettleGroup(r, group, sent, false);
    else
      AnswerSentGroup(r, sent, group);
    r.h.export_file.HoldInto(nullptr);
  }
  r.counts.computed = w.EmpCalculados;
  r.counts.not_computed = r.counts.selected - r.counts.computed;
  if (r.halted) return;

  if (w.EmpCalculados <= 0)
    r.TraceAlways("Calculos no realizados - Revise filtrado ", host::Clip(w.emp_selection));
}

}  // namespace srfsn
