// A run's progress on a terminal: one line redrawn in place on standard
// error, e.g. "  1.234 de 5.000 empleados  412/s  faltan 0:09" (employees
// done of the total, employees a second, time left).  Redrawn at most four
// times a second, so that a fast run does not spend its time on the
// terminal; cleared before anything else is written to the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace srfsn::host {

class ProgressLine {
 public:
  // Seconds from any fixed start; the steady clock unless a test pins it.
  using Clock = std::function<double()>;
  static double SteadySeconds();

  explicit ProgressLine(std::ostream& terminal, Clock clock = SteadySeconds);

  // The first call starts the clock of the rate.
  void Show(std::int32_t done, std::int32_t total);
  // Erases the line, leaving the cursor where the line began; nothing when
  // no line is shown.
  void Clear();

  // The text of the line after `seconds` of work.
  static std::string Text(std::int32_t done, std::int32_t total, double seconds);

 private:
  static constexpr double kRedrawSeconds = 0.25;

  std::ostream& terminal_;
  Clock clock_;
  bool started_ = false;
  double start_ = 0;
  double drawn_at_ = 0;
  std::size_t shown_ = 0;  // characters of the line on the terminal
};

}  // namespace srfsn::host
