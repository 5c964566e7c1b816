// What a run may write and create: a connection that cannot make the run's
// writes is refused before anyone is computed, naming the privilege; the
// commands that only read work on a role that may only read; a run issues
// no DDL (srfsn index builds the indexes); secret connection keys never
// show; demo --force replaces a server company whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/db/open_database.h"
#include "host/db/pg_backend.h"
#include "host_process.h"
#include "pg_test_database.h"

namespace srfsn {
namespace {

using namespace host_process;
using testing::Backend;
using testing::TestDatabase;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SecretKeys, NeverShownAndAUriCarryingOneIsRefused) {
  struct Case {
    const char* uri;
    const char* shown;
  };
  const Case cases[] = {
      // The key percent-encoded as libpq decodes it.
      {"postgresql://ana@/nomina?pass%77ord=Secreto", "postgresql://ana@/nomina?pass%77ord=..."},
      {"postgresql:///nomina?%70assword=Secreto", "postgresql:///nomina?%70assword=..."},
      // Every secret key of libpq, not only the password.
      {"postgresql:///nomina?sslpassword=Secreto&sslmode=require",
       "postgresql:///nomina?sslpassword=...&sslmode=require"},
      // A repeated key: both values are hidden.
      {"postgresql:///nomina?password=Secreto&password=Otro",
       "postgresql:///nomina?password=...&password=..."},
      // The user part ends at the '@' before the first '/', as libpq cuts it.
      {"postgresql://ana:Sec?reto@db.example/nomina", "postgresql://ana@db.example/nomina"},
      {"postgres://:Secreto@db.example", "postgres://@db.example"},
      // A key that cannot be decoded may be anything: its value is hidden.
      {"postgresql:///nomina?pass%zzword=Secreto", "postgresql:///nomina?pass%zzword=..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(host::ShownDatabase(c.uri), c.shown);
    for (const bool to_read : {false, true}) {
      const auto opened = to_read ? host::OpenToRead(c.uri) : host::OpenDatabase(c.uri);
      EXPECT_FALSE(opened);
      const std::string& why = opened.why();
      EXPECT_TRUE(Contains(why, "clave")) << why;
      EXPECT_FALSE(Contains(why, "Secreto") || Contains(why, "Sec?reto") || Contains(why, "Otro"))
          << why;
    }
  }
  // A URI that libpq cannot read: a key it does not know may be meant as the
  // password, so no value of it is shown.
  for (const char* uri : {"postgresql:///nomina?PASSWORD=Secreto",
                          "postgresql:///nomina?sslmode=require&pass%2577ord=Secreto"}) {
    SCOPED_TRACE(uri);
    const auto opened = host::OpenDatabase(uri);
    EXPECT_FALSE(opened);
    const std::string& why = opened.why();
    EXPECT_TRUE(Contains(why, "no es válida")) << why;
    EXPECT_FALSE(Contains(why, "Secreto")) << why;
  }
  // Keys that hold no secret are shown as they are.
  const std::string plain = "postgresql://ana@db.example:5433/nomina?sslmode=require&user=luis";
  EXPECT_EQ(host::ShownDatabase(plain), plain);
}

// ---------------------------------------------------------------------------
// On the test cluster.

// A role of the test's own, dropped with its privileges at the end.
class TestRole {
 public:
  explicit TestRole(const std::string& schema) : schema_(schema) {
    static std::atomic<int> counter{0};
    name_ = "srfsn_rol_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    ok_ = admin_.Exec("CREATE ROLE " + name_ + " LOGIN; GRANT USAGE ON SCHEMA " + schema_ + " TO " +
                      name_);
  }
  ~TestRole() { admin_.Exec("DROP OWNED BY " + name_ + "; DROP ROLE " + name_); }
  TestRole(const TestRole&) = delete;
  TestRole& operator=(const TestRole&) = delete;

  // Runs SQL as the superuser, in the company's schema, with {R} standing
  // for the role and {S} for the schema; "" on success.
  std::string Admin(std::string sql) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{R}", name_}, {"{S}", schema_}}) {
      for (std::size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at))
        sql.replace(at, mark.size(), value);
    }
    if (!admin_.Exec("SET search_path = " + schema_ + "; " + sql))
      return admin_.LastError().message;
    return {};
  }
  bool ok() const { return ok_; }
  // The company database as this role reaches it.
  std::string Uri(const TestDatabase& db) const { return db.Name() + "&user=" + name_; }

 private:
  host::PgBackend admin_{"postgresql://"};
  std::string schema_;
  std::string name_;
  bool ok_ = false;
};

