// Fuzz target: the check of the user's extra condition of the employee
// selection.  Every condition that the check lets through is run, as the
// run would, on a database in memory with two active employees and two that
// the standard selection leaves out.  Rules: the database runs it as one
// read-only statement; no employee outside the active ones is ever
// selected; no row of the database changes.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/db/schema.h"
#include "host/db/sql_condition.h"
#include "host/db/sql_data_files.h"
#include "host/db/sqlite_backend.h"

namespace {

using namespace srfsn::host;

constexpr const char* kActive = "SELECT * FROM EMP WHERE EMP.ESTADO = ' ' AND EMP.IND_P_LIQ <> '0'";

struct Company {
  Company() {
    FUZZ_CHECK(db.IsOpen(), "");
    const Status made = CreateSchema(db);
    FUZZ_CHECK(made.ok(), made.why());
    FUZZ_CHECK(
        db.Exec("INSERT INTO EMP VALUES "
                "('E001', 'Rojas', 'Ana', '2010-03-15', 'QU', '01', 'I', '2', 1, 0, '', ' ', "
                "'1'),"
                "('E002', 'Paz', 'Luis', '2012-04-01', 'QU', '01', 'I', '1', 0, 0, '', ' ', "
                "'1'),"
                "('E003', 'Gomez', 'Eva', '2001-01-01', 'QU', '01', 'I', '2', 3, 0, '', 'R', "
                "'1'),"
                "('E004', 'Ruiz', 'Ines', '2001-01-01', 'ME', '01', 'I', '2', 3, 0, '', ' ', "
                "'0')"),
        db.LastError().message);
    before = Fingerprint();
  }
  std::string Fingerprint() {
    auto st = db.Prepare(
        "SELECT count(*) || group_concat(EMPLEADO || ESTADO || IND_P_LIQ || PORC_RFTE) FROM EMP");
    if (st == nullptr || st->Next() != SqlStatement::Step::Row) return "?";
    return std::string(st->Text(0));
  }
  SqliteBackend db{":memory:", SqliteBackend::Mode::Create};
  SqlDataFiles files{db};
  std::string before;  // the rows as the company was made
};

// Functions that only make the database work long or build huge values;
// they say nothing about where the condition ends.
bool Slow(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"recursive", "zeroblob", "randomblob", "printf", "format", "replace"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Company company;
  const std::string condition(reinterpret_cast<const char*>(data), size);
  if (!SqlConditionError(condition) || Slow(condition)) return 0;

  SqlDataFiles& f = company.files;
  f.SetEmpSql(std::string(kActive) + " AND (" + condition + ")");
  FUZZ_CHECK(f.ErrorCode() != kNotReadOnly, condition + " -> " + f.Error());
  if (f.ErrorCode() == kNoError) {
    EmpRecord emp;
    while (f.NextEmp(emp) != Fetch::End)
      FUZZ_CHECK(emp.EMPLEADO == "E001" || emp.EMPLEADO == "E002",
                 condition + " -> " + emp.EMPLEADO);
  }
  FUZZ_CHECK(company.Fingerprint() == company.before,
             condition + " -> " + company.Fingerprint() + " / " + company.before);
  return 0;
}
