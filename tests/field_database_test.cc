// Runs of the employee processing over a company database file, the way a
// payroll application leaves it: damaged rows, triggers of its own, another
// program holding the write lock, and databases that cannot be written.
// Each case checks the message or figure and that nothing is written where
// nothing may be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "host/db/schema.h"
#include "host/db/sql_data_files.h"
#include "host/db/sql_payroll.h"
#include "host/db/sqlite_backend.h"
#include "host/text/date.h"
#include "processing/driver.h"
#include "tests/ok.h"

namespace srfsn {
namespace {

namespace fs = std::filesystem;
using host::SqliteBackend;

const fs::path kSourceDir = SRFSN_SOURCE_DIR;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two employees of the shared company (tax class '01', context "RFTE"),
// each with a year of salary and of mandatory health, so that both get a
// new percentage and the employee variable SALUDOBL.
constexpr const char* kEmployees = R"sql(
INSERT INTO PRF VALUES ('01', 0, 0, 0, 25);
INSERT INTO EMP VALUES ('E1', 'UNO', 'ANA', '2005-01-01', 'QU', 'A1', 'FIJ', '2', 3, 0, 'D1', ' ', '1');
INSERT INTO EMP VALUES ('E2', 'DOS', 'LUIS', '2005-01-01', 'QU', 'A1', 'FIJ', '2', 3, 0, 'D2', ' ', '1');
INSERT INTO ACUMULADO VALUES ('A1', 'QU', 'E1', '001', '2011-12-31', 60000000);
INSERT INTO ACUMULADO VALUES ('A1', 'QU', 'E1', '310', '2012-06-30', 2400000);
INSERT INTO ACUMULADO VALUES ('A1', 'QU', 'E2', '001', '2011-12-31', 96000000);
INSERT INTO ACUMULADO VALUES ('A1', 'QU', 'E2', '310', '2012-06-30', 3840000);
)sql";

struct Outcome {
  RunCounts counts;
  RunStop stop = RunStop::None;
  std::string stop_message;
  std::vector<std::string> trace;

