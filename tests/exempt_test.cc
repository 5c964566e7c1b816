// The exempt share and the exempt income with its cap in UVT.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/fakes.h"

namespace srfsn {
namespace {

TEST(ExemptShareTest, DefaultShareStaysForTheFollowingEmployees) {
  struct Case {
    const char* id;
    double exn_sem;
    double share;
  };
  const Case cases[] = {{"zero gives 25 %", 0, 0.25},
                        {"negative gives 25 %", -3, 0.25},
                        {"30 % as configured", 30, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testing::RunFixture f;
    // Exn_Sem is a percentage and wPrcExn a fraction: 30 gives 0.3, while 0 or -3 is replaced by
    // 25 and gives 0.25.
    f.h.prf.Exn_Sem = c.exn_sem;
    VerPorcExc(f.r());
    EXPECT_DOUBLE_EQ(f.w().wPrcExn, c.share);
    // The replaced value must be back in the row as 25, so that the next call finds a usable
    // percentage instead of the 0 or -3.
    EXPECT_DOUBLE_EQ(f.h.prf.Exn_Sem, c.share * 100);  // the row held for the run
  }
}

TEST(ExemptShareTest, SharesAroundTheCutOffAreOnlyTraced) {
  testing::RunFixture f;
  f.payroll.policy = {{"Prf:TipExe", "A"}, {"RetExcAnt", "10"}};
  // A value that neither setting would produce, so that it shows whether the first call touched
  // the field.
  f.w().wPrcExn12 = 0.5;
  VerPorcExc(f.r());
  // Without a cut-off date the share before it is not read.
  EXPECT_DOUBLE_EQ(f.w().wPrcExn12, 0.5);
  EXPECT_EQ(f.payroll.policy_calls.size(), 1u);
  EXPECT_EQ(f.w().Prf_TipExe, "A" + Spaces(14));

  // Setting the date makes the second call read RetExcAnt as well: "10" becomes 0.1 in wPrcExn11,
  // and wPrcExn12 takes the current 0.25. The share in use, wPrcExn, stays as it was.
  f.w().PrfFechaCorte = host::DayNumber(2024, 3, 31);
  VerPorcExc(f.r());
  EXPECT_DOUBLE_EQ(f.w().wPrcExn, 0.25);
  EXPECT_DOUBLE_EQ(f.w().wPrcExn11, 0.1);
  EXPECT_DOUBLE_EQ(f.w().wPrcExn12, 0.25);
  // The trace runs on over both calls: the first two entries belong to the first one, the other
  // three to the second.
  const std::vector<std::string> expected = {
      "", " VerPorcExc Prf:Exn_Sem 25 Prf:TipExe A", "", " VerPorcExc Prf:Exn_Sem 25 Prf:TipExe A",
      " VerPorcExc PrfRetExcAnt 0.1 wPrcExn$ 0.25 wPrcExn11$ 0.1 wPrcExn12$ 0.25"};
  EXPECT_EQ(f.trace.lines, expected);
}

TEST(ExemptIncomeTest, ShareOfTheBaseCappedInUvt) {
  // The result is the smaller of base x share and the cap. "2.5" stands for 250 UVT, so 250 x 100
  // = 25000 limits 120000 x 0.25 = 30000. In modes F and FM the cap is multiplied by Denom_1:
  // 24000 x 6 = 144000, which limits the 150000 of a 600000 base.
  struct Case {
    const char* id;
    double base;
    double share;
    std::optional<std::string> cap;  // "RetTopeExn"; nullopt: not configured
    const char* mode;
    double denom_1;
    double expected;
    // False where the base is 0 or less: the procedure then ends before the cap and its closing
    // line, and a negative share passes through, -1000 x 0.25 = -250.
    bool final_line;
  };
  // One UVT is 100: the default cap is 24000 a month.
  const Case cases[] = {
      {"under the default cap", 80000, 0.25, std::nullopt, "No", 6, 20000, true},
      {"default cap of 240 UVT", 100000, 0.25, std::nullopt, "No", 6, 24000, true},
      {"configured 0 is the default", 100000, 0.25, "0", "No", 6, 24000, true},
      {"30 % share", 100000, 0.3, std::nullopt, "No", 6, 24000, true},
      {"30 % under the cap", 50000, 0.3, std::nullopt, "No", 6, 15000, true},
      {"2.5 is 250 UVT", 120000, 0.25, "2.5", "No", 6, 25000, true},
      {"exempt equal to the cap", 100000, 0.25, "2.5", "No", 6, 25000, true},
      {"mode F: six monthly caps", 600000, 0.25, std::nullopt, "F", 6, 144000, true},
      {"mode fm: six monthly caps", 600000, 0.25, std::nullopt, "fm", 6, 144000, true},
      {"mode S keeps one monthly cap", 600000, 0.25, std::nullopt, "S", 6, 24000, true},
      {"mode FA keeps one monthly cap", 600000, 0.25, std::nullopt, "FA", 6, 24000, true},
      {"base 0: no cap", 0, 0.25, std::nullopt, "No", 6, 0, false},
      {"negative base: no cap", -1000, 0.25, std::nullopt, "No", 6, -250, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testing::RunFixture f;
    if (c.cap) f.payroll.policy["RetTopeExn"] = *c.cap;
    f.w().LOC_BASEEXENTO = host::Format(c.base, "n15");
    f.w().wPrcExn = c.share;
    f.w().RetVlrUVT = 100;
    f.w().RteBaseMes = c.mode;
    // Denom_1 is 6 in every row, so the single monthly cap in "No", S and FA comes from the mode
    // and not from a missing divisor.
    f.w().Denom_1 = c.denom_1;
    CalculaSalExc(f.r());
    EXPECT_DOUBLE_EQ(f.w().SalExcento, c.expected);
    EXPECT_EQ(f.trace.HasLineStartingWith(" Fin CalculaSalExc"), c.final_line);
  }
}

TEST(ExemptIncomeTest, BaseIsTheWholeAmountOfItsText) {
  testing::RunFixture f;
  // The base travels as formatted text, so its decimals are lost before the share is taken: 1001 x
  // 0.25 = 250.25, where the unrounded amount would give 250.15.
  f.w().LOC_BASEEXENTO = host::Format(1000.6, "n15");  // shows 1,001
  f.w().wPrcExn = 0.25;
  f.w().RetVlrUVT = 100;
  f.w().RteBaseMes = "No";
  CalculaSalExc(f.r());
  EXPECT_DOUBLE_EQ(f.w().SalExcento, 250.25);
}

TEST(ExemptIncomeTest, TraceLines) {
  testing::RunFixture f;
  f.payroll.policy["RetTopeExn"] = "2.5";
  // Chosen so that share and cap meet: 600000 x 0.25 = 150000, and 250 UVT x 100 x 6 months =
  // 150000. The trace shows each step of the cap, from 250 to 25000 to 150000.
  f.w().LOC_BASEEXENTO = host::Format(600000, "n15");
  f.w().wPrcExn = 0.25;
  f.w().RetVlrUVT = 100;
  f.w().RteBaseMes = "F";
  f.w().Denom_1 = 6;
  CalculaSalExc(f.r());
  const std::vector<std::string> expected = {
      " CalculaSalExc Exento 150000 Base         600,000 % exento 0.25",
      " VerTope RetTopeExn 250 Base         600,000 SalExcento$ 150000",
      " RetTopeExn 25000 PrfTopeExn$ 250 RetVlrUVT 100 RteBaseMes F Denom_1$ 6",
      " CONVERTIDO ANUAL PrfTopeExn 150000",
      " Fin CalculaSalExc Exento Total 150000 Base Exento         600,000 tipo Tope : "
      "RetTpTopeExn  % exento 0.25",
  };
  EXPECT_EQ(f.trace.lines, expected);
  // The yearly amount is traced under the name PrfTopeExn, but the field itself must still hold
  // the cap in UVT, 250.
  EXPECT_DOUBLE_EQ(f.w().PrfTopeExn, 250);
}

}  // namespace
}  // namespace srfsn
