// Tax-table step: the monthly base in UVT rounded to cents, the row that
// covers it, the tax in UVT and the new percentage as the report holds it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/picture.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/fakes.h"

namespace srfsn {
namespace {

using Row = testing::FakePayroll::TaxRow;

// Starts with leftovers of an earlier calculation. Impuesto 42 marks the tax field, so a case that
// ends with 42 shows that no row was found and the field was left alone; 12.345 must come out as
// the previous rate, 12.35.
struct TaxRun : testing::RunFixture {
  TaxRun() {
    h.emp.EMPLEADO = "E100";
    h.emp.Porc_Rfte = 12.345;
    h.prf.Clase_TImp = "T1";
    w().Impuesto = 42;  // the previous employee's tax
  }
  // The step takes its base from the report's text field, so the amount goes through the
  // whole-unit picture first and wBaseconvertir must read back the same amount.
  void Base(double whole_units) { w().RPT_BASE_GRAV = host::Format(whole_units, pic::kWhole15); }
};

TEST(TaxTable, PercentageFromTheRowCoveringTheBase) {
  struct Case {
    const char* id;
    double base, uvt;
    std::vector<Row> table;
    double base_uvt;
    std::int32_t found;
    double tax, rate;
    const char* rfte_act;
    const char* rpt_base;
  };
  // Covers 95 UVT and up, with no upper limit. 768 / 2 = 384 falls in it: (384 - 300) x 30% + 60 =
  // 85.2 UVT of tax, and 85.2 / 384 x 100 = 22.1875. 150 / 2 = 75 lies below it.
  const std::vector<Row> main_row = {{95, std::nullopt, 30, 300, 60}};
  // A base of 0 still finds the row from 0 and takes its addition of 5 as tax, but the rate is 0
  // because there is no base to divide by. With UVT 0 as well, 0 / 0 counts as 0 and is no error.
  const std::vector<Case> cases = {
      {"rate 30, discount 300, addition 60", 768, 2, main_row, 384, 1, 85.2, 22.1875, "  22.19",
       "        384.00"},
      {"row of rate 0", 150, 2, {{0, 95, 0, 0, 0}}, 75, 1, 0, 0, "   0.00", "         75.00"},
      {"no row covers the base", 150, 2, main_row, 75, 0, 42, 0, "   0.00", "         75.00"},
      {"base 0 on the first row",
       0,
       2,
       {{0, 95, 10, 0, 5}},
       0,
       1,
       5,
       0,
       "   0.00",
       "              "},
      {"UVT 0 with a base of 0",
       0,
       0,
       {{0, 95, 10, 0, 5}},
       0,
       1,
       5,
       0,
       "   0.00",
       "              "},
      {"base rounded to cents", 1000, 3, {}, 333.33, 0, 42, 0, "   0.00", "        333.33"},
      {"half a cent rounds away from zero", 1, 8, {}, 0.13, 0, 42, 0, "   0.00", "          0.13"},
      {"negative base", -1000, 3, {}, -333.33, 0, 42, 0, "   0.00", "       -333.33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TaxRun f;
    f.Base(c.base);
    f.w().RetVlrUVT = c.uvt;
    f.payroll.table = c.table;
    Ubica_RFT(f.r());
    EXPECT_EQ(f.w().ERR, ErrMark::None);
    EXPECT_EQ(f.w().wBaseconvertir, c.base);
    EXPECT_EQ(f.w().BaseTabla, c.base_uvt);
    // The lookup must be made once and with the rounded base, 333.33 for 1000 / 3. The size is
    // asserted first because the next line indexes the vector.
    ASSERT_EQ(f.payroll.tabimp_bases.size(), 1u);
    EXPECT_EQ(f.payroll.tabimp_bases[0], c.base_uvt);
    EXPECT_EQ(f.w().w_TImp, c.found);
    EXPECT_DOUBLE_EQ(f.w().Impuesto, c.tax);
    EXPECT_DOUBLE_EQ(f.w().Tarifa, c.rate);
    EXPECT_EQ(f.w().RPT_RFTE_ACT, c.rfte_act);
    EXPECT_EQ(f.w().RPT_BASE, c.rpt_base);
    EXPECT_EQ(f.w().RPT_RFTE_ANT, "  12.35");
  }
}

TEST(TaxTable, TracesTheLookupAndTheResult) {
  TaxRun f;
  f.Base(768);
  f.w().RetVlrUVT = 2;
  f.payroll.table = {{95, std::nullopt, 30, 300, 60}};
  Ubica_RFT(f.r());
  const std::vector<std::string> expected = {
      " Base de Tabla 384 wBaseconvertir$  768 w_TImp#  1 PRF:Clase_TImp T1 VlrUVT 2",
      " Base de Tabla 384 Tasa Marginal  0.3 Descuento UVT  300 Adicion UVT 60 Impuesto$ 85.2 "
      "Tarifa 22.1875 VlrUVT 2",
      " Ubica_RFT % Retencion    22.19 tasa marginal Variable 1 Tabla 30 el descuento de UVT "
      "Variable 2 Tabla 300 las UVT a adicionar Variable 3 Tabla 60 Impuesto$ 85.2 RPT:Base "
      "        384.00",
  };
  EXPECT_EQ(f.trace.lines, expected);
}

TEST(TaxTable, NoRowShowsWhatTheTableRecordHolds) {
  TaxRun f;
  f.Base(150);
  f.w().RetVlrUVT = 2;
  // With no row found, the trace line of the calculation is left out and the closing line prints
  // these record values beside the untouched tax.
  f.h.tim = {19, 95, 0};  // left by the previous lookup
  Ubica_RFT(f.r());
  EXPECT_EQ(f.trace.lines.size(), 2u);
  EXPECT_EQ(f.trace.lines.back(),
            " Ubica_RFT % Retencion     0.00 tasa marginal Variable 1 Tabla 19 el descuento de UVT "
            "Variable 2 Tabla 95 las UVT a adicionar Variable 3 Tabla 0 Impuesto$ 42 RPT:Base "
            "         75.00");
}

TEST(TaxTable, UvtThatCannotDivideTheBase) {
  for (double uvt : {0.0, -3.0}) {
    SCOPED_TRACE(uvt);
    TaxRun f;
    f.Base(768);
    f.w().RetVlrUVT = uvt;
    // This row covers 768 at a usable UVT, so the error comes from the divisor: 0 and a negative
    // UVT are both refused before the lookup is made.
    f.payroll.table = {{0, std::nullopt, 30, 0, 0}};
    Ubica_RFT(f.r());
    EXPECT_EQ(f.w().ERR, ErrMark::BadDivisor);
    EXPECT_TRUE(f.payroll.tabimp_bases.empty());
    EXPECT_TRUE(f.trace.HasLineContaining("Divisor no valido RetVlrUVT"));
    EXPECT_FALSE(f.trace.HasLineStartingWith(" Ubica_RFT"));
    EXPECT_EQ(f.w().RPT_RFTE_ACT, "   0.00");
    EXPECT_EQ(f.w().Tarifa, 0);
  }
}

TEST(TaxTable, LookupResetsTheRowValues) {
  TaxRun f;
  f.Base(150);
  f.w().RetVlrUVT = 2;
  f.w().TasaMarginal = 0.33;
  f.w().DescuentoUVT = 95;
  f.w().AdicionUVT = 7;
  f.w().Tarifa = 18;
  // The table is empty, so the zeros below come from the step's own reset and not from a row;
  // without it the earlier 33% and 18 would carry over.
  Ubica_RFT(f.r());
  EXPECT_EQ(f.w().TasaMarginal, 0);
  EXPECT_EQ(f.w().DescuentoUVT, 0);
  EXPECT_EQ(f.w().AdicionUVT, 0);
  EXPECT_EQ(f.w().Tarifa, 0);
}

}  // namespace
}  // namespace srfsn
