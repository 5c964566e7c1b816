// srfsn: the command-line host of the semiannual withholding computation.
//
//   srfsn init --db FILE [--tables-only]   creates a company ready for a current run
//   srfsn index --db FILE                  creates srfsn's indexes that are missing
//   srfsn uvt  --db FILE [--year AAAA --value N]   lists or sets the UVT of a year
//   srfsn check --db FILE --semester AAAA-MM       what that run would lack
//   srfsn demo --db FILE            creates a synthetic demo company
//   srfsn import --db FILE --dir CARPETA   employees, concepts and payments
//                                   from three CSV files of a clerk
//   srfsn run  --db FILE --from ... the computation: web, interactive or scripted
//   srfsn gui  [--db FILE]          a window to choose the run and start it
//   srfsn explain --db FILE --calc N --employee CODE [--pdf FILE]
//                                   one employee of a kept calculation, step by step
//   srfsn calcs, approve, reject, export   calculations proposed with run --propose
//   srfsn history --db FILE --employee CODE   the employee's percentages, calculation by
//   calculation srfsn --version                 the version of this build
//
// `run` without --web shows the real device dialog, progress window and
// preview when a person is at a screen and no --destination is given;
// otherwise (no display, offscreen, or --destination) the dialogs are
// answered from the options.
//
// Exit codes: one table, app/session/exit_codes.h; `srfsn run --help`
// lists them.  Option values are checked before anything opens.
//
// The commands that show windows live in the desktop part (desktop/, whose
// entry is desktop/desktop_commands.cc: the shared library
// libsrfsn-escritorio.so with Qt), which headless_commands.cc loads only when one of them is asked
// for; without it (a build with SRFSN_QT=OFF, or the package srfsn-escritorio not installed) the
// web process and the scripted export ("Archivo") still run and the rest is refused.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli_spanish.h"
#include "app/cli/desktop_commands.h"
#include "app/session/calc_commands.h"
#include "app/session/company_commands.h"
#include "app/session/run_session.h"
#include "host/company/company_data.h"
#include "host/company/demo_company.h"
#include "host/company/import.h"
#include "host/db/open_database.h"
#include "host/db/schema.h"
#include "host/output/destinations.h"
#include "host/platform/headless_platform.h"
#include "host/proposals/explanation.h"

