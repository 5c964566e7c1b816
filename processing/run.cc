// The trace writer: every line of the run's audit goes through here.
//
// A line is cut at 1500 characters (RRU:RECORD holds 1500), control
// characters become spaces so that a line never spans two lines, and the
// file writer drops the trailing spaces.  A failed add through the writer is
// itself reported: as one more line under the web process, through the
// error-stop dialog interactively.  A direct add is not checked.
#include "processing/run.h"

#include <cmath>

#include "host/text.h"

namespace srfsn {

namespace {
constexpr std::size_t kRecordWidth = 1500;
}

void WriteTraceLine(Run& r, std::string line, TraceWay way) {
  r.h.rru_record = host::Cut(host::ControlsToSpaces(line), kRecordWidth);
  if (r.h.trace == nullptr) return;
  if (r.h.trace->Add(r.h.rru_record) || way == TraceWay::Direct) return;
  const std::string text = r.h.trace->Error() + " RRU " + r.h.trace->FileError();
  if (r.web) {
    r.h.rru_record = host::Cut(host::ControlsToSpaces(text), kRecordWidth);
    r.h.trace->Add(r.h.rru_record);
    return;
  }
  if (r.h.platform != nullptr && r.h.platform->ErrorStop(text) == host::StopAnswer::EndApplication)
    r.halted = true;
}

void Run::ReportFailure(const std::string& text) {
  if (web) {
    TraceAlwaysDirect(text);
    return;
  }
  if (h.platform != nullptr && h.platform->ErrorStop(text) == host::StopAnswer::EndApplication)
    halted = true;
}

bool GuardedDivide(Run& r, double amount, double divisor, std::string_view divisor_name,
                   std::string_view step, double& result) {
  if (std::isfinite(divisor) && divisor > 0) {
    result = amount / divisor;
    return true;
  }
  if (amount == 0) {
    result = 0;
    return true;
  }
  r.w.ERR = 2;
  const std::string value = std::isfinite(divisor) ? host::RealText(divisor) : "no finito";
  r.TraceAlways(" Empleado no calculado ERR# 2 Divisor no valido ", divisor_name, " ", value,
                " en ", step, " EMP:EMPLEADO ", host::Clip(r.h.emp.EMPLEADO));
  return false;
}

bool ModeIs(const Run& r, std::string_view mode) {
  return host::Upper(host::Clip(r.w.RteBaseMes)) == mode;
}

bool ModeKeepsTotals(const Run& r) {
  const std::string m = host::Upper(host::Clip(r.w.RteBaseMes));
  return m == "S" || m == "F" || m == "FM" || m == "FA";
}

bool ModeIsF(const Run& r) {
  const std::string m = host::Upper(host::Clip(r.w.RteBaseMes));
  return m == "F" || m == "FM";
}

}  // namespace srfsn
