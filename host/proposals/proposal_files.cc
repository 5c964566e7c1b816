#include "host/proposals/proposal_files.h"

#include <cmath>
#include <utility>

#include "host/text/picture.h"
#include "host/text/text.h"

namespace srfsn::host {

ProposalFiles::ProposalFiles(SqlDataFiles& files, SqlBackend& db, std::int64_t numero)
    : files_(files), db_(db), numero_(numero) {}

template <class T>
T ProposalFiles::Through(T result) {
  code_ = files_.ErrorCode();
  error_ = files_.Error();
  file_ = files_.ErrorFile();
  file_error_ = files_.FileError();
  return result;
}

void ProposalFiles::Clear() {
  code_ = kNoError;
  error_.clear();
  file_.clear();
  file_error_.clear();
}

void ProposalFiles::Fail(int code, std::string error, std::string file, std::string file_error) {
  code_ = code;
  error_ = std::move(error);
  file_ = std::move(file);
  file_error_ = std::move(file_error);
}

void ProposalFiles::SetEmpSql(std::string_view sql) {
  files_.SetEmpSql(sql);
  Through(0);
}

Fetch ProposalFiles::NextEmp(EmpRecord& emp) {
  return Through(files_.NextEmp(emp));
}

void ProposalFiles::SetPrfSql(std::string_view sql) {
  files_.SetPrfSql(sql);
  Through(0);
}

Fetch ProposalFiles::NextPrf(PrfRecord& prf) {
  return Through(files_.NextPrf(prf));
}

bool ProposalFiles::GetEmv(EmvRecord& emv) {
  return Through(files_.GetEmv(emv));
}

bool ProposalFiles::GetTnm(TnmRecord& tnm) {
  return Through(files_.GetTnm(tnm));
}

bool ProposalFiles::GetVsy(VsyRecord& vsy) {
  return Through(files_.GetVsy(vsy));
}

bool ProposalFiles::GetCpr(CprRecord& cpr) {
  return Through(files_.GetCpr(cpr));
}

bool ProposalFiles::GetCpt(std::string_view code, CptRecord& cpt) {
  return Through(files_.GetCpt(code, cpt));
}

// An intended write is refused where the run's own write would be: outside
// the employee's transaction, or after a begin that failed.
bool ProposalFiles::WritesOpen(const char* file) {
  if (files_.WritesOpen(file)) return true;
  return Through(false);
}

// The employee row's write, kept: the percentage and the procedure the run
// would write, and what the row holds now.
bool ProposalFiles::PutEmp(const EmpRecord& emp) {
  Clear();
  if (!WritesOpen("EMP")) return false;
  if (!std::isfinite(emp.Porc_Rfte)) {
    Fail(kBadData, "Dato inválido en EMP.PORC_RFTE, fila EMPLEADO=" + emp.EMPLEADO, "EMP");
    return false;
  }
  EmpNow now;
  if (const Status read = ReadEmpNow(db_, emp.EMPLEADO, &now); !read) {
    Fail(kSqlError, "Error al leer EMP", "EMP", read.why());
    return false;
  }
  if (!now.found) {
    Fail(kRecordNotFound, "Registro no encontrado", "EMP");
    return false;
  }
  employee_.empleado = emp.EMPLEADO;
  employee_.escribe_emp = true;
  employee_.porc_antes = now.porc_rfte;
  employee_.proc_antes = now.procedimto;
  employee_.porc_despues = emp.Porc_Rfte;
  employee_.proc_despues = emp.Procedimto;
  return true;
}

// The employee variable's write, kept: a new row (none exists now) ...
bool ProposalFiles::AddEmv(const EmvRecord& emv) {
  Clear();
  if (!WritesOpen("EMV")) return false;
  EmvNow now;
  if (const Status read = ReadEmvNow(db_, emv.EMPLEADO, emv.VARIABLE, &now); !read) {
    Fail(kSqlError, "Error al leer EMV", "EMV", read.why());
    return false;
  }
  if (now.found) {
    Fail(kSqlError, "Error al agregar EMV", "EMV", "la variable ya existe");
    return false;
  }
  employee_.escribe_emv = true;
  employee_.emv_variable = emv.VARIABLE;
  employee_.emv_existia = false;
  employee_.emv_valor_antes.reset();
  employee_.emv_dato_antes.reset();
  employee_.emv_valor_despues = emv.VALOR;
  employee_.emv_dato_despues = emv.Dato_EMP;
  return true;
}

// ... or the new value of the row that exists, with the value it holds now.
bool ProposalFiles::PutEmv(const EmvRecord& emv) {
  Clear();
  if (!WritesOpen("EMV")) return false;
  EmvNow now;
  if (const Status read = ReadEmvNow(db_, emv.EMPLEADO, emv.VARIABLE, &now); !read) {
    Fail(kSqlError, "Error al leer EMV", "EMV", read.why());
    return false;
  }
  if (!now.found) {
    Fail(kRecordNotFound, "Registro no encontrado", "EMV");
    return false;
  }
  employee_.escribe_emv = true;
  employee_.emv_variable = emv.VARIABLE;
  employee_.emv_existia = true;
  employee_.emv_valor_antes = now.valor;
  employee_.emv_dato_antes = now.dato_emp;
  employee_.emv_valor_despues = emv.VALOR;
  employee_.emv_dato_despues = emv.Dato_EMP;
  return true;
}

bool ProposalFiles::BeginWrites() {
  pending_ = false;
  employee_ = CalculationEmployee{};
  return Through(files_.BeginWrites());
}

bool ProposalFiles::CommitWrites() {
  Clear();
  if (!files_.WritesBegun()) {
    // Nothing ran in the files; their state is reset.
    Through(files_.CommitWrites());
    if (pending_) StoreAlone();
    return true;
  }
  if (pending_) {
    pending_ = false;
    employee_.orden = ++order_;
    if (const Status stored = StoreCalculationEmployee(db_, numero_, employee_); !stored) {
      files_.RollbackWrites();
      Fail(kSqlError, "No se pudo guardar el empleado en el cálculo", "SRFSN_CALCULO_EMP",
           stored.why());
      return false;
    }
  }
  return Through(files_.CommitWrites());
}

void ProposalFiles::RollbackWrites() {
  // Why the employee's writes could not be kept, before the rollback
  // clears it.
  const std::string failure(Clip(error_ + " " + file_ + " " + file_error_));
  files_.RollbackWrites();
  Through(0);
  if (!pending_) return;
  if (employee_.calculado) {
    // Computed, but its writes could not be prepared: nothing to approve.
    employee_.estado = std::string(kEmpNotComputed);
    employee_.motivo = failure.empty()
                           ? std::string("La corrida terminó antes de guardar el empleado")
                           : "No se pudo preparar la escritura del empleado: " + failure;
    employee_.escribe_emp = false;
    employee_.escribe_emv = false;
  }
  StoreAlone();
}

void ProposalFiles::Computed(const std::string& employee, std::vector<std::string> export_fields,
                             std::vector<std::pair<std::string, std::string>> figures) {
  pending_ = true;
  employee_.empleado = employee;
  employee_.calculado = true;
  employee_.err = 0;
  // The first export field is the employee code; the rest have columns.
  for (std::size_t i = 0; i < kExportFieldCount && i + 1 < export_fields.size(); ++i)
    employee_.fields[i] = std::move(export_fields[i + 1]);
  employee_.figures = std::move(figures);
}

void ProposalFiles::NotComputed(const std::string& employee, const std::string& name,
                                std::int32_t hire_date, std::int32_t err, std::string reason) {
  const bool in_transaction = files_.InEmployeeWrites();
  employee_ = CalculationEmployee{};
  employee_.empleado = employee;
  employee_.calculado = false;
  employee_.err = err;
  employee_.motivo = std::move(reason);
  employee_.estado = std::string(kEmpNotComputed);
  employee_.fields[kNameField] = name;
  employee_.fields[kHireDateField] = FormatDate(hire_date, "d6.");
  // The percentage it keeps, so that the review and the spreadsheets show
  // it unchanged; a row that cannot be read now leaves it unknown.
  EmpNow now;
  if (ReadEmpNow(db_, employee, &now).ok() && now.found) {
    employee_.porc_antes = now.porc_rfte;
    employee_.proc_antes = now.procedimto;
  }
  pending_ = true;
  // Inside the employee's transaction it is stored when the transaction
  // ends (rolled back, since the employee was not computed).
  if (!in_transaction) StoreAlone();
}

void ProposalFiles::StoreAlone() {
  pending_ = false;
  employee_.orden = ++order_;
  if (!db_.Begin()) {
    Lost("No se pudo iniciar la transacción: " + db_.LastError().message);
    return;
  }
  if (const Status stored = StoreCalculationEmployee(db_, numero_, employee_); !stored) {
    db_.Rollback();
    Lost(stored.why());
    return;
  }
  if (!db_.Commit()) {
    Lost("No se pudo confirmar la transacción: " + db_.LastError().message);
    db_.Rollback();
  }
}

void ProposalFiles::Lost(const std::string& why) {
  ++lost_;
  if (first_loss_.empty())
    first_loss_ = "empleado " + std::string(Clip(employee_.empleado)) + ": " + why;
}

}  // namespace srfsn::host