namespace {

using namespace srfsn;
using app::kCannotStart;
using app::kOk;
using app::kUsage;

int Fail(const std::string& message) {
  std::cerr << "srfsn: " << message << "\n";
  return kCannotStart;
}

// "1 empleado", "3 empleados".
std::string Counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `srfsn init`: a company ready for a current run, or with --tables-only
// the empty tables for a payroll program that fills them itself.
int InitCommand(const std::string& path, bool tables_only) {
  bool exists = false;
  auto created = host::CreateDatabase(path, host::Existing::Refuse, &exists);
  if (exists) return Fail(created.why() + "; no se sobrescribe");
  if (!created) return Fail(created.why());
  std::unique_ptr<host::SqlBackend> db = std::move(*created);
  if (const host::Status made = host::CreateSchema(*db); !made)
    return Fail("no se pudo crear el esquema: " + made.why());
  if (tables_only) {
    std::cout << "Base creada: " << host::ShownDatabase(path) << " (solo las tablas)\n";
    return kOk;
  }
  if (const host::Status filled = host::FillReadyCompany(*db); !filled)
    return Fail("no se pudieron escribir los datos de la empresa: " + filled.why());
  const auto& uvt = host::PublishedUvtValues();
  std::cout << "Empresa lista: " << host::ShownDatabase(path) << " (contexto " << host::kLawContext
            << ", UVT de " << uvt.front().year << " a " << uvt.back().year
            << ", tabla del Art. 383 E.T.)\n";
  return kOk;
}

int DemoCommand(const std::string& path, int employees, unsigned seed, bool force) {
  bool exists = false;
  auto created =
      host::CreateDatabase(path, force ? host::Existing::Replace : host::Existing::Refuse, &exists);
  if (exists) return Fail(created.why() + "; use --force para reemplazarla");
  if (!created) return Fail(created.why());
  std::unique_ptr<host::SqlBackend> db = std::move(*created);
  // The tables, the rows and the indexes in one transaction (with the drop
  // of the company it replaces, on a server).
  if (const host::Status built = host::BuildDemoCompany(*db, employees, seed); !built)
    return Fail("no se pudo crear la empresa de demostración: " + built.why());
  std::cout << "Empresa de demostración: " << host::ShownDatabase(path) << " (" << employees
            << (employees == 1 ? " empleado)\n" : " empleados)\n");
  return kOk;
}

// `srfsn index`: the indexes that the payroll functions read the history
// by, built where the database lacks them.  A run never builds them: on a
// large table a build is long, and a plain one holds up the payroll
// application's writes meanwhile.
int IndexCommand(const std::string& path) {
  auto db = host::OpenDatabase(path);
  if (!db) return Fail(db.why());
  if (const host::Status schema = host::CheckSchema(**db); !schema)
    return Fail("la base de datos no tiene las tablas del sistema: " + schema.why());
  const host::Status built =
      host::BuildMissingIndexes(**db, [](const std::string& line) { std::cout << line << "\n"; });
  if (!built) return Fail(built.why());
  return kOk;
}

// `srfsn import`: the three spreadsheets of a folder into the company, all
// or nothing.  A refused file or row exits as a bad command line does.
int ImportCommand(const std::string& path, const std::string& dir, const std::string& context,
                  bool show_progress) {
  auto opened = host::OpenDatabase(path);
  if (!opened) return Fail(opened.why());
  std::unique_ptr<host::SqlBackend> db = std::move(*opened);
  if (const host::Status schema = host::CheckSchema(*db); !schema) return Fail(schema.why());
  host::ImportOptions options;
  options.dir = dir;
  options.context = context;
  if (show_progress) options.progress = &std::cerr;
  const host::ImportOutcome done = host::ImportFolder(*db, options);
  switch (done.status) {
    case host::ImportOutcome::Status::Imported:
      std::cout << "Importados: " << Counted(done.employees, "empleado", "empleados") << ", "
                << Counted(done.concepts, "concepto", "conceptos") << ", "
                << Counted(done.payments, "pago", "pagos") << " en " << host::ShownDatabase(path)
                << "\n";
      return kOk;
    case host::ImportOutcome::Status::BadFile:
      std::cerr << "srfsn: " << done.message << "; no se importó nada\n";
      return kUsage;
    case host::ImportOutcome::Status::Failed:
      break;
  }
  return Fail(done.message + "; no se importó nada");
}

int RunCommand(const app::RunRequest& request, const host::HeadlessAnswers& answers, int argc,
               char** argv) {
  if (request.web) {
    // The web process shows nothing: no window system at all.
    host::HeadlessPlatform platform(answers, std::cerr);
    if (request.show_progress) platform.ShowProgressOn(std::cerr);
    return app::RunSession(request, platform, app::RunOnThread, std::cout, std::cerr);
  }
  return app::RunWithDevice(request, answers, argc, argv);
}

// `srfsn explain`: the way from income to percentage of one employee of a
// calculation kept by a proposal, on standard output and, with --pdf, on
// one PDF page.  The database is only read: a SQLite file is opened read
// only, so that a copy the clerk may not write can still be explained, and
// nothing is created in it.
int ExplainCommand(const std::string& path, std::int64_t calc, const std::string& employee,
                   const std::string& pdf, int argc, char** argv) {
  auto db = host::OpenToRead(path);
  if (!db) return Fail(db.why());
  const host::Result<host::StoredEmployee> e = host::ReadStoredEmployee(**db, calc, employee);
  if (!e) return Fail(e.why());
  const std::vector<host::ExplanationLine> lines = host::Explanation(*e);
  std::cout << host::ExplanationText(lines) << std::flush;
  if (pdf.empty()) return kOk;
  if (const host::Status written = app::WriteExplanationPdf(lines, pdf, argc, argv); !written) {
    std::cerr << "srfsn: " << written.why() << "\n";
    return app::kOutputFailed;
  }
  std::cerr << "srfsn: explicación en " << pdf << "\n";
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"srfsn: Cálculo Semestral de Retención en la Fuente"};
  app::SpanishHelp(app);
  app.set_version_flag("--version", "srfsn " SRFSN_VERSION,
                       "Muestra la versión de srfsn y termina");
  app.require_subcommand(1);

