// Calculations kept for review: listing, approval employee by employee,
// rejection, and the spreadsheet export (CSV and XLSX).
#include "app/session/calc_commands.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "app/session/run_session.h"
#include "host/db/open_database.h"
#include "host/db/schema.h"
#include "host/db/sql_data_files.h"
#include "host/db/write_access.h"
#include "host/payroll/records.h"
#include "host/platform/headless_platform.h"
#include "host/proposals/approval_files.h"
#include "host/proposals/calculations.h"
#include "host/proposals/explanation.h"
#include "host/text/date.h"
#include "host/text/number.h"
#include "host/text/picture.h"
#include "host/text/text.h"

namespace srfsn::app {

namespace {

int Fail(std::ostream& err, const std::string& message, int code = kCannotStart) {
  err << "srfsn: " << message << "\n";
  return code;
}

// The database with srfsn's calculation tables (created when missing),
// for the commands that write them; refused when the connection cannot
// make the writes (company: an approval's writes to EMP and EMV too).
std::unique_ptr<host::SqlBackend> OpenWithCalculations(const std::string& db, std::ostream& err,
                                                       bool company = false) {
  auto opened = host::OpenDatabase(db);
  if (!opened) {
    Fail(err, opened.why());
    return nullptr;
  }
  std::unique_ptr<host::SqlBackend> backend = std::move(*opened);
  host::WriteNeeds needs;
  needs.company = company;
  needs.calculations = true;
  needs.reads_company = company;
  needs.turn = true;
  if (const host::Status refusal = host::WriteRefusal(*backend, host::ShownDatabase(db), needs);
      !refusal) {
    Fail(err, refusal.why());
    return nullptr;
  }
  if (const host::Status made = host::CreateCalculationTables(*backend); !made) {
    Fail(err, "no se pudieron crear las tablas de los cálculos: " + made.why());
    return nullptr;
  }
  return backend;
}

// The database only to read its calculations (`calcs`, `export`): nothing
// is created, so that a standby or a role that may only read can list and
// export them.  *kept is false when the database has never kept one.
std::unique_ptr<host::SqlBackend> OpenCalculationsToRead(const std::string& db, bool* kept,
                                                         std::ostream& err) {
  auto opened = host::OpenToRead(db);
  if (!opened) {
    Fail(err, opened.why());
    return nullptr;
  }
  const host::Result<bool> exists = host::TableExists(**opened, "SRFSN_CALCULO");
  if (!exists) {
    Fail(err, exists.why());
    return nullptr;
  }
  *kept = *exists;
  return std::move(*opened);
}

bool IsOpen(const host::Calculation& c) {
  return c.estado == host::kCalcProposed || c.estado == host::kCalcPartlyApproved;
}

// The calculation, when it exists; otherwise the message has been given.
std::optional<host::Calculation> Load(host::SqlBackend& db, std::int64_t numero,
                                      std::ostream& err) {
  host::Calculation calc;
  const host::Status read = host::LoadCalculation(db, numero, &calc);
  if (read) return calc;
  if (read.why().empty())
    Fail(err, "no existe el cálculo " + std::to_string(numero));
  else
    Fail(err, "no se pudo leer el cálculo " + std::to_string(numero) + ": " + read.why());
  return std::nullopt;
}

// What one approval did.
struct Approval {
  int written = 0;    // employees whose figures were written
  int unchanged = 0;  // approved with nothing to write (the policy forbids their update)
  int emp_rows = 0;   // EMP rows written
  int emv_rows = 0;   // EMV rows added or updated
  int refused = 0;    // employees refused, each with its reason
  int failed = 0;     // employees whose writes failed (nothing of them kept)
};

// Why an employee named on the command line cannot be approved; blank when
// it can.
std::string NotApprovable(const host::CalculationEmployee& e) {
  if (e.estado == host::kEmpProposed) return {};
  if (e.estado == host::kEmpApproved) return "ya fue aprobado";
  if (e.estado == host::kEmpNotComputed)
    return "no fue calculado: " + (e.motivo.empty() ? e.estado : e.motivo);
  return "está " + e.estado + (e.motivo_estado.empty() ? "" : ": " + e.motivo_estado);
}

// The work in a transaction of its own, committed when it succeeds and
// rolled back otherwise; a failure without words of its own takes the
// database's.
host::Status InTransaction(host::SqlBackend& db, const std::function<host::Status()>& work) {
  if (!db.Begin()) return host::Failure{db.LastError().message};
  host::Status done = work();
  if (done && !db.Commit()) done = host::Failure{""};
  if (!done) {
    std::string why = done.why().empty() ? db.LastError().message : done.why();
    db.Rollback();
    return host::Failure{std::move(why)};
  }
  return {};
}

// The person who approves or rejects: the name given, else the login name.
std::string UserOf(const std::string& given) {
  if (!host::IsBlank(given)) return std::string(host::Clip(given));
  const std::string login = host::LoginName();
  return login.empty() ? std::string("(desconocido)") : login;
}

// The calculation's turn, given back when the command ends.  A turn that
// cannot be given back (the connection was lost) is left to expire.
class Turn {
 public:
  Turn(host::SqlBackend& db, std::int64_t numero, std::string accion, const std::string& user)
      : db_(db) {
    mine_.numero = numero;
    mine_.accion = std::move(accion);
    mine_.usuario = user;
  }
  ~Turn() {
    if (taken_) static_cast<void>(host::ReleaseCalculationTurn(db_, mine_));
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  // Takes the turn; otherwise the message has been given and *code is the
  // exit code.
  bool Take(std::ostream& err, int* code) {
    host::CalculationTurn holder;
    const std::string name = "el cálculo " + std::to_string(mine_.numero);
    const host::Result<host::TurnTaken> taken = host::TakeCalculationTurn(db_, &mine_, &holder);
    if (!taken) {
      *code = Fail(err, "no se pudo tomar el turno de " + name + ": " + taken.why());
      return false;
    }
    switch (*taken) {
      case host::TurnTaken::Busy:
        *code = Fail(err,
                     name + " está ocupado: " + holder.accion + " de " + holder.usuario +
                         " desde " + holder.desde + " (última actividad " + holder.vigente +
                         "); intente de nuevo cuando termine. Si se interrumpió, su turno vence " +
                         std::to_string(host::kTurnExpirySeconds / 60) +
                         " minutos después de su última actividad",
                     kCalculationClosed);
        return false;
      case host::TurnTaken::Taken:
        break;
    }
    taken_ = true;
    if (!holder.token.empty())
      err << "srfsn: aviso: se retoma el turno del cálculo " << mine_.numero
          << " que quedó sin terminar: " << holder.accion << " de " << holder.usuario << " desde "
          << holder.desde << " (última actividad " << holder.vigente << ")\n";
    return true;
  }
  const host::CalculationTurn& mine() const { return mine_; }

 private:
  host::SqlBackend& db_;
  host::CalculationTurn mine_;
  bool taken_ = false;
};

// The value of `key=` in the run options a proposal kept ("empresa=...;
// tipo de nómina=...; ..."), up to the next option.
std::string OptionOf(const std::string& options, const std::string& key,
                     const std::string& next_key) {
  const std::size_t start = options.rfind(key + "=", options.find(next_key + "="));
  if (start == std::string::npos) return {};
  const std::size_t from = start + key.size() + 1;
  const std::size_t end =
      next_key.empty() ? std::string::npos : options.find("; " + next_key + "=", from);
  return options.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// A directory of its own for the outputs of the recomputation (its export
// file and trace), removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code no_tmpdir;
    std::filesystem::path dir = std::filesystem::temp_directory_path(no_tmpdir);
    if (no_tmpdir) dir = "/tmp";
    std::string pattern = (dir / "srfsn-aprobacion-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Computes the employees again as the proposal's run computed them (its
// period, year, context, filter, options and run date), on data files that
// write each of them only when it gives what was stored.  Returns the run's
// exit code; *trouble is its first message when it did not go through.
int Recompute(const std::string& db_name, const host::Calculation& calc,
              const host::CalculationTurn& turn,
              const std::vector<host::CalculationEmployee>& targets,
              std::vector<host::ApprovalVerdict>* verdicts, std::string* stopped,
              std::string* trouble) {
  ScratchDir scratch;
  if (scratch.path().empty()) {
    *trouble = "no se pudo crear una carpeta temporal para el recálculo";
    return kCannotStart;
  }
  RunRequest r;
  r.db = db_name;
  r.from = calc.f_i;
  r.to = calc.f_f;
  r.year = calc.ano;
  r.user = calc.usuario;
  r.context = calc.contexto;
  r.filter = calc.filtro;
  r.company = OptionOf(calc.opciones, "empresa", "tipo de nómina");
  r.payroll_type = OptionOf(calc.opciones, "tipo de nómina", "clase de nómina");
  r.payroll_class = OptionOf(calc.opciones, "clase de nómina", "proceso web");
  // The run date of the proposal, so that nothing of the figures depends
  // on the day of the approval.
  r.clock = calc.creado;
  if (!CheckRequest(r)) r.clock.clear();
  // Without a person at the screen: no device dialog, no report.
  r.web = true;
  r.base_dir = scratch.path() + "/";
  r.trace = scratch.path() + "/traza.txt";
  std::unique_ptr<host::ApprovalFiles> approval;
  r.files_of_run = [&](host::SqlDataFiles& files, host::SqlBackend& db) {
    approval = std::make_unique<host::ApprovalFiles>(files, db, turn, targets);
    return std::pair<host::DataFiles*, host::EmployeeLog*>(approval.get(), approval.get());
  };
  std::ostringstream log, run_out, run_err;
  host::HeadlessPlatform platform(host::HeadlessAnswers{}, log);
  const int code = RunSession(r, platform, RunOnThread, run_out, run_err);
  if (approval != nullptr) {
    *verdicts = approval->Verdicts();
    *stopped = approval->Stopped();
  }
  if (code != kOk && code != kWritesFailed && code != kOutputFailed) {
    std::istringstream lines(run_err.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("srfsn: resumen:", 0) == 0) continue;
      *trouble = line.rfind("srfsn: ", 0) == 0 ? line.substr(7) : line;
      break;
    }
    if (trouble->empty()) *trouble = "el recálculo terminó con el código " + std::to_string(code);
  }
  return code;
}

// --- Spreadsheet export ---------------------------------------------------

// Money is shown with thousands, percentages and the divisors and the base
// in UVT with two decimals.
enum class Kind { Text, Money, Percent, Number, Integer, Date };

struct SheetColumn {
  const char* title;
  Kind kind;
  std::function<std::string(const host::CalculationEmployee&)> value;
};

std::function<std::string(const host::CalculationEmployee&)> Field(std::size_t i) {
  return [i](const host::CalculationEmployee& e) { return e.fields[i].value_or(std::string()); };
}

// The percentage columns: the export row's figure for a computed
// employee; for one that was not computed, the percentage it keeps,
// unchanged, before and after.
std::function<std::string(const host::CalculationEmployee&)> Percent(std::size_t i) {
  return [i](const host::CalculationEmployee& e) {
    if (e.calculado || e.fields[i]) return e.fields[i].value_or(std::string());
    const std::optional<double> kept = host::PercentBefore(e);
    return kept ? host::Format(*kept, "n7.2") : std::string();
  };
}

const std::vector<SheetColumn>& SheetColumns() {
  using E = host::CalculationEmployee;
  static const std::vector<SheetColumn> columns = {
      {"Empleado", Kind::Text, [](const E& e) { return std::string(host::Clip(e.empleado)); }},
      {"Nombre", Kind::Text, Field(0)},
      {"Procedimiento anterior", Kind::Text, Field(1)},
      {"Procedimiento actual", Kind::Text, Field(2)},
      {"Porcentaje anterior", Kind::Percent, Percent(3)},
      {"Porcentaje actual", Kind::Percent, Percent(4)},
      {"Base total devengada", Kind::Money, Field(5)},
      {"Salario promedio", Kind::Money, Field(6)},
      {"Total pensión y AFC", Kind::Money, Field(7)},
      {"Promedio pensión y AFC", Kind::Money, Field(8)},
      {"Deducción vivienda", Kind::Money, Field(9)},
      {"Deducción salud prepagada", Kind::Money, Field(10)},
      {"Deducción dependientes", Kind::Money, Field(11)},
      {"Base salud", Kind::Money, Field(12)},
      {"Promedio salud", Kind::Money, Field(13)},
      {"Salario exento", Kind::Money, Field(14)},
      {"Base gravable", Kind::Money, Field(15)},
      {"Base en UVT", Kind::Number, Field(16)},
      {"Fecha de antigüedad", Kind::Date, Field(host::kHireDateField)},
      {"Divisor devengado", Kind::Number, Field(18)},
      {"Divisor deducciones", Kind::Number, Field(19)},
      {"Divisor salud", Kind::Number, Field(20)},
      {"Calculado", Kind::Text, [](const E& e) { return std::string(e.calculado ? "Sí" : "No"); }},
      {"Error", Kind::Integer, [](const E& e) { return std::to_string(e.err); }},
      {"Motivo", Kind::Text, [](const E& e) { return e.motivo; }},
      {"Estado", Kind::Text, [](const E& e) { return e.estado; }},
      {"Motivo del estado", Kind::Text, [](const E& e) { return e.motivo_estado; }},
  };
  return columns;
}

// A figure as the export writes it ("  1,234,567.00") as a plain number
// ("1234567.00"); blank stays blank, and a text that is no number is kept.
std::string PlainNumber(std::string_view text) {
  std::string plain;
  for (char c : text)
    if (c != ' ' && c != ',') plain += c;
  return plain.empty() || host::IsNumberText(plain) ? plain : std::string(text);
}

// "DD.MM.YYYY" as ISO "YYYY-MM-DD"; blank (an unset date) stays blank.
std::string IsoOfShownDate(std::string_view text) {
  const std::string_view t = host::Clip(host::LeftTrim(text));
  if (t.size() != 10 || t[2] != '.' || t[5] != '.') return std::string(t);
  return std::string(t.substr(6, 4)) + "-" + std::string(t.substr(3, 2)) + "-" +
         std::string(t.substr(0, 2));
}

std::string CellText(const SheetColumn& c, const host::CalculationEmployee& e) {
  const std::string v = c.value(e);
  switch (c.kind) {
    case Kind::Money:
    case Kind::Percent:
    case Kind::Number:
      return PlainNumber(v);
    case Kind::Date:
      return IsoOfShownDate(v);
    case Kind::Text:
    case Kind::Integer:
      break;
  }
  return v;
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
std::string CsvField(std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(v);
  std::string s = "\"";
  for (char c : v) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

bool WriteCsv(const std::string& path, const std::vector<host::CalculationEmployee>& employees) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  const std::vector<SheetColumn>& columns = SheetColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    f << (i > 0 ? "," : "") << CsvField(columns[i].title);
  f << "\r\n";
  for (const host::CalculationEmployee& e : employees) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      f << (i > 0 ? "," : "") << CsvField(CellText(columns[i], e));
    f << "\r\n";
  }
  f.close();
  return !f.fail();
}

std::optional<double> FiniteNumber(const std::string& text) {
  if (text.empty() || !host::IsNumberText(text)) return std::nullopt;
  const double v = host::ReadReal(text);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<lxw_datetime> DateOf(const std::string& iso) {
  int y = 0, m = 0, d = 0;
  if (iso.size() != 10) return std::nullopt;
  std::from_chars(iso.data(), iso.data() + 4, y);
  std::from_chars(iso.data() + 5, iso.data() + 7, m);
  std::from_chars(iso.data() + 8, iso.data() + 10, d);
  // The spreadsheet's dates start in 1900.
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  return lxw_datetime{y, m, d, 0, 0, 0};
}

// What the spreadsheet's heading says of the calculation.
struct SheetHeading {
  std::string company, period, year, uvt, context, state;
};

// The reason of a failed file operation, in Spanish.
std::string SystemReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "la carpeta no existe";
    case EACCES:
    case EPERM:
      return "no hay permiso para escribir en la carpeta";
    case EROFS:
      return "la carpeta es de solo lectura";
    case ENOSPC:
    case EDQUOT:
      return "no queda espacio en el disco";
    case EISDIR:
      return "es una carpeta";
    default:
      return "error del sistema " + std::to_string(error);
  }
}

// The character count of a UTF-8 text, for the column widths.
std::size_t Characters(std::string_view text) {
  return host::CharCount(text);
}

// Writes the workbook to a file of its own beside `path` and then moves it
// into place, so that a file that cannot be created is reported here in
// Spanish (not by the library's English messages) and an unfinished
// workbook never replaces a good one.  Empty when it was written, else why not.
std::string WriteXlsx(const std::string& path, std::int64_t numero, const SheetHeading& heading,
                      const std::vector<host::CalculationEmployee>& employees) {
  const std::filesystem::path target(path);
  if (std::error_code e; std::filesystem::is_directory(target, e)) return SystemReason(EISDIR);
  std::string scratch =
      (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
      ("." + target.filename().string() + ".XXXXXX");
  const int fd = mkstemp(scratch.data());
  if (fd < 0) return SystemReason(errno);
  // The permissions a file created in place would have (mkstemp gives the
  // owner alone).
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  struct Remove {
    const std::string& file;
    bool keep = false;
    ~Remove() {
      if (!keep) unlink(file.c_str());
    }
  } remove_scratch{scratch};

  lxw_workbook* book = workbook_new(scratch.c_str());
  if (book == nullptr) return "no hay memoria para la hoja de cálculo";
  const std::string name = "Cálculo " + std::to_string(numero);
  lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* title = workbook_add_format(book);
  format_set_bold(title);
  format_set_font_size(title, 12);
  lxw_format* header = workbook_add_format(book);
  format_set_bold(header);
  format_set_text_wrap(header);
  format_set_align(header, LXW_ALIGN_VERTICAL_TOP);
  format_set_bottom(header, LXW_BORDER_THIN);
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0");
  lxw_format* two = workbook_add_format(book);
  format_set_num_format(two, "0.00");
  lxw_format* total_label = workbook_add_format(book);
  format_set_bold(total_label);
  format_set_top(total_label, LXW_BORDER_THIN);
  lxw_format* total_money = workbook_add_format(book);
  format_set_bold(total_money);
  format_set_top(total_money, LXW_BORDER_THIN);
  format_set_num_format(total_money, "#,##0");

  const std::vector<SheetColumn>& columns = SheetColumns();
  bool ok = sheet != nullptr;
  auto check = [&ok](lxw_error status) { ok = ok && status == LXW_NO_ERROR; };

  // The heading: what calculation this is.
  lxw_row_t row = 0;
  if (ok)
    check(worksheet_write_string(sheet, row++, 0, "Cálculo Semestral de Retención en la Fuente",
                                 title));
  const std::pair<const char*, std::string> lines[] = {
      {"Cálculo", std::to_string(numero)},   {"Empresa", heading.company},
      {"Período", heading.period},           {"Año de la UVT", heading.year},
      {"Valor de la UVT", heading.uvt},      {"Contexto", heading.context},
      {"Estado del cálculo", heading.state},
  };
  for (const auto& [label, value] : lines) {
    if (!ok) break;
    check(worksheet_write_string(sheet, row, 0, label, bold));
    if (!value.empty()) check(worksheet_write_string(sheet, row, 1, value.c_str(), nullptr));
    ++row;
  }
  ++row;

  const lxw_row_t header_row = row;
  std::vector<std::size_t> widths(columns.size());
  for (std::size_t c = 0; ok && c < columns.size(); ++c) {
    check(worksheet_write_string(sheet, header_row, static_cast<lxw_col_t>(c), columns[c].title,
                                 header));
    widths[c] = std::min<std::size_t>(Characters(columns[c].title), 14);
  }
  std::vector<double> totals(columns.size(), 0);
  for (const host::CalculationEmployee& e : employees) {
    ++row;
    for (std::size_t c = 0; ok && c < columns.size(); ++c) {
      const lxw_col_t col = static_cast<lxw_col_t>(c);
      const std::string text = CellText(columns[c], e);
      if (text.empty()) continue;
      const Kind kind = columns[c].kind;
      const bool number = kind != Kind::Text && kind != Kind::Date;
      if (const auto v = FiniteNumber(text); v && number) {
        lxw_format* f = kind == Kind::Money ? money : kind == Kind::Integer ? nullptr : two;
        check(worksheet_write_number(sheet, row, col, *v, f));
        if (kind == Kind::Money) totals[c] += *v;
        widths[c] = std::max(widths[c], text.size() + (kind == Kind::Money ? text.size() / 3 : 0));
      } else if (auto d = DateOf(text); d && kind == Kind::Date) {
        check(worksheet_write_datetime(sheet, row, col, &*d, date));
        widths[c] = std::max<std::size_t>(widths[c], 10);
      } else {
        check(worksheet_write_string(sheet, row, col, text.c_str(), nullptr));
        widths[c] = std::max(widths[c], Characters(text));
      }
    }
  }
  const lxw_row_t last_row = row;

  // The totals of the money columns, as formulas over the rows above (with
  // their value, for a reader that does not compute them).
  ++row;
  if (ok) check(worksheet_write_string(sheet, row, 0, "Totales", total_label));
  for (std::size_t c = 1; ok && c < columns.size(); ++c) {
    const lxw_col_t col = static_cast<lxw_col_t>(c);
    if (columns[c].kind != Kind::Money) {
      check(worksheet_write_blank(sheet, row, col, total_label));
      continue;
    }
    char from[16], to[16];
    lxw_rowcol_to_cell(from, header_row + 1, col);
    lxw_rowcol_to_cell(to, last_row > header_row ? last_row : header_row + 1, col);
    const std::string formula = std::string("=SUM(") + from + ":" + to + ")";
    check(worksheet_write_formula_num(sheet, row, col, formula.c_str(), total_money,
                                      std::isfinite(totals[c]) ? totals[c] : 0));
  }

  if (ok) {
    check(worksheet_autofilter(sheet, header_row, 0, last_row,
                               static_cast<lxw_col_t>(columns.size() - 1)));
    worksheet_freeze_panes(sheet, header_row + 1, 1);
    for (std::size_t c = 0; ok && c < columns.size(); ++c) {
      const double width = static_cast<double>(std::clamp<std::size_t>(widths[c] + 2, 8, 60));
      check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                                 nullptr));
    }
    check(worksheet_set_column(sheet, 0, 0, std::max(14.0, static_cast<double>(widths[0] + 2)),
                               nullptr));
  }
  const lxw_error closed = workbook_close(book);
  if (!ok) return "no se pudieron escribir las celdas";
  if (closed != LXW_NO_ERROR) return "no se pudo terminar el archivo";
  if (std::rename(scratch.c_str(), path.c_str()) != 0) return SystemReason(errno);
  remove_scratch.keep = true;
  return {};
}

// "01.07.2011" of an ISO date; the text as it is when it is none.
std::string ShownDate(const std::string& iso) {
  const std::optional<std::int32_t> day = host::ParseIsoDate(iso);
  return day && *day > 0 ? host::FormatDate(*day, "d6.") : iso;
}

// The semester of a period that is a semester's run ("2012-06"), else blank.
std::string SemesterOf(const std::string& f_i, const std::string& f_f) {
  const std::optional<std::int32_t> to = host::ParseIsoDate(f_f);
  if (!to || *to <= 0) return {};
  // The run is made in the month after the period ends.
  const int month = host::Month(*to) % 12 + 1;
  const int year = host::Year(*to) + (host::Month(*to) == 12 ? 1 : 0);
  char label[16];
  std::snprintf(label, sizeof label, "%04d-%02d", year, month);
  const std::optional<SemesterRun> run = SemesterRunOf(label);
  return run && run->from == f_i && run->to == f_f ? std::string(label) : std::string();
}

// The day from which the percentage of a run over the period ending on
// `f_f` is withheld: the first day of the month after the run's month (the
// run is made in the month after the period ends), so July 1 for the June
// run and January 1 for the December run.
std::string InForceFrom(const std::string& f_f) {
  const std::optional<std::int32_t> to = host::ParseIsoDate(f_f);
  if (!to || *to <= 0) return {};
  int month = host::Month(*to) + 2, year = host::Year(*to);
  if (month > 12) {
    month -= 12;
    ++year;
  }
  return host::FormatDate(host::DayNumber(year, month, 1), "d6.");
}

// A percentage as a person reads it ("12,50"); "-" when it is not known.
std::string ShownPercent(const std::optional<double>& v) {
  if (!v) return "-";
  return host::SpanishNumber(host::Format(*v, "n7.2"));
}

SheetHeading HeadingOf(const host::Calculation& calc,
                       const std::vector<host::CalculationEmployee>& employees,
                       host::SqlBackend& db) {
  SheetHeading h;
  h.company = OptionOf(calc.opciones, "empresa", "tipo de nómina");
  const std::string semester = SemesterOf(calc.f_i, calc.f_f);
  h.period = ShownDate(calc.f_i) + " al " + ShownDate(calc.f_f) +
             (semester.empty() ? "" : " (semestre " + semester + ")");
  h.year = calc.ano;
  // The UVT value the run used: the one kept with the figures of its first
  // computed employee.
  for (const host::CalculationEmployee& e : employees) {
    if (!e.calculado) continue;
    std::vector<std::pair<std::string, std::string>> figures;
    if (!host::LoadCalculationFigures(db, calc.numero, e.empleado, &figures).ok()) break;
    for (const auto& [key, value] : figures) {
      if (key != "RetVlrUVT" || !host::IsNumberText(value)) continue;
      const double uvt = host::ReadReal(value);
      if (std::isfinite(uvt)) h.uvt = host::SpanishNumber(host::Format(uvt, "n15.2"));
      break;
    }
    break;
  }
  h.context = calc.contexto;
  h.state = calc.estado + (calc.motivo.empty() ? "" : " (" + calc.motivo + ")");
  return h;
}

}  // namespace

int CalcsCommand(const std::string& db_name, std::ostream& out, std::ostream& err) {
  bool kept = false;
  auto db = OpenCalculationsToRead(db_name, &kept, err);
  if (db == nullptr) return kCannotStart;
  std::vector<host::Calculation> calcs;
  if (const host::Status read = kept ? host::ListCalculations(*db, &calcs) : host::Status(); !read)
    return Fail(err, "no se pudieron leer los cálculos: " + read.why());
  if (calcs.empty()) {
    out << "No hay cálculos guardados\n";
    return kOk;
  }
  for (const host::Calculation& c : calcs) {
    out << "Cálculo " << c.numero << "  " << c.f_i << " a " << c.f_f << "  contexto " << c.contexto
        << "  usuario " << c.usuario << "  " << c.creado << "  " << c.estado << "  seleccionados "
        << c.seleccionados << ", calculados " << c.calculados << ", no calculados "
        << c.no_calculados;
    if (!c.motivo.empty()) out << "  (" << c.motivo << ")";
    out << "\n";
    // Who proposed, approved and rejected it, and when.
    std::vector<host::CalculationEvent> events;
    if (const host::Status read = host::LoadCalculationEvents(*db, c.numero, &events); !read)
      return Fail(err, "no se pudieron leer los eventos de los cálculos: " + read.why());
    for (const host::CalculationEvent& e : events) {
      out << "  " << e.accion << " por " << e.usuario << " el " << e.momento;
      if (!e.detalle.empty()) out << ": " << e.detalle;
      out << "\n";
    }
    std::optional<host::CalculationTurn> turn;
    if (const host::Status read = host::LoadCalculationTurn(*db, c.numero, &turn); !read)
      return Fail(err, "no se pudo leer el turno de los cálculos: " + read.why());
    if (turn)
      out << "  en curso: " << turn->accion << " de " << turn->usuario << " desde " << turn->desde
          << " (última actividad " << turn->vigente << ")\n";
  }
  return kOk;
}

int ApproveCommand(const std::string& db_name, std::int64_t numero,
                   const std::vector<std::string>& chosen, std::ostream& out, std::ostream& err,
                   const std::string& user_given) {
  const std::string user = UserOf(user_given);
  auto db = OpenWithCalculations(db_name, err, true);
  if (db == nullptr) return kCannotStart;
  const std::string name = "el cálculo " + std::to_string(numero);
  std::optional<host::Calculation> calc = Load(*db, numero, err);
  if (!calc) return kCannotStart;
  if (!IsOpen(*calc))
    return Fail(err, name + " está " + calc->estado + "; no se puede aprobar", kCalculationClosed);
  // One approval or rejection at a time: the state is read again once the
  // turn is held, since another may have ended meanwhile.
  Turn turn(*db, numero, "aprobación", user);
  if (int code = kOk; !turn.Take(err, &code)) return code;
  calc = Load(*db, numero, err);
  if (!calc) return kCannotStart;
  if (!IsOpen(*calc))
    return Fail(err, name + " está " + calc->estado + "; no se puede aprobar", kCalculationClosed);
  std::vector<host::CalculationEmployee> employees;
  if (const host::Status read = host::LoadCalculationEmployees(*db, numero, &employees); !read)
    return Fail(err, "no se pudieron leer los empleados del cálculo: " + read.why());

  Approval a;
  std::vector<host::CalculationEmployee> targets;
  if (chosen.empty()) {
    for (const host::CalculationEmployee& e : employees)
      if (e.estado == host::kEmpProposed) targets.push_back(e);
  } else {
    for (const std::string& code : chosen) {
      auto it = std::find_if(employees.begin(), employees.end(), [&](const auto& e) {
        return host::Clip(e.empleado) == host::Clip(code);
      });
      const std::string why_not = it == employees.end() ? "no está en " + name : NotApprovable(*it);
      if (!why_not.empty()) {
        ++a.refused;
        err << "srfsn: empleado " << host::Clip(code) << " rehusado: " << why_not << "\n";
      } else if (std::none_of(targets.begin(), targets.end(),
                              [&](const auto& t) { return t.empleado == it->empleado; })) {
        targets.push_back(*it);
      }
    }
    std::sort(targets.begin(), targets.end(),
              [](const auto& x, const auto& y) { return x.orden < y.orden; });
  }

  // Each employee is computed again from the database as it is now, and
  // written only when it gives what the proposal stored.
  std::vector<host::ApprovalVerdict> verdicts(targets.size());
  std::string stopped, trouble;
  if (!targets.empty())
    Recompute(db_name, *calc, turn.mine(), targets, &verdicts, &stopped, &trouble);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const host::CalculationEmployee& e = targets[i];
    host::ApprovalVerdict& v = verdicts[i];
    if (v.kind == host::ApprovalVerdict::NotReached && stopped.empty() && trouble.empty()) {
      // The run's selection no longer holds it.
      host::EmpNow now;
      if (!host::ReadEmpNow(*db, e.empleado, &now).ok()) now.found = true;
      const std::string reason =
          now.found ? "ya no está en la selección del cálculo (inactivo o fuera del filtro)"
                    : "el empleado ya no está en EMP";
      bool moved = false, held = false;
      const host::Status done = InTransaction(*db, [&]() -> host::Status {
        if (host::Status s = host::MoveEmployeeState(*db, numero, e.empleado, host::kEmpProposed,
                                                     host::kEmpRefused, reason, &moved);
            !s)
          return s;
        if (host::Status s = host::HoldCalculationTurn(*db, turn.mine(), &held); !s) return s;
        return held ? host::Status() : host::Status(host::Failure{""});
      });
      std::string why = done.why();
      if (!held && why.empty()) why = "otra aprobación tomó el turno del cálculo";
      v = !done    ? host::ApprovalVerdict{host::ApprovalVerdict::Failed, why}
          : !moved ? host::ApprovalVerdict{host::ApprovalVerdict::Settled, ""}
                   : host::ApprovalVerdict{host::ApprovalVerdict::Refused, reason};
    }
    const std::string code(host::Clip(e.empleado));
    switch (v.kind) {
      case host::ApprovalVerdict::Written:
        ++a.written;
        a.emp_rows += v.emp ? 1 : 0;
        a.emv_rows += v.emv ? 1 : 0;
        break;
      case host::ApprovalVerdict::Unchanged:
        ++a.unchanged;
        break;
      case host::ApprovalVerdict::Refused:
        ++a.refused;
        err << "srfsn: empleado " << code << " rehusado: " << v.reason << "\n";
        break;
      case host::ApprovalVerdict::Settled:
        err << "srfsn: empleado " << code << ": otra aprobación ya lo resolvió\n";
        break;
      case host::ApprovalVerdict::Failed:
        ++a.failed;
        err << "srfsn: empleado " << code << ": no se escribió: " << v.reason << "\n";
        break;
      case host::ApprovalVerdict::NotReached:
        ++a.failed;
        err << "srfsn: empleado " << code
            << ": no se escribió: no se pudo recalcular: " << (trouble.empty() ? stopped : trouble)
            << "\n";
        break;
    }
  }

