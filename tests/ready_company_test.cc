// The June and December runs of a company made by `srfsn init`: the UVT year
// of a period, --semester, `srfsn uvt`, `srfsn check`, and the message of a
// run stopped for a missing UVT.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/session/run_session.h"
#include "host/company/run_readiness.h"
#include "host/text/date.h"
#include "tests/host_process.h"
#include "tests/pg_test_database.h"

namespace {

namespace fs = std::filesystem;
using srfsn::app::ApplySemester;
using srfsn::app::DefaultYearOf;
using srfsn::app::RunRequest;
using srfsn::host::DayNumber;
using srfsn::host_process::Outcome;
using srfsn::host_process::RunHost;
using srfsn::host_process::TempDir;
using srfsn::testing::Backend;
using srfsn::testing::TestDatabase;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The argument is the last day of a period, and the percentage applies from the second month after
// the one it closes. A period ending 2026-10-31 applies from December and keeps 2026, while one
// ending 2026-11-30 applies from January and so moves to 2027.
TEST(RunYear, IsTheYearInWhichTheNewPercentageApplies) {
  const struct {
    int y, m, d;
    const char* year;
  } rows[] = {
      {2026, 5, 31, "2026"},   // the June run
      {2026, 6, 30, "2026"},   //
      {2026, 10, 31, "2026"},  // applies from December
      {2026, 11, 30, "2027"},  // the December run applies from January
      {2026, 12, 31, "2027"},  //
      {2027, 1, 31, "2027"},   //
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.y) + "-" + std::to_string(row.m));
    EXPECT_EQ(DefaultYearOf(DayNumber(row.y, row.m, row.d)), row.year);
  }
}

TEST(Semester, SetsThePeriodAndTheYearOrIsRefused) {
  // The first four fields go into the request as given, the last three are what it must hold
  // afterwards. Accepted rows either name a semester alone or give both dates. A semester together
  // with any one of from, to or year is refused, as is a start without an end.
  const struct {
    const char* semester;
    const char* from;
    const char* to;
    const char* year;
    const char* from_out;  // expected; empty: refused
    const char* to_out;
    // May be empty in an accepted row as well: with both dates and no semester, the year stays
    // unset. Refusal is therefore read from from_out alone.
    const char* year_out;
  } rows[] = {
      {"2026-06", "", "", "", "2025-06-01", "2026-05-31", "2026"},
      {"2026-12", "", "", "", "2025-12-01", "2026-11-30", "2027"},
      {"", "2025-06-01", "2026-05-31", "", "2025-06-01", "2026-05-31", ""},
      {"2026-07", "", "", "", "", "", ""},
      {"26-06", "", "", "", "", "", ""},
      {"2026-12", "2025-12-01", "", "", "", "", ""},
      {"2026-12", "", "2026-11-30", "", "", "", ""},
      {"2026-12", "", "", "2026", "", "", ""},
      {"", "2025-06-01", "", "", "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.semester) + " " + row.from + " " + row.to + " " + row.year);
    RunRequest r;
    r.semester = row.semester;
    r.from = row.from;
    r.to = row.to;
    r.year = row.year;
    const srfsn::host::Status applied = ApplySemester(r);
    // Every accepted row has a start date, so an empty one marks a refusal. The request's fields
    // are not examined after a refusal, so nothing here fixes what they hold then.
    if (*row.from_out == '\0') {
      EXPECT_FALSE(applied);
      continue;
    }
    // Compared before the status itself so that a failing row prints the reason, which a bare
    // false would not show.
    EXPECT_EQ(applied.why(), "");
    EXPECT_TRUE(applied);
    EXPECT_EQ(r.from, row.from_out);
    EXPECT_EQ(r.to, row.to_out);
    EXPECT_EQ(r.year, row.year_out);
  }
}

// The command line refuses a semester together with the period it sets.
TEST(Semester, WithThePeriodOnTheCommandLineIsAUsageError) {
  TempDir tmp;
  const Outcome r = RunHost({"run", "--web", "--db", (tmp.path() / "x.db").string(), "--context",
                             "LEY", "--semester", "2026-06", "--year", "2026"},
                            tmp.path());
  // 2 is the exit code for wrong arguments; a run or check that lacks data ends with 6 instead, as
  // the December test shows.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(Contains(r.err, "--semester")) << r.err;
  // The database file must not even have been created, which shows that the arguments are refused
  // before the database is opened.
  EXPECT_FALSE(fs::exists(tmp.path() / "x.db"));
}

// Gives each test its own new company on the backend of its parameter, made by running `srfsn
// init` as a separate process. Tests then drive the program through Host and look at the result
// through db_.
class ReadyCompany : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(GetParam(), tmp_.path());
    // A backend that cannot be had skips the test instead of failing it. The skip returns from
    // SetUp, so init is not run, and gtest does not run the test body.
    if (!db_->error().empty()) GTEST_SKIP() << db_->error();
    const Outcome made = RunHost({"init", "--db", db_->Name()}, tmp_.path());
    // A fatal failure in SetUp also keeps the body from running, so tests can count on a company
    // that init has finished.
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  // Runs one subcommand on the fixture's database. The option goes right after the subcommand, so
  // {"check", "--semester", "2026-06"} becomes check --db NAME --semester 2026-06. The list must
  // hold at least the subcommand, since the insertion point is one past its beginning.
  Outcome Host(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.begin() + 1, {"--db", db_->Name()});
    return RunHost(all, tmp_.path());
  }

  // Only builds the arguments of a run; Host adds the database and starts it. Without propose the
  // run is direct, with it the run ends as a proposal.
  std::vector<std::string> Run(const std::string& semester, bool propose) {
    std::vector<std::string> args = {"run",        "--web",
                                     "--context",  "LEY",
                                     "--semester", semester,
                                     "--user",     "prueba",
                                     "--base-dir", tmp_.path().string() + "/",
                                     "--trace",    (tmp_.path() / "trace.txt").string(),
                                     "--quiet"};
    if (propose) args.push_back("--propose");
    return args;
  }

  // Declared before db_, so it is destroyed after it: the database object is gone before the
  // directory it was given.
  TempDir tmp_;
  std::unique_ptr<TestDatabase> db_;
};

