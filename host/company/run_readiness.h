// What a run of a period would lack in a company's database, found before
// the run (`srfsn check`): the UVT of the run's year, the parameters row and
// its tax table, the policy context and the keys every run needs, and the
// employees the run could not average well (no payment in the last month
// of the window, hired after the window).
#pragma once

#include <string>
#include <vector>

#include "host/db/sql_backend.h"
#include "host/text/result.h"

namespace srfsn::host {

struct RunPlan {
  std::string from, to;  // the window, YYYY-MM-DD
  std::string year;      // SYF:ANO, the year of the UVT
  std::string context;   // the CPT policy context
};

// One line a cause, in Spanish, empty when nothing is missing.  A failure
// with the reason when the database could not be read (a missing table
// included): a failed read is never reported as ready.
Status MissingForRun(SqlBackend& db, const RunPlan& plan, std::vector<std::string>* causes);

}  // namespace srfsn::host