  std::string init_db;
  auto* init = app.add_subcommand(
      "init",
      "Crea en una base nueva (SQLite o PostgreSQL) una empresa lista para la corrida: las "
      "tablas, la UVT de cada año desde 2006, la tabla del Art. 383 E.T. y el contexto LEY");
  init->add_option("--db", init_db, "Base de datos: archivo SQLite o URI postgresql://")
      ->required();
  bool init_tables_only = false;
  init->add_flag("--tables-only", init_tables_only,
                 "Solo las tablas, vacías (para un programa de nómina que las llena)");

  std::string index_db;
  auto* index = app.add_subcommand(
      "index", "Crea los índices de srfsn que faltan en la base (sin detener las escrituras)");
  index->add_option("--db", index_db, "Base de datos: archivo SQLite o URI postgresql://")
      ->required();

  std::string demo_db;
  int demo_employees = 200;
  unsigned demo_seed = 2012;
  bool demo_force = false;
  auto* demo = app.add_subcommand("demo", "Crea una empresa de demostración sintética");
  demo->add_option("--db", demo_db, "Base de datos: archivo SQLite o URI postgresql://")
      ->required();
  demo->add_option("--employees", demo_employees, "Número de empleados")
      ->check(CLI::Range(1, 1000000));
  demo->add_option("--seed", demo_seed, "Semilla de los datos");
  demo->add_flag("--force", demo_force, "Reemplaza la base si ya existe");

  app::RunRequest o;
  host::HeadlessAnswers answers;
  auto* run = app.add_subcommand("run", "Calcula el porcentaje de retención de los empleados");
  run->add_option("--db", o.db, "Base de datos: archivo SQLite o URI postgresql://")->required();
  run->add_option("--semester", o.semester,
                  "La corrida de junio (AAAA-06: junio del año anterior a mayo, UVT de AAAA) o la "
                  "de diciembre (AAAA-12: diciembre del año anterior a noviembre, UVT de AAAA+1); "
                  "fija el período y el año, sin --from, --to ni --year");
  run->add_option("--from", o.from, "Inicio del período (AAAA-MM-DD)");
  run->add_option("--to", o.to, "Fin del período (AAAA-MM-DD)");
  run->add_option("--year", o.year,
                  "Año de la UVT; por omisión el año en que rige el nuevo porcentaje: "
                  "el del mes dos meses después de --to");
  run->add_option("--user", o.user, "Usuario que corre el cálculo");
  run->add_option("--context", o.context, "Contexto de política (CPT)")->required();
  run->add_option("--filter", o.filter, "Condición SQL adicional sobre los empleados (EMP)");
  run->add_option("--company", o.company, "Nombre de la empresa en el reporte");
  run->add_option("--payroll-type", o.payroll_type, "Tipo de nómina");
  run->add_option("--payroll-class", o.payroll_class, "Clase de nómina");
  auto* base_dir_option = run->add_option("--base-dir", o.base_dir, "Directorio base");
  run->add_option("--trace", o.trace,
                  "Archivo de traza (por omisión srfsn-trace.txt junto a la exportación: en el "
                  "directorio base o, sin --base-dir, en el directorio de --output)");
  run->add_flag("--web", o.web, "Proceso web: solo archivo de exportación y traza");
  run->add_option("--destination", answers.destination,
                  "Destino sin pantalla: " +
                      host::DestinationList("(tal cual)", "(sin distinguir mayúsculas)") + "; " +
                      host::FileDestinationList() + " necesitan --output");
  run->add_option("--output", answers.output, "Archivo de salida");
  run->add_option("--copies", answers.copies, "Copias")->check(CLI::Range(1, 999));
  run->add_flag("--print", answers.print, "Acepta la vista previa e imprime");
  run->add_option("--printer", answers.printer, "Impresora");
  run->add_flag("--landscape", answers.landscape, "Página horizontal");
  run->add_option("--clock", o.clock, "Fecha y hora de la corrida (AAAA-MM-DDTHH:MM:SS)");
  run->add_option("--jobs", o.jobs,
                  "Conexiones que leen por adelantado los datos de los siguientes empleados "
                  "(1: todo en la conexión de la corrida; por omisión, y como máximo, los "
                  "núcleos de la máquina)")
      ->check(CLI::Range(1, 64));
  run->add_option("--commit-every", o.commit_every,
                  "Empleados cuyas escrituras se confirman juntas en una transacción, cada uno en "
                  "su propio punto de guardado (1: cada empleado en la suya; por omisión " +
                      std::to_string(app::kDefaultCommitEvery) + ")")
      ->check(CLI::Range(1, app::kMaxCommitEvery));
  run->add_option("--commit-ms", o.commit_ms,
                  "Milisegundos como máximo desde el inicio de esa transacción hasta su "
                  "confirmación (por omisión " +
                      std::to_string(app::kDefaultCommitMs) + ")")
      ->check(CLI::Range(1, app::kMaxCommitMs));
  bool quiet = false;
  run->add_flag("--quiet", quiet,
                "Sin la línea de avance en la salida de errores (la hay en una terminal)");
  run->add_option("--version-text", o.version_text, "Texto de versión en la traza");