  bool Traced(std::string_view part) const {
    for (const auto& line : trace)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

class FieldDatabase : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("srfsn-field-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "empresa.db").string();
    SqliteBackend db(path_, SqliteBackend::Mode::Create);
    ASSERT_TRUE(db.IsOpen()) << db.LastError().message;
    ASSERT_TRUE(Ok(host::CreateSchema(db)));
    ASSERT_TRUE(db.Exec(ReadText(kSourceDir / "tests/fixtures/company.sql")))
        << db.LastError().message;
    ASSERT_TRUE(db.Exec(kEmployees)) << db.LastError().message;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  void Exec(const std::string& sql) {
    SqliteBackend db(path_);
    ASSERT_TRUE(db.IsOpen()) << db.LastError().message;
    ASSERT_TRUE(db.Exec(sql)) << db.LastError().message;
  }

  // The employee's row and employee variables as stored.
  std::string Stored(const std::string& code) {
    SqliteBackend db(path_, SqliteBackend::Mode::ReadOnly);
    auto st = db.Prepare(
        "SELECT (SELECT group_concat(quote(APELLIDOS) || quote(PROCEDIMTO) || quote(PORC_RFTE) || "
        "quote(DATO_EMV), ',') FROM EMP WHERE EMPLEADO = ?1) || '/' || "
        "ifnull((SELECT group_concat(VARIABLE || '=' || VALOR, ',') FROM EMV WHERE EMPLEADO = "
        "?1), '')");
    if (st == nullptr) return "?";
    st->BindText(1, code);
    if (st->Next() != host::SqlStatement::Step::Row) return "?";
    return std::string(st->Text(0));
  }

  Outcome RunOn(int busy_timeout_ms = -1) {
    Outcome out;
    SqliteBackend db(path_, SqliteBackend::Mode::ReadWrite, busy_timeout_ms);
    EXPECT_TRUE(db.IsOpen()) << db.LastError().message;
    host::HostThread h;
    host::SqlDataFiles files(db);
    host::SqlPayroll payroll(db, h.emp, h.tim);
    testing::MemoryTrace trace;
    h.files = &files;
    h.payroll = &payroll;
    h.trace = &trace;
    h.glo.F_I = host::DayNumber(2011, 7, 1);
    h.glo.F_F = host::DayNumber(2012, 6, 30);
    h.glo.SYF_ANO = "2012";
    h.glo.SYF_DESTINO = host::Fixed("", 9);
    srfsn::Run r(h);
    r.web = true;
    r.context = "RFTE";
    EmployeeProcessing(r);
    out.counts = r.counts;
    out.stop = r.stop;
    out.stop_message = r.stop_message;
    out.trace = trace.lines;
    return out;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(FieldDatabase, DamagedRowsStopTheRunOrLeaveTheirEmployeeUnwritten) {
  struct Case {
    const char* id;
    const char* damage;        // SQL applied to the good company
    const char* stop_message;  // the message that stopped the run; blank: it ran
    const char* traced;        // part of a trace line, when one must say why
    std::int32_t updated, writes_failed;
    std::vector<std::string> untouched;  // employees whose rows and variables stay as they were
  };
  const Case cases[] = {
      {"good company", "", "", "", 2, 0, {}},
      {"no parameters row",
       "DELETE FROM PRF",
       "No existen parametros de retencion PRF",
       "",
       0,
       0,
       {"E1", "E2"}},
      {"parameters row that cannot be read",
       "UPDATE PRF SET N_VAR_TRAB = 'dos'",
       "Dato inválido en PRF.N_VAR_TRAB, fila 1: 'dos' no es un número entero",
       "",
       0,
       0,
       {"E1", "E2"}},
      {"text in the tax table",
       "UPDATE TIM SET TASA_MARGINAL = 'x' WHERE DESDE_UVT = 150",
       "Dato inválido en TIM.TASA_MARGINAL, fila CLASE=01, DESDE_UVT=150: 'x' no es un número",
       "",
       0,
       0,
       {"E1", "E2"}},
      {"infinite bound in the tax table",
       "UPDATE TIM SET HASTA_UVT = 1e999 WHERE DESDE_UVT = 0",
       "Dato inválido en TIM.HASTA_UVT, fila CLASE=01, DESDE_UVT=0: 'no finito' no es un número",
       "",
       0,
       0,
       {"E1", "E2"}},
      {"no tax table rows of the class",
       "UPDATE TIM SET CLASE = '02'",
       "Tabla de impuestos sin filas para la clase 01",
       "",
       0,
       0,
       {"E1", "E2"}},
      {"trigger refusing the employee row",
       "CREATE TRIGGER no_emp BEFORE UPDATE ON EMP WHEN NEW.EMPLEADO = 'E1' "
       "BEGIN SELECT RAISE(ABORT, 'EMP cerrado por auditoria'); END",
       "",
       "EMP cerrado por auditoria EMP:EMPLEADO E1",
       1,
       1,
       {"E1"}},
      {"trigger refusing the employee variable",
       "CREATE TRIGGER no_emv BEFORE INSERT ON EMV WHEN NEW.EMPLEADO = 'E2' "
       "BEGIN SELECT RAISE(ABORT, 'EMV cerrado'); END",
       "",
       " en add ERROR Error al agregar EMV EMV 91 EMV cerrado",
       1,
       1,
       {"E2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetUp();
    if (*c.damage != '\0') Exec(c.damage);
    const std::string before1 = Stored("E1"), before2 = Stored("E2");
    const Outcome out = RunOn();
    EXPECT_EQ(out.stop_message, c.stop_message);
    EXPECT_EQ(out.stop, *c.stop_message == '\0' ? RunStop::None : RunStop::Validation);
    if (*c.traced != '\0') {
      EXPECT_TRUE(out.Traced(c.traced));
    }
    EXPECT_EQ(out.counts.updated, c.updated);
    EXPECT_EQ(out.counts.writes_failed, c.writes_failed);
    for (const std::string& code : {std::string("E1"), std::string("E2")}) {
      const bool untouched =
          std::find(c.untouched.begin(), c.untouched.end(), code) != c.untouched.end();
      const std::string& before = code == "E1" ? before1 : before2;
      if (untouched) {
        EXPECT_EQ(Stored(code), before) << code;
      } else {
        EXPECT_NE(Stored(code), before) << code;
      }
    }
  }
  // The written employee's figures: only the percentage and the procedure
  // changed in its row, and its variable holds the monthly health value.
  // E1: income 60,000,000 / 12 = 5,000,000; health 2,400,000 / 12 = 200,000;
  // exempt (5,000,000 - 200,000) x 0.25 = 1,200,000; taxable 3,600,000;
  // / 26,049 = 138.20 UVT: (138.20 - 95) x 0.19 = 8.208; / 138.20 = 5.94 %.
  EXPECT_EQ(Stored("E1"), "'UNO''2'5.94'D1'/SALUDOBL=200000");
}

TEST_F(FieldDatabase, LockHeldByAnotherProgramLeavesEveryEmployeeUnwritten) {
  const std::string before1 = Stored("E1"), before2 = Stored("E2");
  SqliteBackend other(path_);
  ASSERT_TRUE(other.IsOpen()) << other.LastError().message;
  ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
  const Outcome out = RunOn(50);
  EXPECT_EQ(out.counts.computed, 2);
  EXPECT_EQ(out.counts.updated, 0);
  EXPECT_EQ(out.counts.writes_failed, 2);
  EXPECT_TRUE(out.Traced("Error al iniciar la transacción EMP database is locked EMP:EMPLEADO E1"));
  EXPECT_TRUE(out.Traced("Error al iniciar la transacción EMP database is locked EMP:EMPLEADO E2"));
  EXPECT_TRUE(
      out.Traced(" en add ERROR Error al iniciar la transacción EMV 91 database is locked"));
  ASSERT_TRUE(other.Exec("ROLLBACK"));
  EXPECT_EQ(Stored("E1"), before1);
  EXPECT_EQ(Stored("E2"), before2);
  // Once the lock is gone the same run writes both.
  const Outcome again = RunOn(50);
  EXPECT_EQ(again.counts.updated, 2);
  EXPECT_EQ(again.counts.writes_failed, 0);
}

// A database that a run could not write: opening it for the run fails with
// the cause, before anything is read.
TEST_F(FieldDatabase, UnwritableDatabaseDoesNotOpenForARun) {
  struct Case {
    const char* id;
    std::string (*prepare)(FieldDatabase& t);  // returns the path to open, blank to skip the row
    const char* cause;
  };
  const Case cases[] = {
      {"write-ahead log path taken by a folder",
       [](FieldDatabase& t) {
         fs::create_directory(t.path_ + "-wal");
         return t.path_;
       },
       "empresa.db-wal existe y no es un archivo"},
      {"journal path taken by a folder",
       [](FieldDatabase& t) {
         t.Exec("PRAGMA journal_mode = DELETE");
         fs::create_directory(t.path_ + "-journal");
         return t.path_;
       },
       "empresa.db-journal existe y no es un archivo"},
      // A file without write permission; where the permission does not stop
      // this process (it runs as root), the file of the running test
      // program, which the system never opens for writing while it runs.
      {"file the system opens only for reading",
       [](FieldDatabase& t) {
         fs::permissions(t.path_, fs::perms::owner_read | fs::perms::group_read);
         if (access(t.path_.c_str(), W_OK) != 0) return t.path_;
         return fs::read_symlink("/proc/self/exe").string();
       },
       "archivo de solo lectura"},
      // A folder that takes no new files: only where permissions bind.
      {"folder that takes no new files",
       [](FieldDatabase& t) {
         t.Exec("PRAGMA journal_mode = DELETE");
         fs::permissions(t.dir_, fs::perms::owner_read | fs::perms::owner_exec);
         return access(t.dir_.c_str(), W_OK) != 0 ? t.path_ : std::string();
       },
       "no deja crear archivos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TearDown();
    SetUp();
    const std::string path = c.prepare(*this);
    if (path.empty()) continue;
    SqliteBackend db(path, SqliteBackend::Mode::ReadWrite);
    EXPECT_FALSE(db.IsOpen());
    const std::string& message = db.LastError().message;
    EXPECT_EQ(message.rfind("no se puede escribir en la base de datos: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    // Reading is still possible, and nothing was changed.
    if (path == path_) {
      fs::permissions(dir_, fs::perms::owner_all);
      fs::remove_all(path_ + "-wal");
      fs::remove_all(path_ + "-journal");
      EXPECT_EQ(Stored("E1"), "'UNO''2'3.0'D1'/");
    }
  }
}

// The command-line host: an unwritable database is a run that could not
// start, and the busy wait of SRFSN_BUSY_TIMEOUT_MS is what a lock costs.
TEST_F(FieldDatabase, CommandLineHostStopsOnAnUnwritableDatabaseAndTakesTheBusyWait) {
  const fs::path err = dir_ / "err.txt";
  const auto run = [&](const std::string& env) {
    const std::string command = env + " '" + std::string(SRFSN_BINARY) + "' run --db '" + path_ +
                                "' --from 2011-07-01 --to 2012-06-30 --context RFTE --web " +
                                "--base-dir '" + dir_.string() + "/' >/dev/null 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  fs::create_directory(path_ + "-wal");
  EXPECT_EQ(run(""), 1);
  EXPECT_NE(ReadText(err).find("no se puede escribir en la base de datos"), std::string::npos)
      << ReadText(err);
  fs::remove(path_ + "-wal");

  SqliteBackend other(path_);
  ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
  const auto start = std::chrono::steady_clock::now();
  run("SRFSN_BUSY_TIMEOUT_MS=100");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(ReadText(dir_ / "srfsn-trace.txt").find("database is locked"), std::string::npos);
  ASSERT_TRUE(other.Exec("ROLLBACK"));
  EXPECT_EQ(Stored("E1"), "'UNO''2'3.0'D1'/");
}

}  // namespace
}  // namespace srfsn
