// The explanation of one employee of a kept calculation: its figures are
// the export's, its caps and tax-table row the computation's, and the
// command answers unknown calculations and employees clearly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes.h"
#include "host/db/sql_data_files.h"
#include "host/db/sql_payroll.h"
#include "host/db/sqlite_backend.h"
#include "host/proposals/explanation.h"
#include "host/text/date.h"
#include "host_process.h"
#include "pg_test_database.h"
#include "processing/driver.h"
#include "processing/explain_figures.h"
#include "run/outputs.h"

namespace srfsn {
namespace {

namespace fs = std::filesystem;
using host_process::BuildDatabase;
using host_process::RunHost;
using host_process::TempDir;

// srfsn's own tables of kept calculations, as a proposal creates them.
constexpr const char* kCalculationTables = R"(
CREATE TABLE IF NOT EXISTS SRFSN_CALCULO (NUMERO INTEGER PRIMARY KEY, CREADO TEXT, USUARIO TEXT,
  CONTEXTO TEXT, F_I DATE, F_F DATE, ANO TEXT, FILTRO TEXT, OPCIONES TEXT, ESTADO TEXT,
  MOTIVO TEXT, SELECCIONADOS INTEGER, CALCULADOS INTEGER, NO_CALCULADOS INTEGER);
CREATE TABLE IF NOT EXISTS SRFSN_CALCULO_EMP (NUMERO INTEGER, EMPLEADO TEXT, ORDEN INTEGER,
  CALCULADO INTEGER, ERR INTEGER, MOTIVO TEXT, NOMBRE TEXT, PTO_ANTERIOR TEXT, PTO_ACTUAL TEXT,
  PORC_ANTERIOR TEXT, PORC_ACTUAL TEXT, BASE_TOTAL_DEV TEXT, SAL_PROMEDIO TEXT,
  TOTAL_PENS_AFC TEXT, PROM_PENS_AFC TEXT, DED_VIVIENDA TEXT, DED_SALUD TEXT, DED_DEPEND TEXT,
  BASE_SALUD TEXT, PROM_SALUD TEXT, SAL_EXCENTO TEXT, BASE_GRAVABLE TEXT, BASE_UVT TEXT,
  F_ANTIGUEDAD TEXT, DIV_DEV TEXT, DIV_DED TEXT, DIV_SALUD TEXT, ESCRIBE_EMP INTEGER,
  PORC_RFTE_ANTES REAL, PROCEDIMTO_ANTES TEXT, PORC_RFTE_DESPUES REAL, PROCEDIMTO_DESPUES TEXT,
  ESCRIBE_EMV INTEGER, EMV_VARIABLE TEXT, EMV_EXISTIA INTEGER, EMV_VALOR_ANTES TEXT,
  EMV_DATO_ANTES TEXT, EMV_VALOR_DESPUES TEXT, EMV_DATO_DESPUES TEXT, ESTADO TEXT,
  MOTIVO_ESTADO TEXT, PRIMARY KEY (NUMERO, EMPLEADO));
CREATE TABLE IF NOT EXISTS SRFSN_CALCULO_CIFRA (NUMERO INTEGER, EMPLEADO TEXT, ORDEN INTEGER,
  CLAVE TEXT, VALOR TEXT, PRIMARY KEY (NUMERO, EMPLEADO, ORDEN));
)";

// The export's column names in SRFSN_CALCULO_EMP, EMPLEADO first.
const std::vector<std::string> kColumns = {
    "EMPLEADO",     "NOMBRE",         "PTO_ANTERIOR", "PTO_ACTUAL",     "PORC_ANTERIOR",
    "PORC_ACTUAL",  "BASE_TOTAL_DEV", "SAL_PROMEDIO", "TOTAL_PENS_AFC", "PROM_PENS_AFC",
    "DED_VIVIENDA", "DED_SALUD",      "DED_DEPEND",   "BASE_SALUD",     "PROM_SALUD",
    "SAL_EXCENTO",  "BASE_GRAVABLE",  "BASE_UVT",     "F_ANTIGUEDAD",   "DIV_DEV",
    "DIV_DED",      "DIV_SALUD"};

// What the sink copies out of the run for one employee. The tests compare the fields with the
// explanation, and ComputeAndKeep stores both members in the database.
struct Kept {
  std::vector<std::string> fields;  // the export row's 22 fields
  // Pairs of name and value; their order here becomes ORDEN in SRFSN_CALCULO_CIFRA.
  ExplainFigureList figures;
};

// Keeps each computed employee's export row and figures, as a proposal does.
struct KeepEmployees final : EmployeeSink {
  void Computed(Run& r) override {
    Kept k;
    const std::string row = ExportRow(DetailLine(r));
    std::size_t start = 0;
    // Every field ends with a bar, the last one too, so cutting at each bar gives all the fields
    // and leaves no rest. In "E001|PEREZ|" the bar at 4 yields "E001" and moves start to 5, from
    // where the next search runs.
    for (std::size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', start)) {
      k.fields.push_back(row.substr(start, bar - start));
      start = bar + 1;
    }
    k.figures = ExplainFigures(r);
    kept.push_back(std::move(k));
  }
  std::vector<Kept> kept;
};

// A company from the fixture scripts, computed in this process over the
// period, and kept as calculation 1 in the same database; "" or why not.
std::string ComputeAndKeep(const fs::path& db_path, const std::vector<std::string>& scripts,
                           std::int32_t from, std::int32_t to, const std::string& year,
                           std::vector<Kept>* out = nullptr) {
  std::vector<std::string> all = {"host_tables.sql", "company.sql"};
  all.insert(all.end(), scripts.begin(), scripts.end());
  if (!BuildDatabase(db_path, all, kCalculationTables)) return "fixture";
  host::SqliteBackend db(db_path.string());
  if (!db.IsOpen()) return db.LastError().message;
  // Declared outside the block below, because the kept employees are stored after the run and its
  // host thread are gone.
  KeepEmployees sink;
  {
    // The host thread comes first because the payroll is built on its emp and tim records. It then
    // holds plain pointers to the files, payroll and trace, which must live until
    // EmployeeProcessing returns.
    host::HostThread h;
    host::SqlDataFiles files(db);
    host::SqlPayroll payroll(db, h.emp, h.tim);
    testing::MemoryTrace trace;
    h.files = &files;
    h.payroll = &payroll;
    h.trace = &trace;
    h.glo.F_I = from;
    h.glo.F_F = to;
    h.glo.SYF_ANO = year;
    h.glo.SYF_DESTINO = host::Fixed("", 9);
    Run r(h);
    // Web mode and the RFTE context are also what the command line test passes to its proposal,
    // and RFTE is the CONTEXTO stored with calculation 1 below.
    r.web = true;
    r.context = "RFTE";
    // The sink must be set before the processing starts, as it is the only way the computed
    // employees reach this function.
    r.sink = &sink;
    EmployeeProcessing(r);
  }
  auto calc = db.Prepare(
      "INSERT INTO SRFSN_CALCULO (NUMERO, CREADO, USUARIO, CONTEXTO, F_I, F_F, ANO, ESTADO) "
      "VALUES (1, '2013-01-15T10:30:00', 'nomina', 'RFTE', ?, ?, ?, 'propuesto')");
  // The run takes the period as day numbers, but the table keeps it as ISO dates.
  calc->BindText(1, host::IsoDate(from));
  calc->BindText(2, host::IsoDate(to));
  calc->BindText(3, year);
  // An insert returns no rows, so one step must end in Done; another result means it failed and
  // the database's message is returned.
  if (calc->Next() != host::SqlStatement::Step::Done) return db.LastError().message;
  // The columns and their placeholders come from the same list, so they stay in step when it
  // changes. Calculation 1, CALCULADO 1 and ERR 0 are written into the text, which leaves ORDEN as
  // parameter 1 and the export fields from parameter 2 on.
  std::string sql = "INSERT INTO SRFSN_CALCULO_EMP (NUMERO, ORDEN, CALCULADO, ERR";
  for (const std::string& c : kColumns) sql += ", " + c;
  sql += ") VALUES (1, ?, 1, 0";
  for (std::size_t i = 0; i < kColumns.size(); ++i) sql += ", ?";
  sql += ")";
  auto emp = db.Prepare(sql);
  auto figure = db.Prepare("INSERT INTO SRFSN_CALCULO_CIFRA VALUES (1, ?, ?, ?, ?)");
  if (emp == nullptr || figure == nullptr) return db.LastError().message;
  int order = 0;
  for (const Kept& k : sink.kept) {
    // The statement is prepared once and reset before each employee, so that it can be bound and
    // stepped again.
    emp->Reset();
    emp->BindInt(1, ++order);
    // Field i goes to parameter i + 2: the employee code, field 0, to 2 and the last, field 21, to
    // 23. The texts are stored just as the export wrote them.
    for (std::size_t i = 0; i < k.fields.size(); ++i)
      emp->BindText(static_cast<int>(i) + 2, k.fields[i]);
    if (emp->Next() != host::SqlStatement::Step::Done) return db.LastError().message;
    // Starts again for each employee; the key of the table is calculation, employee and order, so
    // the same numbers can repeat under another employee.
    int n = 0;
    for (const auto& [name, value] : k.figures) {
      figure->Reset();
      figure->BindText(1, k.fields[0]);
      figure->BindInt(2, ++n);
      figure->BindText(3, name);
      figure->BindText(4, value);
      if (figure->Next() != host::SqlStatement::Step::Done) return db.LastError().message;
    }
  }
  // An employee the run left out, with its reason.
  if (!db.Exec("INSERT INTO SRFSN_CALCULO_EMP (NUMERO, EMPLEADO, ORDEN, CALCULADO, ERR, MOTIVO) "
               "VALUES (1, 'X09', 99, 0, 1, 'Empleado sin acumulado X09 SIN INGRESOS')"))
    return db.LastError().message;
  // Reached only when everything was stored; after an earlier return the caller's vector is
  // unchanged.
  if (out != nullptr) *out = sink.kept;
  return {};
}

// A figure as written (export "12,345.67" or explanation "12.345,67") read
// as a number.
double ExportNumber(std::string s) {
  std::string digits;
  // The comma only groups thousands here, so "12,345.67" is read as 12345.67. A field of blanks
  // leaves no digits and reads as 0.
  for (char c : s)
    if (c != ',' && c != ' ') digits += c;
  return std::strtod(digits.c_str(), nullptr);
}
// The roles are swapped in the explanation: the point groups thousands and the comma marks the
// decimals, so "12.345,67" also becomes 12345.67. Reading stops at the first character that is not
// part of a number, so "1,39 %" gives 1.39. Equal figures reach strtod as the same number, which
// is why the tests can compare without a tolerance.
double ExplainedNumber(std::string s) {
  std::string digits;
  for (char c : s) {
    if (c == '.' || c == ' ') continue;
    digits += c == ',' ? '.' : c;
  }
  return std::strtod(digits.c_str(), nullptr);
}

// Finds the first line of kind Row with exactly this label, or null. Lines of other kinds may
// carry the same label and are passed over. The pointer goes into the caller's vector and is good
// only while that vector lives unchanged.
const host::ExplanationLine* RowLabelled(const std::vector<host::ExplanationLine>& lines,
                                         const std::string& label) {
  for (const host::ExplanationLine& l : lines)
    if (l.kind == host::ExplanationLine::Kind::Row && l.label == label) return &l;
  return nullptr;
}

bool HasText(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One case: the scripts that make the company, the period and year to compute, and the texts
// expected in the explanation.
struct Company {
  const char* id;
  std::vector<std::string> scripts;
  std::int32_t from, to;
  const char* year;
  // Texts of the explanation of the first employee: its caps and its row
  // of the tax table with the formula.
  std::vector<std::string> first_shows;
};

// Each company is computed and stored through one connection, then read back and explained through
// another, so the figures checked have gone through the tables.
TEST(Explain, FiguresAreTheExportsAndTheFormulaGivesThePercentage) {
  // The expected texts can be checked by hand. In the 2012 cases a UVT is 26.049, so 16 UVT are
  // 416.784 and 317 UVT are 8.257.533. The tax of 102,48 UVT is 7,48 × 19 % = 1,42, and 1,42 ÷
  // 102,48 gives 1,39 %. In the 2026 case the tax is 124,69 × 28 % + 10 = 44,91, and 44,91 ÷
  // 274,69 gives 16,35 %.
  const Company companies[] = {
      {"monthly figures",
       {"figures.sql"},
       host::DayNumber(2011, 7, 1),
       host::DayNumber(2012, 6, 30),
       "2012",
       {"tope legal: 317 UVT = 8.257.533 al mes", "tope: 16 UVT = 416.784 al mes", "Tope",
        "240 UVT = 6.251.760",
        "Fila: más de 95 UVT hasta 150 UVT; tarifa marginal 19 %, se restan 95 UVT y se suman "
        "0 UVT",
        "Impuesto: (102,48 − 95) × 19 % + 0 = 1,42 UVT",
        "Porcentaje: 1,42 ÷ 102,48 × 100 = 1,39 %"}},
      {"integral salary",
       {"figures.sql", "integral_salary.sql"},
       host::DayNumber(2011, 7, 1),
       host::DayNumber(2012, 6, 30),
       "2012",
       {"salario integral: el factor prestacional del 30 % no es ingreso; se toma el 70 %"}},
      {"law of 2023 in force",
       {"law2277_company.sql", "law2277_in_force.sql"},
       host::DayNumber(2025, 12, 1),
       host::DayNumber(2026, 11, 30),
       "2026",
       {"Se aplican las reglas de la Ley 2277 de 2022.", "Límite global",
        "790 UVT al año, por 12 meses de servicio",
        "Impuesto: (274,69 − 150) × 28 % + 10 = 44,91 UVT",
        "Porcentaje: 44,91 ÷ 274,69 × 100 = 16,35 %"}},
  };
  // Each row of the explanation and the export field it shows.
  const std::pair<const char*, const char*> shown[] = {
      {"Ingresos del período", "BASE_TOTAL_DEV"},
      {"Divisor de ingresos (meses)", "DIV_DEV"},
      {"Ingreso mensual", "SAL_PROMEDIO"},
      {"Aportes del período", "TOTAL_PENS_AFC"},
      {"Divisor de deducciones (meses)", "DIV_DED"},
      {"Aportes mensuales deducibles", "PROM_PENS_AFC"},
      {"Aportes de salud del período", "BASE_SALUD"},
      {"Divisor de salud (meses)", "DIV_SALUD"},
      {"Salud obligatoria mensual", "PROM_SALUD"},
      {"Intereses de vivienda", "DED_VIVIENDA"},
      {"Medicina prepagada", "DED_SALUD"},
      {"Dependientes", "DED_DEPEND"},
      {"Renta exenta", "SAL_EXCENTO"},
      {"= Base gravable mensual", "BASE_GRAVABLE"},
      {"Base en UVT", "BASE_UVT"},
      {"Anterior", "PORC_ANTERIOR"},
      {"Nuevo", "PORC_ACTUAL"},
  };
  for (const Company& c : companies) {
    SCOPED_TRACE(c.id);
    // A fresh folder for each company: every one is stored as calculation 1, which would clash
    // with the primary key in a shared database.
    TempDir tmp;
    const fs::path db_path = tmp.path() / "company.db";
    std::vector<Kept> kept;
    ASSERT_EQ(ComputeAndKeep(db_path, c.scripts, c.from, c.to, c.year, &kept), "");
    // The loop below checks whatever it finds, so this makes sure there is a first employee for
    // the caps and at least one more for the figures.
    ASSERT_GE(kept.size(), 2u);
    // Opened read-only, so reading and explaining a stored employee has to work without writing to
    // the database.
    host::SqliteBackend db(db_path.string(), host::SqliteBackend::Mode::ReadOnly);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const std::vector<std::string>& export_row = kept[k].fields;
      SCOPED_TRACE(export_row[0]);
      const host::Result<host::StoredEmployee> e = host::ReadStoredEmployee(db, 1, export_row[0]);
      // Must stop the test here, because the result is dereferenced on the next line.
      ASSERT_TRUE(e) << e.why();
      const std::vector<host::ExplanationLine> lines = host::Explanation(*e);
      for (const auto& [label, column] : shown) {
        SCOPED_TRACE(label);
        const host::ExplanationLine* row = RowLabelled(lines, label);
        ASSERT_NE(row, nullptr);
        // The position in kColumns is also the position in the export row. Each column named in
        // shown must therefore be in kColumns: a name not found would give 22, one past the last
        // field.
        const std::size_t i = static_cast<std::size_t>(
            std::find(kColumns.begin(), kColumns.end(), column) - kColumns.begin());
        EXPECT_EQ(ExplainedNumber(row->value), ExportNumber(export_row[i])) << row->value;
      }
      // The whole explanation as text, for the heading, the caps and the formula, which are looked
      // for as phrases instead of as labelled rows.
      const std::string text = host::ExplanationText(lines);
      EXPECT_TRUE(HasText(
          text, "empleado " + export_row[0] + " " + std::string(host::Clip(export_row[1]))));
      // The phrases describe the first employee only; for the others the loop runs over an empty
      // list.
      for (const std::string& part : k == 0 ? c.first_shows : std::vector<std::string>{})
        EXPECT_TRUE(HasText(text, part)) << part << "\n" << text;
    }
  }
}

// Uses employee X09, which ComputeAndKeep stores with CALCULADO 0, ERR 1 and a reason but without
// figures.
TEST(Explain, AnEmployeeNotComputedShowsItsReason) {
  TempDir tmp;
  const fs::path db_path = tmp.path() / "company.db";
  ASSERT_EQ(ComputeAndKeep(db_path, {"figures.sql"}, host::DayNumber(2011, 7, 1),
                           host::DayNumber(2012, 6, 30), "2012"),
            "");
  host::SqliteBackend db(db_path.string(), host::SqliteBackend::Mode::ReadOnly);
  // The code is given with two trailing spaces and stored without them, so the lookup has to
  // ignore the padding.
  const host::Result<host::StoredEmployee> e = host::ReadStoredEmployee(db, 1, "X09  ");
  ASSERT_TRUE(e) << e.why();
  const std::vector<host::ExplanationLine> lines = host::Explanation(*e);
  const std::string text = host::ExplanationText(lines);
  EXPECT_TRUE(HasText(text, "Empleado no calculado")) << text;
  EXPECT_TRUE(HasText(text, "Motivo: Empleado sin acumulado X09 SIN INGRESOS")) << text;
  const host::ExplanationLine* err = RowLabelled(lines, "Código de error (ERR)");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->value, "1");
  // The part with the figures must be left out entirely, not shown with empty values.
  EXPECT_FALSE(HasText(text, "Base gravable")) << text;
}

