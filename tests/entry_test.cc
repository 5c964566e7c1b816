// The entry procedure: run mode, destinations and their case rules, the
// web-mode export name and start line, the cancelled device dialog.
#include "run/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "host/date.h"
#include "host/headless_platform.h"
#include "run/outputs.h"

namespace srfsn {
namespace {

namespace fs = std::filesystem;
using host::DayNumber;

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
    dir = fs::temp_directory_path() /
          ("srfsn_entry_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    h.files = &files;
    h.payroll = &payroll;
    h.trace = &trace;
    h.platform = &platform;
    h.clock = &clock;
    h.cpt.CODIGO = "RET";
    payroll.tim = &h.tim;
    h.glo.BaseDir = dir.string() + "/";
    h.glo.SYF_ANO = "2012";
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
  ~Env() { fs::remove_all(dir); }

  fs::path dir;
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
  h.glo.SYF_PROCESO_WEB = "zEPH.exe   ";
  h.glo.USUARIO = "ana/../x ";
  const RunResult result = SRFSN(h);
  EXPECT_EQ(result.outcome, RunOutcome::Done);
  const fs::path expected = dir / "SRFSNana_.._x.txt";
  EXPECT_EQ(host::Clip(h.glo.SYF_TMPFILE), expected.string());
  ASSERT_TRUE(fs::exists(expected));
  const std::string text = ReadFile(expected);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.rfind("EMPLEADO|NOMBRE|", 0), 0u);
  ASSERT_FALSE(trace.lines.empty());
  EXPECT_EQ(trace.lines[0],
            "  iniciando SRFSN                    syf:tmpfile " + expected.string());
  EXPECT_EQ(h.glo.FECHA, DayNumber(2013, 1, 15));
  EXPECT_EQ(h.glo.HORA, host::TimeValue(10, 30, 0));
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_TRUE(platform.lines().empty());
}

TEST(Entry, WebModeWithBlankUserAndNoEmployeeLeavesTheHeaderOnly) {
  Env e;
  e.h.glo.SYF_PROCESO_WEB = "Zeph.exe";
  e.files.employees.clear();
  SRFSN(e.h);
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
    host::HeadlessPlatform platform(a, e.log);
    e.h.platform = &platform;
    EXPECT_EQ(SRFSN(e.h).outcome, RunOutcome::Done);
    EXPECT_EQ(fs::exists(out.string() + ".syt"), row.export_file);
    EXPECT_EQ(platform.lines().size(), 1u);  // the report line is printed in every case
    // The printer's device is the saved one again at the end.
    // "Disco" saved the printer's own device before switching to the
    // generic printer; otherwise the global still holds its value on entry.
    EXPECT_EQ(platform.PrinterDevice(), row.print_to_file ? "GenericPDF" : "Oficina");
  }
}

}  // namespace
}  // namespace srfsn
