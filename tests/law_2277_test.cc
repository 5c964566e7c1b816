// The law in force since 2023 as a policy option: months of service and
// yearly caps, the voluntary pension and AFC contributions with their caps,
// the 25 % exempt income capped in UVT a year, the global limit and the
// order in which an excess is taken back, and what a run reads and computes
// with the option on and off.
#include "bases/law_2277.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bases/bases.h"
#include "divisors/divisors.h"
#include "fakes.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "processing/driver.h"
#include "processing/policy.h"
#include "processing/steps.h"
#include "tax/tax.h"
#include "tests/host_process.h"

namespace srfsn {
namespace {

using host::DayNumber;

// The calendar year 2026 as day numbers, the window of most cases below; both ends belong to it.
const std::int32_t kJan1 = DayNumber(2026, 1, 1);
const std::int32_t kDec31 = DayNumber(2026, 12, 31);

// One UVT is 1,200: 790 UVT a year are 79,000 a month, 3800 UVT 380,000 and
// 1340 UVT 134,000.
struct LawFixture : testing::RunFixture {
  // Sets up a run directly in its working fields, past the policy reading, so a single step can be
  // called alone. A UVT of 1,200 makes one UVT a year worth 100 a month (1,200 / 12), so a monthly
  // cap is its UVT figure times 100. The mode "No" works in monthly figures, and the hire date
  // lies well before the window, which gives twelve months of service unless a test changes it.
  LawFixture() {
    Working& ww = w();
    ww.RetLeyVigente = "2277";
    ww.RetVlrUVT = 1200;
    ww.RteBaseMes = "No";
    ww.F_I = kJan1;
    ww.LOC_F_FIN = kDec31;
    ww.Denom_1 = ww.Denom_2 = 12;
    h.emp.EMPLEADO = "E1";
    h.emp.F_ANTIGUEDAD = DayNumber(2010, 1, 1);
  }
};

// Service runs from the later of the window's start and the hire date to the window's end, in
// months of 30 days.
TEST(Law2277, MonthsOfServiceInTheWindow) {
  struct Row {
    const char* id;
    std::int32_t start, hired, end;
    double months;
  };
  // Hired on 16 July: 15 days of July and five whole months are 165 days, and 165 / 30 is 5.5.
  // Hired on 30 December: one day, 1/30. The 31st adds nothing, so a window that ends on 31
  // December gives 6 months from 1 July and 0 from its own last day. A hire date of 0 counts as
  // unset and gives the whole window, and one after the window gives 0 instead of a negative
  // number.
  const Row rows[] = {
      {"hired before the window", kJan1, DayNumber(2010, 1, 1), kDec31, 12},
      {"December to November", DayNumber(2025, 12, 1), DayNumber(2015, 3, 2),
       DayNumber(2026, 11, 30), 12},
      {"hired on the first of July", kJan1, DayNumber(2026, 7, 1), kDec31, 6},
      {"hired in the middle of July", kJan1, DayNumber(2026, 7, 16), kDec31, 5.5},
      {"hired on the 30th of the last month", kJan1, DayNumber(2026, 12, 30), kDec31, 1.0 / 30},
      {"hired on the 31st: a day the 360-day year does not count", kJan1, kDec31, kDec31, 0},
      {"hired after the window", kJan1, DayNumber(2027, 1, 5), kDec31, 0},
      {"unset hire date", kJan1, 0, kDec31, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_DOUBLE_EQ(law2277::MonthsOfService(row.start, row.hired, row.end), row.months);
  }
}

TEST(Law2277, YearlyCapIsATwelfthOrTheMonthsOfServiceNotTheDivisor) {
  struct Row {
    const char* mode;
    std::int32_t hired;
    double cap;  // of 790 UVT a year
    double months;
  };
  // In the monthly modes the cap is a twelfth of the year, 790 * 1,200 / 12 = 79,000, and the
  // months are 1 even for someone hired in July. The window modes multiply that twelfth by the
  // months of service: 12 give 948,000, and 6 give 474,000. A mode in small letters counts like
  // the one in capitals.
  const Row rows[] = {
      {"No", DayNumber(2010, 1, 1), 79000, 1},
      {"S", DayNumber(2010, 1, 1), 79000, 1},
      {"fa", DayNumber(2026, 7, 1), 79000, 1},
      // Twelve months of service under a divisor of 13: twelve monthly caps.
      {"F", DayNumber(2010, 1, 1), 948000, 12},
      {"FM", DayNumber(2026, 7, 1), 474000, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    LawFixture f;
    f.w().RteBaseMes = row.mode;
    // A divisor other than 12 exposes a cap that uses it: thirteen monthly caps would be 1,027,000
    // and not 948,000.
    f.w().Denom_1 = f.w().Denom_2 = 13;
    f.h.emp.F_ANTIGUEDAD = row.hired;
    EXPECT_DOUBLE_EQ(law2277::YearlyCap(f.r(), 790), row.cap);
    // YearlyCap leaves the months it used in this field, so it is read after the call.
    EXPECT_DOUBLE_EQ(f.w().MesesServicio, row.months);
  }
}

TEST(Law2277, VoluntaryContributionsCappedByShareAndUvt) {
  struct Row {
    const char* id;
    const char* mode;
    double income;   // LOC:BASEVLR at the step
    double accrued;  // window total of the grouping
    std::optional<std::string> pct, uvt;
    double expected;
  };
  // Monthly income 2,000,000: 30 % is 600,000; 3800 UVT a year 380,000.
  const Row rows[] = {
      {"below both caps", "No", 2000000, 2400000, {}, {}, 200000},
      {"at the share", "No", 2000000, 2400000, "10", {}, 200000},
      {"above the share", "No", 2000000, 3000000, "10", {}, 200000},
      {"share 0 is 30 %", "No", 2000000, 9600000, "0", "100000", 600000},
      {"at the UVT cap", "No", 2000000, 4560000, {}, {}, 380000},
      {"above the UVT cap", "No", 2000000, 6000000, {}, {}, 380000},
      {"configured UVT cap", "No", 2000000, 2400000, {}, "1200", 120000},
      {"nothing accrued", "No", 2000000, -5000, {}, {}, 0},
      // Window totals: the share of the window's income and twelve months of
      // the UVT cap, with a divisor of 12 or any other.
      {"mode F keeps the window total", "F", 24000000, 6000000, {}, {}, 4560000},
      {"mode FM under the share", "FM", 24000000, 3000000, {}, {}, 3000000},
  };
  // The deduction is the least of three figures: what was accrued, the share of the income and the
  // UVT cap. In the monthly modes the accrued total is divided first. "Above the share" has
  // 3,000,000 / 12 = 250,000 accrued against 10 % of 2,000,000, so 200,000 stays. In mode F
  // nothing is divided: 6,000,000 stands against 30 % of 24,000,000 = 7,200,000 and 3800 * 1,200 =
  // 4,560,000, and the last one wins.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    LawFixture f;
    f.w().RteBaseMes = row.mode;
    f.w().LOC_BASEVLR = row.income;
    // Starts from an amount already present, so that adding to the field can be told from
    // overwriting it. The field holds formatted text and is written and read with the same
    // picture.
    f.w().RPT_BASEDED = host::Format(100000, pic::kWindow);
    f.payroll.policy["RetAgrupAFC"] = "AFC";
    // An empty optional leaves the policy unconfigured, which is a different path from a
    // configured "0"; both must lead to the default.
    if (row.pct) f.payroll.policy["RetTopeAFCPct"] = *row.pct;
    if (row.uvt) f.payroll.policy["RetTopeAFCUVT"] = *row.uvt;
    // The total is filed under the grouping and the exact window, so the case also depends on the
    // step asking for those dates.
    f.payroll.sums = {{{"AFC", kJan1, kDec31}, row.accrued}};
    calculaAportesVoluntarios(f.r());
    // A negative total gives 0, not a negative deduction that would raise the taxable income.
    EXPECT_DOUBLE_EQ(f.w().wDedAFC, row.expected);
    EXPECT_EQ(f.w().ERR, ErrMark::None);
    // The window total of pension and AFC holds the AFC accrued.
    EXPECT_DOUBLE_EQ(host::Deformat(f.w().RPT_BASEDED, pic::kWindow),
                     100000 + std::max(row.accrued, 0.0));
  }
}

// AVC: their own caps, 25 % of the labour income and 2500 UVT a year
// (250,000 a month at a UVT of 1,200).
TEST(Law2277, AvcCappedByTheirOwnShareAndUvt) {
  struct Row {
    const char* id;
    const char* mode;
    const char* grouping;  // "RetAgrupAVC"
    double income;         // LOC:BASEVLR at the step
    double accrued;        // window total of the grouping
    double expected;
  };
  // The same three-way minimum with caps of its own. Above 25 %: 3,600,000 / 12 = 300,000 against
  // a quarter of 800,000, so 200,000. Above the UVT cap: 400,000 accrued and 500,000 of share
  // against 250,000. Mode F: 6,000,000 accrued, 6,000,000 of share and 2500 * 1,200 = 3,000,000 of
  // cap.
  const Row rows[] = {
      {"below both caps", "No", "AVC", 2000000, 2400000, 200000},
      {"above 25 % of the income", "No", "AVC", 800000, 3600000, 200000},
      {"above 2500 UVT a year", "No", "AVC", 2000000, 4800000, 250000},
      {"mode F: twelve months of the UVT cap", "F", "AVC", 24000000, 6000000, 3000000},
      {"no grouping: none", "No", "", 2000000, 2400000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    LawFixture f;
    f.w().RteBaseMes = row.mode;
    f.w().LOC_BASEVLR = row.income;
    // An empty name leaves the policy unset. The accrued total is supplied all the same, so the 0
    // expected there comes from the absent grouping and not from absent money.
    if (*row.grouping) f.payroll.policy["RetAgrupAVC"] = row.grouping;
    f.payroll.sums = {{{"AVC", kJan1, kDec31}, row.accrued}};
    calculaAportesAVC(f.r());
    EXPECT_DOUBLE_EQ(f.w().wDedAVC, row.expected);
    EXPECT_EQ(f.w().ERR, ErrMark::None);
  }
}

TEST(Law2277, VoluntaryContributionsWithoutGroupingAreNone) {
  LawFixture f;
  // A value left from earlier, which the step must clear even when it has nothing to compute.
  f.w().wDedAFC = 5;
  // A total stands ready under the name "No", so the 0 is not for want of money; the empty call
  // list below shows that no total was asked for at all.
  f.payroll.default_sum["No"] = 1000;
  calculaAportesVoluntarios(f.r());
  EXPECT_EQ(f.w().wDedAFC, 0);
  EXPECT_TRUE(f.payroll.salpro_calls.empty());
  // Both caps still get their defaults although no grouping uses them.
  EXPECT_EQ(f.w().RetTopeAFCPct, 30);
  EXPECT_EQ(f.w().RetTopeAFCUVT, 3800);
}

TEST(Law2277, VoluntaryContributionsWithAnUnusableDivisorStopTheEmployee) {
  LawFixture f;
  // The monthly mode divides the accrued total by this field. Zero must mark the employee with an
  // error and name the field in the trace, in place of dividing.
  f.w().Denom_2 = 0;
  f.payroll.policy["RetAgrupAFC"] = "AFC";
  f.payroll.default_sum["AFC"] = 1000;
  calculaAportesVoluntarios(f.r());
  EXPECT_EQ(f.w().ERR, ErrMark::BadDivisor);
  EXPECT_TRUE(f.trace.HasLineContaining("Denom_2"));
}

TEST(Law2277, ExemptIncomeCappedInUvtAYear) {
  struct Row {
    const char* id;
    const char* mode;
    double base;
    std::optional<std::string> uvt;  // "RetTopeExnUVT"
    double expected;
    bool final_line;
  };
  // A quarter of the base against 790 UVT. Below: 200,000 gives 50,000. At the cap: 316,000 gives
  // exactly 79,000. Above: 400,000 gives 100,000, cut to 79,000, or to 39,500 with 395 UVT. Mode
  // F: 4,000,000 gives 1,000,000, cut to 790 * 1,200 = 948,000. With a base of 0 there is nothing
  // to cap, and the step ends without its closing trace line.
  const Row rows[] = {
      {"below the cap", "No", 200000, {}, 50000, true},
      {"at the cap", "No", 316000, {}, 79000, true},
      {"above the cap", "No", 400000, {}, 79000, true},
      {"configured 0 is 790", "No", 400000, "0", 79000, true},
      {"configured 395", "No", 400000, "395", 39500, true},
      {"mode S: a twelfth", "S", 400000, {}, 79000, true},
      {"mode F: twelve months, not thirteen", "F", 4000000, {}, 948000, true},
      {"base 0: no cap", "No", 0, {}, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    LawFixture f;
    f.w().RteBaseMes = row.mode;
    f.w().Denom_1 = 13;
    // The exempt share as a fraction, not as a percentage: 0.25 is 25 %.
    f.w().wPrcExn = 0.25;
    f.w().LOC_BASEEXENTO = host::Format(row.base, pic::kWhole15);
    // The cap of the earlier rules is not read under the law.
    f.payroll.policy["RetTopeExn"] = "0.01";
    if (row.uvt) f.payroll.policy["RetTopeExnUVT"] = *row.uvt;
    CalculaSalExc(f.r());
    EXPECT_DOUBLE_EQ(f.w().SalExcento, row.expected);
    // One policy read and no more, also for a base of 0. The size is asserted first because the
    // next line indexes the list.
    ASSERT_EQ(f.payroll.policy_calls.size(), 1u);
    EXPECT_EQ(f.payroll.policy_calls[0].key, "RetTopeExnUVT");
    EXPECT_EQ(f.trace.HasLineStartingWith(" Fin CalculaSalExc"), row.final_line);
  }
}

TEST(Law2277, GlobalLimitTakesTheExcessInOrder) {
  // The fields stand in the order in which the limit takes from them, exempt income first and
  // housing last.
  struct Amounts {
    double exempt, afc, dependents, prepaid, housing;
  };
  struct Row {
    const char* id;
    const char* mode;
    double income, mandatory, health;
    std::optional<std::string> pct, uvt;
    Amounts before, after;
    double limit;
  };
  // Monthly: 1340 UVT a year are 134,000; 40 % of 1,000,000 is 400,000.
  const Amounts kSmall = {50000, 30000, 20000, 10000, 4000};  // 114,000
  // The limit is the lesser of the share of the net income and the UVT cap; what the five amounts
  // exceed it by is taken from them in turn, each down to 0 before the next is touched. "Then from
  // the AFC": they add up to 194,000, which is 60,000 over 134,000; the exempt income gives its
  // 50,000 and the AFC 10,000 of its 30,000. A negative amount counts in the sum with its sign:
  // -5,000 and 160,000 are 155,000, so 21,000 is taken and all of it from the AFC, which keeps
  // 9,000.
  const Row rows[] = {
      {"under the limit", "No", 1000000, 0, 0, {}, {}, kSmall, kSmall, 134000},
      {"exactly at the limit",
       "No",
       1000000,
       0,
       0,
       {},
       {},
       {50000, 30000, 20000, 10000, 24000},
       {50000, 30000, 20000, 10000, 24000},
       134000},
      {"from the exempt income",
       "No",
       1000000,
       0,
       0,
       {},
       {},
       {50000, 30000, 20000, 10000, 44000},
       {30000, 30000, 20000, 10000, 44000},
       134000},
      {"then from the AFC",
       "No",
       1000000,
       0,
       0,
       {},
       {},
       {50000, 30000, 20000, 10000, 84000},
       {0, 20000, 20000, 10000, 84000},
       134000},
      {"then from dependents",
       "No",
       1000000,
       0,
       0,
       {},
       {},
       {50000, 30000, 20000, 10000, 114000},
       {0, 0, 10000, 10000, 114000},
       134000},
      {"then prepaid health and housing",
       "No",
       1000000,
       0,
       0,
       {},
       {},
       {50000, 30000, 20000, 10000, 200000},
       {0, 0, 0, 0, 134000},
       134000},
      {"a negative exempt income is not taken from",
       "No",
       1000000,
       0,
       0,
       {},
       {},
       {-5000, 30000, 20000, 10000, 100000},
       {-5000, 9000, 20000, 10000, 100000},
       134000},
      // 40 % of (300,000 - 20,000 - 30,000) = 100,000, less than the UVT.
      {"the share is the lesser",
       "No",
       300000,
       20000,
       30000,
       {},
       {},
       kSmall,
       {36000, 30000, 20000, 10000, 4000},
       100000},
      {"configured share and UVT",
       "No",
       1000000,
       0,
       0,
       "10",
       "600",
       kSmall,
       {0, 26000, 20000, 10000, 4000},
       60000},
      // Window totals, twelve months of service under a divisor of 13: the
      // limit is 1,608,000, not 1,742,000.
      {"mode F counts the months of service",
       "F",
       12000000,
       0,
       0,
       {},
       {},
       {1000000, 500000, 200000, 0, 0},
       {908000, 500000, 200000, 0, 0},
       1608000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    LawFixture f;
    Working& w = f.w();
    w.RteBaseMes = row.mode;
    // Thirteen in both divisors, so a limit derived from a divisor and not from the months of
    // service gives a wrong figure in mode F.
    w.Denom_1 = w.Denom_2 = 13;
    w.LOC_BASEVLR = row.income;
    // Mandatory pension and health lower the income that the share is taken of, but they are not
    // among the amounts the limit cuts.
    w.wDedObl = row.mandatory;
    w.wDedsld = row.health;
    if (row.pct) f.payroll.policy["RetTopeGlobalPct"] = *row.pct;
    if (row.uvt) f.payroll.policy["RetTopeGlobalUVT"] = *row.uvt;
    w.SalExcento = row.before.exempt;
    w.wDedAFC = row.before.afc;
    w.DedDep = row.before.dependents;
    w.DedSld = row.before.prepaid;
    w.DedViv = row.before.housing;
    // Changes the five amounts in place, so what was set above is the input and the same fields
    // hold the result.
    TopeGlobalDeducciones(f.r());
    EXPECT_DOUBLE_EQ(w.TopeGlobal, row.limit);
    EXPECT_DOUBLE_EQ(w.SalExcento, row.after.exempt);
    EXPECT_DOUBLE_EQ(w.wDedAFC, row.after.afc);
    EXPECT_DOUBLE_EQ(w.DedDep, row.after.dependents);
    EXPECT_DOUBLE_EQ(w.DedSld, row.after.prepaid);
    EXPECT_DOUBLE_EQ(w.DedViv, row.after.housing);
  }
}

TEST(Law2277, CapsOutOfRangeLeaveTheEmployeeUncomputed) {
  struct Row {
    const char* key;
    void (*step)(srfsn::Run&);
  };
  // Each key goes with the step that reads it, since a step does not notice a bad value in a
  // policy of another step.
  const Row rows[] = {{"RetTopeAFCPct", calculaAportesVoluntarios},
                      {"RetTopeAFCUVT", calculaAportesVoluntarios},
                      {"RetTopeExnUVT", CalculaSalExc},
                      {"RetTopeGlobalPct", TopeGlobalDeducciones},
                      {"RetTopeGlobalUVT", TopeGlobalDeducciones}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    LawFixture f;
    // With the trace off, the line that reports the employee as not computed must still be
    // written.
    f.w().trace = 0;
    // Nonzero income, base and contributions let each step get as far as its cap; with a base of
    // 0, for one, the exempt income would not be capped at all.
    f.w().LOC_BASEVLR = 2000000;
    f.w().LOC_BASEEXENTO = host::Format(400000, pic::kWhole15);
    f.payroll.policy["RetAgrupAFC"] = "AFC";
    f.payroll.default_sum["AFC"] = 1200000;
    // Read as the largest number there is: its amount is not finite.
    f.payroll.policy[row.key] = std::string(400, '9');
    row.step(f.r());
    // An infinite cap would otherwise pass unnoticed, as the lesser of it and a finite amount is
    // just that amount. The step has to mark the employee instead.
    EXPECT_EQ(f.w().ERR, ErrMark::FigureOrData);
    EXPECT_TRUE(f.trace.HasLineStartingWith(" Empleado no calculado ERR# 3 "));
  }
}

TEST(Law2277, NewPolicyValuesGiveTheirDefaults) {
  struct Row {
    const char* text;  // nullptr: not configured
    double pct_afc, uvt_afc, uvt_exn, pct_global, uvt_global;
  };
  // Missing, zero, negative and empty all mean "not configured" and give each cap its own default.
  // The last row puts the same 25.5 in all five, to show that a positive value, fractions
  // included, is kept.
  const Row rows[] = {{nullptr, 30, 3800, 790, 40, 1340},
                      {"0", 30, 3800, 790, 40, 1340},
                      {"-2", 30, 3800, 790, 40, 1340},
                      {"", 30, 3800, 790, 40, 1340},
                      {"25.5", 25.5, 25.5, 25.5, 25.5, 25.5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "not configured");
    // The plain fixture and not LawFixture: the option is unset here, and the defaults must not
    // depend on it.
    testing::RunFixture f;
    if (row.text)
      for (const char* key : {"RetTopeAFCPct", "RetTopeAFCUVT", "RetTopeExnUVT", "RetTopeGlobalPct",
                              "RetTopeGlobalUVT"})
        f.payroll.policy[key] = row.text;
    // Reads a run of consecutive policies, from the first named to the last, so the caps between
    // these two are covered by the one call.
    ReadPolicies(f.r(), Policy::RetLeyVigente, Policy::RetTopeGlobalUVT);
    const Working& w = f.w();
    EXPECT_FALSE(Law2277InForce(f.r()));
    // An unset grouping is four spaces and not an empty string, so code that tests for "no
    // grouping" has to expect blanks.
    EXPECT_EQ(w.RetAgrupAFC, Spaces(4));
    EXPECT_EQ(w.RetTopeAFCPct, row.pct_afc);
    EXPECT_EQ(w.RetTopeAFCUVT, row.uvt_afc);
    EXPECT_EQ(w.RetTopeExnUVT, row.uvt_exn);
    EXPECT_EQ(w.RetTopeGlobalPct, row.pct_global);
    EXPECT_EQ(w.RetTopeGlobalUVT, row.uvt_global);
  }
}

// One employee hired long before the period: 24,000,000 accrued, 960,000
// of mandatory pension and 960,000 of mandatory health over the year,
// 1,200,000 of AFC in its own grouping, 12-month divisors, 25 % exempt, a
// tax table of 10 %, UVT 26,049.
struct OneEmployee : testing::RunFixture {
  // Supplies what a run would read from outside, and leaves the working fields to the processing
  // itself, unlike LawFixture. The tax table has one bracket, from 0 with no upper end, so its
  // rate is the same at any income. The totals are for the year; over 12 they are a monthly income
  // of 2,000,000, pension and health of 80,000 each and an AFC of 100,000.
  OneEmployee() {
    host::Globals& g = h.glo;
    g.F_I = kJan1;
    g.F_F = kDec31;
    g.SYF_ANO = "2026";
    payroll.uvt["2026"] = "26049";
    payroll.table = {{0, std::nullopt, 10, 0, 0}};
    files.prf = host::PrfRecord{"A", 0, 0, 0, 25};
    payroll.policy["RetSemDenB"] = "12";
    payroll.policy["RetSemPen"] = "PEN";
    payroll.policy["PrfAgrup_Cpt_Sl"] = "SLD";
    payroll.policy["RetAgrupAFC"] = "AFC";
    payroll.policy["RetDebugEmp"] = "";
    payroll.default_sum["AG"] = 24000000;
    payroll.default_sum["PEN"] = 960000;
    payroll.default_sum["SLD"] = 960000;
    payroll.default_sum["AFC"] = 1200000;
    host::EmpRecord e;
    e.EMPLEADO = "E1";
    e.Apellidos = "PEREZ";
    e.Nombre = "ANA";
    e.F_ANTIGUEDAD = DayNumber(2010, 1, 1);
    e.Procedimto = "2";
    files.employees.push_back(e);
  }
  // Runs the whole processing of employees, so the order of the steps is tested along with their
  // figures.
  void Process() { EmployeeProcessing(r()); }
  // The keys read, in order, of those that the option changes.
  std::vector<std::string> KeysOfInterest() const {
    // Keys outside this set are dropped, so the tests fix the order of these reads without
    // depending on the many other policies a run asks for. A key read twice appears twice.
    const std::set<std::string> of_interest = {
        "RetSemDenD",  "RetLeyVigente", "RetTopeDedObl",    "Prf:TipExe",
        "RetAgrupAFC", "RetTopeAFCPct", "RetTopeAFCUVT",    "PrfAgrup_Cpt_Sl",
        "RetTopeExn",  "RetTopeExnUVT", "RetTopeGlobalPct", "RetTopeGlobalUVT"};
    std::vector<std::string> keys;
    for (const auto& call : payroll.policy_calls)
      if (of_interest.count(call.key)) keys.push_back(call.key);
    return keys;
  }
};

TEST(Law2277, WithoutTheOptionOnlyTheSwitchIsReadAndTheCapsStay) {
  // The cast gives the list one element type; a bare nullptr beside string literals would not let
  // the compiler deduce it. "2276" shows that another number does not switch the option on.
  for (const char* value : {static_cast<const char*>(nullptr), "No", "2276"}) {
    SCOPED_TRACE(value ? value : "not configured");
    OneEmployee f;
    if (value) f.payroll.policy["RetLeyVigente"] = value;
    // A legal cap of 1 UVT and a 1 % cap both apply under the earlier rules.
    f.payroll.policy["TopDed"] = "1";
    f.payroll.policy["RetTopeDedObl"] = "S";
    // One percent of the monthly income is 20,000, under the 26,049 of one UVT, so this cap is the
    // one seen in the result.
    f.files.prf->Porc_DedObl = 1;
    f.Process();
    ASSERT_EQ(f.w().EmpCalculados, 1);
    // Of the option's own policies just the switch is read: neither the AFC keys nor the UVT and
    // global caps appear, and RetTopeExn is read in place of RetTopeExnUVT.
    EXPECT_EQ(f.KeysOfInterest(),
              (std::vector<std::string>{"RetSemDenD", "RetLeyVigente", "RetTopeDedObl",
                                        "Prf:TipExe", "PrfAgrup_Cpt_Sl", "RetTopeExn"}));
    EXPECT_EQ(f.w().RPT_DED_OBL, "      20,000");  // 1 % of the monthly income
    // The fixture has 1,200,000 of AFC accrued, and without the option it must not lower the tax.
    EXPECT_EQ(f.w().wDedAFC, 0);
    EXPECT_FALSE(f.trace.HasLineContaining("2277"));
  }
}

TEST(Law2277, UnderTheLawEveryModeGivesTheSameMonthlyFigures) {
  struct Row {
    const char* mode;
    const char* tip_exe;
    const char* exempt_base;  // LOC:BASEEXENTO: a window total in modes F and FM
  };
  // Monthly: income 2,000,000; mandatory pension 80,000 in full (the caps of
  // the earlier rules would give 20,000); AFC 100,000 (within 30 % and 3800
  // UVT); health 80,000; exempt base 2,000,000 - 80,000 - 80,000 - 100,000
  // = 1,740,000, 25 % = 435,000 (within 790 UVT); global limit 40 % of
  // 1,840,000 = 736,000, not reached; taxable 2,000,000 - 180,000 - 435,000
  // - 80,000 = 1,305,000.
  const Row rows[] = {
      {"No", "No", "      1,740,000"}, {"S", "No", "      1,740,000"},
      {"FA", "No", "      1,740,000"}, {"F", "No", "     20,880,000"},
      {"fm", "No", "     20,880,000"}, {"No", "A", "      1,740,000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.mode) + " " + row.tip_exe);
    OneEmployee f;
    // Turns the trace on, since the test looks for one line in it and for the absence of another.
    f.payroll.policy["RetDebug"] = "1";
    f.payroll.policy["RetLeyVigente"] = "2277";
    f.payroll.policy["RteBaseMes"] = row.mode;
    f.payroll.policy["Prf:TipExe"] = row.tip_exe;
    // The caps that cut the pension to 20,000 in the test above are configured again; under the
    // law they must have no effect.
    f.payroll.policy["TopDed"] = "1";
    f.payroll.policy["RetTopeDedObl"] = "S";
    f.files.prf->Porc_DedObl = 1;
    f.Process();
    const Working& w = f.w();
    ASSERT_EQ(w.EmpCalculados, 1);
    // The one figure that depends on the mode: twelve times 1,740,000 is 20,880,000. The columns
    // below are monthly in each mode.
    EXPECT_EQ(w.LOC_BASEEXENTO, row.exempt_base);
    EXPECT_EQ(w.RPT_SALARIO, " 2,000,000.00");
    // Pension and AFC share this column: 80,000 + 100,000.
    EXPECT_EQ(w.RPT_DED_OBL, "     180,000");
    EXPECT_EQ(w.RPT_SLR_EXN, "   435,000.00");
    EXPECT_EQ(w.RPT_DED_SAL, "      80,000");
    EXPECT_EQ(w.RPT_BASE_GRAV, "      1,305,000");
    // The window total of the same two, before any cap: 960,000 + 1,200,000.
    EXPECT_EQ(w.RPT_BASEDED, "  2,160,000.00");
    // The reads come in the same order in each mode. RetTopeDedObl and RetTopeExn, the caps of the
    // earlier rules, are absent although the first of them is configured.
    EXPECT_EQ(f.KeysOfInterest(),
              (std::vector<std::string>{"RetSemDenD", "RetLeyVigente", "Prf:TipExe", "RetAgrupAFC",
                                        "RetTopeAFCPct", "RetTopeAFCUVT", "PrfAgrup_Cpt_Sl",
                                        "RetTopeExnUVT", "RetTopeGlobalPct", "RetTopeGlobalUVT"}));
    EXPECT_TRUE(f.trace.HasLineStartingWith(" RetLeyVigente 2277 Reglas en vigor"));
    EXPECT_FALSE(f.trace.HasLineStartingWith(" TopeLegDeducciones"));
  }
}

TEST(Law2277, ColumnsShowWhatTheGlobalLimitAllowed) {
  // Housing of 900,000 a month (within its own 100 UVT cap) and prepaid
  // health of 500,000 (capped at 16 UVT: 416,784), with the AFC of 100,000:
  // exempt base 2,000,000 - 80,000 - 900,000 - 416,784 - 80,000 - 100,000
  // = 423,216, 25 % = 105,804; together 1,522,588 against a limit of 40 % of
  // 1,840,000 = 736,000.
  OneEmployee f;
  // These two fields name the employee's declared figures by number: 6 is the housing amount and 5
  // the prepaid health, filled in just below.
  f.files.prf->N_Var_Trab = 6;
  f.files.prf->Vrb_Sld = 5;
  f.payroll.worker_vars = {{5, 500000}, {6, 900000}};
  f.payroll.policy["RetLeyVigente"] = "2277";
  f.Process();
  const Working& w = f.w();
  ASSERT_EQ(w.EmpCalculados, 1);
  // 786,588 taken: 105,804 exempt, 100,000 AFC, 416,784 prepaid health and
  // 164,000 of the housing, which keeps 736,000, the whole limit.
  EXPECT_EQ(w.RPT_SLR_EXN, "         0.00");
  // The pension alone: the AFC that shares this column was taken back whole, and the pension is
  // outside the limit.
  EXPECT_EQ(w.RPT_DED_OBL, "      80,000");
  EXPECT_EQ(w.RPT_VAR_SAL, "           0");
  EXPECT_EQ(w.RPT_VAR_VIV, "     736,000");
  // The total equals the limit, which shows that the excess was taken once and not a peso more.
  EXPECT_EQ(w.RPT_TOT_DED, "     736,000");
  // 2,000,000 - 80,000 - 0 - 736,000 - 0 - 0 - 80,000
  EXPECT_EQ(w.RPT_BASE_GRAV, "      1,104,000");
}

// Whole December 2026 runs of the program on the cases of
// law2277_avc_integral.sql, whose comments work the figures out by hand.
TEST(Law2277, AvcIsNonTaxableIncomeAndAnIntegralSalaryCountsWhole) {
  namespace hp = host_process;
  struct Row {
    const char* id;
    std::string extra_sql;
    const char* employee;
    const char* percentage;
    const char* trace_line;  // the start of a line the trace must hold
  };
  // The first two rows hold the same contributions under different groupings. As AVC they come off
  // the income before the global limit; as AFC they compete with the exempt income for room under
  // it, so the percentage rises from 18.61 to 20.84. The second row moves concept 330 by deleting
  // its old grouping first, or it would count in both.
  const Row rows[] = {
      {"AVC off the income, outside the global limit", "", "A01", "18.61",
       " Ingreso no constitutivo de renta AVC final 72000000"},
      {"the same AVC booked as AFC exempt income",
       "DELETE FROM AGRUPACION WHERE AGRUPACION = 'AVC';"
       "INSERT INTO AGRUPACION VALUES ('AFC', '330');",
       "A01", "20.84", " Aportes Voluntarios AFC final 72000000"},
      {"integral salary not reduced", "", "I01", "25.46",
       " Ley 2277 Salario Integral sin reduccion prestacional"},
  };
  // Builds a new database for each case: the extra SQL changes the groupings and the run writes
  // the percentage back, and neither may reach the next case.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    hp::TempDir dir;
    const hp::fs::path db = dir.path() / "company.db";
    ASSERT_TRUE(hp::BuildDatabase(db,
                                  {"host_tables.sql", "company.sql", "law2277_company.sql",
                                   "law2277_in_force.sql", "law2277_avc_integral.sql"},
                                  row.extra_sql));
    // December's run covers the twelve months up to the end of November. The clock is fixed so
    // that the result does not change with the date of the test.
    const hp::Outcome run = hp::RunHost({"run",        "--web",
                                         "--db",       db.string(),
                                         "--from",     "2025-12-01",
                                         "--to",       "2026-11-30",
                                         "--year",     "2026",
                                         "--context",  "RFTE",
                                         "--user",     "ley",
                                         "--base-dir", dir.path().string() + "/",
                                         "--trace",    (dir.path() / "trace.txt").string(),
                                         "--clock",    "2026-12-10T09:00:00"},
                                        dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Read after the program has ended, through a connection of its own, so the figure is what was
    // really stored in the file.
    EXPECT_EQ(hp::Rows(db, std::string("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = '") +
                               row.employee + "'"),
              std::vector<std::string>{row.percentage});
    std::string trace;
    ASSERT_TRUE(hp::ReadFile(dir.path() / "trace.txt", &trace));
    // The line break in front ties the text to the start of a line; the same words in the middle
    // of another line do not count.
    EXPECT_NE(trace.find(std::string("\n") + row.trace_line), std::string::npos) << row.trace_line;
  }
}

}  // namespace
}  // namespace srfsn
