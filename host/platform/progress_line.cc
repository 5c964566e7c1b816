#include "host/platform/progress_line.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "host/text/text.h"

namespace srfsn::host {

namespace {

// A whole number with "." between the thousands, as the clerk reads it.
std::string Thousands(std::int64_t n) {
  const bool negative = n < 0;
  std::string digits = std::to_string(negative ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// Employees a second: one decimal below 10 ("2,5"), whole above.
std::string Rate(double rate) {
  if (rate < 10) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", rate);
    std::string s(text);
    for (char& c : s)
      if (c == '.') c = ',';
    return s;
  }
  return Thousands(std::llround(rate));
}

// "0:09", "12:30", "1:05:00".
std::string Duration(double seconds) {
  const auto total = static_cast<std::int64_t>(std::ceil(seconds));
  const std::int64_t h = total / 3600;
  const std::int64_t m = total / 60 % 60;
  const std::int64_t s = total % 60;
  char text[32];
  if (h > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(h),
                  static_cast<long long>(m), static_cast<long long>(s));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(m),
                  static_cast<long long>(s));
  return text;
}

}  // namespace

double ProgressLine::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ProgressLine::ProgressLine(std::ostream& terminal, Clock clock)
    : terminal_(terminal), clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {}

std::string ProgressLine::Text(std::int32_t done, std::int32_t total, double seconds) {
  std::string line = "  " + Thousands(done) + " de " + Thousands(total) +
                     (total == 1 ? " empleado" : " empleados");
  // The rate needs some work done in some time; a figure that is not
  // finite never reaches the terminal.
  if (done <= 0 || !(seconds > 0) || !std::isfinite(seconds)) return line;
  const double rate = done / seconds;
  if (!std::isfinite(rate) || rate <= 0) return line;
  line += "  " + Rate(rate) + "/s";
  const double left = (static_cast<double>(total) - done) / rate;
  if (std::isfinite(left) && left >= 0 && left < 1e9) line += "  faltan " + Duration(left);
  return line;
}

void ProgressLine::Show(std::int32_t done, std::int32_t total) {
  const double now = clock_();
  if (!started_) {
    started_ = true;
    start_ = now;
  } else if (shown_ > 0 && now - drawn_at_ < kRedrawSeconds) {
    return;
  }
  drawn_at_ = now;
  const std::string text = Text(done, total, now - start_);
  const std::size_t width = CharCount(text);
  // Spaces over what a longer line before it left behind.
  terminal_ << '\r' << text << std::string(shown_ > width ? shown_ - width : 0, ' ');
  if (shown_ > width) terminal_ << '\r' << text;
  terminal_.flush();
  shown_ = width;
}

void ProgressLine::Clear() {
  if (shown_ == 0) return;
  terminal_ << '\r' << std::string(shown_, ' ') << '\r';
  terminal_.flush();
  shown_ = 0;
}

}  // namespace srfsn::host
