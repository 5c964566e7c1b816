/*
 * Keeps proposed calculations in the SRFSN_CALCULO tables and reads them back for listing and
 * approval. NewCalculation numbers and inserts the header, StoreCalculationEmployee adds employees
 * under that number, and FinishCalculation writes the totals and supersedes earlier open
 * calculations. Those first and last steps begin and commit their own transaction, while the other
 * functions that write rows leave that to their caller. A turn row per calculation, owned through
 * a random token, keeps two approvals from working on the same calculation at once.
 */
#include "host/proposals/calculations.h"

#include <pwd.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

#include "host/db/schema.h"
#include "host/output/report_line.h"
#include "host/text/number.h"
#include "host/text/picture.h"
#include "host/text/text.h"

namespace srfsn::host {

namespace {

constexpr std::string_view kText = "TEXT";
constexpr std::string_view kInteger = "INTEGER";
constexpr std::string_view kReal = "REAL";
constexpr std::string_view kDate = "DATE";

// Built on the first call and shared from then on. EmployeeColumns takes the second table by its
// index, and the employee rows are bound and read by position, so a change of order here has to be
// made in StoreCalculationEmployee and LoadCalculationEmployees too.
const std::vector<SchemaTable>& CalculationTables() {
  static const std::vector<SchemaTable> tables = [] {
    std::vector<SchemaColumn> emp = {{"NUMERO", kInteger}, {"EMPLEADO", kText},
                                     {"ORDEN", kInteger},  {"CALCULADO", kInteger},
                                     {"ERR", kInteger},    {"MOTIVO", kText}};
    // The report's stored columns sit between MOTIVO and ESCRIBE_EMP, one text column for each
    // entry of a CalculationEmployee's fields.
    for (std::string_view column : ExportFieldColumns()) emp.push_back({column, kText});
    const std::vector<SchemaColumn> writes = {{"ESCRIBE_EMP", kInteger},
                                              {"PORC_RFTE_ANTES", kReal},
                                              {"PROCEDIMTO_ANTES", kText},
                                              {"PORC_RFTE_DESPUES", kReal},
                                              {"PROCEDIMTO_DESPUES", kText},
                                              {"ESCRIBE_EMV", kInteger},
                                              {"EMV_VARIABLE", kText},
                                              {"EMV_EXISTIA", kInteger},
                                              {"EMV_VALOR_ANTES", kText},
                                              {"EMV_DATO_ANTES", kText},
                                              {"EMV_VALOR_DESPUES", kText},
                                              {"EMV_DATO_DESPUES", kText},
                                              {"ESTADO", kText},
                                              {"MOTIVO_ESTADO", kText}};
    emp.insert(emp.end(), writes.begin(), writes.end());
    return std::vector<SchemaTable>{
        {"SRFSN_CALCULO",
         {{"NUMERO", kInteger},
          {"CREADO", kText},
          {"USUARIO", kText},
          {"CONTEXTO", kText},
          {"F_I", kDate},
          {"F_F", kDate},
          {"ANO", kText},
          {"FILTRO", kText},
          {"OPCIONES", kText},
          {"ESTADO", kText},
          {"MOTIVO", kText},
          {"SELECCIONADOS", kInteger},
          {"CALCULADOS", kInteger},
          {"NO_CALCULADOS", kInteger}},
         {"NUMERO"}},
        {"SRFSN_CALCULO_EMP", emp, {"NUMERO", "EMPLEADO"}},
        {"SRFSN_CALCULO_CIFRA",
         {{"NUMERO", kInteger},
          {"EMPLEADO", kText},
          {"ORDEN", kInteger},
          {"CLAVE", kText},
          {"VALOR", kText}},
         {"NUMERO", "EMPLEADO", "ORDEN"}},
        {"SRFSN_CALCULO_EVENTO",
         {{"NUMERO", kInteger},
          {"ORDEN", kInteger},
          {"MOMENTO", kText},
          {"USUARIO", kText},
          {"ACCION", kText},
          {"DETALLE", kText}},
         {"NUMERO", "ORDEN"}},
        {"SRFSN_CALCULO_TURNO",
         {{"NUMERO", kInteger},
          {"ACCION", kText},
          {"USUARIO", kText},
          {"DESDE", kText},
          {"VIGENTE", kText},
          {"TOKEN", kText}},
         {"NUMERO"}},
    };
  }();
  return tables;
}

// What failed, with the database's own words when it has any.
Failure Failed(SqlBackend& db, std::string_view what) {
  // Reads the database's last error, so it has to be called before another statement or a rollback
  // can replace that error.
  std::string why(what);
  const std::string& message = db.LastError().message;
  if (!message.empty()) why += ": " + message;
  return Failure{std::move(why)};
}

// A statement of the calculations that the database would not prepare.
Failure BadStatement(SqlBackend& db) {
  return Failed(db, "Error en la sentencia SQL de los cálculos");
}

// A text parameter where a blank text is stored as NULL (no reason given).
void BindTextOrNull(SqlStatement& st, int index, std::string_view text) {
  // TextOf reads the NULL back as a blank text, so a missing reason survives the round trip.
  if (text.empty())
    st.BindNull(index);
  else
    st.BindText(index, text);
}

// Prepares a statement; null when the database refuses it (BadStatement()
// says why).
std::unique_ptr<SqlStatement> Prepare(SqlBackend& db, const std::string& sql) {
  return db.Prepare(sql);
}

// Runs a statement without results.
Status Run(SqlBackend& db, SqlStatement& st, std::string_view what) {
  // A returned row counts as success too. The reset lets the caller bind and run the same
  // statement again, as the loop over the figures does.
  if (st.Next() == SqlStatement::Step::Error) return Failed(db, what);
  st.Reset();
  return {};
}

// Unlike BindTextOrNull, this stores a present but empty text as empty; only a missing value
// becomes NULL.
void BindOptionalText(SqlStatement& st, int n, const std::optional<std::string>& value) {
  if (value)
    st.BindText(n, *value);
  else
    st.BindNull(n);
}

void BindOptionalReal(SqlStatement& st, int n, const std::optional<double>& value) {
  // Infinity and NaN are stored as NULL, so they read back as missing.
  if (value && std::isfinite(*value))
    st.BindReal(n, *value);
  else
    st.BindNull(n);
}

std::optional<std::string> OptionalText(SqlStatement& st, int column) {
  if (st.IsNull(column)) return std::nullopt;
  // A value held as a real is spelled by RealText and not by the database, so the messages show
  // numbers in one way.
  if (st.Type(column) == SqlType::Real) return RealText(st.Real(column));
  return std::string(st.Text(column));
}

// NULL and an empty text both come back blank; callers that must tell them apart use OptionalText
// or IsNull.
std::string TextOf(SqlStatement& st, int column) {
  return OptionalText(st, column).value_or(std::string());
}

// A stored number as the run reads it: NULL, or a text that is no number,
// is missing.
std::optional<double> OptionalReal(SqlStatement& st, int column) {
  switch (st.Type(column)) {
    case SqlType::Integer:
    case SqlType::Real: {
      const double v = st.Real(column);
      if (!std::isfinite(v)) return std::nullopt;
      return v;
    }
    case SqlType::Text:
      // A text such as "12.5" counts as a number here, while StoredReal below refuses it.
      if (IsNumberText(st.Text(column))) return ReadReal(st.Text(column));
      return std::nullopt;
    case SqlType::Null:
    case SqlType::Blob:
      break;
  }
  return std::nullopt;
}

// A stored value as a message shows it: NULL, or the value quoted.
std::string Stored(SqlStatement& st, int column) {
  const std::optional<std::string> v = OptionalText(st, column);
  return v ? "'" + *v + "'" : "NULL";
}

// A stored figure that the approval may write: a finite number, never NULL
// and never a text (not even one that reads as a number).
std::optional<double> StoredReal(SqlStatement& st, int column) {
  // The type is tested before the value, because a text could otherwise be converted to a number
  // without notice.
  if (st.Type(column) != SqlType::Integer && st.Type(column) != SqlType::Real) return std::nullopt;
  const double v = st.Real(column);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::string DateText(SqlStatement& st, int column) {
  // PostgreSQL gives a DATE as ISO text; SQLite holds the ISO text itself.
  return TextOf(st, column);
}

// The order is shared: NewCalculation binds these 14 columns as parameters 1 to 14, and
// ReadCalculation reads them as columns 0 to 13.
constexpr const char* kCalculationColumns =
    "NUMERO, CREADO, USUARIO, CONTEXTO, F_I, F_F, ANO, FILTRO, OPCIONES, ESTADO, MOTIVO, "
    "SELECCIONADOS, CALCULADOS, NO_CALCULADOS";

void ReadCalculation(SqlStatement& st, Calculation* c) {
  c->numero = st.Int(0);
  c->creado = TextOf(st, 1);
  c->usuario = TextOf(st, 2);
  c->contexto = TextOf(st, 3);
  c->f_i = DateText(st, 4);
  c->f_f = DateText(st, 5);
  c->ano = TextOf(st, 6);
  c->filtro = TextOf(st, 7);
  c->opciones = TextOf(st, 8);
  c->estado = TextOf(st, 9);
  c->motivo = TextOf(st, 10);
  c->seleccionados = st.Int(11);
  c->calculados = st.Int(12);
  c->no_calculados = st.Int(13);
}

// The columns of SRFSN_CALCULO_EMP in table order.
std::vector<std::string_view> EmployeeColumns() {
  // Index 1 is SRFSN_CALCULO_EMP in CalculationTables().
  std::vector<std::string_view> names;
  for (const SchemaColumn& c : CalculationTables()[1].columns) names.push_back(c.name);
  return names;
}

std::string Joined(const std::vector<std::string_view>& names) {
  std::string s;
  for (std::string_view n : names) {
    if (!s.empty()) s += ", ";
    s += n;
  }
  return s;
}

}  // namespace

// Keeps the report's order and skips the columns without a store name. Entry i names fields[i] of
// an employee, so the number of names must equal the size of that array, or the parameters bound
// after the fields would shift.
const std::vector<std::string_view>& ExportFieldColumns() {
  static const std::vector<std::string_view> columns = [] {
    std::vector<std::string_view> names;
    for (const ReportColumn& column : ReportColumns()) {
      if (!column.store.empty()) names.push_back(column.store);
    }
    return names;
  }();
  return columns;
}

Status CreateCalculationTables(SqlBackend& db) {
  return CreateTablesOf(db, CalculationTables());
}

// The header and its first event are committed together. calc->numero is filled in before the
// insert, so it stands for a stored calculation only when the returned status is ok.
Status NewCalculation(SqlBackend& db, Calculation* calc) {
  if (!db.Begin()) return Failed(db, "No se pudo iniciar la transacción del cálculo");
  // The message is built before the rollback, which could replace the database's last error.
  auto fail = [&](std::string_view what) {
    Failure failed = Failed(db, what);
    db.Rollback();
    return Status(std::move(failed));
  };
  {
    // COALESCE turns the NULL of an empty table into 0, so the first calculation gets number 1;
    // after a highest number of 7 the next is 8. The block releases the query before the insert is
    // prepared.
    auto next = Prepare(db, "SELECT COALESCE(MAX(NUMERO), 0) FROM SRFSN_CALCULO");
    if (next == nullptr) return fail("Error en la sentencia SQL de los cálculos");
    if (next->Next() != SqlStatement::Step::Row) return fail("No se pudo numerar el cálculo");
    calc->numero = next->Int(0) + 1;
  }
  auto add = Prepare(db, std::string("INSERT INTO SRFSN_CALCULO (") + kCalculationColumns +
                             ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (add == nullptr) return fail("Error en la sentencia SQL de los cálculos");
  add->BindInt(1, calc->numero);
  add->BindText(2, calc->creado);
  add->BindText(3, calc->usuario);
  add->BindText(4, calc->contexto);
  add->BindText(5, calc->f_i);
  add->BindText(6, calc->f_f);
  add->BindText(7, calc->ano);
  add->BindText(8, calc->filtro);
  add->BindText(9, calc->opciones);
  // A new row starts as proposed, without a reason and with zero counts, whatever calc holds in
  // those members; FinishCalculation writes the real ones.
  add->BindText(10, kCalcProposed);
  add->BindNull(11);
  add->BindInt(12, 0);
  add->BindInt(13, 0);
  add->BindInt(14, 0);
  if (add->Next() == SqlStatement::Step::Error) return fail("No se pudo guardar el cálculo");
  // Releases the finished insert before the event is added and the transaction is committed.
  add.reset();
  // The event names somebody even when the calculation has no user; the header row keeps the
  // blank.
  const std::string who = IsBlank(calc->usuario) ? LoginName() : calc->usuario;
  if (Status added =
          AddCalculationEvent(db, {calc->numero, UtcNow(), who, std::string(kEventProposed), ""});
      !added) {
    // AddCalculationEvent has already put its failure into words, so that status is returned as it
    // is.
    db.Rollback();
    return added;
  }
  if (!db.Commit()) return fail("No se pudo guardar el cálculo");
  // Set after the commit, so the caller's copy does not claim a state that was not stored.
  calc->estado = std::string(kCalcProposed);
  return {};
}

// The final state, the counts and the marking of replaced calculations go into one transaction, so
// a failure in one of them undoes the others.
Status FinishCalculation(SqlBackend& db, const Calculation& calc) {
  if (!db.Begin()) return Failed(db, "No se pudo iniciar la transacción del cálculo");
  auto fail = [&](std::string_view what) {
    Failure failed = Failed(db, what);
    db.Rollback();
    return Status(std::move(failed));
  };
  {
    auto st = Prepare(db,
                      "UPDATE SRFSN_CALCULO SET ESTADO = ?, MOTIVO = ?, SELECCIONADOS = ?, "
                      "CALCULADOS = ?, NO_CALCULADOS = ? WHERE NUMERO = ?");
    if (st == nullptr) return fail("Error en la sentencia SQL de los cálculos");
    st->BindText(1, calc.estado);
    BindTextOrNull(*st, 2, calc.motivo);
    st->BindInt(3, calc.seleccionados);
    st->BindInt(4, calc.calculados);
    st->BindInt(5, calc.no_calculados);
    st->BindInt(6, calc.numero);
    if (!Run(db, *st, "No se pudo cerrar el cálculo").ok()) return fail("No se pudo cerrar");
  }
  // A calculation that closes in another state leaves the earlier open ones as they are.
  if (calc.estado == kCalcProposed) {
    // The earlier open calculations of the same period and context.
    std::vector<std::int64_t> superseded;
    {
      // The numbers are collected first and the query is released at the end of its block, so the
      // updates below do not change the table while it is being read.
      auto st = Prepare(db,
                        "SELECT NUMERO, F_I, F_F, CONTEXTO FROM SRFSN_CALCULO WHERE NUMERO < ? "
                        "AND ESTADO IN ('propuesto', 'aprobado en parte') ORDER BY NUMERO");
      if (st == nullptr) return fail("Error en la sentencia SQL de los cálculos");
      st->BindInt(1, calc.numero);
      for (;;) {
        const SqlStatement::Step step = st->Next();
        if (step == SqlStatement::Step::Error) return fail("No se pudieron leer los cálculos");
        if (step == SqlStatement::Step::Done) break;
        // Compared here and not in SQL because a NULL context reads as blank and so matches a
        // blank one, which an SQL equality would not do. The dates are compared as text and need
        // the same spelling on both sides.
        if (DateText(*st, 1) == calc.f_i && DateText(*st, 2) == calc.f_f &&
            TextOf(*st, 3) == calc.contexto)
          superseded.push_back(st->Int(0));
      }
    }
    for (std::int64_t n : superseded) {
      // Runs inside the transaction opened above and changes the header alone; the employees of
      // the replaced calculation keep their own states.
      if (!SetCalculationState(db, n, kCalcSuperseded,
                               "Reemplazado por el cálculo " + std::to_string(calc.numero))
               .ok())
        return fail("No se pudo marcar el cálculo reemplazado");
    }
  }
  if (!db.Commit()) return fail("No se pudo cerrar el cálculo");
  return {};
}

// Inserts one employee row and then a row per figure without a transaction of its own, so the
// caller needs one open if a failure halfway must leave nothing behind.
Status StoreCalculationEmployee(SqlBackend& db, std::int64_t numero, const CalculationEmployee& e) {
  const std::vector<std::string_view> columns = EmployeeColumns();
  std::string marks;
  // One mark per table column: three columns would give "?, ?, ?".
  for (std::size_t i = 0; i < columns.size(); ++i) marks += i == 0 ? "?" : ", ?";
  auto st =
      Prepare(db, "INSERT INTO SRFSN_CALCULO_EMP (" + Joined(columns) + ") VALUES (" + marks + ")");
  if (st == nullptr) return BadStatement(db);
  // n is the last parameter bound, and the values follow the table's column order. Both sides of
  // each branch below must bind the same number of parameters, or what follows lands in the wrong
  // columns.
  int n = 0;
  st->BindInt(++n, numero);
  st->BindText(++n, e.empleado);
  st->BindInt(++n, e.orden);
  st->BindInt(++n, e.calculado ? 1 : 0);
  st->BindInt(++n, e.err);
  BindOptionalText(*st, ++n, e.motivo.empty() ? std::nullopt : std::optional(e.motivo));
  for (const std::optional<std::string>& field : e.fields) BindOptionalText(*st, ++n, field);
  st->BindInt(++n, e.escribe_emp ? 1 : 0);
  BindOptionalReal(*st, ++n, e.porc_antes);
  BindOptionalText(*st, ++n, e.proc_antes);
  // The values from before are stored in either case; those from after exist only when EMP is
  // written.
  if (e.escribe_emp) {
    BindOptionalReal(*st, ++n, e.porc_despues);
    st->BindText(++n, e.proc_despues);
  } else {
    st->BindNull(++n);
    st->BindNull(++n);
  }
  st->BindInt(++n, e.escribe_emv ? 1 : 0);
  if (e.escribe_emv) {
    st->BindText(++n, e.emv_variable);
    st->BindInt(++n, e.emv_existia ? 1 : 0);
    BindOptionalText(*st, ++n, e.emv_valor_antes);
    BindOptionalText(*st, ++n, e.emv_dato_antes);
    st->BindText(++n, e.emv_valor_despues);
    st->BindText(++n, e.emv_dato_despues);
  } else {
    // Covers the six columns from EMV_VARIABLE to EMV_DATO_DESPUES, the same six that the other
    // branch binds.
    for (int k = 0; k < 6; ++k) st->BindNull(++n);
  }
  st->BindText(++n, e.estado);
  BindOptionalText(*st, ++n,
                   e.motivo_estado.empty() ? std::nullopt : std::optional(e.motivo_estado));
  if (Status ran = Run(db, *st, "No se pudo guardar el empleado del cálculo"); !ran) return ran;

  auto figure = Prepare(db,
                        "INSERT INTO SRFSN_CALCULO_CIFRA (NUMERO, EMPLEADO, ORDEN, CLAVE, VALOR) "
                        "VALUES (?, ?, ?, ?, ?)");
  if (figure == nullptr) return BadStatement(db);
  // Figures are numbered from 1 in the order the run gave them. The approval compares them by
  // position, so this order is part of what is stored.
  std::int64_t order = 0;
  for (const auto& [key, value] : e.figures) {
    figure->BindInt(1, numero);
    figure->BindText(2, e.empleado);
    figure->BindInt(3, ++order);
    figure->BindText(4, key);
    figure->BindText(5, value);
    if (Status ran = Run(db, *figure, "No se pudieron guardar las cifras del empleado"); !ran)
      return ran;
  }
  return {};
}

Status ListCalculations(SqlBackend& db, std::vector<Calculation>* out) {
  out->clear();
  auto st = Prepare(db, std::string("SELECT ") + kCalculationColumns +
                            " FROM SRFSN_CALCULO ORDER BY NUMERO DESC");
  if (st == nullptr) return BadStatement(db);
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error) return Failed(db, "No se pudieron leer los cálculos");
    if (step == SqlStatement::Step::Done) return {};
    // The entry is added first and filled in place, which saves a copy.
    out->emplace_back();
    ReadCalculation(*st, &out->back());
  }
}

Status LoadCalculation(SqlBackend& db, std::int64_t numero, Calculation* out) {
  auto st = Prepare(
      db, std::string("SELECT ") + kCalculationColumns + " FROM SRFSN_CALCULO WHERE NUMERO = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindInt(1, numero);
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Error) return Failed(db, "No se pudo leer el cálculo");
  // An unknown number gives a failure with a blank reason, which sets it apart from a read error;
  // *out is left untouched.
  if (step == SqlStatement::Step::Done) return Failure{""};
  ReadCalculation(*st, out);
  return {};
}

// Reads the rows by position and checks what an approval would write. A bad value does not stop
// the loading: it is noted in bad_stored, and the approval refuses that employee with it.
Status LoadCalculationEmployees(SqlBackend& db, std::int64_t numero,
                                std::vector<CalculationEmployee>* out) {
  out->clear();
  const std::vector<std::string_view> columns = EmployeeColumns();
  auto st = Prepare(db, "SELECT " + Joined(columns) +
                            " FROM SRFSN_CALCULO_EMP WHERE NUMERO = ? ORDER BY ORDEN, EMPLEADO");
  if (st == nullptr) return BadStatement(db);
  st->BindInt(1, numero);
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error)
      return Failed(db, "No se pudieron leer los empleados del cálculo");
    if (step == SqlStatement::Step::Done) return {};
    CalculationEmployee e;
    // The first stored value that cannot be what it stands for.
    auto bad = [&](std::string_view column, const std::string& what) {
      // Later problems are dropped, so the message names the leftmost bad column that was checked.
      if (e.bad_stored.empty()) e.bad_stored = std::string(column) + " " + what;
    };
    auto flag = [&](int column, std::string_view name) {
      // A stored 2, a text or a NULL is noted as bad and then read as false, since only 1 counts
      // as true.
      if (st->Type(column) != SqlType::Integer || (st->Int(column) != 0 && st->Int(column) != 1))
        bad(name, "no es 0 ni 1: " + Stored(*st, column));
      return st->Int(column) == 1;
    };
    // Column 0 is NUMERO, which the caller already knows.
    int c = 1;
    e.empleado = TextOf(*st, c++);
    e.orden = st->Int(c++);
    e.calculado = st->Int(c++) != 0;
    e.err = st->Int(c++);
    e.motivo = TextOf(*st, c++);
    for (std::size_t i = 0; i < e.fields.size(); ++i) {
      e.fields[i] = OptionalText(*st, c);
      // An employee who was not calculated may have NULL fields; for a calculated one they mean
      // damaged data.
      if (e.calculado && !e.fields[i]) bad(ExportFieldColumns()[i], "es NULL");
      ++c;
    }
    // flag() is skipped for an employee who was not calculated, so c is moved on in its own
    // statement and not inside the call.
    e.escribe_emp = e.calculado && flag(c, "ESCRIBE_EMP");
    ++c;
    e.porc_antes = OptionalReal(*st, c++);
    e.proc_antes = OptionalText(*st, c++);
    if (e.escribe_emp) {
      // c stands at PORC_RFTE_DESPUES and c + 1 at PROCEDIMTO_DESPUES; neither is consumed here,
      // so that both can also be shown in a message.
      const std::optional<double> porc = StoredReal(*st, c);
      if (!porc)
        bad("PORC_RFTE_DESPUES", "no es un número: " + Stored(*st, c));
      else if (*porc < 0 || *porc > 100)
        bad("PORC_RFTE_DESPUES", "está fuera de 0 a 100: " + RealText(*porc));
      // The 0 only fills the member: bad_stored is already set by then, and Compare refuses the
      // employee before it looks at the percentage.
      e.porc_despues = porc.value_or(0);
      if (st->IsNull(c + 1)) bad("PROCEDIMTO_DESPUES", "es NULL");
    }
    // Steps over both columns whether or not they were checked, which leaves PROCEDIMTO_DESPUES at
    // c - 1.
    c += 2;
    e.proc_despues = TextOf(*st, c - 1);
    e.escribe_emv = e.calculado && flag(c, "ESCRIBE_EMV");
    ++c;
    e.emv_variable = TextOf(*st, c++);
    // Checked only when the variable is written, because StoreCalculationEmployee stores NULL here
    // otherwise.
    e.emv_existia = e.escribe_emv && flag(c, "EMV_EXISTIA");
    ++c;
    e.emv_valor_antes = OptionalText(*st, c++);
    e.emv_dato_antes = OptionalText(*st, c++);
    if (e.escribe_emv) {
      if (IsBlank(e.emv_variable)) bad("EMV_VARIABLE", "está en blanco");
      // The value is kept as text, but it must read as a number; NULL is tested on its own because
      // TextOf would turn it into a blank.
      if (st->IsNull(c) || !IsNumberText(TextOf(*st, c)))
        bad("EMV_VALOR_DESPUES", "no es un número: " + Stored(*st, c));
      if (st->IsNull(c + 1)) bad("EMV_DATO_DESPUES", "es NULL");
    }
    e.emv_valor_despues = TextOf(*st, c++);
    e.emv_dato_despues = TextOf(*st, c++);
    e.estado = TextOf(*st, c++);
    e.motivo_estado = TextOf(*st, c++);
    out->push_back(std::move(e));
  }
}

