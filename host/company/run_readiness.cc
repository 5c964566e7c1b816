#include "host/company/run_readiness.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string_view>

#include "host/text/number.h"
#include "host/text/text.h"

namespace srfsn::host {

namespace {

// The employees a cause names on its line; the rest are counted.
constexpr std::size_t kNamed = 10;

// The rows of a statement with text parameters, each as its column texts.
class Reader {
 public:
  explicit Reader(SqlBackend& db) : db_(db) {}

  bool Rows(std::string_view sql, const std::vector<std::string>& params,
            std::vector<std::vector<std::string>>* rows) {
    rows->clear();
    std::unique_ptr<SqlStatement> st = db_.Prepare(sql);
    if (st == nullptr) return Fail();
    for (std::size_t i = 0; i < params.size(); ++i)
      st->BindText(static_cast<int>(i + 1), params[i]);
    for (;;) {
      const SqlStatement::Step step = st->Next();
      if (step == SqlStatement::Step::Done) return true;
      if (step == SqlStatement::Step::Error) return Fail();
      std::vector<std::string> row;
      for (int c = 0; c < st->ColumnCount(); ++c) row.emplace_back(st->Text(c));
      rows->push_back(std::move(row));
    }
  }

  // The first column of the first row, or nothing when there is no row.
  bool First(std::string_view sql, const std::vector<std::string>& params, bool* found,
             std::string* value) {
    std::vector<std::vector<std::string>> rows;
    if (!Rows(sql, params, &rows)) return false;
    *found = !rows.empty() && !rows.front().empty();
    *value = *found ? rows.front().front() : std::string();
    return true;
  }

  // Why the last read failed.
  Failure failure() const { return Failure{why_}; }

 private:
  bool Fail() {
    why_ = "no se pudo leer la base de datos: " + db_.LastError().message;
    return false;
  }

