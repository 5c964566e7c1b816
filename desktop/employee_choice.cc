/*
 * Turns the chosen employee codes into one SQL IN condition and joins it with the advanced
 * condition. An empty string stands for no condition in both functions, so the result of one can
 * go straight into the other.
 */
#include "desktop/employee_choice.h"

#include <algorithm>
#include <optional>

#include "host/db/sql_text.h"

namespace srfsn::desktop {

std::string EmployeeCondition(const std::vector<std::string>& codes) {
  std::string list;
  // Views into codes, which outlives the call.
  std::vector<std::string_view> seen;
  for (const std::string& code : codes) {
    if (std::find(seen.begin(), seen.end(), code) != seen.end()) continue;
    seen.push_back(code);
    // A code that no literal can carry is never offered to be chosen.
    const std::optional<std::string> literal = host::SqlLiteral(code);
    if (!literal) continue;
    if (!list.empty()) list += ", ";
    list += *literal;
  }
  return list.empty() ? std::string() : "EMP.EMPLEADO IN (" + list + ")";
}

std::string JoinConditions(std::string_view choice, std::string_view advanced) {
  if (choice.empty()) return std::string(advanced);
  if (advanced.empty()) return std::string(choice);
  return std::string(choice) + " AND (" + std::string(advanced) + ")";
}

}  // namespace srfsn::desktop
