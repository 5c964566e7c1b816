// End-to-end runs of the command-line host, on both backends: each case
// builds a small company from the scripts in tests/fixtures in a new SQLite
// file and in a new schema of the PostgreSQL test cluster (the tables are
// written out there as the payroll application knows them, not made by
// `srfsn init`, so the program is checked against them), runs `srfsn run
// --web` on it with the clock pinned, and compares the export file byte for
// byte with its reference in tests/golden, the employee rows and employee
// variables afterwards and the trace lines that matter, and the whole trace
// byte for byte with tests/golden/<case>.trace.txt.  The same references
// serve both backends.  After an intended change of the figures or the
// trace, SRFSN_UPDATE_GOLDEN=1 ctest -R Golden rewrites the references
// from the runs (never in CI).  The expected figures of every reference file are
// worked out in the comments of its fixture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/text/utf8.h"
#include "tests/host_process.h"
#include "tests/pg_test_database.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using srfsn::host_process::ReadFile;
using srfsn::host_process::TempDir;
using srfsn::testing::Backend;
using srfsn::testing::TestDatabase;

const auto kBothBackends = ::testing::Values(Backend::Sqlite, Backend::Postgres);

std::string BackendTestName(const ::testing::TestParamInfo<Backend>& param_info) {
  return srfsn::testing::BackendName(param_info.param);
}

const fs::path kSourceDir = SRFSN_SOURCE_DIR;
const std::string kBinary = SRFSN_BINARY;

// Every run of this file covers the same period and context.
const std::string kFrom = "2011-07-01";
const std::string kTo = "2012-06-30";
// The employee selection of every run, before the user's condition.
const std::string kSelection = "SELECT * FROM EMP WHERE EMP.ESTADO = ' ' AND EMP.IND_P_LIQ <> '0'";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

bool HasLineWithAll(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
      return line.find(part) != std::string::npos;
    });
  });
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Builds the database from the scripts of tests/fixtures, in order.
::testing::AssertionResult BuildDatabase(TestDatabase& d, const std::vector<std::string>& scripts) {
  if (!d.error().empty()) return ::testing::AssertionFailure() << d.error();
  for (const std::string& name : scripts) {
    std::string sql;
    if (!ReadFile(kSourceDir / "tests" / "fixtures" / name, &sql))
      return ::testing::AssertionFailure() << "missing fixture " << name;
    const std::string why = d.Exec(sql);
    if (!why.empty()) return ::testing::AssertionFailure() << name << ": " << why;
  }
  return ::testing::AssertionSuccess();
}

// Starts the program with args, standard output and error into files, the
// time zone and the locale pinned.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
  setenv("TZ", "UTC", 1);
  setenv("LC_ALL", "C", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kBinary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(kBinary.c_str(), argv.data());
  _exit(127);
}

// Waits for the child, killing it after the limit; its exit code, or -1
// when it did not exit by itself.
int WaitBounded(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "srfsn did not end within " << limit.count() << " s";
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
}

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

Outcome RunHost(const std::vector<std::string>& args, const fs::path& dir) {
  Outcome r;
  const pid_t pid = Spawn(args, dir / "stdout.txt", dir / "stderr.txt");
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return r;
  }
  r.exit_code = WaitBounded(pid, 120s);
  ReadFile(dir / "stdout.txt", &r.out);
  ReadFile(dir / "stderr.txt", &r.err);
  return r;
}

