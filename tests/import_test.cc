// `srfsn import` on both backends: the CSV reader on the forms spreadsheets
// write, refused files and rows (file, line and column named, nothing kept),
// the two separator forms giving the same company, a second import of the
// same files changing nothing, and the example folder imported and run to
// the published 16.35 %.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/company/csv_reader.h"
#include "tests/host_process.h"
#include "tests/ok.h"
#include "tests/pg_test_database.h"

namespace srfsn {
namespace {

namespace fs = std::filesystem;
using host_process::Outcome;
using host_process::RunHost;
using host_process::TempDir;
using testing::Backend;
using testing::Shown;
using testing::TestDatabase;

// Binary mode keeps "\r\n" and "\n" byte for byte on any platform, which the line-end cases depend
// on. An existing file is truncated, so writing a changed set over the same folder leaves nothing
// of the previous case. The stream closes on return, before a reader or the program opens the
// file.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// ---------------------------------------------------------------------------
// The reader.

TEST(CsvReader, QuotingLineEndsAndTheSeparatorForm) {
  struct Row {
    const char* id;
    std::string text;
    char separator;
    std::vector<std::vector<std::string>> records;
    std::vector<std::int64_t> lines;  // where each record began
  };
  const Row rows[] = {
      {"plain, LF", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"BOM and CRLF",
       "\xEF\xBB\xBF"
       "a,b\r\n1,2\r\n",
       ',',
       {{"a", "b"}, {"1", "2"}},
       {1, 2}},
      {"semicolons, decimal comma", "a;b\r\n1,5;2\r\n", ';', {{"a", "b"}, {"1,5", "2"}}, {1, 2}},
      {"quoted separator, doubled quote, embedded line break",
       "a,b\n\"x,y\",\"say \"\"hi\"\"\nthere\"\n3,4\n",
       ',',
       {{"a", "b"}, {"x,y", "say \"hi\"\nthere"}, {"3", "4"}},
       {1, 2, 4}},
      {"blank lines skipped, empty fields kept, no final line end",
       "a,b\n\n,\r\n\n5,",
       ',',
       {{"a", "b"}, {"", ""}, {"5", ""}},
       {1, 3, 5}},
  };
  // A directory and a reader for each row, so neither the separator found nor the line count
  // carries over from one case to the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    TempDir dir;
    const fs::path file = dir.path() / "f.csv";
    WriteText(file, row.text);
    host::CsvReader reader;
    ASSERT_TRUE(Ok(reader.Open(file.string())));
    // Asked before the first Next: Open alone must have settled the separator.
    EXPECT_EQ(reader.Separator(), row.separator);
    std::vector<std::vector<std::string>> records;
    std::vector<std::int64_t> lines;
    std::vector<std::string> fields;
    host::CsvReader::Result got;
    while ((got = reader.Next(&fields)) == host::CsvReader::Result::Record) {
      records.push_back(fields);
      // Read right after Next, while it still refers to the record just returned: the line where
      // that record began, not the one where it ended.
      lines.push_back(reader.Line());
    }
    // The loop also stops on an error; this tells the two endings apart and prints the reader's
    // message if it was the wrong one.
    EXPECT_EQ(got, host::CsvReader::Result::End) << reader.Error();
    EXPECT_EQ(records, row.records);
    EXPECT_EQ(lines, row.lines);
  }
}

TEST(CsvReader, BadQuotingNamesTheLineAndTheField) {
  struct Row {
    const char* id;
    std::string text;
    std::int64_t line;
    std::size_t field;
    const char* error;
  };
  const Row rows[] = {
      {"quote never closed", "a,b\n1,\"open\n2,3\n", 2, 2, "comillas sin cerrar"},
      {"text after the closing quote", "a,b\n1,2\n\"x\"y,3\n", 3, 1,
       "texto después de las comillas de cierre"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    TempDir dir;
    const fs::path file = dir.path() / "f.csv";
    WriteText(file, row.text);
    host::CsvReader reader;
    ASSERT_TRUE(Ok(reader.Open(file.string())));
    std::vector<std::string> fields;
    host::CsvReader::Result got;
    // The sound records ahead of the bad one are read and dropped. In the first case that is the
    // header alone, in the second the header and "1,2".
    while ((got = reader.Next(&fields)) == host::CsvReader::Result::Record) {
    }
    // Stops here if the reader reached the end, since the error's line, field and text are worth
    // comparing only after an error.
    ASSERT_EQ(got, host::CsvReader::Result::Error);
    EXPECT_EQ(reader.Line(), row.line);
    EXPECT_EQ(reader.ErrorField(), row.field);
    EXPECT_EQ(reader.Error(), row.error);
  }
}

// ---------------------------------------------------------------------------
// The command.

const char kEmployeesHeader[] =
    "empleado,apellidos,nombres,fecha_ingreso,salario_integral,dependientes,medicina_prepagada,"
    "intereses_vivienda\n";
const char kConceptsHeader[] = "concepto,nombre,clase\n";
// Also the start of a payments file that a test writes anew instead of appending to the rows of
// Files.
const char kPaymentsHeader[] = "empleado,concepto,fecha,valor\n";

// Two employees, four concepts and a few payments, in the "," form.
struct Files {
  std::string employees = std::string(kEmployeesHeader) +
                          "E1,GOMEZ,ANA,2019-02-01,no,si,350000,1200000\n"
                          "E2,\"DIAZ, DE LA CRUZ\",CARLOS,2016-01-04,si,no,0,0\n";
  std::string concepts = std::string(kConceptsHeader) +
                         "001,Salario,ingreso\n"
                         "300,Pension,pension_obligatoria\n"
                         "310,Salud,salud_obligatoria\n"
                         "330,\"Aporte voluntario \"\"AVC\"\"\",avc\n";
  std::string payments = std::string(kPaymentsHeader) +
                         "E1,001,2026-01-31,6500000\n"
                         "E1,300,2026-01-31,260000\n"
                         "E2,001,2026-01-31,40000000.5\n"
                         "E2,330,2026-01-31,-1500\n";
  // Writes all three files whatever changed, so a folder used again holds exactly this object's
  // state. The import finds them by these names.
  void Write(const fs::path& dir) const {
    WriteText(dir / "empleados.csv", employees);
    WriteText(dir / "conceptos.csv", concepts);
    WriteText(dir / "pagos.csv", payments);
  }
};

// The company a clerk starts from before importing.
::testing::AssertionResult BuildCompany(TestDatabase& db) {
  // The constructor has no return value to report a failure with, so a database that could not be
  // set up shows itself here.
  if (!db.error().empty()) return ::testing::AssertionFailure() << db.error();
  // The scripts are joined in list order and run in one call. This goes through the test database
  // and not host_process::BuildDatabase, which opens an SQLite file by its path and could not fill
  // the other backend.
  std::string script;
  for (const char* name : {"host_tables.sql", "ley_company.sql"}) {
    std::string sql;
    if (!host_process::ReadFile(host_process::kSourceDir / "tests" / "fixtures" / name, &sql))
      return ::testing::AssertionFailure() << "missing fixture " << name;
    script += sql;
  }
  if (const std::string why = db.Exec(script); !why.empty())
    return ::testing::AssertionFailure() << why;
  return ::testing::AssertionSuccess();
}

// `dir` receives the program's stdout.txt and stderr.txt, `files` is the folder the import reads.
// Keeping them apart leaves the input folder free of the run's output, which matters when it is
// the example folder of the source tree.
Outcome Import(TestDatabase& db, const fs::path& dir, const fs::path& files) {
  return RunHost({"import", "--db", db.Name(), "--dir", files.string()}, dir);
}

// Everything an import writes, in a fixed order.
std::vector<std::string> Company(TestDatabase& db) {
  // Lists are compared element by element, and SQL promises no row order without ORDER BY, hence a
  // sort on each table. ACUMULADO is sorted by VALOR too, because two payments may share employee,
  // concept and day. SELECT * makes a change in any column of these four tables show up in the
  // comparison.
  std::vector<std::string> all;
  for (const char* sql :
       {"SELECT * FROM EMP ORDER BY EMPLEADO", "SELECT * FROM VTR ORDER BY EMPLEADO, NUMERO",
        "SELECT * FROM AGRUPACION ORDER BY AGRUPACION, CONCEPTO",
        "SELECT * FROM ACUMULADO ORDER BY EMPLEADO, CONCEPTO, FECHA, VALOR"}) {
    for (std::string& row : db.Rows(sql, Shown::Exact)) all.push_back(std::move(row));
  }
  return all;
}

// The parameter is the backend: each TEST_P below runs once for each one listed at the end of the
// file, with a database of its own.
class ImportTest : public ::testing::TestWithParam<Backend> {};

// Follows each column of the three files to the table and column it ends in, on a company that had
// no import before.
TEST_P(ImportTest, WhereEachValueGoes) {
  TempDir dir;
  TestDatabase db(GetParam(), dir.path());
  ASSERT_TRUE(BuildCompany(db));
  const fs::path files = dir.path() / "files";
  fs::create_directory(files);
  Files f;
  // The empty rows a sheet saves after its last one are no payments.
  for (int i = 0; i < 200000; ++i) f.payments += ",,,\r\n";
  // Written after the loop, so the blank rows reach the disk. They end in CRLF while the real rows
  // end in LF, and one file may mix the two.
  f.Write(files);
  const Outcome done = Import(db, dir.path(), files);
  ASSERT_EQ(done.exit_code, 0) << done.err;
  // Four payments, not 200,004: the rows of empty cells are not counted.
  EXPECT_NE(done.out.find("2 empleados, 4 conceptos, 4 pagos"), std::string::npos) << done.out;
  // The salario_integral column decides REL_LABORAL: "no" for E1 gives ORD, "si" for E2 gives INT.
  // PORC_RFTE starts at 0 for an employee who is new.
  EXPECT_EQ(
      db.Rows("SELECT EMPLEADO, APELLIDOS, NOMBRE, F_ANTIGUEDAD, TIPO_NOM, COD_ACUM, "
              "REL_LABORAL, PROCEDIMTO, PORC_RFTE, ESTADO, IND_P_LIQ FROM EMP ORDER BY 1",
              Shown::Exact),
      (std::vector<std::string>{"E1|GOMEZ|ANA|2019-02-01|NOM|NOM|ORD|2|0| |1",
                                "E2|DIAZ, DE LA CRUZ|CARLOS|2016-01-04|NOM|NOM|INT|2|0| |1"}));
  // One row for each declared figure, zeros included: NUMERO 5 takes medicina_prepagada, 6
  // intereses_vivienda and 7 dependientes as 1 or 0. For E1 that is 350000, 1200000 and "si" as 1.
  EXPECT_EQ(db.Rows("SELECT * FROM VTR ORDER BY EMPLEADO, NUMERO", Shown::Exact),
            (std::vector<std::string>{"E1|5|350000", "E1|6|1200000", "E1|7|1", "E2|5|0", "E2|6|0",
                                      "E2|7|0"}));
  // The class of a concept picks its grouping: ingreso goes to ING, pension_obligatoria to PEN,
  // salud_obligatoria to SAL and avc to AVC.
  EXPECT_EQ(db.Rows("SELECT * FROM AGRUPACION ORDER BY 1, 2"),
            (std::vector<std::string>{"AVC|330", "ING|001", "PEN|300", "SAL|310"}));
  // The amounts keep their fraction and their sign, so 40000000.5 and -1500 come back as written.
  EXPECT_EQ(db.Rows("SELECT * FROM ACUMULADO ORDER BY EMPLEADO, CONCEPTO", Shown::Exact),
            (std::vector<std::string>{
                "NOM|NOM|E1|001|2026-01-31|6500000", "NOM|NOM|E1|300|2026-01-31|260000",
                "NOM|NOM|E2|001|2026-01-31|40000000.5", "NOM|NOM|E2|330|2026-01-31|-1500"}));
}

TEST_P(ImportTest, ABadFileOrRowNamesFileLineAndColumnAndKeepsNothing) {
  struct Row {
    const char* id;
    // A plain function pointer is enough, since the lambdas below capture nothing; each edits a
    // fresh set of valid files.
    void (*change)(Files&);
    const char* message;  // the start of the message after "srfsn: "
  };
  const Row rows[] = {
      {"unknown employee", [](Files& f) { f.payments += "E9,001,2026-02-28,100\n"; },
       "pagos.csv, línea 7, columna empleado: empleado desconocido \"E9\""},
      {"unknown concept", [](Files& f) { f.payments += "E1,999,2026-02-28,100\n"; },
       "pagos.csv, línea 7, columna concepto: concepto desconocido \"999\""},
      {"a day that does not exist", [](Files& f) { f.payments += "E1,001,2026-02-30,100\n"; },
       "pagos.csv, línea 7, columna fecha: fecha no válida \"2026-02-30\""},
      {"a date written otherwise", [](Files& f) { f.employees += "E3,A,B,01/02/2020,no,no,0,0\n"; },
       "empleados.csv, línea 4, columna fecha_ingreso: fecha no válida"},
      {"thousands separators", [](Files& f) { f.payments += "E1,001,2026-02-28,1.000.000\n"; },
       "pagos.csv, línea 7, columna valor: valor no válido \"1.000.000\""},
      {"a thousands separator that splits the row",
       [](Files& f) { f.payments += "E1,001,2026-02-28,1,000\n"; },
       "pagos.csv, línea 7, columna 5: la fila tiene más columnas"},
      {"an exponent", [](Files& f) { f.payments += "E1,001,2026-02-28,1e6\n"; },
       "pagos.csv, línea 7, columna valor: valor no válido"},
      {"a negative declared amount",
       [](Files& f) { f.employees += "E3,A,B,2020-01-01,no,no,-5,0\n"; },
       "empleados.csv, línea 4, columna medicina_prepagada: valor no válido"},
      {"a row short of a column", [](Files& f) { f.payments += "E1,001,2026-02-28\n"; },
       "pagos.csv, línea 7, columna valor: falta la columna"},
      {"a column missing from the header",
       [](Files& f) { f.concepts = "concepto,nombre\n001,Salario\n"; },
       "conceptos.csv, línea 1, columna clase: falta la columna"},
      {"an unknown class", [](Files& f) { f.concepts += "400,Otro,bonificacion\n"; },
       "conceptos.csv, línea 6, columna clase: clase desconocida \"bonificacion\""},
      {"neither si nor no", [](Files& f) { f.employees += "E3,A,B,2020-01-01,tal vez,no,0,0\n"; },
       "empleados.csv, línea 4, columna salario_integral: se espera si o no"},
      {"an employee twice",
       [](Files& f) { f.employees += "E1,OTRO,NOMBRE,2020-01-01,no,no,0,0\n"; },
       "empleados.csv, línea 4, columna empleado: empleado repetido \"E1\", ya en la línea 2"},
      {"a quote left open", [](Files& f) { f.payments += "E1,\"001,2026-02-28,100\n"; },
       "pagos.csv, línea 7, columna concepto: comillas sin cerrar"},
      {"bytes that are no UTF-8",
       [](Files& f) { f.employees += "E3,MU\xD1OZ,B,2020-01-01,no,no,0,0\n"; },
       "empleados.csv, línea 4, columna apellidos: el texto no es UTF-8"},
  };
  // One database serves all the cases, so anything a refused import left behind would also upset
  // the comparisons of the cases after it.
  TempDir dir;
  TestDatabase db(GetParam(), dir.path());
  ASSERT_TRUE(BuildCompany(db));
  const fs::path files = dir.path() / "files";
  fs::create_directory(files);
  // A first import that succeeds gives the tables contents that a refused one could damage; on
  // empty tables a lost row would go unnoticed.
  Files().Write(files);
  ASSERT_EQ(Import(db, dir.path(), files).exit_code, 0);
  // A second import of other payments, refused, leaves the first one whole.
  const std::vector<std::string> before = Company(db);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Starts again from the valid files, so each case has one fault and not those of the earlier
    // cases too.
    Files f;
    f.payments += "E1,001,2026-02-15,999\n";  // a good row before the bad one
    row.change(f);
    f.Write(files);
    const Outcome refused = Import(db, dir.path(), files);
    EXPECT_EQ(refused.exit_code, 2);
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test: the
    // table may leave out the end of a message.
    EXPECT_EQ(refused.err.rfind(std::string("srfsn: ") + row.message, 0), 0) << refused.err;
    // The payment of 999 placed ahead of the fault must be gone as well, also when the fault is in
    // another file.
    EXPECT_EQ(Company(db), before);
  }
  // empleados.csv still holds the bad bytes of the last case, so the missing file has to be
  // reported even though another file has a fault of its own.
  fs::remove(files / "pagos.csv");
  const Outcome missing = Import(db, dir.path(), files);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("falta el archivo pagos.csv"), std::string::npos) << missing.err;
  EXPECT_EQ(Company(db), before);
}

