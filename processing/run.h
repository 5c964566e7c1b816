// One run of the procedure: the host's per-thread instances, the working
// block, and the trace helpers every step uses.
//
// A trace line is the concatenation of its pieces with nothing between them
// (the labels carry their own spaces).  Pieces: a text as it is (fixed-width
// texts at their full width unless the caller clips them), a REAL in its
// default text form, a LONG, short or byte in digits, a date (TraceDate) in
// the picture "d6.".  Lines that are not always written are built only when
// the trace switch is on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/platform/host_thread.h"
#include "host/platform/platform.h"
#include "host/text/number.h"
#include "host/text/picture.h"
#include "processing/employee_sink.h"
#include "processing/working.h"

namespace srfsn {

// A day number shown as a date ("d6.") in a trace line.
struct TraceDate {
  std::int32_t day;
};

namespace trace_detail {
inline void Append(std::string& s, std::string_view v) {
  s.append(v);
}
inline void Append(std::string& s, const char* v) {
  s.append(v);
}
inline void Append(std::string& s, const std::string& v) {
  s.append(v);
}
inline void Append(std::string& s, double v) {
  host::AppendRealText(s, v);
}
inline void Append(std::string& s, std::int32_t v) {
  s.append(std::to_string(v));
}
inline void Append(std::string& s, std::int16_t v) {
  s.append(std::to_string(v));
}
inline void Append(std::string& s, std::uint8_t v) {
  s.append(std::to_string(static_cast<unsigned>(v)));
}
inline void Append(std::string& s, ErrMark mark) {
  Append(s, ErrNumber(mark));
}
inline void Append(std::string& s, TraceDate d) {
  s.append(host::FormatDate(d.day, "d6."));
}
}  // namespace trace_detail

// How a line reaches the trace file.
enum class TraceWay {
  Writer,  // through the trace writer, which reports a failed add
  Direct,  // added directly, the outcome not checked
};

// Why a selected employee was not computed, in the order the totals list
// them.
enum class NotComputed : std::uint8_t {
  NoAccruedIncome,  // ERR 1: nothing accrued in the window
  BadDivisor,       // ERR 2: an amount over a divisor of 0 or less
  FigureOrData,     // ERR 3: a figure out of range, or history that cannot be read
  ReadFailed,       // a read of the employee's rows failed (refused, timed out, connection lost)
  HireDate,         // hired on or after the period end
  ProcedureRule,    // procedure 1 under the rule "S" of RetSemPm1Ps4
  DaysOfService,    // fewer days of service than RteTopDias
  UnreadableRow,    // the employee's row cannot be read
  EndedByUser,      // the user ended the application during the employee
};
inline constexpr std::size_t kNotComputedReasons = 9;

// The words of a reason in the totals of the report and the summary line.
const char* NotComputedText(NotComputed reason);

// What a run did with its employees: the summary line of the command-line
// host and of the window, and the totals of the report.
struct RunCounts {
  std::int32_t selected = 0;       // rows the employee selection returned
  std::int32_t computed = 0;       // computed, reported and exported (EmpCalculados)
  std::int32_t updated = 0;        // employee row written with the new percentage, committed
  std::int32_t not_computed = 0;   // selected but not computed (skipped, stopped, unreadable)
  std::int32_t writes_failed = 0;  // employees whose writes failed: nothing of theirs was kept
  // The employees not computed, by reason (they add up to not_computed).
  std::array<std::int32_t, kNotComputedReasons> not_computed_by{};