// The web run of the scenarios: export <dir>/SRFSNe2e.txt, trace
// <dir>/trace.txt.
std::vector<std::string> WebRunArgs(const fs::path& dir, const std::string& db,
                                    const std::vector<std::string>& extra,
                                    const std::string& from = kFrom, const std::string& to = kTo) {
  std::vector<std::string> args = {"run",        "--web",
                                   "--db",       db,
                                   "--from",     from,
                                   "--to",       to,
                                   "--context",  "RFTE",
                                   "--user",     "e2e",
                                   "--base-dir", dir.string() + "/",
                                   "--trace",    (dir / "trace.txt").string(),
                                   "--clock",    "2013-01-15T10:30:00"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The last column typed as SQLite's typeof(PORC_RFTE) || ':' || PORC_RFTE
// shows it.
const char kEmpRows[] = "SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1";
const char kEmvRows[] =
    "SELECT EMPLEADO, VARIABLE, VALOR, coalesce(DATO_EMP, '') FROM EMV ORDER BY 1, 2";

// ---------------------------------------------------------------------------
// Golden runs: the whole export file, the database afterwards, key lines.

struct GoldenCase {
  const char* id;
  std::vector<std::string> scripts;  // run after host_tables.sql and company.sql
  std::vector<std::string> extra_args;
  const char* golden;                               // file in tests/golden
  std::vector<std::string> emp;                     // EMPLEADO|PROCEDIMTO|type:PORC_RFTE
  std::vector<std::string> emv;                     // EMPLEADO|VARIABLE|VALOR|DATO_EMP
  std::vector<std::string> lines;                   // whole trace lines that must be there
  std::vector<std::vector<std::string>> line_with;  // a line holding all the parts
  std::vector<std::string> absent;                  // texts no trace line may hold
  int exit_code = 0;                                // of srfsn run
  const char* from = nullptr;                       // the period, when not the usual one
  const char* to = nullptr;
  // Values that only SQLite's dynamic types can hold (a text in a REAL
  // column, a date written otherwise): a server refuses to store them.
  bool sqlite_only = false;
};

// The employee rows and variables of procedure_rules.sql before any run.
const std::vector<std::string> kRulesEmpBefore = {
    "E01|1|real:4.5", "E02|1|real:0.0", "E03|2|real:10.0", "E04|2|real:7.0",
    "E05|2|real:8.0", "E06|2|real:9.0", "E07|2|real:3.25"};
const std::vector<std::string> kRulesEmvBefore = {"E07|SALUDOBL|999|ANTES"};

// After the run: E01 moved to procedure 2 with its percentage, E02 left (too
// few days), E03 updated; E04 to E07 untouched.
const std::vector<std::string> kRulesEmpAfter = {
    "E01|2|real:5.37", "E02|1|real:0.0", "E03|2|real:12.9", "E04|2|real:7.0",
    "E05|2|real:8.0",  "E06|2|real:9.0", "E07|2|real:3.25"};
const std::vector<std::string> kRulesEmvAfter = {
    "E01|SALUDOBL|200000|D-E01", "E03|SALUDOBL|320000|D-E03", "E07|SALUDOBL|999|ANTES"};

const std::vector<GoldenCase> kGoldenCases = {
    {"procedure_rules",
     {"procedure_rules.sql"},
     {},
     "procedure_rules.export.txt",
     kRulesEmpAfter,
     kRulesEmvAfter,
     {" FILTRADO " + kSelection, "Empleado sin acumulado E07 SIN INGRESOS",
      // The percentage text still holds the previous employee's figure.
      " ERR# Despues de politica 1 RetSinActEMP N % Ret Actual   12.90 "
      "Procedimiento anterior 2"},
     {},
     {"Calculos no realizados", "E04", "E05", "E06"}},
    {"or_in_filter_does_not_widen_selection",
     {"procedure_rules.sql"},
     {"--filter", "1=1 OR EMP.ESTADO <> ' '"},
     "procedure_rules.export.txt",
     kRulesEmpAfter,
     kRulesEmvAfter,
     {" FILTRADO " + kSelection + " AND (1=1 OR EMP.ESTADO <> ' ')"},
     {},
     {"Calculos no realizados"}},
    {"subquery_in_filter_only_narrows_selection",
     {"procedure_rules.sql"},
     {"--filter", "EMP.EMPLEADO IN (SELECT 'E04' UNION SELECT 'E05' UNION SELECT 'E03')"},
     "filter_subquery.export.txt",
     {"E01|1|real:4.5", "E02|1|real:0.0", "E03|2|real:12.9", "E04|2|real:7.0", "E05|2|real:8.0",
      "E06|2|real:9.0", "E07|2|real:3.25"},
     {"E03|SALUDOBL|320000|D-E03", "E07|SALUDOBL|999|ANTES"},
     {},
     {},
     {"Calculos no realizados"}},
    {"figures",
     {"figures.sql"},
     {},
     "figures.export.txt",
     {"F01|2|real:1.39", "F02|2|real:27.57", "F03|2|real:0.0"},
     {"F01|SALUDOBL|172879.50583333333|D-F01", "F02|SALUDOBL|1600000|D-F02",
      "F03|SALUDOBL|100000|VIEJO"},
     {" Base Gravable       2,669,582 Ingresos  4,321,987.65 - Deducciones      172,880 - "
      "Exento    889,861.25 Var Vivienda            0 Var Prepagada      416,784 Variable "
      "dependiente            0 Salud obligatoria      172,880",
      " Base de Tabla 102.48 wBaseconvertir$  2669582 w_TImp#  1 PRF:Clase_TImp 01 VlrUVT "
      "26049",
      "     Variable de Salud despues de Tope 416784 TopSalud 416784",
      " Deducciones con tope Comparado Con Maximo Legal Obligatorio wDedTop$ 8257533 Tope "
      "Maximo Legaol 8257533",
      " Fin CalculaSalExc Exento Total 6251760 Base Exento      30,142,467 tipo Tope : "
      "RetTpTopeExn  % exento 0.25",
      " Base de Tabla 57.58 wBaseconvertir$  1500000 w_TImp#  1 PRF:Clase_TImp 01 VlrUVT "
      "26049"},
     {},
     {"Calculos no realizados"}},
    {"cutoff_window_totals",
     {"cutoff_window_totals.sql"},
     {},
     "cutoff_window_totals.export.txt",
     {"G01|2|real:4.78", "G02|2|real:6.95"},
     {"G01|SALUDOBL|220000|D-G01", "G02|SALUDOBL|320000|D-G02"},
     {" Tope Maximo MxmObl11$ 9000000 wDedObl11$ 9000000 Tope Maximo MxmObl12$ 10800001.5 "
      "wDedObl12$ 1440007",
      " CONVERTIDO A MES RPT:SALARIO  5,500,000.42 RPT:Ded_Obl      870,001 RPT:Slr_Exn  "
      "1,102,499.96 Rpt:Var_Viv            0 Rpt:Var_Sal            0 Rpt:Var_Dep            "
      "0 rpt:ded_Sal      220,000 Rpt:Base_grav       3,307,500"},
     {},
     {"Calculos no realizados"}},
    {"bad_data",
     {"bad_data.sql"},
     {},
     "bad_data.export.txt",
     {"B01|2|real:5.37", "B02|2|text:abc", "B03|2|real:4.0", "B04|2|real:12.9"},
     {"B01|SALUDOBL|200000|", "B04|SALUDOBL|320000|D-B04"},
     {},
     {{"EMP", "PORC_RFTE", "B02", "abc"}, {"EMP", "F_ANTIGUEDAD", "B03", "31/12/2005"}},
     {"Calculos no realizados"},
     0,
     nullptr,
     nullptr,
     true},
    {"figures_out_of_range",
     {"figures_out_of_range.sql"},
     {},
     "figures_out_of_range.export.txt",
     {"R01|2|real:5.0", "R02|2|real:1.0e+308", "R03|2|real:6.0", "R04|2|real:12.9"},
     {"R04|SALUDOBL|320000|D-R04"},
     {},
     {{" Empleado no calculado ERR# 3 cifra fuera de rango O_SALPRO ", "EMP:EMPLEADO R01"},
      {" Empleado no calculado ERR# 3 cifra fuera de rango EMP:Porc_Rfte 1", "R02"},
      {" Empleado no calculado ERR# 3 cifra fuera de rango DedSld 1", "R03"}},
     {"Calculos no realizados", "170141183460469231731687303715884105727"}},
    {"writes_undone_after_divisor_error",
     {"zero_income_divisor.sql"},
     {},
     "header_only.export.txt",
     {"Z01|2|real:4.5", "Z02|2|real:6.0"},
     {"Z01|SALUDOBL|555|ANTES"},
     {" PUT EMPV Z01 VALOR SALUD 200000 RetSinActEMP N",
      " ADD EMPV Z02 VALOR SALUD 200000 ERROR   RetSinActEMP N",
      " ERR# Despues de politica 2 RetSinActEMP N % Ret Actual         Procedimiento anterior 2",
      "Calculos no realizados - Revise filtrado " + kSelection},
     {{"Denom_1", "Z01"}, {"Denom_1", "Z02"}},
     {}},
    {"empty_selection",
     {"procedure_rules.sql"},
     {"--filter", "EMP.EMPLEADO = 'NOBODY'"},
     "header_only.export.txt",
     kRulesEmpBefore,
     kRulesEmvBefore,
     {"Calculos no realizados - Revise filtrado " + kSelection + " AND (EMP.EMPLEADO = 'NOBODY')"},
     {},
     {}},
    {"no_uvt_for_the_year",
     {"no_uvt.sql"},
     {},
     "header_only.export.txt",
     {"U01|2|real:4.5"},
     {},
     {"Tabla ESSO ValorUVT No encontrado , para el AÑO SYF:ANO 2012",
      " ZEPH : Fechas para el recalculo MAL DEFINIDAS, ATENCION proceso no continuado"},
     {},
     {"Calculos no realizados", " FILTRADO "},
     6},
    // The December 2026 window under the rules of the procedure's own time
    // and under the law in force since 2023 (the published case and a global
    // limit that takes back the exempt income and part of the AFC), worked
    // with the 2026 UVT that --year names.
    {"law2277_absent_keeps_todays_figures",
     {"law2277_company.sql"},
     {"--year", "2026"},
     "law2277_absent.export.txt",
     {"L01|2|real:15.28", "L02|2|real:0.0"},
     {"L01|SALUDOBL|738461.5384615385|D-L01", "L02|SALUDOBL|369230.76923076925|D-L02"},
     {" Base Gravable      13,176,923 Ingresos 19,230,769.23 - Deducciones      923,077 - "
      "Exento  4,392,307.69 Var Vivienda            0 Var Prepagada            0 Variable "
      "dependiente            0 Salud obligatoria      738,462"},
     {},
     {"RetLeyVigente", "Ley 2277", "Aportes Voluntarios", "TopeGlobal", "TopeExentoAnual"},
     0,
     "2025-12-01",
     "2026-11-30"},
    {"law2277_in_force",
     {"law2277_company.sql", "law2277_in_force.sql"},
     {"--year", "2026"},
     "law2277_in_force.export.txt",
     {"L01|2|real:16.35", "L02|2|real:0.45"},
     {"L01|SALUDOBL|738461.5384615385|D-L01", "L02|SALUDOBL|369230.76923076925|D-L02"},
     {" Ley 2277 Deducciones Obligatorias sin tope 12000000",
      " TopeExentoAnual RetTopeExnUVT 790 meses 12 RetVlrUVT 52374 RteBaseMes F Tope Exento "
      "41375460 SalExcento$ 57100000",
      " Base Gravable      14,386,503 Ingresos 19,230,769.23 - Deducciones      923,077 - "
      "Exento  3,182,727.69 Var Vivienda            0 Var Prepagada            0 Variable "
      "dependiente            0 Salud obligatoria      738,462",
      " Base de Tabla 274.69 Tasa Marginal  0.28 Descuento UVT  150 Adicion UVT 10 Impuesto$ "
      "44.9132 Tarifa 16.35050420473989 VlrUVT 52374",
      " Deducciones y Exentas 69600000 Exento 13600000 AFC 24000000 Dependiente 12000000 Salud "
      "500000 Vivienda 19500000 Exceso 25440000",
      " Despues de Tope Global Exento 0 AFC 12160000 Dependiente 12000000 Salud 500000 Vivienda "
      "19500000"},
     {{" RetLeyVigente 2277 Reglas en vigor"}},
     {"TopeLegDeducciones", "VerTope RetTopeExn", "Calculos no realizados"},
     0,
     "2025-12-01",
     "2026-11-30"},
};

struct GoldenRun {
  Backend backend;
  GoldenCase c;
};

std::vector<GoldenRun> GoldenRuns(Backend backend) {
  std::vector<GoldenRun> runs;
  for (const GoldenCase& c : kGoldenCases) {
    if (backend == Backend::Sqlite || !c.sqlite_only) runs.push_back({backend, c});
  }
  return runs;
}

void PrintTo(const GoldenRun& r, std::ostream* os) {
  *os << srfsn::testing::BackendName(r.backend) << "/" << r.c.id;
}

class E2eGolden : public ::testing::TestWithParam<GoldenRun> {};

// What differs from one run to the next in a trace: the run's own directory
// (the export's path) becomes DIR.  The clock is pinned by --clock.
std::string PinnedTrace(std::string trace, const fs::path& dir) {
  const std::string own = dir.string();
  for (std::size_t at = trace.find(own); at != std::string::npos; at = trace.find(own, at))
    trace.replace(at, own.size(), "DIR");
  return trace;
}

// Compares a produced file with its reference in tests/golden, whole.  With
// SRFSN_UPDATE_GOLDEN=1 in the environment the reference is rewritten from
// the run instead (for an intended change: read the diff before committing,
// and run the tests once more without it, which shows whether both backends
// wrote the same bytes).  Each run writes a file of its own and renames it
// over the reference, so that runs at once never leave half a file.
void ExpectGolden(const std::string& produced, const std::string& name) {
  const fs::path path = kSourceDir / "tests" / "golden" / name;
  const char* update = std::getenv("SRFSN_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    const fs::path written = path.string() + "." + std::to_string(getpid()) + ".new";
    {
      std::ofstream out(written, std::ios::binary);
      out << produced;
      ASSERT_TRUE(out.flush()) << "cannot write " << written;
    }
    fs::rename(written, path);
    return;
  }
  std::string golden;
  ASSERT_TRUE(ReadFile(path, &golden)) << "missing reference file tests/golden/" << name;
  EXPECT_EQ(produced, golden) << "differs from tests/golden/" << name;
}

TEST_P(E2eGolden, ExportDatabaseAndTraceMatch) {
  const GoldenCase& c = GetParam().c;
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  TestDatabase company(GetParam().backend, tmp.path());
  std::vector<std::string> scripts = {"host_tables.sql", "company.sql"};
  scripts.insert(scripts.end(), c.scripts.begin(), c.scripts.end());
  ASSERT_TRUE(BuildDatabase(company, scripts));
  // The host appends to the trace file: an earlier run's line stays first.
  std::ofstream(tmp.path() / "trace.txt") << "linea de una corrida anterior\n";

  const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), c.extra_args,
                                       c.from ? c.from : kFrom, c.to ? c.to : kTo),
                            tmp.path());
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;

  std::string exported;
  ASSERT_TRUE(ReadFile(tmp.path() / "SRFSNe2e.txt", &exported)) << "no export file";
  ExpectGolden(exported, c.golden);

  EXPECT_EQ(company.Rows(kEmpRows, srfsn::testing::Shown::LastTyped), c.emp);
  EXPECT_EQ(company.Rows(kEmvRows), c.emv);

  std::string trace_text;
  ASSERT_TRUE(ReadFile(tmp.path() / "trace.txt", &trace_text));
  // The whole trace, every line and byte, one reference for both backends.
  ExpectGolden(PinnedTrace(trace_text, tmp.path()), std::string(c.id) + ".trace.txt");
  const std::vector<std::string> trace = Lines(trace_text);
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0], "linea de una corrida anterior");
  EXPECT_EQ(trace[1], "  iniciando SRFSN                    syf:tmpfile " +
                          (tmp.path() / "SRFSNe2e.txt").string());
  for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(trace, line)) << line;
  for (const auto& parts : c.line_with) {
    EXPECT_TRUE(HasLineWithAll(trace, parts)) << ::testing::PrintToString(parts);
  }
  for (const std::string& text : c.absent) EXPECT_FALSE(Contains(trace_text, text)) << text;
  for (const std::string& line : trace) {
    EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "trailing spaces: " << line;
  }
}