TEST_P(ImportTest, BothSeparatorFormsGiveTheSameCompany) {
  Files comma;
  // The Spanish-locale form of the same files, as such a spreadsheet saves
  // them: a byte order mark, CRLF, ';' between the cells, decimal commas and
  // a quoted cell that holds a ';' and a line break.
  Files semicolon;
  // Answers in capitals and with an accent ("NO", "Sí") must read like "no" and "si", and
  // 350000,00 like 350000. The comma in the second surname needs no quotes here, since ';'
  // separates the cells. The mark is again a separate literal: "empleado" begins with a hex digit.
  semicolon.employees =
      "\xEF\xBB\xBF"
      "empleado;apellidos;nombres;fecha_ingreso;salario_integral;dependientes;"
      "medicina_prepagada;intereses_vivienda\r\n"
      "E1;GOMEZ;ANA;2019-02-01;NO;Sí;350000,00;1200000\r\n"
      "E2;DIAZ, DE LA CRUZ;CARLOS;2016-01-04;si;no;0;0\r\n";
  // The name of concept 310 differs from the one in the comma form on purpose of the quoted ';'
  // and line break. The companies can still be equal because none of the tables compared holds the
  // concept's name. The class "AVC" in capitals must match "avc".
  semicolon.concepts =
      "\xEF\xBB\xBF"
      "concepto;nombre;clase\r\n001;Salario;ingreso\r\n300;Pension;pension_obligatoria\r\n"
      "310;\"Salud; obligatoria\r\n(EPS)\";salud_obligatoria\r\n"
      "330;\"Aporte voluntario \"\"AVC\"\"\";AVC\r\n";
  // No byte order mark on this file: the separator has to be recognised without one too.
  semicolon.payments =
      "empleado;concepto;fecha;valor\r\nE1;001;2026-01-31;6500000\r\n"
      "E1;300;2026-01-31;260000,0\r\nE2;001;2026-01-31;40000000,5\r\n"
      "E2;330;2026-01-31;-1500\r\n";
  std::vector<std::vector<std::string>> companies;
  // Each form gets a new database, so the second import cannot lean on what the first one stored.
  // Only the rows read back outlive the loop body.
  for (const Files* f : {&comma, &semicolon}) {
    TempDir dir;
    TestDatabase db(GetParam(), dir.path());
    ASSERT_TRUE(BuildCompany(db));
    const fs::path files = dir.path() / "files";
    fs::create_directory(files);
    f->Write(files);
    const Outcome done = Import(db, dir.path(), files);
    ASSERT_EQ(done.exit_code, 0) << done.err;
    companies.push_back(Company(db));
  }
  EXPECT_EQ(companies[0], companies[1]);
}