constexpr const char* kLeastPrivilege =
    "GRANT SELECT ON ALL TABLES IN SCHEMA {S} TO {R}; "
    "GRANT UPDATE (PORC_RFTE, PROCEDIMTO) ON EMP TO {R}; GRANT INSERT, UPDATE ON EMV TO {R}";

class LeastPrivilege : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    ASSERT_TRUE(company_.error().empty()) << company_.error();
    for (const char* name : {"host_tables.sql", "company.sql", "figures.sql"}) {
      std::string sql;
      ASSERT_TRUE(ReadFile(kSourceDir / "tests" / "fixtures" / name, &sql)) << name;
      ASSERT_EQ(company_.Exec(sql), "") << name;
    }
    const std::vector<std::string> schema = company_.Rows("SELECT current_schema()");
    ASSERT_EQ(schema.size(), 1u);
    schema_ = schema[0];
  }
  Outcome Run(const std::string& db, bool propose = false) {
    std::vector<std::string> args = {"run",        "--web",
                                     "--db",       db,
                                     "--from",     "2011-07-01",
                                     "--to",       "2012-06-30",
                                     "--context",  "RFTE",
                                     "--user",     "clerk",
                                     "--base-dir", (tmp_.path() / "").string(),
                                     "--clock",    "2012-06-30T09:15:00"};
    if (propose) args.push_back("--propose");
    return RunHost(args, tmp_.path());
  }
  // Everything a run or a proposal writes to the company's rows.
  std::vector<std::string> Data() {
    std::vector<std::string> rows =
        company_.Rows("SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1");
    for (const std::string& row :
         company_.Rows("SELECT EMPLEADO, VARIABLE, VALOR, DATO_EMP FROM EMV ORDER BY 1, 2"))
      rows.push_back(row);
    return rows;
  }
  // The tables and indexes of the company's schema.
  std::vector<std::string> Catalogue() {
    return company_.Rows(
        "SELECT relkind::text || ' ' || relname FROM pg_class WHERE relnamespace = "
        "current_schema()::regnamespace ORDER BY 1");
  }

  TempDir tmp_;
  TestDatabase company_{Backend::Postgres, tmp_.path()};
  std::string schema_;
};

TEST_F(LeastPrivilege, EachMissingPrivilegeStopsTheRunBeforeAnyoneIsComputed) {
  struct Case {
    const char* id;
    const char* grants;  // after the least privilege of a direct run
    bool propose;
    const char* named;  // what the refusal names
  };
  const Case cases[] = {
      {"no UPDATE on EMP.PORC_RFTE", "REVOKE UPDATE (PORC_RFTE) ON EMP FROM {R}", false,
       "UPDATE en EMP.PORC_RFTE"},
      {"no UPDATE on EMP.PROCEDIMTO", "REVOKE UPDATE (PROCEDIMTO) ON EMP FROM {R}", false,
       "UPDATE en EMP.PROCEDIMTO"},
      {"no INSERT on EMV", "REVOKE INSERT ON EMV FROM {R}", false, "INSERT en EMV"},
      {"no UPDATE on EMV", "REVOKE UPDATE ON EMV FROM {R}", false,
       "UPDATE en EMV.VALOR, UPDATE en EMV.DATO_EMP"},
      {"no UPDATE on EMV.DATO_EMP",
       "REVOKE UPDATE ON EMV FROM {R}; GRANT UPDATE (VALOR) ON EMV TO {R}", false,
       "UPDATE en EMV.DATO_EMP"},
      {"no SELECT on ACUMULADO", "REVOKE SELECT ON ACUMULADO FROM {R}", false,
       "SELECT en ACUMULADO"},
      {"transactions read-only by default", "ALTER ROLE {R} SET default_transaction_read_only = on",
       false, "default_transaction_read_only"},
      // A proposal creates srfsn's tables where they are missing.
      {"proposal without CREATE on the schema", "", true, "CREATE en el esquema"},
  };
  const std::vector<std::string> data = Data();
  const std::vector<std::string> catalogue = Catalogue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TestRole role(schema_);
    ASSERT_TRUE(role.ok());
    ASSERT_EQ(role.Admin(kLeastPrivilege), "");
    ASSERT_EQ(role.Admin(c.grants), "");
    const Outcome r = Run(role.Uri(company_), c.propose);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, c.named)) << r.err;
    EXPECT_FALSE(Contains(r.err, "resumen")) << r.err;
    EXPECT_EQ(Data(), data);
    EXPECT_EQ(Catalogue(), catalogue);
    EXPECT_FALSE(fs::exists(tmp_.path() / "SRFSNclerk.txt"));
    EXPECT_FALSE(fs::exists(tmp_.path() / "srfsn-trace.txt"));
  }

  // The least privilege is enough: the run writes, and adds no table and no
  // index.  UPDATE of EMV may be granted on the columns the run sets.
  for (const char* emv_grant :
       {"", "REVOKE UPDATE ON EMV FROM {R}; GRANT UPDATE (VALOR, DATO_EMP) ON EMV TO {R}"}) {
    SCOPED_TRACE(emv_grant);
    // The company as it was loaded, before the run of the case before.
    ASSERT_EQ(company_.Exec("UPDATE EMP SET PORC_RFTE = PORC_RFTE"), "");
    TestRole role(schema_);
    ASSERT_EQ(role.Admin(kLeastPrivilege), "");
    ASSERT_EQ(role.Admin(emv_grant), "");
    const Outcome r = Run(role.Uri(company_));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "actualizados 3")) << r.err;
    EXPECT_NE(Data(), data);
    EXPECT_EQ(Catalogue(), catalogue);
  }
}

