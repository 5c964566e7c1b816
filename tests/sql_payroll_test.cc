// The payroll functions over a real SQLite database in memory.
#include "host/db/sql_payroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/db/schema.h"
#include "host/db/sqlite_backend.h"
#include "host/text/date.h"
#include "host/text/number.h"
#include "host/text/text.h"
#include "tests/ok.h"

namespace srfsn::host {
namespace {

// Day numbers are plain integers that count days, so tests can add to them: `D(2012, 1, 1) + 59`
// is 29 February 2012.
std::int32_t D(int y, int m, int d) {
  return DayNumber(y, m, d);
}

// Base for the tests that need a filled schema. gtest builds a new object for each test, so every
// test starts with its own empty in-memory database and its own payroll. Tests talk to the payroll
// in two ways: through arguments, and by changing `emp_` and `tim_`, which it shares with them.
class SqlPayrollTest : public ::testing::Test {
 protected:
  // Runs before each test body. A failed ASSERT here is fatal, so gtest skips the body instead of
  // running it on a half-made schema.
  void SetUp() override {
    ASSERT_TRUE(db_.IsOpen());
    ASSERT_TRUE(Ok(CreateSchema(db_)));
    // INC belongs to both AG and AUS, so a concept may serve several groupings. The expected sums
    // below rest on these rows: AG takes SB, HED and INC, while PEN takes DPE and AFC.
    Exec(
        "INSERT INTO AGRUPACION VALUES ('AG', 'SB'), ('AG', 'HED'), ('AG', 'INC'), "
        "('PEN', 'DPE'), ('PEN', 'AFC'), ('AUS', 'INC'), ('AUS', 'LNR')");
    // Functions without an employee argument, such as `LEERVRBTRB` and `O_REVAPE`, answer for this
    // employee.
    emp_.EMPLEADO = "E001";
  }

  // ASSERT leaves only this helper, not the test that called it: a bad statement marks the test as
  // failed, but its remaining lines still run.
  void Exec(const std::string& sql) { ASSERT_TRUE(db_.Exec(sql)) << db_.LastError().message; }

  // Stores one paid amount under the codes '01' and 'QU'. `valor` goes into the SQL as it stands,
  // without quotes, so a caller can pass a number, `NULL`, or a text that brings its own quotes,
  // such as `'abc'`. The other arguments are quoted here and must hold no quote themselves.
  void Paid(const char* empleado, const char* concepto, const char* fecha, const char* valor) {
    Exec(std::string("INSERT INTO ACUMULADO VALUES ('01', 'QU', '") + empleado + "', '" + concepto +
         "', '" + fecha + "', " + valor + ")");
  }

  // Asks under the same '01' and 'QU' that `Paid` writes. Tests that need other codes call
  // `O_SALPRO` directly.
  double Salpro(const char* grouping, std::int32_t a, std::int32_t b,
                const char* empleado = "E001") {
    return payroll_.O_SALPRO("01", "QU", empleado, grouping, a, b, 0);
  }

  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse, and `payroll_` is built on the three above it, so it must stay last.
  SqliteBackend db_{":memory:", SqliteBackend::Mode::Create};
  EmpRecord emp_;
  TimRecord tim_;
  SqlPayroll payroll_{db_, emp_, tim_};
};

// Each row holds a different power of ten or a multiple of one, so the digits of a sum show which
// rows went into it. The semester gives 10 + 100 + 10000 = 10110; a 1 at the end would mean that
// the day before slipped in, and a sixth digit the day after.
TEST_F(SqlPayrollTest, SalproSumsTheGroupingFromTheFirstToTheLastDayBothIncluded) {
  Paid("E001", "SB", "2011-12-31", "1");
  Paid("E001", "SB", "2012-01-01", "10");
  Paid("E001", "HED", "2012-01-15", "100");
  Paid("E001", "DPE", "2012-01-15", "1000");  // another grouping
  Paid("E001", "SB", "2012-06-30", "10000");
  Paid("E001", "SB", "2012-07-01", "100000");
  Paid("E002", "SB", "2012-01-15", "1000000");  // another employee
  // Same employee, concept and day as rows that count, but under another first or second code.
  // They must stay out of the sums for '01' and 'QU', and are asked for by themselves further
  // down.
  Exec("INSERT INTO ACUMULADO VALUES ('02', 'QU', 'E001', 'SB', '2012-01-15', 5e6)");
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'ME', 'E001', 'SB', '2012-01-15', 5e7)");
  struct Case {
    const char* id;
    const char* grouping;
    std::int32_t a, b;
    double sum;
  };
  // A reversed window and an unknown grouping are ordinary questions with the answer 0, not
  // errors. "everything" starts at day 1 and also takes the rows on either side of the semester: 1
  // + 10 + 100 + 10000 + 100000 = 110111.
  const Case cases[] = {
      {"the semester", "AG", D(2012, 1, 1), D(2012, 6, 30), 10110},
      {"one day, the first", "AG", D(2012, 1, 1), D(2012, 1, 1), 10},
      {"one day, the last", "AG", D(2012, 6, 30), D(2012, 6, 30), 10000},
      {"days between rows", "AG", D(2012, 1, 2), D(2012, 1, 14), 0},
      {"window reversed", "AG", D(2012, 6, 30), D(2012, 1, 1), 0},
      {"everything", "AG", 1, D(9999, 12, 31), 110111},
      {"grouping with trailing spaces", "AG  ", D(2012, 1, 1), D(2012, 6, 30), 10110},
      {"other grouping", "PEN", D(2012, 1, 1), D(2012, 6, 30), 1000},
      {"unknown grouping", "No", D(2012, 1, 1), D(2012, 6, 30), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Exact comparison of doubles is right here, since these whole amounts and their sums have
    // exact binary forms.
    EXPECT_EQ(Salpro(c.grouping, c.a, c.b), c.sum);
  }
  // Switching employees and back reads each one's own history.
  EXPECT_EQ(Salpro("AG", D(2012, 1, 1), D(2012, 1, 31), "E002"), 1000000);
  // Back to E001 after E002: the January rows 10 and 100 must be found again, with nothing left
  // over from the other employee.
  EXPECT_EQ(Salpro("AG", D(2012, 1, 1), D(2012, 1, 31)), 110);
  EXPECT_EQ(payroll_.O_SALPRO("02", "QU", "E001", "AG", D(2012, 1, 1), D(2012, 1, 31), 0), 5e6);
  EXPECT_EQ(payroll_.O_SALPRO("01", "ME", "E001", "AG", D(2012, 1, 1), D(2012, 1, 31), 0), 5e7);
  // One check covers all the sums above, because an error stays pending until it is taken.
  EXPECT_EQ(payroll_.TakeDataError(), "");
}

// Spaces are put on either side in turn: in the grouping's own row, in the codes of the history
// rows, and in the arguments. Both history rows must match each time, 250 + 50 = 300.
TEST_F(SqlPayrollTest, SalproIgnoresTrailingSpacesOfStoredAndPassedCodes) {
  Exec("INSERT INTO AGRUPACION VALUES ('VIV ', 'IVI  ')");
  Exec("INSERT INTO ACUMULADO VALUES ('01 ', 'QU  ', 'E001   ', 'IVI', '2012-03-15', 250)");
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E001', 'IVI ', '2012-03-31', 50)");
  EXPECT_EQ(payroll_.O_SALPRO("01  ", "QU", "E001 ", "VIV", D(2012, 3, 1), D(2012, 3, 31), 0), 300);
  EXPECT_EQ(Salpro("VIV ", D(2012, 3, 1), D(2012, 3, 31)), 300);
}

TEST_F(SqlPayrollTest, SalproDoesNotDependOnTheOrderOfTheRows) {
  // Random cents, several rows on the same days: E001 gets them in one
  // order, E003 in the reverse order.
  std::uint64_t state = 12345;
  // A linear congruential generator with a fixed start, so every run sees the same rows and
  // windows and a failure can be repeated. The shift drops the low bits, which repeat after short
  // periods in a generator of this kind. Unsigned overflow wraps by the rules of the language.
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  // XX belongs to no grouping, so its rows must never reach a sum.
  const char* concepts[] = {"SB", "HED", "INC", "DPE", "AFC", "XX"};
  struct Row {
    std::string concept_code, date, value;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 1500; ++i) {
    // Sixty days starting on 1 January 2012, so up to 29 February. With 1500 rows spread over them
    // many share a day, and the order within a day is what the test varies.
    const std::int32_t day = D(2012, 1, 1) + static_cast<std::int32_t>(next() % 60);
    const double cents = static_cast<double>(next() % 100000000) / 100.0;
    // Negative amounts are divided by 7, so they seldom end at a cent and their binary fractions
    // fill the double. That makes rounding show. The calls to `next` inside the braces run from
    // left to right, which keeps the sequence fixed.
    rows.push_back(
        {concepts[next() % 6], IsoDate(day), RealText(next() % 2 == 0 ? cents : -cents / 7)});
  }
  // One transaction around the 3000 inserts, so that SQLite does not commit after each of them.
  Exec("BEGIN");
  for (const Row& row : rows)
    Paid("E001", row.concept_code.c_str(), row.date.c_str(), row.value.c_str());
  // The same rows from last to first. Sorted by date the two employees differ only in the order of
  // rows that share a day.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    Paid("E003", it->concept_code.c_str(), it->date.c_str(), it->value.c_str());
  }
  Exec("COMMIT");
  // The reference sum, which adds in stored order. Sorting by `rowid` within a date brings back
  // the insertion order, so E001 and E003 add the same amounts in opposite orders on each day. ISO
  // dates sort as text the way they sort as days, which lets BETWEEN work on them.
  auto plain_sum = db_.Prepare(
      "SELECT VALOR FROM ACUMULADO WHERE EMPLEADO = ? AND FECHA BETWEEN ? AND ? AND CONCEPTO "
      "IN (SELECT CONCEPTO FROM AGRUPACION WHERE AGRUPACION = ?) ORDER BY FECHA, rowid");
  ASSERT_NE(plain_sum, nullptr) << db_.LastError().message;
  auto plain = [&](const char* empleado, const char* grouping, std::int32_t a, std::int32_t b) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // has to come first.
    plain_sum->Reset();
    plain_sum->BindText(1, empleado);
    plain_sum->BindText(2, IsoDate(a));
    plain_sum->BindText(3, IsoDate(b));
    plain_sum->BindText(4, grouping);
    double sum = 0;
    while (plain_sum->Next() == SqlStatement::Step::Row) sum += plain_sum->Real(0);
    return sum;
  };
  // Counts the windows in which naive addition gives the two employees different sums.
  int plain_sums_differ = 0;
  for (int i = 0; i < 200; ++i) {
    const char* grouping = i % 3 == 0 ? "PEN" : "AG";
    std::int32_t a = D(2012, 1, 1) + static_cast<std::int32_t>(next() % 60);
    std::int32_t b = D(2012, 1, 1) + static_cast<std::int32_t>(next() % 60);
    // A reversed window sums to 0 for everyone, so without the swap about half of the rounds would
    // compare 0 with 0.
    if (a > b) std::swap(a, b);
    SCOPED_TRACE(std::string(grouping) + " " + IsoDate(a) + " " + IsoDate(b));
    // Same grouping and days for both employees, compared bit for bit with no tolerance.
    const double forward = payroll_.O_SALPRO("01", "QU", "E001", grouping, a, b, 0);
    EXPECT_EQ(payroll_.O_SALPRO("01", "QU", "E003", grouping, a, b, 0), forward);
    // Added one by one the two orders often differ in the last bits, so the
    // equality above means something.
    if (plain("E001", grouping, a, b) != plain("E003", grouping, a, b)) ++plain_sums_differ;
  }
  // Guards the test itself: if naive addition agreed everywhere, the data would be too tame to
  // show that the order does not matter.
  EXPECT_GT(plain_sums_differ, 0);
  EXPECT_EQ(payroll_.TakeDataError(), "");
}

