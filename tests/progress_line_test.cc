// The progress line of a run on a terminal: its text, how often it is
// redrawn, and that nothing else written to the terminal lands on it.
#include "host/platform/progress_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "host/platform/headless_platform.h"

namespace srfsn::host {
namespace {

TEST(ProgressLine, TextGivesDoneOfTotalRateAndTimeLeft) {
  struct Row {
    const char* id;
    std::int32_t done, total;
    double seconds;
    const char* text;
  };
  // "thousands": 1234 / 3 s is 411/s, and the 3766 left need 9.16 s, rounded up to 0:10. "slow":
  // 999995 left at 2.5/s is 399998 s, or 111:06:38. Where no usable rate exists (zero, negative or
  // NaN seconds), rate and time left are both omitted.
  const Row rows[] = {
      {"start", 0, 5000, 0, "  0 de 5.000 empleados"},
      {"thousands", 1234, 5000, 3, "  1.234 de 5.000 empleados  411/s  faltan 0:10"},
      {"slow", 5, 1000000, 2, "  5 de 1.000.000 empleados  2,5/s  faltan 111:06:38"},
      {"done", 7, 7, 1.5, "  7 de 7 empleados  4,7/s  faltan 0:00"},
      {"one employee", 1, 1, 0, "  1 de 1 empleado"},
      {"no time yet", 10, 20, 0, "  10 de 20 empleados"},
      {"clock not finite", 10, 20, std::numeric_limits<double>::quiet_NaN(),
       "  10 de 20 empleados"},
      {"clock went back", 10, 20, -1, "  10 de 20 empleados"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(ProgressLine::Text(row.done, row.total, row.seconds), row.text);
  }
}

TEST(ProgressLine, RedrawsAtMostFourTimesASecondAndClearsBeforeAMessage) {
  std::ostringstream log;
  // The same stream takes the messages and the progress line, so the expected text shows their
  // exact order.
  HeadlessPlatform platform({}, log);
  double now = 0;
  platform.ShowProgressOn(log, [&now] { return now; });
  platform.Progress(0, 100);
  now = 0.1;
  platform.Progress(1, 100);  // too soon: not drawn
  now = 0.5;
  platform.Progress(50, 100);
  platform.Message("Sin UVT", "Aviso", Icon::Exclamation, Buttons::Ok);
  platform.Progress(51, 100);  // after the message, at once
  platform.ProgressEnd();
  platform.ProgressEnd();  // nothing left to clear
  EXPECT_EQ(log.str(),
            "\r  0 de 100 empleados"
            "\r  50 de 100 empleados  100/s  faltan 0:01"
            "\r" +
                std::string(41, ' ') +
                "\r"
                "srfsn: Aviso: Sin UVT\n"
                "\r  51 de 100 empleados  102/s  faltan 0:01"
                "\r" +
                std::string(41, ' ') + "\r");
}

TEST(ProgressLine, ShorterLineLeavesNothingOfTheLongerBehind) {
  std::ostringstream terminal;
  double now = 0;
  ProgressLine line(terminal, [&now] { return now; });
  line.Show(0, 5000);
  now = 1;
  line.Show(1234, 5000);  // "  1.234 de 5.000 empleados  1.234/s  faltan 0:04"
  now = 2;
  line.Show(1900, 5000);  // two characters shorter
  // The shorter text is drawn, two blanks cover the old tail, and the text is drawn again so that
  // the cursor ends right after it.
  const std::string last = "\r  1.900 de 5.000 empleados  950/s  faltan 0:04";
  EXPECT_EQ(terminal.str(),
            "\r  0 de 5.000 empleados"
            "\r  1.234 de 5.000 empleados  1.234/s  faltan 0:04" +
                last + "  " + last);
}

// ShowProgressOn is not called here, and without it even a finished count writes nothing.
TEST(ProgressLine, PlatformWithoutATerminalShowsNothing) {
  std::ostringstream log;
  HeadlessPlatform platform({}, log);
  platform.Progress(0, 10);
  platform.Progress(10, 10);
  platform.ProgressEnd();
  EXPECT_TRUE(log.str().empty());
}

}  // namespace
}  // namespace srfsn::host
