// One run of the semiannual computation as the host carries it out: the
// database opened and checked, the option values read, the trace file
// opened, the policy context made current, the globals set and the entry
// procedure called on a thread of its own.  Shared by the command line
// (`srfsn run`) and the window (`srfsn gui`); nothing here depends on Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "app/session/exit_codes.h"
#include "host/platform/headless_platform.h"
#include "host/platform/platform.h"
#include "host/text/result.h"
#include "run/entry.h"

namespace srfsn::host {
class DataFiles;
class EmployeeLog;
class SqlBackend;
class SqlDataFiles;
}  // namespace srfsn::host

namespace srfsn::app {

// The data files and the employee log that a run settling a proposal (an
// approval) gives the procedure, made over the run's own files and
// connection; they must outlive the run.
using FilesOfRun = std::function<std::pair<host::DataFiles*, host::EmployeeLog*>(
    host::SqlDataFiles& files, host::SqlBackend& db)>;

// The employees and milliseconds of one shared transaction by default, and
// the most that another program may be kept waiting for the write lock.
constexpr int kDefaultCommitEvery = 64;
constexpr int kDefaultCommitMs = 20;
constexpr int kMaxCommitEvery = 256;
constexpr int kMaxCommitMs = 50;

struct RunRequest {
  std::string db;        // SQLite file
  std::string from, to;  // GLO:F_I, GLO:F_F as YYYY-MM-DD
  // SYF:ANO; empty: the year in which the new percentage first applies
  // (DefaultYearOf `to`).
  std::string year;
  // "AAAA-06" or "AAAA-12": the June or December run, which sets the
  // period and the year together (SemesterRunOf); empty: from, to and year
  // as given.
  std::string semester;
  std::string user;     // GLO:USUARIO
  std::string context;  // the CPT policy context
  std::string filter;   // GLO:FILTRADO
  // The report header: GLO:EMPRESA, GLO:TIPO_NOM, GLO:CLASE_NOM.
  std::string company, payroll_type, payroll_class;
  std::string base_dir = "./";
  std::string trace;  // empty: srfsn-trace.txt in the base directory
  std::string clock;  // "YYYY-MM-DDTHH:MM:SS" pins the run date and time
  std::string version_text = "srfsn " SRFSN_VERSION;
  bool web = false;  // the web process: export file and trace only
  // A proposal: everything computed and shown, nothing written to the
  // company's tables; the calculation is kept for review instead.
  bool propose = false;
  // An approval: the procedure runs on these files instead of the
  // company's (see FilesOfRun).
  FilesOfRun files_of_run;
  // The run's progress as a line on standard error (a terminal, and no
  // --quiet).
  bool show_progress = false;
  // Connections that read the next employees ahead of the computation
  // (`--jobs`); 1 reads on the run's own connection, 0 takes the machine's
  // cores, and no more than them are ever taken.
  int jobs = 0;
  // The writes of several employees share one transaction, committed after
  // `commit_every` employees or `commit_ms` milliseconds from its begin,
  // whichever comes first (`--commit-every`, `--commit-ms`); 1 commits each
  // employee on its own.  A proposal and an approval commit each employee
  // on its own.
  int commit_every = kDefaultCommitEvery;
  int commit_ms = kDefaultCommitMs;
};

// The connections a run reads on for `jobs` (see RunRequest::jobs).
int JobsOf(int jobs);

// Runs `work` on a new thread and returns once it has finished.
using WorkerRunner = std::function<void(const std::function<void()>& work)>;
// The plain runner: a thread joined at once.
void RunOnThread(const std::function<void()>& work);

// The period and UVT year of a semester's run: "AAAA-06", the June run,
// averages June of the year before to May and applies in AAAA; "AAAA-12",
// the December run, averages December of the year before to November and
// applies from January of AAAA+1, so it takes that year's UVT.
struct SemesterRun {
  std::string from, to, year;
};
std::optional<SemesterRun> SemesterRunOf(std::string_view semester);

// The year of the UVT for a period ending on the day `to`: the taxable year
// in which the new percentage is first withheld, the year of the month two
// months after the month of `to` (a period ending in May gives its own
// year, one ending in November or December the next).
std::string DefaultYearOf(std::int32_t to);

// Turns a request with a semester into one with its period and year
// (semester cleared).  Fails, saying why, for a semester that is neither
// AAAA-06 nor AAAA-12, or given together with --from, --to or --year;
// without a semester, for a period that lacks --from or --to.
host::Status ApplySemester(RunRequest& request);

// Whether the option values of a run can work, and if not why: the dates,
// year and clock must be real ones, the period must not end before
// it starts, and the trace file and the web export must have a directory
// and a name that fits.  Checked before anything is opened.
host::Status CheckRequest(const RunRequest& request);
// The same for the device answers of a scripted run: a known destination,
// and a file that can be written for the destinations that write one.
host::Status CheckDeviceAnswers(const host::HeadlessAnswers& answers, bool web);

// The exit code of a run that was carried out: `output_failed` also counts
// a trace file that lost lines.
int ExitCodeOf(const RunResult& result, bool output_failed);
// "resumen: empleados seleccionados N, calculados N, actualizados N, no
// calculados N, escrituras fallidas N", the employees not computed by
// reason (" (no calculados: 2 sin acumulado, 1 fecha de ingreso)") and,
// when the run was stopped, the reason ("; detenido: ...", "; fallo la
// seleccion: ...", "; se perdió la conexión con la base de datos ..." or
// "; detenido por la señal SIGTERM: ...").
std::string SummaryLine(const RunResult& result);

// Carries out the run; the messages for the user go to `err` (ending with
// the summary line), the names of the files produced to `out`.  Returns an
// ExitCode.
int RunSession(const RunRequest& request, host::Platform& platform, const WorkerRunner& runner,
               std::ostream& out, std::ostream& err);

}  // namespace srfsn::app