TEST_F(SqlPayrollTest, SalproIsTheExactSumRoundedOnce) {
  // The expected figures are Python's math.fsum of the same amounts.
  struct Case {
    const char* id;
    std::vector<double> amounts;  // all paid on one day, so stored order is the order here
    double sum;
  };
  // Each case defeats addition in steps. In "cancelling", 1e16 + 1 rounds back to 1e16 and the 1
  // is lost. In "half an ulp", each 1e-16 alone is too small to move 1, but 2e-16 together rounds
  // up to the next double. In "below the last bit", 2^53 + 1 is a tie that would round down to
  // even, and the tiny third amount tips it up to 2^53 + 2. In the last, the first two amounts
  // overflow on the way although the total fits.
  const Case cases[] = {
      {"cancelling", {1e16, 1, -1e16}, 1},
      {"ten tenths", std::vector<double>(10, 0.1), 1},
      {"big and small", {1e100, 1, -1e100, 1e-100, 1e50, -1, -1e50}, 1e-100},
      {"half an ulp decided by what lies below", {1, 1e-16, 1e-16}, 1.0000000000000002},
      {"below the last bit", {0x1p53, 1, 0x1p-60}, 9007199254740994.0},
      {"near the top of the range", {1.7e308, 1.7e308, -1.7e308}, 1.7e308},
  };
  // The amounts are bound as doubles instead of being written into the SQL, so no conversion
  // through decimal text can change their bits.
  auto st = db_.Prepare("INSERT INTO ACUMULADO VALUES ('01', 'QU', ?, 'SB', '2012-03-31', ?)");
  ASSERT_NE(st, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + (reversed ? ", reversed" : ""));
      // A new employee for each case and direction, X1 to X12, so that no sum sees the rows of
      // another.
      const std::string empleado = "X" + std::to_string(++n);
      std::vector<double> amounts = c.amounts;
      // The exact sum may not depend on the order, so the reversed amounts must give the same
      // figure.
      if (reversed) std::reverse(amounts.begin(), amounts.end());
      for (double amount : amounts) {
        st->Reset();
        st->BindText(1, empleado);
        st->BindReal(2, amount);
        ASSERT_EQ(st->Next(), SqlStatement::Step::Done) << db_.LastError().message;
      }
      EXPECT_EQ(Salpro("AG", D(2012, 1, 1), D(2012, 6, 30), empleado.c_str()), c.sum);
      EXPECT_EQ(payroll_.TakeDataError(), "");
    }
  }
  // A total beyond the range of the numbers is refused, never wrapped.
  Paid("E009", "SB", "2012-03-31", "1.7e308");
  Paid("E009", "HED", "2012-03-31", "1.7e308");
  // Both amounts are finite, but 3.4e308 is above the largest double, about 1.8e308. The answer is
  // 0 with a data error, and the message names only the employee, since no single row is at fault.
  EXPECT_EQ(Salpro("AG", D(2012, 1, 1), D(2012, 6, 30), "E009"), 0);
  EXPECT_EQ(payroll_.TakeDataError(),
            "Dato inválido en ACUMULADO.VALOR, fila EMPLEADO=E009: la suma no es un número finito");
}