  // The calculation's state from its employees now, with who approved and
  // when.
  if (const host::Status read = host::LoadCalculationEmployees(*db, numero, &employees); !read)
    return Fail(err, "no se pudieron leer los empleados del cálculo: " + read.why());
  int approved = 0, pending = 0, refused = 0;
  for (const host::CalculationEmployee& e : employees) {
    approved += e.estado == host::kEmpApproved ? 1 : 0;
    pending += e.estado == host::kEmpProposed ? 1 : 0;
    refused += e.estado == host::kEmpRefused ? 1 : 0;
  }
  std::string estado = calc->estado;
  if (approved > 0)
    estado =
        std::string(pending == 0 && refused == 0 ? host::kCalcApproved : host::kCalcPartlyApproved);
  const std::string detail = "empleados escritos " + std::to_string(a.written) +
                             ", sin nada que escribir " + std::to_string(a.unchanged) +
                             ", rehusados " + std::to_string(a.refused) + ", escrituras fallidas " +
                             std::to_string(a.failed);
  const host::Status saved = InTransaction(*db, [&]() -> host::Status {
    bool held = false;
    if (host::Status s = host::HoldCalculationTurn(*db, turn.mine(), &held); !s) return s;
    if (!held) return host::Failure{"otra aprobación tomó el turno del cálculo"};
    if (estado != calc->estado) {
      if (host::Status s = host::SetCalculationState(*db, numero, estado, ""); !s) return s;
    }
    return host::AddCalculationEvent(
        *db, {numero, host::UtcNow(), user, std::string(host::kEventApproved), detail});
  });
  if (!saved)
    return Fail(err, "no se pudo guardar el estado de " + name + ": " + saved.why(), kWritesFailed);
  out << "Cálculo " << numero << " " << estado << "\n";
  err << "srfsn: resumen: cálculo " << numero << " " << estado << ": empleados escritos "
      << a.written << " (filas EMP " << a.emp_rows << ", variables EMV " << a.emv_rows
      << "), sin nada que escribir " << a.unchanged << ", rehusados " << a.refused
      << ", escrituras fallidas " << a.failed << ", pendientes " << pending << "\n";
  return a.refused > 0 || a.failed > 0 ? kWritesFailed : kOk;
}