std::string GoldenRunName(const ::testing::TestParamInfo<GoldenRun>& info) {
  return info.param.c.id;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, E2eGolden, ::testing::ValuesIn(GoldenRuns(Backend::Sqlite)),
                         GoldenRunName);
INSTANTIATE_TEST_SUITE_P(Postgres, E2eGolden, ::testing::ValuesIn(GoldenRuns(Backend::Postgres)),
                         GoldenRunName);

// The same run on both backends writes the same export and the same trace,
// to the last character, traced employees included, and the same values to
// the last bit.
TEST(E2eBackends, SameExportAndTraceOnBothBackends) {
  for (const char* fixture : {"procedure_rules.sql", "figures.sql", "cutoff_window_totals.sql",
                              "zero_income_divisor.sql"}) {
    SCOPED_TRACE(fixture);
    std::string exported[2];
    std::string traced[2];
    std::vector<std::string> written[2];
    for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
      SCOPED_TRACE(srfsn::testing::BackendName(backend));
      TempDir tmp;
      TestDatabase company(backend, tmp.path());
      ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql", fixture}));
      const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), {}), tmp.path());
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const int i = backend == Backend::Sqlite ? 0 : 1;
      ASSERT_TRUE(ReadFile(tmp.path() / "SRFSNe2e.txt", &exported[i]));
      ASSERT_TRUE(ReadFile(tmp.path() / "trace.txt", &traced[i]));
      // The first line names the export file, in this run's own directory.
      traced[i].erase(0, traced[i].find('\n'));
      written[i] = company.Rows(kEmpRows, srfsn::testing::Shown::Exact);
      const std::vector<std::string> emv = company.Rows(kEmvRows);
      written[i].insert(written[i].end(), emv.begin(), emv.end());
    }
    EXPECT_EQ(exported[0], exported[1]);
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(traced[0], traced[1]);
    EXPECT_GT(Lines(traced[0]).size(), 10u);
  }
}

// ---------------------------------------------------------------------------
// The user's extra condition cannot run a statement of its own.

struct FilterCase {
  const char* id;
  const char* filter;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.id;
}

class E2eFilter : public ::testing::TestWithParam<FilterCase> {};

// Each condition on both backends.
TEST_P(E2eFilter, SecondStatementFailsTheSelectionAndChangesNothing) {
  const FilterCase& c = GetParam();
  for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
    SCOPED_TRACE(srfsn::testing::BackendName(backend));
    TempDir tmp;
    TestDatabase company(backend, tmp.path());
    ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql", "procedure_rules.sql"}));
    const Outcome r =
        RunHost(WebRunArgs(tmp.path(), company.Name(), {"--filter", c.filter}), tmp.path());
    EXPECT_EQ(r.exit_code, 7) << r.err;  // the selection failed

    std::string golden;
    std::string exported;
    ASSERT_TRUE(ReadFile(kSourceDir / "tests" / "golden" / "header_only.export.txt", &golden));
    ASSERT_TRUE(ReadFile(tmp.path() / "SRFSNe2e.txt", &exported));
    EXPECT_EQ(exported, golden);

    EXPECT_EQ(company.Rows(kEmpRows, srfsn::testing::Shown::LastTyped), kRulesEmpBefore);
    EXPECT_EQ(company.Rows(kEmvRows), kRulesEmvBefore);

    std::string trace_text;
    ASSERT_TRUE(ReadFile(tmp.path() / "trace.txt", &trace_text));
    const std::vector<std::string> trace = Lines(trace_text);
    const std::string selection = kSelection + " AND (" + c.filter + ")";
    EXPECT_TRUE(HasLine(trace, "Calculos no realizados - Revise filtrado " + selection));
    // The error line: the error texts followed by the selection text.
    const bool error_line = std::any_of(trace.begin(), trace.end(), [&](const std::string& l) {
      return l.size() > selection.size() + 1 && l.ends_with(" " + selection) &&
             l != " FILTRADO " + selection &&
             l != "Calculos no realizados - Revise filtrado " + selection;
    });
    EXPECT_TRUE(error_line) << trace_text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2e, E2eFilter,
    ::testing::Values(FilterCase{"statement_inside_parentheses", "1=1; DELETE FROM EMP"},
                      FilterCase{"statement_closing_parentheses",
                                 "1=1); DELETE FROM EMP; SELECT * FROM EMP WHERE (1=1"}),
    [](const auto& param_info) { return std::string(param_info.param.id); });

// Conditions that would widen the selection beyond the active employees are
// refused the same way.
INSTANTIATE_TEST_SUITE_P(
    E2eWidening, E2eFilter,
    ::testing::Values(
        FilterCase{"closes_the_parentheses", "1=1 ) OR (EMP.ESTADO <> ' '"},
        FilterCase{"union_with_invented_row",
                   "1=1) UNION SELECT 'E99', 'X', 'Y', '2000-01-01', 'QU', 'A1', 'FIJ', '2', 1, "
                   "0, '', ' ', '1' WHERE (1=1"},
        FilterCase{"line_comment", "EMP.EMPLEADO = 'E04' OR 1=1 --"},
        FilterCase{"block_comment", "EMP.EMPLEADO = 'E04' /* x"}),
    [](const auto& param_info) { return std::string(param_info.param.id); });

// ---------------------------------------------------------------------------
// A run that cannot start says why and exits 1.

class E2eCannotStart : public ::testing::TestWithParam<Backend> {};