std::optional<double> PercentBefore(const CalculationEmployee& e) {
  return e.porc_antes;
}

// Without a write to EMP the percentage stays what it was: with 40 before and no write, the answer
// is 40, and it is missing when the earlier one was.
std::optional<double> PercentAfter(const CalculationEmployee& e) {
  if (e.escribe_emp) return e.porc_despues;
  return e.porc_antes;
}

// Lists the calculations the employee appears in, oldest number first. Trailing blanks of the
// stored code are ignored, and the code asked for is clipped to match.
Status LoadEmployeeHistory(SqlBackend& db, std::string_view empleado,
                           std::vector<EmployeeHistoryEntry>* out) {
  out->clear();
  auto st = Prepare(db,
                    "SELECT C.NUMERO, C.F_I, C.F_F, C.ESTADO, E.ESTADO, E.MOTIVO, "
                    "E.MOTIVO_ESTADO, E.CALCULADO, E.ESCRIBE_EMP, E.PORC_RFTE_ANTES, "
                    "E.PORC_RFTE_DESPUES FROM SRFSN_CALCULO_EMP E JOIN SRFSN_CALCULO C ON "
                    "C.NUMERO = E.NUMERO WHERE RTRIM(E.EMPLEADO) = ? ORDER BY C.NUMERO");
  if (st == nullptr) return BadStatement(db);
  st->BindText(1, Clip(empleado));
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error)
      return Failed(db, "No se pudo leer la historia del empleado");
    if (step == SqlStatement::Step::Done) return {};
    EmployeeHistoryEntry h;
    h.numero = st->Int(0);
    h.f_i = DateText(*st, 1);
    h.f_f = DateText(*st, 2);
    h.estado_calculo = TextOf(*st, 3);
    h.estado = TextOf(*st, 4);
    const std::string motivo = TextOf(*st, 5), motivo_estado = TextOf(*st, 6);
    // The reason for the employee's state takes precedence over the reason from the calculation.
    h.motivo = !motivo_estado.empty() ? motivo_estado : motivo;
    // Follows the same rule as PercentAfter, here on the raw columns: without a calculated EMP
    // write, the percentage after is the one before.
    const bool writes = st->Int(7) != 0 && st->Int(8) == 1;
    h.porc_antes = OptionalReal(*st, 9);
    h.porc_despues = writes ? OptionalReal(*st, 10) : h.porc_antes;
    out->push_back(std::move(h));
  }
}

