// Policy values: defaults, conversions, fixed defaults, contexts and the
// fifth argument.
#include "processing/policy.h"

#include <gtest/gtest.h>

#include <functional>

#include "fakes.h"

namespace srfsn {
namespace {

using testing::RunFixture;

// No policy value is configured here, so the whole range from RetDebug to RetTopeExn is read and
// the checks show what the reader falls back to. Literals such as "AG  " spell out the trailing
// blanks of a fixed-width field.
TEST(Policy, UnconfiguredKeysGiveTheirDefaults) {
  RunFixture f;
  f.r().h.glo.TAB_C = std::string(20, ' ');
  WriteContextIntoTabC(f.r());
  ReadPolicies(f.r(), Policy::RetDebug, Policy::RetTopeExn);
  const Working& w = f.w();
  EXPECT_EQ(w.trace, 0);
  EXPECT_EQ(w.RetDebugEmp, "No");
  EXPECT_EQ(w.RetSemBas, "AG  ");
  EXPECT_EQ(w.RteAgrup_Cpt_Au, "AG  ");
  EXPECT_EQ(w.RetSemPm1Ps4, "N");
  EXPECT_EQ(w.PrfDen1Prop, "No  ");
  EXPECT_EQ(w.RettopProc1, 360);
  EXPECT_EQ(w.RteBaseMes, "No");
  // Without a configured value the UVT field is left alone, so this 0 is what it held before the
  // read.
  EXPECT_EQ(w.RetVlrUVT, 0);
  EXPECT_EQ(w.RetNSalTopeBas, 310);
  EXPECT_EQ(w.RetNSalTopeTik, 41);
  EXPECT_EQ(w.RetTopeExn, 0);  // the exempt step applies its 240
  // The default is already the fraction: 0.1 is also what a configured "10" gives after its
  // division by 100.
  EXPECT_DOUBLE_EQ(w.PorcDep, 0.1);
  EXPECT_EQ(w.PrfTopViv, 100);
  EXPECT_EQ(w.RetFactPres, "No   ");
  EXPECT_EQ(w.RetSalTopeBas, host::Fixed("No", 20));
  EXPECT_EQ(w.Prf_VaribSldObl, host::Fixed("No", 35));
  EXPECT_EQ(w.PrfFechaCorte, 0);
}

TEST(Policy, ConversionsAndFixedDefaults) {
  struct Row {
    const char* id;
    Policy key;
    const char* text;
    // A predicate, because the target fields differ in type and do not always carry the key's
    // name: RetDebug lands in trace, RetSemDenB in PrfDenomina_1. A failure reports the row's id
    // but not the value found.
    std::function<bool(const Working&)> check;
  };
  // "257" is 256 + 1 and keeps its low byte, 1; "-3.7" is cut toward zero to -3, not -4; "2.5"
  // times 100 is 250; "1e3" does not count as a number and gives 0. A blank value differs from a
  // missing one: a blank RetFactPres gives "S    ", an unconfigured one "No   ".
  const std::vector<Row> rows = {
      {"one-char Si", Policy::RetSinActEMP, "Si",
       [](const Working& w) { return w.RetSinActEMP == "S"; }},
      {"one-char leading space", Policy::RetSinActEMP, " S",
       [](const Working& w) { return w.RetSinActEMP == " "; }},
      {"debug emp cut to 20", Policy::RetDebugEmp, "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       [](const Working& w) { return w.RetDebugEmp == "ABCDEFGHIJKLMNOPQRST"; }},
      {"debug low byte", Policy::RetDebug, "257", [](const Working& w) { return w.trace == 1; }},
      {"whole truncates", Policy::RetSemDenB, "12.9",
       [](const Working& w) { return w.PrfDenomina_1 == 12; }},
      {"whole negative truncates", Policy::RetFechaCorte, "-3.7",
       [](const Working& w) { return w.PrfFechaCorte == -3; }},
      {"topproc1 zero", Policy::RettopProc1, "0",
       [](const Working& w) { return w.RettopProc1 == 360; }},
      {"topproc1 negative", Policy::RettopProc1, "-5",
       [](const Working& w) { return w.RettopProc1 == 360; }},
      {"topproc1 set", Policy::RettopProc1, "180",
       [](const Working& w) { return w.RettopProc1 == 180; }},
      {"nsaltopebas zero", Policy::RetNSalTopeBas, "0",
       [](const Working& w) { return w.RetNSalTopeBas == 310; }},
      {"topeexn times 100", Policy::RetTopeExn, "2.5",
       [](const Working& w) { return w.RetTopeExn == 250; }},
      {"toptik divided", Policy::RetTopTik, "12.5",
       [](const Working& w) { return w.RetTopTik == 0.125; }},
      {"porcdep divided", Policy::PorcDep, "10", [](const Working& w) { return w.PorcDep == 0.1; }},
      {"factpres blank", Policy::RetFactPres, "  ",
       [](const Working& w) { return w.RetFactPres == "S    "; }},
      {"factpres empty", Policy::RetFactPres, "",
       [](const Working& w) { return w.RetFactPres == "S    "; }},
      {"saltopebas blank", Policy::RetSalTopeBas, "",
       [](const Working& w) { return w.RetSalTopeBas == host::Fixed("UVT", 20); }},
      {"topededobl blank", Policy::RetTopeDedObl, " ",
       [](const Working& w) { return w.RetTopeDedObl == "S"; }},
      {"fechafinN into fechafin", Policy::Prf_FechafinN, "734868",
       [](const Working& w) { return w.Prf_Fechafin == 734868; }},
      {"vrb dep short", Policy::PRF_Vrb_Dep, "3",
       [](const Working& w) { return w.PRF_Vrb_Dep == 3; }},
      {"not a number", Policy::TopDed, "1e3", [](const Working& w) { return w.TopDed == 0; }},
      {"uvt", Policy::RetVlrUVT, "26049", [](const Working& w) { return w.RetVlrUVT == 26049; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // A new fixture per row, so that no row sees a value left by another.
    RunFixture f;
    f.payroll.policy[std::string(PolicyKey(row.key))] = row.text;
    ReadPolicy(f.r(), row.key);
    EXPECT_TRUE(row.check(f.w()));
  }
}

// The three reads share one fixture, so each starts from what the last one left: no value and -1
// both keep 26049, and 27000 replaces it.
TEST(Policy, UnconfiguredUvtLeavesTheYearlyValue) {
  RunFixture f;
  f.w().RetVlrUVT = 26049;
  ReadPolicy(f.r(), Policy::RetVlrUVT);
  EXPECT_EQ(f.w().RetVlrUVT, 26049);
  f.payroll.policy["RetVlrUVT"] = "-1";
  ReadPolicy(f.r(), Policy::RetVlrUVT);
  EXPECT_EQ(f.w().RetVlrUVT, 26049);
  f.payroll.policy["RetVlrUVT"] = "27000";
  ReadPolicy(f.r(), Policy::RetVlrUVT);
  EXPECT_EQ(f.w().RetVlrUVT, 27000);
}

TEST(Policy, ContextTAndFifthArgument) {
  RunFixture f;
  f.r().context = "RETENCION";
  f.r().h.glo.TAB_C = "ABCDEFGHIJKLMNOPQRST";
  WriteContextIntoTabC(f.r());
  // Characters 6 to 9, "FGHI", give way to the first four of the context, "RETE"; the length stays
  // 20.
  EXPECT_EQ(f.r().h.glo.TAB_C, "ABCDERETEJKLMNOPQRST");
  ReadPolicies(f.r(), Policy::RetDebug, Policy::RetTopeExn);
  int fifth = 0, context_t = 0;
  for (const auto& call : f.payroll.policy_calls) {
    if (call.fifth) ++fifth;
    if (call.context == "RETE")
      ++context_t;
    else
      EXPECT_EQ(call.context, "RETENCION") << call.key;
  }
  // Of the 58 calls, 7 pass the four-character context and the other 51 the full "RETENCION".
  // Adding a policy to the range changes these counts.
  EXPECT_EQ(f.payroll.policy_calls.size(), 58u);
  EXPECT_EQ(fifth, 9);
  EXPECT_EQ(context_t, 7);
}

TEST(Policy, ContextTCountsCharactersNotBytes) {
  RunFixture f;
  f.r().context = "RETENCION";
  f.r().h.glo.TAB_C = "ÁÉCDEFGHIJ";
  WriteContextIntoTabC(f.r());
  // The two accented letters take two bytes each in UTF-8. Counting bytes would overwrite "DEFG"
  // instead of "FGHI" and give "ÁÉCRETEHIJ".
  EXPECT_EQ(f.r().h.glo.TAB_C, "ÁÉCDERETEJ");
  ReadPolicy(f.r(), Policy::TopSalud);
  ASSERT_EQ(f.payroll.policy_calls.size(), 1u);
  EXPECT_EQ(f.payroll.policy_calls[0].context, "RETE");
}

TEST(Policy, ShortContextIsPaddedIntoTabC) {
  RunFixture f;
  f.r().context = "R1";
  f.r().h.glo.TAB_C = "";
  WriteContextIntoTabC(f.r());
  // Five blanks stand for positions 1 to 5, then "R1" is filled to four characters.
  EXPECT_EQ(f.r().h.glo.TAB_C, "     R1  ");
}

}  // namespace
}  // namespace srfsn
