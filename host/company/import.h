// `srfsn import`: a company's employees, payroll concepts and payroll
// history taken from three spreadsheets of a folder, for employers whose
// payroll lives in another program or in spreadsheets.
//
//   empleados.csv  empleado, apellidos, nombres, fecha_ingreso,
//                  salario_integral, dependientes, medicina_prepagada,
//                  intereses_vivienda
//   conceptos.csv  concepto, nombre, clase
//   pagos.csv      empleado, concepto, fecha, valor
//
// Columns are found by the header's names, in any order (other columns are
// left aside).  Where the values go:
//   - an employee is the EMP row of that code: names, hire date and
//     REL_LABORAL (the integral-salary relation of VSY for "si", 'ORD' for
//     "no"); a new employee is active, with payroll type and accumulation
//     code 'NOM', procedure 2 and a percentage of 0; an employee that exists
//     keeps its payroll codes, state, procedure and percentage;
//   - the prepaid health, housing interest and dependents declared by the
//     worker are worker variables (VTR): the numbers of PRF (VRB_SLD,
//     N_VAR_TRAB) and of the context's "PRF:Vrb_Dep" (5, 6 and 7 when not
//     set), dependents as 1 or 0;
//   - a concept belongs to the grouping of its class: ingreso ING,
//     pension_obligatoria PEN, salud_obligatoria SAL, afc AFC, avc AVC,
//     no_gravado NGR (a concept is in one of them only);
//   - a payment is an ACUMULADO row with the employee's accumulation code
//     and payroll type, amounts as paid or withheld (a negative amount
//     reverses one).
// Importing the same files again changes nothing: the payments of an
// employee, concept and date that the files hold replace those the
// database held (all the lines of the files for that day are kept).
//
// Every row is checked before the database keeps anything: a bad row
// refuses the whole import, naming the file, the line and the column, and
// the database is left as it was (one transaction).  The rows go through
// temporary tables in batches, so that millions of payments take little
// memory and few round trips to a server.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "host/db/sql_backend.h"

namespace srfsn::host {

struct ImportOptions {
  std::string dir;              // the folder of the three files
  std::string context = "LEY";  // the policy context whose "PRF:Vrb_Dep" is read
  // A terminal for the progress line; null: none.
  std::ostream* progress = nullptr;
};

struct ImportOutcome {
  enum class Status {
    Imported,  // every row kept
    BadFile,   // a file, a header or a row refused: nothing kept
    Failed,    // the database refused or failed: nothing kept
  };
  Status status = Status::Failed;
  std::string message;  // why, for BadFile and Failed
  std::int64_t employees = 0;
  std::int64_t concepts = 0;
  std::int64_t payments = 0;
};

ImportOutcome ImportFolder(SqlBackend& db, const ImportOptions& options);

}  // namespace srfsn::host
