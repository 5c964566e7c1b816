// The host's per-thread instances: record buffers, globals, the trace record,
// the export file and the services of the host (data files, payroll
// functions, trace file, platform, clock).  Two runs on two threads each
// work on their own instance and share nothing.
#pragma once

#include <string>

#include "host/output/output_files.h"
#include "host/payroll/data_files.h"
#include "host/payroll/employee_log.h"
#include "host/payroll/payroll.h"
#include "host/payroll/records.h"
#include "host/platform/platform.h"
#include "host/text/date.h"

namespace srfsn::host {

struct HostThread {
  Globals glo;
  EmpRecord emp;
  PrfRecord prf;
  EmvRecord emv;
  TnmRecord tnm;
  TimRecord tim;
  VsyRecord vsy;
  CprRecord cpr;
  CptRecord cpt;
  std::string rru_record;  // RRU:RECORD, the trace record (1500 characters)

  TextFile export_file;  // ASC4: the export file, page-image copies, index

  DataFiles* files = nullptr;
  Payroll* payroll = nullptr;
  TraceFile* trace = nullptr;
  Platform* platform = nullptr;
  const Clock* clock = nullptr;
  // Set only when the run is a proposal kept for review.
  EmployeeLog* employee_log = nullptr;
};

// The calling thread's instance.
HostThread& ThisThread();

}  // namespace srfsn::host
