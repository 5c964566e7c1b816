/*
 * Turns the option texts of a request into an exit code. The database is opened and checked first,
 * then the dates, clock, trace file and policy record are prepared, and the first failure among
 * these ends the run with kCannotStart before the runner is called. The work given to the runner
 * fills the host record of its own thread, calls SRFSN and copies the results back into locals of
 * RunSession. That record borrows pointers to objects in RunSession's frame, so a runner must not
 * return before the work has finished.
 */
#include "desktop/run_session.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "host/date.h"
#include "host/host_thread.h"
#include "host/open_database.h"
#include "host/schema.h"
#include "host/sql_data_files.h"
#include "host/sql_payroll.h"
#include "host/text.h"
#include "run/entry.h"

namespace srfsn::desktop {

namespace {

int Fail(std::ostream& err, const std::string& message) {
  err << "srfsn: " << message << "\n";
  return kCannotStart;
}

// A SQLite file or a postgresql:// URI, through the host's one way in.
std::unique_ptr<host::SqlBackend> OpenDatabase(const std::string& db, std::string* why) {
  return host::OpenDatabase(db, why);
}

// A day number of zero or less counts as unreadable too, so callers have a single failure to test.
std::optional<std::int32_t> IsoDay(const std::string& text) {
  auto d = host::ParseIsoDate(text);
  if (!d || *d <= 0) return std::nullopt;
  return d;
}

}  // namespace

// The join keeps everything that `work` captured by reference alive while it runs. An exception
// that escapes `work` ends the process, since std::thread does not pass it to the caller.
void RunOnThread(const std::function<void()>& work) {
  std::thread worker(work);
  worker.join();
}

int RunSession(const RunRequest& o, host::Platform& platform, const WorkerRunner& runner,
               std::ostream& out, std::ostream& err) {
  std::string why;
  auto db = OpenDatabase(o.db, &why);
  if (!db) return Fail(err, why);
  if (!host::CheckSchema(*db, &why))
    return Fail(err, "la base de datos no tiene las tablas del sistema: " + why);
  // A database filled by another program may lack the indexes that the
  // payroll functions read the history by; without them every employee
  // would scan the whole history.  Adding a missing index changes no data.
  if (!host::CreateIndexes(*db, &why))
    err << "srfsn: aviso: no se pudieron crear los indices de la base (" << why
        << "); el calculo sera mas lento\n";

  const auto from = IsoDay(o.from);
  const auto to = IsoDay(o.to);
  if (!from) return Fail(err, "--from no es una fecha AAAA-MM-DD: " + o.from);
  if (!to) return Fail(err, "--to no es una fecha AAAA-MM-DD: " + o.to);
  // With no year given, a `to` of 2024-06-30 yields "2024".
  const std::string year = o.year.empty() ? std::to_string(host::Year(*to)) : o.year;
  if (year.size() != 4) return Fail(err, "--year debe tener cuatro cifras: " + year);

  std::optional<host::FixedClock> fixed_clock;
  if (!o.clock.empty()) {
    // "YYYY-MM-DDTHH:MM:SS": pins the run date and time.
    const auto day = host::ParseIsoDate(o.clock.substr(0, 10));
    int hh = 0, mm = 0, ss = 0;
    // The length is tested before sscanf, so offset 11 lies inside the text: in
    // "2024-06-30T08:05:00" it is the start of "08:05:00".
    if (!day || o.clock.size() != 19 ||
        std::sscanf(o.clock.c_str() + 11, "%2d:%2d:%2d", &hh, &mm, &ss) != 3)
      return Fail(err, "--clock debe ser AAAA-MM-DDTHH:MM:SS: " + o.clock);
    fixed_clock.emplace(*day, host::TimeValue(hh, mm, ss));
  }
  host::SystemClock system_clock;

  std::string base_dir = o.base_dir.empty() ? "./" : o.base_dir;
  // back() needs a text that is not empty, which the "./" default ensures. "/tmp/run" becomes
  // "/tmp/run/", so file names can be appended directly.
  if (base_dir.back() != '/') base_dir += '/';
  const std::string trace_path = o.trace.empty() ? base_dir + "srfsn-trace.txt" : o.trace;
  auto trace = host::DiskTraceFile::Open(trace_path, &why);
  if (!trace) return Fail(err, "no se puede abrir el archivo de traza " + trace_path + ": " + why);

  host::SqlDataFiles files(*db);
  host::CptRecord cpt;
  // An empty context is looked up like any other; it only changes the message when the lookup
  // fails.
  if (!files.GetCpt(o.context, cpt)) {
    return Fail(err, o.context.empty()
                         ? "indique el contexto de politica con --context"
                         : "no existe el contexto de politica " + o.context + " en CPT");
  }

  // The printer's device when the run starts: the run gives it back at the
  // end.
  const std::string saved_printer = o.web ? std::string() : platform.PrinterDevice();
  RunResult result;
  std::string export_name;
  bool export_is_file = false;
  // The host calls the procedure on a thread of its own, with that thread's
  // records and globals.
  runner([&] {
    // Must be taken inside the work: called outside, it would give the record of the calling
    // thread.
    host::HostThread& h = host::ThisThread();
    host::SqlPayroll payroll(*db, h.emp, h.tim);
    h.files = &files;
    h.payroll = &payroll;
    h.trace = trace.get();
    h.platform = &platform;
    // The cast gives both arms of the conditional a common pointer type.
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
    g.SYF_SAVPRINTER = saved_printer;
    result = SRFSN(h);
    // Copied out here because the globals belong to this thread, while the messages are written
    // after the runner returns.
    export_name = std::string(host::Clip(g.SYF_TMPFILE));
    export_is_file = host::SameCodeNoCase(g.SYF_DESTINO, "Archivo");
    // `payroll` is destroyed when this lambda ends, so its pointer must not stay in the thread's
    // record.
    h.files = nullptr;
    h.payroll = nullptr;
    h.trace = nullptr;
    h.platform = nullptr;
  });

  switch (result.outcome) {
    case RunOutcome::Cancelled:
      err << "srfsn: salida cancelada: no se calculo ningun empleado\n";
      return kCancelled;
    case RunOutcome::EndedByUser:
      err << "srfsn: el usuario termino la aplicacion\n";
      return kEndedByUser;
    case RunOutcome::Done:
      break;
  }
  out << "Traza: " << trace_path << "\n";
  // A web run shows the name as it stands; otherwise "rep" is shown as "rep.syt".
  if (o.web || export_is_file) out << "Archivo: " << export_name << (o.web ? "" : ".syt") << "\n";
  if (result.export_failed) {
    err << "srfsn: no se pudo escribir el archivo " << export_name << "\n";
    return kExportFailed;
  }
  return kOk;
}

}  // namespace srfsn::desktop