  run->add_flag("--propose", o.propose,
                "Propuesta: calcula y muestra todo sin escribir en las tablas de la empresa; "
                "guarda el cálculo para revisarlo y aprobarlo");
  run->footer(app::kExitCodeHelp);

  std::string calc_db;
  std::int64_t calc_number = 0;
  std::vector<std::string> calc_employees;
  std::string calc_reason, calc_csv, calc_xlsx, calc_user;
  auto* calcs = app.add_subcommand("calcs", "Lista los cálculos propuestos y su estado");
  calcs->add_option("--db", calc_db, "Base de datos")->required();
  auto* approve = app.add_subcommand(
      "approve", "Escribe las cifras de un cálculo propuesto, empleado por empleado");
  approve->add_option("--db", calc_db, "Base de datos")->required();
  approve->add_option("--calc", calc_number, "Número del cálculo")->required();
  approve->add_option("--employee", calc_employees,
                      "Solo estos empleados (código; se puede repetir)");
  approve->add_option("--user", calc_user, "Quién aprueba (por omisión, el usuario de la sesión)");
  approve->footer(app::kCalcExitCodeHelp);
  auto* reject = app.add_subcommand("reject", "Rechaza un cálculo propuesto sin escribir nada");
  reject->add_option("--db", calc_db, "Base de datos")->required();
  reject->add_option("--calc", calc_number, "Número del cálculo")->required();
  reject->add_option("--reason", calc_reason, "Motivo del rechazo")->required();
  reject->add_option("--user", calc_user, "Quién rechaza (por omisión, el usuario de la sesión)");
  reject->footer(app::kCalcExitCodeHelp);
  auto* export_calc =
      app.add_subcommand("export", "Exporta un cálculo a una hoja de cálculo (CSV o XLSX)");
  export_calc->add_option("--db", calc_db, "Base de datos")->required();
  export_calc->add_option("--calc", calc_number, "Número del cálculo")->required();
  export_calc->add_option("--csv", calc_csv, "Archivo CSV (UTF-8, separado por comas)");
  export_calc->add_option("--xlsx", calc_xlsx, "Archivo XLSX");
  export_calc->footer(app::kCalcExitCodeHelp);

  std::string history_db, history_employee;
  auto* history = app.add_subcommand(
      "history", "Los porcentajes de un empleado en cada cálculo guardado y desde cuándo rigen");
  history->add_option("--db", history_db, "Base de datos: archivo SQLite o URI postgresql://")
      ->required();
  history->add_option("--employee", history_employee, "Código del empleado")->required();

  std::string uvt_db, uvt_year, uvt_value;
  auto* uvt = app.add_subcommand(
      "uvt", "Lista los valores de la UVT por año (tabla ESSO) o fija el de un año");
  uvt->add_option("--db", uvt_db, "Base de datos: archivo SQLite o URI postgresql://")->required();
  uvt->add_option("--year", uvt_year, "Año (AAAA) cuyo valor se fija");
  uvt->add_option("--value", uvt_value, "Valor de la UVT en pesos, sin separador de miles");

  std::string check_db, check_semester, check_context(host::kLawContext);
  auto* check = app.add_subcommand(
      "check", "Revisa qué le faltaría a la corrida de un semestre; sale con 6 si falta algo");
  check->add_option("--db", check_db, "Base de datos: archivo SQLite o URI postgresql://")
      ->required();
  check->add_option("--semester", check_semester, "AAAA-06 (junio) o AAAA-12 (diciembre)")
      ->required();
  check->add_option("--context", check_context, "Contexto de política (CPT); por omisión LEY");

  std::string gui_db;
  auto* gui = app.add_subcommand("gui", "Ventana para elegir la corrida y calcularla");
  gui->add_option("--db", gui_db, "Base de datos: archivo SQLite o URI postgresql://");

