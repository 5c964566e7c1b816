#include "host/output/destinations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace srfsn::host {
namespace {

// Each text as the run reads SYF:DESTINO, and the file it then writes from
// the base "/tmp/r" in a proposal's run.
TEST(Destinations, CodesAndTheFilesTheyWrite) {
  const struct {
    const char* text;
    std::optional<Destination> destination;
    bool printer;  // as the window treats it
    std::optional<std::string> file;
  } rows[] = {
      {"Disco", Destination::Disco, false, "/tmp/r"},
      {"Disco    ", Destination::Disco, false, "/tmp/r"},
      // Only "Disco" as written prints to a file; the window does not take
      // any other spelling for a printer either.
      {"disco", std::nullopt, false, std::nullopt},
      {"ARCHIVO  ", Destination::Archivo, false, "/tmp/r_PROPUESTA_7.syt"},
      {"metafile", Destination::MetaFile, false, "/tmp/r001.wmf"},
      {"impresora", Destination::Impresora, true, std::nullopt},
      {"HP LaserJet", std::nullopt, true, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(DestinationOf(row.text), row.destination);
    EXPECT_EQ(IsPrinterDestination(row.text), row.printer);
    if (row.destination) {
      EXPECT_EQ(OutputFileOf(*row.destination, "/tmp/r", "_PROPUESTA_7"), row.file);
    }
  }
  EXPECT_EQ(ExportFileName("/tmp/r", ""), "/tmp/r.syt");
  EXPECT_EQ(PageImageName("/tmp/r", 12), "/tmp/r012.wmf");
  EXPECT_EQ(PageIndexName("/tmp/r"), "/tmp/r.wsy");
}

TEST(Destinations, ListsForTheCommandLine) {
  EXPECT_EQ(DestinationList("(tal cual)", "(sin distinguir)"),
            "Disco (tal cual), Archivo, MetaFile o Impresora (sin distinguir)");
  EXPECT_EQ(FileDestinationList(), "Disco, Archivo y MetaFile");
}

}  // namespace
}  // namespace srfsn::host
