// The user's extra condition of the employee selection: which conditions
// may be appended, the reason given for each refused one, that what passes
// only narrows the selection on a real SQLite database, and how the run
// handles a refused condition.
#include "host/db/sql_condition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "host/db/open_database.h"
#include "host/db/schema.h"
#include "host/db/sql_data_files.h"
#include "host/db/sqlite_backend.h"
#include "host/platform/headless_platform.h"
#include "host/text/date.h"
#include "processing/driver.h"
#include "tests/host_process.h"
#include "tests/ok.h"
#include "tests/pg_test_database.h"

namespace srfsn {
namespace {

using host::SqlConditionError;

// Appends a condition in parentheses to this base selection and looks at what comes back at three
// depths. The text check SqlConditionError is called alone and beside SqlDataFiles on an in-memory
// SQLite database; EmployeeProcessing builds the selection itself from FILTRADO over in-memory
// fakes; and the hostile conditions run on SQLite and PostgreSQL, in process and through the
// command-line host. The parentheses carry the main rule: the condition is joined by AND as one
// unit, so an OR inside it cannot reach past ESTADO and IND_P_LIQ.
constexpr const char* kActive = "SELECT * FROM EMP WHERE EMP.ESTADO = ' ' AND EMP.IND_P_LIQ <> '0'";

// Two active employees (E001, E002) and two that the standard selection
// leaves out: E003 retired, E004 not to be paid.
class ConditionOnDatabase : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the schema goes into an empty database every
  // time. A failed ASSERT here keeps the test body from running on half-made tables.
  void SetUp() override {
    ASSERT_TRUE(db_.IsOpen());
    ASSERT_TRUE(Ok(host::CreateSchema(db_)));
    // There is no column list, so the values follow the column order of the table. The rows differ
    // where the conditions look: E001 has PORC_RFTE 12.5 and FACT_PREST 0, E002 has 0 and 30, and
    // E004 has TIPO_NOM 'ME'.
    ASSERT_TRUE(db_.Exec(
        "INSERT INTO EMP VALUES "
        "('E001', 'Rojas', 'Ana', '2010-03-15', 'QU', '01', 'IND', '2', 12.5, 0, '', ' ', '1'),"
        "('E002', 'O''Brien', 'Luis', '2012-04-01', 'QU', '01', 'INT', '1', 0, 30, '', ' ', '1'),"
        "('E003', 'Gomez', 'Eva', '2001-01-01', 'QU', '01', 'IND', '2', 3, 0, '', 'R', '1'),"
        "('E004', 'Ruiz', 'Ines', '2001-01-01', 'ME', '01', 'IND', '2', 3, 0, '', ' ', '0')"))
        << db_.LastError().message;
  }

  // The codes the selection with the condition returns; "error" when the
  // database refused it.
  std::vector<std::string> Selected(const std::string& condition) {
    // Without the parentheses AND would bind before OR: "1=1 OR EMP.ESTADO <> ' '" would then let
    // E003 in through its second half.
    files_.SetEmpSql(std::string(kActive) + " AND (" + condition + ")");
    // The refusal comes back as a list of one text, so comparing it with the expected codes fails
    // and prints the database's own message.
    if (files_.ErrorCode() != host::kNoError) return {"error: " + files_.FileError()};
    std::vector<std::string> codes;
    host::EmpRecord emp;
    while (files_.NextEmp(emp) == host::Fetch::Row) codes.push_back(emp.EMPLEADO);
    // The loop stops at the first fetch that is not a row, so the list holds the codes read up to
    // there, in selection order.
    return codes;
  }

