// Write-back of the monthly mandatory health value into the employee
// variable chosen by policy: one EMV row per employee and variable code,
// created on the first run and updated afterwards.
#include <string>

#include "divisors/divisors.h"
#include "host/text/text.h"
#include "processing/steps.h"

namespace srfsn {

namespace {
constexpr std::size_t kEmvCodeWidth = 20;
}

void ACTUALIZA_VARI(Run& r) {
  Working& w = r.w;
  const host::EmpRecord& emp = r.h.emp;
  host::DataFiles& files = *r.h.files;
  host::EmvRecord& emv = r.h.emv;

  r.Trace(" INICIA ACTUALIZA_VARI Despues Deduciones Salud ", w.wDedsld, " Prf:VaribSldObl ",
          w.Prf_VaribSldObl, " RetSinActEMP ", w.RetSinActEMP);
  const std::string_view code = host::Clip(w.Prf_VaribSldObl);
  if (host::IsBlank(code)) return;

  // No write for an employee whose data may not be updated: neither by the
  // working switch, nor by a policy value "S" that the procedure checks
  // have since replaced.
  if (host::Upper(host::Clip(w.RetSinActEMP)) == "S" || host::Clip(w.RetSinActEMPOrg) == "S") {
    r.Trace(
        " No graba Variable de empleado para Salud porque no es permitido actualizar "
        "RetSinActEMP ",
        w.RetSinActEMP);
    return;
  }

  // The stored value is always monthly; modes F and FM left the total.
  w.wDedsldEMV = w.wDedsld;
  if (ModeIsF(r)) {
    if (!GuardedDivide(r, w.wDedsldEMV, w.Denom_3, "Denom_3", "ACTUALIZA_VARI", w.wDedsldEMV))
      return;
    r.Trace(" wDedsldEMV$ ", w.wDedsldEMV, " wDedsldEMV$ ", w.wDedsldEMV, " Denom_3$ ", w.Denom_3);
  }

  const std::string variable = host::Cut(code, kEmvCodeWidth);
  emv = host::EmvRecord{};
  emv.EMPLEADO = emp.EMPLEADO;
  emv.VARIABLE = variable;
  if (!files.GetEmv(emv)) {
    emv = host::EmvRecord{};
    emv.EMPLEADO = emp.EMPLEADO;
    emv.VARIABLE = variable;
    emv.Dato_EMP = host::Cut(emp.Dato_EMV, kEmvCodeWidth);
    emv.VALOR = host::RealText(w.wDedsldEMV);
    if (!files.AddEmv(emv)) {
      r.employee_write_failed = true;
      r.TraceAlways(" en add ERROR ", files.Error(), " ", files.ErrorFile(), " ",
                    std::int32_t{files.ErrorCode()}, " ", files.FileError());
    }
    r.Trace(" ADD EMPV ", emp.EMPLEADO, " VALOR SALUD ", w.wDedsldEMV, " ERROR ", files.Error(),
            " ", files.ErrorFile(), " RetSinActEMP ", w.RetSinActEMP);
  } else {
    emv.VALOR = host::RealText(w.wDedsldEMV);
    if (!files.PutEmv(emv)) {
      r.employee_write_failed = true;
      r.TraceAlways(" en Put ERROR ", files.Error(), " ", files.ErrorFile(), " ",
                    std::int32_t{files.ErrorCode()}, " ", files.FileError());
    }
    r.Trace(" PUT EMPV ", emp.EMPLEADO, " VALOR SALUD ", w.wDedsldEMV, " RetSinActEMP ",
            w.RetSinActEMP);
  }
  r.Trace(" FIN ACTUALIZA_VARI EMPLEADO ", emp.EMPLEADO, " VALOR SALUD ", w.wDedsldEMV,
          " Prf:VaribSldObl ", w.Prf_VaribSldObl, " RetSinActEMP ", w.RetSinActEMP);
}

}  // namespace srfsn
