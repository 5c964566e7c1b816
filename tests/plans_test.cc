// The server's plans of the per-employee reads and writes: each one seeks
// the employee through an index, whatever the database's collation, with
// the payroll program's ordinary indexes alone where the text order is
// bytewise and with srfsn's own indexes under a linguistic collation, and
// also when EMV was empty at its last ANALYZE (a company's first run) and
// has been filled since.  Both plans that the server can choose for a
// statement with parameters are checked: the generic one and the one made
// for the values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/company/demo_company.h"
#include "host/db/pg_backend.h"
#include "host/db/schema.h"
#include "host/db/sql_data_files.h"
#include "host/db/sql_payroll.h"
#include "host/payroll/records.h"
#include "host/text/date.h"
#include "host/text/number.h"
#include "tests/host_process.h"
#include "tests/ok.h"
#include "tests/pg_test_database.h"

namespace srfsn::host {
namespace {

// One node of a plan: its type, and the table and index it reads.
struct PlanNode {
  std::string type;
  std::string relation;
  std::string index;
};

std::string Shown(const std::vector<PlanNode>& nodes) {
  std::string text;
  for (const PlanNode& node : nodes) {
    if (!text.empty()) text += " > ";
    text += node.type;
    if (!node.relation.empty()) text += " on " + node.relation;
    if (!node.index.empty()) text += " using " + node.index;
  }
  return text;
}

// The nodes of a plan in EXPLAIN's JSON form, parents first.  A node's own
// fields come before its children's, so every name belongs to the last node
// opened.
std::vector<PlanNode> Nodes(const std::string& json) {
  static const std::regex field(R"re("(Node Type|Relation Name|Index Name)": "([^"]*)")re");
  std::vector<PlanNode> nodes;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), field);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const std::string value = (*it)[2];
    if (name == "Node Type") {
      nodes.push_back({value, {}, {}});
    } else if (!nodes.empty()) {
      (name == "Relation Name" ? nodes.back().relation : nodes.back().index) = value;
    }
  }
  return nodes;
}

// A text as an SQL literal.
std::string Quoted(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}

// A statement that, when run, is explained on the server with the values
// bound instead of being run.
class ExplainedStatement;

// A connection that explains every statement run through it and keeps the
// plans; the rest (the text forms of codes and dates, transactions) is the
// server connection's own.
class ExplainingBackend final : public SqlBackend {
 public:
  explicit ExplainingBackend(PgBackend& db) : db_(db) {}

  struct Explained {
    std::string sql;
    std::string plan;   // EXPLAIN's JSON, or empty
    std::string error;  // why the statement could not be explained
  };
  std::vector<Explained> explained;

  void Explain(const std::string& sql, const std::vector<std::optional<std::string>>& values) {
    Explained out{sql, {}, {}};
    const std::string text = PgStatementText(sql, nullptr, nullptr);
    if (!db_.Exec("PREPARE srfsn_plan AS " + text)) {
      out.error = "PREPARE: " + db_.LastError().message;
      explained.push_back(std::move(out));
      return;
    }
    std::string explain = "EXPLAIN (FORMAT JSON) EXECUTE srfsn_plan";
    for (std::size_t i = 0; i < values.size(); ++i) {
      explain += i == 0 ? "(" : ", ";
      explain += values[i] ? Quoted(*values[i]) : "NULL";
    }
    if (!values.empty()) explain += ")";
    std::unique_ptr<SqlStatement> st = db_.Prepare(explain);
    if (st == nullptr || st->Next() != SqlStatement::Step::Row) {
      out.error = "EXPLAIN: " + db_.LastError().message;
    } else {
      out.plan = std::string(st->Text(0));
    }
    st.reset();
    db_.Exec("DEALLOCATE srfsn_plan");
    explained.push_back(std::move(out));
  }

  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override;
  bool Exec(std::string_view sql) override { return db_.Exec(sql); }
  std::int64_t Changes() const override { return 0; }
  bool Begin() override { return db_.Begin(); }
  bool Commit() override { return db_.Commit(); }
  bool Rollback() override { return db_.Rollback(); }
  bool InTransaction() const override { return db_.InTransaction(); }
  std::string_view RowOrder() const override { return db_.RowOrder(); }
  std::string ColumnTypeSql(std::string_view type) const override {
    return db_.ColumnTypeSql(type);
  }
  std::string CodeEquals(std::string_view column) const override { return db_.CodeEquals(column); }
  int BindCode(SqlStatement& st, int first, std::string_view code) const override {
    return db_.BindCode(st, first, code);
  }
  std::string DateWithin(std::string_view column) const override { return db_.DateWithin(column); }
  bool TextOrderIsBytewise() const override { return db_.TextOrderIsBytewise(); }
  bool DatesAreText() const override { return db_.DatesAreText(); }
  const SqlError& LastError() const override { return db_.LastError(); }

