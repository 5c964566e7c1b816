// Calculations kept for review: srfsn's own tables in the company's
// database, created when first needed.
//
//   SRFSN_CALCULO       one row per proposed calculation: its number, when
//                       and by whom, the run's options, its state and counts
//   SRFSN_CALCULO_EMP   one row per selected employee: the export row's
//                       fields as the export writes them, why it was not
//                       computed, and the values before and after of what
//                       the run would write (EMP.PORC_RFTE, EMP.PROCEDIMTO,
//                       the employee variable)
//   SRFSN_CALCULO_CIFRA the employee's intermediate figures, in order
//   SRFSN_CALCULO_EVENTO who proposed, approved or rejected it, and when
//   SRFSN_CALCULO_TURNO the approval or rejection under way, one at a time
//                       per calculation: who holds it, since when, and when
//                       it last showed it was alive
//
// Nothing is ever deleted: a calculation moves from "propuesto" to
// "aprobado", "aprobado en parte", "rechazado" or "reemplazado".  Every
// value passes as a bound parameter; the SQL is the same on SQLite and
// PostgreSQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/output/report_line.h"
#include "host/text/result.h"

namespace srfsn::host {

// States of a calculation (SRFSN_CALCULO.ESTADO).
inline constexpr std::string_view kCalcProposed = "propuesto";
inline constexpr std::string_view kCalcApproved = "aprobado";
inline constexpr std::string_view kCalcPartlyApproved = "aprobado en parte";
inline constexpr std::string_view kCalcRejected = "rechazado";
inline constexpr std::string_view kCalcSuperseded = "reemplazado";

// States of an employee of a calculation (SRFSN_CALCULO_EMP.ESTADO).
inline constexpr std::string_view kEmpProposed = "propuesto";        // waiting for approval
inline constexpr std::string_view kEmpApproved = "aprobado";         // its figures were written
inline constexpr std::string_view kEmpRefused = "rehusado";          // its data changed since
inline constexpr std::string_view kEmpRejected = "rechazado";        // the calculation was rejected
inline constexpr std::string_view kEmpNotComputed = "no calculado";  // nothing to approve

// The export row's fields after the employee code, in column order.
inline constexpr std::size_t kExportFieldCount = kReportColumnCount - 1;
inline constexpr std::size_t kNameField = kNameColumn - 1;          // NOMBRE
inline constexpr std::size_t kHireDateField = kHireDateColumn - 1;  // F_ANTIGUEDAD, "DD.MM.YYYY"
// Their column names in SRFSN_CALCULO_EMP (ReportColumns()).
const std::vector<std::string_view>& ExportFieldColumns();

struct Calculation {
  std::int64_t numero = 0;
  std::string creado;  // "YYYY-MM-DDTHH:MM:SS"
  std::string usuario, contexto;
  std::string f_i, f_f;  // "YYYY-MM-DD"
  std::string ano, filtro, opciones;
  std::string estado, motivo;
  std::int64_t seleccionados = 0, calculados = 0, no_calculados = 0;
};

struct CalculationEmployee {
  std::string empleado;  // the EMP key as the run read it
  std::int64_t orden = 0;
  bool calculado = false;
  std::int64_t err = 0;
  std::string motivo;  // why it was not computed, or why its writes failed
  std::vector<std::optional<std::string>> fields =
      std::vector<std::optional<std::string>>(kExportFieldCount);

  bool escribe_emp = false;
  std::optional<double> porc_antes;
  std::optional<std::string> proc_antes;
  double porc_despues = 0;
  std::string proc_despues;

  bool escribe_emv = false;
  std::string emv_variable;
  bool emv_existia = false;
  std::optional<std::string> emv_valor_antes, emv_dato_antes;
  std::string emv_valor_despues, emv_dato_despues;

  std::string estado{kEmpProposed};
  std::string motivo_estado;

  // Why a stored value cannot be the figure it stands for (NULL, a text
  // that is no number, a percentage out of range, a report text that its
  // picture would not give); blank when every stored value reads back.
  std::string bad_stored;