TEST_P(ReadyCompany, PassesTheCheckOfJuneAndRunsIt) {
  const Outcome check = Host({"check", "--semester", "2026-06"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // The semester alone has to yield all three values: June 2026 looks back on the twelve months up
  // to the end of May and takes the UVT of 2026.
  EXPECT_TRUE(Contains(check.out, "2025-06-01 a 2026-05-31, UVT de 2026")) << check.out;

  // Init leaves the company without employees, so the run selects none, and that still counts as
  // success.
  const Outcome run = Host(Run("2026-06", true));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "resumen: empleados seleccionados 0")) << run.err;
}

// For a payroll program that fills the company itself: the tables only.
TEST_P(ReadyCompany, TablesOnlyLeavesEveryTableEmpty) {
  // A second database in a directory of its own, because SetUp has already filled the fixture's
  // one with a plain init.
  TempDir dir;
  TestDatabase empty(GetParam(), dir.path());
  ASSERT_EQ(RunHost({"init", "--tables-only", "--db", empty.Name()}, dir.path()).exit_code, 0);
  // Counts cannot be negative, so a sum of 0 proves that all five tables are empty, with one row
  // to compare.
  EXPECT_EQ(empty.Rows("SELECT (SELECT COUNT(*) FROM ESSO) + (SELECT COUNT(*) FROM CPT) + "
                       "(SELECT COUNT(*) FROM VARCPT) + (SELECT COUNT(*) FROM TIM) + "
                       "(SELECT COUNT(*) FROM PRF)"),
            std::vector<std::string>{"0"});
  // The contrast: a plain init did fill ESSO. 21 is as many rows as there are years from 2006 to
  // 2026.
  EXPECT_EQ(db_->Rows("SELECT COUNT(*) FROM ESSO"), std::vector<std::string>{"21"});
}

