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
    const host::ReportColumn& c = host::ReportColumns()[i];
    if (i == host::kHireDateColumn) {
      fields.push_back(host::FormatDate(line.f_antiguedad, c.written));
    } else if (c.held == nullptr) {
      fields.emplace_back(host::Clip(ExportText(line.fields[i])));
    } else {
      // The report text read back with its own picture and written with the
      // export's picture.
      fields.push_back(host::Format(host::DeformatDecimal(line.fields[i], c.held),
                                    host::Picture::Parse(c.written)));
    }
  }
  return fields;
}

std::string ExportRow(const host::ReportLine& line) {
  std::string s;
  for (const std::string& field : ExportFields(line)) s.append(field).append("|");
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
