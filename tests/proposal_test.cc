// Proposals through the real program: `run --propose` keeps the calculation
// and writes nothing to the company's tables; `approve` then writes exactly
// what a direct run writes, employee by employee, refusing employees whose
// data changed meanwhile; `reject`, superseded proposals, and the
// spreadsheet export read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host_process.h"
#include "pg_test_database.h"

namespace srfsn {
namespace {

using namespace host_process;

// The company of the figures scenario (F01 new employee variable, F02 and
// F03 computed, F03 with an existing variable), plus F04 hired after the
// period (left out, with a comma and quotes in its name) and F05 whose
// income cannot be held (not computed, ERR 3).
const char kExtraEmployees[] =
    "INSERT INTO EMP VALUES ('F04', 'RUIZ, \"EL NUEVO\"', 'ANA', '2012-07-15', 'QU', 'A1', "
    "'FIJ', '2', 3, 0, 'D-F04', ' ', '1');"
    "INSERT INTO EMP VALUES ('F05', 'MUY', 'ALTO', '2005-01-01', 'QU', 'A1', 'FIJ', '2', 7, 0, "
    "'D-F05', ' ', '1');"
    "INSERT INTO ACUMULADO VALUES ('A1', 'QU', 'F05', '001', '2012-01-31', 1e300);";

// Every stored value of the written columns, to the last bit.
const char kEmpExact[] =
    "SELECT EMPLEADO, PROCEDIMTO, typeof(PORC_RFTE), printf('%!.17g', PORC_RFTE) FROM EMP "
    "ORDER BY 1";
// typeof and quote are SQLite functions that keep apart values which print alike, such as the text
// '1' and the number 1, or NULL and a text. The order by employee and variable lets two row lists
// be compared directly.
const char kEmvExact[] =
    "SELECT EMPLEADO, VARIABLE, typeof(VALOR), VALOR, quote(DATO_EMP) FROM EMV ORDER BY 1, 2";

// Gives each test a temporary directory with its own SQLite company database, and helpers that
// start the real program on it as a separate process. Checks read the database file directly
// afterwards, so they see what the program stored rather than what it reported.
class Proposal : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path the names below would become relative and land in the current directory,
    // so the test stops here.
    ASSERT_FALSE(tmp_.path().empty());
    ASSERT_TRUE(
        BuildDatabase(Db(), {"host_tables.sql", "company.sql", "figures.sql"}, kExtraEmployees));
  }
  fs::path Db() const { return tmp_.path() / "company.db"; }
  std::string DbArg() const { return Db().string(); }

  // Arguments of a run for the clerk over the period 2011-07-01 to 2012-06-30. The fixed clock
  // makes the stored creation time predictable. "--web" has to stay at index 1, because the report
  // test removes it by position. The path joined with "" gives the base directory its trailing
  // separator.
  std::vector<std::string> RunArgs(const fs::path& db, bool propose) const {
    std::vector<std::string> args = {"run",        "--web",
                                     "--db",       db.string(),
                                     "--from",     "2011-07-01",
                                     "--to",       "2012-06-30",
                                     "--context",  "RFTE",
                                     "--user",     "clerk",
                                     "--base-dir", (tmp_.path() / "").string(),
                                     "--clock",    "2012-06-30T09:15:00"};
    if (propose) args.push_back("--propose");
    return args;
  }
  Outcome Propose() { return RunHost(RunArgs(Db(), true), tmp_.path()); }
  // Inserts the database option right after the command name, so args must hold at least that
  // name. The vector is taken by value, which leaves the caller's list unchanged.
  Outcome Command(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--db", DbArg()});
    return RunHost(args, tmp_.path());
  }
  std::vector<std::string> Query(const std::string& sql) const { return Rows(Db(), sql); }
  // The default name is the one a direct run by user clerk writes; a proposal's export has its
  // number in the name. A file that cannot be read is recorded as a failure, but the test goes on.
  std::string ExportFile(const std::string& name = "SRFSNclerk.txt") const {
    std::string text;
    EXPECT_TRUE(ReadFile(tmp_.path() / name, &text)) << name;
    return text;
  }

  TempDir tmp_;
};