// The December run takes next year's UVT: until DIAN publishes it the run
// stops, saying which year and which table; `srfsn uvt` sets it.
TEST_P(ReadyCompany, DecemberRunNeedsNextYearsUvtUntilItIsSet) {
  // The semester 2026-12 ends on 2026-11-30 and so takes the year 2027, for which init writes no
  // UVT.
  const Outcome check = Host({"check", "--semester", "2026-12"});
  EXPECT_EQ(check.exit_code, 6);
  // The whole output is compared, not searched, so the missing UVT must be the only cause and the
  // rest of the company must be ready.
  EXPECT_EQ(check.out,
            "falta el valor de la UVT del año 2027 en la tabla ESSO (srfsn uvt --year 2027 "
            "--value VALOR)\n");

  // Both kinds of run must stop in the same way, with the exit code that check gives.
  for (bool propose : {false, true}) {
    SCOPED_TRACE(propose ? "proposal" : "direct run");
    const Outcome run = Host(Run("2026-12", propose));
    EXPECT_EQ(run.exit_code, 6);
    EXPECT_TRUE(Contains(run.err, "la UVT del año 2027 en la tabla ESSO")) << run.err;
    // A stopped proposal has nothing to approve.
    EXPECT_FALSE(Contains(run.err, "approve")) << run.err;
  }

  // Kept as the reference for the rest of the test: refused values must leave this list as it is,
  // and an accepted one must add one line to it.
  const Outcome before = Host({"uvt"});
  EXPECT_EQ(before.exit_code, 0) << before.err;
  EXPECT_TRUE(Contains(before.out, "2006 20000\n")) << before.out;
  EXPECT_TRUE(
      Contains(before.out, "\n2022 38004\n2023 42412\n2024 47065\n2025 49799\n2026 52374\n"))
      << before.out;

  // Bad values are refused before the database is touched.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"uvt", "--year", "2027"},
        {"uvt", "--year", "2027", "--value", "0"},
        {"uvt", "--year", "2027", "--value", "-5"},
        {"uvt", "--year", "2027", "--value", "54.000,5"},
        {"uvt", "--year", "2027", "--value", "1e9"},
        {"uvt", "--year", "27", "--value", "54000"},
        {"uvt", "--year", "2027'); DROP TABLE ESSO; --", "--value", "54000"}}) {
    SCOPED_TRACE(bad.back());
    // Covers a missing value, zero, a negative, separators, an exponent, a two-digit year and SQL
    // text in the year. All of them are usage errors.
    EXPECT_EQ(Host(bad).exit_code, 2);
  }
  // An identical list shows that no refused value was stored and that ESSO still exists, so the
  // SQL text passed as a year was not executed.
  EXPECT_EQ(Host({"uvt"}).out, before.out);

  const Outcome set = Host({"uvt", "--year", "2027", "--value", "54000"});
  EXPECT_EQ(set.exit_code, 0) << set.err;
  // Setting the same year again is allowed, and the output says that a value was replaced.
  const Outcome reset = Host({"uvt", "--year", "2027", "--value", "54321"});
  EXPECT_TRUE(Contains(reset.out, "reemplaza")) << reset.out;
  // One line for 2027, holding the second value: the first was overwritten, not kept beside it.
  // The new year is listed after all earlier ones.
  EXPECT_EQ(Host({"uvt"}).out, before.out + "2027 54321\n");
  // The same check that ended with 6 above now passes, with nothing changed in between except the
  // UVT.
  EXPECT_EQ(Host({"check", "--semester", "2026-12"}).exit_code, 0);
  EXPECT_EQ(Host(Run("2026-12", false)).exit_code, 0);
}