  std::vector<std::pair<std::string, std::string>> figures;
};

// The tables, when they are missing.
Status CreateCalculationTables(SqlBackend& db);

// Numbers the calculation and stores it as "propuesto", with who proposed
// it (the run's user, else the login name) and when (its own transaction);
// the number is set in *calc.
Status NewCalculation(SqlBackend& db, Calculation* calc);

// The counts, the state and its reason at the end of the run.  A
// calculation left "propuesto" supersedes the earlier open ones ("propuesto",
// "aprobado en parte") of the same period and context.
Status FinishCalculation(SqlBackend& db, const Calculation& calc);

// One employee and its figures, inside the caller's transaction.
Status StoreCalculationEmployee(SqlBackend& db, std::int64_t numero, const CalculationEmployee& e);

// The calculations, newest first; one by number (a failure with a blank
// text when there is none).
Status ListCalculations(SqlBackend& db, std::vector<Calculation>* out);
Status LoadCalculation(SqlBackend& db, std::int64_t numero, Calculation* out);
// The employees of a calculation in the order of the run (without figures).
Status LoadCalculationEmployees(SqlBackend& db, std::int64_t numero,
                                std::vector<CalculationEmployee>* out);

// The percentage before and after a calculation as a person reads it: an
// employee that was not computed keeps the percentage it held (unchanged),
// and so does one whose update the policy forbids; none when the
// calculation did not keep it.
std::optional<double> PercentBefore(const CalculationEmployee& e);
std::optional<double> PercentAfter(const CalculationEmployee& e);

// One calculation of an employee, for the employee's percentage history.
struct EmployeeHistoryEntry {
  std::int64_t numero = 0;
  std::string f_i, f_f;  // "YYYY-MM-DD"
  std::string estado_calculo;
  std::string estado;  // the employee's in that calculation
  std::string motivo;  // why it was not computed, refused or rejected
  std::optional<double> porc_antes, porc_despues;
};
// Every calculation that holds the employee (code compared with trailing
// spaces ignored), oldest first.
Status LoadEmployeeHistory(SqlBackend& db, std::string_view empleado,
                           std::vector<EmployeeHistoryEntry>* out);

// The employee's stored figures (SRFSN_CALCULO_CIFRA), in order.
Status LoadCalculationFigures(SqlBackend& db, std::int64_t numero, std::string_view empleado,
                              std::vector<std::pair<std::string, std::string>>* out);

Status SetCalculationState(SqlBackend& db, std::int64_t numero, std::string_view estado,
                           std::string_view motivo);

// Moves the employee from state `from` to `to`, only when it is still in
// `from`; *moved says whether it was (another approval may have settled it
// first).  Inside the caller's transaction.
Status MoveEmployeeState(SqlBackend& db, std::int64_t numero, std::string_view empleado,
                         std::string_view from, std::string_view to, std::string_view motivo,
                         bool* moved);

// Who did what to a calculation, and when (SRFSN_CALCULO_EVENTO).
inline constexpr std::string_view kEventProposed = "propuesto";
inline constexpr std::string_view kEventApproved = "aprobado";
inline constexpr std::string_view kEventRejected = "rechazado";
struct CalculationEvent {
  std::int64_t numero = 0;
  std::string momento;  // "YYYY-MM-DDTHH:MM:SSZ", UTC
  std::string usuario, accion, detalle;
};
Status AddCalculationEvent(SqlBackend& db, const CalculationEvent& event);
// The events of a calculation, oldest first.
Status LoadCalculationEvents(SqlBackend& db, std::int64_t numero,
                             std::vector<CalculationEvent>* out);

// The approval or rejection under way on a calculation (SRFSN_CALCULO_TURNO):
// a row per calculation, taken by inserting it and given back by deleting it,
// each holder known by a token of its own.  The holder refreshes VIGENTE as
// it goes; a row whose VIGENTE is older than kTurnExpirySeconds was left by
// an approval that was killed, and the next one takes it over.  Every write
// of the holder checks, in its own transaction, that the row is still its
// own, so that an approval whose turn was taken over writes nothing more.
inline constexpr int kTurnExpirySeconds = 300;
struct CalculationTurn {
  std::int64_t numero = 0;
  std::string accion, usuario;
  std::string desde, vigente;  // "YYYY-MM-DDTHH:MM:SSZ", UTC
  std::string token;
};
enum class TurnTaken { Taken, Busy };
// Takes the turn for `mine` (numero, accion, usuario filled in; the times
// and the token are set here).  Busy: *holder is who holds it.  A turn left
// behind is taken over, and *holder then says whose it was.
Result<TurnTaken> TakeCalculationTurn(SqlBackend& db, CalculationTurn* mine,
                                      CalculationTurn* holder);
// Inside the caller's transaction: the turn is still `mine`; its VIGENTE is
// refreshed.  *held false when another took it over.
Status HoldCalculationTurn(SqlBackend& db, const CalculationTurn& mine, bool* held);
Status ReleaseCalculationTurn(SqlBackend& db, const CalculationTurn& mine);
// The turn held on a calculation now, when one is (*out left empty when not).
Status LoadCalculationTurn(SqlBackend& db, std::int64_t numero,
                           std::optional<CalculationTurn>* out);

// Now as "YYYY-MM-DDTHH:MM:SSZ" (UTC), `seconds_ago` before now.
std::string UtcNow(int seconds_ago = 0);
// The name of the person at this session: the login name, else the
// account's name, else $USER; blank when none is known.
std::string LoginName();

// What the company's tables hold now, for the values before of a proposal
// and the checks of an approval.
struct EmpNow {
  bool found = false;
  std::optional<double> porc_rfte;
  std::optional<std::string> procedimto;
};
struct EmvNow {
  bool found = false;
  std::optional<std::string> valor, dato_emp;
};
// EMP by its key as the run writes it; EMV by (EMPLEADO, VARIABLE) with
// trailing spaces ignored, as the run reads it.
Status ReadEmpNow(SqlBackend& db, std::string_view empleado, EmpNow* out);
Status ReadEmvNow(SqlBackend& db, std::string_view empleado, std::string_view variable,
                  EmvNow* out);

// Exactly equal: the same bits, or both missing.
bool SameReal(const std::optional<double>& a, const std::optional<double>& b);

}  // namespace srfsn::host