TEST_P(E2eCannotStart, MissingTablesAndMissingDatabase) {
  {
    SCOPED_TRACE("missing tables");
    TempDir tmp;
    TestDatabase company(GetParam(), tmp.path());
    ASSERT_TRUE(BuildDatabase(company, {"missing_tables.sql"}));
    const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), {}), tmp.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(Contains(r.err, "srfsn")) << r.err;
    for (const char* table : {"EMV", "VARCPT", "ESSO", "TIM", "ACUMULADO"})
      EXPECT_TRUE(Contains(r.err, table)) << table << " not named in: " << r.err;
    EXPECT_EQ(company.Rows("SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP"),
              std::vector<std::string>{"M01|2|4.5"});
  }
  {
    SCOPED_TRACE("missing database");
    TempDir tmp;
    const std::string missing = GetParam() == Backend::Sqlite
                                    ? (tmp.path() / "company.db").string()
                                    : "postgresql:///srfsn_no_existe_" + std::to_string(getpid());
    const Outcome r = RunHost(WebRunArgs(tmp.path(), missing, {}), tmp.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(Contains(r.err, missing)) << r.err;
    EXPECT_FALSE(fs::exists(tmp.path() / "company.db")) << "the run created the database";
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eCannotStart, kBothBackends, BackendTestName);

// A password never comes from the command line and never shows: a URI that
// carries one is refused before anything is opened or created.
TEST(E2ePassword, UriWithPasswordIsRefusedWithoutShowingIt) {
  TempDir tmp;
  for (const std::string uri : {"postgresql://srfsn:Secreto99@localhost/srfsn",
                                "postgres:///srfsn?user=srfsn&password=Secreto99"}) {
    SCOPED_TRACE(uri);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"init", "--db", uri},
          std::vector<std::string>{"demo", "--db", uri, "--employees", "1"},
          WebRunArgs(tmp.path(), uri, {})}) {
      const Outcome r = RunHost(args, tmp.path());
      EXPECT_EQ(r.exit_code, 1) << args[0];
      EXPECT_TRUE(Contains(r.err, "clave")) << r.err;
      EXPECT_FALSE(Contains(r.err + r.out, "Secreto99")) << r.err;
    }
    EXPECT_FALSE(fs::exists(tmp.path() / "trace.txt"));
  }
}

// ---------------------------------------------------------------------------
// A killed run leaves every employee either fully written or untouched.

class E2eCrash : public ::testing::TestWithParam<Backend> {};

TEST_P(E2eCrash, KilledRunLeavesEachEmployeeWholeOrUntouched) {
  const Backend backend = GetParam();
  constexpr int kEmployees = 400;
  const std::vector<std::string> scripts = {"host_tables.sql", "company.sql", "crash_company.sql"};
  // Tally of one database: employees written, untouched, and anything else.
  struct Tally {
    int written = 0;
    int untouched = 0;
    std::vector<std::string> torn;
  };
  const auto tally = [](TestDatabase& db) {
    Tally t;
    if (db.backend() == Backend::Sqlite) {
      EXPECT_EQ(db.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
    for (const std::string& row :
         db.Rows("SELECT e.EMPLEADO, e.PROCEDIMTO, e.PORC_RFTE, v.VALOR FROM EMP e "
                 "LEFT JOIN EMV v ON v.EMPLEADO = e.EMPLEADO AND v.VARIABLE = 'SALUDOBL' "
                 "ORDER BY 1")) {
      const std::string tail = row.substr(row.find('|'));
      if (tail == "|2|5.37|200000") {
        ++t.written;
      } else if (tail == "|0|99.99|NULL") {
        ++t.untouched;
      } else {
        t.torn.push_back(row);
      }
    }
    return t;
  };

  // One reading connection: the run is slower, and the employees are
  // written over a longer part of it for the kills to find.
  const std::vector<std::string> one_reader = {"--jobs", "1"};
  // A whole run first: everyone written, and how long a run takes here.
  std::chrono::steady_clock::duration whole{};
  {
    TempDir tmp;
    TestDatabase company(backend, tmp.path());
    ASSERT_TRUE(BuildDatabase(company, scripts));
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), one_reader), tmp.path());
    whole = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Tally t = tally(company);
    ASSERT_EQ(t.written, kEmployees);
  }

  // The kills search for the moment when employees are being written: a
  // kill that found nobody written comes later next time, one that found
  // everybody written comes sooner.  Every kill must leave each employee
  // whole or untouched.
  std::random_device seed_source;
  const unsigned seed = seed_source();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(0.9, 1.1);
  double low = 0, high = 1.5;  // shares of a whole run's time
  int cut_in_the_middle = 0;
  for (int attempt = 0; attempt < 20 && cut_in_the_middle < 3; ++attempt) {
    TempDir tmp;
    TestDatabase company(backend, tmp.path());
    ASSERT_TRUE(BuildDatabase(company, scripts));
    const double share = (low + high) / 2 * jitter(random);
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * share);
    SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us");
    const pid_t pid = Spawn(WebRunArgs(tmp.path(), company.Name(), one_reader),
                            tmp.path() / "stdout.txt", tmp.path() / "stderr.txt");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    const Tally t = tally(company);
    EXPECT_TRUE(t.torn.empty()) << ::testing::PrintToString(t.torn);
    EXPECT_EQ(t.written + t.untouched + static_cast<int>(t.torn.size()), kEmployees);
    if (t.written == 0)
      low = share;
    else if (t.untouched == 0)
      high = share;
    else
      ++cut_in_the_middle;
  }
  // At least one kill must have landed while employees were being written,
  // or the test has shown nothing.
  EXPECT_GT(cut_in_the_middle, 0);
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eCrash, kBothBackends, BackendTestName);

// ---------------------------------------------------------------------------
// No failed read is ever a figure: the Nth read of a table is made to fail
// (the SRFSN_FAULT test seam), and every employee written must hold exactly
// what a clean run writes; every other one is named with the cause in the
// trace (the trace switch is off), the summary says why, and the run exits
// with the code of what failed.

class E2eFailedRead : public ::testing::TestWithParam<Backend> {};

