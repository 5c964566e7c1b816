// srfsn: the command-line host of the semiannual withholding computation.
//
//   srfsn init --db FILE            creates the host's tables
//   srfsn demo --db FILE            creates a synthetic demo company
//   srfsn run  --db FILE --from ... the computation, in web or headless mode
//
// Exit codes: 0 the command was carried out; 1 it could not start (database,
// tables, option values); 2 bad command line; 3 the device dialog was
// cancelled (no --destination without a display); 4 the user ended the
// application at an error dialog; 5 the export file could not be written.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/date.h"
#include "host/demo_company.h"
#include "host/headless_platform.h"
#include "host/host_thread.h"
#include "host/schema.h"
#include "host/sql_data_files.h"
#include "host/sql_payroll.h"
#include "host/sqlite_backend.h"
#include "host/text.h"
#include "run/entry.h"

namespace {

using namespace srfsn;

enum Exit : int {
  kOk = 0,
  kCannotStart = 1,
  kUsage = 2,
  kCancelled = 3,
  kEndedByUser = 4,
  kExportFailed = 5,
};

int Fail(const std::string& message) {
  std::cerr << "srfsn: " << message << "\n";
  return kCannotStart;
}

struct RunOptions {
  std::string db;
  std::string from, to, year;
  std::string user;
  std::string context;
  std::string filter;
  std::string company, payroll_type, payroll_class;
  std::string base_dir = "./";
  std::string trace;
  std::string clock;
  std::string version_text = "srfsn 1.0";
  bool web = false;
  host::HeadlessAnswers answers;
};

std::unique_ptr<host::SqliteBackend> OpenDatabase(const std::string& db,
                                                  host::SqliteBackend::Mode mode,
                                                  std::string* why) {
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) {
    *why = "esta version solo trabaja con bases SQLite; PostgreSQL no esta disponible todavia";
    return nullptr;
  }
  if (mode != host::SqliteBackend::Mode::Create && !std::filesystem::exists(db)) {
    *why = "no existe la base de datos " + db;
    return nullptr;
  }
  auto backend = std::make_unique<host::SqliteBackend>(db, mode);
  if (!backend->IsOpen()) {
    *why = "no se puede abrir la base de datos " + db + ": " + backend->LastError().message;
    return nullptr;
  }
  return backend;
}

std::optional<std::int32_t> IsoDay(const std::string& text) {
  auto d = host::ParseIsoDate(text);
  if (!d || *d <= 0) return std::nullopt;
  return d;
}

