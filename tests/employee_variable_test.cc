// Write-back of the monthly health value into the employee variable: add
// versus update, the key cut to 20 characters, the refusals and the failed
// writes that are always reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/text.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/fakes.h"

namespace srfsn {
namespace {

// The state DED_SAL leaves before the write-back: a monthly value of 50.
struct WriteBack : testing::RunFixture {
  // Common starting point that the tests alter before calling ACTUALIZA_VARI. With RteBaseMes "No"
  // the 50 is stored as it stands; Denom_3 only comes into play once a test switches to mode F or
  // FM.
  WriteBack() {
    h.emp.EMPLEADO = "E100";
    h.emp.Dato_EMV = "CC100";
    w().wDedsld = 50;
    w().Denom_3 = 12;
    w().RteBaseMes = "No";
    // The code is held at a width of 35, but the tests find the row under plain "SALUDOBL": the
    // padding must not reach the key, although the start and end trace lines still print it.
    w().Prf_VaribSldObl = host::Fixed("SALUDOBL", 35);
    w().RetSinActEMP = "N";
    // Both fields are set because either one can refuse the write: NothingIsWritten has a case
    // with "N" in RetSinActEMP and "S" here.
    w().RetSinActEMPOrg = "N   ";
  }
  // Looks up a row of E100, the employee set in the constructor, and gives null when there is
  // none. The pointer reaches into files.emv_rows, so it holds only while that row stays there.
  const host::EmvRecord* Emv(const std::string& variable) {
    auto it = files.emv_rows.find({"E100", variable});
    return it == files.emv_rows.end() ? nullptr : &it->second;
  }
};

TEST(EmployeeVariable, AddsARowTheFirstTime) {
  WriteBack f;
  // Twenty-six letters go in so that the cut shows: the new row must carry A to T, the first 20.
  f.h.emp.Dato_EMV = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ACTUALIZA_VARI(f.r());
  const host::EmvRecord* row = f.Emv("SALUDOBL");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->VALOR, "50");
  EXPECT_EQ(row->Dato_EMP, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(f.files.emv_adds, 1);
  EXPECT_EQ(f.files.emv_puts, 0);
  EXPECT_EQ(f.h.emv.VALOR, "50");  // the buffer holds the row written
  // The whole trace is compared, so order counts: start, add, end. The gap after ERROR is the
  // place of the error text, empty here because the add succeeds;
  // FailedAddShowsTheErrorInTheAddLine has it filled.
  const std::vector<std::string> expected = {
      " INICIA ACTUALIZA_VARI Despues Deduciones Salud 50 Prf:VaribSldObl SALUDOBL"
      "                            RetSinActEMP N",
      " ADD EMPV E100 VALOR SALUD 50 ERROR   RetSinActEMP N",
      " FIN ACTUALIZA_VARI EMPLEADO E100 VALOR SALUD 50 Prf:VaribSldObl SALUDOBL"
      "                            RetSinActEMP N",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST(EmployeeVariable, UpdatesTheExistingRowKeepingItsData) {
  WriteBack f;
  // The stored row says ORIGINAL while the employee holds CC100, so an update that copied the
  // employee's data over the row would be noticed.
  f.files.emv_rows[{"E100", "SALUDOBL"}] = {"E100", "SALUDOBL", "10", "ORIGINAL"};
  // A third has no finite decimal form, which pins how VALOR is turned into text: sixteen
  // decimals, not rounded to a whole amount.
  f.w().wDedsld = 1.0 / 3;
  ACTUALIZA_VARI(f.r());
  const host::EmvRecord* row = f.Emv("SALUDOBL");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->VALOR, "0.3333333333333333");
  EXPECT_EQ(row->Dato_EMP, "ORIGINAL");
  EXPECT_EQ(f.files.emv_adds, 0);
  EXPECT_EQ(f.files.emv_puts, 1);
  EXPECT_TRUE(
      f.trace.HasLineStartingWith(" PUT EMPV E100 VALOR SALUD 0.3333333333333333 RetSinActEMP N"));
  EXPECT_FALSE(f.trace.HasLineStartingWith(" ADD EMPV"));
}

TEST(EmployeeVariable, SecondRunUpdatesTheRowTheFirstCreated) {
  WriteBack f;
  ACTUALIZA_VARI(f.r());
  // Changed between the runs to tell the two writes apart: VALOR must move from 50 to 70, while
  // Dato_EMP must stay at the CC100 of the first run.
  f.h.emp.Dato_EMV = "OTHER";
  f.w().wDedsld = 70;
  ACTUALIZA_VARI(f.r());
  ASSERT_EQ(f.files.emv_rows.size(), 1u);
  EXPECT_EQ(f.Emv("SALUDOBL")->VALOR, "70");
  EXPECT_EQ(f.Emv("SALUDOBL")->Dato_EMP, "CC100");
  EXPECT_EQ(f.files.emv_adds, 1);
  EXPECT_EQ(f.files.emv_puts, 1);
}

TEST(EmployeeVariable, VariableCodeIsCutToTwentyForTheKey) {
  WriteBack f;
  // This code has 25 characters and loses "NSUAL" in the key. Two codes that agree in their first
  // 20 characters would therefore share one row.
  f.w().Prf_VaribSldObl = host::Fixed("SALUD_OBLIGATORIA_MENSUAL", 35);
  ACTUALIZA_VARI(f.r());
  ASSERT_NE(f.Emv("SALUD_OBLIGATORIA_ME"), nullptr);
  EXPECT_EQ(f.Emv("SALUD_OBLIGATORIA_ME")->VARIABLE, "SALUD_OBLIGATORIA_ME");
}

TEST(EmployeeVariable, NothingIsWritten) {
  struct Case {
    const char* id;
    std::string code;
    std::string sin_act, sin_act_org;
    bool refused_line;
  };
  // A blank code ends the run quietly after the start line, while a refusal adds a line of its
  // own. In the last case only RetSinActEMPOrg still holds the S, and that is enough to refuse.
  const std::vector<Case> cases = {
      {"code configured blank", Spaces(35), "N", "N   ", false},
      {"RetSinActEMP S", "SALUDOBL", "S", "S   ", true},
      {"RetSinActEMP s", "SALUDOBL", "s", "s   ", true},
      {"policy S replaced by the procedure checks", "SALUDOBL", "N", "S   ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    WriteBack f;
    f.w().Prf_VaribSldObl = host::Fixed(c.code, 35);
    f.w().RetSinActEMP = c.sin_act;
    f.w().RetSinActEMPOrg = c.sin_act_org;
    ACTUALIZA_VARI(f.r());
    EXPECT_TRUE(f.files.emv_rows.empty());
    EXPECT_EQ(f.files.emv_adds + f.files.emv_puts, 0);
    // An assertion that stops the test, because the checks below index the lines and would read
    // past the end of a shorter trace.
    ASSERT_EQ(f.trace.lines.size(), c.refused_line ? 2u : 1u);
    EXPECT_EQ(f.trace.lines[0].rfind(" INICIA ACTUALIZA_VARI", 0), 0u);
    if (c.refused_line) {
      // The message ends with RetSinActEMP, not with the field that caused the refusal: in the
      // last case it prints N although the S is in RetSinActEMPOrg.
      EXPECT_EQ(f.trace.lines[1],
                " No graba Variable de empleado para Salud porque no es permitido actualizar "
                "RetSinActEMP " +
                    c.sin_act);
    }
  }
}

// The two fields differ in their case rule: a small s refuses in RetSinActEMP, as NothingIsWritten
// shows, but not when it stands only in RetSinActEMPOrg.
TEST(EmployeeVariable, PolicyLowerCaseSDoesNotRefuseOnceReplaced) {
  WriteBack f;
  f.w().RetSinActEMP = "N";
  f.w().RetSinActEMPOrg = "s   ";
  ACTUALIZA_VARI(f.r());
  EXPECT_NE(f.Emv("SALUDOBL"), nullptr);
}

// "No" is taken as a code like another and becomes the key of a row; only the blank code of
// NothingIsWritten stops the write for lack of a code.
TEST(EmployeeVariable, UnconfiguredCodeWritesUnderNo) {
  WriteBack f;
  f.w().Prf_VaribSldObl = host::Fixed("No", 35);
  ACTUALIZA_VARI(f.r());
  EXPECT_NE(f.Emv("No"), nullptr);
}

TEST(EmployeeVariable, ModesFAndFMStoreTheMonthlyValue) {
  for (const char* mode : {"F", "fm"}) {
    SCOPED_TRACE(mode);
    WriteBack f;
    f.w().RteBaseMes = mode;
    // In these modes the stored value is wDedsld divided by Denom_3: 600 / 12 = 50. The quotient
    // goes to wDedsldEMV and wDedsld must keep its 600.
    f.w().wDedsld = 600;
    ACTUALIZA_VARI(f.r());
    EXPECT_EQ(f.w().wDedsld, 600);
    EXPECT_EQ(f.w().wDedsldEMV, 50);
    ASSERT_NE(f.Emv("SALUDOBL"), nullptr);
    EXPECT_EQ(f.Emv("SALUDOBL")->VALOR, "50");
    EXPECT_TRUE(f.trace.HasLineStartingWith(" wDedsldEMV$ 50 wDedsldEMV$ 50 Denom_3$ 12"));
  }
}

TEST(EmployeeVariable, ModeFWithoutDivisorThree) {
  WriteBack f;
  f.w().RteBaseMes = "F";
  f.w().wDedsld = 600;
  // The same 600 as above, now with nothing to divide by: the call must leave its mark in ERR and
  // end without a row, rather than store an undivided or infinite value.
  f.w().Denom_3 = 0;
  ACTUALIZA_VARI(f.r());
  EXPECT_EQ(f.w().ERR, ErrMark::BadDivisor);
  EXPECT_TRUE(f.files.emv_rows.empty());
}

TEST(EmployeeVariable, FailedWritesAreReportedWhateverTheSwitch) {
  struct Case {
    const char* id;
    bool existing;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"add", false, " en add ERROR Error de base de datos EMV 91 fallo simulado"},
      {"update", true, " en Put ERROR Error de base de datos EMV 91 fallo simulado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    WriteBack f;
    // A row already in place steers the call to the update; without it the same call adds. That is
    // how one loop reaches both failure messages.
    if (c.existing) f.files.emv_rows[{"E100", "SALUDOBL"}] = {"E100", "SALUDOBL", "10", "X"};
    f.files.fail_emv_writes = true;
    f.w().trace = 0;
    ACTUALIZA_VARI(f.r());
    // Equality with a single line proves two things at once: with the switch at 0 the start, write
    // and end lines disappear, and the failure line does not.
    EXPECT_EQ(f.trace.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(f.w().ERR, ErrMark::None);  // the computation goes on
  }
}

TEST(EmployeeVariable, FailedAddShowsTheErrorInTheAddLine) {
  WriteBack f;
  f.files.fail_emv_writes = true;
  // Here the trace switch keeps the fixture's setting, so the failure appears twice: in its own
  // line with the number 91, and in the ADD line without it. The end line shows that the procedure
  // runs to its end after a failed add.
  ACTUALIZA_VARI(f.r());
  EXPECT_TRUE(f.trace.HasLineStartingWith(" en add ERROR Error de base de datos EMV 91"));
  EXPECT_TRUE(f.trace.HasLineStartingWith(
      " ADD EMPV E100 VALOR SALUD 50 ERROR Error de base de datos EMV RetSinActEMP N"));
  EXPECT_TRUE(f.trace.HasLineStartingWith(" FIN ACTUALIZA_VARI"));
}

}  // namespace
}  // namespace srfsn
