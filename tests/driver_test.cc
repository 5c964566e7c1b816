// The employee driver over in-memory host services: selection text,
// validation, skip rules, trace switching, procedure rules, updates and the
// transaction of each employee.
#include "processing/driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "host/platform/headless_platform.h"
#include "host/text/date.h"

namespace srfsn {
namespace {

using host::DayNumber;
using testing::RunFixture;

// A small company: one payroll type, a tax table whose single row gives
// 10 % of any positive base, 12-month averaging and the UVT of 2012.
struct Company : RunFixture {
  Company() {
    host::Globals& g = h.glo;
    g.F_I = DayNumber(2012, 1, 1);
    g.F_F = DayNumber(2012, 12, 31);
    g.SYF_ANO = "2012";
    g.SYF_DESTINO = host::Fixed("ARCHIVO", 9);
    payroll.uvt["2012"] = "26049";
    payroll.table = {{0, std::nullopt, 10, 0, 0}};
    files.prf = host::PrfRecord{"A", 0, 0, 0, 25};
    payroll.policy["RetSemDenB"] = "12";
    payroll.policy["RetSemPen"] = "PEN";
    payroll.policy["RetDebug"] = "1";
    payroll.policy["RetDebugEmp"] = "";
    payroll.default_sum["AG"] = 12 * 2000000.0;
    w().trace = 0;
  }
  host::EmpRecord& Add(std::string code, std::int32_t hired, std::string procedure = "2") {
    host::EmpRecord e;
    e.EMPLEADO = std::move(code);
    e.Apellidos = "PEREZ";
    e.Nombre = "ANA";
    e.F_ANTIGUEDAD = hired;
    e.Procedimto = std::move(procedure);
    e.Porc_Rfte = 5;
    files.employees.push_back(e);
    return files.employees.back();
  }
  void Process() { EmployeeProcessing(r()); }
};

TEST(Driver, SelectionTextAppendsTheUserConditionInParentheses) {
  Company c;
  EXPECT_EQ(EmployeeSelection(c.r()),
            "SELECT * FROM EMP WHERE EMP.ESTADO = ' ' AND EMP.IND_P_LIQ <> '0'");
  c.h.glo.FILTRADO = "EMP.TIPO_NOM = '01' OR 1 = 1   ";
  EXPECT_EQ(EmployeeSelection(c.r()),
            "SELECT * FROM EMP WHERE EMP.ESTADO = ' ' AND EMP.IND_P_LIQ <> '0' AND "
            "(EMP.TIPO_NOM = '01' OR 1 = 1)");
}

TEST(Driver, DaysOfServiceDoNotCapThe31st) {
  EXPECT_EQ(DaysOfService(DayNumber(2012, 3, 15), DayNumber(2012, 12, 31)), 287);
  EXPECT_EQ(DaysOfService(DayNumber(2012, 12, 30), DayNumber(2012, 12, 31)), 2);
  EXPECT_EQ(DaysOfService(DayNumber(2011, 12, 31), DayNumber(2012, 12, 31)), 361);
}

TEST(Driver, ValidationStopsTheRunWithOneMessage) {
  struct Row {
    const char* id;
    bool start, end, uvt;
    bool uvt_line;
  };
  const Row rows[] = {{"no end date", true, false, true, false},
                      {"no uvt", true, true, false, true},
                      {"no dates and no uvt", false, false, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Company c;
    c.Add("E1", DayNumber(2010, 1, 1));
    if (!row.start) c.h.glo.F_I = 0;
    if (!row.end) c.h.glo.F_F = 0;
    if (!row.uvt) c.payroll.uvt.clear();
    c.payroll.policy.erase("RetDebug");
    c.Process();
    EXPECT_EQ(
        c.trace.HasLineStartingWith("Tabla ESSO ValorUVT No encontrado , para el AÑO SYF:ANO 2012"),
        row.uvt_line);
    EXPECT_EQ(c.trace.lines.back(),
              " ZEPH : Fechas para el recalculo MAL DEFINIDAS, ATENCION proceso no continuado");
    EXPECT_TRUE(c.files.emp_sql.empty());
    EXPECT_FALSE(c.trace.HasLineStartingWith("Calculos no realizados"));
  }
}

TEST(Driver, StartAfterEndPassesTheValidation) {
  Company c;
  c.h.glo.F_I = DayNumber(2013, 1, 1);
  c.Process();
  EXPECT_FALSE(c.files.emp_sql.empty());
}

TEST(Driver, InteractiveValidationShowsTheMessageBox) {
  Company c;
  std::ostringstream log;
  host::HeadlessPlatform platform({}, log);
  c.h.platform = &platform;
  c.r().web = false;
  c.h.glo.F_F = 0;
  c.Process();
  EXPECT_EQ(platform.messages(),
            (std::vector<std::string>{
                "ATENCION proceso no continuado: Fechas para el recalculo MAL DEFINIDAS "}));
}

TEST(Driver, MissingParametersRowOrTaxTableStopsBeforeAnyEmployee) {
  {
    Company c;
    c.Add("E1", DayNumber(2010, 1, 1));
    c.files.prf.reset();
    c.Process();
    EXPECT_EQ(c.trace.lines.back(), " ZEPH : No existen parametros de retencion PRF");
    EXPECT_TRUE(c.files.written_employees.empty());
  }
  {
    Company c;
    c.Add("E1", DayNumber(2010, 1, 1));
    c.payroll.table.clear();
    c.Process();
    EXPECT_EQ(c.trace.lines.back(), " ZEPH : Tabla de impuestos sin filas para la clase A");
    EXPECT_TRUE(c.files.written_employees.empty());
  }
}

TEST(Driver, HireDateOnThePeriodEndIsSkippedTheDayBeforeIsComputed) {
  Company c;
  c.Add("ON_END", DayNumber(2012, 12, 31));
  c.Add("DAY_BEFORE", DayNumber(2012, 12, 30));
  c.Process();
  ASSERT_EQ(c.files.written_employees.size(), 1u);
  EXPECT_EQ(c.files.written_employees[0].EMPLEADO, "DAY_BEFORE");
  EXPECT_EQ(c.w().LOC_DIASLAB, 2);
  EXPECT_EQ(c.w().EmpCalculados, 1);
}

TEST(Driver, ComputedEmployeeGetsTheNewPercentageAndProcedureTwo) {
  Company c;
  c.Add("E1", DayNumber(2010, 1, 1), "2");
  c.Process();
  ASSERT_EQ(c.files.written_employees.size(), 1u);
  EXPECT_EQ(c.files.written_employees[0].Porc_Rfte, 10);
  EXPECT_EQ(c.files.written_employees[0].Procedimto, "2");
  EXPECT_EQ(c.files.commits, 1);
  EXPECT_EQ(c.files.rollbacks, 0);
}

TEST(Driver, MinimumDaysSkipSilently) {
  Company c;
  c.payroll.policy["RteTopDias"] = "360";
  c.Add("SHORT", DayNumber(2012, 3, 15));
  c.Add("LONG", DayNumber(2011, 1, 1));
  c.Process();
  ASSERT_EQ(c.files.written_employees.size(), 1u);
  EXPECT_EQ(c.files.written_employees[0].EMPLEADO, "LONG");
  // The averaging window still starts at the period start.
  EXPECT_EQ(c.w().F_I, DayNumber(2012, 1, 1));
}

// What the run's outputs are handed: the employee, its new percentage as
// the report shows it, and the employee rows written by then.
struct RecordingSink final : EmployeeSink {
  explicit RecordingSink(const testing::FakeDataFiles& f) : files(f) {}
  void Computed(Run& r) override {
    handed.push_back(std::string(host::Clip(r.h.emp.EMPLEADO)) + "|" + r.w.RPT_RFTE_ACT + "|" +
                     std::to_string(files.written_employees.size()));
  }
  const testing::FakeDataFiles& files;
  std::vector<std::string> handed;
};

TEST(Driver, EachComputedEmployeeIsHandedToTheOutputsOnceBeforeItsUpdate) {
  Company c;
  RecordingSink sink(c.files);
  c.r().sink = &sink;
  c.Add("E1", DayNumber(2010, 1, 1));
  c.Add("ON_END", DayNumber(2012, 12, 31));
  c.Add("E2", DayNumber(2011, 1, 1));
  c.Process();
  EXPECT_EQ(sink.handed, (std::vector<std::string>{"E1|  10.00|0", "E2|  10.00|1"}));

  Company none;
  RecordingSink nothing(none.files);
  none.r().sink = &nothing;
  none.payroll.default_sum.clear();
  none.Add("E1", DayNumber(2010, 1, 1));
  none.Process();
  EXPECT_TRUE(nothing.handed.empty());
}

TEST(Driver, EmployeeWithoutIncomeIsLeftOutAndRolledBack) {
  Company c;
  c.payroll.default_sum.clear();
  c.Add("E1", DayNumber(2010, 1, 1));
  c.Process();
  EXPECT_TRUE(c.files.written_employees.empty());
  EXPECT_EQ(c.files.rollbacks, 1);
  EXPECT_TRUE(c.trace.HasLineStartingWith(" ERR# Despues de politica 1"));
  EXPECT_EQ(c.trace.lines.back(),
            "Calculos no realizados - Revise filtrado SELECT * FROM EMP WHERE EMP.ESTADO = ' ' "
            "AND EMP.IND_P_LIQ <> '0'");
}

// Payroll functions that meet bad stored data once: in the history of one
// employee, or at the first read of one policy key.
class BadData final : public host::Payroll {
 public:
  explicit BadData(testing::FakePayroll& p) : p_(p) {}
  std::string VARCPTGEN(std::string_view key, std::string_view dflt, std::string_view dflt2,
                        std::string_view context, std::optional<std::uint8_t> fifth) override {
    if (key == bad_key && !spent_) Note("Error de la base de datos en VARCPT: base bloqueada");
    return p_.VARCPTGEN(key, dflt, dflt2, context, fifth);
  }
  std::string LEERESSO_P(std::string_view key, std::string_view year, std::uint8_t a,
                         std::uint8_t b) override {
    return p_.LEERESSO_P(key, year, a, b);
  }
  double LEERVRBTRB(int n) override { return p_.LEERVRBTRB(n); }
  double O_SALPRO(std::string_view cod_acum, std::string_view tipo_nom, std::string_view empleado,
                  std::string_view grouping, std::int32_t a, std::int32_t b,
                  std::uint8_t flag) override {
    if (empleado == bad_employee && !spent_) Note("Dato inválido en ACUMULADO.VALOR, fila 7");
    if (empleado == employee_without_history) return 0;
    return p_.O_SALPRO(cod_acum, tipo_nom, empleado, grouping, a, b, flag);
  }
  double O_REVAPE(std::string_view grouping, std::int32_t a, std::int32_t b, std::string_view type,
                  std::uint8_t trace) override {
    return p_.O_REVAPE(grouping, a, b, type, trace);
  }
  std::uint8_t O_TABIMP(std::string_view clase, double base) override {
    return p_.O_TABIMP(clase, base);
  }
  std::string FNSQLFMT(std::string_view text) override { return p_.FNSQLFMT(text); }
  TaxTableCheck CheckTaxTable(std::string_view clase) override { return p_.CheckTaxTable(clase); }
  std::string TakeDataError() override { return p_.TakeDataError(); }

  std::string bad_key, bad_employee;
  std::string employee_without_history;  // nothing accrued

 private:
  void Note(std::string text) {
    p_.data_error = std::move(text);
    spent_ = true;
  }
  testing::FakePayroll& p_;
  bool spent_ = false;
};

TEST(Driver, BadDataLeavesOutOnlyTheEmployeeWhoseComputationMetIt) {
  struct Row {
    const char* id;
    const char* bad_key;
    const char* bad_employee;
    std::int32_t e1_hired;  // 15.03.2012: too few days for RteTopDias 360, skipped
    const char* line;       // the line that reports the error
    std::vector<std::string> written;
  };
  const std::int32_t long_ago = DayNumber(2010, 1, 1), short_service = DayNumber(2012, 3, 15);
  const Row rows[] = {
      {"history of E1",
       "",
       "E1",
       long_ago,
       " Empleado no calculado ERR# 3 Dato inválido en ACUMULADO.VALOR, fila 7",
       {"E2"}},
      {"policy read of the set-up",
       "RetSemBas",
       "",
       long_ago,
       " Error de datos al preparar el calculo Error de la base de datos en VARCPT: base "
       "bloqueada",
       {"E1", "E2"}},
      {"policy read of a row then skipped",
       "RteTopDias",
       "",
       short_service,
       " Error de datos del empleado E1 Error de la base de datos en VARCPT: base bloqueada",
       {"E2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Company c;
    BadData bad(c.payroll);
    bad.bad_key = row.bad_key;
    bad.bad_employee = row.bad_employee;
    c.h.payroll = &bad;
    c.payroll.policy["RteTopDias"] = "360";
    c.Add("E1", row.e1_hired);
    c.Add("E2", long_ago);
    c.Process();
    EXPECT_TRUE(c.trace.HasLineStartingWith(row.line));
    std::vector<std::string> written;
    for (const auto& e : c.files.written_employees) written.push_back(e.EMPLEADO);
    EXPECT_EQ(written, row.written);
  }
}

TEST(Driver, EachEmployeeLeftOutIsCountedUnderItsReason) {
  Company c;
  BadData bad(c.payroll);
  bad.bad_employee = "DATO";
  bad.employee_without_history = "SIN";
  c.h.payroll = &bad;
  c.payroll.policy["RteTopDias"] = "360";
  c.payroll.policy["RetSemPm1Ps4"] = "S";
  const std::int32_t long_ago = DayNumber(2010, 1, 1);
  c.Add("OK1", long_ago);
  c.Add("INGRESO", DayNumber(2012, 12, 31));
  c.Add("P1", long_ago, "1");
  c.Add("CORTO", DayNumber(2012, 3, 15));
  c.Add("SIN", long_ago);
  c.Add("SIN", long_ago);
  c.Add("DATO", long_ago);
  c.Add("ILEGIBLE", long_ago);
  c.files.unreadable_employees = {"ILEGIBLE"};
  c.Add("OK2", long_ago);
  c.Process();

  const RunCounts& n = c.r().counts;
  EXPECT_EQ(n.selected, 9);
  EXPECT_EQ(n.computed, 2);
  EXPECT_EQ(n.updated, 2);
  EXPECT_EQ(n.not_computed, 7);
  EXPECT_EQ(NotComputedList(n),
            "2 sin acumulado, 1 cifra fuera de rango o dato ilegible, 1 fecha de ingreso, 1 "
            "regla de procedimiento, 1 días de servicio, 1 fila ilegible");

  // The report's totals: the counts, then the reasons under "No calculados".
  const host::RunTotals t = TotalsOf(n);
  std::vector<std::string> rows;
  for (const host::RunTotals::Row& row : t.rows)
    rows.push_back((row.indented ? "  " : "") + row.label + " " + std::to_string(row.count));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Empleados seleccionados 9", "Calculados 2", "Actualizados 2",
                      "Escrituras fallidas 0", "No calculados 7", "  Sin acumulado 2",
                      "  Cifra fuera de rango o dato ilegible 1", "  Fecha de ingreso 1",
                      "  Regla de procedimiento 1", "  Días de servicio 1", "  Fila ilegible 1"}));
  EXPECT_EQ(NotComputedList(RunCounts{}), "");
}

// The progress of the employees, on a terminal that the headless platform
// writes to; a clock that advances a second at each reading.
TEST(Driver, ProgressOfTheEmployeesIsRedrawnOnTheTerminalAndClearedAtTheEnd) {
  Company c;
  std::ostringstream log, terminal;
  host::HeadlessPlatform platform({}, log);
  double now = 100;
  platform.ShowProgressOn(terminal, [&now] { return now++; });
  c.h.platform = &platform;
  c.Add("E1", DayNumber(2010, 1, 1));
  c.Add("E2", DayNumber(2010, 1, 1));
  c.Add("E3", DayNumber(2010, 1, 1));
  c.Process();
  const std::string blank(38, ' ');
  EXPECT_EQ(terminal.str(),
            "\r  0 de 3 empleados"
            "\r  1 de 3 empleados  1,0/s  faltan 0:02"
            "\r  2 de 3 empleados  1,0/s  faltan 0:01"
            "\r  3 de 3 empleados  1,0/s  faltan 0:00"
            "\r" +
                blank + "\r");
  EXPECT_TRUE(log.str().empty()) << log.str();
  EXPECT_EQ(c.r().counts.computed, 3);
}

// A selection whose read fails part way keeps the employees computed before
// it and stops the run as a failed selection, with the database's words.
TEST(Driver, SelectionFailingPartWayStopsAfterTheEmployeesReadBeforeIt) {
  Company c;
  c.Add("E1", DayNumber(2010, 1, 1));
  c.Add("E2", DayNumber(2010, 1, 1));
  c.Add("E3", DayNumber(2010, 1, 1));
  c.files.selection_fails_at = 2;
  c.Process();
  EXPECT_EQ(c.r().counts.computed, 2);
  EXPECT_EQ(c.files.written_employees.size(), 2u);
  EXPECT_EQ(c.r().stop, RunStop::Selection);
  EXPECT_EQ(c.r().stop_message, "Error de base de datos: fallo simulado");
  EXPECT_TRUE(
      c.trace.HasLineStartingWith("Error de base de datos fallo simulado SELECT * FROM EMP"));
}

TEST(Driver, ProcedureIsTheFirstCharacterOfTheStoredText) {
  Company c;
  c.payroll.policy["RetSemPm1Ps4"] = "N";
  c.Add("P1", DayNumber(2010, 1, 1), "1 ");
  c.Process();
  EXPECT_EQ(c.w().RPT_RFTE_ACT, "   0.00");
  EXPECT_EQ(c.w().LOC_PROCEDIMTO, "1");
  EXPECT_TRUE(c.files.written_employees.empty());
  EXPECT_TRUE(c.trace.HasLineStartingWith(
      " Dias Laborados 1081 EMP:F_ANTIGUEDAD 01.01.2010 LOC:F_FIN 31.12.2012 EMP:Procedimto 1 "
      "RettopProc1 360"));
}

TEST(Driver, FailedWriteOfTheEmployeeIsTracedAndTheRunGoesOn) {
  Company c;
  c.files.fail_put_emp = true;
  c.Add("E1", DayNumber(2010, 1, 1));
  c.Add("E2", DayNumber(2010, 1, 1));
  c.Process();
  EXPECT_TRUE(c.trace.HasLineStartingWith("Error de base de datos EMP fallo simulado"));
  EXPECT_EQ(c.w().EmpCalculados, 2);
}

TEST(Driver, DebugEmployeeNarrowsTheTrace) {
  Company c;
  c.payroll.policy["RetDebug"] = "0";
  c.payroll.policy["RetDebugEmp"] = "E2";
  c.Add("E1", DayNumber(2010, 1, 1)).Apellidos = "UNO";
  c.Add("E2", DayNumber(2010, 1, 1)).Apellidos = "DOS";
  c.Add("E3", DayNumber(2010, 1, 1)).Apellidos = "TRES";
  c.Add("E4", DayNumber(2010, 1, 1)).Apellidos = "CUATRO";
  c.Process();
  EXPECT_FALSE(c.trace.HasLineStartingWith(" -----"));  // H1 needs RetDebug
  EXPECT_TRUE(c.trace.HasLineStartingWith(" LOC:F_INI 01.01.2012"));
  EXPECT_FALSE(c.trace.HasLineContaining("Inicia Debug para UNO"));
  EXPECT_TRUE(c.trace.HasLineContaining("Inicia Debug para DOS"));
  EXPECT_FALSE(c.trace.HasLineContaining("Inicia Debug para TRES"));
  // E1 lines: of the first row (set-up left the switch on) and of the row
  // right after the traced employee.
  int e1 = 0;
  for (const auto& l : c.trace.lines)
    if (l.rfind(" RetDebugEmp E2 LOC:F_FIN 31.12.2012 GLO:F_F", 0) == 0) ++e1;
  EXPECT_EQ(e1, 2);
}

TEST(Driver, TraceGoesOutOncePerEmployeeRow) {
  Company c;
  c.Add("E1", DayNumber(2010, 1, 1));
  c.Add("ON_END", DayNumber(2012, 12, 31));  // skipped: its lines go out all the same
  c.Add("E3", DayNumber(2010, 1, 1));
  c.Process();
  ASSERT_EQ(c.trace.flushed_at.size(), 3u);
  EXPECT_EQ(c.trace.flushed_at.back(), c.trace.lines.size());
  // Each flush ends with a row's last line: the next row's first line opens
  // the next flush.
  for (std::size_t i = 0; i + 1 < c.trace.flushed_at.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(c.trace.flushed_at[i], c.trace.flushed_at[i + 1]);
    EXPECT_EQ(c.trace.lines[c.trace.flushed_at[i]].rfind(" RetDebugEmp ", 0), 0u);
  }
}

struct RuleCase {
  const char* id;
  const char* rule;
  const char* sin_act;  // policy value of RetSinActEMP, nullptr: unconfigured
  std::int32_t hired;
  std::int32_t period_start;
  bool computed;
  const char* shown_rate;  // RPT:RFTE_ACT
  const char* procedure2;
  bool updated;
};

TEST(Driver, ProcedureOneRules) {
  const std::int32_t jan = DayNumber(2012, 1, 1), dec = DayNumber(2012, 12, 1);
  const std::int32_t long_ago = DayNumber(2010, 1, 1);
  const std::int32_t days359 = DayNumber(2012, 1, 3);  // 360-day count to 31.12: 359
  const std::int32_t days360 = DayNumber(2012, 1, 2);
  const RuleCase rows[] = {
      {"S drops", "S", nullptr, long_ago, jan, false, "", "", false},
      {"s behaves as S", "s", nullptr, long_ago, jan, false, "", "", false},
      {"C shows only", "C", nullptr, long_ago, jan, true, "  10.00", "1", false},
      {"N zero", "N", nullptr, long_ago, jan, true, "   0.00", "1", false},
      {"A enough days", "A", nullptr, days360, jan, true, "  10.00", "2", true},
      {"A 359 days", "A", nullptr, days359, jan, true, "   0.00", "1", false},
      {"E December", "E", nullptr, long_ago, dec, true, "  10.00", "2", true},
      {"E December but no updates", "E", "S", long_ago, dec, true, "  10.00", "2", false},
      {"E other month", "E", nullptr, long_ago, jan, true, "   0.00", "1", false},
      {"other value", "X", nullptr, long_ago, jan, true, "  10.00", "2", true},
  };
  for (const RuleCase& row : rows) {
    SCOPED_TRACE(row.id);
    Company c;
    c.payroll.policy["RetSemPm1Ps4"] = row.rule;
    if (row.sin_act) c.payroll.policy["RetSinActEMP"] = row.sin_act;
    c.h.glo.F_I = row.period_start;
    c.Add("P1", row.hired, "1");
    c.Process();
    EXPECT_EQ(c.w().EmpCalculados, row.computed ? 1 : 0);
    if (row.computed) {
      EXPECT_EQ(c.w().RPT_RFTE_ACT, row.shown_rate);
      EXPECT_EQ(c.w().LOC_PROCEDIMTO2, row.procedure2);
    }
    EXPECT_EQ(c.files.written_employees.size(), row.updated ? 1u : 0u);
    if (row.updated) {
      EXPECT_EQ(c.files.written_employees[0].Procedimto, "2");
    }
  }
}

TEST(Driver, OtherProceduresIgnoreTheRule) {
  for (const char* procedure : {"", "2"}) {
    SCOPED_TRACE(procedure);
    Company c;
    c.payroll.policy["RetSemPm1Ps4"] = "S";
    c.Add("P2", DayNumber(2010, 1, 1), procedure);
    c.Process();
    EXPECT_EQ(c.files.written_employees.size(), 1u);
    EXPECT_EQ(c.w().LOC_PROCEDIMTO2, "2");
  }
}

TEST(Driver, RuleSLineIsWrittenWhateverTheSwitch) {
  Company c;
  c.payroll.policy["RetDebug"] = "0";
  c.payroll.policy["RetDebugEmp"] = "";
  c.payroll.policy["RetSemPm1Ps4"] = "S";
  c.Add("P1", DayNumber(2010, 1, 1), "1");
  c.Process();
  EXPECT_TRUE(
      c.trace.HasLineStartingWith(" Empleado P1 RetSemPm1Ps4 S EMP:Procedimto 1 RetSinActEMP N"));
  EXPECT_TRUE(c.trace.HasLineStartingWith("Calculos no realizados - Revise filtrado "));
}

TEST(Driver, HeadlessTracingAnswersKeepShowing) {
  Company c;
  std::ostringstream log;
  host::HeadlessPlatform platform({}, log);
  c.h.platform = &platform;
  c.r().web = false;
  c.h.glo.SYF_DESTINO = host::Fixed("", 9);
  c.Add("E1", DayNumber(2010, 1, 1));
  c.Add("E2", DayNumber(2010, 1, 1));
  c.Process();
  ASSERT_EQ(platform.messages().size(), 2u);
  EXPECT_EQ(platform.messages()[0], "Sigue Mostrando?: E1 %   10.00");
  EXPECT_EQ(platform.lines().size(), 2u);
}

}  // namespace
}  // namespace srfsn