// A blank reason clears the earlier one. A number without a row changes nothing and still returns
// ok.
Status SetCalculationState(SqlBackend& db, std::int64_t numero, std::string_view estado,
                           std::string_view motivo) {
  auto st = Prepare(db, "UPDATE SRFSN_CALCULO SET ESTADO = ?, MOTIVO = ? WHERE NUMERO = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindText(1, estado);
  BindTextOrNull(*st, 2, motivo);
  st->BindInt(3, numero);
  return Run(db, *st, "No se pudo cambiar el estado del cálculo");
}

// The order matters because the approval compares the figures by position. The code is matched
// exactly as given, so pass it as it was stored.
Status LoadCalculationFigures(SqlBackend& db, std::int64_t numero, std::string_view empleado,
                              std::vector<std::pair<std::string, std::string>>* out) {
  out->clear();
  auto st = Prepare(db,
                    "SELECT CLAVE, VALOR FROM SRFSN_CALCULO_CIFRA WHERE NUMERO = ? AND "
                    "EMPLEADO = ? ORDER BY ORDEN");
  if (st == nullptr) return BadStatement(db);
  st->BindInt(1, numero);
  st->BindText(2, empleado);
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error)
      return Failed(db, "No se pudieron leer las cifras del empleado");
    if (step == SqlStatement::Step::Done) return {};
    // A figure edited to NULL never equals a figure of the run.
    out->emplace_back(TextOf(*st, 0), st->IsNull(1) ? std::string("\x01NULL") : TextOf(*st, 1));
  }
}