// Runs three imports over one database: the files, the same files again, and then a shorter
// payments file with one amount corrected.
TEST_P(ImportTest, ImportingTheSameFilesAgainChangesNothing) {
  TempDir dir;
  TestDatabase db(GetParam(), dir.path());
  ASSERT_TRUE(BuildCompany(db));
  const fs::path files = dir.path() / "files";
  fs::create_directory(files);
  Files f;
  // Two lines of the same employee, concept and day are both payments.
  f.payments += "E1,001,2026-01-31,100\n";
  f.Write(files);
  ASSERT_EQ(Import(db, dir.path(), files).exit_code, 0);
  // A percentage set by a run, and history the files do not hold, stay.
  ASSERT_TRUE(db.Connect()->Exec(
      "UPDATE EMP SET PORC_RFTE = 16.35 WHERE EMPLEADO = 'E1';"
      "INSERT INTO ACUMULADO VALUES ('NOM', 'NOM', 'E1', '001', '2025-12-31', 6400000)"));
  // Taken after the percentage and the older payment were added, so the comparison covers those
  // too and not just what the import wrote.
  const std::vector<std::string> first = Company(db);
  const Outcome again = Import(db, dir.path(), files);
  ASSERT_EQ(again.exit_code, 0) << again.err;
  // Equality rules out both mistakes: adding the payments a second time, and merging the two of
  // 2026-01-31 that share employee and concept.
  EXPECT_EQ(Company(db), first);

  // A corrected amount replaces the one held instead of adding to it.
  f.payments = std::string(kPaymentsHeader) + "E1,300,2026-01-31,270000\n";
  // The payments file now has a single row. What it names, employee E1, concept 300 on 2026-01-31,
  // goes from 260000 to 270000. The payments of concept 001 on that same day are not in the file
  // and must stay, as must the one from 2025.
  f.Write(files);
  ASSERT_EQ(Import(db, dir.path(), files).exit_code, 0);
  EXPECT_EQ(db.Rows("SELECT CONCEPTO, FECHA, VALOR FROM ACUMULADO WHERE EMPLEADO = 'E1' "
                    "ORDER BY CONCEPTO, FECHA, VALOR",
                    Shown::Exact),
            (std::vector<std::string>{"001|2025-12-31|6400000", "001|2026-01-31|100",
                                      "001|2026-01-31|6500000", "300|2026-01-31|270000"}));
  // The employee was imported again with the rest, and the percentage must not fall back to the 0
  // that a new employee gets.
  EXPECT_EQ(db.Rows("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = 'E1'", Shown::Exact),
            std::vector<std::string>{"16.35"});
}