TEST_F(LeastPrivilege, ARunNeverBuildsIndexesAndSrfsnIndexDoes) {
  const char indexes[] =
      "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() ORDER BY 1";
  const std::vector<std::string> before = company_.Rows(indexes);
  // The owner's run: it may create anything, and creates nothing.
  const Outcome run = Run(company_.Name());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(company_.Rows(indexes), before);
  EXPECT_TRUE(Contains(run.err, "aviso: faltan índices de srfsn")) << run.err;
  EXPECT_TRUE(Contains(run.err, "srfsn index --db")) << run.err;

  const Outcome built = RunHost({"index", "--db", company_.Name()}, tmp_.path());
  EXPECT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.out,
            "Creado el índice ACUMULADO_EMP en ACUMULADO\nCreado el índice AUSENCIA_EMP en "
            "AUSENCIA\nCreado el índice VTR_EMP en VTR\nCreado el índice EMV_KEY en EMV\n"
            "Creado el índice AGRUPACION_COD en AGRUPACION\n");
  EXPECT_EQ(company_.Rows("SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = "
                          "i.indexrelid WHERE c.relnamespace = current_schema()::regnamespace "
                          "AND i.indisvalid AND c.relname IN ('acumulado_emp', 'ausencia_emp', "
                          "'vtr_emp', 'emv_key', 'agrupacion_cod')"),
            std::vector<std::string>{"5"});
  const Outcome again = RunHost({"index", "--db", company_.Name()}, tmp_.path());
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(Contains(again.out, "Ya existía el índice ACUMULADO_EMP en ACUMULADO\n"))
      << again.out;
  EXPECT_FALSE(Contains(again.out, "Creado")) << again.out;
  const Outcome quiet = Run(company_.Name());
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_FALSE(Contains(quiet.err, "aviso: faltan índices")) << quiet.err;
}

