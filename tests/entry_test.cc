// The entry procedure: run mode, destinations and their case rules, the
// web-mode export name and start line, the cancelled device dialog.
#include "run/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "host/platform/headless_platform.h"
#include "host/text/date.h"
#include "run/outputs.h"

namespace srfsn {
namespace {

namespace fs = std::filesystem;
using host::DayNumber;

// A file that cannot be opened reads as an empty string, the same as an empty file. Where the
// difference matters, check fs::exists first, as the web mode test does.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A company of one employee over the fakes, with a headless platform that
// answers the device dialog as given.
struct Env {
  explicit Env(host::HeadlessAnswers a = {})
      : platform(a, log), clock(DayNumber(2013, 1, 15), host::TimeValue(10, 30, 0)) {
    static int n = 0;
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the Envs within one program. Since process ids are reused, a directory left by an
    // earlier run is removed before this one is made.
    dir = fs::temp_directory_path() /
          ("srfsn_entry_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The host thread is given the addresses of this Env's own members. A copied or moved Env
    // would still point at the fakes of the old one, so build it in place.
    h.files = &files;
    h.payroll = &payroll;
    h.trace = &trace;
    h.platform = &platform;
    h.clock = &clock;
    h.cpt.CODIGO = "RET";
    // The fake payroll works on the thread's own tim record, not on one of its own, so what one
    // side puts there the other sees.
    payroll.tim = &h.tim;
    h.glo.BaseDir = dir.string() + "/";
    h.glo.SYF_ANO = "2012";
    // The period is the whole of 2012 while the clock stands at 15 January 2013, so a date taken
    // from the clock cannot be confused with one from the period.
    h.glo.F_I = DayNumber(2012, 1, 1);
    h.glo.F_F = DayNumber(2012, 12, 31);
    h.glo.SYF_SAVPRINTER = "Oficina";
    payroll.uvt["2012"] = "26049";
    payroll.table = {{0, std::nullopt, 10, 0, 0}};
    payroll.policy["RetSemDenB"] = "12";
    payroll.policy["RetSemPen"] = "PEN";
    payroll.default_sum["AG"] = 24000000;
    files.prf = host::PrfRecord{"A", 0, 0, 0, 25};
    host::EmpRecord e;
    e.EMPLEADO = "E1";
    e.Apellidos = "PEREZ";
    e.Nombre = "ANA";
    e.F_ANTIGUEDAD = DayNumber(2010, 1, 1);
    e.Procedimto = "2";
    files.employees.push_back(e);
  }
  // Being a destructor, it also clears the directory when a failed ASSERT leaves the test early.
  ~Env() { fs::remove_all(dir); }

  fs::path dir;
  // Must stay above platform, whose initialiser uses it: members are built in the order of
  // declaration, and dropped in reverse, so the stream also outlives the platform.
  std::ostringstream log;
  host::HostThread h;
  testing::MemoryTrace trace;
  testing::FakePayroll payroll;
  testing::FakeDataFiles files;
  host::HeadlessPlatform platform;
  host::FixedClock clock;
};

TEST(Entry, WebModeIsRecognisedInAnyCaseAndWritesTheExport) {
  Env e;
  auto& h = e.h;
  auto& trace = e.trace;
  auto& platform = e.platform;
  const auto& dir = e.dir;
  // Odd capitals and trailing blanks on purpose: neither may keep the name from being recognised.
  // The ".exe" does count, since plain "Zeph" is interactive in a later test.
  h.glo.SYF_PROCESO_WEB = "zEPH.exe   ";
  // Each slash becomes an underscore, the dots stay and the trailing blank goes, giving
  // "ana_.._x". The file thus lands in the run's directory instead of following the ".." upwards.
  h.glo.USUARIO = "ana/../x ";
  const RunResult result = SRFSN(h);
  EXPECT_EQ(result.outcome, RunOutcome::Done);
  const fs::path expected = dir / "SRFSNana_.._x.txt";
  EXPECT_EQ(host::Clip(h.glo.SYF_TMPFILE), expected.string());
  ASSERT_TRUE(fs::exists(expected));
  const std::string text = ReadFile(expected);
  // Two line ends: the header and the one employee of Env.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.rfind("EMPLEADO|NOMBRE|", 0), 0u);
  ASSERT_FALSE(trace.lines.empty());
  EXPECT_EQ(trace.lines[0],
            "  iniciando SRFSN                    syf:tmpfile " + expected.string());
  EXPECT_EQ(h.glo.FECHA, DayNumber(2013, 1, 15));
  EXPECT_EQ(h.glo.HORA, host::TimeValue(10, 30, 0));
  // Web mode has no one to talk to: no message is shown and no report line is printed, the export
  // being the output.
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_TRUE(platform.lines().empty());
}

TEST(Entry, WebModeWithBlankUserAndNoEmployeeLeavesTheHeaderOnly) {
  Env e;
  e.h.glo.SYF_PROCESO_WEB = "Zeph.exe";
  e.files.employees.clear();
  SRFSN(e.h);
  // USUARIO is not set in Env, so nothing follows SRFSN in the name. The header is written even
  // when no employee is selected.
  EXPECT_EQ(ReadFile(e.dir / "SRFSN.txt"), ExportHeader() + "\n");
}

TEST(Entry, OtherProcessNamesAreInteractiveAndCancelWithoutADevice) {
  for (const char* name : {"", "Zeph", "srfsn"}) {
    SCOPED_TRACE(name);
    Env e;
    auto& h = e.h;
    auto& trace = e.trace;
    auto& files = e.files;
    h.glo.SYF_PROCESO_WEB = name;
    trace.lines.clear();
    // Env's default answers give no device, which counts as a cancelled dialog. The run then stops
    // before it traces or selects employees, yet SYF_PROCESO has already been set.
    EXPECT_EQ(SRFSN(h).outcome, RunOutcome::Cancelled);
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_TRUE(files.emp_sql.empty());
    EXPECT_EQ(host::Clip(h.glo.SYF_PROCESO), "SRFSN");
  }
}

TEST(EntryDestinations, CaseRulesOfTheDestinations) {
  struct Row {
    const char* destination;
    bool print_to_file;
    bool export_file;
  };
  // "Disco" is matched to the letter, so "disco" is no special destination and prints like
  // "Impresora"; "archivo" is matched in any case.
  const Row rows[] = {{"Disco", true, false},
                      {"disco", false, false},
                      {"archivo", false, true},
                      {"ARCHIVO", false, true},
                      {"Impresora", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.destination);
    host::HeadlessAnswers a;
    a.device_given = true;
    a.destination = row.destination;
    a.printer = "GenericPDF";
    Env e(a);
    const fs::path out = e.dir / "salida";
    a.output = out.string();
    // The output path lies in Env's directory, which exists only once Env is built. So the answers
    // are completed afterwards, and a second platform made from them takes the place of Env's own.
    host::HeadlessPlatform platform(a, e.log);
    e.h.platform = &platform;
    EXPECT_EQ(SRFSN(e.h).outcome, RunOutcome::Done);
    // The run adds ".syt" to the name given: "salida" becomes "salida.syt".
    EXPECT_EQ(fs::exists(out.string() + ".syt"), row.export_file);
    EXPECT_EQ(platform.lines().size(), 1u);  // the report line is printed in every case
    // The printer's device is the saved one again at the end.
    // "Disco" saved the printer's own device before switching to the
    // generic printer; otherwise the global still holds its value on entry.
    EXPECT_EQ(platform.PrinterDevice(), row.print_to_file ? "GenericPDF" : "Oficina");
  }
}

// Outputs that cannot work are refused before anything is computed; an
// output that fails while the run goes on is kept and reported.
TEST(EntryOutputs, RefusedBeforeComputingOrReportedWhenTheyFail) {
  struct Row {
    const char* id;
    bool web;
    const char* destination;
    std::string output;   // under the run's directory; empty: none
    const char* blocker;  // made a directory there first
    bool print;           // the preview is accepted
    RunOutcome outcome;
    const char* said;  // in the refusal, or in the failure kept for the host
    const char* told;  // what the user was told of a failure: message, trace line or log
  };
  // The first four rows are refused and the last three run to the end with one failure kept. In
  // the long "archivo" row the 252 letters and ".syt" make 256, one more than fits.
  const Row rows[] = {
      {"web name longer than 255", true, "", "", "", false, RunOutcome::Refused, "caben 255", ""},
      {"disco without a file", false, "Disco", "", "", false, RunOutcome::Refused,
       "El destino Disco necesita el nombre del archivo de salida", ""},
      {"metafile in a missing directory", false, "MetaFile", "falta/PAG", "", false,
       RunOutcome::Refused, "no existe el directorio", ""},
      {"archivo longer than 255", false, "archivo", std::string(252, 'x'), "", false,
       RunOutcome::Refused, "caben 255", ""},
      {"web export cannot be created", true, "", "", "SRFSN.txt", false, RunOutcome::Done,
       "No se pudo escribir el archivo de exportación",
       "\n No se pudo escribir el archivo de exportación "},
      {"archivo cannot be created", false, "Archivo", "EXP", "EXP.syt", false, RunOutcome::Done,
       "No se pudo escribir el archivo de exportación",
       "Salida no escrita: No se pudo escribir el archivo de exportación "},
      {"disco not printed", false, "Disco", "rep.pdf", "", true, RunOutcome::Done,
       "No se pudo escribir el reporte", "la impresión necesita la versión de escritorio"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    host::HeadlessAnswers a;
    a.device_given = true;
    a.destination = row.destination;
    a.print = row.print;
    Env e;
    // An empty output is left unset, which the row "disco without a file" depends on. For
    // "falta/PAG" the directory "falta" is never created, and that is what gets it refused.
    if (!row.output.empty()) a.output = (e.dir / row.output).string();
    // A directory that already bears the output's name makes opening the file fail for any user,
    // root included, whom missing permissions would not stop.
    if (*row.blocker) fs::create_directories(e.dir / row.blocker);
    host::HeadlessPlatform platform(a, e.log);
    e.h.platform = &platform;
    if (row.web) e.h.glo.SYF_PROCESO_WEB = "Zeph.exe";
    // Only the refused web row gets the long user: SRFSN, 250 letters and ".txt" make 259
    // characters. The other web row keeps a blank user, so its export is SRFSN.txt, the name its
    // blocker takes.
    if (row.outcome == RunOutcome::Refused && row.web) e.h.glo.USUARIO = std::string(250, 'u');

    const RunResult result = SRFSN(e.h);
    EXPECT_EQ(result.outcome, row.outcome);
    // Messages, trace and log are joined because the rows report through different channels, and a
    // row does not say which one it expects.
    std::string said;
    for (const std::string& m : platform.messages()) said += m + "\n";
    for (const std::string& l : e.trace.lines) said += l + "\n";
    said += e.log.str();
    if (row.outcome == RunOutcome::Refused) {
      EXPECT_NE(result.refusal.find(row.said), std::string::npos) << result.refusal;
      EXPECT_NE(said.find(result.refusal), std::string::npos) << said;
      EXPECT_TRUE(e.files.emp_sql.empty()) << "employees were selected";
      EXPECT_TRUE(platform.lines().empty());
      // The directory must be empty. This works because no refused row has a blocker, which would
      // itself count as an entry; keep it so when adding rows.
      EXPECT_EQ(std::distance(fs::directory_iterator(e.dir), fs::directory_iterator()), 0)
          << "a file was written";
      continue;
    }
    // Stops the test if the count is wrong, since the next check reads the first element.
    ASSERT_EQ(result.output_failures.size(), 1u);
    EXPECT_NE(result.output_failures[0].find(row.said), std::string::npos);
    EXPECT_NE(said.find(row.told), std::string::npos) << said;
    EXPECT_EQ(result.counts.computed, 1);  // the run went on
  }
}

}  // namespace
}  // namespace srfsn