TEST_P(E2eFailedRead, NoFailedReadBecomesAFigure) {
  const Backend backend = GetParam();
  // Four employees alike but for their history, one absence, the payroll
  // type defined and absences counted: every table of the employee is read.
  const std::string company_sql =
      "INSERT INTO PRF VALUES ('01', 0, 1, 0, 0);"
      "INSERT INTO VARCPT VALUES ('RFTE', 'RetDebug', '0');"
      "INSERT INTO VARCPT VALUES ('RFTE', 'RetSemPm1Ps3', 'A');"
      "INSERT INTO AGRUPACION VALUES ('AG', '900');"
      "INSERT INTO EMP VALUES ('F1', 'UNO', 'ANA', '2005-03-01', 'QU', 'A1', 'FIJ', '0', 99.99, 0, "
      "'D1', ' ', '1'), ('F2', 'DOS', 'BETO', '2005-03-01', 'QU', 'A1', 'FIJ', '0', 99.99, 0, "
      "'D2', ' ', '1'), ('F3', 'TRES', 'CARLA', '2005-03-01', 'QU', 'A1', 'FIJ', '0', 99.99, 0, "
      "'D3', ' ', '1'), ('F4', 'CUATRO', 'DORA', '2005-03-01', 'QU', 'A1', 'FIJ', '0', 99.99, 0, "
      "'D4', ' ', '1');"
      "INSERT INTO ACUMULADO SELECT 'A1', 'QU', EMPLEADO, '001', '2011-07-31', 30000000 FROM EMP;"
      "INSERT INTO ACUMULADO SELECT 'A1', 'QU', EMPLEADO, '002', '2012-06-30', 20000000 FROM EMP "
      "WHERE EMPLEADO <> 'F4';"
      "INSERT INTO ACUMULADO SELECT 'A1', 'QU', EMPLEADO, '300', '2011-12-31', 2400000 FROM EMP;"
      "INSERT INTO ACUMULADO SELECT 'A1', 'QU', EMPLEADO, '310', '2012-06-30', 2400000 FROM EMP;"
      "INSERT INTO AUSENCIA VALUES ('F2', '900', 'M', '2012-02-01', '2012-02-10');"
      "INSERT INTO VTR VALUES ('F3', 1, 100000);";
  const std::string rows_sql =
      "SELECT e.EMPLEADO, e.PROCEDIMTO, e.PORC_RFTE, v.VALOR FROM EMP e LEFT JOIN EMV v ON "
      "v.EMPLEADO = e.EMPLEADO ORDER BY 1";
  const std::vector<std::string> args_extra = {"--jobs", "2"};

  std::map<std::string, std::string> clean;  // employee: its row after a clean run
  std::map<std::string, std::string> before;
  {
    TempDir tmp;
    TestDatabase company(backend, tmp.path());
    ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql"}));
    ASSERT_EQ(company.Exec(company_sql), "");
    for (const std::string& row : company.Rows(rows_sql)) before[row.substr(0, 2)] = row;
    const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), args_extra), tmp.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& row : company.Rows(rows_sql)) clean[row.substr(0, 2)] = row;
    ASSERT_EQ(clean.size(), 4u);
    for (const auto& [employee, row] : clean) ASSERT_NE(row, before[employee]) << row;
  }

  // The table whose read fails, and the exit code when the fault was met.
  const std::pair<const char*, int> kinds[] = {
      {"ACUMULADO", 10}, {"VTR", 10},       {"AUSENCIA", 10}, {"TNM", 10}, {"EMV", 10},
      {"VARCPT", 6},     {"AGRUPACION", 6}, {"ESSO", 6},      {"TIM", 6},  {"EMP", 7},
  };
  const std::string message = "permiso denegado simulado";
  for (const auto& [table, code] : kinds) {
    for (int nth = 1; nth <= 3; ++nth) {
      SCOPED_TRACE(std::string(table) + ":" + std::to_string(nth));
      TempDir tmp;
      TestDatabase company(backend, tmp.path());
      ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql"}));
      ASSERT_EQ(company.Exec(company_sql), "");
      setenv("SRFSN_FAULT",
             (std::string(table) + ":" + std::to_string(nth) + ":" + message).c_str(), 1);
      const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), args_extra), tmp.path());
      unsetenv("SRFSN_FAULT");
      std::string trace;
      ReadFile(tmp.path() / "trace.txt", &trace);
      const std::vector<std::string> lines = Lines(trace);
      const bool met = Contains(trace + r.err, message);
      const bool stopped = Contains(r.err, "; detenido: ") || Contains(r.err, "falló la selección");
      EXPECT_EQ(r.exit_code, met ? code : 0) << r.err;
      EXPECT_EQ(stopped, met && (code == 6 || code == 7)) << r.err;
      int written = 0;
      for (const std::string& row : company.Rows(rows_sql)) {
        const std::string employee = row.substr(0, 2);
        if (row == clean[employee]) {
          ++written;
          continue;
        }
        EXPECT_EQ(row, before[employee]) << "written from a failed read";
        if (!stopped) {
          EXPECT_TRUE(HasLineWithAll(lines, {employee, message})) << trace;
        }
      }
      EXPECT_TRUE(Contains(r.err, "actualizados " + std::to_string(written) + ",")) << r.err;
      if (met && code == 10) {
        EXPECT_TRUE(Contains(r.err, std::to_string(4 - written) + " error de lectura")) << r.err;
      }
      if (!met) {
        EXPECT_EQ(written, 4);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eFailedRead, kBothBackends, BackendTestName);

// ---------------------------------------------------------------------------
// Employees share one transaction: a commit that fails in the middle of the
// run (the SRFSN_FAULT seam fails the third one) leaves every employee of
// that transaction untouched, named in the trace with the cause and out of
// the export, the others written; the run exits 8, and a rerun writes them.

class E2eGroupCommit : public ::testing::TestWithParam<Backend> {};

TEST_P(E2eGroupCommit, FailedCommitLeavesItsEmployeesNotWrittenAndARerunWritesThem) {
  TempDir tmp;
  TestDatabase company(GetParam(), tmp.path());
  ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql", "crash_company.sql"}));
  const std::string rows_sql =
      "SELECT e.EMPLEADO, e.PROCEDIMTO, e.PORC_RFTE, v.VALOR FROM EMP e LEFT JOIN EMV v ON "
      "v.EMPLEADO = e.EMPLEADO AND v.VARIABLE = 'SALUDOBL' ORDER BY 1";
  // The employees written, in order; every other one must be untouched.
  const auto written_now = [&] {
    std::vector<std::string> written;
    for (const std::string& row : company.Rows(rows_sql)) {
      const std::string tail = row.substr(row.find('|'));
      if (tail == "|2|5.37|200000")
        written.push_back(row.substr(0, row.find('|')));
      else
        EXPECT_EQ(tail, "|0|99.99|NULL") << row;
    }
    return written;
  };
  const std::vector<std::string> grouped = {"--jobs", "2",           "--commit-every",
                                            "40",     "--commit-ms", "50"};
  const std::string message = "confirmacion rechazada simulada";
  setenv("SRFSN_FAULT", ("COMMIT:3:" + message).c_str(), 1);
  const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), grouped), tmp.path());
  unsetenv("SRFSN_FAULT");
  EXPECT_EQ(r.exit_code, 8) << r.err;

  const std::vector<std::string> written = written_now();
  std::string trace, exported;
  ReadFile(tmp.path() / "trace.txt", &trace);
  ASSERT_TRUE(ReadFile(tmp.path() / "SRFSNe2e.txt", &exported));
  // The employees named as not written by the failed commit.
  std::vector<std::string> named;
  for (const std::string& line : Lines(trace))
    if (Contains(line, " No se guardaron los cambios del empleado ") && Contains(line, message))
      named.push_back(line.substr(line.find("empleado ") + 9, 5));
  EXPECT_FALSE(named.empty()) << trace;
  EXPECT_EQ(written.size() + named.size(), 400u);
  EXPECT_TRUE(Contains(r.err, "actualizados " + std::to_string(written.size()) + ",")) << r.err;
  for (const std::string& employee : named) {
    EXPECT_EQ(std::find(written.begin(), written.end(), employee), written.end()) << employee;
    EXPECT_FALSE(Contains(exported, "\n" + employee + "|")) << employee;
  }
  std::vector<std::string> rows = Lines(exported);
  ASSERT_FALSE(rows.empty());
  rows.erase(rows.begin());
  for (std::string& row : rows) row = row.substr(0, row.find('|'));
  EXPECT_EQ(rows, written);

  // The rerun writes the employees that the failed commit left.
  const Outcome again = RunHost(WebRunArgs(tmp.path(), company.Name(), grouped), tmp.path());
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(written_now().size(), 400u);
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eGroupCommit, kBothBackends, BackendTestName);

// The database refuses one employee's row in a shared transaction (a
// trigger of the payroll application): that employee alone is not written,
// neither its row nor its variable, named in the trace with the database's
// words and the table refused, and the employees before and after it in the
// same transaction are written; a server that answers the writes only at
// the commit says the same.  The first employee of the run, and any
// employee read on the run's own connection (--jobs 1), keep their writes
// together as the others do.
TEST_P(E2eGroupCommit, RefusedEmployeeOfAGroupIsTheOnlyOneNotWritten) {
  struct Case {
    const char* employee;
    const char* jobs;
  };
  for (const Case& c :
       {Case{"K0105", "2"}, Case{"K0001", "2"}, Case{"K0105", "1"}, Case{"K0001", "1"}}) {
    SCOPED_TRACE(std::string(c.employee) + " --jobs " + c.jobs);
    TempDir tmp;
    TestDatabase company(GetParam(), tmp.path());
    ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql", "crash_company.sql"}));
    const std::string employee = c.employee;
    const std::string refuse =
        GetParam() == Backend::Postgres
            ? "CREATE FUNCTION srfsn_prueba_cerrado() RETURNS trigger LANGUAGE plpgsql AS $$ "
              "BEGIN RAISE EXCEPTION '" +
                  employee +
                  " cerrado por auditoria'; END $$; CREATE TRIGGER cerrado BEFORE UPDATE ON EMP "
                  "FOR EACH ROW WHEN (OLD.EMPLEADO = '" +
                  employee + "') EXECUTE FUNCTION srfsn_prueba_cerrado();"
            : "CREATE TRIGGER cerrado BEFORE UPDATE ON EMP WHEN OLD.EMPLEADO = '" + employee +
                  "' BEGIN SELECT RAISE(ABORT, '" + employee + " cerrado por auditoria'); END;";
    if (GetParam() == Backend::Postgres) {
      auto db = company.Connect();
      ASSERT_NE(db, nullptr);
      ASSERT_TRUE(db->Exec(refuse)) << db->LastError().message;
    } else {
      ASSERT_EQ(company.Exec(refuse), "");
    }
    const Outcome r =
        RunHost(WebRunArgs(tmp.path(), company.Name(),
                           {"--jobs", c.jobs, "--commit-every", "40", "--commit-ms", "50"}),
                tmp.path());
    EXPECT_EQ(r.exit_code, 8) << r.err;
    EXPECT_TRUE(Contains(r.err, "actualizados 399,")) << r.err;
    EXPECT_TRUE(Contains(r.err, "escrituras fallidas 1")) << r.err;
    std::string trace;
    ReadFile(tmp.path() / "trace.txt", &trace);
    EXPECT_TRUE(
        Contains(trace, "Error al actualizar EMP EMP " + employee + " cerrado por auditoria"))
        << trace.substr(0, 2000);
    EXPECT_EQ(company.Rows("SELECT EMPLEADO FROM EMP WHERE PORC_RFTE <> 5.37 ORDER BY 1"),
              std::vector<std::string>{employee});
    EXPECT_EQ(company.Rows("SELECT EMPLEADO FROM EMP WHERE EMPLEADO NOT IN (SELECT EMPLEADO FROM "
                           "EMV WHERE VARIABLE = 'SALUDOBL') ORDER BY 1"),
              std::vector<std::string>{employee});
  }
}