// The context that init writes computes the published case of the law in
// force (L01 of law2277_company.sql, worked there: 20,000,000 a month for
// the twelve months of the December 2026 window, a bonus of 10,000,000,
// pension 1,000,000 and health 800,000 a month; with the 2026 UVT 16.35 %).
TEST_P(ReadyCompany, LawContextGivesThePublishedFigure) {
  // The employee starts with 12 in PORC_RFTE, so the figure expected at the end can only come from
  // the run. The last INSERT is left without a semicolon because the loop below appends further
  // rows to its VALUES list.
  std::string sql =
      "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRE, F_ANTIGUEDAD, TIPO_NOM, COD_ACUM, "
      "REL_LABORAL, PROCEDIMTO, PORC_RFTE, FACT_PREST, DATO_EMV, ESTADO, IND_P_LIQ) VALUES "
      "('L01', 'PUBLICADO', 'CASO', '2015-03-02', 'NOM', 'NOM', 'ORD', '2', 12, 0, '', ' ', "
      "'1');"
      "INSERT INTO AGRUPACION (AGRUPACION, CONCEPTO) VALUES ('ING', '001'), ('ING', '002'), "
      "('PEN', '300'), ('SAL', '310');"
      "INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR) VALUES "
      "('NOM', 'NOM', 'L01', '002', '2026-06-30', 10000000)";
  // Month 0 is December 2025 and months 1 to 11 are January to November 2026, which together fill
  // the window from 2025-12-01 to 2026-11-30.
  for (int m = 0; m < 12; ++m) {
    const int year = m == 0 ? 2025 : 2026;
    const int month = m == 0 ? 12 : m;
    // Ten characters such as 2025-12-28 and the terminating zero.
    char date[11];
    std::snprintf(date, sizeof date, "%04d-%02d-28", year, month);
    // Each text is a format whose %s takes the quoted date. Three rows a month for twelve months,
    // plus the bonus, make 37 rows in ACUMULADO.
    for (const char* paid : {"'001', %s, 20000000", "'300', %s, 1000000", "'310', %s, 800000"}) {
      char row[96];
      // The temporary string lives until the end of this full expression, so its c_str() stays
      // valid throughout the call. The longest result, '001', '2025-12-28', 20000000, has 29
      // characters and fits the buffer.
      std::snprintf(row, sizeof row, paid, ("'" + std::string(date) + "'").c_str());
      sql += ", ('NOM', 'NOM', 'L01', " + std::string(row) + ")";
    }
  }
  auto connection = db_->Connect();
  ASSERT_NE(connection, nullptr) << db_->error();
  ASSERT_TRUE(connection->Exec(sql)) << connection->LastError().message;

  // Period and year are given one by one because --semester 2026-12 would take the UVT of 2027,
  // which is not in the table. The run is direct, without --propose, so it writes the percentage
  // into EMP itself.
  const Outcome run =
      Host({"run", "--web", "--context", "LEY", "--from", "2025-12-01", "--to", "2026-11-30",
            "--year", "2026", "--user", "prueba", "--base-dir", tmp_.path().string() + "/",
            "--trace", (tmp_.path() / "trace.txt").string(), "--quiet"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A single row, its columns joined by a bar: the procedure is still 2 and the percentage has
  // gone from 12 to 16.35.
  EXPECT_EQ(db_->Rows("SELECT PROCEDIMTO, PORC_RFTE FROM EMP"),
            std::vector<std::string>{"2|16.35"});
}

// Each thing a run would lack is one line of its own.
TEST_P(ReadyCompany, CheckNamesEachCause) {
  // This and pay are statement beginnings that end in VALUES; each use appends its own rows.
  const std::string hire =
      "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRE, F_ANTIGUEDAD, TIPO_NOM, COD_ACUM, "
      "REL_LABORAL, PROCEDIMTO, PORC_RFTE, FACT_PREST, DATO_EMV, ESTADO, IND_P_LIQ) VALUES ";
  const std::string pay =
      "INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR) VALUES ";
  // Two employees paid through May 2026, their concepts in the groupings.
  const std::string company =
      hire + "('E1', 'UNO', 'A', '2020-01-15', 'NOM', 'NOM', 'ORD', '2', 0, 0, '', ' ', '1'), " +
      "('E2', 'DOS', 'B', '2021-03-01', 'NOM', 'NOM', 'ORD', '2', 0, 0, '', ' ', '1');" + pay +
      "('NOM', 'NOM', 'E1', '001', '2026-05-30', 5000000), "
      "('NOM', 'NOM', 'E2', '001', '2026-05-30', 3000000);"
      "INSERT INTO AGRUPACION (AGRUPACION, CONCEPTO) VALUES ('ING', '001'), ('PEN', '300'), "
      "('SAL', '310');";
  // Each change damages a ready company in one respect, and causes is the complete list expected.
  // In the last row all payments are deleted, yet only E1 is named, because E2 has been made
  // inactive. In the row before it, E2 was paid on 2026-04-30, just outside the last month, May.
  const struct {
    const char* id;
    std::string change;
    std::vector<std::string> causes;
  } rows[] = {
      {"ready", "", {}},
      {"no UVT of the year",
       "DELETE FROM ESSO WHERE ANO = '2026'",
       {"falta el valor de la UVT del año 2026 en la tabla ESSO (srfsn uvt --year 2026 --value "
        "VALOR)"}},
      {"no tax table",
       "DELETE FROM TIM",
       {"Tabla de impuestos sin filas para la clase LEY (tabla TIM)"}},
      {"no parameters row", "DELETE FROM PRF", {"No existen parametros de retencion PRF"}},
      {"no income key",
       "DELETE FROM VARCPT WHERE CLAVE = 'RetSemBas'",
       {"falta la clave RetSemBas en el contexto LEY (tabla VARCPT)"}},
      {"divisor that is no number",
       "UPDATE VARCPT SET VALOR = 'trece' WHERE CLAVE = 'RetSemDenB'",
       {"la clave RetSemDenB del contexto LEY debe ser un número de meses mayor que 0: trece"}},
      {"empty health grouping",
       "DELETE FROM AGRUPACION WHERE AGRUPACION = 'SAL'",
       {"la agrupación SAL (clave PrfAgrup_Cpt_Sl) no tiene conceptos en AGRUPACION"}},
      {"hired after the window",
       hire + "('E3', 'TRES', 'C', '2026-06-01', 'NOM', 'NOM', 'ORD', '2', 0, 0, '', ' ', '1')",
       {"Empleados ingresados después del 2026-05-31: E3"}},
      {"not paid in the last month",
       "DELETE FROM ACUMULADO WHERE EMPLEADO = 'E2'; " + pay +
           "('NOM', 'NOM', 'E2', '001', '2026-04-30', 3000000)",
       {"Empleados sin pagos en el último mes del período (2026-05-01 a 2026-05-31): E2"}},
      {"inactive employees do not count",
       "UPDATE EMP SET ESTADO = 'R' WHERE EMPLEADO = 'E2'; DELETE FROM ACUMULADO",
       {"Empleados sin pagos en el último mes del período (2026-05-01 a 2026-05-31): E1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // A new database for each row, so that one row's damage cannot show up among the causes of the
    // next.
    TempDir dir;
    TestDatabase db(GetParam(), dir.path());
    ASSERT_EQ(RunHost({"init", "--db", db.Name()}, dir.path()).exit_code, 0);
    auto connection = db.Connect();
    ASSERT_NE(connection, nullptr) << db.error();
    ASSERT_TRUE(connection->Exec(company)) << connection->LastError().message;
    // The first row changes nothing and checks that the base company has no causes at all; without
    // that, the other rows would prove little.
    if (!row.change.empty()) {
      ASSERT_TRUE(connection->Exec(row.change)) << connection->LastError().message;
    }
    std::vector<std::string> causes;
    // Called directly, not through the program, to compare the causes as a list. The status only
    // tells whether the tables could be read: missing things are reported in causes while the
    // status stays good.
    const srfsn::host::Status read = srfsn::host::MissingForRun(
        *connection, {"2025-06-01", "2026-05-31", "2026", "LEY"}, &causes);
    ASSERT_TRUE(read) << read.why();
    EXPECT_EQ(causes, row.causes);
  }

  // A context that does not exist.
  const Outcome other = Host({"check", "--semester", "2026-06", "--context", "RFTE"});
  EXPECT_EQ(other.exit_code, 6);
  EXPECT_EQ(other.out, "no existe el contexto de política RFTE en CPT\n");
}

// Gives gtest the suffix of each test's name, so that a failure tells which backend it happened
// on.
std::string BackendTestName(const ::testing::TestParamInfo<Backend>& param_info) {
  return srfsn::testing::BackendName(param_info.param);
}

// Every TEST_P of the fixture runs once for each backend.
INSTANTIATE_TEST_SUITE_P(Backends, ReadyCompany,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendTestName);

}  // namespace