  std::int32_t& NotComputedBy(NotComputed reason) {
    return not_computed_by[static_cast<std::size_t>(reason)];
  }
  std::int32_t NotComputedBy(NotComputed reason) const {
    return not_computed_by[static_cast<std::size_t>(reason)];
  }
};

// The reasons with employees, in order, as "2 sin acumulado, 1 fecha de
// ingreso"; empty when every selected employee was computed.
std::string NotComputedList(const RunCounts& counts);
// The totals block of the report: the counts, and under "No calculados"
// the reasons that have employees.
host::RunTotals TotalsOf(const RunCounts& counts);

// Why a run ended before its employees: the command-line host maps each to
// its exit code.
enum class RunStop {
  None,
  Validation,      // the run validation (or a missing PRF or tax table) stopped it
  Selection,       // the employee selection failed (the filter's SQL error)
  ConnectionLost,  // the connection to the database was lost
  Interrupted,     // SIGINT: stopped at an employee boundary
  Terminated,      // SIGTERM: stopped at an employee boundary
};

struct Run;
class StepWatch;
// Writes one finished line (cut at 1500 characters, control characters as
// spaces) into RRU:RECORD and adds it.
void WriteTraceLine(Run& r, std::string_view line, TraceWay way);
// Writes out the trace lines added since the last flush.  Lines lost there
// are reported as a failed add through the writer is, when one of them came
// through the writer.
void FlushTrace(Run& r);

struct Run {
  explicit Run(host::HostThread& host) : h(host) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  host::HostThread& h;
  Working w;
  bool web = false;     // under the web process
  bool halted = false;  // the user chose to end the application
  std::string context;  // the policy context code (first field of CPT)
  // Receives each computed employee (the report line, the export row);
  // none: the run has no outputs besides the trace and the writes.
  EmployeeSink* sink = nullptr;

  RunCounts counts;
  RunStop stop = RunStop::None;
  std::string stop_message;  // the message of the validation that stopped the run
  // Set by a step whose write for the current employee failed: the
  // employee's writes are then rolled back as a whole.
  bool employee_write_failed = false;
  // A line added through the trace writer waits for the next flush.
  bool writer_line_pending = false;
  // Told before and after each step of the employee's computation; none in
  // a run of the program.
  StepWatch* step_watch = nullptr;

  // Lines written when the trace switch is on.
  template <class... P>
  void Trace(const P&... pieces) {
    if (w.trace != 0) Emit(TraceWay::Writer, pieces...);
  }
  // Lines added directly (not through the writer) when the switch is on.
  template <class... P>
  void TraceDirect(const P&... pieces) {
    if (w.trace != 0) Emit(TraceWay::Direct, pieces...);
  }
  // Lines written whatever the switch.
  template <class... P>
  void TraceAlways(const P&... pieces) {
    Emit(TraceWay::Writer, pieces...);
  }
  template <class... P>
  void TraceAlwaysDirect(const P&... pieces) {
    Emit(TraceWay::Direct, pieces...);
  }

  // Each line is put together in the same buffer, which keeps its room
  // from one line to the next.
  template <class... P>
  void Emit(TraceWay way, const P&... pieces) {
    std::string line = std::move(line_buffer);
    line.clear();
    (trace_detail::Append(line, pieces), ...);
    WriteTraceLine(*this, line, way);
    line_buffer = std::move(line);
  }
  std::string line_buffer;

  // A failed host file operation: a trace line whatever the switch under
  // the web process, the error-stop dialog interactively (which may end the
  // application: `halted`).
  void ReportFailure(const std::string& text);
};

// Decision on divisions by a divisor of 0 or less (or not finite): an amount
// of 0 gives 0; any other amount leaves the employee uncomputed (ERR 2, a
// line written whatever the switch naming the divisor, its value and the
// step).  Returns false in that case; the step must then return at once.
bool GuardedDivide(Run& r, double amount, double divisor, std::string_view divisor_name,
                   std::string_view step, double& result);

// Mode tests on RteBaseMes (upper-cased, trailing spaces removed).
bool ModeIs(const Run& r, std::string_view mode);
// "S", "F", "FM" or "FA": amounts stay window totals.
bool ModeKeepsTotals(const Run& r);
// "F" or "FM".
bool ModeIsF(const Run& r);

}  // namespace srfsn