// The last line that is not empty, without its line break. For "x\nCalculo 1\n" the last other
// character is at 10 and the break before it at 1, so 9 characters from index 2 are returned.
std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  // With a single line start is npos, and the unsigned subtraction end - npos wraps to end + 1,
  // which is the full length: for "ab", end is 1 and the length 2.
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// The direct run on a copy supplies the expected result. The proposal is then compared with the
// state before it, and its approval with the copy, so the test needs no list of final table
// contents.
TEST_F(Proposal, ProposeWritesNothingAndApprovingItEqualsADirectRun) {
  // The same company run directly, in a copy.
  const fs::path direct = tmp_.path() / "direct.db";
  // Copied before either run, so that both start from the same data.
  fs::copy_file(Db(), direct);
  const Outcome run = RunHost(RunArgs(direct, false), tmp_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string direct_export = ExportFile();

  // Taken before the proposal, and compared after it to show that EMP and EMV did not move.
  const std::vector<std::string> emp_before = Query(kEmpExact);
  const std::vector<std::string> emv_before = Query(kEmvExact);
  const Outcome proposed = Propose();
  ASSERT_EQ(proposed.exit_code, 0) << proposed.err;
  EXPECT_EQ(LastLine(proposed.out), "Calculo 1");
  EXPECT_NE(proposed.err.find("propuesta: Cálculo 1"), std::string::npos) << proposed.err;
  // The company's tables are as they were; the export holds the same rows,
  // under a name that says it is proposal 1, and the direct run's export is
  // left as it was.
  EXPECT_EQ(Query(kEmpExact), emp_before);
  EXPECT_EQ(Query(kEmvExact), emv_before);
  EXPECT_EQ(ExportFile("SRFSNclerk_PROPUESTA_1.txt"), direct_export);
  EXPECT_NE(proposed.out.find("Archivo: " + (tmp_.path() / "SRFSNclerk_PROPUESTA_1.txt").string()),
            std::string::npos)
      << proposed.out;

  // Five selected are F01 to F05; three computed are F01 to F03; the two others are F04 and F05.
  // CREADO equals the time given with --clock.
  EXPECT_EQ(Query("SELECT NUMERO, CREADO, USUARIO, CONTEXTO, F_I, F_F, ANO, ESTADO, "
                  "SELECCIONADOS, CALCULADOS, NO_CALCULADOS FROM SRFSN_CALCULO"),
            std::vector<std::string>{"1|2012-06-30T09:15:00|clerk|RFTE|2011-07-01|2012-06-30|"
                                     "2012|propuesto|5|3|2"});
  // What a run would write, with the values before; the export fields.
  EXPECT_EQ(Query("SELECT EMPLEADO, ORDEN, CALCULADO, ESCRIBE_EMP, PORC_RFTE_ANTES, "
                  "PROCEDIMTO_ANTES, PORC_RFTE_DESPUES, PROCEDIMTO_DESPUES, ESCRIBE_EMV, "
                  "EMV_VARIABLE, EMV_EXISTIA, quote(EMV_VALOR_ANTES), quote(EMV_DATO_ANTES), "
                  "EMV_VALOR_DESPUES, EMV_DATO_DESPUES, PORC_ACTUAL, BASE_GRAVABLE, ESTADO "
                  "FROM SRFSN_CALCULO_EMP WHERE CALCULADO = 1 ORDER BY ORDEN"),
            (std::vector<std::string>{
                "F01|1|1|1|0.0|2|1.39|2|1|SALUDOBL|0|NULL|NULL|172879.50583333333|D-F01| 1.39|"
                "   2,669,582.00|propuesto",
                "F02|2|1|1|25.1|2|27.57|2|1|SALUDOBL|0|NULL|NULL|1600000|D-F02|27.57|"
                "  23,890,707.00|propuesto",
                "F03|3|1|1|12.5|2|0.0|2|1|SALUDOBL|1|'1'|'VIEJO'|100000|VIEJO| 0.00|"
                "   1,500,000.00|propuesto"}));
  // Those not computed, with the reason the trace gives.
  EXPECT_EQ(Query("SELECT EMPLEADO, ERR, NOMBRE, F_ANTIGUEDAD, ESCRIBE_EMP, ESCRIBE_EMV, ESTADO "
                  "FROM SRFSN_CALCULO_EMP WHERE CALCULADO = 0 ORDER BY ORDEN"),
            (std::vector<std::string>{"F04|0|RUIZ, \"EL NUEVO\" ANA|15.07.2012|0|0|no calculado",
                                      "F05|3|MUY ALTO|01.01.2005|0|0|no calculado"}));
  // Read apart from the other columns because F05's reason is compared by its beginning, not in
  // full.
  const std::vector<std::string> reasons =
      Query("SELECT MOTIVO FROM SRFSN_CALCULO_EMP WHERE CALCULADO = 0 ORDER BY ORDEN");
  // Stops the test if a row is missing, since both elements are indexed below.
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0],
            "Fecha de ingreso 15.07.2012 igual o posterior al fin del periodo "
            "30.06.2012");
  // rfind with position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(reasons[1].rfind("ERR# Despues de politica 3 ", 0), 0u) << reasons[1];
  // The figures that explain each computed employee.
  EXPECT_EQ(Query("SELECT VALOR FROM SRFSN_CALCULO_CIFRA WHERE EMPLEADO = 'F01' AND CLAVE = "
                  "'wDedsld'"),
            std::vector<std::string>{"172879.50583333333"});

  // Without --employee the approval covers the whole calculation.
  const Outcome approved = Command({"approve", "--calc", "1"});
  EXPECT_EQ(approved.exit_code, 0) << approved.err;
  // F01 and F02 gain a SALUDOBL variable and F03's existing one is updated, which makes three EMV
  // rows beside the three EMP rows.
  EXPECT_NE(approved.err.find(
                "empleados escritos 3 (filas EMP 3, variables EMV 3), sin nada que escribir 0, "
                "rehusados 0"),
            std::string::npos)
      << approved.err;
  // Percentages are compared with 17 significant digits, enough to tell two different doubles
  // apart, so even a rounding difference between the two ways of writing would show.
  EXPECT_EQ(Query(kEmpExact), Rows(direct, kEmpExact));
  EXPECT_EQ(Query(kEmvExact), Rows(direct, kEmvExact));
  EXPECT_EQ(Query("SELECT ESTADO FROM SRFSN_CALCULO"), std::vector<std::string>{"aprobado"});

  // A fully approved calculation is closed: a second approval ends with 9, not with the 8 used for
  // refused employees, and the tables stay equal to the direct run's.
  const Outcome twice = Command({"approve", "--calc", "1"});
  EXPECT_EQ(twice.exit_code, 9) << twice.err;
  EXPECT_NE(twice.err.find("el cálculo 1 está aprobado; no se puede aprobar"), std::string::npos)
      << twice.err;
  EXPECT_EQ(Query(kEmpExact), Rows(direct, kEmpExact));
}

// Three approvals in a row on one proposal: first a chosen few, then one of them again, then the
// rest. The state that each leaves behind is what the next one meets.
TEST_F(Proposal, ApprovalRefusesEmployeesWhoseDataChangedAndWritesTheOthers) {
  ASSERT_EQ(Propose().exit_code, 0);
  // Another program changes F01's percentage and gives F02 the variable the
  // proposal would have added.
  ASSERT_EQ(ExecSql(Db(),
                    "UPDATE EMP SET PORC_RFTE = 5 WHERE EMPLEADO = 'F01';"
                    "INSERT INTO EMV VALUES ('F02', 'SALUDOBL', '9', 'OTRO');"),
            "");

  // One employee of each kind: F03 can be written, F04 was not computed, and X99 is not in the
  // calculation. The two refusals give exit code 8 but do not hold back F03.
  const Outcome some = Command(
      {"approve", "--calc", "1", "--employee", "F03", "--employee", "F04", "--employee", "X99"});
  EXPECT_EQ(some.exit_code, 8) << some.err;
  EXPECT_NE(some.err.find("empleado F04 rehusado: no fue calculado: Fecha de ingreso"),
            std::string::npos)
      << some.err;
  EXPECT_NE(some.err.find("empleado X99 rehusado: no está en el cálculo 1"), std::string::npos)
      << some.err;
  // F01 and F02 are still pending, so the calculation stays open for further approvals.
  EXPECT_EQ(Query("SELECT ESTADO FROM SRFSN_CALCULO"),
            std::vector<std::string>{"aprobado en parte"});
  // F03's percentage was 12.5 before the approval, so 0.0 shows that the row was written.
  EXPECT_EQ(Query("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = 'F03'"),
            std::vector<std::string>{"0.0"});

  const Outcome again = Command({"approve", "--calc", "1", "--employee", "F03"});
  // The code is 8 here, not 9, because the calculation itself is still open and just this employee
  // is refused.
  EXPECT_EQ(again.exit_code, 8);
  EXPECT_NE(again.err.find("empleado F03 rehusado: ya fue aprobado"), std::string::npos)
      << again.err;

  // With no employee named, the approval takes up those still pending, F01 and F02, and both have
  // been changed.
  const Outcome rest = Command({"approve", "--calc", "1"});
  EXPECT_EQ(rest.exit_code, 8) << rest.err;
  // The proposal stored the percentage it found, 0, and the approval compares it with the present
  // 5.
  EXPECT_NE(rest.err.find("empleado F01 rehusado: EMP.PORC_RFTE cambió desde la propuesta: era "
                          "0, ahora 5"),
            std::string::npos)
      << rest.err;
  // When proposed, F02 had no SALUDOBL variable. Finding one now counts as a change, since writing
  // would replace another program's value.
  EXPECT_NE(rest.err.find("empleado F02 rehusado: la variable EMV SALUDOBL apareció después de "
                          "la propuesta"),
            std::string::npos)
      << rest.err;
  // The other program's values are kept.
  EXPECT_EQ(Query("SELECT EMPLEADO, PORC_RFTE FROM EMP WHERE EMPLEADO IN ('F01', 'F02') "
                  "ORDER BY 1"),
            (std::vector<std::string>{"F01|5.0", "F02|25.1"}));
  EXPECT_EQ(Query("SELECT VALOR, DATO_EMP FROM EMV WHERE EMPLEADO = 'F02'"),
            std::vector<std::string>{"9|OTRO"});
  // A refusal is stored on the employee's row, while F03 keeps its approval from the first
  // command.
  EXPECT_EQ(Query("SELECT EMPLEADO, ESTADO FROM SRFSN_CALCULO_EMP WHERE CALCULADO = 1 "
                  "ORDER BY ORDEN"),
            (std::vector<std::string>{"F01|rehusado", "F02|rehusado", "F03|aprobado"}));
}

