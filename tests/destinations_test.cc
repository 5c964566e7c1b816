#include "host/output/destinations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// The README's text from `from` up to `to`, each run of spaces and line
// ends as one space.
std::string ReadMeBetween(const std::string& from, const std::string& to) {
  std::ifstream in(std::string(SRFSN_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = std::regex_replace(text.str(), std::regex("\\s+"), " ");
  const std::size_t start = readme.find(from);
  if (start == std::string::npos) return "(no encontrado: " + from + ")";
  const std::size_t end = readme.find(to, start + from.size());
  if (end == std::string::npos) return "(no encontrado: " + to + ")";
  return readme.substr(start + from.size(), end - start - from.size());
}

// The words of a text written between `quote` marks, in order.
std::vector<std::string> Quoted(const std::string& text, const std::string& quote) {
  std::vector<std::string> words;
  const std::regex word(quote + "([A-Za-z]+)" + quote);
  for (std::sregex_iterator m(text.begin(), text.end(), word), end; m != end; ++m)
    words.push_back((*m)[1]);
  return words;
}

// The README's rule for --destination and its words on the files name the
// table's destinations: every code in the table's order, those compared
// exactly said so, those that write a file needing --output, and the
// extension of each file.
TEST(Destinations, ReadMeNamesTheTablesDestinationsAndFiles) {
  std::vector<std::string> codes, with_file;
  for (const DestinationRow& row : kDestinations) {
    codes.emplace_back(row.code);
    if (row.file != OutputFile::None) with_file.emplace_back(row.code);
  }
  const std::string compared =
      ReadMeBetween("`--destination` is one of the dialog's destinations,", "in any mix");
  EXPECT_EQ(Quoted(compared, "`"), codes) << compared;
  for (const DestinationRow& row : kDestinations) {
    SCOPED_TRACE(std::string(row.code));
    EXPECT_EQ(
        compared.find("`" + std::string(row.code) + "` exactly as written") != std::string::npos,
        row.exact);
  }
  const std::string output = ReadMeBetween("trailing spaces never matter.", "need `--output`");
  EXPECT_EQ(Quoted(output, "`"), with_file) << output;

  // The dialog's list: the printer, then each destination that writes a
  // file, with the index of the page images.
  const std::string dialog = ReadMeBetween("shows the output-device dialog (printer,", ")");
  EXPECT_EQ(Quoted(dialog, "\""), with_file) << dialog;
  const std::string names = ReadMeBetween("The export and page-image names (", ")");
  for (const DestinationRow& row : kDestinations) {
    SCOPED_TRACE(std::string(row.code));
    if (row.file == OutputFile::Export) {
      EXPECT_NE(names.find("`--output` + `" + ExportFileName("", "") + "`"), std::string::npos)
          << names;
    }
    if (row.file == OutputFile::PageImages) {
      EXPECT_NE(names.find("`--output` + `" + PageImageName("", 1) + "`"), std::string::npos)
          << names;
      EXPECT_NE(ReadMeBetween("\"MetaFile\" for page images", "index")
                    .find("`" + PageIndexName("") + "`"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace srfsn::host
