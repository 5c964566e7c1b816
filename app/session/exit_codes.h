// The exit codes of the command-line host, in one table: each code's name,
// its place in the order that decides which code a run ends with when
// several apply, and its texts for `srfsn run --help`, for the help of the
// calculation commands and for the README's table.  The enum, the order
// that ExitCodeOf follows and the help lists all come from it.
#pragma once

#include <span>
#include <string>

namespace srfsn::app {

// X(name, code, rank, run help, calculation help, README text).
//   rank: when several codes apply, the lowest rank wins; 0 for codes that
//     never meet another (done, could not start, closed calculation).
//   run help: the line of `srfsn run --help` (continuation lines included);
//     nullptr when run never ends with it, "" when it shares the line of the
//     code before.
//   calculation help: the line of approve, reject and export; nullptr when
//     they never end with it.
//   README text: the row of the README's table of run's exit codes; "" when
//     it shares the row of the code before.
#define SRFSN_EXIT_CODES(X)                                                                       \
  X(kOk, 0, 0, "la corrida recorrió sus empleados sin fallas (también sin ninguno seleccionado)", \
    "hecho",                                                                                      \
    "the run went through its employees without a failure, whatever their figures gave (none "    \
    "selected included)")                                                                         \
  X(kCannotStart, 1, 0,                                                                           \
    "no pudo empezar: base de datos, privilegios, tablas, contexto de política, archivo de "     \
    "traza",                                                                                      \
    "no pudo empezar: base de datos o privilegios, o el cálculo no existe",                       \
    "it could not start: the database cannot be opened or written (a standby, transactions "      \
    "read-only by default, a missing privilege), tables are missing, the policy context does "    \
    "not exist, the trace file cannot be opened")                                                 \
  X(kUsage, 2, 4, "línea de comandos, valor de opción o salida elegida que no sirve",             \
    "línea de comandos o valor de opción que no sirve",                                           \
    "bad command line or option value, or an output choice that cannot work (see above); "        \
    "nothing was opened or written")                                                              \
  X(kCancelled, 3, 3,                                                                             \
    "cancelada: diálogo de dispositivo cancelado, o sin --destination ni pantalla", nullptr,      \
    "cancelled: the device dialog was cancelled, or no `--destination` without a display")        \
  X(kEndedByUser, 4, 2, "el usuario terminó la aplicación en un diálogo de error", nullptr,       \
    "the user ended the application at an error-stop dialog")                                     \
  X(kOutputFailed, 5, 10,                                                                         \
    "no se pudo escribir una salida: exportación (Archivo o proceso web), reporte\n"             \
    "     (Disco o impresora), imágenes de página (MetaFile) o el archivo de traza",              \
    "no se pudo escribir la hoja de cálculo (export)",                                            \
    "an output could not be written: the export file (`Archivo`, or the web process), the "       \
    "report (`Disco`, or a printer that did not take it), the page images or their `.wsy` "       \
    "index (`MetaFile`), or the trace file itself (for example `--trace /dev/full`)")             \
  X(kRunStopped, 6, 6,                                                                            \
    "la validación detuvo la corrida: fechas o UVT, sin fila PRF, sin tabla de impuestos",        \
    nullptr,                                                                                      \
    "the run validation stopped the run: period dates or UVT value, no `PRF` row, no tax-table "  \
    "rows for the class")                                                                         \
  X(kSelectionFailed, 7, 7, "falló la selección de empleados (el error SQL del filtro)", nullptr, \
    "the employee selection failed (the filter's SQL error)")                                     \
  X(kWritesFailed, 8, 9, "no se pudieron escribir uno o más empleados",                           \
    "uno o más empleados rehusados (sus datos cambiaron desde la propuesta) o no escritos",       \
    "one or more employee writes failed (nothing of those employees was kept)")                   \
  X(kCalculationClosed, 9, 0, nullptr,                                                            \
    "el cálculo ya no está abierto (aprobado, rechazado o reemplazado), o está ocupado:\n"     \
    "     otra aprobación o rechazo suyo está en curso",                                          \
    nullptr)                                                                                      \
  X(kReadFailed, 10, 8, "no se pudieron leer los datos de uno o más empleados: no se calcularon", \
    nullptr,                                                                                      \
    "the data of one or more employees could not be read (see \"error de lectura\" above): "      \
    "they were not computed, the others were")                                                    \
  X(kConnectionLost, 11, 5,                                                                       \
    "se perdió la conexión con la base de datos: los empleados escritos hasta ese\n"            \
    "     momento se conservan",                                                                  \
    nullptr,                                                                                      \
    "the connection to the database was lost (the server restarted, the network dropped it): "    \
    "the run stopped, and the employees written until then stay written")                         \
  X(kInterrupted, 130, 1,                                                                         \
    "detenida con Ctrl-C, 143 con SIGTERM: entre dos empleados, tras el resumen", nullptr,        \
    "SIGINT (Ctrl-C) or SIGTERM: the run stopped between two employees (the one being computed "  \
    "is either fully written or untouched), after its summary line; the export file holds "       \
    "exactly the employees computed until then")                                                  \
  X(kTerminated, 143, 1, "", nullptr, "")

enum ExitCode : int {
#define SRFSN_EXIT_CODE_ENUM(name, code, ...) name = code,
  SRFSN_EXIT_CODES(SRFSN_EXIT_CODE_ENUM)
#undef SRFSN_EXIT_CODE_ENUM
};

struct ExitCodeRow {
  int code;
  const char* name;
  int rank;
  const char* run_help;
  const char* calc_help;
  const char* readme;
};

// The rows in the order of their codes.
std::span<const ExitCodeRow> ExitCodeTable();

// Of the codes that apply, the one that wins (kOk when none applies).
ExitCode FirstToWin(std::span<const ExitCode> applying);

// The exit codes as `srfsn run --help` and the man page list them, and as
// the help of approve, reject and export lists them.
extern const std::string kExitCodeHelp;
extern const std::string kCalcExitCodeHelp;

}  // namespace srfsn::app
