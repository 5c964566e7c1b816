// One run of the semiannual computation as the host carries it out: the
// database opened and checked, the option values read, the trace file
// opened, the policy context made current, the globals set and the entry
// procedure called on a thread of its own.  Shared by the command line
// (`srfsn run`) and the window (`srfsn gui`); nothing here depends on Qt.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "host/platform.h"

namespace srfsn::desktop {

// Exit codes of the command-line host.
enum ExitCode : int {
  kOk = 0,
  kCannotStart = 1,   // database, tables, option values
  kUsage = 2,         // bad command line
  kCancelled = 3,     // the device dialog was cancelled
  kEndedByUser = 4,   // the user ended the application at an error dialog
  kExportFailed = 5,  // the export file could not be written
};

struct RunRequest {
  std::string db;        // SQLite file
  std::string from, to;  // GLO:F_I, GLO:F_F as YYYY-MM-DD
  std::string year;      // SYF:ANO; empty: the year of `to`
  std::string user;      // GLO:USUARIO
  std::string context;   // the CPT policy context
  std::string filter;    // GLO:FILTRADO
  // The report header: GLO:EMPRESA, GLO:TIPO_NOM, GLO:CLASE_NOM.
  std::string company, payroll_type, payroll_class;
  std::string base_dir = "./";
  std::string trace;  // empty: srfsn-trace.txt in the base directory
  std::string clock;  // "YYYY-MM-DDTHH:MM:SS" pins the run date and time
  std::string version_text = "srfsn 1.0";
  bool web = false;  // the web process: export file and trace only
};

// Runs `work` on a new thread and returns once it has finished.
using WorkerRunner = std::function<void(const std::function<void()>& work)>;
// The plain runner: a thread joined at once.
void RunOnThread(const std::function<void()>& work);

// Carries out the run; the messages for the user go to `err`, the names of
// the files produced to `out`.  Returns an ExitCode.
int RunSession(const RunRequest& request, host::Platform& platform, const WorkerRunner& runner,
               std::ostream& out, std::ostream& err);

}  // namespace srfsn::desktop
