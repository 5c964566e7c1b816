// Report detail fields, export file and page-image copies.
#include "run/outputs.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "host/output/destinations.h"
#include "host/output/report_line.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/explain_figures.h"

namespace srfsn {

namespace {

// A text field never breaks its row: line feeds, tabs and the other control
// characters, and the "|" that ends a field, become spaces.
std::string ExportText(std::string_view text) {
  std::string s = host::ControlsToSpaces(text);
  for (char& c : s)
    if (c == '|') c = ' ';
  return s;
}

// Whether a text may need ExportText: it holds a "|", a byte below a
// space, DEL, or the lead byte of a C1 control or of a line or paragraph
// separator.  Most names and codes hold none, and are written as they are.
bool MayNeedExportText(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20U || c == 0x7FU || c == '|' || c == 0xC2U || c == 0xE2U) return true;
  }
  return false;
}

// The export's pictures of the columns, parsed once for the run.
const std::array<host::Picture, host::kReportColumnCount>& WrittenPictures() {
  static const std::array<host::Picture, host::kReportColumnCount> pictures = [] {
    std::array<host::Picture, host::kReportColumnCount> parsed{};
    for (std::size_t i = 0; i < host::kReportColumnCount; ++i) {
      const host::ReportColumn& c = host::ReportColumns()[i];
      if (i != host::kHireDateColumn && c.held != nullptr)
        parsed[i] = host::Picture::Parse(c.written);
    }
    return parsed;
  }();
  return pictures;
}

// Appends one export field of the line to `out`.
void AppendExportField(std::string& out, const host::ReportLine& line, std::size_t i) {
  const host::ReportColumn& c = host::ReportColumns()[i];
  if (i == host::kHireDateColumn) {
    out.append(host::FormatDate(line.f_antiguedad, c.written));
  } else if (c.held == nullptr) {
    const std::string& text = line.fields[i];
    if (MayNeedExportText(text))
      out.append(host::Clip(ExportText(text)));
    else
      out.append(host::Clip(text));
  } else {
    // The report text read back with its own picture and written with the
    // export's picture.
    out.append(host::Format(host::DeformatDecimal(line.fields[i], c.held), WrittenPictures()[i]));
  }
}

// What each column of the report line prints, from the rows of the column
// table: a report text of the working block as it stands, or a field of
// the employee's record (the hire date as "DD.MM.YYYY").
std::string ReportText(const std::string& text) {
  return text;
}
std::string ReportText(std::int32_t day) {
  return host::FormatDate(day);
}

using ColumnText = std::string (*)(const Run&);
#define EMPLOYEE(member) [](const Run& r) { return ReportText(r.h.emp.member); }
#define WORKING(member) [](const Run& r) { return ReportText(r.w.member); }
#define SRFSN_COLUMN(title, held, shown, written, align, x, store, field) ColumnText{field},
constexpr ColumnText kColumnTexts[] = {SRFSN_REPORT_COLUMNS(SRFSN_COLUMN)};
#undef SRFSN_COLUMN
#undef WORKING
#undef EMPLOYEE
static_assert(std::size(kColumnTexts) == host::kReportColumnCount);

}  // namespace

host::ReportLine DetailLine(const Run& r) {
  host::ReportLine line;
  for (std::size_t i = 0; i < host::kReportColumnCount; ++i) line.fields[i] = kColumnTexts[i](r);
  line.f_antiguedad = r.h.emp.F_ANTIGUEDAD;
  return line;
}

host::ReportHeader ReportHeaderOf(const Run& r) {
  const host::Globals& g = r.h.glo;
  return {g.EMPRESA, g.TIPO_NOM, g.CLASE_NOM, g.USUARIO,     g.FECHA,
          g.HORA,    g.F_I,      g.F_F,       r.w.RetVlrUVT, std::string(host::Clip(g.PROPUESTA))};
}

std::string ExportHeader() {
  std::string s;
  for (const host::ReportColumn& c : host::ReportColumns()) s.append(c.title).append("|");
  return s;
}

std::vector<std::string> ExportFields(const host::ReportLine& line) {
  std::vector<std::string> fields;
  fields.reserve(host::kReportColumnCount);
  for (std::size_t i = 0; i < host::kReportColumnCount; ++i) {
    AppendExportField(fields.emplace_back(), line, i);
  }
  return fields;
}

std::string ExportRow(const host::ReportLine& line) {
  std::string s;
  s.reserve(512);
  for (std::size_t i = 0; i < host::kReportColumnCount; ++i) {
    AppendExportField(s, line, i);
    s.push_back('|');
  }
  return s;
}

bool DestinationIsFile(const Run& r) {
  return host::DestinationOf(r.h.glo.SYF_DESTINO) == host::Destination::Archivo;
}

void WriteExportHeader(Run& r) {
  r.h.export_file.Add(ExportHeader());
}

void WriteExportRow(Run& r) {
  r.h.export_file.Add(ExportRow(DetailLine(r)));
}

void EmployeeOutputs::Computed(Run& r) {
  if (!r.web) r.h.platform->ReportDetail(ReportHeaderOf(r), DetailLine(r));
  if (DestinationIsFile(r)) WriteExportRow(r);
  // A proposal keeps the export row and the figures with the calculation.
  if (r.h.employee_log != nullptr)
    r.h.employee_log->Computed(r.h.emp.EMPLEADO, ExportFields(DetailLine(r)), ExplainFigures(r));
}

bool CopyPageImages(Run& r, const std::vector<std::string>& images) {
  const std::string base(host::Clip(r.h.glo.SYF_TMPFILE));
  int n = 0;
  bool written = true;
  for (const std::string& image : images) {
    const std::string name(host::Clip(image));
    if (host::TextFile::Size(name) <= 0) continue;  // cannot be opened, or empty
    ++n;
    if (!host::TextFile::Copy(name, host::PageImageName(base, n))) written = false;
  }
  if (n == 0) return written;
  host::TextFile index;
  index.Recreate(host::PageIndexName(base));
  index.Add("#REPORT,AT(344,2302,9333,8188),PAPER(256,10000,11000)#DETAIL,AT(,,,146)");
  for (int k = 1; k <= n; ++k) index.Add(host::PageImageName(base, k));
  return index.Close() && written;
}

}  // namespace srfsn