  std::string explain_db, explain_employee, explain_pdf;
  std::int64_t explain_calc = 0;
  auto* explain = app.add_subcommand(
      "explain", "Explica paso a paso el cálculo de un empleado en un cálculo guardado");
  explain->add_option("--db", explain_db, "Base de datos: archivo SQLite o URI postgresql://")
      ->required();
  explain->add_option("--calc", explain_calc, "Número del cálculo (srfsn calcs los lista)")
      ->required()
      ->check(CLI::PositiveNumber);
  explain->add_option("--employee", explain_employee, "Código del empleado")->required();
  explain->add_option("--pdf", explain_pdf, "Escribe además la explicación en una página PDF");

  std::string import_db, import_dir, import_context = "LEY";
  bool import_quiet = false;
  auto* import = app.add_subcommand(
      "import", "Importa empleados, conceptos y pagos de tres archivos CSV de una carpeta");
  import->add_option("--db", import_db, "Base de datos: archivo SQLite o URI postgresql://")
      ->required();
  import->add_option("--dir", import_dir, "Carpeta con empleados.csv, conceptos.csv y pagos.csv")
      ->required();
  import->add_option("--context", import_context,
                     "Contexto de política (CPT) del que se lee PRF:Vrb_Dep; por omisión LEY");
  import->add_flag("--quiet", import_quiet, "Sin la línea de avance en la salida de errores");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }

  if (*init) return InitCommand(init_db, init_tables_only);
  if (*index) return IndexCommand(index_db);
  if (*demo) return DemoCommand(demo_db, demo_employees, demo_seed, demo_force);
  if (*uvt) return app::UvtCommand(uvt_db, uvt_year, uvt_value, std::cout, std::cerr);
  if (*check)
    return app::CheckCommand(check_db, check_semester, check_context, std::cout, std::cerr);
  if (*import)
    return ImportCommand(import_db, import_dir, import_context,
                         !import_quiet && isatty(STDERR_FILENO) != 0);
  if (*gui) return app::GuiCommand(gui_db, argc, argv);
  if (*explain) {
    // A page that cannot be written is refused before anything opens.
    if (const host::Status page = explain_pdf.empty() ? host::Status() : app::PdfRefusal(); !page) {
      std::cerr << "srfsn: " << page.why() << "\n";
      return kUsage;
    }
    if (const std::filesystem::path dir = std::filesystem::path(explain_pdf).parent_path();
        !explain_pdf.empty() && !dir.empty() && !std::filesystem::is_directory(dir)) {
      std::cerr << "srfsn: no existe la carpeta del PDF " << dir.string() << "\n";
      return kUsage;
    }
    return ExplainCommand(explain_db, explain_calc, explain_employee, explain_pdf, argc, argv);
  }
  if (*calcs) return app::CalcsCommand(calc_db, std::cout, std::cerr);
  if (*approve)
    return app::ApproveCommand(calc_db, calc_number, calc_employees, std::cout, std::cerr,
                               calc_user);
  if (*reject)
    return app::RejectCommand(calc_db, calc_number, calc_reason, std::cout, std::cerr, calc_user);
  if (*history) return app::HistoryCommand(history_db, history_employee, std::cout, std::cerr);
  if (*export_calc)
    return app::ExportCommand(calc_db, calc_number, calc_csv, calc_xlsx, std::cout, std::cerr);
  answers.device_given = !answers.destination.empty();
  // Output options that cannot work are refused before anything opens.
  if (const host::Status valid = app::CheckDeviceAnswers(answers, o.web); !valid) {
    std::cerr << "srfsn: " << valid.why() << "\n";
    return kUsage;
  }
  // A web run never asks for the desktop part (nor loads Qt).
  if (const host::Status desktop = o.web ? host::Status() : app::DesktopRefusal(answers);
      !desktop) {
    std::cerr << "srfsn: " << desktop.why() << "\n";
    return kUsage;
  }
  // Without --trace the trace goes beside the export: in the base
  // directory, or in the directory of --output when only that says where
  // the outputs go.
  if (o.trace.empty() && base_dir_option->count() == 0 && !answers.output.empty()) {
    const std::filesystem::path dir = std::filesystem::path(answers.output).parent_path();
    if (!dir.empty()) o.trace = (dir / "srfsn-trace.txt").string();
  }
  // The progress line is for a person watching a terminal.
  o.show_progress = !quiet && isatty(STDERR_FILENO) != 0;
  return RunCommand(o, answers, argc, argv);
}
