#include "app/session/run_session.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/db/faulty_backend.h"
#include "host/db/open_database.h"
#include "host/db/read_ahead.h"
#include "host/db/schema.h"
#include "host/db/sql_data_files.h"
#include "host/db/sql_payroll.h"
#include "host/db/write_access.h"
#include "host/output/destinations.h"
#include "host/output/output_files.h"
#include "host/platform/host_thread.h"
#include "host/platform/stop_request.h"
#include "host/proposals/calculations.h"
#include "host/proposals/proposal_files.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "run/entry.h"

namespace srfsn::app {

namespace {

// The employee log of a run with a report: the employees left without a
// computation go to the report too, which names them on its last page;
// everything goes on to the proposal's log, when there is one.
// "1 empleado", "3 empleados".
std::string EmployeesText(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " empleado" : " empleados");
}

class ReportedLog final : public host::EmployeeLog {
 public:
  ReportedLog(host::Platform& platform, host::EmployeeLog* next)
      : platform_(platform), next_(next) {}
  void Computed(const std::string& employee, std::vector<std::string> export_fields,
                std::vector<std::pair<std::string, std::string>> figures) override {
    if (next_ != nullptr) next_->Computed(employee, std::move(export_fields), std::move(figures));
  }
  void NotComputed(const std::string& employee, const std::string& name, std::int32_t hire_date,
                   std::int32_t err, std::string reason) override {
    platform_.ReportNotComputed(std::string(host::Clip(employee)), name, reason);
    if (next_ != nullptr) next_->NotComputed(employee, name, hire_date, err, std::move(reason));
  }

 private:
  host::Platform& platform_;
  host::EmployeeLog* next_;
};

int Fail(std::ostream& err, const std::string& message) {
  err << "srfsn: " << message << "\n";
  return kCannotStart;
}

// A SQLite file or a postgresql:// URI, through the host's one way in.
host::Result<std::unique_ptr<host::SqlBackend>> OpenDatabase(const std::string& db) {
  return host::OpenDatabase(db);
}

// SIGINT and SIGTERM during a run: taken by a thread of its own (the
// signals are blocked in the threads the run starts), which asks the run to
// stop between two employees and asks the server to stop the statements in
// progress on the run's connections, so that a long read does not hold the
// run, nor a server process keep working for a client that is leaving.
// The signals' previous handling is back once the run is over.
class SignalWatch {
 public:
  SignalWatch() {
    host::ClearStopRequest();
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &before_);
    thread_ = std::thread([this] { Wait(); });
  }
  ~SignalWatch() {
    done_ = true;
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // A connection whose statement in progress is cancelled on a signal,
  // until Forget().
  void Watch(host::SqlBackend* db) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (db != nullptr) connections_.push_back(db);
  }
  void Forget() {
    const std::lock_guard<std::mutex> lock(mutex_);
    connections_.clear();
  }

 private:
  void Wait() {
    // The end of the run waits for the tick in progress (the destructor
    // joins this thread), so the tick is kept short.
    const timespec tick{0, 10'000'000};
    while (!done_) {
      const int signal = sigtimedwait(&signals_, nullptr, &tick);
      if (signal != SIGINT && signal != SIGTERM) continue;
      host::RequestStop(signal);
      const std::lock_guard<std::mutex> lock(mutex_);
      for (host::SqlBackend* db : connections_) db->CancelWork();
    }
  }

  sigset_t signals_{};
  sigset_t before_{};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<host::SqlBackend*> connections_;
  std::thread thread_;
};

std::optional<std::int32_t> IsoDay(const std::string& text) {
  auto d = host::ParseIsoDate(text);
  if (!d || *d <= 0) return std::nullopt;
  return d;
}

bool Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// SYF:ANO: four digits that make a year, 0001 to 9999.
bool IsYear(const std::string& text) {
  return text.size() == 4 && Digits(text) && Number(text) >= 1;
}