// The figure at the end of the line of `label` in the command's output.
std::string FigureOf(const std::string& out, const std::string& label) {
  // The line break, the two spaces and the space after the label tie the match to a whole label at
  // the start of a line, so a label that is only part of a longer one is not taken.
  const std::string start = "\n  " + label + " ";
  const std::size_t at = out.find(start);
  if (at == std::string::npos) return "?";
  // The match begins with a line break, so the search for the end of the line starts one character
  // later.
  const std::size_t end = out.find('\n', at + 1);
  std::string line = out.substr(at + start.size(), end - at - start.size());
  line = std::string(host::LeftTrim(line));
  // The figure ends at the first double space, which cuts off a note to its right. After the label
  // "Nuevo", "     1,39 %  nota" is trimmed on the left and gives "1,39 %"; the single space
  // before the sign stays.
  return line.substr(0, line.find("  "));
}

// A real proposal of the command line, explained by the command line, on
// both backends.
class ExplainOnBackend : public ::testing::TestWithParam<testing::Backend> {};

TEST_P(ExplainOnBackend, RealProposalShowsTheExportsFigures) {
  TempDir tmp;
  testing::TestDatabase company(GetParam(), tmp.path());
  ASSERT_TRUE(company.error().empty()) << company.error();
  for (const char* name : {"host_tables.sql", "company.sql", "figures.sql"}) {
    std::string sql;
    ASSERT_TRUE(
        host_process::ReadFile(host_process::kSourceDir / "tests" / "fixtures" / name, &sql));
    ASSERT_EQ(company.Exec(sql), "") << name;
  }
  // The same name serves as --db for either backend, so the commands below need no case for each.
  const std::string db = company.Name();
  const host_process::Outcome proposed =
      RunHost({"run", "--web", "--propose", "--db", db, "--from", "2011-07-01", "--to",
               "2012-06-30", "--context", "RFTE", "--user", "e2e", "--base-dir",
               tmp.path().string() + "/", "--trace", (tmp.path() / "trace.txt").string()},
              tmp.path());
  ASSERT_EQ(proposed.exit_code, 0) << proposed.err;
  // The database is new, so the proposal gets number 1. The name of the export file and the --calc
  // argument below rely on it.
  ASSERT_TRUE(HasText(proposed.out, "Calculo 1\n")) << proposed.out;
  std::string exported;
  // The file name is made of the user and the calculation number passed or returned above, and the
  // file lies in the folder given as --base-dir.
  ASSERT_TRUE(host_process::ReadFile(tmp.path() / "SRFSNe2e_PROPUESTA_1.txt", &exported));
  int rows = 0;
  // Here at is the line break before a row. Starting from the first one skips the header, and the
  // loop ends when nothing follows the last break.
  for (std::size_t at = exported.find('\n'); at + 1 < exported.size();
       at = exported.find('\n', at + 1)) {
    std::vector<std::string> fields;
    std::size_t start = at + 1;
    // A bar counts only if it comes before the end of this row. After the last bar the search
    // finds one in the next row, or none at all, and both end the loop.
    for (std::size_t bar = exported.find('|', start); bar < exported.find('\n', at + 1);
         bar = exported.find('|', start)) {
      fields.push_back(exported.substr(start, bar - start));
      start = bar + 1;
    }
    // Also protects the fixed positions used below, which reach up to 17.
    ASSERT_EQ(fields.size(), kColumns.size());
    SCOPED_TRACE(fields[0]);
    ++rows;
    const host_process::Outcome r =
        RunHost({"explain", "--db", db, "--calc", "1", "--employee", fields[0]}, tmp.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The numbers are positions in kColumns: 7 is SAL_PROMEDIO, 9 PROM_PENS_AFC, 15 SAL_EXCENTO,
    // 16 BASE_GRAVABLE, 17 BASE_UVT and 5 PORC_ACTUAL. They have to follow any change in the order
    // of the export.
    const std::pair<const char*, std::size_t> shown[] = {
        {"Ingreso mensual", 7}, {"Aportes mensuales deducibles", 9},
        {"Renta exenta", 15},   {"= Base gravable mensual", 16},
        {"Base en UVT", 17},    {"Nuevo", 5}};
    for (const auto& [label, column] : shown)
      EXPECT_EQ(ExplainedNumber(FigureOf(r.out, label)), ExportNumber(fields[column]))
          << label << "\n"
          << r.out;
  }
  // Without this count an export holding only its header would pass, as the loop would check
  // nothing.
  EXPECT_EQ(rows, 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExplainOnBackend,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const auto& param_info) {
                           // Names each instance after its backend, so a failure tells which one
                           // it was.
                           return testing::BackendName(param_info.param);
                         });

// Exit code 0 means the employee was explained, 1 that the database, calculation or employee is
// not there, and 2 that the arguments cannot be used. The missing PDF folder gives 2 in every
// build, but its message depends on whether the desktop is built in.
TEST(Explain, CommandAnswersEveryCaseWithItsExitCode) {
  TempDir tmp;
  const fs::path db_path = tmp.path() / "company.db";
  ASSERT_EQ(ComputeAndKeep(db_path, {"figures.sql"}, host::DayNumber(2011, 7, 1),
                           host::DayNumber(2012, 6, 30), "2012"),
            "");
  // Has the host's tables but not those of kept calculations, so the command must answer that none
  // are kept instead of failing on a missing table.
  ASSERT_TRUE(BuildDatabase(tmp.path() / "empty.db", {"host_tables.sql"}));
  const std::string db = db_path.string();
  struct Case {
    const char* id;
    std::vector<std::string> args;
    int exit_code;
    const char* out;  // part of standard output
    const char* err;  // part of standard error
  };
  // The tax of F02 comes from another row of the table: 917,14 − 360 = 557,14, at 33 % 183,86,
  // plus 69 gives 252,86 UVT.
  const Case cases[] = {
      {"computed employee",
       {"--db", db, "--calc", "1", "--employee", "F02"},
       0,
       "Impuesto: (917,14 − 360) × 33 % + 69 = 252,86 UVT",
       ""},
      {"unknown calculation",
       {"--db", db, "--calc", "7", "--employee", "F02"},
       1,
       "",
       "srfsn: no existe el cálculo 7"},
      {"unknown employee",
       {"--db", db, "--calc", "1", "--employee", "ZZ"},
       1,
       "",
       "srfsn: el empleado ZZ no está en el cálculo 1"},
      {"no calculations kept",
       {"--db", (tmp.path() / "empty.db").string(), "--calc", "1", "--employee", "F02"},
       1,
       "",
       "srfsn: no hay cálculos guardados en esta base"},
      {"no database",
       {"--db", (tmp.path() / "none.db").string(), "--calc", "1", "--employee", "F02"},
       1,
       "",
       "srfsn: no existe la base de datos"},
      {"calculation not a number", {"--db", db, "--calc", "uno", "--employee", "F02"}, 2, "", ""},
      {"employee missing", {"--db", db, "--calc", "1"}, 2, "", "--employee"},
      {"folder of the page missing",
       {"--db", db, "--calc", "1", "--employee", "F02", "--pdf",
        (tmp.path() / "no" / "x.pdf").string()},
       2,
       "",
       host_process::kWithDesktop ? "no existe la carpeta del PDF" : "sin Qt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::string> args = {"explain"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const host_process::Outcome r = RunHost(args, tmp.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_TRUE(HasText(r.out, c.out)) << r.out;
    EXPECT_TRUE(HasText(r.err, c.err)) << r.err;
  }
}

// Needs a build with the desktop, which writes the PDF, and pdftotext to read it back; where
// either is missing the test is skipped and does not fail.
TEST(Explain, PdfIsOnePageOfTheSameText) {
  if (!host_process::kWithDesktop) GTEST_SKIP() << "build without the desktop";
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  TempDir tmp;
  const fs::path db_path = tmp.path() / "company.db";
  ASSERT_EQ(ComputeAndKeep(db_path, {"figures.sql"}, host::DayNumber(2011, 7, 1),
                           host::DayNumber(2012, 6, 30), "2012"),
            "");
  const fs::path pdf = tmp.path() / "F01.pdf";
  const host_process::Outcome r = RunHost({"explain", "--db", db_path.string(), "--calc", "1",
                                           "--employee", "F01", "--pdf", pdf.string()},
                                          tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fs::path txt = tmp.path() / "F01.txt";
  // The option -layout keeps what stands on one line of the page on one line of the text, so whole
  // phrases can be found. The quotes keep a path with spaces as one argument.
  ASSERT_EQ(
      std::system(("pdftotext -layout '" + pdf.string() + "' '" + txt.string() + "'").c_str()), 0);
  std::string page;
  ASSERT_TRUE(host_process::ReadFile(txt, &page));
  // pdftotext ends each page with a form feed, so one form feed means one page.
  EXPECT_EQ(std::count(page.begin(), page.end(), '\f'), 1) << "one page";
  for (const char* part : {"Explicación del cálculo 1: empleado F01 CASTRO LUZ",
                           "Impuesto: (102,48 − 95) × 19 % + 0 = 1,42 UVT", "Medicina prepagada",
                           "416.784", "Nuevo", "1,39 %"})
    EXPECT_TRUE(HasText(page, part)) << part << "\n" << page;
}

}  // namespace
}  // namespace srfsn
