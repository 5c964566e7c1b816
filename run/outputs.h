// The outputs of a run besides the trace: the detail fields shared by the
// report and the export, the export file's header and rows, and the copies
// of the page images with their index.
#pragma once

#include <string>
#include <vector>

#include "host/platform/platform.h"
#include "processing/employee_sink.h"
#include "processing/run.h"

namespace srfsn {

// The 22 fields of the current employee's detail line, in column order.
host::ReportLine DetailLine(const Run& r);
// The values of the page header.
host::ReportHeader ReportHeaderOf(const Run& r);

// The export file: header line, one row per computed employee.
std::string ExportHeader();
// Texts are written without trailing spaces, control characters and "|"
// as spaces, so that every row stays one line of 22 fields.
std::string ExportRow(const host::ReportLine& line);
// The same row as its 22 fields, each as the export writes it.
std::vector<std::string> ExportFields(const host::ReportLine& line);
void WriteExportHeader(Run& r);
void WriteExportRow(Run& r);

// "MetaFile": copies each non-empty page image to SYF:TMPFILE, the page
// number in three digits and ".wmf", numbered by the pages actually copied,
// and writes the ".wsy" index when at least one page was copied.  False
// when a copy or the index could not be written.
bool CopyPageImages(Run& r, const std::vector<std::string>& images);

// True when the destination is the export file (ignoring case).
bool DestinationIsFile(const Run& r);

// The outputs of each computed employee: the report's detail band (not
// under the web process) and, when the destination is the export file, the
// export row.
class EmployeeOutputs final : public EmployeeSink {
 public:
  void Computed(Run& r) override;
};

}  // namespace srfsn
