// srfsn: the command-line host of the semiannual withholding computation.
//
//   srfsn init --db FILE            creates the host's tables
//   srfsn demo --db FILE            creates a synthetic demo company
//   srfsn run  --db FILE --from ... the computation: web, interactive or scripted
//   srfsn gui  [--db FILE]          a window to choose the run and start it
//
// `run` without --web shows the real device dialog, progress window and
// preview when a person is at a screen and no --destination is given;
// otherwise (no display, offscreen, or --destination) the dialogs are
// answered from the options.
//
// Exit codes: one enum, desktop::ExitCode (run_session.h); `srfsn run
// --help` lists them.  Option values are checked before anything opens.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "desktop/gui_thread.h"
#include "desktop/gui_window.h"
#include "desktop/qt_platform.h"
#include "desktop/run_session.h"
#include "host/demo_company.h"
#include "host/headless_platform.h"
#include "host/schema.h"
#include "host/sqlite_backend.h"

// The font library keeps a cache it never frees once Qt has loaded the
// fonts; the leak checker of the sanitized build is told so.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

using namespace srfsn;
using desktop::kCannotStart;
using desktop::kOk;
using desktop::kUsage;

int Fail(const std::string& message) {
  std::cerr << "srfsn: " << message << "\n";
  return kCannotStart;
}

std::unique_ptr<host::SqliteBackend> CreateDatabase(const std::string& path, std::string* why) {
  auto backend = std::make_unique<host::SqliteBackend>(path, host::SqliteBackend::Mode::Create);
  if (!backend->IsOpen()) {
    *why = "no se puede abrir la base de datos " + path + ": " + backend->LastError().message;
    return nullptr;
  }
  return backend;
}

int InitCommand(const std::string& path) {
  std::string why;
  if (std::filesystem::exists(path)) return Fail("ya existe " + path + "; no se sobrescribe");
  auto db = CreateDatabase(path, &why);
  if (!db) return Fail(why);
  if (!host::CreateSchema(*db, &why)) return Fail("no se pudo crear el esquema: " + why);
  std::cout << "Base creada: " << path << "\n";
  return kOk;
}

int DemoCommand(const std::string& path, int employees, unsigned seed, bool force) {
  std::string why;
  if (std::filesystem::exists(path)) {
    if (!force) return Fail("ya existe " + path + "; use --force para reemplazarla");
    std::filesystem::remove(path);
  }
  auto db = CreateDatabase(path, &why);
  if (!db) return Fail(why);
  if (!host::CreateSchema(*db, &why)) return Fail("no se pudo crear el esquema: " + why);
  if (!host::BuildDemoCompany(*db, employees, seed, &why))
    return Fail("no se pudo crear la empresa de demostracion: " + why);
  std::cout << "Empresa de demostracion: " << path << " (" << employees << " empleados)\n";
  return kOk;
}