TEST_F(LeastPrivilege, CommandsThatOnlyReadWorkForARoleThatMayOnlyRead) {
  TestRole reader(schema_);
  ASSERT_TRUE(reader.ok());
  // As on a standby: every transaction of the role is read-only.
  ASSERT_EQ(reader.Admin("GRANT SELECT ON ALL TABLES IN SCHEMA {S} TO {R}; "
                         "ALTER ROLE {R} SET default_transaction_read_only = on"),
            "");
  // No calculation kept yet: nothing to list, and nothing is created.
  const Outcome none = RunHost({"calcs", "--db", reader.Uri(company_)}, tmp_.path());
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(none.out, "No hay cálculos guardados\n");

  const Outcome proposed = Run(company_.Name(), true);
  ASSERT_EQ(proposed.exit_code, 0) << proposed.err;
  ASSERT_EQ(reader.Admin("GRANT SELECT ON ALL TABLES IN SCHEMA {S} TO {R}"), "");
  const std::vector<std::string> calcs_before =
      company_.Rows("SELECT NUMERO, ESTADO FROM SRFSN_CALCULO ORDER BY 1");

  const Outcome listed = RunHost({"calcs", "--db", reader.Uri(company_)}, tmp_.path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_TRUE(Contains(listed.out, "Cálculo 1")) << listed.out;
  const Outcome explained = RunHost(
      {"explain", "--db", reader.Uri(company_), "--calc", "1", "--employee", "F02"}, tmp_.path());
  EXPECT_EQ(explained.exit_code, 0) << explained.err;
  EXPECT_FALSE(explained.out.empty());
  const fs::path csv = tmp_.path() / "calc.csv";
  const Outcome exported = RunHost(
      {"export", "--db", reader.Uri(company_), "--calc", "1", "--csv", csv.string()}, tmp_.path());
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_TRUE(fs::exists(csv));

  // Approving writes what a run writes: refused, saying why.
  const Outcome approve =
      RunHost({"approve", "--db", reader.Uri(company_), "--calc", "1"}, tmp_.path());
  EXPECT_EQ(approve.exit_code, 1) << approve.err;
  EXPECT_TRUE(Contains(approve.err, "default_transaction_read_only")) << approve.err;
  EXPECT_EQ(company_.Rows("SELECT NUMERO, ESTADO FROM SRFSN_CALCULO ORDER BY 1"), calcs_before);
}

// demo --force on a server: a view of the payroll application on EMP stops
// the drop, and the company is left exactly as it was.
TEST(DemoForce, DependentViewLeavesTheServerCompanyAsItWas) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  TestDatabase db(Backend::Postgres, tmp.path());
  ASSERT_TRUE(db.error().empty()) << db.error();
  const Outcome made = RunHost({"demo", "--db", db.Name(), "--employees", "3"}, tmp.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto admin = db.Connect();
  ASSERT_NE(admin, nullptr);
  ASSERT_TRUE(admin->Exec("CREATE VIEW VISTA_NOMINA AS SELECT EMPLEADO FROM EMP"));
  const char counts[] =
      "SELECT (SELECT count(*) FROM EMP) || '|' || (SELECT count(*) FROM ACUMULADO) || '|' || "
      "(SELECT count(*) FROM pg_class WHERE relnamespace = current_schema()::regnamespace)";
  const std::vector<std::string> before = db.Rows(counts);

  const Outcome forced =
      RunHost({"demo", "--db", db.Name(), "--employees", "5", "--force"}, tmp.path());
  EXPECT_EQ(forced.exit_code, 1) << forced.err;
  EXPECT_TRUE(Contains(forced.err, "vista_nomina")) << forced.err;
  EXPECT_TRUE(Contains(forced.err, "no se cambió nada")) << forced.err;
  EXPECT_EQ(db.Rows(counts), before);

  ASSERT_TRUE(admin->Exec("DROP VIEW VISTA_NOMINA"));
  const Outcome replaced =
      RunHost({"demo", "--db", db.Name(), "--employees", "5", "--force"}, tmp.path());
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(db.Rows("SELECT count(*) FROM EMP"), std::vector<std::string>{"5"});
}

// A hot standby of the test cluster, streaming from it: its own directory
// and socket, stopped and removed at the end.  The server runs as the
// unprivileged user `nobody` when the tests run as root, as the test
// cluster does.
class Standby {
 public:
  Standby() {
    const char* primary = std::getenv("PGHOST");
    const char* bindir_env = std::getenv("SRFSN_PG_BINDIR");
    bin_ = std::string(bindir_env != nullptr ? bindir_env : "/usr/lib/postgresql/15/bin") + "/";
    if (primary == nullptr || dir_.path().empty()) return;
    const std::string dir = dir_.path().string();
    as_server_ = geteuid() == 0 ? "runuser -u nobody -- " : "";
    if (geteuid() == 0 && std::system(("chown nobody '" + dir + "'").c_str()) != 0) return;
    const std::string backup = as_server_ + "'" + bin_ + "pg_basebackup' -h '" + primary +
                               "' -U srfsn -D '" + dir + "/data' -R -X stream -c fast " + ">'" +
                               dir + "/backup.log' 2>&1";
    // A standby needs at least the primary's max_connections (the test
    // cluster's, with room to spare).
    const std::string start = as_server_ + "'" + bin_ + "pg_ctl' -D '" + dir + "/data' -l '" + dir +
                              "/server.log' -w -t 60 -o \"-c listen_addresses='' " +
                              "-c unix_socket_directories='" + dir +
                              "' -c max_connections=400\" start >/dev/null";
    started_ = std::system(backup.c_str()) == 0 && std::system(start.c_str()) == 0;
  }
  ~Standby() {
    if (!started_) return;
    const std::string stop = as_server_ + "'" + bin_ + "pg_ctl' -D '" + dir_.path().string() +
                             "/data' -m immediate -w stop >/dev/null 2>&1";
    if (std::system(stop.c_str()) != 0) ADD_FAILURE() << "the standby did not stop";
  }
  Standby(const Standby&) = delete;
  Standby& operator=(const Standby&) = delete;

  bool started() const { return started_; }
  // The company database of the primary as the standby serves it.
  std::string Uri(const TestDatabase& db) const {
    return db.Name() + "&host=" + dir_.path().string();
  }
  // Waits until the standby has replayed the primary's work so far.
  bool CaughtUp(const std::string& schema) const {
    for (int i = 0; i < 200; ++i) {
      host::PgBackend standby("postgresql://?host=" + dir_.path().string());
      auto st =
          standby.IsOpen()
              ? standby.Prepare("SELECT to_regclass('" + schema + ".SRFSN_CALCULO') IS NOT NULL")
              : nullptr;
      if (st != nullptr && st->Next() == host::SqlStatement::Step::Row && st->Text(0) == "t")
        return true;
      usleep(50000);
    }
    return false;
  }

 private:
  TempDir dir_;
  std::string bin_;
  std::string as_server_;
  bool started_ = false;
};

TEST_F(LeastPrivilege, StandbyRefusesRunsAndServesTheKeptCalculations) {
  const Outcome proposed = Run(company_.Name(), true);
  ASSERT_EQ(proposed.exit_code, 0) << proposed.err;
  Standby standby;
  ASSERT_TRUE(standby.started());
  ASSERT_TRUE(standby.CaughtUp(schema_));
  for (const bool propose : {false, true}) {
    SCOPED_TRACE(propose ? "proposal" : "direct run");
    const Outcome r = Run(standby.Uri(company_), propose);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "servidor en espera")) << r.err;
    EXPECT_FALSE(Contains(r.err, "resumen")) << r.err;
  }
  const Outcome listed = RunHost({"calcs", "--db", standby.Uri(company_)}, tmp_.path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_TRUE(Contains(listed.out, "Cálculo 1")) << listed.out;
  const Outcome explained = RunHost(
      {"explain", "--db", standby.Uri(company_), "--calc", "1", "--employee", "F02"}, tmp_.path());
  EXPECT_EQ(explained.exit_code, 0) << explained.err;
}