// A history read that fails during the approval (a timeout, a refused
// privilege) refuses nobody: the employee is not written, stays pending
// with the cause, and the next approval writes it.
TEST_F(Proposal, ApprovalWhoseReadFailsLeavesTheEmployeePending) {
  // F02 alone, so that the only history read is F02's.
  std::vector<std::string> propose = RunArgs(Db(), true);
  propose.insert(propose.end(), {"--filter", "EMP.EMPLEADO = 'F02'"});
  ASSERT_EQ(RunHost(propose, tmp_.path()).exit_code, 0);
  // The fault is passed in the environment of this one process. RunHost is called directly because
  // Command offers no way to set an environment.
  const Outcome failed = RunHost({"approve", "--db", DbArg(), "--calc", "1"}, tmp_.path(),
                                 {{"SRFSN_FAULT", "ACUMULADO:1"}});
  // The exit code is the same 8 as for a refusal, so the stored state and the message are what
  // tell the two cases apart.
  EXPECT_EQ(failed.exit_code, 8) << failed.err;
  EXPECT_NE(failed.err.find("empleado F02: no se escribió: error de lectura: Error de la base de "
                            "datos en ACUMULADO: falla simulada de la lectura"),
            std::string::npos)
      << failed.err;
  // Still "propuesto", not "rehusado": this is what lets the next approval take the employee up
  // again.
  EXPECT_EQ(Query("SELECT ESTADO FROM SRFSN_CALCULO_EMP WHERE EMPLEADO = 'F02'"),
            std::vector<std::string>{"propuesto"});
  // The percentage from before the proposal, so the failed approval left nothing half written in
  // EMP.
  EXPECT_EQ(Query("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = 'F02'"),
            std::vector<std::string>{"25.1"});

  // The same command without the fault: nothing has to be proposed again, and 25.1 becomes the
  // proposed 27.57.
  const Outcome again = Command({"approve", "--calc", "1"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Query("SELECT EMPLEADO, PORC_RFTE FROM EMP WHERE EMPLEADO = 'F02'"),
            std::vector<std::string>{"F02|27.57"});
}

// Each change another program can make after the proposal to what the
// approval would write: the employee is refused with the reason, and the
// other program's change is kept.
TEST_F(Proposal, ApprovalRefusesEachKindOfChangeSinceTheProposal) {
  // One change by another program and what must follow from it. The sql runs between proposal and
  // approval; check and expected then show that the changed value survived the refusal.
  struct Change {
    // Names the copy of the database as well as the trace, so it must be unique and usable as a
    // file name.
    const char* id;
    const char* employee;
    const char* sql;
    // Looked for right after "rehusado: " in the error output; text may follow it.
    const char* reason;
    const char* check;     // query of what the other program left
    const char* expected;  // its row
  };
  // The first row moves the percentage by a single step of a double, from 25.1 to
  // 25.100000000000005, so a comparison with a tolerance or on two decimals would miss it. The F02
  // rows touch EMP; the F03 rows touch EMV, because F03 is the employee whose variable existed
  // before the proposal.
  const Change changes[] = {
      {"percentage", "F02", "UPDATE EMP SET PORC_RFTE = 25.100000000000005 WHERE EMPLEADO = 'F02'",
       "EMP.PORC_RFTE cambió desde la propuesta: era 25.1, ahora 25.100000000000005",
       "SELECT printf('%!.17g', PORC_RFTE) FROM EMP WHERE EMPLEADO = 'F02'", "25.100000000000005"},
      {"procedure", "F02", "UPDATE EMP SET PROCEDIMTO = '1' WHERE EMPLEADO = 'F02'",
       "EMP.PROCEDIMTO cambió desde la propuesta: era '2', ahora '1'",
       "SELECT PROCEDIMTO, PORC_RFTE FROM EMP WHERE EMPLEADO = 'F02'", "1|25.1"},
      {"employee_gone", "F02", "DELETE FROM EMP WHERE EMPLEADO = 'F02'",
       "el empleado ya no está en EMP", "SELECT COUNT(*) FROM EMP WHERE EMPLEADO = 'F02'", "0"},
      {"variable_value", "F03", "UPDATE EMV SET VALOR = '2' WHERE EMPLEADO = 'F03'",
       "la variable EMV SALUDOBL cambió de VALOR desde la propuesta: era '1', ahora '2'",
       "SELECT VALOR, DATO_EMP FROM EMV WHERE EMPLEADO = 'F03'", "2|VIEJO"},
      {"variable_gone", "F03", "DELETE FROM EMV WHERE EMPLEADO = 'F03'",
       "la variable EMV SALUDOBL ya no existe", "SELECT COUNT(*) FROM EMV WHERE EMPLEADO = 'F03'",
       "0"},
  };
  // One proposal serves the whole table, since it is stored in the database file that the loop
  // copies.
  ASSERT_EQ(Propose().exit_code, 0);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.id);
    const fs::path db = tmp_.path() / (std::string(c.id) + ".db");
    // Each change gets its own copy, so changes do not add up and a refusal in one row cannot
    // affect the next.
    fs::copy_file(Db(), db);
    ASSERT_EQ(ExecSql(db, c.sql), "");
    // Command is tied to the fixture's own database, so the copy is named here. Naming the
    // employee leaves the others pending and out of the result.
    const Outcome r = RunHost(
        {"approve", "--db", db.string(), "--calc", "1", "--employee", c.employee}, tmp_.path());
    EXPECT_EQ(r.exit_code, 8) << r.err;
    EXPECT_NE(r.err.find("empleado " + std::string(c.employee) + " rehusado: " + c.reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Rows(db, c.check), std::vector<std::string>{c.expected});
    // The refusal is also kept in the database, not just printed.
    EXPECT_EQ(Rows(db, "SELECT ESTADO FROM SRFSN_CALCULO_EMP WHERE EMPLEADO = '" +
                           std::string(c.employee) + "'"),
              std::vector<std::string>{"rehusado"});
  }
}