int RejectCommand(const std::string& db_name, std::int64_t numero, const std::string& reason,
                  std::ostream& out, std::ostream& err, const std::string& user_given) {
  if (host::IsBlank(reason)) return Fail(err, "indique el motivo del rechazo con --reason", kUsage);
  const std::string user = UserOf(user_given);
  auto db = OpenWithCalculations(db_name, err);
  if (db == nullptr) return kCannotStart;
  const std::string name = "el cálculo " + std::to_string(numero);
  std::optional<host::Calculation> calc = Load(*db, numero, err);
  if (!calc) return kCannotStart;
  if (!IsOpen(*calc))
    return Fail(err, name + " está " + calc->estado + "; no se puede rechazar", kCalculationClosed);
  Turn turn(*db, numero, "rechazo", user);
  if (int code = kOk; !turn.Take(err, &code)) return code;
  calc = Load(*db, numero, err);
  if (!calc) return kCannotStart;
  if (!IsOpen(*calc))
    return Fail(err, name + " está " + calc->estado + "; no se puede rechazar", kCalculationClosed);
  std::vector<host::CalculationEmployee> employees;
  if (const host::Status read = host::LoadCalculationEmployees(*db, numero, &employees); !read)
    return Fail(err, "no se pudieron leer los empleados del cálculo: " + read.why());
  const host::Status done = InTransaction(*db, [&]() -> host::Status {
    bool held = false;
    if (host::Status s = host::HoldCalculationTurn(*db, turn.mine(), &held); !s) return s;
    if (!held) return host::Failure{"otra aprobación tomó el turno del cálculo"};
    if (host::Status s = host::SetCalculationState(*db, numero, host::kCalcRejected, reason); !s)
      return s;
    for (const host::CalculationEmployee& e : employees) {
      if (e.estado != host::kEmpProposed) continue;
      bool moved = false;
      if (host::Status s = host::MoveEmployeeState(*db, numero, e.empleado, host::kEmpProposed,
                                                   host::kEmpRejected, reason, &moved);
          !s)
        return s;
    }
    return host::AddCalculationEvent(
        *db, {numero, host::UtcNow(), user, std::string(host::kEventRejected), reason});
  });
  if (!done) return Fail(err, "no se pudo rechazar el cálculo: " + done.why(), kWritesFailed);
  out << "Cálculo " << numero << " " << host::kCalcRejected << ": " << reason << "\n";
  return kOk;
}

