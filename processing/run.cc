// The trace writer: every line of the run's audit goes through here.
//
// A line is cut at 1500 characters (RRU:RECORD holds 1500), control
// characters become spaces so that a line never spans two lines, and the
// file writer drops the trailing spaces.  A failed add through the writer is
// itself reported: as one more line under the web process, through the
// error-stop dialog interactively.  A direct add is not checked.  The file
// may keep lines until the run flushes it (after each employee and at the
// end): lines lost at a flush are reported the same way when one of them
// came through the writer.
#include "processing/run.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/text/text.h"

namespace srfsn {

namespace {
constexpr std::size_t kRecordWidth = 1500;

// A line of printable ASCII that fits the record: cutting it and turning
// its control characters into spaces would leave it as it is.  Nearly every
// line is one, so they skip the character-by-character pass.
bool PlainLine(std::string_view s) {
  if (s.size() > kRecordWidth) return false;
  // Eight characters at a time: a byte below 0x20 borrows into its top bit
  // when 0x20 is taken from it, a byte of 0x7F or more has its top bit set
  // once 1 is added to it.
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kTops = 0x8080808080808080U;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, s.data() + i, 8);
    if ((((x - 0x20 * kOnes) & ~x) | ((x + kOnes) | x)) & kTops) return false;
  }
  for (; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u < 0x20U || u >= 0x7FU) return false;
  }
  return true;
}

// Lines the trace file lost: under the web process the failure becomes one
// more line, itself unchecked; interactively the error-stop dialog shows it.
void ReportLostLines(Run& r) {
  const std::string text = r.h.trace->Error() + " RRU " + r.h.trace->FileError();
  if (r.web) {
    r.h.rru_record = host::Cut(host::ControlsToSpaces(text), kRecordWidth);
    r.h.trace->Add(r.h.rru_record);
    return;
  }
  if (r.h.platform != nullptr && r.h.platform->ErrorStop(text) == host::StopAnswer::EndApplication)
    r.halted = true;
}
}  // namespace

void WriteTraceLine(Run& r, std::string_view line, TraceWay way) {
  if (PlainLine(line))
    r.h.rru_record.assign(line);
  else
    r.h.rru_record = host::Cut(host::ControlsToSpaces(line), kRecordWidth);
  if (r.h.trace == nullptr) return;
  if (r.h.trace->Add(r.h.rru_record)) {
    if (way == TraceWay::Writer) r.writer_line_pending = true;
    return;
  }
  // The add may have lost earlier lines with its own: it is reported when
  // one of them came through the writer.
  const bool checked = way == TraceWay::Writer || r.writer_line_pending;
  r.writer_line_pending = false;
  if (checked) ReportLostLines(r);
}

void FlushTrace(Run& r) {
  if (r.h.trace == nullptr) return;
  const bool checked = r.writer_line_pending;
  r.writer_line_pending = false;
  if (r.h.trace->Flush() || !checked) return;
  ReportLostLines(r);
  // The line that tells of the loss goes out at once.
  if (r.web) r.h.trace->Flush();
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
  r.w.ERR = ErrMark::BadDivisor;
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