// Checks both halves of the rule: the sum goes on without the bad row, and the error appears only
// when the window and grouping asked for would have included it.
TEST_F(SqlPayrollTest, UnreadableHistoryRowIsLeftOutAndNamedWhenASumWouldTakeIt) {
  Paid("E001", "SB", "2012-01-15", "100");
  // The inner quotes make this a stored text in the amount column.
  Paid("E001", "SB", "2012-01-31", "'abc'");
  Paid("E001", "SB", "2012-02-15", "NULL");  // NULL: nothing paid, no error
  Paid("E001", "DPE", "2012-01-31", "40");
  // A real day in a form that is not year-month-day, so the row cannot be placed in any window.
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E001', 'AFC', '15/02/2012', 7)");
  // Outside the window of the bad row, or another grouping: nothing to say.
  EXPECT_EQ(Salpro("AG", D(2012, 1, 1), D(2012, 1, 20)), 100);
  // February holds only the NULL row of this grouping. It adds 0 and raises nothing, and the AFC
  // row with the bad date belongs to PEN.
  EXPECT_EQ(Salpro("AG", D(2012, 2, 1), D(2012, 2, 28)), 0);
  EXPECT_EQ(payroll_.TakeDataError(), "");
  // The same grouping as before, with a window that now reaches 31 January. The readable 100 is
  // still returned, next to the error for 'abc'.
  EXPECT_EQ(Salpro("AG", D(2012, 1, 1), D(2012, 1, 31)), 100);
  EXPECT_EQ(payroll_.TakeDataError(),
            "Dato inválido en ACUMULADO.VALOR, fila EMPLEADO=E001, CONCEPTO=SB, "
            "FECHA=2012-01-31: 'abc' no es un número");
  // Taking an error clears it, so a second call finds nothing.
  EXPECT_EQ(payroll_.TakeDataError(), "");
  // A row whose date cannot be read may fall in any window of its grouping.
  EXPECT_EQ(Salpro("PEN", D(2012, 1, 1), D(2012, 1, 31)), 40);
  // The message gives the date as it was stored, so the row can be found in the table even though
  // its date means nothing.
  EXPECT_EQ(payroll_.TakeDataError(),
            "Dato inválido en ACUMULADO.FECHA, fila EMPLEADO=E001, CONCEPTO=AFC, "
            "FECHA=15/02/2012: '15/02/2012' no es una fecha");
}

// The history read of the run's days on srfsn's own index and on the
// company's ordinary index alone (EMPLEADO, CONCEPTO, FECHA), which the read
// seeks by concept.
class SqlPayrollHistoryTest : public SqlPayrollTest,
                              public ::testing::WithParamInterface<const char*> {
 protected:
  // The base SetUp must run first, since it creates the schema whose index is dropped here. The
  // parameter is a `const char*`; wrapping it in a `string_view` compares the text, where a bare
  // `==` would compare addresses.
  void SetUp() override {
    SqlPayrollTest::SetUp();
    if (std::string_view(GetParam()) == "ordinary_index") {
      Exec("DROP INDEX ACUMULADO_EMP");
      Exec("CREATE INDEX ACUMULADO_NOMINA ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)");
    }
  }
};

// Every TEST_P of this fixture runs once for each name, so both ways of reading the history must
// give the same answers.
INSTANTIATE_TEST_SUITE_P(Indexes, SqlPayrollHistoryTest,
                         ::testing::Values("own_index", "ordinary_index"));