 private:
  PgBackend& db_;
};

class ExplainedStatement final : public SqlStatement {
 public:
  ExplainedStatement(ExplainingBackend& db, std::string sql) : db_(db), sql_(std::move(sql)) {}

  bool BindText(int index, std::string_view value) override {
    Slot(index) = std::string(value);
    return true;
  }
  bool BindInt(int index, std::int64_t value) override {
    return BindText(index, std::to_string(value));
  }
  bool BindReal(int index, double value) override { return BindText(index, RealText(value)); }
  bool BindNull(int index) override {
    Slot(index).reset();
    return true;
  }
  Step Next() override {
    db_.Explain(sql_, values_);
    return Step::Done;
  }
  void Reset() override {}
  int ColumnCount() const override { return 0; }
  std::string_view ColumnName(int) const override { return {}; }
  SqlType Type(int) const override { return SqlType::Null; }
  std::string_view Text(int) override { return {}; }
  std::int64_t Int(int) override { return 0; }
  double Real(int) override { return 0; }
  bool IsReadOnly() const override { return IsQueryText(sql_); }
  bool HasTrailingStatement() const override { return false; }

 private:
  std::optional<std::string>& Slot(int index) {
    const auto at = static_cast<std::size_t>(index);
    if (values_.size() < at) values_.resize(at);
    return values_[at - 1];
  }

  ExplainingBackend& db_;
  std::string sql_;
  std::vector<std::optional<std::string>> values_;
};

std::unique_ptr<SqlStatement> ExplainingBackend::Prepare(std::string_view sql) {
  return std::make_unique<ExplainedStatement>(*this, std::string(sql));
}

// A company database of its own under a collation, on the test cluster,
// dropped at the end.
struct Collation {
  const char* name;       // LC_COLLATE and LC_CTYPE
  const char* tag;        // in the database's name
  bool ordinary_indexes;  // only the payroll program's indexes (else srfsn's too)
};

void PrintTo(const Collation& c, std::ostream* os) {
  *os << c.name;
}

class PlansTest : public ::testing::TestWithParam<Collation> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::TestClusterAvailable());
    name_ = std::string("srfsn_planes_") + GetParam().tag + "_" + std::to_string(getpid());
    PgBackend admin("postgresql://");
    ASSERT_TRUE(admin.IsOpen()) << admin.LastError().message;
    admin.Exec("DROP DATABASE IF EXISTS " + name_);
    ASSERT_TRUE(admin.Exec("CREATE DATABASE " + name_ +
                           " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE '" + GetParam().name +
                           "' LC_CTYPE '" + GetParam().name + "'"))
        << admin.LastError().message;
    created_ = true;
    db_ = std::make_unique<PgBackend>("postgresql:///" + name_);
    ASSERT_TRUE(db_->IsOpen()) << db_->LastError().message;
  }
  void TearDown() override {
    db_.reset();
    if (!created_) return;
    PgBackend admin("postgresql://");
    admin.Exec("DROP DATABASE IF EXISTS " + name_);
  }

  bool Exec(const std::string& sql) {
    if (db_->Exec(sql)) return true;
    ADD_FAILURE() << sql << ": " << db_->LastError().message;
    return false;
  }

  std::string First(const std::string& sql) {
    std::unique_ptr<SqlStatement> st = db_->Prepare(sql);
    if (st == nullptr || st->Next() != SqlStatement::Step::Row) {
      ADD_FAILURE() << sql << ": " << db_->LastError().message;
      return {};
    }
    return std::string(st->Text(0));
  }

  std::string name_;
  bool created_ = false;
  std::unique_ptr<PgBackend> db_;
};

// What a statement must read its table by.
enum class Reads { ByIndex, Nothing };

