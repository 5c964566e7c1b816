// The trace writer: line forms, the 1500-character cut, and the failure
// path; the trace file on disk and the failed add it remembers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fakes.h"
#include "host/headless_platform.h"
#include "host/output_files.h"

namespace srfsn {
namespace {

using testing::RunFixture;

TEST(Trace, PiecesAreJoinedWithoutSeparators) {
  RunFixture f;
  f.r().Trace(" Denom_1$ ", 6.5, " DIASDEN1 ", std::int32_t{180}, " sw ", std::uint8_t{1}, " F ",
              TraceDate{734684}, " txt ", std::string("AG  "));
  ASSERT_EQ(f.trace.lines.size(), 1u);
  EXPECT_EQ(f.trace.lines[0], " Denom_1$ 6.5 DIASDEN1 180 sw 1 F 30.06.2012 txt AG");
}

TEST(Trace, SwitchOffWritesOnlyAlwaysLines) {
  RunFixture f;
  f.w().trace = 0;
  f.r().Trace("not written");
  f.r().TraceDirect("not written");
  f.r().TraceAlways("always");
  f.r().TraceAlwaysDirect("always direct");
  EXPECT_EQ(f.trace.lines, (std::vector<std::string>{"always", "always direct"}));
}

TEST(Trace, LongLineIsCutAt1500AndControlsBecomeSpaces) {
  RunFixture f;
  f.r().Trace(std::string(1600, 'x'));
  f.r().Trace("a\nb\tc");
  ASSERT_EQ(f.trace.lines.size(), 2u);
  EXPECT_EQ(f.trace.lines[0], std::string(1500, 'x'));
  EXPECT_EQ(f.trace.lines[1], "a b c");
}

TEST(Trace, FailedAddUnderTheWebProcessBecomesOneMoreLine) {
  RunFixture f;
  f.trace.fail_next = 1;
  f.r().Trace("lost line");
  EXPECT_EQ(f.trace.lines, (std::vector<std::string>{"Error de escritura RRU disco lleno"}));
}

TEST(Trace, FailedDirectAddIsNotNoticed) {
  RunFixture f;
  f.trace.fail_next = 1;
  f.r().TraceDirect("lost line");
  EXPECT_TRUE(f.trace.lines.empty());
}

TEST(Trace, FailedAddInteractivelyShowsTheErrorStopDialog) {
  RunFixture f;
  std::ostringstream log;
  host::HeadlessPlatform platform({}, log);
  f.h.platform = &platform;
  f.r().web = false;
  f.trace.fail_next = 1;
  f.r().Trace("lost line");
  EXPECT_TRUE(f.trace.lines.empty());
  ASSERT_EQ(platform.messages().size(), 1u);
  EXPECT_EQ(platform.messages()[0], "Error de escritura RRU disco lleno");
  EXPECT_FALSE(f.r().halted);
}

TEST(Trace, DivisorOfZeroStopsTheEmployeeUnlessTheAmountIsZero) {
  RunFixture f;
  f.w().trace = 0;
  f.h.emp.EMPLEADO = "E1";
  double out = -1;
  EXPECT_TRUE(GuardedDivide(f.r(), 0, 0, "Denom_1", "BaseAcumulada", out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(f.w().ERR, 0);
  EXPECT_FALSE(GuardedDivide(f.r(), 100, 0, "Denom_1", "BaseAcumulada", out));
  EXPECT_EQ(f.w().ERR, 2);
  ASSERT_EQ(f.trace.lines.size(), 1u);
  EXPECT_EQ(f.trace.lines[0],
            " Empleado no calculado ERR# 2 Divisor no valido Denom_1 0 en BaseAcumulada "
            "EMP:EMPLEADO E1");
  EXPECT_FALSE(GuardedDivide(f.r(), 100, std::nan(""), "Denom_2", "x", out));
  EXPECT_TRUE(f.trace.HasLineContaining("Denom_2 no finito"));
}

TEST(DiskTrace, FullDiskIsRememberedEvenForDirectAdds) {
  // /dev/full opens, but every line it is given is lost at the flush.
  std::string why;
  auto full = host::DiskTraceFile::Open("/dev/full", &why);
  ASSERT_NE(full, nullptr) << why;
  EXPECT_FALSE(full->Failed());
  EXPECT_FALSE(full->Add("  iniciando SRFSN"));
  EXPECT_TRUE(full->Failed());
  EXPECT_EQ(full->Error(), "Error de escritura");
  EXPECT_EQ(full->FirstFailure(), std::strerror(ENOSPC));
  EXPECT_FALSE(full->Close());

  // A file that takes its lines stays good, closed or not.
  const std::string path = ::testing::TempDir() + "srfsn_disk_trace.txt";
  std::remove(path.c_str());
  auto good = host::DiskTraceFile::Open(path, &why);
  ASSERT_NE(good, nullptr) << why;
  EXPECT_TRUE(good->Add("linea   "));
  EXPECT_FALSE(good->Failed());
  EXPECT_TRUE(good->Close());
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "linea\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace srfsn