// The current state is part of the condition, so the update goes through only while the employee
// is still in the state given as from. Otherwise no row changes, *moved stays false and the status
// is still ok; callers have to look at both.
Status MoveEmployeeState(SqlBackend& db, std::int64_t numero, std::string_view empleado,
                         std::string_view from, std::string_view to, std::string_view motivo,
                         bool* moved) {
  *moved = false;
  auto st = Prepare(db,
                    "UPDATE SRFSN_CALCULO_EMP SET ESTADO = ?, MOTIVO_ESTADO = ? WHERE NUMERO = ? "
                    "AND EMPLEADO = ? AND ESTADO = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindText(1, to);
  BindTextOrNull(*st, 2, motivo);
  st->BindInt(3, numero);
  st->BindText(4, empleado);
  st->BindText(5, from);
  if (Status ran = Run(db, *st, "No se pudo cambiar el estado del empleado"); !ran) return ran;
  *moved = db.Changes() == 1;
  return {};
}

Status AddCalculationEvent(SqlBackend& db, const CalculationEvent& event) {
  // The next position is worked out inside the insert: after events 1 to 3 the new one gets 4, and
  // the first one gets 1 because MAX is NULL on no rows. The calculation's number is bound twice,
  // as the value to store and as the filter.
  auto st = Prepare(db,
                    "INSERT INTO SRFSN_CALCULO_EVENTO (NUMERO, ORDEN, MOMENTO, USUARIO, ACCION, "
                    "DETALLE) SELECT ?, COALESCE(MAX(ORDEN), 0) + 1, ?, ?, ?, ? FROM "
                    "SRFSN_CALCULO_EVENTO WHERE NUMERO = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindInt(1, event.numero);
  st->BindText(2, event.momento);
  st->BindText(3, event.usuario);
  st->BindText(4, event.accion);
  st->BindText(5, event.detalle);
  st->BindInt(6, event.numero);
  return Run(db, *st, "No se pudo guardar el evento del cálculo");
}

Status LoadCalculationEvents(SqlBackend& db, std::int64_t numero,
                             std::vector<CalculationEvent>* out) {
  out->clear();
  auto st = Prepare(db,
                    "SELECT MOMENTO, USUARIO, ACCION, DETALLE FROM SRFSN_CALCULO_EVENTO WHERE "
                    "NUMERO = ? ORDER BY ORDEN");
  if (st == nullptr) return BadStatement(db);
  st->BindInt(1, numero);
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error)
      return Failed(db, "No se pudieron leer los eventos del cálculo");
    if (step == SqlStatement::Step::Done) return {};
    out->push_back({numero, TextOf(*st, 0), TextOf(*st, 1), TextOf(*st, 2), TextOf(*st, 3)});
  }
}

