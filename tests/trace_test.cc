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
#include "host/output/output_files.h"
#include "host/platform/headless_platform.h"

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
  f.r().Trace("a\nb\tc\x7f.");
  // 1500 characters in 1501 bytes fit; the 1501st character does not.
  f.r().Trace(std::string(1499, 'x') + "\xc3\xb1");
  f.r().Trace(std::string(1499, 'x') + "\xc3\xb1y");
  f.r().Trace(std::string(1500, 'x'));
  ASSERT_EQ(f.trace.lines.size(), 5u);
  EXPECT_EQ(f.trace.lines[0], std::string(1500, 'x'));
  EXPECT_EQ(f.trace.lines[1], "a b c .");
  EXPECT_EQ(f.trace.lines[2], std::string(1499, 'x') + "\xc3\xb1");
  EXPECT_EQ(f.trace.lines[3], std::string(1499, 'x') + "\xc3\xb1");
  EXPECT_EQ(f.trace.lines[4], std::string(1500, 'x'));
}

// A control character is found wherever it stands in the line, inside the
// runs of eight characters that are looked at together or after them.
TEST(Trace, ControlCharacterAnywhereInTheLineBecomesASpace) {
  RunFixture f;
  const std::string printable = " ~" + std::string(20, 'x') + "~ ";
  f.r().Trace(printable);
  ASSERT_EQ(f.trace.lines.size(), 1u);
  EXPECT_EQ(f.trace.lines[0], printable.substr(0, printable.find_last_not_of(' ') + 1));
  for (const char control : {'\x01', '\x1f', '\x7f', '\n'}) {
    for (std::size_t at = 0; at < 24; ++at) {
      SCOPED_TRACE(std::to_string(static_cast<int>(control)) + " at " + std::to_string(at));
      std::string line(24, 'x');
      line[at] = control;
      f.trace.lines.clear();
      f.r().Trace(line);
      std::string expected(24, 'x');
      expected[at] = ' ';
      ASSERT_EQ(f.trace.lines.size(), 1u);
      EXPECT_EQ(f.trace.lines[0], expected.substr(0, expected.find_last_not_of(' ') + 1));
    }
  }
  f.trace.lines.clear();
  f.r().Trace(std::string(9, 'x') + "\xc3\xb1" + std::string(9, 'x'));
  EXPECT_EQ(f.trace.lines,
            std::vector<std::string>{std::string(9, 'x') + "\xc3\xb1" + std::string(9, 'x')});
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

// Lines lost at a flush are reported as a failed add through the writer
// is, once, when one of them came through the writer.
TEST(Trace, LinesLostAtAFlushAreReportedOnceWhenTheWriterAddedOne) {
  {
    SCOPED_TRACE("web process, a writer line among the lost ones");
    RunFixture f;
    f.r().Trace("kept");
    FlushTrace(f.r());
    f.r().TraceDirect("lost direct");
    f.r().Trace("lost");
    f.trace.fail_flush = 1;
    FlushTrace(f.r());
    EXPECT_EQ(f.trace.lines,
              (std::vector<std::string>{"kept", "Error de escritura RRU disco lleno"}));
    // The line that tells of the loss is written out at once.
    EXPECT_EQ(f.trace.flushed, 2u);
    FlushTrace(f.r());  // nothing left to report
    EXPECT_EQ(f.trace.lines.size(), 2u);
  }
  {
    SCOPED_TRACE("web process, only direct lines lost");
    RunFixture f;
    f.r().TraceAlwaysDirect("lost direct");
    f.trace.fail_flush = 1;
    FlushTrace(f.r());
    EXPECT_TRUE(f.trace.lines.empty());
  }
  {
    SCOPED_TRACE("interactive");
    RunFixture f;
    std::ostringstream log;
    host::HeadlessPlatform platform({}, log);
    f.h.platform = &platform;
    f.r().web = false;
    f.r().Trace("lost");
    f.trace.fail_flush = 1;
    FlushTrace(f.r());
    EXPECT_TRUE(f.trace.lines.empty());
    EXPECT_EQ(platform.messages(),
              (std::vector<std::string>{"Error de escritura RRU disco lleno"}));
    EXPECT_FALSE(f.r().halted);
  }
}

TEST(Trace, DivisorOfZeroStopsTheEmployeeUnlessTheAmountIsZero) {
  RunFixture f;
  f.w().trace = 0;
  f.h.emp.EMPLEADO = "E1";
  double out = -1;
  EXPECT_TRUE(GuardedDivide(f.r(), 0, 0, "Denom_1", "BaseAcumulada", out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(f.w().ERR, ErrMark::None);
  EXPECT_FALSE(GuardedDivide(f.r(), 100, 0, "Denom_1", "BaseAcumulada", out));
  EXPECT_EQ(f.w().ERR, ErrMark::BadDivisor);
  ASSERT_EQ(f.trace.lines.size(), 1u);
  EXPECT_EQ(f.trace.lines[0],
            " Empleado no calculado ERR# 2 Divisor no valido Denom_1 0 en BaseAcumulada "
            "EMP:EMPLEADO E1");
  EXPECT_FALSE(GuardedDivide(f.r(), 100, std::nan(""), "Denom_2", "x", out));
  EXPECT_TRUE(f.trace.HasLineContaining("Denom_2 no finito"));
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DiskTrace, FullDiskIsRememberedEvenForDirectAdds) {
  // /dev/full opens, but every line it is given is lost at the flush.
  auto opened = host::DiskTraceFile::Open("/dev/full");
  ASSERT_TRUE(opened) << opened.why();
  std::unique_ptr<host::DiskTraceFile> full = std::move(*opened);
  EXPECT_TRUE(full->Add("  iniciando SRFSN"));
  EXPECT_FALSE(full->Failed());
  EXPECT_FALSE(full->Flush());
  EXPECT_TRUE(full->Failed());
  EXPECT_EQ(full->Error(), "Error de escritura");
  EXPECT_EQ(full->FileError(), std::strerror(ENOSPC));
  EXPECT_EQ(full->FirstFailure(), std::strerror(ENOSPC));
  // An add that succeeds clears the error texts; the failure is remembered.
  EXPECT_TRUE(full->Add("otra"));
  EXPECT_EQ(full->Error(), "");
  EXPECT_TRUE(full->Failed());
  EXPECT_FALSE(full->Close());

  // Lines that pile up without a flush are written out before they take
  // much memory; the add that set that off reports the loss.
  auto reopened = host::DiskTraceFile::Open("/dev/full");
  ASSERT_TRUE(reopened) << reopened.why();
  std::unique_ptr<host::DiskTraceFile> piled = std::move(*reopened);
  const std::string line(1000, 'x');
  int added = 0;
  while (piled->Add(line) && added < 10000) ++added;
  EXPECT_LT(added, 10000);
  EXPECT_GT(added, 100);
  EXPECT_EQ(piled->Error(), "Error de escritura");
  EXPECT_TRUE(piled->Failed());
}

TEST(DiskTrace, LinesReachTheFileAtTheFlushOrTheClose) {
  const std::string path = ::testing::TempDir() + "srfsn_disk_trace.txt";
  std::remove(path.c_str());
  auto opened = host::DiskTraceFile::Open(path);
  ASSERT_TRUE(opened) << opened.why();
  std::unique_ptr<host::DiskTraceFile> good = std::move(*opened);
  EXPECT_TRUE(good->Add("linea   "));
  EXPECT_TRUE(good->Add(""));
  EXPECT_EQ(FileText(path), "");
  EXPECT_TRUE(good->Flush());
  EXPECT_EQ(FileText(path), "linea\n\n");
  EXPECT_TRUE(good->Flush());  // nothing new
  EXPECT_TRUE(good->Add("ultima"));
  EXPECT_FALSE(good->Failed());
  EXPECT_TRUE(good->Close());
  EXPECT_EQ(FileText(path), "linea\n\nultima\n");

  // The file is appended to: a second run's lines follow the first's.
  auto reopened = host::DiskTraceFile::Open(path);
  ASSERT_TRUE(reopened) << reopened.why();
  std::unique_ptr<host::DiskTraceFile> again = std::move(*reopened);
  EXPECT_TRUE(again->Add("segunda"));
  again.reset();  // closed (and flushed) when dropped
  EXPECT_EQ(FileText(path), "linea\n\nultima\nsegunda\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace srfsn
