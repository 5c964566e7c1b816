// The entry procedure of the semiannual withholding computation.
#pragma once

#include <string>
#include <vector>

#include "host/platform/host_thread.h"
#include "processing/run.h"

namespace srfsn {

enum class RunOutcome {
  Done,         // the run was carried out (whatever the employees gave)
  Cancelled,    // the device dialog was cancelled: nothing written
  Refused,      // the output chosen cannot be written: nothing computed or written
  EndedByUser,  // the user ended the application at an error-stop dialog
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Done;
  std::string refusal;  // why the output was refused
  // Each output that could not be written (export file, report, page
  // images), already reported to the user as the mode reports failures.
  std::vector<std::string> output_failures;
  RunCounts counts;  // what was done with the employees
  RunStop stop = RunStop::None;
  std::string stop_message;  // the validation's message, or the selection's error
};

// Runs the procedure on the calling thread's host instances.  The host has
// set the globals, opened the trace file and made the policy context
// current (h.cpt).
RunResult SRFSN(host::HostThread& h);

// The same on this thread's instances, as the host calls it.
RunResult SRFSN();

}  // namespace srfsn
