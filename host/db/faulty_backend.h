// A test seam of the SQL layer: a backend that passes everything to the
// real one, except that the Nth run of a read of one table (counted over
// every connection of the process) fails with a chosen message, as a
// refused privilege, a timeout or a lost connection would.  It lets the
// tests show that no failed read ever becomes a figure.
//
// `srfsn run` switches it on with the environment variable SRFSN_FAULT,
// "TABLE:N" or "TABLE:N:message" (for example "ACUMULADO:3"): the third
// statement that reads FROM ACUMULADO fails.  "COMMIT:N" fails instead the
// Nth commit of a transaction that several employees share, which is then
// rolled back.  Meant for tests only; without
// the variable the connections are the real ones.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/db/sql_backend.h"

namespace srfsn::host {

// Which read fails: the Nth run of a statement that reads FROM `table`.
struct FaultPlan {
  std::string table;
  long nth = 0;
  std::string message = "falla simulada de la lectura";
  std::atomic<long> runs{0};  // the runs of matching statements so far
};

// The plan of "TABLE:N[:message]"; none when the text is not one.
std::shared_ptr<FaultPlan> ParseFaultPlan(std::string_view text);

// `db` with the plan's fault; `db` itself when there is no plan.
std::unique_ptr<SqlBackend> WithFault(std::unique_ptr<SqlBackend> db,
                                      std::shared_ptr<FaultPlan> plan);
// The same with the plan of SRFSN_FAULT, one for the whole process.
std::unique_ptr<SqlBackend> WithFaultFromEnvironment(std::unique_ptr<SqlBackend> db);

}  // namespace srfsn::host