struct PlannedStatement {
  const char* what;
  const char* table;  // as the server names it
  Reads reads;
  std::function<void(SqlBackend&)> run;
};

TEST_P(PlansTest, EveryPerEmployeeStatementSeeksTheEmployeeByAnIndex) {
  // A company of a few thousand employees, where reading a whole table costs
  // far more than seeking one employee.
  ASSERT_TRUE(Ok(BuildDemoCompany(*db_, 3000, 7)));
  // The payroll program's ordinary indexes; srfsn's own (made by the demo)
  // are dropped where the ordinary ones must serve alone.
  ASSERT_TRUE(Exec("CREATE INDEX ACUMULADO_NOMINA ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)"));
  ASSERT_TRUE(Exec("CREATE INDEX AUSENCIA_NOMINA ON AUSENCIA (EMPLEADO, F_INICIO)"));
  if (GetParam().ordinary_indexes) {
    ASSERT_TRUE(Exec("DROP INDEX ACUMULADO_EMP, AUSENCIA_EMP, VTR_EMP, EMV_KEY, AGRUPACION_COD"));
  }
  // A first run: EMV empty when the tables were last analyzed, then filled
  // by the run (and not analyzed again while the test looks).
  ASSERT_TRUE(Exec("ALTER TABLE EMV SET (autovacuum_enabled = off)"));
  ASSERT_TRUE(Exec("DELETE FROM EMV"));
  ASSERT_TRUE(Exec("ANALYZE"));
  ASSERT_TRUE(Exec(
      "INSERT INTO EMV (EMPLEADO, VARIABLE, VALOR, DATO_EMP) SELECT EMPLEADO, 'SALUDOBL', '1', "
      "'' FROM EMP"));

  EmpRecord emp;
  emp.EMPLEADO = First("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO OFFSET 1500 LIMIT 1");
  emp.Cod_Acum = First("SELECT COD_ACUM FROM EMP WHERE EMPLEADO = '" + emp.EMPLEADO + "'");
  emp.Tipo_Nom = First("SELECT TIPO_NOM FROM EMP WHERE EMPLEADO = '" + emp.EMPLEADO + "'");
  emp.Procedimto = "1";
  emp.Porc_Rfte = 12.5;
  std::vector<std::string> concepts;
  {
    std::unique_ptr<SqlStatement> st = db_->Prepare("SELECT DISTINCT CONCEPTO FROM AGRUPACION");
    while (st != nullptr && st->Next() == SqlStatement::Step::Row)
      concepts.emplace_back(st->Text(0));
  }
  ASSERT_FALSE(concepts.empty());
  EmployeeRows rows;
  rows.empleado = emp.EMPLEADO;
  rows.cod_acum = emp.Cod_Acum;
  rows.tipo_nom = emp.Tipo_Nom;
  const std::int32_t first = DayNumber(2012, 1, 1);
  const std::int32_t last = DayNumber(2012, 12, 31);
  EmvRecord emv;
  emv.EMPLEADO = emp.EMPLEADO;
  emv.VARIABLE = "SALUDOBL";
  emv.VALOR = "1000";

  // A write runs in the employee's transaction, rolled back after it.
  const auto write = [](SqlBackend& db, const std::function<void(SqlDataFiles&)>& put) {
    SqlDataFiles files(db);
    files.BeginWrites();
    put(files);
    files.RollbackWrites();
  };
  const std::vector<PlannedStatement> statements = {
      {"history by concept", "acumulado", Reads::ByIndex,
       [&](SqlBackend& db) {
         EmployeeReader reader(db);
         reader.SetConcepts(concepts);
         EmployeeRows read = rows;
         reader.ReadHistory(read, first, last);
       }},
      {"history of every concept", "acumulado", Reads::ByIndex,
       [&](SqlBackend& db) {
         EmployeeReader reader(db);
         EmployeeRows read = rows;
         reader.ReadHistory(read, first, last);
       }},
      {"worker variables", "vtr", Reads::ByIndex,
       [&](SqlBackend& db) {
         EmployeeRows read = rows;
         EmployeeReader(db).ReadVariables(read);
       }},
      {"absences", "ausencia", Reads::ByIndex,
       [&](SqlBackend& db) {
         EmployeeRows read = rows;
         EmployeeReader(db).ReadAbsences(read);
       }},
      {"employee variable read", "emv", Reads::ByIndex,
       [&](SqlBackend& db) {
         EmvRecord read = emv;
         SqlDataFiles(db).GetEmv(read);
       }},
      {"employee variable update", "emv", Reads::ByIndex,
       [&](SqlBackend& db) { write(db, [&](SqlDataFiles& f) { f.PutEmv(emv); }); }},
      {"employee variable insert", "emv", Reads::Nothing,
       [&](SqlBackend& db) { write(db, [&](SqlDataFiles& f) { f.AddEmv(emv); }); }},
      {"employee row update", "emp", Reads::ByIndex,
       [&](SqlBackend& db) { write(db, [&](SqlDataFiles& f) { f.PutEmp(emp); }); }},
  };

  const std::vector<std::string> big = {"acumulado", "emv", "vtr", "ausencia", "emp"};
  for (const char* mode : {"force_generic_plan", "force_custom_plan"}) {
    ASSERT_TRUE(Exec(std::string("SET plan_cache_mode = ") + mode));
    for (const PlannedStatement& statement : statements) {
      SCOPED_TRACE(std::string(mode) + ", " + statement.what);
      ExplainingBackend explaining(*db_);
      statement.run(explaining);
      ASSERT_FALSE(explaining.explained.empty()) << "no statement ran";
      for (const ExplainingBackend::Explained& e : explaining.explained) {
        ASSERT_TRUE(e.error.empty()) << e.error << "\n" << e.sql;
        const std::vector<PlanNode> nodes = Nodes(e.plan);
        bool by_index = false;
        bool reads_table = false;
        for (const PlanNode& node : nodes) {
          const bool scan = node.type.find("Scan") != std::string::npos;
          if (node.type == "Seq Scan") {
            EXPECT_TRUE(std::find(big.begin(), big.end(), node.relation) == big.end())
                << Shown(nodes) << "\n"
                << e.sql;
          }
          if (node.relation == statement.table && scan) reads_table = true;
          if (node.relation == statement.table &&
              (node.type == "Index Scan" || node.type == "Index Only Scan" ||
               node.type == "Bitmap Heap Scan"))
            by_index = true;
        }
        if (statement.reads == Reads::ByIndex) {
          EXPECT_TRUE(by_index) << Shown(nodes) << "\n" << e.sql;
        } else {
          EXPECT_FALSE(reads_table) << Shown(nodes) << "\n" << e.sql;
        }
      }
    }
  }
}

