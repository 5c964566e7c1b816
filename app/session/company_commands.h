// The commands that ready a company for its June and December runs:
//
//   srfsn uvt   --db D [--year AAAA --value N]       lists or sets the UVT of a year
//   srfsn check --db D --semester AAAA-MM [--context CODE]
//                                                    what that run would lack
#pragma once

#include <ostream>
#include <string>

namespace srfsn::app {

// Without a year and a value, one line a year ("2026 52374"); with both,
// the UVT of that year set in ESSO, the command's only write.
int UvtCommand(const std::string& db, const std::string& year, const std::string& value,
               std::ostream& out, std::ostream& err);

// One line a cause on standard output; exit 0 when nothing is missing, 6
// (a run would stop or leave employees out) when something is.
int CheckCommand(const std::string& db, const std::string& semester, const std::string& context,
                 std::ostream& out, std::ostream& err);

}  // namespace srfsn::app