// Without a screen Qt draws offscreen (the windows exist but nobody sees
// them) instead of failing to reach a display.
void DrawOffscreenWithoutScreen() {
  if (!desktop::HasScreen() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

// Qt's notes about the offscreen drawing are of no use to the user of a
// scripted run; its warnings and errors still go to standard error.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool qpa = context.category != nullptr && qstrncmp(context.category, "qt.qpa", 6) == 0;
  if (type == QtDebugMsg || type == QtInfoMsg || qpa ||
      text.contains(QLatin1String("propagateSizeHints")) ||
      text.contains(QLatin1String("XDG_RUNTIME_DIR")))
    return;
  std::cerr << qPrintable(qFormatLogMessage(type, context, text)) << "\n";
}

// The run's progress goes to standard error when a person watches it
// there: a terminal, and no --quiet.
int RunCommand(const desktop::RunRequest& request, const host::HeadlessAnswers& answers,
               bool show_progress, int argc, char** argv) {
  if (request.web) {
    // The web process shows nothing: no Qt at all.
    host::HeadlessPlatform platform(answers, std::cerr);
    if (show_progress) platform.ShowProgressOn(std::cerr);
    return desktop::RunSession(request, platform, desktop::RunOnThread, std::cout, std::cerr);
  }
  const bool scripted = !desktop::HasScreen() || answers.device_given;
  DrawOffscreenWithoutScreen();
  if (scripted) qInstallMessageHandler(QuietOffscreenNotes);
  QApplication app(argc, argv);
  desktop::QtPlatform platform(
      scripted ? desktop::QtPlatform::Mode::Scripted : desktop::QtPlatform::Mode::Interactive,
      answers, std::cerr);
  if (show_progress) platform.ShowProgressOn(std::cerr);
  // The procedure runs on a worker thread; this thread serves the windows.
  return desktop::RunSession(request, platform, desktop::RunWhileServingGui, std::cout, std::cerr);
}

int GuiCommand(const std::string& db, int argc, char** argv) {
  if (!desktop::HasScreen())
    return Fail(
        "la ventana necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); sin ella use "
        "srfsn run --destination ...");
  QApplication app(argc, argv);
  desktop::GuiWindow window;
  if (!db.empty()) {
    desktop::RunRequest r = window.Request();
    r.db = db;
    window.SetRequest(r);
  }
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"srfsn: Calculo Semestral de Retencion en la Fuente"};
  app.require_subcommand(1);

  std::string init_db;
  auto* init = app.add_subcommand("init", "Crea las tablas del sistema en una base SQLite nueva");
  init->add_option("--db", init_db, "Archivo de la base de datos")->required();

  std::string demo_db;
  int demo_employees = 200;
  unsigned demo_seed = 2012;
  bool demo_force = false;
  auto* demo = app.add_subcommand("demo", "Crea una empresa de demostracion sintetica");
  demo->add_option("--db", demo_db, "Archivo de la base de datos")->required();
  demo->add_option("--employees", demo_employees, "Numero de empleados")
      ->check(CLI::Range(1, 1000000));
  demo->add_option("--seed", demo_seed, "Semilla de los datos");
  demo->add_flag("--force", demo_force, "Reemplaza la base si ya existe");

  desktop::RunRequest o;
  host::HeadlessAnswers answers;
  auto* run = app.add_subcommand("run", "Calcula el porcentaje de retencion de los empleados");
  run->add_option("--db", o.db, "Base de datos (archivo SQLite)")->required();
  run->add_option("--from", o.from, "Inicio del periodo (AAAA-MM-DD): GLO:F_I")->required();
  run->add_option("--to", o.to, "Fin del periodo (AAAA-MM-DD): GLO:F_F")->required();
  run->add_option("--year", o.year, "Ano (SYF:ANO); por omision el de --to");
  run->add_option("--user", o.user, "Usuario (GLO:USUARIO)");
  run->add_option("--context", o.context, "Contexto de politica (CPT)")->required();
  run->add_option("--filter", o.filter, "Condicion SQL adicional (GLO:FILTRADO)");
  run->add_option("--company", o.company, "Empresa (GLO:EMPRESA)");
  run->add_option("--payroll-type", o.payroll_type, "Tipo de nomina (GLO:TIPO_NOM)");
  run->add_option("--payroll-class", o.payroll_class, "Clase de nomina (GLO:CLASE_NOM)");
  run->add_option("--base-dir", o.base_dir, "Directorio base");
  run->add_option("--trace", o.trace,
                  "Archivo de traza (por omision srfsn-trace.txt en el directorio base)");
  run->add_flag("--web", o.web, "Proceso web: solo archivo de exportacion y traza");
  run->add_option("--destination", answers.destination,
                  "Destino sin pantalla: Disco (tal cual), Archivo, MetaFile o Impresora (sin "
                  "distinguir mayusculas); Disco, Archivo y MetaFile necesitan --output");
  run->add_option("--output", answers.output, "Archivo de salida (SYF:TMPFILE)");
  run->add_option("--copies", answers.copies, "Copias")->check(CLI::Range(1, 999));
  run->add_flag("--print", answers.print, "Acepta la vista previa e imprime");
  run->add_option("--printer", answers.printer, "Impresora");
  run->add_flag("--landscape", answers.landscape, "Pagina horizontal");
  run->add_option("--clock", o.clock, "Fecha y hora de la corrida (AAAA-MM-DDTHH:MM:SS)");
  bool quiet = false;
  run->add_flag("--quiet", quiet, "Sin la linea de avance en la salida de errores");
  run->add_option("--version-text", o.version_text, "Texto de version en la traza (SYF:CNFOPCION)");

  run->footer(desktop::kExitCodeHelp);

  std::string gui_db;
  auto* gui = app.add_subcommand("gui", "Ventana para elegir la corrida y calcularla");
  gui->add_option("--db", gui_db, "Base de datos (archivo SQLite)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }

  if (*init) return InitCommand(init_db);
  if (*demo) return DemoCommand(demo_db, demo_employees, demo_seed, demo_force);
  if (*gui) return GuiCommand(gui_db, argc, argv);
  answers.device_given = !answers.destination.empty();
  // Output options that cannot work are refused before anything opens.
  if (const std::string why = desktop::CheckDeviceAnswers(answers, o.web); !why.empty()) {
    std::cerr << "srfsn: " << why << "\n";
    return kUsage;
  }
  return RunCommand(o, answers, !quiet && isatty(STDERR_FILENO) != 0, argc, argv);
}