// The run date and time of "YYYY-MM-DDTHH:MM:SS": a real date and a time of
// day (hours 00 to 23, minutes and seconds 00 to 59).
std::optional<std::pair<std::int32_t, std::int32_t>> ParseClock(const std::string& text) {
  if (text.size() != 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const auto day = IsoDay(text.substr(0, 10));
  const std::string_view t(text);
  if (!day || !Digits(t.substr(11, 2)) || !Digits(t.substr(14, 2)) || !Digits(t.substr(17, 2)))
    return std::nullopt;
  const int hh = Number(t.substr(11, 2));
  const int mm = Number(t.substr(14, 2));
  const int ss = Number(t.substr(17, 2));
  if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  return std::make_pair(*day, host::TimeValue(hh, mm, ss));
}

std::string BaseDirOf(const RunRequest& o) {
  std::string base_dir = o.base_dir.empty() ? "./" : o.base_dir;
  if (base_dir.back() != '/') base_dir += '/';
  return base_dir;
}

std::string TracePathOf(const RunRequest& o) {
  return o.trace.empty() ? BaseDirOf(o) + "srfsn-trace.txt" : o.trace;
}

std::string FourDigits(int year) {
  std::string text = std::to_string(year);
  return std::string(4 - std::min<std::size_t>(4, text.size()), '0') + text;
}

std::string YearOf(const RunRequest& o, std::int32_t to) {
  if (!o.year.empty()) return o.year;
  return DefaultYearOf(to);
}

// The destinations of the device dialog, compared as the run compares
// them: "Disco" exactly (it switches print-to-file on), the others ignoring
// case; trailing spaces never matter.
std::string DestinationsAccepted() {
  return host::DestinationList("(escrito así, con D mayúscula)",
                               "(estos sin distinguir mayúsculas)");
}

// The options of the run besides the period, context, user and filter, as
// a proposal keeps them.
std::string OptionsText(const RunRequest& o) {
  std::string text = "empresa=" + o.company + "; tipo de nómina=" + o.payroll_type +
                     "; clase de nómina=" + o.payroll_class +
                     "; proceso web=" + (o.web ? "si" : "no") + "; directorio base=" + BaseDirOf(o);
  if (!o.clock.empty()) text += "; reloj=" + o.clock;
  return text;
}

// The state a proposal is left in at the end of its run: open for review
// when the run went through its employees, rejected with the reason
// otherwise.
void CloseProposal(const RunResult& r, host::Calculation& calc) {
  calc.seleccionados = r.counts.selected;
  calc.calculados = r.counts.computed;
  calc.no_calculados = r.counts.not_computed;
  calc.estado = std::string(host::kCalcRejected);
  switch (r.outcome) {
    case RunOutcome::Cancelled:
      calc.motivo = "Corrida cancelada: no se calculó ningún empleado";
      return;
    case RunOutcome::EndedByUser:
      calc.motivo = "El usuario terminó la aplicación";
      return;
    case RunOutcome::Refused:
      calc.motivo = r.refusal;
      return;
    case RunOutcome::Done:
      break;
  }
  if (r.stop == RunStop::Validation) {
    calc.motivo = "Corrida detenida: " + r.stop_message;
  } else if (r.stop == RunStop::Selection) {
    calc.motivo = "Falló la selección: " + r.stop_message;
  } else if (r.stop == RunStop::ConnectionLost) {
    calc.motivo = "Se perdió la conexión con la base de datos";
  } else if (r.stop == RunStop::Interrupted || r.stop == RunStop::Terminated) {
    calc.motivo = "Corrida detenida por la señal " + r.stop_message;
  } else {
    calc.estado = std::string(host::kCalcProposed);
    calc.motivo.clear();
  }
}

}  // namespace

std::optional<SemesterRun> SemesterRunOf(std::string_view semester) {
  if (semester.size() != 7 || semester[4] != '-' || !Digits(semester.substr(0, 4))) return {};
  const int year = Number(semester.substr(0, 4));
  const std::string_view month = semester.substr(5);
  if (month == "06" && year >= 2)
    return SemesterRun{FourDigits(year - 1) + "-06-01", FourDigits(year) + "-05-31",
                       FourDigits(year)};
  if (month == "12" && year >= 2 && year <= 9998)
    return SemesterRun{FourDigits(year - 1) + "-12-01", FourDigits(year) + "-11-30",
                       FourDigits(year + 1)};
  return {};
}

std::string DefaultYearOf(std::int32_t to) {
  const int year = host::Year(to);
  return FourDigits(host::Month(to) + 2 > 12 ? year + 1 : year);
}

host::Status ApplySemester(RunRequest& o) {
  if (o.semester.empty()) {
    if (o.from.empty() || o.to.empty())
      return host::Failure{
          "indique el período con --from y --to, o con --semester AAAA-06 o AAAA-12"};
    return {};
  }
  if (!o.from.empty() || !o.to.empty() || !o.year.empty())
    return host::Failure{
        "--semester fija el período y el año de la UVT: no se combina con --from, --to ni "
        "--year"};
  const auto run = SemesterRunOf(o.semester);
  if (!run)
    return host::Failure{
        "--semester debe ser AAAA-06 (la corrida de junio) o AAAA-12 (la de diciembre): " +
        o.semester};
  o.from = run->from;
  o.to = run->to;
  o.year = run->year;
  o.semester.clear();
  return {};
}