// The history read by concept, in the forms each backend takes (with the
// company's ordinary index, each concept sought in it; without it, one
// range of the employee), finds every stored form of the employee's, the
// accumulator's and the concepts' codes (trailing spaces ignored) and
// nothing of a code that only begins like one.
TEST(HistoryByConcept, FindsPaddedCodesOnEveryBackend) {
  for (const auto& [backend, ordinary] :
       std::vector<std::pair<testing::Backend, bool>>{{testing::Backend::Sqlite, false},
                                                      {testing::Backend::Sqlite, true},
                                                      {testing::Backend::Postgres, false},
                                                      {testing::Backend::Postgres, true}}) {
    SCOPED_TRACE(std::string(testing::BackendName(backend)) + (ordinary ? " ordinary index" : ""));
    host_process::TempDir dir;
    testing::TestDatabase company(backend, dir.path());
    std::unique_ptr<SqlBackend> db = company.Connect();
    ASSERT_NE(db, nullptr) << company.error();
    ASSERT_TRUE(Ok(CreateTables(*db))) << db->LastError().message;
    ASSERT_TRUE(db->Exec(
        "INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR) VALUES "
        "('01', 'QU', 'E1', 'SB', '2012-03-15', 1), ('01', 'QU', 'E1  ', 'SB', '2012-03-15', 2), "
        "('01', 'QU', 'E1', 'SB  ', '2012-04-15', 4), ('01', 'QU', 'E1', 'SBX', '2012-04-15', 8), "
        "('01', 'QU', 'E1', 'HED', '2011-12-31', 16), ('01', 'QU', 'E1', 'HED ', '2012-12-31', "
        "32), "
        "('01', 'QU', 'E10', 'SB', '2012-03-15', 64), ('01 ', 'QU', 'E1', 'HED', '2012-06-30', "
        "128), "
        "('01', 'QU', 'E1', 'AUX', '2012-06-30', 256), ('01', 'QU ', 'E1  ', 'HED  ', "
        "'2012-01-01', "
        "512)"))
        << db->LastError().message;
    if (ordinary) {
      ASSERT_TRUE(
          db->Exec("CREATE INDEX ACUMULADO_NOMINA ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)"))
          << db->LastError().message;
    }
    EXPECT_EQ(EmployeeReader::SeeksConcepts(*db), ordinary);
    EmployeeReader reader(*db);
    reader.SetConcepts({"SB", "HED  "});
    EmployeeRows rows;
    rows.empleado = "E1";
    rows.cod_acum = "01";
    rows.tipo_nom = "QU";
    reader.ReadHistory(rows, DayNumber(2012, 1, 1), DayNumber(2012, 12, 31));
    EXPECT_EQ(rows.history_error, "");
    std::vector<std::string> read;
    for (const EmployeeRows::Paid& paid : rows.history)
      read.push_back(paid.code + " " + IsoDate(paid.day) + " " + RealText(paid.value));
    std::sort(read.begin(), read.end());
    const std::vector<std::string> expected = {
        "HED 2012-01-01 512", "HED 2012-06-30 128", "HED 2012-12-31 32",
        "SB 2012-03-15 1",    "SB 2012-03-15 2",    "SB 2012-04-15 4",
    };
    EXPECT_EQ(read, expected);
  }
}

