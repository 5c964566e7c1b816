#include "host/searches.h"

#include <gtest/gtest.h>

#include "host/sqlite_backend.h"

namespace srfsn::host {
namespace {

// A database without the tables: each list says which one it could not
// read, with the database's reason, and holds no rows.
TEST(Searches, ListsNotReadSayWhich) {
  SqliteBackend db(":memory:", SqliteBackend::Mode::Create);
  const ListRead<EmployeeEntry> employees = EmployeesMatching(db, "E", 10);
  EXPECT_TRUE(employees.rows.empty());
  EXPECT_EQ(employees.error, "no se pudo leer la lista de empleados: no such table: EMP");
  const ListRead<ContextEntry> contexts = PolicyContexts(db);
  EXPECT_TRUE(contexts.rows.empty());
  EXPECT_EQ(contexts.error,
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
  const ListRead<EmployeeEntry> employees = EmployeesMatching(db, "", 10);
  ASSERT_EQ(employees.error, "");
  ASSERT_EQ(employees.rows.size(), 2u);
  EXPECT_EQ(employees.rows[0].code, "E1");
  EXPECT_EQ(employees.rows[0].surnames, "Rojas");
  EXPECT_EQ(employees.rows[1].code, "E2");
  EXPECT_EQ(employees.rows[1].name, "");
  const ListRead<ContextEntry> contexts = PolicyContexts(db);
  ASSERT_EQ(contexts.error, "");
  ASSERT_EQ(contexts.rows.size(), 2u);
  EXPECT_EQ(contexts.rows[0].code, "LEY");
  EXPECT_EQ(contexts.rows[1].description, "Retencion");
}

}  // namespace
}  // namespace srfsn::host