host::Status CheckRequest(const RunRequest& request) {
  using host::Failure;
  RunRequest o = request;
  if (host::Status semester = ApplySemester(o); !semester) return semester;
  const auto from = IsoDay(o.from);
  const auto to = IsoDay(o.to);
  if (!from) return Failure{"--from no es una fecha real AAAA-MM-DD: " + o.from};
  if (!to) return Failure{"--to no es una fecha real AAAA-MM-DD: " + o.to};
  if (*from > *to) return Failure{"--from " + o.from + " es posterior a --to " + o.to};
  if (!o.year.empty() && !IsYear(o.year))
    return Failure{"--year debe ser un año de cuatro cifras, de 0001 a 9999: " + o.year};
  if (!o.clock.empty() && !ParseClock(o.clock))
    return Failure{
        "--clock debe ser una fecha y hora reales AAAA-MM-DDTHH:MM:SS (horas 00 a 23, "
        "minutos y segundos 00 a 59): " +
        o.clock};
  if (host::IsBlank(o.context)) return Failure{"indique el contexto de política con --context"};
  const std::string trace_path = TracePathOf(o);
  if (const host::Status name = host::FileNameProblem(trace_path); !name)
    return Failure{"el archivo de traza " + trace_path + " no se puede crear: " + name.why()};
  if (o.web) {
    // The export file of the web process, named as the run names it.
    const std::string name = host::WebExportFileName(BaseDirOf(o), o.user, "");
    if (const host::Status file = host::OutputFileProblem(name); !file)
      return Failure{"el archivo de exportación no se puede crear (--base-dir, --user): " +
                     file.why()};
  }
  return {};
}

host::Status CheckDeviceAnswers(const host::HeadlessAnswers& a, bool web) {
  using host::Failure;
  if (!a.device_given) return {};
  const std::optional<host::Destination> d = host::DestinationOf(a.destination);
  if (!d) return Failure{"--destination debe ser " + DestinationsAccepted() + ": " + a.destination};
  // The longest name the destination writes: the report itself, the export
  // beside the report, or the copy of a page image.
  const std::optional<std::string> file = host::OutputFileOf(*d, a.output, "");
  if (web || !file) return {};
  const std::string name(host::CodeOf(*d));
  if (host::IsBlank(a.output))
    return Failure{"--destination " + name + " necesita el archivo de salida --output"};
  if (const host::Status output = host::OutputFileProblem(*file); !output)
    return Failure{"--output no sirve para el destino " + name + ": " + output.why()};
  return {};
}

// A reader beyond the machine's cores only waits for a core to compute on.
int JobsOf(int jobs) {
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  return std::clamp(jobs > 0 ? jobs : cores, 1, cores);
}

int ExitCodeOf(const RunResult& r, bool output_failed) {
  // Every code that applies; the table's order picks the one the run ends with.
  std::vector<ExitCode> applying;
  const auto when = [&applying](bool applies, ExitCode code) {
    if (applies) applying.push_back(code);
  };
  when(r.stop == RunStop::Interrupted, kInterrupted);
  when(r.stop == RunStop::Terminated, kTerminated);
  when(r.outcome == RunOutcome::EndedByUser, kEndedByUser);
  when(r.outcome == RunOutcome::Cancelled, kCancelled);
  when(r.outcome == RunOutcome::Refused, kUsage);
  when(r.stop == RunStop::ConnectionLost, kConnectionLost);
  when(r.stop == RunStop::Validation, kRunStopped);
  when(r.stop == RunStop::Selection, kSelectionFailed);
  when(r.counts.NotComputedBy(NotComputed::ReadFailed) > 0, kReadFailed);
  when(r.counts.writes_failed > 0, kWritesFailed);
  when(output_failed || !r.output_failures.empty(), kOutputFailed);
  return FirstToWin(applying);
}

