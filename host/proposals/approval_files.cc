/*
 * Wraps the run's data files so that computing a proposal again settles its employees as approved,
 * refused or failed. NextEmp finds the target for the employee at hand, the write methods hold
 * their records in memory, and Computed keeps the export row and the figures. CommitWrites then
 * compares what is held with the stored proposal and either sends the writes on or records a
 * refusal, while RollbackWrites settles an employee that did not get that far. BeginWrites clears
 * what is held, so it has to come before Computed and the writes.
 */
#include "host/proposals/approval_files.h"

#include <utility>

#include "host/output/report_line.h"
#include "host/text/number.h"
#include "host/text/picture.h"
#include "host/text/text.h"

namespace srfsn::host {

namespace {

// The quotes keep a stored text NULL apart from a missing value: the first shows as 'NULL', the
// second as NULL.
std::string Shown(const std::optional<std::string>& v) {
  return v ? "'" + *v + "'" : "NULL";
}

std::string Shown(const std::optional<double>& v) {
  return v ? RealText(*v) : "NULL";
}

// With "PORC_RFTE", "40" and "50" this gives "PORC_RFTE era 40, ahora 50".
std::string Was(std::string_view what, const std::string& before, const std::string& now) {
  return std::string(what) + " era " + before + ", ahora " + now;
}

// The picture the export writes a stored field under; null for texts.
const char* WrittenPicture(std::size_t field) {
  // The first report column is the employee code, which is not among the stored fields, so field 0
  // is ReportColumns()[1].
  const ReportColumn& column = ReportColumns()[field + 1];
  if (column.written == nullptr || column.written[0] != 'n') return nullptr;
  return column.written;
}

// Why the stored figures cannot be what the run gave: a report text that
// its picture would not give, or a percentage that its report text does not
// show.  Blank when they hold together.
std::string StoredDisagrees(const CalculationEmployee& e) {
  const std::vector<std::string_view>& columns = ExportFieldColumns();
  for (std::size_t i = 0; i < e.fields.size(); ++i) {
    const char* picture = WrittenPicture(i);
    if (picture == nullptr || !e.fields[i]) continue;
    const std::string& text = *e.fields[i];
    std::string plain;
    // Blanks and commas are dropped for the number reader, so " 1,234.50" is read as "1234.50";
    // the untouched text is what the picture must give back.
    for (char c : text)
      if (c != ' ' && c != ',') plain += c;
    if (plain.empty()) continue;
    // The number is put through its picture again and must give the same characters, padding
    // included. Under a picture with two decimals, a stored "12.5" would come back with "12.50"
    // and be reported.
    if (!IsNumberText(plain) || Format(ReadReal(plain), picture) != text)
      return std::string(columns[i]) + " " + Shown(e.fields[i]) + " no tiene el formato " + picture;
  }
  constexpr std::size_t kCurrentPercent = 4;  // PORC_ACTUAL
  // The percentage after the proposal is loaded only when the proposal writes EMP, so the check
  // depends on that flag.
  if (e.escribe_emp && e.fields[kCurrentPercent] &&
      Format(e.porc_despues, WrittenPicture(kCurrentPercent)) != *e.fields[kCurrentPercent])
    return "PORC_RFTE_DESPUES " + RealText(e.porc_despues) + " no es el " +
           std::string(columns[kCurrentPercent]) + " " + Shown(e.fields[kCurrentPercent]);
  return {};
}

}  // namespace

// The files, the database and the turn are held by reference and must outlive this object; the
// targets are copied. A verdict shares its target's position, and index_ maps the clipped code to
// that position. If two targets clip to the same code, the first keeps the entry.
ApprovalFiles::ApprovalFiles(SqlDataFiles& files, SqlBackend& db, const CalculationTurn& turn,
                             const std::vector<CalculationEmployee>& targets)
    : files_(files), db_(db), turn_(turn), targets_(targets), verdicts_(targets.size()) {
  for (std::size_t i = 0; i < targets_.size(); ++i)
    index_.emplace(std::string(Clip(targets_[i].empleado)), i);
}

// The argument is a finished call on files_, so the error state copied here is the one that call
// left. This keeps the error getters in step with the wrapped files.
template <class T>
T ApprovalFiles::Through(T result) {
  code_ = files_.ErrorCode();
  error_ = files_.Error();
  file_ = files_.ErrorFile();
  file_error_ = files_.FileError();
  return result;
}

// A held write succeeds without calling the wrapped file's write, so an earlier error has to be
// wiped here.
void ApprovalFiles::Clear() {
  code_ = kNoError;
  error_.clear();
  file_.clear();
  file_error_.clear();
}

void ApprovalFiles::Fail(int code, std::string error, std::string file, std::string file_error) {
  code_ = code;
  error_ = std::move(error);
  file_ = std::move(file);
  file_error_ = std::move(file_error);
}

void ApprovalFiles::SetEmpSql(std::string_view sql) {
  files_.SetEmpSql(sql);
  Through(0);
}

// Every employee of the selection is computed again, in the run's order, so
// that what one employee's computation leaves to the next is what it left at
// the proposal; only the employees being approved are compared and written,
// the others' writes are dropped at their commit.  An approval that lost its
// turn ends the selection.
Fetch ApprovalFiles::NextEmp(EmpRecord& emp) {
  // Cleared before anything else, so that after the end, or on an employee who is not a target,
  // the later calls find nobody to settle.
  current_.reset();
  if (!stopped_.empty()) {
    Clear();
    return Fetch::End;
  }
  const Fetch fetch = files_.NextEmp(emp);
  if (fetch == Fetch::End) return Through(fetch);
  const auto it = index_.find(Clip(emp.EMPLEADO));
  // A target that already has a verdict is treated like an employee outside the approval, so a
  // second row for the same code cannot settle it twice.
  if (it == index_.end() || verdicts_[it->second].kind != ApprovalVerdict::NotReached)
    return Through(fetch);
  // The state of the previous target is dropped here. fields_ and figures_ may keep old content,
  // because they are read only once computed_ is true, and Computed refills them.
  current_ = it->second;
  settled_ = false;
  computed_ = false;
  not_computed_.reset();
  emp_.reset();
  emv_.reset();
  return Through(fetch);
}

void ApprovalFiles::SetPrfSql(std::string_view sql) {
  files_.SetPrfSql(sql);
  Through(0);
}

Fetch ApprovalFiles::NextPrf(PrfRecord& prf) {
  return Through(files_.NextPrf(prf));
}

bool ApprovalFiles::GetEmv(EmvRecord& emv) {
  return Through(files_.GetEmv(emv));
}

bool ApprovalFiles::GetTnm(TnmRecord& tnm) {
  return Through(files_.GetTnm(tnm));
}

bool ApprovalFiles::GetVsy(VsyRecord& vsy) {
  return Through(files_.GetVsy(vsy));
}

bool ApprovalFiles::GetCpr(CprRecord& cpr) {
  return Through(files_.GetCpr(cpr));
}

bool ApprovalFiles::GetCpt(std::string_view code, CptRecord& cpt) {
  return Through(files_.GetCpt(code, cpt));
}

// The writes are held until the employee's commit, refused where the run's
// own write would be: outside the employee's transaction, or after a begin
// that failed.
bool ApprovalFiles::PutEmp(const EmpRecord& emp) {
  Clear();
  if (!files_.WritesOpen("EMP")) return Through(false);
  // One record is held, so a second PutEmp in the same transaction replaces the first.
  emp_ = emp;
  return true;
}

bool ApprovalFiles::AddEmv(const EmvRecord& emv) {
  Clear();
  if (!files_.WritesOpen("EMV")) return Through(false);
  emv_ = emv;
  // Remembers that the run chose an insert. Compare checks this against whether the row existed at
  // the proposal, and CommitWrites uses it to pick AddEmv or PutEmv.
  emv_add_ = true;
  return true;
}

bool ApprovalFiles::PutEmv(const EmvRecord& emv) {
  Clear();
  if (!files_.WritesOpen("EMV")) return Through(false);
  emv_ = emv;
  emv_add_ = false;
  return true;
}

// A failed begin is passed back to the run and looked at again in CommitWrites through
// WritesBegun().
bool ApprovalFiles::BeginWrites() {
  computed_ = false;
  emp_.reset();
  emv_.reset();
  return Through(files_.BeginWrites());
}

// Marks the employee as ready to compare. Without this call CommitWrites passes the commit through
// and gives no verdict.
void ApprovalFiles::Computed(const std::string&, std::vector<std::string> export_fields,
                             std::vector<std::pair<std::string, std::string>> figures) {
  computed_ = true;
  // The first export field is the employee code; the rest are stored.
  fields_.assign(kExportFieldCount, std::nullopt);
  // Shifts the export row by one: entry 1 goes to fields_[0], entry 2 to fields_[1]. Fields that a
  // short row does not reach stay missing, and so differ from a stored text.
  for (std::size_t i = 0; i < kExportFieldCount && i + 1 < export_fields.size(); ++i)
    fields_[i] = std::move(export_fields[i + 1]);
  figures_ = std::move(figures);
}

void ApprovalFiles::NotComputed(const std::string&, const std::string&, std::int32_t, std::int32_t,
                                std::string reason) {
  if (!current_ || settled_) return;
  // A read that failed today refuses nobody: the employee stays pending and
  // a later approval computes it again.
  if (reason.starts_with(kReadFailureReason)) {
    settled_ = true;
    verdicts_[*current_] = {ApprovalVerdict::Failed, reason};
    return;
  }
  // Kept for RollbackWrites, because RefuseAlone begins a transaction of its own and cannot do so
  // while the employee's is open.
  not_computed_ = "hoy no se calcula: " + reason;
  // Inside the employee's transaction it is settled once that is rolled back.
  if (!files_.InEmployeeWrites()) RefuseAlone(*not_computed_);
}

// Returns the first difference found. The values from before the proposal are checked ahead of the
// computed figures, so that a direct change in EMP or EMV is named as the cause instead of its
// effect on the results.
Result<std::string> ApprovalFiles::Compare(const CalculationEmployee& s) {
  if (!s.bad_stored.empty()) return "las cifras guardadas no sirven: " + s.bad_stored;
  // The employee row and the variable as they were before the proposal.
  if (s.escribe_emp) {
    EmpNow now;
    if (Status read = ReadEmpNow(db_, s.empleado, &now); !read) return Failure{read.why()};
    if (!now.found) return "el empleado ya no está en EMP";
    // SameReal compares exactly, without tolerance; two missing percentages agree, and a missing
    // one differs from 0.
    if (!SameReal(now.porc_rfte, s.porc_antes))
      return Was("EMP.PORC_RFTE cambió desde la propuesta:", Shown(s.porc_antes),
                 Shown(now.porc_rfte));
    if (now.procedimto != s.proc_antes)
      return Was("EMP.PROCEDIMTO cambió desde la propuesta:", Shown(s.proc_antes),
                 Shown(now.procedimto));
  }
  if (s.escribe_emv) {
    EmvNow now;
    if (Status read = ReadEmvNow(db_, s.empleado, s.emv_variable, &now); !read)
      return Failure{read.why()};
    const std::string variable = "la variable EMV " + std::string(Clip(s.emv_variable));
    if (s.emv_existia && !now.found) return variable + " ya no existe";
    if (!s.emv_existia && now.found) return variable + " apareció después de la propuesta";
    if (now.found && now.valor != s.emv_valor_antes)
      return Was(variable + " cambió de VALOR desde la propuesta:", Shown(s.emv_valor_antes),
                 Shown(now.valor));
    if (now.found && now.dato_emp != s.emv_dato_antes)
      return Was(variable + " cambió de DATO_EMP desde la propuesta:", Shown(s.emv_dato_antes),
                 Shown(now.dato_emp));
  }
  const std::vector<std::string_view>& columns = ExportFieldColumns();
  for (std::size_t i : {kNameField, kHireDateField})
    if (fields_[i] != s.fields[i])
      return Was("la fila EMP cambió desde la propuesta: " + std::string(columns[i]),
                 Shown(s.fields[i]), Shown(fields_[i]));

  // The figures of today's computation against the stored ones.
  std::string difference;
  // The order of this chain matters: once both sides agree on whether a row is written, the
  // branches after it can test emp_ or emv_ alone and know that the stored side has values too.
  if (s.escribe_emp != emp_.has_value()) {
    difference = s.escribe_emp ? "la propuesta escribía EMP y hoy no se escribe"
                               : "hoy se escribiría EMP y la propuesta no lo escribía";
  } else if (emp_ && !SameReal(s.porc_despues, emp_->Porc_Rfte)) {
    difference = Was("PORC_RFTE", RealText(s.porc_despues), RealText(emp_->Porc_Rfte));
  } else if (emp_ && s.proc_despues != emp_->Procedimto) {
    difference = Was("PROCEDIMTO", Shown(s.proc_despues), Shown(emp_->Procedimto));
  } else if (s.escribe_emv != emv_.has_value()) {
    difference = s.escribe_emv ? "la propuesta escribía la variable EMV y hoy no se escribe"
                               : "hoy se escribiría una variable EMV y la propuesta no la escribía";
  } else if (emv_ && (Clip(s.emv_variable) != Clip(emv_->VARIABLE) || s.emv_existia == emv_add_)) {
    // emv_existia and emv_add_ must be opposites: a row that existed is updated, and one that did
    // not is added.
    difference = Was("la variable EMV", Shown(s.emv_variable), Shown(emv_->VARIABLE));
  } else if (emv_ && s.emv_valor_despues != emv_->VALOR) {
    difference = Was("EMV.VALOR", Shown(s.emv_valor_despues), Shown(emv_->VALOR));
  } else if (emv_ && s.emv_dato_despues != emv_->Dato_EMP) {
    difference = Was("EMV.DATO_EMP", Shown(s.emv_dato_despues), Shown(emv_->Dato_EMP));
  } else {
    for (std::size_t i = 0; i < s.fields.size() && difference.empty(); ++i)
      if (fields_[i] != s.fields[i])
        difference = Was(columns[i], Shown(s.fields[i]), Shown(fields_[i]));
    if (difference.empty()) {
      // The stored figures cost a query per employee, so they are read only when everything before
      // them agrees.
      std::vector<std::pair<std::string, std::string>> stored;
      if (Status read = LoadCalculationFigures(db_, turn_.numero, s.empleado, &stored); !read)
        return Failure{read.why()};
      // Running to the longer list makes a missing or extra figure a difference. With 3 stored and
      // 2 computed, the third stored key is compared with "(ninguna)".
      for (std::size_t i = 0; i < std::max(stored.size(), figures_.size()); ++i) {
        const std::string none = "(ninguna)";
        const auto& a = i < stored.size() ? stored[i] : std::pair(none, none);
        const auto& b = i < figures_.size() ? figures_[i] : std::pair(none, none);
        if (a == b) continue;
        difference = a.first == b.first
                         ? Was("la cifra " + a.first, a.second, b.second)
                         : Was("la cifra número " + std::to_string(i + 1), a.first, b.first);
        break;
      }
    }
  }
  // From here on the employee is refused either way; the check below only decides which cause the
  // message gives.
  if (difference.empty()) return std::string();
  // A stored value that no run would have given was edited after the
  // proposal; otherwise today's data give other figures.
  if (const std::string edited = StoredDisagrees(s); !edited.empty())
    return "las cifras guardadas cambiaron desde la propuesta: " + edited;
  return "su historial de pagos u otros datos del cálculo cambiaron desde la propuesta: " +
         difference;
}

// Needs an open transaction and leaves its end to the caller. A failed statement is reported
// first, then a lost turn, and last an employee who was no longer "propuesto".
bool ApprovalFiles::Move(std::string_view to, const std::string& reason) {
  ApprovalVerdict& v = verdicts_[*current_];
  bool moved = false, held = false;
  Status done = MoveEmployeeState(db_, turn_.numero, targets_[*current_].empleado, kEmpProposed, to,
                                  reason, &moved);
  if (done) done = HoldCalculationTurn(db_, turn_, &held);
  if (!done) {
    v = {ApprovalVerdict::Failed, done.why()};
    return false;
  }
  if (!held) {
    // A filled stopped_ makes the next NextEmp answer End, so a lost turn ends the whole selection
    // and not just this employee.
    stopped_ = "otra aprobación tomó el turno del cálculo";
    v = {ApprovalVerdict::NotReached, stopped_};
    return false;
  }
  if (!moved) {
    v = {ApprovalVerdict::Settled, "otra aprobación ya lo resolvió"};
    return false;
  }
  return true;
}

void ApprovalFiles::RefuseAlone(const std::string& reason) {
  // Set before the first step that can fail, so that a later callback for this employee does not
  // try to settle it again.
  settled_ = true;
  ApprovalVerdict& v = verdicts_[*current_];
  if (!db_.Begin()) {
    v = {ApprovalVerdict::Failed, "no se pudo iniciar la transacción: " + db_.LastError().message};
    return;
  }
  if (!Move(kEmpRefused, reason)) {
    // Move has already written the verdict, so only the rollback is left to do.
    db_.Rollback();
    return;
  }
  if (!db_.Commit()) {
    v = {ApprovalVerdict::Failed,
         "no se pudo confirmar la transacción: " + db_.LastError().message};
    db_.Rollback();
    return;
  }
  v = {ApprovalVerdict::Refused, reason};
}

// Returns true even when Move declines and the transaction is rolled back: the employee is dealt
// with and the run may go on. False is kept for failures.
bool ApprovalFiles::CommitWrites() {
  Clear();
  // The held writes were not sent to files_, so passing this commit through drops them.
  if (!current_ || settled_ || !computed_) return Through(files_.CommitWrites());
  // Set before the work starts, so that a RollbackWrites after a failed commit keeps the verdict
  // given here.
  settled_ = true;
  ApprovalVerdict& v = verdicts_[*current_];
  // Fail comes after the rollback so that the run sees this reason and not the error state the
  // rollback leaves.
  auto failed = [&](const std::string& reason) {
    files_.RollbackWrites();
    v = {ApprovalVerdict::Failed, reason};
    Fail(kSqlError, "No se escribió el empleado", "EMP", reason);
    return false;
  };
  if (!files_.WritesBegun())
    return failed("no se pudo iniciar la transacción: " + files_.FileError());
  // Compare runs inside the employee's open transaction, the same one that carries the writes and
  // the state move.
  const Result<std::string> changed = Compare(targets_[*current_]);
  if (!changed) return failed(changed.why());
  if (!changed->empty()) {
    // A refusal commits the state move alone; the held records are not sent.
    if (!Move(kEmpRefused, *changed)) {
      files_.RollbackWrites();
      return true;
    }
    if (!files_.CommitWrites()) return failed(files_.Error() + " " + files_.FileError());
    v = {ApprovalVerdict::Refused, *changed};
    return true;
  }
  // The writes as the run makes them: the employee variable first, then
  // the employee row.
  auto file_error = [&] {
    return files_.Error() + " " + files_.ErrorFile() + " " + files_.FileError();
  };
  if (emv_ && !(emv_add_ ? files_.AddEmv(*emv_) : files_.PutEmv(*emv_)))
    return failed(file_error());
  if (emp_ && !files_.PutEmp(*emp_)) return failed(file_error());
  // The move to "aprobado" shares the transaction with the writes, so both are kept or neither is.
  if (!Move(kEmpApproved, "")) {
    files_.RollbackWrites();
    return true;
  }
  if (!files_.CommitWrites()) return failed(files_.Error() + " " + files_.FileError());
  // The verdict is given after the commit has gone through, with flags for the rows it wrote.
  v = {emp_ || emv_ ? ApprovalVerdict::Written : ApprovalVerdict::Unchanged, "", emp_.has_value(),
       emv_.has_value()};
  return true;
}

void ApprovalFiles::RollbackWrites() {
  // The error text is copied first, because the rollback and Through(0) replace the fields it is
  // built from.
  const std::string failure(Clip(error_ + " " + file_ + " " + file_error_));
  files_.RollbackWrites();
  Through(0);
  if (!current_ || settled_) return;
  // The employee's transaction is closed by now, so RefuseAlone can begin its own.
  if (not_computed_) {
    RefuseAlone(*not_computed_);
  } else if (computed_) {
    // A computed employee that is rolled back failed on the way to its commit; it stays
    // "propuesto" in the database.
    settled_ = true;
    verdicts_[*current_] = {ApprovalVerdict::Failed,
                            failure.empty() ? std::string("la corrida no lo terminó") : failure};
  }
}

}  // namespace srfsn::host