// Covers the two ways, besides approval, in which a proposal closes: replaced by a newer one, or
// rejected with a reason. Neither can be approved afterwards, and the rows of both remain.
TEST_F(Proposal, ANewProposalSupersedesTheOpenOneAndARejectedOneCannotBeApproved) {
  ASSERT_EQ(Propose().exit_code, 0);
  const Outcome second = Propose();
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(LastLine(second.out), "Calculo 2");

  EXPECT_EQ(Command({"reject", "--calc", "2", "--reason", ""}).exit_code, 2);
  const Outcome rejected = Command({"reject", "--calc", "2", "--reason", "Faltan novedades"});
  EXPECT_EQ(rejected.exit_code, 0) << rejected.err;
  // Three failures with two codes: 2 was rejected and 1 was replaced, which both give 9 for a
  // closed calculation, while number 7 does not exist and gives 1.
  EXPECT_EQ(Command({"approve", "--calc", "2"}).exit_code, 9);
  EXPECT_EQ(Command({"approve", "--calc", "1"}).exit_code, 9);
  EXPECT_EQ(Command({"approve", "--calc", "7"}).exit_code, 1);

  // The replaced calculation names its successor as the reason; the rejected one keeps the text
  // given by the user.
  EXPECT_EQ(Query("SELECT NUMERO, ESTADO, MOTIVO FROM SRFSN_CALCULO ORDER BY 1"),
            (std::vector<std::string>{"1|reemplazado|Reemplazado por el cálculo 2",
                                      "2|rechazado|Faltan novedades"}));
  // Nothing is deleted.
  EXPECT_EQ(Query("SELECT NUMERO, COUNT(*) FROM SRFSN_CALCULO_EMP GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"1|5", "2|5"}));
  const Outcome list = Command({"calcs"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(list.out.find("Cálculo 2  2011-07-01 a 2012-06-30  contexto RFTE  usuario clerk  "
                          "2012-06-30T09:15:00  rechazado  seleccionados 5, calculados 3, no "
                          "calculados 2"),
            std::string::npos)
      << list.out;
}

// On both backends: a proposal leaves the company's tables as they were,
// and its approval gives them, to the last bit, what a direct run gives.
class ProposalOnBackend : public ::testing::TestWithParam<testing::Backend> {};

TEST_P(ProposalOnBackend, ApprovedProposalEqualsDirectRun) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  // Separate directories, because both runs write their files under the base directory they are
  // given.
  const fs::path direct_dir = tmp.path() / "direct";
  const fs::path proposal_dir = tmp.path() / "proposal";
  fs::create_directories(direct_dir);
  fs::create_directories(proposal_dir);
  testing::TestDatabase direct(GetParam(), direct_dir);
  testing::TestDatabase proposed(GetParam(), proposal_dir);
  // Both databases are filled from the same scripts in the same order, so a later difference can
  // come only from the way the results were written.
  for (testing::TestDatabase* d : {&direct, &proposed}) {
    ASSERT_TRUE(d->error().empty()) << d->error();
    for (const char* name : {"host_tables.sql", "company.sql", "figures.sql"}) {
      std::string sql;
      ASSERT_TRUE(ReadFile(kSourceDir / "tests" / "fixtures" / name, &sql)) << name;
      // Exec returns the error text, and an empty string means that it succeeded.
      ASSERT_EQ(d->Exec(sql), "") << name;
    }
    ASSERT_EQ(d->Exec(kExtraEmployees), "");
  }
  // Plain SQL without typeof or printf, so that it runs on both backends; Shown::Exact supplies
  // the precision instead.
  const char emp[] = "SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP ORDER BY 1";
  const char emv[] = "SELECT EMPLEADO, VARIABLE, VALOR, DATO_EMP FROM EMV ORDER BY 1, 2";
  // No --clock is passed, so the creation time is not fixed and the query on SRFSN_CALCULO below
  // leaves it out.
  const auto run = [](const testing::TestDatabase& d, const fs::path& dir, bool propose) {
    std::vector<std::string> args = {
        "run",        "--web",     "--db", d.Name(), "--from", "2011-07-01", "--to",
        "2012-06-30", "--context", "RFTE", "--user", "clerk",  "--base-dir", (dir / "").string()};
    if (propose) args.push_back("--propose");
    return RunHost(args, dir);
  };
  const Outcome by_run = run(direct, direct_dir, false);
  ASSERT_EQ(by_run.exit_code, 0) << by_run.err;

  const std::vector<std::string> emp_before = proposed.Rows(emp, testing::Shown::Exact);
  const std::vector<std::string> emv_before = proposed.Rows(emv, testing::Shown::Exact);
  const Outcome by_proposal = run(proposed, proposal_dir, true);
  ASSERT_EQ(by_proposal.exit_code, 0) << by_proposal.err;
  EXPECT_EQ(LastLine(by_proposal.out), "Calculo 1");
  EXPECT_EQ(proposed.Rows(emp, testing::Shown::Exact), emp_before);
  EXPECT_EQ(proposed.Rows(emv, testing::Shown::Exact), emv_before);
  // F_I must read back as the same ISO text from both backends.
  EXPECT_EQ(proposed.Rows("SELECT ESTADO, SELECCIONADOS, CALCULADOS, F_I FROM SRFSN_CALCULO"),
            std::vector<std::string>{"propuesto|5|3|2011-07-01"});

  const Outcome approved =
      RunHost({"approve", "--db", proposed.Name(), "--calc", "1"}, proposal_dir);
  EXPECT_EQ(approved.exit_code, 0) << approved.err;
  // Both sides come from the same backend, so differences in how SQLite and PostgreSQL show a
  // value do not matter.
  EXPECT_EQ(proposed.Rows(emp, testing::Shown::Exact), direct.Rows(emp, testing::Shown::Exact));
  EXPECT_EQ(proposed.Rows(emv, testing::Shown::Exact), direct.Rows(emv, testing::Shown::Exact));
  // The closed calculation gives the same code 9 as in the SQLite test above.
  EXPECT_EQ(RunHost({"approve", "--db", proposed.Name(), "--calc", "1"}, proposal_dir).exit_code,
            9);
}

// A company database of the backend with the figures scenario loaded
// (and `extra` after it), in a directory of its own under `root`.
struct Company {
  // The comma expression creates the directory before the database is built in it. This relies on
  // dir being declared before db, since members are initialized in declaration order. Failures go
  // into error because the ASSERT macros cannot be used in a constructor; a test must check that
  // error is empty before it uses the company.
  Company(testing::Backend backend, const fs::path& root, const std::string& name,
          const std::string& extra = {})
      : dir(root / name), db((fs::create_directories(dir), backend), dir) {
    if (!db.error().empty()) {
      error = db.error();
      return;
    }
    for (const char* file : {"host_tables.sql", "company.sql", "figures.sql"}) {
      std::string sql;
      if (!ReadFile(kSourceDir / "tests" / "fixtures" / file, &sql)) error = file;
      // Once something has failed, the remaining scripts are no longer run, so the message of the
      // first failed script is kept.
      if (error.empty()) error = db.Exec(sql);
    }
    // The caller's extra statements come last and can build on the rows loaded before them, as the
    // copies of F02 do.
    if (error.empty()) error = db.Exec(kExtraEmployees + extra);
  }
  // Like Command in the fixture above, but for this company: the database option goes in after the
  // command name, which must be present.
  Outcome Srfsn(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--db", db.Name()});
    return RunHost(args, dir);
  }
  // Runs the same period, context and user for a proposal and a direct run, so the two differ in
  // --propose alone.
  Outcome Run(bool propose) {
    std::vector<std::string> args = {"run",    "--web",      "--from",     "2011-07-01",
                                     "--to",   "2012-06-30", "--context",  "RFTE",
                                     "--user", "clerk",      "--base-dir", (dir / "").string()};
    if (propose) args.push_back("--propose");
    return Srfsn(args);
  }
  // Statements run on the database itself (not through the test's copy of
  // the tables), as another program runs them.
  std::string Edit(const std::vector<std::string>& statements) {
    // Returns an empty string on success. Otherwise it stops at the first statement that fails and
    // returns that statement with the database's message, so that ASSERT_EQ with "" prints the
    // cause.
    auto connection = db.Connect();
    if (connection == nullptr) return db.error();
    for (const std::string& sql : statements)
      if (!connection->Exec(sql)) return sql + ": " + connection->LastError().message;
    return {};
  }
  // EMP's written columns and EMV, to the last bit, of one employee or of
  // all the others.
  std::vector<std::string> Written(const std::string& employee, bool others) {
    // The same condition serves both queries: "=" picks the employee and "<>" everybody else.
    // Sorting by employee makes the lists of two databases comparable.
    const std::string where =
        std::string(" WHERE EMPLEADO ") + (others ? "<> '" : "= '") + employee + "' ORDER BY 1";
    std::vector<std::string> rows =
        db.Rows("SELECT EMPLEADO, PROCEDIMTO, PORC_RFTE FROM EMP" + where, testing::Shown::Exact);
    for (const std::string& row :
         db.Rows("SELECT EMPLEADO, VARIABLE, VALOR, DATO_EMP FROM EMV" + where))
      rows.push_back(row);
    return rows;
  }

  // Must stay declared before db, whose construction needs the directory to exist.
  fs::path dir;
  // The test's handle on the database; the program reaches the same one through its Name().
  testing::TestDatabase db;
  // Empty when the company was loaded completely.
  std::string error;
};

// Each change made between the proposal and its approval refuses exactly
// the employee it touches, with what changed, and leaves that employee as
// the change left it; the other employees are written as a direct run
// writes them.
TEST_P(ProposalOnBackend, ApprovalRefusesExactlyTheEmployeeWhoseDataChanged) {
  // Unlike the table of the earlier test, this one needs no check query: the touched employee's
  // rows are read before and after the approval and compared.
  struct Edit {
    const char* id;
    const char* employee;
    std::vector<std::string> sql;
    const char* reason;  // the start of the reason given
  };
  // The edits fall into two groups. Some change what the calculation was made from: history, hire
  // date, percentage, variable, active state. The "stored_" ones change the saved proposal itself,
  // which the approval checks against its other figures: a PORC_RFTE_DESPUES of 99.99 is refused
  // because PORC_ACTUAL still says 27.57.
  const Edit edits[] = {
      {"history_row_added",
       "F02",
       {"INSERT INTO ACUMULADO VALUES ('A1', 'QU', 'F02', '001', '2012-05-31', 1000000)"},
       "su historial de pagos u otros datos del cálculo cambiaron desde la propuesta: "},
      {"percentage_changed",
       "F01",
       {"UPDATE EMP SET PORC_RFTE = 5 WHERE EMPLEADO = 'F01'"},
       "EMP.PORC_RFTE cambió desde la propuesta: era 0, ahora 5"},
      {"hire_date_changed",
       "F02",
       {"UPDATE EMP SET F_ANTIGUEDAD = '2010-03-01' WHERE EMPLEADO = 'F02'"},
       "la fila EMP cambió desde la propuesta: F_ANTIGUEDAD era '01.02.2009', ahora "
       "'01.03.2010'"},
      {"variable_changed",
       "F03",
       {"UPDATE EMV SET VALOR = '2' WHERE EMPLEADO = 'F03'"},
       "la variable EMV SALUDOBL cambió de VALOR desde la propuesta: era '1', ahora '2'"},
      {"stored_percentage_99_99",
       "F02",
       {"UPDATE SRFSN_CALCULO_EMP SET PORC_RFTE_DESPUES = 99.99 WHERE EMPLEADO = 'F02'"},
       "las cifras guardadas cambiaron desde la propuesta: PORC_RFTE_DESPUES 99.99 no es el "
       "PORC_ACTUAL '27.57'"},
      // F03's percentage is 0: a NULL read as 0 would have been written.
      {"stored_percentage_null",
       "F03",
       {"UPDATE SRFSN_CALCULO_EMP SET PORC_RFTE_DESPUES = NULL WHERE EMPLEADO = 'F03'"},
       "las cifras guardadas no sirven: PORC_RFTE_DESPUES no es un número: NULL"},
      {"stored_variable_abc",
       "F01",
       {"UPDATE SRFSN_CALCULO_EMP SET EMV_VALOR_DESPUES = 'abc' WHERE EMPLEADO = 'F01'"},
       "las cifras guardadas no sirven: EMV_VALOR_DESPUES no es un número: 'abc'"},
      {"stored_report_figure",
       "F03",
       {"UPDATE SRFSN_CALCULO_EMP SET BASE_GRAVABLE = '99.99' WHERE EMPLEADO = 'F03'"},
       "las cifras guardadas cambiaron desde la propuesta: BASE_GRAVABLE '99.99' no tiene el "
       "formato n15.2"},
      {"made_inactive",
       "F02",
       {"UPDATE EMP SET ESTADO = 'R' WHERE EMPLEADO = 'F02'"},
       "ya no está en la selección del cálculo (inactivo o fuera del filtro)"},
  };
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  // One direct run is enough as the reference for the whole table, because the employees not
  // touched start from the same data in every row.
  Company direct(GetParam(), tmp.path(), "direct");
  ASSERT_EQ(direct.error, "");
  const Outcome plain = direct.Run(false);
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.id);
    // A new company per edit, named after its id, so that each approval meets exactly one change.
    Company c(GetParam(), tmp.path(), edit.id);
    ASSERT_EQ(c.error, "");
    const Outcome proposed = c.Run(true);
    ASSERT_EQ(proposed.exit_code, 0) << proposed.err;
    ASSERT_EQ(c.Edit(edit.sql), "");
    // Read after the edit and before the approval, so it holds the other program's values that
    // must survive.
    const std::vector<std::string> touched = c.Written(edit.employee, false);

    const Outcome r = c.Srfsn({"approve", "--calc", "1"});
    EXPECT_EQ(r.exit_code, 8) << r.err;
    EXPECT_NE(r.err.find("empleado " + std::string(edit.employee) + " rehusado: " + edit.reason),
              std::string::npos)
        << r.err;
    // The blank after the 2 keeps the search from also matching 20 or 200.
    EXPECT_NE(r.err.find("empleados escritos 2 "), std::string::npos) << r.err;
    EXPECT_EQ(c.Written(edit.employee, false), touched);
    // The others include F04 and F05, which were not computed and must therefore be unchanged in
    // both databases.
    EXPECT_EQ(c.Written(edit.employee, true), direct.Written(edit.employee, true));
    // Among the computed employees, the edited one is the sole row that is not approved.
    EXPECT_EQ(c.db.Rows("SELECT EMPLEADO, ESTADO FROM SRFSN_CALCULO_EMP WHERE CALCULADO = 1 AND "
                        "ESTADO <> 'aprobado'"),
              std::vector<std::string>{std::string(edit.employee) + "|rehusado"});
    EXPECT_EQ(c.db.Rows("SELECT ESTADO FROM SRFSN_CALCULO"),
              std::vector<std::string>{"aprobado en parte"});
  }
}

// Two approvals of one calculation started together: one writes every
// employee once, the other is refused as busy or closed, and nobody is
// marked refused.  A turn left by an approval that was killed blocks the
// next one until it expires, and is then taken over.  `calcs` shows who
// proposed and approved, and when.
TEST_P(ProposalOnBackend, OneApprovalAtATimeWritesEachEmployeeOnceAndSaysWhoAndWhen) {
  // 300 copies of F02, so that the two approvals overlap.
  const std::string copies =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO EMP SELECT printf('G%03d', i), APELLIDOS, NOMBRE, F_ANTIGUEDAD, TIPO_NOM, "
      "COD_ACUM, REL_LABORAL, PROCEDIMTO, PORC_RFTE + i / 100.0, FACT_PREST, DATO_EMV, ESTADO, "
      "IND_P_LIQ FROM EMP, n WHERE EMPLEADO = 'F02';"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO ACUMULADO SELECT COD_ACUM, TIPO_NOM, printf('G%03d', i), CONCEPTO, FECHA, "
      "VALOR + i FROM ACUMULADO, n WHERE EMPLEADO = 'F02';";
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  // The same copies go into both companies. Each G employee gets its own figures, such as 25.1 +
  // 1/100 for the percentage of G001, so mixed-up employees would show in the comparison.
  Company direct(GetParam(), tmp.path(), "direct", copies);
  Company c(GetParam(), tmp.path(), "proposal", copies);
  ASSERT_EQ(direct.error, "");
  ASSERT_EQ(c.error, "");
  const Outcome plain = direct.Run(false);
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const Outcome proposed = c.Run(true);
  ASSERT_EQ(proposed.exit_code, 0) << proposed.err;

  // A turn that is alive: approval and rejection are refused, nothing moves.
  ASSERT_EQ(c.Edit({"INSERT INTO SRFSN_CALCULO_TURNO VALUES (1, 'aprobación', 'otra', "
                    "'2999-01-01T00:00:00Z', '2999-01-01T00:00:00Z', 'x')"}),
            "");
  // Rejecting needs the turn as much as approving does; otherwise a calculation could be rejected
  // while its employees are being written.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"approve", "--calc", "1"},
        std::vector<std::string>{"reject", "--calc", "1", "--reason", "no"}}) {
    const Outcome busy = c.Srfsn(args);
    EXPECT_EQ(busy.exit_code, 9) << busy.err;
    EXPECT_NE(busy.err.find("el cálculo 1 está ocupado: aprobación de otra desde "
                            "2999-01-01T00:00:00Z"),
              std::string::npos)
        << busy.err;
  }
  // The 303 pending are F01 to F03 and the 300 copies; the two others are F04 and F05. Neither
  // refused command changed a state.
  EXPECT_EQ(c.db.Rows("SELECT ESTADO, COUNT(*) FROM SRFSN_CALCULO_EMP GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"no calculado|2", "propuesto|303"}));
  // The listing shows the holder of the turn and its last activity, so a user can see why the
  // calculation is busy.
  EXPECT_NE(c.Srfsn({"calcs"}).out.find("  en curso: aprobación de otra desde "
                                        "2999-01-01T00:00:00Z (última actividad "
                                        "2999-01-01T00:00:00Z)\n"),
            std::string::npos);
  // The same turn, left behind long ago: taken over.
  ASSERT_EQ(c.Edit({"UPDATE SRFSN_CALCULO_TURNO SET VIGENTE = '2000-01-01T00:00:00Z'"}), "");

  // One thread writes each of these, and they are read after both joins, so they need no lock.
  Outcome first, second;
  // Both approvals use the company's database but are given different directories, so they meet in
  // the database alone.
  std::thread a([&] {
    first = RunHost({"approve", "--db", c.db.Name(), "--calc", "1", "--user", "ana"},
                    tmp.path() / "direct");
  });
  std::thread b([&] { second = c.Srfsn({"approve", "--calc", "1", "--user", "luis"}); });
  // Both threads must be joined before the outcomes are read, and before the thread objects are
  // destroyed.
  a.join();
  b.join();
  std::vector<int> codes = {first.exit_code, second.exit_code};
  // Either approval may win, so the codes are sorted and compared as a pair: one success and one
  // 9.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{0, 9})) << first.err << second.err;
  // From here on the checks refer to the winner and the loser, whichever thread each was.
  const Outcome& done = first.exit_code == 0 ? first : second;
  const Outcome& other = first.exit_code == 0 ? second : first;
  const std::string approver = first.exit_code == 0 ? "ana" : "luis";
  // The winner reports the expired turn it replaced, so the interrupted approval does not pass
  // unnoticed.
  EXPECT_NE(done.err.find("se retoma el turno del cálculo 1 que quedó sin terminar: aprobación "
                          "de otra"),
            std::string::npos)
      << done.err;
  // 303 rows in each table, for 303 employees, shows that the loser took none of them away.
  EXPECT_NE(done.err.find("empleados escritos 303 (filas EMP 303, variables EMV 303), sin nada "
                          "que escribir 0, rehusados 0, escrituras fallidas 0"),
            std::string::npos)
      << done.err;
  // Which message the loser gets depends on timing: busy while the winner is still writing,
  // approved if it arrives after the winner has finished.
  EXPECT_TRUE(other.err.find("el cálculo 1 está ocupado: ") != std::string::npos ||
              other.err.find("el cálculo 1 está aprobado") != std::string::npos)
      << other.err;
  // The loser must stop before it looks at employees, or it would mark as changed those the winner
  // had just written.
  EXPECT_EQ(other.err.find("rehusado"), std::string::npos) << other.err;
  EXPECT_EQ(c.db.Rows("SELECT ESTADO, COUNT(*) FROM SRFSN_CALCULO_EMP GROUP BY 1 ORDER BY 1"),
            (std::vector<std::string>{"aprobado|303", "no calculado|2"}));
  // Compares the written values of the whole company with the direct run, copies included.
  EXPECT_EQ(c.Written("", true), direct.Written("", true));
  // The finished approval removes its turn; a row left here would keep the calculation busy until
  // it expired.
  EXPECT_EQ(c.db.Rows("SELECT COUNT(*) FROM SRFSN_CALCULO_TURNO"), std::vector<std::string>{"0"});

  const Outcome list = c.Srfsn({"calcs"});
  EXPECT_EQ(list.exit_code, 0);
  // These times come from the real clock, so the pattern fixes their shape and not their value.
  // The approver's name is filled in because either one may have won.
  const std::regex who(
      "  propuesto por clerk el 20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\n"
      "  aprobado por " +
      approver +
      " el 20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ: empleados escritos "
      "303, sin nada que escribir 0, rehusados 0, escrituras fallidas 0\n");
  EXPECT_TRUE(std::regex_search(list.out, who)) << list.out;
}

// An employee's percentages over the calculations, oldest first, with the
// day each applies from: the June run's from July 1, the December run's
// from January 1 of the next year; an employee not computed keeps its own.
TEST_P(ProposalOnBackend, HistoryListsEachCalculationOfTheEmployeeWithItsDate) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  // Adds the 2013 UVT for the December run, whose percentages apply from January 2013.
  Company c(GetParam(), tmp.path(), "company", "INSERT INTO ESSO VALUES ('UVT', '2013', '26841');");
  ASSERT_EQ(c.error, "");
  // Gives the semester in place of --from and --to, which leaves the program to work out the
  // period.
  const auto propose = [&](const char* semester) {
    return c.Srfsn({"run", "--web", "--semester", semester, "--context", "RFTE", "--user", "clerk",
                    "--base-dir", (c.dir / "").string(), "--propose"});
  };
  ASSERT_EQ(propose("2012-06").exit_code, 0);
  // One employee approved on its own first: it is computed again after the
  // same employees as in the proposal, so its figures are the proposal's.
  const Outcome alone = c.Srfsn({"approve", "--calc", "1", "--employee", "F02"});
  ASSERT_EQ(alone.exit_code, 0) << alone.err;
  // Succeeds although F02 is already approved: without --employee the command takes the pending
  // employees, so F02 is not refused as a repetition.
  ASSERT_EQ(c.Srfsn({"approve", "--calc", "1"}).exit_code, 0);
  ASSERT_EQ(propose("2012-12").exit_code, 0);
  // A rejected calculation must still appear in the history, together with its reason.
  ASSERT_EQ(c.Srfsn({"reject", "--calc", "2", "--reason", "revisar"}).exit_code, 0);

  // The trailing blank is deliberate: the employee is found all the same and printed without it.
  const Outcome f02 = c.Srfsn({"history", "--employee", "F02 "});
  EXPECT_EQ(f02.exit_code, 0) << f02.err;
  // The second line starts from 21,47 because the first calculation was approved before the second
  // was proposed. Its own 19,70 was rejected and did not reach EMP.
  EXPECT_EQ(f02.out,
            "Empleado F02: 2 cálculos\n"
            "Cálculo 1  semestre 2012-06  aprobado  porcentaje 25,10 -> 21,47  vigente desde "
            "01.07.2012\n"
            "Cálculo 2  semestre 2012-12  rechazado  porcentaje 21,47 -> 19,70  vigente desde "
            "01.01.2013  revisar\n");
  // An employee not computed is listed with the same percentage on both sides, 3,00, instead of a
  // blank or a zero.
  const Outcome f04 = c.Srfsn({"history", "--employee", "F04"});
  EXPECT_NE(f04.out.find("Cálculo 2  semestre 2012-12  no calculado  porcentaje 3,00 -> 3,00"),
            std::string::npos)
      << f04.out;
  EXPECT_EQ(c.Srfsn({"history", "--employee", "X9"}).out,
            "El empleado X9 no está en ningún cálculo guardado\n");
}

