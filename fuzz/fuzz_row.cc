// Fuzz target: the values of a database row as the data files read them.
// The fuzzer's bytes become the values of one EMP row and one PRF row, each
// bound as NULL, TEXT, REAL or INTEGER, stored in a database in memory and
// read through the data files.  Rules: a row reads either as a record with
// finite figures and a day number of 0 or more, or as a bad row whose error
// says so; an employee row written back reads again as the same record.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/db/schema.h"
#include "host/db/sql_data_files.h"
#include "host/db/sqlite_backend.h"

namespace {

using namespace srfsn::host;

struct Database {
  Database() {
    FUZZ_CHECK(db.IsOpen(), "");
    const Status made = CreateSchema(db);
    FUZZ_CHECK(made.ok(), made.why());
  }
  SqliteBackend db{":memory:", SqliteBackend::Mode::Create};
  SqlDataFiles files{db};
};

// Binds parameters 1..n from the input, each as the kind its first byte
// chooses.
void BindRow(srfsn::fuzz::Input& in, SqlStatement& st, int n) {
  for (int i = 1; i <= n; ++i) {
    switch (in.Byte() % 4) {
      case 0:
        st.BindNull(i);
        break;
      case 1:
        st.BindText(i, in.Piece());
        break;
      case 2:
        st.BindReal(i, in.Value<double>());
        break;
      default:
        st.BindInt(i, in.Value<std::int64_t>());
        break;
    }
  }
}

std::string Same(const EmpRecord& a, const EmpRecord& b) {
  if (a.EMPLEADO != b.EMPLEADO) return "EMPLEADO";
  if (a.Apellidos != b.Apellidos) return "APELLIDOS";
  if (a.Nombre != b.Nombre) return "NOMBRE";
  if (a.F_ANTIGUEDAD != b.F_ANTIGUEDAD) return "F_ANTIGUEDAD";
  if (a.Tipo_Nom != b.Tipo_Nom) return "TIPO_NOM";
  if (a.Cod_Acum != b.Cod_Acum) return "COD_ACUM";
  if (a.Rel_Laboral != b.Rel_Laboral) return "REL_LABORAL";
  if (a.Procedimto != b.Procedimto) return "PROCEDIMTO";
  if (a.Porc_Rfte != b.Porc_Rfte) return "PORC_RFTE";
  if (a.Fact_Prest != b.Fact_Prest) return "FACT_PREST";
  if (a.Dato_EMV != b.Dato_EMV) return "DATO_EMV";
  return {};
}

void CheckEmp(srfsn::fuzz::Input& in, Database& d) {
  auto insert = d.db.Prepare(
      "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRE, F_ANTIGUEDAD, TIPO_NOM, COD_ACUM, "
      "REL_LABORAL, PROCEDIMTO, PORC_RFTE, FACT_PREST, DATO_EMV, ESTADO, IND_P_LIQ) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  FUZZ_CHECK(insert != nullptr, d.db.LastError().message);
  BindRow(in, *insert, 13);
  if (insert->Next() == SqlStatement::Step::Error) return;
  insert.reset();

  SqlDataFiles& f = d.files;
  f.SetEmpSql("SELECT * FROM EMP");
  FUZZ_CHECK(f.ErrorCode() == kNoError, f.Error());
  EmpRecord emp;
  const Fetch fetch = f.NextEmp(emp);
  FUZZ_CHECK(fetch != Fetch::End, "no row");
  if (fetch == Fetch::BadRow) {
    FUZZ_CHECK(f.ErrorCode() == kBadData && f.Error().starts_with("Dato inválido en EMP."),
               f.Error());
    return;
  }
  FUZZ_CHECK(std::isfinite(emp.Porc_Rfte) && std::isfinite(emp.Fact_Prest), emp.EMPLEADO);
  FUZZ_CHECK(emp.F_ANTIGUEDAD >= 0, emp.EMPLEADO);

  if (!f.PutEmp(emp)) {
    FUZZ_CHECK(f.ErrorCode() != kNoError && !f.Error().empty(), "failed write without error");
    return;
  }
  f.SetEmpSql("SELECT * FROM EMP");
  EmpRecord again;
  FUZZ_CHECK(f.NextEmp(again) == Fetch::Row, f.Error());
  const std::string differs = Same(emp, again);
  FUZZ_CHECK(differs.empty(), "written and read back differ in " + differs);
}

void CheckPrf(srfsn::fuzz::Input& in, Database& d) {
  auto insert = d.db.Prepare(
      "INSERT INTO PRF (CLASE_TIMP, N_VAR_TRAB, VRB_SLD, PORC_DEDOBL, EXN_SEM) "
      "VALUES (?, ?, ?, ?, ?)");
  FUZZ_CHECK(insert != nullptr, d.db.LastError().message);
  BindRow(in, *insert, 5);
  if (insert->Next() == SqlStatement::Step::Error) return;
  insert.reset();

  SqlDataFiles& f = d.files;
  f.SetPrfSql("SELECT * FROM PRF");
  FUZZ_CHECK(f.ErrorCode() == kNoError, f.Error());
  PrfRecord prf;
  const Fetch fetch = f.NextPrf(prf);
  FUZZ_CHECK(fetch != Fetch::End, "no row");
  if (fetch == Fetch::BadRow) {
    FUZZ_CHECK(f.Error().starts_with("Dato inválido en PRF."), f.Error());
    return;
  }
  FUZZ_CHECK(std::isfinite(prf.Porc_DedObl) && std::isfinite(prf.Exn_Sem), prf.Clase_TImp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Database d;
  FUZZ_CHECK(d.db.Exec("DELETE FROM EMP; DELETE FROM PRF"), d.db.LastError().message);
  srfsn::fuzz::Input in(data, size);
  CheckEmp(in, d);
  CheckPrf(in, d);
  return 0;
}