int ExportCommand(const std::string& db_name, std::int64_t numero, const std::string& csv,
                  const std::string& xlsx, std::ostream& out, std::ostream& err) {
  if (csv.empty() && xlsx.empty())
    return Fail(err, "indique el archivo con --csv o --xlsx", kUsage);
  bool kept = false;
  auto db = OpenCalculationsToRead(db_name, &kept, err);
  if (db == nullptr) return kCannotStart;
  if (!kept) return Fail(err, "no existe el cálculo " + std::to_string(numero));
  const std::optional<host::Calculation> calc = Load(*db, numero, err);
  if (!calc) return kCannotStart;
  std::vector<host::CalculationEmployee> employees;
  if (const host::Status read = host::LoadCalculationEmployees(*db, numero, &employees); !read)
    return Fail(err, "no se pudieron leer los empleados del cálculo: " + read.why());
  int code = kOk;
  if (!csv.empty()) {
    if (WriteCsv(csv, employees))
      out << "CSV: " << csv << "\n";
    else
      code = Fail(err, "no se pudo escribir el archivo CSV " + csv, kOutputFailed);
  }
  if (!xlsx.empty()) {
    if (const std::string failed =
            WriteXlsx(xlsx, numero, HeadingOf(*calc, employees, *db), employees);
        failed.empty())
      out << "XLSX: " << xlsx << "\n";
    else
      code = Fail(err, "no se pudo escribir la hoja de cálculo " + xlsx + ": " + failed,
                  kOutputFailed);
  }
  return code;
}