std::string SummaryLine(const RunResult& r) {
  const RunCounts& c = r.counts;
  std::string line = "resumen: empleados seleccionados " + std::to_string(c.selected) +
                     ", calculados " + std::to_string(c.computed) + ", actualizados " +
                     std::to_string(c.updated) + ", no calculados " +
                     std::to_string(c.not_computed) + ", escrituras fallidas " +
                     std::to_string(c.writes_failed);
  if (const std::string reasons = NotComputedList(c); !reasons.empty())
    line += " (no calculados: " + reasons + ")";
  if (r.stop == RunStop::Validation) line += "; detenido: " + r.stop_message;
  if (r.stop == RunStop::Selection) line += "; falló la selección: " + r.stop_message;
  if (r.stop == RunStop::ConnectionLost) {
    line += "; se perdió la conexión con la base de datos";
    if (!r.stop_message.empty()) line += ": " + r.stop_message;
    line += "; los empleados escritos hasta ese momento se conservan";
  }
  if (r.stop == RunStop::Interrupted || r.stop == RunStop::Terminated)
    line += "; detenido por la señal " + r.stop_message +
            ": los empleados escritos hasta ese momento se conservan";
  return line;
}

void RunOnThread(const std::function<void()>& work) {
  std::thread worker(work);
  worker.join();
}