// Runs the tests of ProposalOnBackend once on SQLite and once on PostgreSQL, and puts the
// backend's name into the test name.
INSTANTIATE_TEST_SUITE_P(Backends, ProposalOnBackend,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const auto& param_info) {
                           return testing::BackendName(param_info.param);
                         });

// A CSV record per line (the test's rows hold no line breaks), RFC 4180
// quoting undone.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // Starts with one record holding one empty field, so that back().back() is valid from the first
  // character on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Two quotes inside a quoted field stand for one. The field "RUIZ, ""EL NUEVO"" ANA" becomes
      // RUIZ, "EL NUEVO" ANA, and its comma does not split it because the quoted branch is tested
      // first.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // An empty field is opened at once, so two commas in a row, or one at the end of a line,
      // still count as a column.
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // CR LF ends the record; a CR or LF standing alone is kept as an ordinary character.
      ++i;
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  // The line break after the last record opens one more, empty record, which is dropped here.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

TEST_F(Proposal, SpreadsheetExportReadsBackWithPlainNumbersAndIsoDates) {
  ASSERT_EQ(Propose().exit_code, 0);
  const fs::path csv = tmp_.path() / "calculo.csv";
  const fs::path xlsx = tmp_.path() / "calculo.xlsx";
  const Outcome r =
      Command({"export", "--calc", "1", "--csv", csv.string(), "--xlsx", xlsx.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::string text;
  ASSERT_TRUE(ReadFile(csv, &text));
  const auto rows = ReadCsv(text);
  // The header and the five employees; the two not computed are exported as well.
  ASSERT_EQ(rows.size(), 6u) << text;
  // Equal lengths show that the comma in F04's name did not add a column.
  for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size());
  EXPECT_EQ(rows[0][0], "Empleado");
  EXPECT_EQ(rows[0][8], "Total pensión y AFC");
  EXPECT_EQ(rows[0][18], "Fecha de antigüedad");
  // Code, name, then the procedure and the percentage, each before and after. F01 goes from 0.00
  // to 1.39.
  const std::vector<std::string> f01 = {"F01", "CASTRO LUZ", "2", "2", "0.00", "1.39"};
  EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 6), f01);
  EXPECT_EQ(rows[1][7], "4321988");
  // Stored as the report text "   2,669,582.00"; the export drops the padding and the thousands
  // separators.
  EXPECT_EQ(rows[1][16], "2669582.00");
  EXPECT_EQ(rows[1][17], "102.48");
  EXPECT_EQ(rows[1][18], "2003-05-20");
  EXPECT_EQ(rows[1][22], "Sí");
  EXPECT_EQ(rows[4][1], "RUIZ, \"EL NUEVO\" ANA");
  // Not computed: the percentage it keeps, before and after.
  EXPECT_EQ(rows[4][4], "3.00");
  EXPECT_EQ(rows[4][5], "3.00");
  EXPECT_EQ(rows[4][18], "2012-07-15");
  EXPECT_EQ(rows[4][22], "No");
  // Not computed employees carry their reason, the same text that the calculation stored for F04.
  EXPECT_EQ(rows[4][24],
            "Fecha de ingreso 15.07.2012 igual o posterior al fin del periodo 30.06.2012");
  // F05's ERR number, in the last employee row.
  EXPECT_EQ(rows[5][23], "3");

  // The workbook through openpyxl, as a spreadsheet program opens it: the
  // heading above the filtered header row, numbers as numbers with their
  // formats, dates as dates, the widths set, and the totals of the money
  // columns below the employees.
  const fs::path script = tmp_.path() / "read.py";
  std::ofstream(script) << "import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print(ws.title, ws.freeze_panes, ws.auto_filter.ref, ws.max_row)\n"
                           "for r in range(2, 9):\n"
                           "    print(ws.cell(r, 1).value, '=', ws.cell(r, 2).value)\n"
                           "print(ws['A10'].value, ws['S10'].value)\n"
                           "for ref in ('A11', 'F11', 'H11', 'Q11', 'R11', 'S11', 'E14', 'F14',\n"
                           "            'X15', 'Y14', 'A16', 'H16', 'Q16', 'F16'):\n"
                           "    c = ws[ref]\n"
                           "    print(ref, type(c.value).__name__, c.value, c.number_format)\n"
                           "print(all(ws.column_dimensions[c].width >= 8 for c in 'ABHS'))\n";
  // The script's errors go into the same file as its output. The paths are in single quotes
  // because the command passes through a shell.
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + xlsx.string() +
                              "' > '" + (tmp_.path() / "xlsx.txt").string() + "' 2>&1";
  // A failing script, or a Python without openpyxl, ends the test here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string read;
  ASSERT_TRUE(ReadFile(tmp_.path() / "xlsx.txt", &read));
  // Row 10 is the header, rows 11 to 15 the employees and row 16 the totals. The filter stops at
  // row 15, so filtering does not hide the totals. Money columns are summed by formulas such as
  // =SUM(H11:H15); F16 is empty because percentages are not added up.
  EXPECT_EQ(read,
            "Cálculo 1 B11 A10:AA15 16\n"
            "Cálculo = 1\n"
            "Empresa = None\n"
            "Período = 01.07.2011 al 30.06.2012\n"
            "Año de la UVT = 2012\n"
            "Valor de la UVT = 26.049,00\n"
            "Contexto = RFTE\n"
            "Estado del cálculo = propuesto\n"
            "Empleado Fecha de antigüedad\n"
            "A11 str F01 General\n"
            "F11 float 1.39 0.00\n"
            "H11 int 4321988 #,##0\n"
            "Q11 int 2669582 #,##0\n"
            "R11 float 102.48 0.00\n"
            "S11 datetime 2003-05-20 00:00:00 dd/mm/yyyy\n"
            "E14 int 3 0.00\n"
            "F14 int 3 0.00\n"
            "X15 int 3 General\n"
            "Y14 str Fecha de ingreso 15.07.2012 igual o posterior al fin del periodo "
            "30.06.2012 General\n"
            "A16 str Totales General\n"
            "H16 str =SUM(H11:H15) #,##0\n"
            "Q16 str =SUM(Q11:Q15) #,##0\n"
            "F16 NoneType None General\n"
            "True\n");

  // A workbook that cannot be created is reported in Spanish, and nothing
  // of it is left behind.
  const Outcome nowhere =
      Command({"export", "--calc", "1", "--xlsx", (tmp_.path() / "no" / "x.xlsx").string()});
  EXPECT_EQ(nowhere.exit_code, 5);
  // The full error output is compared, so an additional technical message would fail the test as
  // well.
  EXPECT_EQ(nowhere.err, "srfsn: no se pudo escribir la hoja de cálculo " +
                             (tmp_.path() / "no" / "x.xlsx").string() + ": la carpeta no existe\n");
}