// A check of the payroll application that the server runs only at the
// commit (a deferred constraint trigger) refuses the shared transaction
// that holds employee K0105, while the run has already gone on with the
// next employees: every employee of that transaction, and only those, is
// named as not written with the server's words; the run exits 8, and a
// rerun without the check writes them.
TEST(E2eGroupCommitServer, CommitRefusedAtTheServerLeavesItsEmployeesNotWritten) {
  TempDir tmp;
  TestDatabase company(Backend::Postgres, tmp.path());
  ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql", "crash_company.sql"}));
  {
    auto db = company.Connect();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Exec(
        "CREATE FUNCTION srfsn_prueba_al_confirmar() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "BEGIN RAISE EXCEPTION 'K0105 rechazado al confirmar'; END $$; CREATE CONSTRAINT "
        "TRIGGER al_confirmar AFTER UPDATE ON EMP DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
        "WHEN (OLD.EMPLEADO = 'K0105') EXECUTE FUNCTION srfsn_prueba_al_confirmar()"))
        << db->LastError().message;
  }
  const std::vector<std::string> grouped = {"--jobs", "2", "--commit-every", "40"};
  const Outcome r = RunHost(WebRunArgs(tmp.path(), company.Name(), grouped), tmp.path());
  EXPECT_EQ(r.exit_code, 8) << r.err;
  std::string trace;
  ReadFile(tmp.path() / "trace.txt", &trace);
  std::vector<std::string> named;
  for (const std::string& line : Lines(trace))
    if (Contains(line, " No se guardaron los cambios del empleado ") &&
        Contains(line, "K0105 rechazado al confirmar"))
      named.push_back(line.substr(line.find("empleado ") + 9, 5));
  EXPECT_NE(std::find(named.begin(), named.end(), "K0105"), named.end()) << trace.substr(0, 3000);
  EXPECT_LE(named.size(), 40u);
  const std::vector<std::string> untouched =
      company.Rows("SELECT EMPLEADO FROM EMP WHERE PORC_RFTE <> 5.37 ORDER BY 1");
  std::sort(named.begin(), named.end());
  EXPECT_EQ(untouched, named);
  EXPECT_TRUE(Contains(r.err, "actualizados " + std::to_string(400 - named.size()) + ",")) << r.err;

  {
    auto db = company.Connect();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Exec("DROP TRIGGER al_confirmar ON EMP")) << db->LastError().message;
  }
  const Outcome again = RunHost(WebRunArgs(tmp.path(), company.Name(), grouped), tmp.path());
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(company.Rows("SELECT count(*) FROM EMP WHERE PORC_RFTE = 5.37"),
            std::vector<std::string>{"400"});
}

// The server ends the run's connections in the middle of the run (a
// restart, an administrator): the run stops with exit code 11, says that
// the connection was lost and that the employees written stay, and every
// employee is whole or untouched.  Not a failed selection.
TEST(E2eLostConnection, RunEndsAsLostAndKeepsTheEmployeesWritten) {
  TempDir tmp;
  TestDatabase company(Backend::Postgres, tmp.path());
  ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql"}));
  std::string crash;
  ASSERT_TRUE(ReadFile(kSourceDir / "tests" / "fixtures" / "crash_company.sql", &crash));
  const std::string count = "i < 400";
  ASSERT_NE(crash.find(count), std::string::npos);
  crash.replace(crash.find(count), count.size(), "i < 5000");
  ASSERT_EQ(company.Exec(crash), "");
  // The run's connections carry a name of their own, so that only they are
  // ended.
  const std::string application = "srfsn_perdida_" + std::to_string(getpid());
  const pid_t pid = Spawn(
      WebRunArgs(tmp.path(), company.Name() + "&application_name=" + application, {"--jobs", "2"}),
      tmp.path() / "stdout.txt", tmp.path() / "stderr.txt");
  ASSERT_GT(pid, 0);
  const auto limit = std::chrono::steady_clock::now() + 60s;
  std::string trace;
  while (!Contains(trace, "APELLIDO200 ") && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(10ms);
    ReadFile(tmp.path() / "trace.txt", &trace);
  }
  {
    srfsn::host::PgBackend admin("postgresql://");
    ASSERT_TRUE(admin.Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
        application + "'"))
        << admin.LastError().message;
  }
  const int code = WaitBounded(pid, 60s);
  std::string err;
  ReadFile(tmp.path() / "stderr.txt", &err);
  EXPECT_EQ(code, 11) << err;
  EXPECT_TRUE(Contains(err, "se perdió la conexión con la base de datos")) << err;
  EXPECT_TRUE(Contains(err, "los empleados escritos hasta ese momento se conservan")) << err;
  EXPECT_FALSE(Contains(err, "falló la selección")) << err;
  const std::vector<std::string> written = company.Rows(
      "SELECT count(*) FROM EMP e JOIN EMV v ON v.EMPLEADO = e.EMPLEADO WHERE "
      "e.PROCEDIMTO = '2' AND e.PORC_RFTE = 5.37 AND v.VALOR = '200000'");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(Contains(err, "actualizados " + written[0] + ",")) << err;
  EXPECT_EQ(company.Rows("SELECT count(*) FROM EMP e LEFT JOIN EMV v ON v.EMPLEADO = e.EMPLEADO "
                         "WHERE e.PROCEDIMTO = '2' AND v.VALOR IS NULL OR e.PROCEDIMTO NOT IN "
                         "('0', '2')"),
            std::vector<std::string>{"0"});
}