// The history is read for the run's days only; a sum outside them is still
// answered in full, and a stored date that cannot be read is named by every
// sum of its grouping once a read has taken it: a read takes the texts that
// sort among the days it reads, and those that sort where no date can.
TEST_P(SqlPayrollHistoryTest, HistoryReadForTheRunsDaysStillAnswersEverySum) {
  // Powers of ten again, on both sides of the run's year 2012: 1 and 10 before it, 100 and 1000
  // inside, 10000 on the day after.
  Paid("E001", "SB", "2009-03-15", "1");
  Paid("E001", "SB", "2010-05-15", "'abc'");
  Paid("E001", "SB", "2011-12-31", "10");
  Paid("E001", "SB", "2012-01-15", "100");
  Paid("E001", "SB", "2012-12-31", "1000");
  Paid("E001", "SB", "2013-01-01", "10000");
  Paid("E001", "AFC", "2009-02-30", "7");
  // Dates that cannot be read, each in a grouping of its own.
  Exec("INSERT INTO AGRUPACION VALUES ('X1', 'M13'), ('X2', 'Y0'), ('X3', 'NUM'), ('X4', 'D31')");
  // Each of these has a different reason not to be a date: a month 13, a year 0, a bare number,
  // and a day 31 in April. Separate groupings keep their errors apart, as a sum reports one
  // message.
  Paid("E001", "M13", "2009-13-01", "7");
  Paid("E001", "Y0", "0000-05-05", "7");
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E001', 'NUM', 20090101, 7)");
  Paid("E001", "D31", "2009-04-31", "7");
  // Sets the days of the run before any sum is asked. The cases that follow reach outside them on
  // purpose.
  payroll_.HistoryDays(D(2012, 1, 1), D(2012, 12, 31));
  struct Case {
    const char* id;
    const char* grouping;
    std::int32_t a, b;
    double sum;
    const char* error;
  };
  // The cases share one payroll, so their order counts. The sum over 2009 to 2011 gives 1 + 10 =
  // 11, names 'abc', and makes a read take the bad dates of 2009, which the later cases then
  // expect to see named for a window in 2012. "the run's days again" shows that the wider question
  // did not disturb the first answer, 100 + 1000.
  const Case cases[] = {
      {"the run's days", "AG", D(2012, 1, 1), D(2012, 12, 31), 1100, ""},
      {"years before", "AG", D(2009, 1, 1), D(2011, 12, 31), 11,
       "Dato inválido en ACUMULADO.VALOR, fila EMPLEADO=E001, CONCEPTO=SB, FECHA=2010-05-15: 'abc' "
       "no es un número"},
      {"the year after", "AG", D(2013, 1, 1), D(2013, 12, 31), 10000, ""},
      {"the run's days again", "AG", D(2012, 1, 1), D(2012, 12, 31), 1100, ""},
      {"a year without rows", "AG", D(2008, 1, 1), D(2008, 12, 31), 0, ""},
      {"dates that do not exist", "PEN", D(2012, 1, 1), D(2012, 12, 31), 0,
       "Dato inválido en ACUMULADO.FECHA, fila EMPLEADO=E001, CONCEPTO=AFC, FECHA=2009-02-30: "
       "'2009-02-30' no es una fecha"},
      {"a month that does not exist", "X1", D(2012, 1, 1), D(2012, 12, 31), 0,
       "Dato inválido en ACUMULADO.FECHA, fila EMPLEADO=E001, CONCEPTO=M13, FECHA=2009-13-01: "
       "'2009-13-01' no es una fecha"},
      {"the year 0", "X2", D(2012, 1, 1), D(2012, 12, 31), 0,
       "Dato inválido en ACUMULADO.FECHA, fila EMPLEADO=E001, CONCEPTO=Y0, FECHA=0000-05-05: "
       "'0000-05-05' no es una fecha"},
      {"a number", "X3", D(2012, 1, 1), D(2012, 12, 31), 0,
       "Dato inválido en ACUMULADO.FECHA, fila EMPLEADO=E001, CONCEPTO=NUM, FECHA=20090101: "
       "'20090101' no es una fecha"},
      {"the 31st of a month of 30", "X4", D(2012, 1, 1), D(2012, 12, 31), 0,
       "Dato inválido en ACUMULADO.FECHA, fila EMPLEADO=E001, CONCEPTO=D31, FECHA=2009-04-31: "
       "'2009-04-31' no es una fecha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Salpro(c.grouping, c.a, c.b), c.sum);
    // Taking the error after every case also empties it, so a message cannot leak into the next
    // one.
    EXPECT_EQ(payroll_.TakeDataError(), c.error);
  }
}

// The history read of the run's days seeks each grouped concept; it must
// find the same rows as the read of every concept: codes stored with
// trailing spaces, and nothing of a code that only begins like the one
// sought.
TEST_P(SqlPayrollHistoryTest, HistoryByGroupedConceptsFindsEveryStoredFormOfTheCodes) {
  // A grouping of its own for the row with a time, so that its date error does not mix with the
  // sum of AG.
  Exec("INSERT INTO AGRUPACION VALUES ('X5', 'T')");
  Paid("E001", "SB", "2012-03-15", "1");
  Paid("E001  ", "SB", "2012-03-15", "10");
  Paid("E001", "SB   ", "2012-03-15", "100");
  Paid("E001 ", "HED ", "2012-04-15", "1000");
  // From here on the rows must not count: codes that only begin like E001 or SB, days just outside
  // the year, a code ending in a tab, and another first code. The four rows above give 1 + 10 +
  // 100 + 1000 = 1111, and any intruder would show as a higher digit.
  Paid("E0011", "SB", "2012-03-15", "1e4");
  Paid("E001", "SBX", "2012-03-15", "1e5");
  Paid("E001", "SB", "2011-12-31", "1e6");
  Paid("E001", "SB", "2013-01-01", "1e7");
  // A tab is not a space: trimming leaves it in place, so this is another code. It also sorts
  // below the space, which tests the lower edge of a range meant to hold the code and its padded
  // forms.
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E001' || char(9), 'SB', '2012-03-15', 1e8)");
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E001', 'SB' || char(9), '2012-03-15', 1e9)");
  Exec("INSERT INTO ACUMULADO VALUES ('02', 'QU', 'E001', 'SB', '2012-03-15', 1e10)");
  // A date written with its time, on the last day.
  Paid("E001", "T", "2012-12-31 08:00", "5");
  // Gets no `HistoryDays`, so it answers the same questions by the read that is not limited to
  // days or concepts.
  SqlPayroll every_concept(db_, emp_, tim_);
  payroll_.HistoryDays(D(2012, 1, 1), D(2012, 12, 31));
  for (SqlPayroll* payroll : {&payroll_, &every_concept}) {
    SCOPED_TRACE(payroll == &payroll_ ? "by concept" : "every concept");
    EXPECT_EQ(payroll->O_SALPRO("01", "QU", "E001", "AG", D(2012, 1, 1), D(2012, 12, 31), 0), 1111);
    EXPECT_EQ(payroll->TakeDataError(), "");
    // '2012-12-31 08:00' sorts after '2012-12-31', so an upper bound at the bare last day would
    // miss this row without a word. Both reads must take it and name it as a date they cannot
    // read.
    EXPECT_EQ(payroll->O_SALPRO("01", "QU", "E001", "X5", D(2012, 1, 1), D(2012, 12, 31), 0), 0);
    EXPECT_EQ(payroll->TakeDataError(),
              "Dato inválido en ACUMULADO.FECHA, fila EMPLEADO=E001, CONCEPTO=T, "
              "FECHA=2012-12-31 08:00: '2012-12-31 08:00' no es una fecha");
  }
}

// Two grouped concepts of which one is the other followed by a tab: each
// row is summed once.
TEST_P(SqlPayrollHistoryTest, ConceptsThatBeginLikeAnotherAreEachSummedOnce) {
  // The ranges of the two codes lie side by side: the tab that ends one sorts just where the
  // padded forms of the other are sought.
  Exec("INSERT INTO AGRUPACION VALUES ('X6', 'Q'), ('X6', 'Q' || char(9))");
  Paid("E001", "Q", "2012-03-15", "1");
  Paid("E001", "Q  ", "2012-03-15", "10");
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E001', 'Q' || char(9), '2012-03-15', 100)");
  payroll_.HistoryDays(D(2012, 1, 1), D(2012, 12, 31));
  // 1 + 10 + 100 = 111. A row read for both concepts would show as a 2 in its digit.
  EXPECT_EQ(Salpro("X6", D(2012, 1, 1), D(2012, 12, 31)), 111);
  EXPECT_EQ(payroll_.TakeDataError(), "");
}

// The rows of each employee as a reading thread hands them over: read on
// the same database, with the sums worked out for what the run asked of the
// employees before.
class SummingAhead final : public EmployeeRowsSource {
 public:
  // Has a reader of its own on the same database, apart from the one the payroll under test uses.
  explicit SummingAhead(SqlBackend& db) : reader_(db) {}
  // Only keeps the window; the reading itself waits for `Current`.
  void Days(std::int32_t first, std::int32_t last) override {
    first_ = first;
    last_ = last;
  }
  void Concepts(const std::vector<std::string>& concepts) override {
    reader_.SetConcepts(concepts);
  }
  // The groupings and the expected sums are shared and const, so the source can hold on to them
  // without copying and without changing what the payroll sees.
  void SumsBy(std::shared_ptr<const GroupingIndex> groupings) override {
    groupings_ = std::move(groupings);
  }
  void Expect(std::shared_ptr<const std::vector<ExpectedSum>> sums) override {
    expected_ = std::move(sums);
  }
  // Builds a fresh set of rows for the employee on the caller's own thread, so the test needs no
  // waiting. The three codes go in first, because the reads are told nothing else about whose rows
  // to fetch.
  std::shared_ptr<const EmployeeRows> Current(const EmpRecord& emp) override {
    auto rows = std::make_shared<EmployeeRows>();
    rows->empleado = Clip(emp.EMPLEADO);
    rows->cod_acum = Clip(emp.Cod_Acum);
    rows->tipo_nom = Clip(emp.Tipo_Nom);
    reader_.ReadHistory(*rows, first_, last_);
    reader_.ReadVariables(*rows);
    reader_.ReadAbsences(*rows);
    // Until both the groupings and the expected sums have arrived, the rows go out without sums
    // and the payroll has to work them out itself. The hire date is passed along so that windows
    // which began at an earlier employee's hire date can be moved to this one's.
    if (groupings_ != nullptr && expected_ != nullptr)
      WorkOutSums(*rows, *groupings_, *expected_, emp.F_ANTIGUEDAD);
    // Recorded for the test, which could not otherwise tell sums made ahead from sums made by the
    // payroll.
    worked_out[rows->empleado] = rows->sums.size();
    return rows;
  }
  std::map<std::string, std::size_t> worked_out;

 private:
  EmployeeReader reader_;
  // From 1 to 0 is a window without days, the state before `Days` is called.
  std::int32_t first_ = 1, last_ = 0;
  std::shared_ptr<const GroupingIndex> groupings_;
  std::shared_ptr<const std::vector<ExpectedSum>> expected_;
};

// The sums worked out ahead answer exactly as the sums worked out on the
// run's thread, data errors included, whatever the employees before asked:
// the same days, days that follow the hire date, days outside the history
// read, amounts that cannot be read and totals beyond the range.
TEST_F(SqlPayrollTest, SumsWorkedOutAheadAnswerAsTheRunsOwn) {
  Exec("INSERT INTO AGRUPACION VALUES ('BIG', 'TOP')");
  Paid("E001", "SB", "2011-06-15", "1");
  Paid("E001", "SB", "2012-01-15", "100");
  Paid("E001", "HED", "2012-03-15", "0.1");
  Paid("E001", "DPE", "2012-02-15", "40");
  Paid("E002", "SB", "2012-03-10", "200");
  Paid("E002", "SB", "2012-03-31", "'abc'");
  Paid("E002", "SB", "2012-01-15", "7");
  // With the second TOP row this passes the range of a double, so the refusal of a total must also
  // be the same on both sides.
  Paid("E002", "TOP", "2012-04-30", "1.7e308");
  Paid("E002", "TOP", "2012-05-31", "1.7e308");
  Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E003', 'AFC', '15/02/2012', 7)");
  Paid("E003", "SB", "2012-03-25", "300");
  Paid("E003", "INC", "2012-06-30", "3000");
  Paid("E003", "SB", "2012-07-01", "30000");
  struct Employee {
    const char* code;
    std::int32_t hire;
  };
  // E001 was hired before the year, so its windows start on 1 January; the others start at their
  // hire date. E004 has no rows at all and still has to get the same zeros.
  const Employee employees[] = {{"E001", D(2005, 1, 1)},
                                {"E002", D(2012, 3, 10)},
                                {"E003", D(2012, 3, 20)},
                                {"E004", D(2012, 3, 20)}};
  SqlPayroll ahead(db_, emp_, tim_);
  SummingAhead source(db_);
  ahead.ReadAheadFrom(&source);
  for (SqlPayroll* p : {&payroll_, &ahead}) p->HistoryDays(D(2012, 1, 1), D(2012, 12, 31));
  // The other tests pass these codes only as arguments. Here `SummingAhead` takes them from the
  // record, so the record must agree with the arguments or the rows would be read under blank
  // codes.
  emp_.Cod_Acum = "01";
  emp_.Tipo_Nom = "QU";
  for (const Employee& e : employees) {
    emp_.EMPLEADO = e.code;
    emp_.F_ANTIGUEDAD = e.hire;
    // For E002, hired on 10 March, the window opens on that day; for E001 the year's first day is
    // the later one.
    const std::int32_t start = std::max(e.hire, D(2012, 1, 1));
    struct Asked {
      const char* grouping;
      std::int32_t a, b;
    };
    // Beside the ordinary questions: the same grouping with trailing spaces, a total that
    // overflows for E002, the whole of 2011 outside the history read, a grouping that does not
    // exist, and a window that ends the day before it starts.
    const Asked asked[] = {
        {"AG", start, D(2012, 6, 30)},          {"AG  ", start, D(2012, 6, 30)},
        {"PEN", start, D(2012, 6, 30)},         {"BIG", start, D(2012, 6, 30)},
        {"AG", D(2012, 1, 1), D(2012, 12, 31)}, {"AG", D(2011, 1, 1), D(2011, 12, 31)},
        {"NONE", start, D(2012, 6, 30)},        {"AG", D(2012, 7, 1), D(2012, 6, 30)},
    };
    for (const Asked& q : asked) {
      SCOPED_TRACE(std::string(e.code) + " " + q.grouping + " " + std::to_string(q.a) + " " +
                   std::to_string(q.b));
      // The payroll without a source is the reference, so no figures are written down here; the
      // two must agree to the last bit.
      EXPECT_EQ(ahead.O_SALPRO("01", "QU", e.code, q.grouping, q.a, q.b, 0),
                payroll_.O_SALPRO("01", "QU", e.code, q.grouping, q.a, q.b, 0));
      // Both messages are taken from both payrolls after each question. A leftover on one side
      // would make a later question fail.
      EXPECT_EQ(ahead.TakeDataError(), payroll_.TakeDataError());
      EXPECT_EQ(ahead.TakeReadFailure().text, payroll_.TakeReadFailure().text);
    }
  }
  // The first employee had nothing to go by; the later ones had their
  // sums worked out ahead, those of the days from their own hire date too.
  EXPECT_EQ(source.worked_out["E001"], 0u);
  // Eight questions were asked of each employee before these, one of them a repeat with spaces.
  // The lower bound proves that the work was really done ahead without fixing how many distinct
  // sums are kept.
  EXPECT_GE(source.worked_out["E003"], 6u);
  EXPECT_GE(source.worked_out["E004"], 6u);
}

// Days are counted with both ends included and cut to the window. An absence from 28 December to 5
// January shares only 1 to 5 January with it, so 5 days.
TEST_F(SqlPayrollTest, RevapeCountsTheAbsenceDaysSharedWithTheWindow) {
  struct Case {
    const char* id;
    const char* row;  // EMPLEADO, CONCEPTO, TIPO, F_INICIO, F_FIN
    double days;      // in the window 2012-01-01 .. 2012-06-30
  };
  // "covering the window" gives all the days of the half year, 31 + 29 + 31 + 30 + 31 + 30 = 182,
  // since 2012 is a leap year. An end before the start and a NULL end both count 0 and raise no
  // error.
  const Case cases[] = {
      {"inside", "'E001', 'INC', 'M', '2012-03-01', '2012-03-10'", 10},
      {"one day", "'E001', 'INC', 'M', '2012-03-01', '2012-03-01'", 1},
      {"crossing the start", "'E001', 'INC', 'M', '2011-12-28', '2012-01-05'", 5},
      {"crossing the end", "'E001', 'LNR', 'M', '2012-06-29', '2012-07-10'", 2},
      {"covering the window", "'E001', 'LNR', 'M', '2011-01-01', '2013-01-01'", 182},
      {"on the first day", "'E001', 'INC', 'M', '2011-12-01', '2012-01-01'", 1},
      {"before", "'E001', 'INC', 'M', '2011-12-01', '2011-12-31'", 0},
      {"after", "'E001', 'INC', 'M', '2012-07-01', '2012-07-31'", 0},
      {"other type", "'E001', 'INC', 'V', '2012-03-01', '2012-03-10'", 0},
      {"type with spaces", "'E001', 'INC', 'M   ', '2012-03-01', '2012-03-10'", 10},
      {"concept outside the grouping", "'E001', 'VAC', 'M', '2012-03-01', '2012-03-10'", 0},
      {"other employee", "'E002', 'INC', 'M', '2012-03-01', '2012-03-10'", 0},
      {"end before start", "'E001', 'INC', 'M', '2012-03-10', '2012-03-01'", 0},
      {"no end", "'E001', 'INC', 'M', '2012-03-10', NULL", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The table holds one row per case while payroll and employee stay the same, so the absences
    // must be read anew at each call: rows kept from the case before would give the wrong count.
    Exec("DELETE FROM AUSENCIA");
    Exec(std::string("INSERT INTO AUSENCIA VALUES (") + c.row + ")");
    EXPECT_EQ(payroll_.O_REVAPE("AUS ", D(2012, 1, 1), D(2012, 6, 30), "M", 0), c.days);
    EXPECT_EQ(payroll_.TakeDataError(), "");
  }
  // Several rows add up; an unreadable one is left out and named.
  Exec("DELETE FROM AUSENCIA");
  Exec(
      "INSERT INTO AUSENCIA VALUES ('E001', 'INC', 'M', '2012-02-01', '2012-02-03'), "
      "('E001', 'LNR', 'M', '2012-05-01', '2012-05-02'), "
      "('E001', 'LNR', 'M', '2012-05-20', 'mayo')");
  // 3 days in February and 2 in May. The row that ends in 'mayo' adds nothing, not even its first
  // day, which can be read.
  EXPECT_EQ(payroll_.O_REVAPE("AUS", D(2012, 1, 1), D(2012, 6, 30), "M", 1), 5);
  EXPECT_EQ(payroll_.TakeDataError(),
            "Dato inválido en AUSENCIA.F_FIN, fila EMPLEADO=E001, CONCEPTO=LNR, "
            "F_INICIO=2012-05-20: 'mayo' no es una fecha");
}

TEST_F(SqlPayrollTest, TabimpFindsTheRowThatCoversTheBase) {
  // The rows are stored out of order and one class code has a trailing space, so the lookup cannot
  // lean on either. A NULL upper bound means that the row has no limit above.
  Exec(
      "INSERT INTO TIM VALUES ('A', 360, NULL, 33, 360, 69), ('A', 0, 95, 0, 0, 0), "
      "('A', 95, 150, 19, 95, 0), ('A ', 150, 360, 28, 150, 10), ('B', 0, 10, 5, 0, 0)");
  struct Case {
    const char* id;
    double base;
    std::uint8_t found;
    double rate;
  };
  // A row covers amounts above its lower bound up to and including its upper one: 95 still has
  // rate 0 and 95.01 has 19. Zero is the exception that belongs to the first row although it
  // equals the lower bound, and a negative base finds nothing.
  const Case cases[] = {
      {"zero", 0, 1, 0},
      {"just above zero", 0.01, 1, 0},
      {"on the first upper bound", 95, 1, 0},
      {"just above it", 95.01, 1, 19},
      {"on 150", 150, 1, 19},
      {"inside the third row", 200.5, 1, 28},
      {"on 360", 360, 1, 28},
      {"just above 360: no upper bound", 360.01, 1, 33},
      {"very large", 1e9, 1, 33},
      {"negative", -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Sets a value that no row holds, so the rate shows whether the lookup wrote the record. The
    // negative case must leave -1.
    tim_ = TimRecord{-1, -1, -1};
    EXPECT_EQ(payroll_.O_TABIMP("A", c.base), c.found);
    EXPECT_EQ(tim_.Tasa_Marginal, c.rate);
  }
  // 200 lies in the row from 150 to 360; the other two figures of that row must arrive in the
  // record as well.
  ASSERT_EQ(payroll_.O_TABIMP("A  ", 200), 1);
  EXPECT_EQ(tim_.Descuento_UVT, 150);
  EXPECT_EQ(tim_.Adicion_UVT, 10);
  // No row: the record keeps what the last lookup left.
  EXPECT_EQ(payroll_.O_TABIMP("B", 11), 0);
  // Class B ends at 10, so 11 is above it, and C has no rows at all. Both answer 0 in the same
  // way.
  EXPECT_EQ(payroll_.O_TABIMP("C", 0), 0);
  // 28 is still the rate found for 200, two failed lookups ago.
  EXPECT_EQ(tim_.Tasa_Marginal, 28);
  EXPECT_TRUE(payroll_.CheckTaxTable("A").has_rows);
  // The lookup alone cannot tell a class without rows from a base outside its rows. This check
  // can.
  EXPECT_FALSE(payroll_.CheckTaxTable("C").has_rows);
  EXPECT_EQ(payroll_.CheckTaxTable("A").unreadable, "");
}

// A hole in a tax table could give a wrong rate without a sign of it, so one bad row closes the
// whole class, and only that class.
TEST_F(SqlPayrollTest, UnreadableTaxTableRowMakesTheTableUnusable) {
  struct Case {
    const char* id;
    const char* rows;  // the rows of class A after a good first row
    std::string unreadable;
  };
  // A bad row is normally named by its lower bound. When that bound is itself the unreadable
  // value, the message gives the row's place instead, "fila 2". SQLite reads 1e999 as infinity,
  // which is refused like a text.
  const Case cases[] = {
      {"text as the rate", "('A', 95, NULL, 'diez', 95, 0)",
       "Dato inválido en TIM.TASA_MARGINAL, fila CLASE=A, DESDE_UVT=95: 'diez' no es un número"},
      {"infinite addition", "('A', 95, NULL, 19, 95, 1e999)",
       "Dato inválido en TIM.ADICION_UVT, fila CLASE=A, DESDE_UVT=95: 'no finito' no es un "
       "número"},
      {"text as the lower bound", "('A', 'noventa', NULL, 19, 95, 0)",
       "Dato inválido en TIM.DESDE_UVT, fila CLASE=A, fila 2: 'noventa' no es un número"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Exec("DELETE FROM TIM");
    Exec(std::string("INSERT INTO TIM VALUES ('A', 0, 95, 0, 0, 0), ") + c.rows +
         ", ('B', 0, NULL, 5, 0, 0)");
    // A new payroll for each case, so nothing read from the table of the case before can answer.
    SqlPayroll payroll(db_, emp_, tim_);
    const Payroll::TaxTableCheck check = payroll.CheckTaxTable("A");
    EXPECT_TRUE(check.has_rows);
    EXPECT_EQ(check.unreadable, c.unreadable);
    // No rate comes from part of the table: even the good row covers nothing.
    tim_ = TimRecord{-1, -1, -1};
    // 50 lies inside the good first row, from 0 to 95, and still finds nothing; the record stays
    // untouched.
    EXPECT_EQ(payroll.O_TABIMP("A", 50), 0);
    EXPECT_EQ(tim_.Tasa_Marginal, -1);
    EXPECT_EQ(payroll.TakeDataError(), c.unreadable);
    // Another class is not touched by it.
    EXPECT_EQ(payroll.CheckTaxTable("B").unreadable, "");
    // Class B sits in the same table with one sound row and goes on answering.
    EXPECT_EQ(payroll.O_TABIMP("B", 50), 1);
  }
}

// 60 fits both rows, and the one with the lower start, 10, wins although it was stored second. 101
// is past the end of that row, so the open one answers.
TEST_F(SqlPayrollTest, TabimpTakesTheLowestOfOverlappingRows) {
  Exec("INSERT INTO TIM VALUES ('A', 50, NULL, 30, 0, 0), ('A', 10, 100, 10, 0, 0)");
  EXPECT_EQ(payroll_.O_TABIMP("A", 60), 1);
  EXPECT_EQ(tim_.Tasa_Marginal, 10);
  EXPECT_EQ(payroll_.O_TABIMP("A", 101), 1);
  EXPECT_EQ(tim_.Tasa_Marginal, 30);
}

TEST_F(SqlPayrollTest, PolicyAndYearlyValues) {
  // Blank, NULL, a number in place of text, and the same key under two contexts, each to be told
  // apart from a key that is missing.
  Exec(
      "INSERT INTO VARCPT VALUES ('RET', 'RetSemBas', 'AG'), ('RET', 'TopDed', '317'), "
      "('RET', 'Prf:VaribSldObl', ''), ('RET', 'RetNulo', NULL), ('NOM', 'RetSemBas', 'XX'), "
      "('RET', 'RettopProc1', 360)");
  Exec("INSERT INTO ESSO VALUES ('UVT', '2012', '26049'), ('UVT', '2013', NULL)");
  struct Case {
    const char* id;
    const char* key;
    const char* context;
    std::string value;
  };
  // A key stored blank or as NULL counts as configured and reads as an empty text; only a missing
  // key or context gives the default.
  const Case cases[] = {
      {"configured", "RetSemBas", "RET", "AG"},
      {"context padded to four", "TopDed", "RET ", "317"},
      {"configured blank", "Prf:VaribSldObl", "RET", ""},
      {"configured NULL reads blank", "RetNulo", "RET", ""},
      {"stored as a number", "RettopProc1", "RET", "360"},
      {"missing: the default", "RteBaseMes", "RET", "No"},
      {"keys are case-sensitive", "retsembas", "RET", "No"},
      {"other context", "RetSemBas", "NOM", "XX"},
      {"unknown context", "RetSemBas", "ZZZ", "No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(payroll_.VARCPTGEN(c.key, "No", "No", c.context), c.value);
  }
  // A default other than "No", to show that it comes from the caller.
  EXPECT_EQ(payroll_.VARCPTGEN("RetSemBas", "AG", "AG", "ZZZ", 0), "AG");
  // The value comes back as the stored text. A year with NULL and a year without a row both read
  // as "0".
  EXPECT_EQ(payroll_.LEERESSO_P("UVT", "2012", 1, 0), "26049");
  EXPECT_EQ(payroll_.LEERESSO_P("UVT", "2013", 1, 0), "0");
  EXPECT_EQ(payroll_.LEERESSO_P("UVT", "2014", 1, 0), "0");
  // Missing and NULL settings are ordinary answers, not bad data.
  EXPECT_EQ(payroll_.TakeDataError(), "");
}

// The worker is never passed in: the functions follow `emp_`, and number 2 is stored under a
// padded code that must still match.
TEST_F(SqlPayrollTest, WorkerVariablesOfTheCurrentEmployee) {
  Exec(
      "INSERT INTO VTR VALUES ('E001', 1, 350000), ('E001 ', 2, 1200000.5), ('E002', 1, 9), "
      "('E001', 3, 'uno')");
  EXPECT_EQ(payroll_.LEERVRBTRB(1), 350000);
  EXPECT_EQ(payroll_.LEERVRBTRB(2), 1200000.5);
  EXPECT_EQ(payroll_.LEERVRBTRB(4), 0);
  // The row with 'uno' belongs to this same employee, yet nothing is reported until its own number
  // is asked for.
  EXPECT_EQ(payroll_.TakeDataError(), "");
  EXPECT_EQ(payroll_.LEERVRBTRB(3), 0);
  EXPECT_EQ(payroll_.TakeDataError(),
            "Dato inválido en VTR.VALOR, fila EMPLEADO=E001, NUMERO=3: 'uno' no es un número");
  // Changing the record is enough to switch to the other worker's values; no other call is needed.
  emp_.EMPLEADO = "E002";
  EXPECT_EQ(payroll_.LEERVRBTRB(1), 9);
}

// Quotes inside the text are doubled and one more is put at each end, so two quotes become six. A
// text with a NUL byte gives the bare word NULL. Its length of 4 is passed by hand because a
// string built from the literal alone would stop at that byte.
TEST_F(SqlPayrollTest, SqlLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},       {" ", "' '"},
      {"0", "'0'"},     {"O'Brien", "'O''Brien'"},
      {"''", "''''''"}, {std::string("E0\0'", 4), "NULL"}};
  for (const auto& [text, literal] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(payroll_.FNSQLFMT(text), literal);
  }
}

// No schema is created here, so every read fails. The functions still return their defaults, which
// means that a caller learns of the failure only by taking it.
TEST(SqlPayrollMissingTables, FunctionsAnswerDefaultsAndNameTheFailure) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  EmpRecord emp;
  TimRecord tim;
  SqlPayroll payroll(db, emp, tim);
  EXPECT_EQ(payroll.O_SALPRO("01", "QU", "E1", "AG", 1, 2, 0), 0);
  // The failed reads are read failures, never bad data; the groupings and
  // the policy values are the run's own.
  EXPECT_EQ(payroll.TakeDataError(), "");
  const Payroll::ReadFailure failed = payroll.TakeReadFailure();
  EXPECT_NE(failed.text.find("ACUMULADO"), std::string::npos) << failed.text;
  EXPECT_NE(failed.text.find("no such table"), std::string::npos) << failed.text;
  // The text names the history table, yet the failure counts as the run's, because the groupings
  // could not be read either.
  EXPECT_TRUE(failed.of_run);
  EXPECT_EQ(payroll.VARCPTGEN("RetSemBas", "AG", "AG", "RET"), "AG");
  EXPECT_NE(payroll.TakeReadFailure().text.find("VARCPT"), std::string::npos);
  // Not kept: the next read of the context fails again.
  EXPECT_EQ(payroll.VARCPTGEN("RetSemBas", "AG", "AG", "RET"), "AG");
  // The default returned above must not be remembered as the policy's value, or later employees
  // would use it with no failure to show for it.
  EXPECT_TRUE(payroll.TakeReadFailure().of_run);
}

// A failed read of the employee's own rows names the table and is the
// employee's, not the run's.
TEST(SqlPayrollMissingTables, EmployeeReadsFailAsTheEmployees) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateTables(db)));
  // The groupings stay readable and only the three tables of the employee go, so the failures
  // cannot be put down to the run.
  ASSERT_TRUE(
      db.Exec("INSERT INTO AGRUPACION VALUES ('AG', 'SB'); DROP TABLE ACUMULADO; DROP TABLE VTR; "
              "DROP TABLE AUSENCIA"));
  EmpRecord emp;
  emp.EMPLEADO = "E1";
  TimRecord tim;
  SqlPayroll payroll(db, emp, tim);
  payroll.HistoryDays(D(2012, 1, 1), D(2012, 12, 31));
  // Setting the days reports nothing, though the history table is already gone. The failure
  // belongs to the first sum that needs it.
  ASSERT_EQ(payroll.TakeReadFailure().text, "");
  // One read for each dropped table, wrapped as functions so that the same checks serve all three.
  const std::pair<const char*, std::function<double()>> reads[] = {
      {"ACUMULADO",
       [&] { return payroll.O_SALPRO("01", "QU", "E1", "AG", D(2012, 1, 1), D(2012, 6, 30), 0); }},
      {"VTR", [&] { return payroll.LEERVRBTRB(1); }},
      {"AUSENCIA", [&] { return payroll.O_REVAPE("AG", D(2012, 1, 1), D(2012, 6, 30), "X", 0); }},
  };
  // The failure is taken in each round, so each table name comes from its own read and not from
  // the one before.
  for (const auto& [table, read] : reads) {
    SCOPED_TRACE(table);
    read();
    const Payroll::ReadFailure failed = payroll.TakeReadFailure();
    EXPECT_NE(failed.text.find(std::string("Error de la base de datos en ") + table),
              std::string::npos)
        << failed.text;
    EXPECT_FALSE(failed.of_run);
    EXPECT_EQ(payroll.TakeDataError(), "");
  }
}