int HistoryCommand(const std::string& db_name, const std::string& employee, std::ostream& out,
                   std::ostream& err) {
  if (host::IsBlank(employee)) return Fail(err, "indique el empleado con --employee", kUsage);
  bool kept = false;
  auto db = OpenCalculationsToRead(db_name, &kept, err);
  if (db == nullptr) return kCannotStart;
  std::vector<host::EmployeeHistoryEntry> history;
  if (const host::Status read =
          kept ? host::LoadEmployeeHistory(*db, employee, &history) : host::Status();
      !read)
    return Fail(err, "no se pudo leer la historia del empleado: " + read.why());
  const std::string code(host::Clip(employee));
  if (history.empty()) {
    out << "El empleado " << code << " no está en ningún cálculo guardado\n";
    return kOk;
  }
  out << "Empleado " << code << ": " << history.size()
      << (history.size() == 1 ? " cálculo" : " cálculos") << "\n";
  for (const host::EmployeeHistoryEntry& h : history) {
    const std::string semester = SemesterOf(h.f_i, h.f_f);
    out << "Cálculo " << h.numero << "  "
        << (semester.empty() ? "período " + h.f_i + " a " + h.f_f : "semestre " + semester) << "  "
        << h.estado << "  porcentaje " << ShownPercent(h.porc_antes) << " -> "
        << ShownPercent(h.porc_despues) << "  vigente desde " << InForceFrom(h.f_f);
    if (h.estado != h.estado_calculo) out << "  (cálculo " << h.estado_calculo << ")";
    if (!h.motivo.empty()) out << "  " << h.motivo;
    out << "\n";
  }
  return kOk;
}

}  // namespace srfsn::app
