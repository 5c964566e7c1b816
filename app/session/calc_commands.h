// The commands on calculations kept for review (`srfsn run --propose`):
//
//   srfsn calcs   --db D                                  lists them
//   srfsn approve --db D --calc N [--employee CODE ...] [--user NAME]
//                                                         writes their figures
//   srfsn reject  --db D --calc N --reason TEXT [--user NAME]
//                                                         closes one unwritten
//   srfsn export  --db D --calc N [--csv FILE] [--xlsx FILE]   for a spreadsheet
//   srfsn history --db D --employee CODE                  an employee's percentages
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/session/exit_codes.h"

namespace srfsn::app {

int CalcsCommand(const std::string& db, std::ostream& out, std::ostream& err);
// `user` is who approves or rejects; blank: the login name.
int ApproveCommand(const std::string& db, std::int64_t numero,
                   const std::vector<std::string>& employees, std::ostream& out, std::ostream& err,
                   const std::string& user = {});
int RejectCommand(const std::string& db, std::int64_t numero, const std::string& reason,
                  std::ostream& out, std::ostream& err, const std::string& user = {});
int ExportCommand(const std::string& db, std::int64_t numero, const std::string& csv,
                  const std::string& xlsx, std::ostream& out, std::ostream& err);

// Every calculation of the employee, oldest first, with its percentage
// before and after and the day from which it is withheld.
int HistoryCommand(const std::string& db, const std::string& employee, std::ostream& out,
                   std::ostream& err);

}  // namespace srfsn::app