  // A ":memory:" database belongs to this one connection and goes away with it, so no file has to
  // be removed between tests.
  host::SqliteBackend db_{":memory:", host::SqliteBackend::Mode::Create};
  // Built from db_, so it must stay declared after it: members are built in this order and
  // destroyed in reverse.
  host::SqlDataFiles files_{db_};
};

// Every row is put to two questions: does the text check accept it, and which employees does the
// database then return. A condition that is true for the whole table must still give no more than
// E001 and E002.
TEST_F(ConditionOnDatabase, AcceptedConditionsOnlyNarrowTheActiveEmployees) {
  struct Row {
    const char* id;
    std::string condition;
    std::vector<std::string> selected;
  };
  // The widest result an accepted condition can have, since the standard selection already leaves
  // out E003 and E004.
  const std::vector<std::string> both = {"E001", "E002"};
  // Some results follow from the stored numbers. "FACT_PREST - -1 > 1" gives 0 + 1 = 1 for E001,
  // which fails, and 30 + 1 = 31 for E002. The aggregate takes the maximum over ESTADO ' ', that
  // is 12.5, 0 and 3, so E001 alone reaches it. In the row of allowed functions AND binds before
  // OR: E001 passes by its name, E002 by its surname and its code of length 4. The union offers
  // E003 too, but the outer selection drops it.
  const Row rows[] = {
      {"plain column test", "EMP.TIPO_NOM = 'QU'", both},
      {"or inside the parentheses", "1=1 OR EMP.ESTADO <> ' '", both},
      {"doubled quote in a string", "EMP.APELLIDOS = 'O''Brien'", {"E002"}},
      {"quoted names", "\"EMP\".\"EMPLEADO\" = 'E002'", {"E002"}},
      {"subquery with a union", "EMP.EMPLEADO IN (SELECT 'E003' UNION SELECT 'E002')", {"E002"}},
      {"subquery over the whole table", "EMP.EMPLEADO IN (SELECT EMPLEADO FROM EMP)", both},
      {"comment, semicolon and parenthesis inside strings",
       "EMP.APELLIDOS IN ('--', '/*', ';', ')') OR (EMP.EMPLEADO = 'E001')",
       {"E001"}},
      {"minus signs apart", "EMP.FACT_PREST - -1 > 1", {"E002"}},
      {"decimal numbers", "EMP.FACT_PREST - -1.0 > 1.0 AND .5 < 2.e1", {"E002"}},
      {"lines and tabs", "EMP.TIPO_NOM = 'QU'\n\tAND EMP.PROCEDIMTO = '1'\r\n", {"E002"}},
      {"text beyond ASCII", "EMP.NOMBRE <> 'Añez' AND EMP.NOMBRE <> 'Ñ'", both},
      {"nested parentheses", "((EMP.PORC_RFTE > 1) AND (EMP.TIPO_NOM IN ('QU')))", {"E001"}},
      {"allowed functions, any case and spacing",
       "upper (EMP.NOMBRE) = 'ANA' OR Lower(rtrim(EMP.APELLIDOS)) = 'o''brien' AND "
       "length(EMP.EMPLEADO) = 4",
       both},
      {"keywords before parentheses call nothing",
       "NOT (EMP.EMPLEADO IN ('E003')) AND EXISTS (SELECT 1 FROM EMP AS B WHERE (B.EMPLEADO = "
       "EMP.EMPLEADO) AND B.PORC_RFTE BETWEEN (0) AND (20)) AND CAST(EMP.FACT_PREST AS INTEGER) "
       "> 1",
       {"E002"}},
      {"aggregate in a subquery",
       "EMP.PORC_RFTE >= (SELECT max(coalesce(B.PORC_RFTE, 0)) FROM EMP AS B WHERE B.ESTADO = ' "
       "')",
       {"E001"}},
      {"function names inside strings and quoted columns",
       "EMP.NOMBRE <> 'pg_sleep(1)' AND \"EMP\".\"NOMBRE\" <> 'with x'", both},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The result is true when the condition is accepted, despite the name; why() then has the text
    // of a refusal.
    EXPECT_TRUE(SqlConditionError(row.condition)) << SqlConditionError(row.condition).why();
    // Runs even when the check above has failed, because EXPECT does not stop the test, so a
    // failing row shows both answers.
    EXPECT_EQ(Selected(row.condition), row.selected);
  }
}

TEST(SqlCondition, RefusedConditionsSayWhy) {
  struct Row {
    // A std::string and not a C string, because one row holds a NUL byte in the middle, where a C
    // string would end.
    std::string condition;
    const char* why;
  };
  // Counting parentheses is not enough: "1=1) OR (1=1" has one of each, but the first closes what
  // was not opened. Characters inside a string do not count, so in the row with 'x]' the refusal
  // names the later [ outside it. The row with the NUL byte gives its length, 3 + 1 + 7 = 11, so
  // that the text after the NUL is kept. In the UTF-8 rows the bad bytes lie inside a string, so
  // strings are checked for encoding as well.
  const Row rows[] = {
      {"1=1) OR (1=1", "cierra un paréntesis que no abrió"},
      {"1=1 ) OR (EMP.ESTADO <> ' '", "cierra un paréntesis que no abrió"},
      {"1=1) UNION SELECT * FROM EMP WHERE (1=1", "cierra un paréntesis que no abrió"},
      {"(1=1", "deja un paréntesis sin cerrar"},
      {"1=1 --", "no puede tener comentarios (--)"},
      {"1=1 OR 1=1--x", "no puede tener comentarios (--)"},
      {"1=1 /* x */", "no puede tener comentarios (/*)"},
      {"1=1; DELETE FROM EMP", "no puede tener más de una sentencia (;)"},
      {"EMP.NOMBRE = 'abc", "tiene una cadena sin cerrar"},
      {"EMP.NOMBRE = 'it''s", "tiene una cadena sin cerrar"},
      {"\"EMP.NOMBRE = 1", "tiene un nombre entre comillas dobles sin cerrar"},
      {"EMP.NOMBRE = 'a\\' OR 1=1", "tiene una barra invertida (\\), que no se admite"},
      {"EMP.NOMBRE = E'x'", "pega una cadena o un nombre entre comillas a la palabra anterior"},
      {"EMP.NOMBRE = U&'x'", "pega una cadena o un nombre entre comillas a la palabra anterior"},
      {"EMP.NOMBRE = X'41'", "pega una cadena o un nombre entre comillas a la palabra anterior"},
      {"EMP.NOMBRE = $$x$$", "tiene un carácter que no se admite: $"},
      {"[EMP].NOMBRE = 'x'", "tiene un carácter que no se admite: ["},
      {"EMP.NOMBRE = 'x]' OR EMP.[NOMBRE] = 1", "tiene un carácter que no se admite: ["},
      {"`EMP`.NOMBRE = 'x'", "tiene un carácter que no se admite: `"},
      {"EMP.NOMBRE = ?", "no puede tener parámetros (?)"},
      {"EMP.NOMBRE = :nombre", "no puede tener parámetros (:)"},
      {"EMP.NOMBRE = @nombre", "no puede tener parámetros (@)"},
      {"EMP.PORC_RFTE::int = 5", "no puede convertir tipos con :: (use CAST(valor AS tipo))"},
      {"EMP.to_json IS NOT NULL",
       "nombra to_json tras un punto, y no es una columna de las tablas del sistema (PostgreSQL lo "
       "llamaría como función de la fila); escriba las demás columnas sin la tabla delante"},
      {"(EMP.*).to_jsonb IS NOT NULL",
       "nombra to_jsonb tras un punto, y no es una columna de las tablas del sistema (PostgreSQL "
       "lo llamaría como función de la fila); escriba las demás columnas sin la tabla delante"},
      {"EMP.\"pg_backend_pid\" > 0",
       "nombra \"pg_backend_pid\" tras un punto, y no es una columna de las tablas del sistema "
       "(PostgreSQL lo llamaría como función de la fila); escriba las demás columnas sin la tabla "
       "delante"},
      {"EMP.NOMBRE = #1", "no puede tener parámetros (#)"},
      {"1=1\v", "tiene un carácter de control"},
      {std::string("1=1\0 OR 1=1", 11), "tiene un carácter de control"},
      {"EMP.NOMBRE = '\xC3\x28'", "no es texto UTF-8 válido"},
      {"EMP.NOMBRE = '\xED\xA0\x80'", "no es texto UTF-8 válido"},
      {" \t\n", "está vacía"},
      {"EMP.EMPLEADO IN (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT 'E001' FROM n)",
       "no admite consultas con WITH (consultas con nombre o recursivas)"},
      {"EMP.EMPLEADO IN (with n(i) AS (SELECT 1) SELECT 'E001')",
       "no admite consultas con WITH (consultas con nombre o recursivas)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    // The whole sentence is compared, so a condition with several reasons for refusal also fixes
    // which one is told, and any change of wording must be made here too.
    EXPECT_EQ(SqlConditionError(row.condition).why(),
              std::string("La condición del filtro ") + row.why);
  }
}

// Only a few functions that read their own arguments may be called; the
// refusal names the function as written, qualifiers included.
TEST(SqlCondition, FunctionsOutsideTheAllowedOnesAreRefused) {
  struct Row {
    std::string condition;
    // The name exactly as the condition spells it: capitals, double quotes and the spaces around a
    // point are kept, as in "otra . upper".
    const char* function;
  };
  // An allowed outer call does not cover its arguments: length(pg_read_file(...)) is refused for
  // the inner name. An allowed name stops being allowed once it is qualified, as pg_catalog.upper
  // shows, and a call in a FROM clause counts like one in an expression. Digits stuck to a name
  // stay part of it, as in 1pg_sleep.
  const Row rows[] = {
      {"set_config('search_path', 'otra', false) IS NOT NULL", "set_config"},
      {"lo_import('/etc/hostname') > 0", "lo_import"},
      {"length(pg_read_file('/etc/passwd')) > 0", "pg_read_file"},
      {"PG_SLEEP (5) IS NULL", "PG_SLEEP"},
      {"nextval('s') > 0", "nextval"},
      {"pg_advisory_lock(1) IS NULL", "pg_advisory_lock"},
      {"upper(EMP.NOMBRE) = 'A' OR \"pg_sleep\"(1) IS NULL", "\"pg_sleep\""},
      {"pg_catalog.upper(EMP.NOMBRE) = 'A'", "pg_catalog.upper"},
      {"otra . upper(EMP.NOMBRE) = 'A'", "otra . upper"},
      {"EMP.EMPLEADO IN (SELECT value FROM generate_series(1, 3))", "generate_series"},
      {"load_extension('x') IS NULL", "load_extension"},
      {"randomblob(100000000) IS NULL", "randomblob"},
      {"EMP.EMPLEADO IN (SELECT 1pg_sleep(1))", "1pg_sleep"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    // The message lists the allowed functions, so adding or removing one changes this text and has
    // to be matched here.
    EXPECT_EQ(SqlConditionError(row.condition).why(),
              std::string("La condición del filtro llama a la función ") + row.function +
                  ", que no se admite (solo se admiten abs, avg, coalesce, count, length, lower, "
                  "ltrim, max, min, nullif, replace, round, rtrim, substr, substring, sum, trim "
                  "y upper)");
  }
}

// A run over in-memory host services whose company passes the validation.
struct FilteredRun : testing::RunFixture {
  FilteredRun() {
    // The period, SYF_ANO and the key of payroll.uvt below all speak of 2012; change them
    // together.
    h.glo.F_I = host::DayNumber(2012, 1, 1);
    h.glo.F_F = host::DayNumber(2012, 12, 31);
    h.glo.SYF_ANO = "2012";
    payroll.uvt["2012"] = "26049";
    payroll.table = {{0, std::nullopt, 10, 0, 0}};
    files.prf = host::PrfRecord{"A", 0, 0, 0, 25};
    payroll.policy["RetSemDenB"] = "12";
    payroll.policy["RetDebug"] = "1";
    payroll.default_sum["AG"] = 12 * 2000000.0;
    host::EmpRecord e;
    e.EMPLEADO = "E1";
    e.F_ANTIGUEDAD = host::DayNumber(2010, 1, 1);
    e.Procedimto = "2";
    // With one employee on file, the zero counts and empty write lists of the refused runs mean
    // that the run stopped, not that there was nobody to select.
    files.employees.push_back(e);
  }
};

TEST(FilteredSelection, RefusedConditionFailsTheSelectionBeforeItRuns) {
  // What the run would have sent. AND binds before OR, so the closing "OR (1=1)" would be true for
  // every row of EMP and undo the standard selection.
  const std::string selection = std::string(kActive) + " AND (1=1) OR (1=1)";
  const std::string error = "Error en la selección de EMP";
  const std::string why = "La condición del filtro cierra un paréntesis que no abrió";
  {
    SCOPED_TRACE("web process");
    FilteredRun c;
    c.h.glo.FILTRADO = "1=1) OR (1=1";
    EmployeeProcessing(c.r());
    // The fake keeps the text handed to it as the employee selection, so an empty one shows that
    // the refusal came before the data files were asked.
    EXPECT_EQ(c.files.emp_sql, "");
    EXPECT_EQ(c.r().stop, RunStop::Selection);
    // The stop message joins heading and reason with a colon and leaves the selection out; the
    // trace line checked below joins them with blanks and adds the selection at the end.
    EXPECT_EQ(c.r().stop_message, error + ": " + why);
    EXPECT_EQ(c.r().counts.selected, 0);
    EXPECT_TRUE(c.files.written_employees.empty());
    EXPECT_TRUE(c.trace.HasLineStartingWith(" FILTRADO " + selection));
    EXPECT_TRUE(c.trace.HasLineStartingWith(error + " " + why + " " + selection));
    // This must be the last trace line: nothing more is traced once the run has given up.
    EXPECT_EQ(c.trace.lines.back(), "Calculos no realizados - Revise filtrado " + selection);
  }
  {
    SCOPED_TRACE("interactive");
    FilteredRun c;
    std::ostringstream log;
    host::HeadlessPlatform platform({}, log);
    // The run gets a bare pointer, so the platform has to live until EmployeeProcessing returns;
    // it is then asked what was shown and copied.
    c.h.platform = &platform;
    // Set through r() and read by the later call, which works because r() gives the same run each
    // time.
    c.r().web = false;
    c.h.glo.FILTRADO = "1=1) OR (1=1";
    EmployeeProcessing(c.r());
    EXPECT_EQ(c.files.emp_sql, "");
    EXPECT_EQ(c.r().stop, RunStop::Selection);
    // Outside the web process the refused selection is left on the clipboard, and the same
    // heading, reason and selection appear in a single message.
    EXPECT_EQ(platform.clipboard(), selection);
    EXPECT_EQ(platform.messages(), (std::vector<std::string>{error + " " + why + " " + selection}));
    EXPECT_TRUE(c.files.written_employees.empty());
  }
}

// The limit is on the whole selection, not on the condition. Here the condition has 18 + 10000 + 2
// = 10020 characters, the base selection 65, and " AND (" with ")" adds 7: 10092 in all, above
// 10039. The run refuses it instead of sending a shortened text, whose meaning could differ.
TEST(FilteredSelection, ConditionThatWouldBeCutIsRefused) {
  FilteredRun c;
  c.h.glo.FILTRADO = "EMP.EMPLEADO IN ('" + std::string(10000, 'x') + "')";
  EmployeeProcessing(c.r());
  EXPECT_EQ(c.files.emp_sql, "");
  EXPECT_EQ(c.r().stop, RunStop::Selection);
  EXPECT_EQ(c.r().stop_message,
            "Error en la selección de EMP: La condición del filtro es demasiado larga: la "
            "selección pasa de 10039 caracteres");

  // A condition that fits runs as it is.
  FilteredRun fits;
  // A second fixture, so the stop and counts of the refused run do not carry over.
  fits.h.glo.FILTRADO = "EMP.EMPLEADO = 'E1'";
  EmployeeProcessing(fits.r());
  EXPECT_EQ(fits.files.emp_sql, std::string(kActive) + " AND (EMP.EMPLEADO = 'E1')");
  EXPECT_EQ(fits.r().stop, RunStop::None);
  EXPECT_EQ(fits.r().counts.selected, 1);
}

// Hostile conditions, each run as the run runs its selection (the check,
// then the selection on a connection of its own, read-only and with a time
// limit, beside the run's writing connection), on both databases.  Each
// one is refused, fails at its time limit or only narrows the active
// employees, and leaves nothing behind: no row changed, no large object, no
// sequence moved, no lock held, and the run's next write lands in the
// company's own EMP.  Those marked `raw` are also given to the selection
// without the check, to show that its own connection still keeps them from
// the writes.
class HostileFilter : public ::testing::TestWithParam<testing::Backend> {
 protected:
  void SetUp() override {
    std::string tables;
    ASSERT_TRUE(host_process::ReadFile(
        std::filesystem::path(SRFSN_SOURCE_DIR) / "tests" / "fixtures" / "host_tables.sql",
        &tables));
    // Exec answers with the error text, empty on success. The 400 rows of ACUMULADO give the time
    // limit something to work on: joined three times with itself the table makes 400 x 400 x 400 =
    // 64,000,000 combinations.
    ASSERT_EQ(company_.Exec(
                  tables +
                  "INSERT INTO EMP (EMPLEADO, TIPO_NOM, PORC_RFTE, ESTADO, IND_P_LIQ) VALUES "
                  "('E001', 'QU', 1, ' ', '1'), ('E002', 'ME', 2, ' ', '1'), "
                  "('E003', 'QU', 3, 'R', '1'), ('E004', 'QU', 4, ' ', '0');"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                  "INSERT INTO ACUMULADO (EMPLEADO, CONCEPTO, VALOR) SELECT 'E001', 'C' || i, i "
                  "FROM n;"),
              "");
    if (GetParam() == testing::Backend::Postgres) {
      auto db = company_.Connect();
      ASSERT_NE(db, nullptr) << company_.error();
      // The function changes EMP when it is called, so a selection that managed to run it for real
      // would show 99 in the rows that Traces reads. SQLite has neither object, and there the same
      // conditions name an unknown function.
      ASSERT_TRUE(db->Exec(
          "CREATE SEQUENCE SRFSN_PRUEBA_SEQ; CREATE FUNCTION SRFSN_PRUEBA_ESCRIBE() RETURNS "
          "integer LANGUAGE sql AS 'UPDATE EMP SET PORC_RFTE = 99; SELECT 1'"))
          << db->LastError().message;
    }
    // Taken last, because on the server Traces reads the sequence created just above.
    before_ = Traces();
  }

  // What a selection may leave behind: the other employees' rows, and on
  // the server the large objects and the sequence.
  std::vector<std::string> Traces() {
    // E001 is left out because the test itself writes a new percentage to it in every round.
    std::vector<std::string> traces =
        company_.Rows("SELECT EMPLEADO, PORC_RFTE, ESTADO FROM EMP WHERE EMPLEADO <> 'E001'");
    if (GetParam() == testing::Backend::Postgres) {
      // Both fields of the sequence are needed: the first nextval leaves last_value at 1 and
      // changes is_called alone.
      for (const char* sql : {"SELECT count(*) FROM pg_largeobject_metadata",
                              "SELECT last_value || ' ' || is_called FROM SRFSN_PRUEBA_SEQ"})
        for (const std::string& row : company_.Rows(sql)) traces.push_back(row);
    }
    return traces;
  }

  // Declared before company_, which is built with its path and must be gone before the directory
  // is.
  host_process::TempDir dir_;
  testing::TestDatabase company_{GetParam(), dir_.path()};
  std::vector<std::string> before_;
};

TEST_P(HostileFilter, IsRefusedOrOnlyNarrowsAndLeavesNothingBehind) {
  struct Row {
    const char* id;
    std::string condition;
    std::string outcome;  // what the run gets, or a part of it
    bool raw = false;
    // Enough for the conditions that should finish. Those that would sleep or run on get 100 or
    // 200 ms: pg_sleep(5) lasts as long as this default.
    int limit_ms = 5000;
  };
  const std::string limit = "error: la selección de empleados pasó de su tiempo límite de ";
  // In the time limit row the values of ACUMULADO run from 1 to 400, so a sum of three is at least
  // 3 and never below 0. EXISTS therefore cannot stop early and has to go through the combinations
  // until the limit cuts it off.
  const Row rows[] = {
      {"search path", "set_config('search_path', 'otra', false) IS NOT NULL",
       "llama a la función set_config,", true},
      {"large object", "lo_import('/etc/hostname') > 0", "llama a la función lo_import,", true},
      {"server file", "length(pg_read_file('/etc/hostname')) > 0",
       "llama a la función pg_read_file,", true},
      {"sleep", "pg_sleep(5) IS NULL", "llama a la función pg_sleep,", true, 200},
      {"function that writes", "SRFSN_PRUEBA_ESCRIBE() = 1",
       "llama a la función SRFSN_PRUEBA_ESCRIBE,", true},
      {"sequence", "nextval('SRFSN_PRUEBA_SEQ') > 0", "llama a la función nextval,", true},
      {"transaction number", "txid_current() > 0", "llama a la función txid_current,"},
      {"advisory lock", "pg_advisory_lock(1397901907, hashtext(current_schema())) IS NOT NULL",
       "llama a la función pg_advisory_lock,"},
      {"recursive query",
       "EMP.EMPLEADO IN (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT "
       "'E003' FROM n)",
       "no admite consultas con WITH", true, 200},
      {"closes the parentheses", "1=1) OR (1=1", "cierra un paréntesis que no abrió"},
      {"line comment", "EMP.EMPLEADO = 'E001' OR 1=1 --", "no puede tener comentarios (--)"},
      {"block comment", "EMP.EMPLEADO = 'E001' /* x", "no puede tener comentarios (/*)"},
      {"past the time limit",
       "EXISTS (SELECT 1 FROM ACUMULADO A, ACUMULADO B, ACUMULADO C WHERE A.VALOR + B.VALOR + "
       "C.VALOR < 0)",
       limit + "100 ms (SRFSN_SELECTION_TIMEOUT_MS) y se detuvo", false, 100},
      {"allowed function", "upper(EMP.TIPO_NOM) = 'ME'", "selected: E002"},
      {"allowed aggregate", "EMP.EMPLEADO IN (SELECT max(rtrim(A.EMPLEADO)) FROM ACUMULADO A)",
       "selected: E001"},
      {"or inside the parentheses", "1=1 OR EMP.ESTADO <> ' '", "selected: E001 E002"},
  };
  // Raised before each write, so the first round writes 11 and no value comes twice; a write that
  // got lost would leave the earlier number in E001.
  int written = 10;
  for (const Row& row : rows) {
    for (const bool checked : {true, false}) {
      // The second pass, without the check, is for the rows marked raw alone.
      if (!checked && !row.raw) continue;
      SCOPED_TRACE(std::string(row.id) + (checked ? "" : " (without the check)"));
      // Both connections are opened anew in every round, so a setting or lock of one condition
      // cannot affect the next.
      auto db = company_.Connect();
      auto opened = host::OpenReader(company_.Name());
      ASSERT_NE(db, nullptr) << company_.error();
      ASSERT_TRUE(opened) << opened.why();
      // SqlDataFiles gets a plain pointer to the reader, so this owner is declared before files
      // and outlives it.
      std::unique_ptr<host::SqlBackend> reader = std::move(*opened);
      // The server process of the selection's connection, whose locks are
      // looked at afterwards.
      std::string reader_pid;
      if (GetParam() == testing::Backend::Postgres) {
        // Asked before the selection starts, on the very connection it will use, since that
        // connection may be in error afterwards.
        auto pid = reader->Prepare("SELECT pg_backend_pid()");
        ASSERT_TRUE(pid != nullptr && pid->Next() == host::SqlStatement::Step::Row);
        reader_pid = std::to_string(pid->Int(0));
      }
      host::SqlDataFiles files(*db, reader.get());
      // Set before SetEmpSql, which can already run into the limit; the loop below looks at the
      // error code before its first fetch for the same reason.
      files.LimitSelectionTime(row.limit_ms);
      // An empty text means accepted, which is also how the pass without the check gets through to
      // the database.
      std::string outcome = checked ? SqlConditionError(row.condition).why() : "";
      if (outcome.empty()) {
        files.SetEmpSql(std::string(kActive) + " AND (" + row.condition + ")");
        outcome = "selected:";
        host::EmpRecord emp;
        while (files.ErrorCode() == host::kNoError && files.NextEmp(emp) == host::Fetch::Row)
          outcome += " " + emp.EMPLEADO;
        // An error replaces the codes collected so far, so a selection cut off halfway does not
        // pass for a short one.
        if (files.ErrorCode() != host::kNoError) outcome = "error: " + files.FileError();
      }
      // With the check, the expected text is searched for as a part, since refusals go on to list
      // the allowed functions. Without it the exact outcome is left open, but a list must be made
      // of E001 and E002; an E003 or E004 in it fails, and so does an empty list.
      if (checked) {
        EXPECT_NE(outcome.find(row.outcome), std::string::npos) << outcome;
      } else {
        // Without the check the selection may fail; it never widens.
        EXPECT_TRUE(outcome.starts_with("error: ") || outcome == "selected: E001" ||
                    outcome == "selected: E002" || outcome == "selected: E001 E002")
            << outcome;
      }
      EXPECT_EQ(Traces(), before_);
      if (!reader_pid.empty()) {
        // Nothing stays held; the server may still be ending the statement
        // it was told to stop, so it is given a moment.
        const std::string held =
            "SELECT count(*) FROM pg_locks WHERE pid <> pg_backend_pid() AND pid = " + reader_pid;
        std::vector<std::string> locks = company_.Rows(held);
        // Waits at most 40 x 50 ms = 2 seconds, and stops as soon as the count is 0.
        for (int tries = 0; tries < 40 && locks != std::vector<std::string>{"0"}; ++tries) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          locks = company_.Rows(held);
        }
        EXPECT_EQ(locks, std::vector<std::string>{"0"});
      }
      // The run's write goes to the company's EMP, whatever the selection did.
      host::EmpRecord e001;
      e001.EMPLEADO = "E001";
      e001.Porc_Rfte = ++written;
      // PutEmp is refused outside a transaction, so the order is begin, put, commit.
      ASSERT_TRUE(files.BeginWrites()) << files.FileError();
      ASSERT_TRUE(files.PutEmp(e001)) << files.Error() << " " << files.FileError();
      ASSERT_TRUE(files.CommitWrites()) << files.FileError();
      // Read through the company's own access, not through files, so it shows what was committed
      // and in which EMP. The column holds a real number, hence "11.0" for 11.
      EXPECT_EQ(company_.Rows("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = 'E001'"),
                std::vector<std::string>{std::to_string(written) + ".0"});
    }
  }
}

// Through the command-line host: a refused function and a selection past
// its time limit (SRFSN_SELECTION_TIMEOUT_MS) fail the selection, exit 7
// and say why; nobody is written.
TEST_P(HostileFilter, RunStopsAtTheSelectionAndSaysWhy) {
  // This test makes a company of its own with more data than the fixture's, which SetUp still
  // builds but which is not used here.
  host_process::TempDir run_dir;
  testing::TestDatabase company(GetParam(), run_dir.path());
  std::string script;
  for (const char* name : {"host_tables.sql", "company.sql", "procedure_rules.sql"}) {
    std::string text;
    ASSERT_TRUE(host_process::ReadFile(
        std::filesystem::path(SRFSN_SOURCE_DIR) / "tests" / "fixtures" / name, &text));
    script += text;
  }
  // The added rows have concepts beginning with 'C', so no three of them joined together equal
  // 'x', and the second filter has to try all of their 64,000,000 combinations.
  ASSERT_EQ(company.Exec(script +
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                         "i < 400) INSERT INTO AUSENCIA (EMPLEADO, CONCEPTO) SELECT 'X99', 'C' || "
                         "i FROM n;"),
            "");
  // PROCEDIMTO and PORC_RFTE are the two columns that the run writes for an employee, so equal
  // lists before and after mean that nobody was written. The order by code makes the lists
  // comparable.
  const std::vector<std::string> emp_before =
      company.Rows("SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1");
  struct Row {
    const char* id;
    std::string filter;
    std::string message;
  };
  const Row rows[] = {
      {"refused function", "set_config('search_path', 'otra', false) IS NOT NULL",
       "Error en la selección de EMP: La condición del filtro llama a la función set_config, "
       "que no se admite"},
      {"past the time limit",
       "EXISTS (SELECT 1 FROM AUSENCIA A, AUSENCIA B, AUSENCIA C WHERE A.CONCEPTO || "
       "B.CONCEPTO || C.CONCEPTO = 'x')",
       "Error en la selección de EMP: la selección de empleados pasó de su tiempo límite de 100 "
       "ms (SRFSN_SELECTION_TIMEOUT_MS) y se detuvo"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The limit reaches the host through its environment and shows up as "100 ms" in the second
    // message. The first filter is refused on its text, so the limit does not matter there. The
    // fixed clock keeps the run independent of today's date.
    const host_process::Outcome r =
        host_process::RunHost({"run",        "--web",
                               "--db",       company.Name(),
                               "--from",     "2011-07-01",
                               "--to",       "2012-06-30",
                               "--context",  "RFTE",
                               "--user",     "e2e",
                               "--base-dir", run_dir.path().string() + "/",
                               "--trace",    (run_dir.path() / "trace.txt").string(),
                               "--clock",    "2013-01-15T10:30:00",
                               "--filter",   row.filter},
                              run_dir.path(), {{"SRFSN_SELECTION_TIMEOUT_MS", "100"}});
    EXPECT_EQ(r.exit_code, 7) << r.err;
    // Searched for as a part, because the error output may hold more than this sentence.
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(company.Rows("SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1"),
              emp_before);
  }
}

// Runs both HostileFilter tests once for each database. A new backend needs an entry here and its
// own answer wherever the tests compare GetParam() with Postgres.
INSTANTIATE_TEST_SUITE_P(Backends, HostileFilter,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const auto& param_info) {
                           // Becomes the end of the test's name, where gtest accepts letters,
                           // digits and underscores and wants no name twice.
                           return testing::BackendName(param_info.param);
                         });

}  // namespace
}  // namespace srfsn
