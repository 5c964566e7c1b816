// The destinations of a run's report and the files they write.
#include "host/output/destinations.h"

#include "host/text/picture.h"
#include "host/text/text.h"

namespace srfsn::host {

// Answers questions about a report's destination by scanning kDestinations or looking up its row
// with RowOf, with no state kept between calls. Text is first matched to a row, the row's file
// kind then selects how a name is built from the base, and the list builders join the same codes
// for messages.
std::optional<Destination> DestinationOf(std::string_view text) {
  for (const DestinationRow& row : kDestinations) {
    if (row.exact ? Clip(text) == row.code : SameCodeNoCase(text, row.code)) return row.destination;
  }
  return std::nullopt;
}

bool IsPrinterDestination(std::string_view text) {
  for (const DestinationRow& row : kDestinations) {
    // Case is ignored even for the exact row, so "disco" is no printer here although DestinationOf
    // finds nothing for it; unknown text counts as a printer.
    if (row.file != OutputFile::None && SameCodeNoCase(text, row.code)) return false;
  }
  return true;
}

std::optional<std::string> OutputFileOf(Destination d, std::string_view base,
                                        std::string_view proposal_suffix) {
  switch (RowOf(d).file) {
    case OutputFile::None:
      return std::nullopt;
    case OutputFile::AsNamed:
      return std::string(base);
    case OutputFile::Export:
      return ExportFileName(base, proposal_suffix);
    case OutputFile::PageImages:
      return PageImageName(base, 1);
  }
  return std::nullopt;
}

std::string ExportFileName(std::string_view base, std::string_view proposal_suffix) {
  return std::string(base) + std::string(proposal_suffix) +
         std::string(RowOf(Destination::Archivo).extension);
}

std::string PageImageName(std::string_view base, int page) {
  // Page 7 of base "out" gives "out007.wmf".
  return std::string(base) + Format(page, "n03") +
         std::string(RowOf(Destination::MetaFile).extension);
}

std::string PageIndexName(std::string_view base) {
  return std::string(base) + std::string(RowOf(Destination::MetaFile).index_extension);
}

std::string DestinationList(std::string_view exact_note, std::string_view others_note) {
  std::string list;
  for (std::size_t i = 0; i < kDestinations.size(); ++i) {
    const DestinationRow& row = kDestinations[i];
    // With four rows, " o " comes before index 3 and ", " before indexes 1 and 2.
    if (i > 0) list += i + 1 == kDestinations.size() ? " o " : ", ";
    list += row.code;
    if (row.exact) list.append(" ").append(exact_note);
  }
  return list.append(" ").append(others_note);
}

std::string FileDestinationList() {
  std::string list;
  std::size_t files = 0;
  // Counted beforehand because skipped rows make the table index useless for finding the last
  // name: with three files, " y " goes in when n is 2.
  for (const DestinationRow& row : kDestinations) files += row.file != OutputFile::None ? 1 : 0;
  std::size_t n = 0;
  for (const DestinationRow& row : kDestinations) {
    if (row.file == OutputFile::None) continue;
    if (n > 0) list += n + 1 == files ? " y " : ", ";
    list += row.code;
    ++n;
  }
  return list;
}

}  // namespace srfsn::host