int RunSession(const RunRequest& request, host::Platform& platform, const WorkerRunner& runner,
               std::ostream& out, std::ostream& err) {
  // Option values first: a run that cannot work opens nothing.
  if (const host::Status valid = CheckRequest(request); !valid) {
    err << "srfsn: " << valid.why() << "\n";
    return kUsage;
  }
  RunRequest o = request;
  // Cannot fail: the request was checked above.
  static_cast<void>(ApplySemester(o));
  const std::int32_t from = *IsoDay(o.from);
  const std::int32_t to = *IsoDay(o.to);
  const std::string year = YearOf(o, to);
  std::optional<host::FixedClock> fixed_clock;
  if (!o.clock.empty()) {
    const auto clock = *ParseClock(o.clock);
    fixed_clock.emplace(clock.first, clock.second);
  }
  host::SystemClock system_clock;
  const std::string base_dir = BaseDirOf(o);
  const std::string trace_path = TracePathOf(o);

  // The signals are blocked before the first thread of the run starts, so
  // that every thread leaves them to the watch.
  SignalWatch signal_watch;
  auto opened = OpenDatabase(o.db);
  if (!opened) return Fail(err, opened.why());
  std::unique_ptr<host::SqlBackend> db = std::move(*opened);
  if (const host::Status schema = host::CheckSchema(*db); !schema)
    return Fail(err, "la base de datos no tiene las tablas del sistema: " + schema.why());
  // Before anyone is computed: a run whose writes would all fail (a
  // standby, a read-only role, a missing privilege) does not start.  A
  // proposal writes only srfsn's calculation tables.
  host::WriteNeeds needs;
  needs.company = !o.propose;
  needs.calculations = o.propose;
  if (const host::Status refusal = host::WriteRefusal(*db, host::ShownDatabase(o.db), needs);
      !refusal)
    return Fail(err, refusal.why());
  // A database filled by another program may lack the indexes that the
  // payroll functions read the history by.  A run never builds them (a
  // build holds up the payroll application's writes, and on a large table
  // it is long): it says which are missing and how to add them.
  if (const host::Result<std::vector<std::string>> missing_indexes = host::MissingIndexes(*db);
      missing_indexes && !missing_indexes->empty()) {
    std::string names;
    for (const std::string& name : *missing_indexes) names += (names.empty() ? "" : ", ") + name;
    err << "srfsn: aviso: faltan índices de srfsn en la base (" << names
        << "); el cálculo puede ser más lento; créelos con srfsn index --db "
        << host::ShownDatabase(o.db) << "\n";
  }

  // The employee selection reads on a connection of its own, for reading
  // only and with a time limit, so that nothing the user's condition does
  // (a setting, a lock, a long query) reaches the run's writes.
  db = host::WithFaultFromEnvironment(std::move(db));
  auto selection_reader = host::OpenReader(o.db);
  if (!selection_reader) return Fail(err, selection_reader.why());
  std::unique_ptr<host::SqlBackend> selection_db =
      host::WithFaultFromEnvironment(std::move(*selection_reader));
  // Every connection of the run, whose statements a signal cancels.
  std::vector<host::SqlBackend*> connections = {db.get(), selection_db.get()};
  // The reads of the next employees, ahead on connections of their own.
  std::unique_ptr<host::ReadAhead> read_ahead;
  if (const int jobs = JobsOf(o.jobs); jobs > 1) {
    // Opened at once: a server takes several milliseconds for each login.
    std::vector<std::optional<host::Result<std::unique_ptr<host::SqlBackend>>>> logins(
        static_cast<std::size_t>(jobs));
    {
      std::vector<std::thread> openers;
      for (auto& slot : logins)
        openers.emplace_back([&slot, &o] { slot.emplace(host::OpenReader(o.db)); });
      for (std::thread& opener : openers) opener.join();
    }
    std::vector<std::unique_ptr<host::SqlBackend>> readers;
    for (auto& opened_reader : logins) {
      if (!*opened_reader) return Fail(err, opened_reader->why());
      auto reader = host::WithFaultFromEnvironment(std::move(**opened_reader));
      connections.push_back(reader.get());
      readers.push_back(std::move(reader));
    }
    read_ahead = std::make_unique<host::ReadAhead>(std::move(readers));
  }
  host::SqlDataFiles files(*db, selection_db.get());
  files.LimitSelectionTime(host::SelectionTimeLimitMs());
  files.FeedTo(read_ahead.get());
  host::CptRecord cpt;
  if (!files.GetCpt(o.context, cpt)) {
    if (files.ErrorCode() == host::kRecordNotFound)
      return Fail(err, "no existe el contexto de política " + o.context + " en CPT");
    return Fail(err, "no se pudo leer el contexto de política " + o.context +
                         " en CPT: " + files.Error() + " " + files.FileError());
  }
  // Watched from here until the run's connections close.
  struct Unwatch {
    SignalWatch& watch;
    ~Unwatch() { watch.Forget(); }
  } unwatch{signal_watch};
  for (host::SqlBackend* connection : connections) signal_watch.Watch(connection);

  auto opened_trace = host::DiskTraceFile::Open(trace_path);
  if (!opened_trace)
    return Fail(err,
                "no se puede abrir el archivo de traza " + trace_path + ": " + opened_trace.why());
  std::unique_ptr<host::DiskTraceFile> trace = std::move(*opened_trace);

  // A proposal is numbered before the run, so that its report and trace
  // can say which calculation they belong to.
  host::Calculation calc;
  std::unique_ptr<host::ProposalFiles> proposal;
  if (o.propose) {
    if (const host::Status made = host::CreateCalculationTables(*db); !made)
      return Fail(err, "no se pudieron crear las tablas de los cálculos: " + made.why());
    const host::Clock& clock =
        fixed_clock ? static_cast<const host::Clock&>(*fixed_clock) : system_clock;
    std::string time = host::FormatTime(clock.TimeOfDay(), "t4.");
    for (char& c : time)
      if (c == '.') c = ':';
    calc.creado = host::IsoDate(clock.Today()) + "T" + time;
    calc.usuario = o.user;
    calc.contexto = std::string(host::Clip(o.context));
    calc.f_i = host::IsoDate(from);
    calc.f_f = host::IsoDate(to);
    calc.ano = year;
    calc.filtro = o.filter;
    calc.opciones = OptionsText(o);
    if (const host::Status stored = host::NewCalculation(*db, &calc); !stored)
      return Fail(err, "no se pudo guardar el cálculo propuesto: " + stored.why());
    proposal = std::make_unique<host::ProposalFiles>(files, *db, calc.numero);
    // A line the trace file loses shows as its failure at the end of the run.
    trace->Add(" PROPUESTA - Calculo " + std::to_string(calc.numero) +
               ": el calculo se guarda para revision; no se escribe en las tablas de la empresa");
  }

  // Only the run that writes the company's tables itself groups its
  // employees' writes: a proposal and an approval keep each employee's
  // writes in a transaction of its own.
  if (!proposal && !o.files_of_run)
    files.CommitEvery(std::clamp(o.commit_every, 1, kMaxCommitEvery),
                      std::clamp(o.commit_ms, 1, kMaxCommitMs));

  // The printer's device when the run starts: the run gives it back at the
  // end.
  const std::string saved_printer = o.web ? std::string() : platform.PrinterDevice();
  RunResult result;
  std::string export_name;
  bool export_is_file = false;
  // The host calls the procedure on a thread of its own, with that thread's
  // records and globals.
  runner([&] {
    host::HostThread& h = host::ThisThread();
    host::SqlPayroll payroll(*db, h.emp, h.tim);
    payroll.ReadAheadFrom(read_ahead.get());
    h.files = proposal ? static_cast<host::DataFiles*>(proposal.get()) : &files;
    h.employee_log = proposal.get();
    if (o.files_of_run) std::tie(h.files, h.employee_log) = o.files_of_run(files, *db);
    std::optional<ReportedLog> reported;
    if (!o.web) h.employee_log = &reported.emplace(platform, h.employee_log);
    h.payroll = &payroll;
    h.trace = trace.get();
    h.platform = &platform;
    h.clock = fixed_clock ? static_cast<const host::Clock*>(&*fixed_clock) : &system_clock;
    h.cpt = cpt;
    host::Globals& g = h.glo;
    g.F_I = from;
    g.F_F = to;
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
    g.PROPUESTA = proposal ? "PROPUESTA - Cálculo " + std::to_string(calc.numero) : "";
    g.PROPUESTA_ARCHIVO = proposal ? "_PROPUESTA_" + std::to_string(calc.numero) : "";
    result = SRFSN(h);
    export_name = std::string(host::Clip(g.SYF_TMPFILE));
    if (!o.web) export_name = host::ExportFileName(export_name, g.PROPUESTA_ARCHIVO);
    export_is_file = host::DestinationOf(g.SYF_DESTINO) == host::Destination::Archivo;
    h.files = nullptr;
    h.employee_log = nullptr;
    h.payroll = nullptr;
    h.trace = nullptr;
    h.platform = nullptr;
  });
  // A connection of the run lost on the way ends the run as such, whatever
  // the failed statement that met it made of it; a signal stays the reason.
  // (A reading connection lost alone leaves its employees not computed.)
  const bool lost = files.ConnectionLost();
  if (lost && result.stop != RunStop::Interrupted && result.stop != RunStop::Terminated &&
      result.stop != RunStop::ConnectionLost) {
    result.stop = RunStop::ConnectionLost;
  }
  // The trace file is the audit of the run: a line it lost is an output
  // that failed.
  const bool trace_closed = trace->Close();
  const bool trace_failed = !trace_closed || trace->Failed();

  switch (result.outcome) {
    case RunOutcome::Cancelled:
      err << "srfsn: salida cancelada: no se calculó ningún empleado\n";
      break;
    case RunOutcome::EndedByUser:
      err << "srfsn: el usuario terminó la aplicación\n";
      break;
    case RunOutcome::Refused:
      // Interactively the platform has shown it already.
      if (o.web) err << "srfsn: " << result.refusal << "\n";
      break;
    case RunOutcome::Done:
      out << "Traza: " << trace_path << "\n";
      if (o.web || export_is_file) out << "Archivo: " << export_name << "\n";
      break;
  }
  // Under the web process the trace holds them; standard error too.
  if (o.web)
    for (const std::string& failure : result.output_failures) err << "srfsn: " << failure << "\n";
  if (result.counts.NotComputedBy(NotComputed::ReadFailed) > 0)
    err << "srfsn: no se pudieron leer los datos de "
        << EmployeesText(result.counts.NotComputedBy(NotComputed::ReadFailed))
        << ": no se calcularon (vea la traza)\n";
  if (result.counts.writes_failed > 0)
    err << "srfsn: no se guardaron los cambios de " << EmployeesText(result.counts.writes_failed)
        << " (vea la traza)\n";
  if (trace_failed)
    err << "srfsn: no se pudo escribir el archivo de traza " << trace_path << ": "
        << trace->FirstFailure() << "\n";
  bool proposal_lost = false;
  if (proposal) {
    if (proposal->LostEmployees() > 0) {
      proposal_lost = true;
      err << "srfsn: no se guardaron " << EmployeesText(proposal->LostEmployees())
          << " en el cálculo propuesto: " << proposal->FirstLoss() << "\n";
    }
    CloseProposal(result, calc);
    if (const host::Status closed = host::FinishCalculation(*db, calc); !closed) {
      proposal_lost = true;
      err << "srfsn: no se pudo cerrar el cálculo propuesto " << calc.numero << ": " << closed.why()
          << "\n";
    }
    err << "srfsn: propuesta: Cálculo " << calc.numero << " (" << calc.estado
        << "); no se escribió nada en las tablas de la empresa";
    // A proposal whose run stopped or failed holds nothing to approve.
    if (calc.estado == host::kCalcProposed)
      err << "; los empleados actualizados lo serán al aprobarla con srfsn approve --calc "
          << calc.numero;
    else
      err << ": " << calc.motivo;
    err << "\n";
  }
  err << "srfsn: " << SummaryLine(result) << "\n";
  if (proposal) out << "Calculo " << calc.numero << "\n";
  const int code = ExitCodeOf(result, trace_failed);
  return code == kOk && proposal_lost ? kWritesFailed : code;
}

}  // namespace srfsn::app