// A name stored in Latin-1 (a SQL_ASCII server database, a SQLite file
// written in another encoding) leaves that one employee out as a failed
// read; the others are computed, and the trace and the export stay UTF-8.
TEST_P(E2eFailedRead, NameInAnotherEncodingLeavesOnlyThatEmployeeOut) {
  const Backend backend = GetParam();
  TempDir tmp;
  const std::string employees =
      "INSERT INTO PRF VALUES ('01', 0, 0, 0, 0);"
      "INSERT INTO EMP VALUES ('L1', 'UNO', 'ANA', '2005-03-01', 'QU', 'A1', 'FIJ', '0', 99.99, 0, "
      "'D1', ' ', '1'), ('L2', 'DOS', 'JOSE', '2005-03-01', 'QU', 'A1', 'FIJ', '0', 99.99, 0, "
      "'D2', ' ', '1');"
      "INSERT INTO ACUMULADO SELECT 'A1', 'QU', EMPLEADO, '001', '2011-07-31', 60000000 FROM EMP;";
  std::string company_sql;
  ASSERT_TRUE(ReadFile(kSourceDir / "tests" / "fixtures" / "company.sql", &company_sql));
  std::string db_name;
  std::unique_ptr<TestDatabase> lite;
  std::string server_db;
  if (backend == Backend::Sqlite) {
    lite = std::make_unique<TestDatabase>(backend, tmp.path());
    ASSERT_TRUE(BuildDatabase(*lite, {"host_tables.sql", "company.sql"}));
    ASSERT_EQ(lite->Exec(employees + "UPDATE EMP SET NOMBRE = CAST(X'4A4F53C9' AS TEXT) WHERE "
                                     "EMPLEADO = 'L2'"),
              "");
    db_name = lite->Name();
  } else {
    // A database of its own that stores bytes as they come.
    ASSERT_TRUE(srfsn::testing::TestClusterAvailable());
    server_db = "srfsn_ascii_" + std::to_string(getpid());
    srfsn::host::PgBackend admin("postgresql://");
    ASSERT_TRUE(admin.IsOpen()) << admin.LastError().message;
    admin.Exec("DROP DATABASE IF EXISTS " + server_db);
    ASSERT_TRUE(admin.Exec("CREATE DATABASE " + server_db +
                           " ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"))
        << admin.LastError().message;
    db_name = "postgresql:///" + server_db;
    ASSERT_EQ(RunHost({"init", "--tables-only", "--db", db_name}, tmp.path()).exit_code, 0);
    srfsn::host::PgBackend company(db_name);
    ASSERT_TRUE(company.IsOpen()) << company.LastError().message;
    ASSERT_TRUE(company.Exec(company_sql + employees +
                             "UPDATE EMP SET NOMBRE = E'JOS\\xC9' WHERE EMPLEADO = 'L2'"))
        << company.LastError().message;
  }
  const Outcome r = RunHost(WebRunArgs(tmp.path(), db_name, {}), tmp.path());
  std::string trace, exported;
  ReadFile(tmp.path() / "trace.txt", &trace);
  ReadFile(tmp.path() / "SRFSNe2e.txt", &exported);
  std::string procedures;
  {
    std::unique_ptr<srfsn::host::SqlBackend> db;
    if (backend == Backend::Sqlite)
      db = lite->Connect();
    else
      db = std::make_unique<srfsn::host::PgBackend>(db_name);
    auto st = db->Prepare("SELECT EMPLEADO, PROCEDIMTO FROM EMP ORDER BY 1");
    ASSERT_NE(st, nullptr);
    while (st->Next() == srfsn::host::SqlStatement::Step::Row)
      procedures += std::string(st->Text(0)) + "=" + std::string(st->Text(1)) + " ";
  }
  if (!server_db.empty()) {
    srfsn::host::PgBackend admin("postgresql://");
    admin.Exec("DROP DATABASE " + server_db);
  }
  EXPECT_EQ(r.exit_code, 10) << r.err;
  EXPECT_TRUE(Contains(r.err, "(no calculados: 1 error de lectura)")) << r.err;
  EXPECT_EQ(procedures, "L1=2 L2=0 ");
  EXPECT_TRUE(Contains(trace,
                       "Dato inválido en EMP.NOMBRE, fila EMPLEADO=L2: 'JOS\xEF\xBF\xBD' "
                       "no es texto UTF-8 válido"))
      << trace;
  EXPECT_TRUE(srfsn::host::IsUtf8(trace));
  EXPECT_TRUE(Contains(exported, "\nL1|"));
  EXPECT_FALSE(Contains(exported, "\nL2|"));
}

// SIGTERM in the middle of a run: the run stops between two employees,
// ends with its summary line and exit code 143, and the export file holds
// exactly the employees written.
TEST(E2eSignal, TerminatedRunEndsWithItsSummaryAndAnExportOfTheWrittenEmployees) {
  TempDir tmp;
  TestDatabase company(Backend::Sqlite, tmp.path());
  ASSERT_TRUE(BuildDatabase(company, {"host_tables.sql", "company.sql"}));
  // The killed-run company, large enough to be running when the signal comes.
  std::string crash;
  ASSERT_TRUE(ReadFile(kSourceDir / "tests" / "fixtures" / "crash_company.sql", &crash));
  const std::string count = "i < 400";
  ASSERT_NE(crash.find(count), std::string::npos);
  crash.replace(crash.find(count), count.size(), "i < 20000");
  ASSERT_EQ(company.Exec(crash), "");

  const pid_t pid = Spawn(WebRunArgs(tmp.path(), company.Name(), {"--jobs", "1"}),
                          tmp.path() / "stdout.txt", tmp.path() / "stderr.txt");
  ASSERT_GT(pid, 0);
  // Once the 200th employee is being computed.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  std::string trace;
  while (!Contains(trace, "APELLIDO200 ") && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(10ms);
    ReadFile(tmp.path() / "trace.txt", &trace);
  }
  kill(pid, SIGTERM);
  const int code = WaitBounded(pid, 60s);
  std::string err;
  ReadFile(tmp.path() / "stderr.txt", &err);
  EXPECT_EQ(code, 143) << err;
  EXPECT_TRUE(Contains(err, "detenido por la señal SIGTERM")) << err;

  std::vector<std::string> written =
      company.Rows("SELECT EMPLEADO FROM EMP WHERE PROCEDIMTO = '2' ORDER BY 1");
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), 20000u);
  EXPECT_TRUE(Contains(err, "actualizados " + std::to_string(written.size()) + ",")) << err;
  EXPECT_EQ(company.Rows("SELECT count(*) FROM EMP WHERE PROCEDIMTO NOT IN ('0', '2')"),
            std::vector<std::string>{"0"});
  std::string exported;
  ASSERT_TRUE(ReadFile(tmp.path() / "SRFSNe2e.txt", &exported));
  std::vector<std::string> rows = Lines(exported);
  ASSERT_FALSE(rows.empty());
  rows.erase(rows.begin());
  for (std::string& row : rows) row = row.substr(0, row.find('|'));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, written);
  for (const fs::directory_entry& file : fs::directory_iterator(tmp.path()))
    EXPECT_NE(file.path().extension(), ".parcial") << file.path();
}

// ---------------------------------------------------------------------------
// `srfsn init` creates exactly the host's tables and columns.

// The catalog of each backend: the tables, and a table's columns as
// "COLUMN TYPE pk".
struct Catalog {
  std::string tables;
  std::string columns_before, columns_after;  // around the table's name
};

const Catalog& CatalogOf(Backend backend) {
  static const Catalog sqlite = {
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY "
      "name",
      "SELECT name || ' ' || type || ' ' || pk FROM pragma_table_info('", "') ORDER BY cid"};
  static const Catalog server = {
      "SELECT upper(table_name) FROM information_schema.tables WHERE table_schema = "
      "current_schema() ORDER BY 1",
      "SELECT upper(c.column_name) || ' ' || CASE c.data_type WHEN 'double precision' THEN "
      "'REAL' ELSE upper(c.data_type) END || ' ' || coalesce((SELECT k.ordinal_position FROM "
      "information_schema.key_column_usage k JOIN information_schema.table_constraints t ON "
      "t.constraint_name = k.constraint_name AND t.table_schema = k.table_schema WHERE "
      "t.constraint_type = 'PRIMARY KEY' AND k.table_schema = c.table_schema AND k.table_name = "
      "c.table_name AND k.column_name = c.column_name), 0) FROM information_schema.columns c "
      "WHERE c.table_schema = current_schema() AND c.table_name = lower('",
      "') ORDER BY c.ordinal_position"};
  return backend == Backend::Sqlite ? sqlite : server;
}

class E2eInit : public ::testing::TestWithParam<Backend> {};