  SqlBackend& db_;
  std::string why_;
};

// "Empleados <what>: A, B, ... y M más (N en total)".
std::string EmployeesLine(const std::vector<std::vector<std::string>>& rows,
                          std::string_view what) {
  std::string line = "Empleados ";
  line += what;
  line += ':';
  for (std::size_t i = 0; i < rows.size() && i < kNamed; ++i) {
    line += i == 0 ? " " : ", ";
    line += Clip(rows[i].front());
  }
  if (rows.size() > kNamed)
    line += " y " + std::to_string(rows.size() - kNamed) + " más (" + std::to_string(rows.size()) +
            " en total)";
  return line;
}

// The keys that every run reads to find its income, contributions, health
// and divisor; the first three name groupings of payroll concepts.
struct RequiredKey {
  std::string_view key;
  bool grouping;
};
constexpr RequiredKey kRequiredKeys[] = {
    {"RetSemBas", true},
    {"RetSemPen", true},
    {"PrfAgrup_Cpt_Sl", true},
    {"RetSemDenB", false},
};

constexpr std::string_view kActive = "e.ESTADO = ' ' AND e.IND_P_LIQ <> '0'";

}  // namespace

Status MissingForRun(SqlBackend& db, const RunPlan& plan, std::vector<std::string>* causes) {
  causes->clear();
  Reader read(db);
  bool found = false;
  std::string value;

  // The UVT of the run's year.
  if (!read.First("SELECT VALOR FROM ESSO WHERE rtrim(CLAVE) = 'UVT' AND rtrim(ANO) = ?",
                  {plan.year}, &found, &value))
    return read.failure();
  if (const double uvt = ReadReal(value); !found || !std::isfinite(uvt) || !(uvt > 0))
    causes->push_back("falta el valor de la UVT del año " + plan.year +
                      " en la tabla ESSO (srfsn uvt --year " + plan.year + " --value VALOR)");

  // The parameters row and the rows of its tax table.
  if (!read.First("SELECT CLASE_TIMP FROM PRF", {}, &found, &value)) return read.failure();
  if (!found) {
    causes->push_back("No existen parametros de retencion PRF");
  } else {
    const std::string tax_class(Clip(value));
    std::string rows;
    if (!read.First("SELECT COUNT(*) FROM TIM WHERE rtrim(CLASE) = ?", {tax_class}, &found, &rows))
      return read.failure();
    if (ReadWhole(rows) <= 0)
      causes->push_back("Tabla de impuestos sin filas para la clase " + tax_class + " (tabla TIM)");
  }

  // A company without employees yet (before its import) has nothing to
  // accumulate: its groupings may still be empty.
  std::string active;
  if (!read.First("SELECT COUNT(*) FROM EMP e WHERE " + std::string(kActive), {}, &found, &active))
    return read.failure();
  const bool has_employees = ReadWhole(active) > 0;

  // The policy context and its keys.
  const std::string context(Clip(plan.context));
  if (!read.First("SELECT CODIGO FROM CPT WHERE rtrim(CODIGO) = ?", {context}, &found, &value))
    return read.failure();
  if (!found) {
    causes->push_back("no existe el contexto de política " + context + " en CPT");
  } else {
    for (const RequiredKey& k : kRequiredKeys) {
      if (!read.First("SELECT VALOR FROM VARCPT WHERE rtrim(CONTEXTO) = ? AND CLAVE = ?",
                      {context, std::string(k.key)}, &found, &value))
        return read.failure();
      const std::string shown(Clip(value));
      if (!found || IsBlank(value)) {
        causes->push_back("falta la clave " + std::string(k.key) + " en el contexto " + context +
                          " (tabla VARCPT)");
        continue;
      }
      if (!k.grouping) {
        if (ReadWhole(value) <= 0)
          causes->push_back("la clave " + std::string(k.key) + " del contexto " + context +
                            " debe ser un número de meses mayor que 0: " + shown);
        continue;
      }
      if (!has_employees) continue;
      // A grouping code is read as a text of 4.
      const std::string code(Clip(shown.substr(0, 4)));
      std::string count;
      if (!read.First("SELECT COUNT(*) FROM AGRUPACION WHERE rtrim(AGRUPACION) = ?", {code}, &found,
                      &count))
        return read.failure();
      if (ReadWhole(count) <= 0)
        causes->push_back("la agrupación " + code + " (clave " + std::string(k.key) +
                          ") no tiene conceptos en AGRUPACION");
    }
  }

  // Employees hired after the window: the run cannot average them.
  std::vector<std::vector<std::string>> rows;
  if (!read.Rows("SELECT e.EMPLEADO FROM EMP e WHERE " + std::string(kActive) +
                     " AND e.F_ANTIGUEDAD > ? ORDER BY e.EMPLEADO",
                 {plan.to}, &rows))
    return read.failure();
  if (!rows.empty()) causes->push_back(EmployeesLine(rows, "ingresados después del " + plan.to));

  // Employees of the window without any payment in its last month: their
  // history is likely incomplete (a payroll not yet imported).
  const std::string last_month = plan.to.substr(0, 8) + "01";
  if (!read.Rows("SELECT e.EMPLEADO FROM EMP e WHERE " + std::string(kActive) +
                     " AND (e.F_ANTIGUEDAD IS NULL OR e.F_ANTIGUEDAD <= ?) AND NOT EXISTS "
                     "(SELECT 1 FROM ACUMULADO a WHERE rtrim(a.EMPLEADO) = rtrim(e.EMPLEADO) "
                     "AND a.FECHA >= ? AND a.FECHA <= ?) ORDER BY e.EMPLEADO",
                 {plan.to, last_month, plan.to}, &rows))
    return read.failure();
  if (!rows.empty())
    causes->push_back(EmployeesLine(
        rows, "sin pagos en el último mes del período (" + last_month + " a " + plan.to + ")"));
  return {};
}

}  // namespace srfsn::host