// ---------------------------------------------------------------------------
// A SQLite file that the clerk may only read.

// Runs the program as the unprivileged user `nobody` when the tests run as
// root (who may write any file), as the test's user otherwise.
Outcome RunAsReader(const std::vector<std::string>& args, const fs::path& dir) {
  Outcome r;
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  const passwd* nobody = getpwnam("nobody");
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    if (geteuid() == 0 &&
        (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
      _exit(125);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOME", dir.c_str(), 1);
    unsetenv("DISPLAY");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kBinary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kBinary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  ReadFile(out, &r.out);
  ReadFile(err, &r.err);
  return r;
}

TEST(ReadOnlyFile, RunIsRefusedAndTheKeptCalculationsCanStillBeRead) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const fs::path db = tmp.path() / "company.db";
  ASSERT_TRUE(BuildDatabase(db, {"host_tables.sql", "company.sql", "figures.sql"}));
  const std::vector<std::string> run = {"run",        "--web",
                                        "--db",       db.string(),
                                        "--from",     "2011-07-01",
                                        "--to",       "2012-06-30",
                                        "--context",  "RFTE",
                                        "--user",     "clerk",
                                        "--base-dir", (tmp.path() / "").string()};
  std::vector<std::string> propose = run;
  propose.push_back("--propose");
  ASSERT_EQ(RunHost(propose, tmp.path()).exit_code, 0);
  ASSERT_EQ(ExecSql(db, "PRAGMA journal_mode = DELETE"), "");
  const char emp[] = "SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1";
  const std::vector<std::string> before = Rows(db, emp);
  // The folder stays open to the reader (its outputs, SQLite's lock files);
  // the database file is read-only.
  fs::permissions(tmp.path(), fs::perms::all);
  fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const Outcome refused = RunAsReader(run, tmp.path());
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "no se puede escribir en la base de datos")) << refused.err;
  EXPECT_FALSE(Contains(refused.err, "resumen")) << refused.err;
  const Outcome listed = RunAsReader({"calcs", "--db", db.string()}, tmp.path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_TRUE(Contains(listed.out, "Cálculo 1")) << listed.out;
  const fs::path csv = tmp.path() / "calc.csv";
  const Outcome exported = RunAsReader(
      {"export", "--db", db.string(), "--calc", "1", "--csv", csv.string()}, tmp.path());
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(Rows(db, emp), before);
}

}  // namespace
}  // namespace srfsn