namespace {

// A token that no other holder of a turn has: 128 random bits in hex.
std::string NewToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Eight hex digits and the closing zero. The padding keeps the parts equally long: 0x2a
    // becomes "0000002a", and four parts make 32 characters.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

// The turn row of the calculation, when there is one.
Status ReadTurn(SqlBackend& db, std::int64_t numero, std::optional<CalculationTurn>* out) {
  // With no turn row the result stays empty and the status is ok, so a free turn is not mistaken
  // for an error.
  out->reset();
  auto st = Prepare(db,
                    "SELECT ACCION, USUARIO, DESDE, VIGENTE, TOKEN FROM SRFSN_CALCULO_TURNO "
                    "WHERE NUMERO = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindInt(1, numero);
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Error) return Failed(db, "No se pudo leer el turno");
  if (step == SqlStatement::Step::Row)
    *out = CalculationTurn{numero,         TextOf(*st, 0), TextOf(*st, 1),
                           TextOf(*st, 2), TextOf(*st, 3), TextOf(*st, 4)};
  return {};
}

}  // namespace

// The caller fills in the number, the action and the user; the token and the times are set here.
// On Busy, *holder is the approval that has the turn. On Taken, it is the expired one that was
// replaced, or blank when the turn was free.
Result<TurnTaken> TakeCalculationTurn(SqlBackend& db, CalculationTurn* mine,
                                      CalculationTurn* holder) {
  mine->token = NewToken();
  *holder = CalculationTurn{};
  // Another approval may take or give back the turn between the reads and
  // the writes: each write says whether it went through, and a lost race
  // is looked at again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Taken anew on each attempt, so a turn won after a lost race does not start with an old time.
    mine->desde = mine->vigente = UtcNow();
    std::optional<CalculationTurn> now;
    if (Status read = ReadTurn(db, mine->numero, &now); !read) return Failure{read.why()};
    std::unique_ptr<SqlStatement> st;
    if (!now) {
      // When another approval inserts its row first, this one changes no row instead of failing,
      // and the loop reads the turn again.
      st = Prepare(db,
                   "INSERT INTO SRFSN_CALCULO_TURNO (ACCION, USUARIO, DESDE, VIGENTE, TOKEN, "
                   "NUMERO) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
    } else if (now->vigente >= UtcNow(kTurnExpirySeconds)) {
      *holder = *now;
      // The times are compared as text, which works because UtcNow writes them at a fixed width.
      // If the expiry were 60 seconds, then at 10:05:00 a turn renewed at 10:04:30 would be busy
      // and one from 10:03:59 could be replaced.
      return TurnTaken::Busy;
    } else {
      // Left behind by an approval that ended without giving it back.
      st = Prepare(db,
                   "UPDATE SRFSN_CALCULO_TURNO SET ACCION = ?, USUARIO = ?, DESDE = ?, "
                   "VIGENTE = ?, TOKEN = ? WHERE NUMERO = ? AND TOKEN = ?");
    }
    if (st == nullptr) return BadStatement(db);
    // Both statements take their first six parameters in the same order, which is why the insert
    // names NUMERO last.
    st->BindText(1, mine->accion);
    st->BindText(2, mine->usuario);
    st->BindText(3, mine->desde);
    st->BindText(4, mine->vigente);
    st->BindText(5, mine->token);
    st->BindInt(6, mine->numero);
    // Only the update has a seventh parameter: the token that was read. If another approval has
    // replaced the turn since then, no row matches.
    if (now) st->BindText(7, now->token);
    if (Status ran = Run(db, *st, "No se pudo tomar el turno del cálculo"); !ran)
      return Failure{ran.why()};
    if (db.Changes() == 1) {
      if (now) *holder = *now;
      return TurnTaken::Taken;
    }
  }
  // Five attempts in a row were lost, so it gives up instead of looping on.
  return Failure{"otra aprobación toma y devuelve el turno sin parar"};
}