int RunCommand(const RunOptions& o) {
  std::string why;
  auto db = OpenDatabase(o.db, host::SqliteBackend::Mode::ReadWrite, &why);
  if (!db) return Fail(why);
  if (!host::CheckSchema(*db, &why))
    return Fail("la base de datos no tiene las tablas del sistema: " + why);

  const auto from = IsoDay(o.from);
  const auto to = IsoDay(o.to);
  if (!from) return Fail("--from no es una fecha AAAA-MM-DD: " + o.from);
  if (!to) return Fail("--to no es una fecha AAAA-MM-DD: " + o.to);
  std::string year = o.year.empty() ? std::to_string(host::Year(*to)) : o.year;
  if (year.size() != 4) return Fail("--year debe tener cuatro cifras: " + year);

  std::optional<host::FixedClock> fixed_clock;
  if (!o.clock.empty()) {
    // "YYYY-MM-DDTHH:MM:SS": pins the run date and time.
    const auto day = host::ParseIsoDate(o.clock.substr(0, 10));
    int hh = 0, mm = 0, ss = 0;
    if (!day || o.clock.size() != 19 ||
        std::sscanf(o.clock.c_str() + 11, "%2d:%2d:%2d", &hh, &mm, &ss) != 3)
      return Fail("--clock debe ser AAAA-MM-DDTHH:MM:SS: " + o.clock);
    fixed_clock.emplace(*day, host::TimeValue(hh, mm, ss));
  }
  host::SystemClock system_clock;

  std::string base_dir = o.base_dir.empty() ? "./" : o.base_dir;
  if (base_dir.back() != '/') base_dir += '/';
  const std::string trace_path = o.trace.empty() ? base_dir + "srfsn-trace.txt" : o.trace;
  auto trace = host::DiskTraceFile::Open(trace_path, &why);
  if (!trace) return Fail("no se puede abrir el archivo de traza " + trace_path + ": " + why);

  host::SqlDataFiles files(*db);
  std::string context = o.context;
  host::CptRecord cpt;
  if (!files.GetCpt(context, cpt)) {
    return Fail(context.empty() ? "indique el contexto de politica con --context"
                                : "no existe el contexto de politica " + context + " en CPT");
  }

  host::HeadlessPlatform platform(o.answers, std::cerr);
  RunResult result;
  std::string export_name;
  // The host calls the procedure on a thread of its own, with that thread's
  // records and globals.
  std::thread worker([&] {
    host::HostThread& h = host::ThisThread();
    host::SqlPayroll payroll(*db, h.emp, h.tim);
    h.files = &files;
    h.payroll = &payroll;
    h.trace = trace.get();
    h.platform = &platform;
    h.clock = fixed_clock ? static_cast<const host::Clock*>(&*fixed_clock) : &system_clock;
    h.cpt = cpt;
    host::Globals& g = h.glo;
    g.F_I = *from;
    g.F_F = *to;
    g.SYF_ANO = year;
    g.USUARIO = o.user;
    g.FILTRADO = o.filter;
    g.EMPRESA = o.company;
    g.TIPO_NOM = o.payroll_type;
    g.CLASE_NOM = o.payroll_class;
    g.BaseDir = base_dir;
    g.SYF_CNFOPCION = host::Fixed(o.version_text, 60);
    g.SYF_PROCESO_WEB = o.web ? "Zeph.exe" : "srfsn";
    g.SYF_SAVPRINTER = o.answers.printer;
    result = SRFSN(h);
    export_name = std::string(host::Clip(g.SYF_TMPFILE));
    h.files = nullptr;
    h.payroll = nullptr;
    h.trace = nullptr;
    h.platform = nullptr;
  });
  worker.join();

  switch (result.outcome) {
    case RunOutcome::Cancelled:
      std::cerr << "srfsn: salida cancelada: no se calculo ningun empleado\n";
      return kCancelled;
    case RunOutcome::EndedByUser:
      std::cerr << "srfsn: el usuario termino la aplicacion\n";
      return kEndedByUser;
    case RunOutcome::Done:
      break;
  }
  std::cout << "Traza: " << trace_path << "\n";
  if (o.web || host::SameCodeNoCase(o.answers.destination, "Archivo"))
    std::cout << "Archivo: " << export_name << (o.web ? "" : ".syt") << "\n";
  if (result.export_failed) {
    std::cerr << "srfsn: no se pudo escribir el archivo " << export_name << "\n";
    return kExportFailed;
  }
  return kOk;
}

int InitCommand(const std::string& path) {
  std::string why;
  if (std::filesystem::exists(path)) return Fail("ya existe " + path + "; no se sobrescribe");
  auto db = OpenDatabase(path, host::SqliteBackend::Mode::Create, &why);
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
  auto db = OpenDatabase(path, host::SqliteBackend::Mode::Create, &why);
  if (!db) return Fail(why);
  if (!host::CreateSchema(*db, &why)) return Fail("no se pudo crear el esquema: " + why);
  if (!host::BuildDemoCompany(*db, employees, seed, &why))
    return Fail("no se pudo crear la empresa de demostracion: " + why);
  std::cout << "Empresa de demostracion: " << path << " (" << employees << " empleados)\n";
  return kOk;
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

  RunOptions o;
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
  run->add_option("--destination", o.answers.destination,
                  "Destino sin pantalla: Disco, Archivo, MetaFile o Impresora");
  run->add_option("--output", o.answers.output, "Archivo de salida (SYF:TMPFILE)");
  run->add_option("--copies", o.answers.copies, "Copias")->check(CLI::Range(1, 999));
  run->add_flag("--print", o.answers.print, "Acepta la vista previa e imprime");
  run->add_option("--printer", o.answers.printer, "Impresora");
  run->add_flag("--landscape", o.answers.landscape, "Pagina horizontal");
  run->add_option("--clock", o.clock, "Fecha y hora de la corrida (AAAA-MM-DDTHH:MM:SS)");
  run->add_option("--version-text", o.version_text, "Texto de version en la traza (SYF:CNFOPCION)");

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
  o.answers.device_given = !o.answers.destination.empty();
  return RunCommand(o);
}