// Groupings that cannot be read are named at every sum, not taken as empty
// after the first: no employee is computed without them.
TEST(SqlPayrollMissingTables, UnreadableGroupingsAreNamedAtEverySum) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateTables(db)));
  // The history has a row that would count, so an answer of 0 without a failure would be a wrong
  // sum and not an empty one.
  ASSERT_TRUE(
      db.Exec("INSERT INTO ACUMULADO VALUES ('01', 'QU', 'E1', 'SB', '2012-03-15', 5); "
              "DROP TABLE AGRUPACION"));
  EmpRecord emp;
  TimRecord tim;
  SqlPayroll payroll(db, emp, tim);
  payroll.HistoryDays(D(2012, 1, 1), D(2012, 12, 31));
  // Drops whatever setting the days may have raised, so the failures found in the loop come from
  // the sums.
  payroll.TakeReadFailure();
  // The second employee is the point of the test: its sum must name the failure again, not build
  // on an empty set of groupings.
  for (const char* empleado : {"E1", "E2"}) {
    SCOPED_TRACE(empleado);
    EXPECT_EQ(payroll.O_SALPRO("01", "QU", empleado, "AG", D(2012, 1, 1), D(2012, 12, 31), 0), 0);
    const std::string error = payroll.TakeReadFailure().text;
    EXPECT_NE(error.find("AGRUPACION"), std::string::npos) << error;
  }
}

