/*
 * Checks the two lists offered for choosing, employees matching a text and policy contexts,
 * against small tables made by hand. Both functions return a Result, so a list that could not be
 * read is told apart from an empty one and carries its reason. The first two tests use SQLite in
 * memory and look at errors and at rows left out. The last one searches the same employees on
 * SQLite and on PostgreSQL, to show that the typed text means the same on both.
 */
#include "host/db/searches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/db/sqlite_backend.h"
#include "host_process.h"
#include "pg_test_database.h"

namespace srfsn::host {
namespace {

// A database without the tables: each list fails, saying which one it
// could not read, with the database's reason.
TEST(Searches, ListsNotReadSayWhich) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  const Result<std::vector<EmployeeEntry>> employees = EmployeesMatching(db, "E", 10);
  EXPECT_FALSE(employees);
  EXPECT_EQ(employees.why(), "no se pudo leer la lista de empleados: no such table: EMP");
  const Result<std::vector<ContextEntry>> contexts = PolicyContexts(db);
  EXPECT_FALSE(contexts);
  EXPECT_EQ(contexts.why(),
            "no se pudo leer la lista de contextos de política (CPT): no such table: CPT");
}

// Codes that could not be chosen (empty, or holding the byte 0) are not
// offered; contexts without a code neither.
TEST(Searches, RowsThatCannotBeChosenAreLeftOut) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  ASSERT_TRUE(
      db.Exec("CREATE TABLE EMP (EMPLEADO TEXT, APELLIDOS TEXT, NOMBRE TEXT);"
              "INSERT INTO EMP VALUES ('E1', 'Rojas', 'Ana'), ('', 'Sin', 'Codigo'),"
              " (CAST(X'450031' AS TEXT), 'Con', 'Cero'), ('E2', NULL, NULL);"
              "CREATE TABLE CPT (CODIGO TEXT, DESCRIPCION TEXT);"
              "INSERT INTO CPT VALUES ('RET', 'Retencion'), ('', 'Sin codigo'),"
              " ('LEY', NULL);"))
      << db.LastError().message;
  // An empty text matches everybody, so only the rule on codes can remove rows here: four are
  // stored and two remain. X'450031' is an E, a zero byte and a 1.
  const Result<std::vector<EmployeeEntry>> employees = EmployeesMatching(db, "", 10);
  ASSERT_TRUE(employees) << employees.why();
  ASSERT_EQ(employees->size(), 2u);
  EXPECT_EQ((*employees)[0].code, "E1");
  EXPECT_EQ((*employees)[0].surnames, "Rojas");
  EXPECT_EQ((*employees)[1].code, "E2");
  // A NULL name is read as an empty text and does not cost the employee a place in the list.
  EXPECT_EQ((*employees)[1].name, "");
  const Result<std::vector<ContextEntry>> contexts = PolicyContexts(db);
  ASSERT_TRUE(contexts) << contexts.why();
  ASSERT_EQ(contexts->size(), 2u);
  // LEY was inserted last and comes first, so the order is not that of insertion.
  EXPECT_EQ((*contexts)[0].code, "LEY");
  EXPECT_EQ((*contexts)[1].description, "Retencion");
}

// The clerk's text is only ever a value to match, its wildcards and the
// escape character matching only themselves, on either backend.
class SearchOnBackend : public ::testing::TestWithParam<testing::Backend> {};

TEST_P(SearchOnBackend, TextIsOnlyAValueToMatch) {
  host_process::TempDir tmp;
  testing::TestDatabase company(GetParam(), tmp.path());
  // Here a backend that cannot be had fails the test; it is not skipped as in the ReadyCompany
  // tests.
  ASSERT_EQ(company.error(), "");
  // Each special character sits in just one code, so a wildcard that kept its meaning would bring
  // back more than one row. The doubled quotes store O'B1 and O'Neil.
  ASSERT_EQ(company.Exec("CREATE TABLE EMP (EMPLEADO TEXT, APELLIDOS TEXT, NOMBRE TEXT);"
                         "INSERT INTO EMP VALUES ('A!1', 'Signo', 'Ana'),"
                         " ('E%1', 'Porciento', 'Eva'), ('O''B1', 'O''Neil', 'Juan'),"
                         " ('X_1', 'Raya', 'Baja'), ('Z1', NULL, 'Zoe');"),
            "");
  auto db = company.Connect();
  ASSERT_NE(db, nullptr) << company.error();
  // The codes are expected in this order. With an empty text and a limit of 2 the first two codes
  // come back, and a limit of 0 gives an empty list, not an error.
  const struct {
    const char* text;
    int limit;
    std::vector<std::string> codes;
  } rows[] = {
      {"o'n", 10, {"O'B1"}},      {"%", 10, {"E%1"}},         {"_", 10, {"X_1"}},
      {"!", 10, {"A!1"}},         {"raya baja", 10, {"X_1"}},  // surnames and name together
      {"BAJA RAYA", 10, {"X_1"}},                              // name and surnames, other case
      {"zoe", 10, {"Z1"}},                                     // no surnames
      {"' OR 1=1 --", 10, {}},    {"", 2, {"A!1", "E%1"}},    {"", 0, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const Result<std::vector<EmployeeEntry>> found = EmployeesMatching(*db, row.text, row.limit);
    ASSERT_TRUE(found) << found.why();
    std::vector<std::string> codes;
    for (const EmployeeEntry& e : *found) codes.push_back(e.code);
    EXPECT_EQ(codes, row.codes);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SearchOnBackend,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const ::testing::TestParamInfo<testing::Backend>& param_info) {
                           // The conversion makes the lambda return std::string, the type gtest
                           // requires of a name generator.
                           return std::string(testing::BackendName(param_info.param));
                         });

}  // namespace
}  // namespace srfsn::host