TEST_P(E2eInit, CreatesExactlyTheHostTables) {
  // Table -> "COLUMN TYPE pk" rows, pk being the column's place in the
  // primary key (0: not part of it).
  const std::map<std::string, std::vector<std::string>> host_tables = {
      {"EMP",
       {"EMPLEADO TEXT 1", "APELLIDOS TEXT 0", "NOMBRE TEXT 0", "F_ANTIGUEDAD DATE 0",
        "TIPO_NOM TEXT 0", "COD_ACUM TEXT 0", "REL_LABORAL TEXT 0", "PROCEDIMTO TEXT 0",
        "PORC_RFTE REAL 0", "FACT_PREST REAL 0", "DATO_EMV TEXT 0", "ESTADO TEXT 0",
        "IND_P_LIQ TEXT 0"}},
      {"PRF",
       {"CLASE_TIMP TEXT 0", "N_VAR_TRAB INTEGER 0", "VRB_SLD INTEGER 0", "PORC_DEDOBL REAL 0",
        "EXN_SEM REAL 0"}},
      {"EMV", {"EMPLEADO TEXT 1", "VARIABLE TEXT 2", "VALOR TEXT 0", "DATO_EMP TEXT 0"}},
      {"TNM", {"TIPO_NOM TEXT 1", "DESCRIPCION TEXT 0"}},
      {"VSY",
       {"SAL_MIN_LEGA REAL 0", "SAL_MIN_EMPR REAL 0", "SAL_MIN_CONV REAL 0", "PORC_SAL_INT REAL 0",
        "REL_SALIN TEXT 0"}},
      {"CPR", {"MES TEXT 0"}},
      {"CPT", {"CODIGO TEXT 1", "DESCRIPCION TEXT 0"}},
      {"VARCPT", {"CONTEXTO TEXT 1", "CLAVE TEXT 2", "VALOR TEXT 0"}},
      {"ESSO", {"CLAVE TEXT 1", "ANO TEXT 2", "VALOR TEXT 0"}},
      {"TIM",
       {"CLASE TEXT 0", "DESDE_UVT REAL 0", "HASTA_UVT REAL 0", "TASA_MARGINAL REAL 0",
        "DESCUENTO_UVT REAL 0", "ADICION_UVT REAL 0"}},
      {"AGRUPACION", {"AGRUPACION TEXT 1", "CONCEPTO TEXT 2"}},
      {"ACUMULADO",
       {"COD_ACUM TEXT 0", "TIPO_NOM TEXT 0", "EMPLEADO TEXT 0", "CONCEPTO TEXT 0", "FECHA DATE 0",
        "VALOR REAL 0"}},
      {"VTR", {"EMPLEADO TEXT 1", "NUMERO INTEGER 2", "VALOR REAL 0"}},
      {"AUSENCIA",
       {"EMPLEADO TEXT 0", "CONCEPTO TEXT 0", "TIPO TEXT 0", "F_INICIO DATE 0", "F_FIN DATE 0"}},
  };

  TempDir tmp;
  TestDatabase db(GetParam(), tmp.path());
  ASSERT_TRUE(db.error().empty()) << db.error();
  const Outcome r = RunHost({"init", "--db", db.Name()}, tmp.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const Catalog& catalog = CatalogOf(GetParam());
  std::vector<std::string> expected_tables;
  for (const auto& [table, columns] : host_tables) expected_tables.push_back(table);
  EXPECT_EQ(db.Rows(catalog.tables), expected_tables);
  for (const auto& [table, columns] : host_tables) {
    SCOPED_TRACE(table);
    EXPECT_EQ(db.Rows(catalog.columns_before + table + catalog.columns_after), columns);
  }

  // An existing company is never overwritten.
  const Outcome again = RunHost({"init", "--db", db.Name()}, tmp.path());
  EXPECT_NE(again.exit_code, 0);
  EXPECT_FALSE(again.err.empty());
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eInit, kBothBackends, BackendTestName);

}  // namespace

// ---------------------------------------------------------------------------
// Reads ahead on several connections, and runs side by side on one database.

// A demo company of `employees` with every figure traced.
::testing::AssertionResult MakeDemo(TestDatabase& db, const fs::path& dir, int employees) {
  if (!db.error().empty()) return ::testing::AssertionFailure() << db.error();
  const Outcome made = RunHost(
      {"demo", "--db", db.Name(), "--employees", std::to_string(employees), "--seed", "7"}, dir);
  if (made.exit_code != 0) return ::testing::AssertionFailure() << "demo: " << made.err;
  auto connection = db.Connect();
  if (connection == nullptr) return ::testing::AssertionFailure() << db.error();
  if (!connection->Exec("DELETE FROM VARCPT WHERE CONTEXTO = 'RET' AND CLAVE IN ('RetDebug', "
                        "'RetDebugEmp'); INSERT INTO VARCPT (CONTEXTO, CLAVE, VALOR) VALUES "
                        "('RET', 'RetDebug', '1'), ('RET', 'RetDebugEmp', '')"))
    return ::testing::AssertionFailure() << connection->LastError().message;
  return ::testing::AssertionSuccess();
}

// The demo company's run of 2012 with the UVT of 2012, under the web
// process, with its own user (the export's name) and trace file.
std::vector<std::string> DemoRunArgs(const fs::path& dir, const std::string& db,
                                     const std::string& user,
                                     const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"run",        "--web",
                                   "--db",       db,
                                   "--from",     "2012-01-01",
                                   "--to",       "2012-12-31",
                                   "--year",     "2012",
                                   "--context",  "RET",
                                   "--user",     user,
                                   "--base-dir", dir.string() + "/",
                                   "--trace",    (dir / ("trace-" + user + ".txt")).string(),
                                   "--clock",    "2013-01-15T10:30:00",
                                   "--quiet"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::string FileText(const fs::path& path) {
  std::string text;
  EXPECT_TRUE(ReadFile(path, &text)) << path;
  return text;
}

class E2eJobs : public ::testing::TestWithParam<Backend> {};

// The employees read ahead on four connections give the run, to the byte,
// that reading everything on the run's own connection gives.
TEST_P(E2eJobs, FourConnectionsGiveWhatOneGives) {
  struct Result {
    std::string exported, trace;
    std::vector<std::string> emp, emv;
  };
  const auto run = [&](const std::string& jobs) {
    Result result;
    TempDir tmp;
    TestDatabase company(GetParam(), tmp.path());
    EXPECT_TRUE(MakeDemo(company, tmp.path(), 300));
    const Outcome r =
        RunHost(DemoRunArgs(tmp.path(), company.Name(), "jobs", {"--jobs", jobs}), tmp.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    result.exported = FileText(tmp.path() / "SRFSNjobs.txt");
    // The trace names the export file, in each run's own directory.
    result.trace = FileText(tmp.path() / "trace-jobs.txt");
    const std::string dir = tmp.path().string();
    for (std::size_t at = result.trace.find(dir); at != std::string::npos;
         at = result.trace.find(dir, at))
      result.trace.replace(at, dir.size(), "DIR");
    result.emp = company.Rows(kEmpRows, srfsn::testing::Shown::Exact);
    result.emv = company.Rows(kEmvRows, srfsn::testing::Shown::Exact);
    return result;
  };
  const Result one = run("1");
  const Result four = run("4");
  EXPECT_GT(Lines(one.exported).size(), 200u);
  EXPECT_GT(Lines(one.trace).size(), 10000u);
  EXPECT_TRUE(one.exported == four.exported);
  EXPECT_TRUE(one.trace == four.trace);
  EXPECT_EQ(one.emp, four.emp);
  EXPECT_EQ(one.emv, four.emv);
}

// Two runs at once on one database, each over its own employees, both go
// through, and every employee ends as a run of all of them alone leaves it.
TEST_P(E2eJobs, TwoRunsAtOnceBothFinishAndLeaveEveryEmployeeWhole) {
  TempDir alone_dir;
  TestDatabase alone(GetParam(), alone_dir.path());
  ASSERT_TRUE(MakeDemo(alone, alone_dir.path(), 300));
  const Outcome whole =
      RunHost(DemoRunArgs(alone_dir.path(), alone.Name(), "todos", {}), alone_dir.path());
  ASSERT_EQ(whole.exit_code, 0) << whole.err;

  TempDir tmp;
  TestDatabase company(GetParam(), tmp.path());
  ASSERT_TRUE(MakeDemo(company, tmp.path(), 300));
  const fs::path first = tmp.path() / "first";
  const fs::path second = tmp.path() / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  const pid_t a = Spawn(DemoRunArgs(first, company.Name(), "a",
                                    {"--filter", "EMP.EMPLEADO < 'E00150'", "--jobs", "3"}),
                        first / "stdout.txt", first / "stderr.txt");
  const pid_t b = Spawn(DemoRunArgs(second, company.Name(), "b",
                                    {"--filter", "EMP.EMPLEADO >= 'E00150'", "--jobs", "1"}),
                        second / "stdout.txt", second / "stderr.txt");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitBounded(a, 120s), 0) << FileText(first / "stderr.txt");
  EXPECT_EQ(WaitBounded(b, 120s), 0) << FileText(second / "stderr.txt");
  for (const fs::path& dir : {first, second})
    EXPECT_TRUE(Contains(FileText(dir / "stderr.txt"), "escrituras fallidas 0"));
  EXPECT_EQ(company.Rows(kEmpRows, srfsn::testing::Shown::Exact),
            alone.Rows(kEmpRows, srfsn::testing::Shown::Exact));
  EXPECT_EQ(company.Rows(kEmvRows, srfsn::testing::Shown::Exact),
            alone.Rows(kEmvRows, srfsn::testing::Shown::Exact));
  // The two exports hold between them the rows of the whole run.
  std::vector<std::string> split;
  for (const fs::path& file : {first / "SRFSNa.txt", second / "SRFSNb.txt"}) {
    const std::vector<std::string> lines = Lines(FileText(file));
    if (!lines.empty()) split.insert(split.end(), lines.begin() + 1, lines.end());
  }
  std::vector<std::string> together = Lines(FileText(alone_dir.path() / "SRFSNtodos.txt"));
  ASSERT_FALSE(together.empty());
  together.erase(together.begin());
  EXPECT_EQ(split, together);
}

INSTANTIATE_TEST_SUITE_P(E2e, E2eJobs, kBothBackends, BackendTestName);
