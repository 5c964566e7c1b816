// Texts in another encoding: which are UTF-8, and how the trace and the
// export write those that are not.
#include "host/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "host/output/output_files.h"
#include "tests/host_process.h"

namespace srfsn::host {
namespace {

TEST(Utf8, OnlyWellFormedSequencesAreText) {
  const std::string kBad = "\xEF\xBF\xBD";
  struct Row {
    const char* id;
    std::string text;
    bool valid;
    std::string repaired;
  };
  // The repair puts one replacement character for each byte it cannot use, not one per broken
  // sequence: the surrogate's three bytes give three, and the four bytes past U+10FFFF give four.
  // The Latin-1 byte comes after twelve good characters, so a check of the first eight bytes alone
  // would miss it.
  const Row rows[] = {
      {"ascii", "JOSE PEREZ 12345678", true, "JOSE PEREZ 12345678"},
      {"two and three bytes", "JOS\xC3\x89 \xE2\x82\xAC", true, "JOS\xC3\x89 \xE2\x82\xAC"},
      {"four bytes", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"latin-1 after eight ascii", "APELLIDO JOS\xC9", false, "APELLIDO JOS" + kBad},
      {"overlong", "\xC0\x80", false, kBad + kBad},
      {"surrogate", "\xED\xA0\x80", false, kBad + kBad + kBad},
      {"cut short", "A\xE2\x82", false, "A" + kBad + kBad},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, kBad + kBad + kBad + kBad},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(IsUtf8(row.text), row.valid);
    EXPECT_EQ(ValidUtf8(row.text), row.repaired);
  }
}

TEST(Utf8, TraceAndExportLinesAreAlwaysUtf8) {
  host_process::TempDir tmp;
  const std::string trace_path = (tmp.path() / "trace.txt").string();
  const std::string export_path = (tmp.path() / "export.txt").string();
  {
    auto opened = DiskTraceFile::Open(trace_path);
    ASSERT_TRUE(opened) << opened.why();
    std::unique_ptr<DiskTraceFile> trace = std::move(*opened);
    // A lone C9 byte is a Latin-1 accented capital E and is not valid UTF-8. It goes unrepaired
    // into both writers, which must repair it themselves.
    EXPECT_TRUE(trace->Add(" Nombre JOS\xC9"));
    // The trace holds its lines until a flush or a close, so both files are closed before they are
    // read back.
    EXPECT_TRUE(trace->Close());
    TextFile out;
    ASSERT_TRUE(out.Recreate(export_path));
    EXPECT_TRUE(out.Add("E1|JOS\xC9|"));
    EXPECT_TRUE(out.Close());
  }
  std::string text;
  ASSERT_TRUE(host_process::ReadFile(trace_path, &text));
  EXPECT_EQ(text, " Nombre JOS\xEF\xBF\xBD\n");
  ASSERT_TRUE(host_process::ReadFile(export_path, &text));
  EXPECT_EQ(text, "E1|JOS\xEF\xBF\xBD|\n");
}

}  // namespace
}  // namespace srfsn::host
