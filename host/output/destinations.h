// The destinations of a run's report, one row each: the code that
// SYF:DESTINO holds (and that --destination and the output-device dialog
// name), how that code is compared, the dialog's label, whether it prints
// through the printer, and the file it writes, named from SYF:TMPFILE.
//
// The command line's checks and help, the dialog's choice, the run's
// branches and the names of the files are all read from this one table.
// The web process writes only the export file, under a name of its own
// (WebExportFileName in host/output/output_files.h).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace srfsn::host {

enum class Destination { Disco, Archivo, MetaFile, Impresora };

// What file a destination writes, named from SYF:TMPFILE (the base).
enum class OutputFile {
  None,        // none of its own: the printer's
  AsNamed,     // the base itself: the report printed to a PDF file
  Export,      // the base, a proposal's suffix and the extension
  PageImages,  // one per page: the base, the page in three digits and the extension
};

struct DestinationRow {
  Destination destination;
  std::string_view code;   // as SYF:DESTINO holds it
  bool exact;              // compared exactly as written; otherwise ignoring case
  std::string_view label;  // in the output-device dialog
  bool through_printer;    // printed through the chosen printer
  OutputFile file;
  std::string_view extension;        // of that file
  std::string_view index_extension;  // of the index of the page images
  std::string_view file_filter;      // offered when browsing for the file; empty: any file
};

// In the order the command line lists them; the dialog offers the printer
// first.  "Disco" is compared exactly: it switches print-to-file on.
// clang-format off
inline constexpr std::array<DestinationRow, 4> kDestinations = {{
  // destination, code, exact, label, through printer, file, extension, index, file filter
  {Destination::Disco,     "Disco",     true,  "Disco (el reporte impreso en un archivo PDF)",  true,  OutputFile::AsNamed,    "",     "",     "PDF (*.pdf)"},
  {Destination::Archivo,   "Archivo",   false, "Archivo (archivo de exportación .syt)",         false, OutputFile::Export,     ".syt", "",     ""},
  {Destination::MetaFile,  "MetaFile",  false, "MetaFile (una imagen WMF por página)",          false, OutputFile::PageImages, ".wmf", ".wsy", ""},
  {Destination::Impresora, "Impresora", false, "Impresora",                                     true,  OutputFile::None,       "",     "",     ""},
}};
// clang-format on

constexpr const DestinationRow& RowOf(Destination d) {
  for (const DestinationRow& row : kDestinations)
    if (row.destination == d) return row;
  return kDestinations.back();
}

constexpr std::string_view CodeOf(Destination d) {
  return RowOf(d).code;
}

// The destination a text of SYF:DESTINO names, compared as the table says,
// trailing spaces left out; nothing when it names none.
std::optional<Destination> DestinationOf(std::string_view text);

// True when the text names no destination that writes a file of its own
// (ignoring case for all): a printer.
bool IsPrinterDestination(std::string_view text);

// The name of the file the destination writes from the base (for the page
// images, the first page's, as long as any), or nothing when it writes
// none.  `proposal_suffix` marks a proposal's export.
std::optional<std::string> OutputFileOf(Destination d, std::string_view base,
                                        std::string_view proposal_suffix);
// The export file beside the report.
std::string ExportFileName(std::string_view base, std::string_view proposal_suffix);
// The copy of page `page` (from 1) of the page images, and their index.
std::string PageImageName(std::string_view base, int page);
std::string PageIndexName(std::string_view base);

// The codes in the table's order, "A, B, C o D", with `exact_note` after
// each code compared exactly and `others_note` after the last.
std::string DestinationList(std::string_view exact_note, std::string_view others_note);
// The codes of the destinations that write a file of their own, "A, B y C".
std::string FileDestinationList();

}  // namespace srfsn::host
