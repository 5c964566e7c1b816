// srfsn without the window system: the web process never starts it, the
// scripted export ("Archivo") writes the same rows as the web process, and a
// build without the Qt desktop refuses the window and the destinations that
// need it, saying why, before anything is opened or written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_process.h"

namespace srfsn {
namespace {

using namespace host_process;

// The fixed order lets the rows of two databases, or of one database before and after a run, be
// compared as plain lists.
constexpr const char* kEmpRows = "SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1";

// Builds the command line shared by the runs, with the files kept under dir. "run" stays first, so
// callers that need --web insert it at position 1, right after the command. The period, user and
// clock are fixed, so two runs differ only in their directory and in what extra adds.
std::vector<std::string> RunArgs(const fs::path& dir, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"run",
                                   "--db",
                                   (dir / "company.db").string(),
                                   "--from",
                                   "2011-07-01",
                                   "--to",
                                   "2012-06-30",
                                   "--context",
                                   "RFTE",
                                   "--user",
                                   "e2e",
                                   "--base-dir",
                                   dir.string() + "/",
                                   "--trace",
                                   (dir / "trace.txt").string(),
                                   "--clock",
                                   "2013-01-15T10:30:00"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

::testing::AssertionResult Company(const fs::path& dir) {
  // Returned rather than asserted here, so that the caller's ASSERT_TRUE ends the test and prints
  // the reason.
  return BuildDatabase(dir / "company.db",
                       {"host_tables.sql", "company.sql", "procedure_rules.sql"});
}

// A window system that cannot start: whatever creates the application
// object under it aborts.
const std::vector<std::pair<std::string, std::string>> kNoWindowSystem = {
    {"QT_QPA_PLATFORM", "ninguna-plataforma"}};

TEST(WithoutDesktop, WebProcessNeverStartsTheWindowSystem) {
  TempDir tmp;
  // An empty path means the directory was not made; joined with a file name it would point into
  // the current directory, so the test stops here.
  ASSERT_FALSE(tmp.path().empty());
  ASSERT_TRUE(Company(tmp.path()));
  std::vector<std::string> args = RunArgs(tmp.path(), {});
  args.insert(args.begin() + 1, "--web");
  const Outcome r = RunHost(args, tmp.path(), kNoWindowSystem);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Exit code 0 alone would not show that the run did its work; the export file, named after the
  // user e2e, does.
  EXPECT_TRUE(fs::exists(tmp.path() / "SRFSNe2e.txt"));

  // The counter-check: without it, the run above would also pass if the environment had no effect.
  // It needs a build with the desktop, since one without Qt has no application object to abort.
  if (kWithDesktop) {
    // The same environment stops a run that does start it.
    const fs::path again = tmp.path() / "again";
    // A directory and database of its own keep this run from meeting the web run's files and
    // results.
    fs::create_directory(again);
    ASSERT_TRUE(Company(again));
    const Outcome scripted = RunHost(
        RunArgs(again, {"--destination", "Archivo", "--output", (again / "exporte").string()}),
        again, kNoWindowSystem);
    EXPECT_NE(scripted.exit_code, 0) << scripted.err;
  }
}

TEST(WithoutDesktop, ScriptedExportWritesTheRowsOfTheWebProcess) {
  // Each run gets a fresh database built from the same scripts, so neither works on rows the other
  // has changed.
  TempDir web, scripted;
  ASSERT_FALSE(web.path().empty());
  ASSERT_FALSE(scripted.path().empty());
  ASSERT_TRUE(Company(web.path()));
  ASSERT_TRUE(Company(scripted.path()));
  std::vector<std::string> web_args = RunArgs(web.path(), {});
  web_args.insert(web_args.begin() + 1, "--web");
  const Outcome w = RunHost(web_args, web.path());
  ASSERT_EQ(w.exit_code, 0) << w.err;
  const fs::path output = scripted.path() / "exporte";
  const Outcome s =
      RunHost(RunArgs(scripted.path(), {"--destination", "archivo", "--output", output.string()}),
              scripted.path());
  ASSERT_EQ(s.exit_code, 0) << s.err;
  // The destination was given in lower case and the output without an extension; the run must
  // accept both and report the full name with .syt added.
  EXPECT_NE(s.out.find("Archivo: " + output.string() + ".syt"), std::string::npos) << s.out;

  std::string from_web, from_script;
  ASSERT_TRUE(ReadFile(web.path() / "SRFSNe2e.txt", &from_web));
  ASSERT_TRUE(ReadFile(output.string() + ".syt", &from_script));
  // The exports must match byte for byte, and the employee rows left in the two databases must
  // match too.
  EXPECT_EQ(from_script, from_web);
  EXPECT_EQ(Rows(scripted.path() / "company.db", kEmpRows),
            Rows(web.path() / "company.db", kEmpRows));
}

TEST(WithoutDesktop, BuildWithoutQtRefusesTheWindowAndTheDesktopDestinations) {
  if (kWithDesktop) GTEST_SKIP() << "a build with the desktop";
  struct Row {
    const char* id;
    const char* destination;  // nullptr: the window (`srfsn gui`)
    const char* output;       // in the run's directory; "": none
    bool print;
    int exit_code;
    const char* message;
  };
  const std::string kNoQt = "esta versión de srfsn se compiló sin Qt";
  // The window ends with exit code 1 and a refused destination with 2. Archivo itself works
  // without Qt, so in the last row it is --print that causes the refusal.
  const Row rows[] = {
      {"window", nullptr, "", false, 1, "la ventana no está disponible"},
      {"disco", "Disco", "reporte.pdf", false, 2,
       "el destino Disco necesita la versión de escritorio"},
      {"metafile", "metafile", "PAG", false, 2, "el destino metafile necesita"},
      {"printer", "Impresora", "", false, 2, "el destino Impresora necesita"},
      {"export printed", "Archivo", "exporte", true, 2,
       "--print (imprimir el reporte) necesita la versión de escritorio"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    ASSERT_TRUE(Company(tmp.path()));
    const fs::path db = tmp.path() / "company.db";
    // Read before the run, so that the comparison at the end shows the refusal came before any
    // employee was changed.
    const std::vector<std::string> before = Rows(db, kEmpRows);
    std::vector<std::string> args = {"gui", "--db", db.string()};
    if (row.destination != nullptr) {
      args = RunArgs(tmp.path(), {"--destination", row.destination});
      // An empty output string leaves the option out altogether, as for the printer.
      if (*row.output) args.insert(args.end(), {"--output", (tmp.path() / row.output).string()});
      if (row.print) args.push_back("--print");
    }
    const Outcome r = RunHost(args, tmp.path());
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    EXPECT_NE(r.err.find(kNoQt), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp.path() / "trace.txt"));
    EXPECT_EQ(Rows(db, kEmpRows), before);
  }
}

}  // namespace
}  // namespace srfsn