TEST_F(Proposal, ReportOfAProposalSaysSoInItsTitleLine) {
  // The report needs the desktop part of the program, so a build without it skips the test instead
  // of failing it.
  if (!kWithDesktop) GTEST_SKIP() << "built without the desktop";
  const fs::path pdf = tmp_.path() / "propuesta.pdf";
  std::vector<std::string> args = RunArgs(Db(), true);
  // Index 1 holds "--web", as RunArgs builds the list.
  args.erase(args.begin() + 1);  // not under the web process
  args.insert(args.end(), {"--destination", "Disco", "--output", pdf.string(), "--print"});
  const Outcome r = RunHost(args, tmp_.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string command =
      "pdftotext '" + pdf.string() + "' '" + (tmp_.path() / "propuesta.txt").string() + "'";
  // Needs the pdftotext program; the page text it extracts is what the checks below search.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string text;
  ASSERT_TRUE(ReadFile(tmp_.path() / "propuesta.txt", &text));
  EXPECT_NE(text.find("PROPUESTA - Cálculo 1"), std::string::npos) << text;
  // Its last page names the employees left without a computation, with why.
  EXPECT_NE(text.find("Empleados no calculados"), std::string::npos) << text;
  EXPECT_NE(text.find("Fecha de ingreso 15.07.2012 igual o posterior al fin del período"),
            std::string::npos)
      << text;
  // Printing the proposal does not write it: F02 still has 25.1, not the proposed 27.57.
  EXPECT_EQ(Query("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = 'F02'"),
            std::vector<std::string>{"25.1"});
}

}  // namespace
}  // namespace srfsn