// The history read by concept on SQLite seeks the employee through the
// company's ordinary index alone (each concept by its days) and through
// srfsn's own alone (the employee's codes): ranges of the index, never a
// scan of the whole history.
TEST(HistoryByConcept, SeeksTheEmployeeOnSqliteByEitherIndex) {
  struct Case {
    const char* what;
    const char* indexes;  // run on a company with srfsn's own indexes
    const char* seek;     // what the plan must search by
  };
  const Case cases[] = {
      {"ordinary index",
       "DROP INDEX ACUMULADO_EMP; "
       "CREATE INDEX ACUMULADO_NOMINA ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)",
       "USING INDEX ACUMULADO_NOMINA (EMPLEADO=? AND (CONCEPTO,FECHA)>(?,?) AND "
       "(CONCEPTO,FECHA)<(?,?))"},
      {"both indexes", "CREATE INDEX ACUMULADO_NOMINA ON ACUMULADO (EMPLEADO, CONCEPTO, FECHA)",
       "USING INDEX ACUMULADO_NOMINA (EMPLEADO=? AND (CONCEPTO,FECHA)>(?,?) AND "
       "(CONCEPTO,FECHA)<(?,?))"},
      {"srfsn's own index", "DROP INDEX IF EXISTS ACUMULADO_NOMINA",
       "USING INDEX ACUMULADO_EMP (<expr>=? AND <expr>=? AND <expr>=?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_process::TempDir dir;
    testing::TestDatabase company(testing::Backend::Sqlite, dir.path());
    std::unique_ptr<SqlBackend> db = company.Connect();
    ASSERT_NE(db, nullptr) << company.error();
    ASSERT_TRUE(Ok(BuildDemoCompany(*db, 200, 7)));
    ASSERT_TRUE(db->Exec(c.indexes)) << db->LastError().message;
    ASSERT_TRUE(db->Exec("ANALYZE")) << db->LastError().message;
    const std::string sql = EmployeeReader::HistorySql(*db, 20, EmployeeReader::SeeksConcepts(*db));
    ASSERT_FALSE(sql.empty());
    std::unique_ptr<SqlStatement> st = db->Prepare("EXPLAIN QUERY PLAN " + sql);
    ASSERT_NE(st, nullptr) << db->LastError().message;
    std::string plan;
    while (st->Next() == SqlStatement::Step::Row) plan += std::string(st->Text(3)) + "\n";
    EXPECT_NE(plan.find("SEARCH ACUMULADO " + std::string(c.seek)), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN ACUMULADO"), std::string::npos) << plan;
  }
}

INSTANTIATE_TEST_SUITE_P(Collations, PlansTest,
                         ::testing::Values(Collation{"C", "c", true},
                                           Collation{"C.UTF-8", "c_utf8", true},
                                           Collation{"en_US.UTF-8", "en_us", false}),
                         [](const ::testing::TestParamInfo<Collation>& param) {
                           return std::string(param.param.tag);
                         });

}  // namespace
}  // namespace srfsn::host
