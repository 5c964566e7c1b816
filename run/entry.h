// The entry procedure of the semiannual withholding computation.
#pragma once

#include "host/host_thread.h"
#include "processing/run.h"

namespace srfsn {

enum class RunOutcome {
  Done,         // the run was carried out (whatever the employees gave)
  Cancelled,    // the device dialog was cancelled: nothing written
  EndedByUser,  // the user ended the application at an error-stop dialog
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Done;
  bool export_failed = false;  // the export file could not be created or written
  RunCounts counts;            // what was done with the employees
  RunStop stop = RunStop::None;
  std::string stop_message;  // the validation's message when it stopped the run
};

// Runs the procedure on the calling thread's host instances.  The host has
// set the globals, opened the trace file and made the policy context
// current (h.cpt).
RunResult SRFSN(host::HostThread& h);

// The same on this thread's instances, as the host calls it.
RunResult SRFSN();

}  // namespace srfsn
