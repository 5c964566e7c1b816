// A request from outside the run to end it (SIGINT, SIGTERM): the run
// stops at the next employee boundary, so that the employee being computed
// is either fully written or untouched, and ends as usual with its summary.
// One request for the whole process, as the signals are; set from a signal
// handler or a thread that waits for the signals.
#pragma once

namespace srfsn::host {

// Records the signal that asks the run to end; the first one holds.
void RequestStop(int signal) noexcept;
// The signal that asked the run to end; 0 when none did.
int StopRequested() noexcept;
// Forgets the request (a new run in the same process).
void ClearStopRequest() noexcept;

}  // namespace srfsn::host