// Lookups by code on a company database whose indexes are its own, on the
// plain columns, under names that srfsn's own indexes would take.
TEST(SqlCodeLookup, OrdinaryIndexServesTheLookupAndTrailingSpacesAreIgnored) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(Ok(CreateTables(db)));
  // These take the names first, on the plain columns. `CreateIndexes` must then succeed with the
  // names in use, and the lookups must work with the indexes that are there.
  ASSERT_TRUE(db.Exec("CREATE INDEX ACUMULADO_EMP ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)"));
  ASSERT_TRUE(db.Exec("CREATE INDEX AGRUPACION_COD ON AGRUPACION (AGRUPACION, CONCEPTO)"));
  ASSERT_TRUE(db.Exec("CREATE INDEX VTR_EMP ON VTR (EMPLEADO)"));
  ASSERT_TRUE(Ok(CreateIndexes(db)));
  struct Case {
    const char* table;
    const char* column;
    const char* index;
  };
  const Case cases[] = {
      {"ACUMULADO", "EMPLEADO", "ACUMULADO_EMP"},
      {"AGRUPACION", "AGRUPACION", "AGRUPACION_COD"},
      {"VTR", "EMPLEADO", "VTR_EMP"},
  };
  // Returns SQLite's plan as one text, taken from the fourth column of its rows. If the statement
  // cannot be prepared it returns the error message, which then shows up in the failed
  // expectation.
  const auto plan = [&](const std::string& sql, bool code_binding) {
    auto st = db.Prepare("EXPLAIN QUERY PLAN " + sql);
    if (st == nullptr) return db.LastError().message;
    // The condition from `CodeEquals` goes with `BindCode`; the bare comparison has a plain
    // parameter and takes the text as it is.
    if (code_binding) {
      db.BindCode(*st, 1, "E1");
    } else {
      st->BindText(1, "E1");
    }
    std::string details;
    while (st->Next() == SqlStatement::Step::Row) details += std::string(st->Text(3)) + ";";
    return details;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string from = std::string("SELECT * FROM ") + c.table + " WHERE ";
    const std::string by_code = plan(from + db.CodeEquals(c.column), true);
    // The opening bracket after the name matters: SQLite lists there the columns it seeks by, so
    // its presence means that the index narrows the search and is not merely walked from end to
    // end.
    EXPECT_NE(by_code.find(std::string("INDEX ") + c.index + " ("), std::string::npos) << by_code;
    EXPECT_EQ(by_code.find("SCAN"), std::string::npos) << by_code;
    // The bare comparison of the trimmed column reads the whole table.
    const std::string bare = plan(from + "rtrim(" + c.column + ") = ?", false);
    EXPECT_NE(bare.find(std::string("SCAN ") + c.table), std::string::npos) << bare;
  }

  // The history read itself, by the company's index on the employee.
  {
    // A second database with the company's index alone, so the plan cannot choose any index of
    // srfsn's.
    SqliteBackend plain(":memory:", SqliteBackend::Mode::Create);
    ASSERT_TRUE(Ok(CreateTables(plain)));
    ASSERT_TRUE(plain.Exec("CREATE INDEX ACUMULADO_EMP ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)"));
    auto st = plain.Prepare("EXPLAIN QUERY PLAN " + EmployeeReader::HistorySql(plain));
    ASSERT_NE(st, nullptr) << plain.LastError().message;
    std::string details;
    while (st->Next() == SqlStatement::Step::Row) details += std::string(st->Text(3)) + ";";
    EXPECT_NE(details.find("INDEX ACUMULADO_EMP ("), std::string::npos) << details;
    EXPECT_EQ(details.find("SCAN ACUMULADO"), std::string::npos) << details;
    // By the grouped concepts, the index bounds the read by each concept and
    // the days too.
    ASSERT_TRUE(EmployeeReader::SeeksConcepts(plain));
    st = plain.Prepare("EXPLAIN QUERY PLAN " + EmployeeReader::HistorySql(plain, 3, true));
    ASSERT_NE(st, nullptr) << plain.LastError().message;
    details.clear();
    while (st->Next() == SqlStatement::Step::Row) details += std::string(st->Text(3)) + ";";
    // Both bounds compare concept and date as a pair, so within one concept the seek starts at the
    // first day and stops after the last, without passing over the employee's other years.
    EXPECT_NE(details.find("(EMPLEADO=? AND (CONCEPTO,FECHA)>(?,?) AND (CONCEPTO,FECHA)<(?,?))"),
              std::string::npos)
        << details;
    EXPECT_EQ(details.find("SCAN ACUMULADO"), std::string::npos) << details;
    // srfsn's own index on the trimmed codes serves the employee's range.
    SqliteBackend own(":memory:", SqliteBackend::Mode::Create);
    ASSERT_TRUE(Ok(CreateSchema(own)));
    EXPECT_FALSE(EmployeeReader::SeeksConcepts(own));
    st = own.Prepare("EXPLAIN QUERY PLAN " + EmployeeReader::HistorySql(own, 3));
    ASSERT_NE(st, nullptr) << own.LastError().message;
    details.clear();
    while (st->Next() == SqlStatement::Step::Row) details += std::string(st->Text(3)) + ";";
    EXPECT_EQ(details.find("SCAN"), std::string::npos) << details;
    // SQLite prints `<expr>` for an index built on expressions. Three equalities show that all
    // three codes narrow the search.
    EXPECT_NE(details.find("INDEX ACUMULADO_EMP (<expr>=? AND <expr>=? AND <expr>=?)"),
              std::string::npos)
        << details;
  }

  // Only 'a' and 'b' belong to E1. The others differ by one character or by case, and two lie at
  // the edges of the padded range: the tab sorts just below the space, and '!' just above it.
  ASSERT_TRUE(db.Exec(
      "INSERT INTO AGRUPACION VALUES ('E1', 'a'), ('E1   ', 'b'), ('E10', 'x'), ('E1 x', 'x'), "
      "('E1' || char(9), 'x'), ('e1', 'x'), (' E1', 'x'), ('E1!', 'x')"));
  // The inner query sorts before the concepts are joined, so the result is one text in a known
  // order.
  auto st =
      db.Prepare("SELECT group_concat(CONCEPTO, '') FROM (SELECT CONCEPTO FROM AGRUPACION WHERE " +
                 db.CodeEquals("AGRUPACION") + " ORDER BY CONCEPTO)");
  ASSERT_NE(st, nullptr) << db.LastError().message;
  for (const char* code : {"E1", "E1  "}) {
    SCOPED_TRACE(code);
    st->Reset();
    db.BindCode(*st, 1, code);
    // An aggregate gives one row even when nothing matches, so this shows only that the query ran;
    // the text below is the real check.
    ASSERT_EQ(st->Next(), SqlStatement::Step::Row);
    EXPECT_EQ(st->Text(0), "ab");
  }
}

}  // namespace
}  // namespace srfsn::host