// Renews the time and proves ownership in one update: if the token is no longer in the row,
// nothing changes and *held stays false. That is not an error, so callers must check *held as well
// as the status.
Status HoldCalculationTurn(SqlBackend& db, const CalculationTurn& mine, bool* held) {
  *held = false;
  auto st =
      Prepare(db, "UPDATE SRFSN_CALCULO_TURNO SET VIGENTE = ? WHERE NUMERO = ? AND TOKEN = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindText(1, UtcNow());
  st->BindInt(2, mine.numero);
  st->BindText(3, mine.token);
  if (Status ran = Run(db, *st, "No se pudo renovar el turno del cálculo"); !ran) return ran;
  *held = db.Changes() == 1;
  return {};
}

Status LoadCalculationTurn(SqlBackend& db, std::int64_t numero,
                           std::optional<CalculationTurn>* out) {
  return ReadTurn(db, numero, out);
}

// The token in the condition keeps an approval that lost its turn from deleting the row of the one
// that took it. Releasing a turn that is already gone returns ok.
Status ReleaseCalculationTurn(SqlBackend& db, const CalculationTurn& mine) {
  auto st = Prepare(db, "DELETE FROM SRFSN_CALCULO_TURNO WHERE NUMERO = ? AND TOKEN = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindInt(1, mine.numero);
  st->BindText(2, mine.token);
  return Run(db, *st, "No se pudo devolver el turno del cálculo");
}

// UTC at a fixed width with leading zeros, so comparing two of these texts compares the times.
// With seconds_ago at 90, a clock at 10:00:00 gives 09:58:30.
std::string UtcNow(int seconds_ago) {
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - seconds_ago;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Tries the login session first, then the account of the effective user, and last the USER
// variable. A process without a terminal may have no login name, hence the fallbacks; the result
// is blank when none of them has one.
std::string LoginName() {
  if (const char* login = getlogin(); login != nullptr && *login != '\0') return login;
  if (const passwd* account = getpwuid(geteuid());
      account != nullptr && account->pw_name != nullptr && *account->pw_name != '\0')
    return account->pw_name;
  if (const char* user = std::getenv("USER"); user != nullptr) return user;
  return {};
}

// A missing employee is not an error: the status is ok and found stays false. A row with a NULL
// percentage has found true and no value, and the approval tells these two cases apart.
Status ReadEmpNow(SqlBackend& db, std::string_view empleado, EmpNow* out) {
  *out = EmpNow{};
  auto st = Prepare(db, "SELECT PORC_RFTE, PROCEDIMTO FROM EMP WHERE EMPLEADO = ?");
  if (st == nullptr) return BadStatement(db);
  st->BindText(1, empleado);
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Error) return Failed(db, "Error al leer EMP");
  if (step == SqlStatement::Step::Row) {
    out->found = true;
    out->porc_rfte = OptionalReal(*st, 0);
    out->procedimto = OptionalText(*st, 1);
  }
  return {};
}

Status ReadEmvNow(SqlBackend& db, std::string_view empleado, std::string_view variable,
                  EmvNow* out) {
  *out = EmvNow{};
  auto st = Prepare(db, "SELECT VALOR, DATO_EMP FROM EMV WHERE " + db.CodeEquals("EMPLEADO") +
                            " AND " + db.CodeEquals("VARIABLE"));
  if (st == nullptr) return BadStatement(db);
  // The inner BindCode runs first and returns the index at which the variable's parameters begin,
  // so the order of the two conditions in the query must stay the same.
  db.BindCode(*st, db.BindCode(*st, 1, empleado), variable);
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Error) return Failed(db, "Error al leer EMV");
  if (step == SqlStatement::Step::Row) {
    out->found = true;
    out->valor = OptionalText(*st, 0);
    out->dato_emp = OptionalText(*st, 1);
  }
  return {};
}

// Compares the bits and not the values, so the smallest rounding difference counts: 0.1 + 0.2 is
// not the same as 0.3, and 0.0 differs from -0.0. Two missing values are the same, one missing
// value is not.
bool SameReal(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return !a && !b;
  return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

}  // namespace srfsn::host