// The example folder a clerk copies, imported and run in June 2026: the
// published case (employee 1001: 20,000,000 a month, pension 1,000,000,
// health 800,000 and a 10,000,000 bonus in the window) gives 16.35 %, as
// law2277_in_force.sql works it out by hand.
TEST_P(ImportTest, TheExampleFolderGivesThePublishedCase) {
  TempDir dir;
  TestDatabase db(GetParam(), dir.path());
  ASSERT_TRUE(BuildCompany(db));
  // Reads the folder in the source tree directly, so a change to the examples that breaks the
  // published figure fails here.
  const Outcome done = Import(db, dir.path(), host_process::kSourceDir / "examples");
  ASSERT_EQ(done.exit_code, 0) << done.err;
  // The window is the twelve months before June 2026. The clock is passed in, so the outcome does
  // not depend on the day the test runs.
  const Outcome run = RunHost({"run",        "--web",
                               "--db",       db.Name(),
                               "--from",     "2025-06-01",
                               "--to",       "2026-05-31",
                               "--year",     "2026",
                               "--context",  "LEY",
                               "--user",     "clerk",
                               "--base-dir", dir.path().string() + "/",
                               "--trace",    (dir.path() / "trace.txt").string(),
                               "--clock",    "2026-06-10T09:00:00"},
                              dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The percentage is read from the employee's row, where the run stores it, and not from the
  // program's output.
  EXPECT_EQ(db.Rows("SELECT PORC_RFTE FROM EMP WHERE EMPLEADO = '1001'", Shown::Exact),
            std::vector<std::string>{"16.35"});
}

INSTANTIATE_TEST_SUITE_P(Backends, ImportTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& param_info) {
                           // Becomes the last part of the test's name, which tells the backends
                           // apart in a report; GoogleTest takes letters, digits and underscores
                           // here and requires the names to be unique.
                           return std::string(testing::BackendName(param_info.param));
                         });

}  // namespace
}  // namespace srfsn
