// The employee condition that the clerk's choice in the window becomes.
//
// The employees chosen become a condition of quoted literals (quotes
// doubled, as the payroll function FNSQLFMT quotes a text), so that nothing
// the clerk types is ever read as SQL; raw SQL stays possible only in the
// window's advanced field.  The lists the clerk picks from are read by
// host/db/searches.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace srfsn::desktop {

// "EMP.EMPLEADO IN ('E01', 'E02')" for the codes chosen (each once, in the
// order chosen); empty when none is chosen.
std::string EmployeeCondition(const std::vector<std::string>& codes);

// The extra condition of the selection: the chosen employees and the
// advanced condition both hold; the advanced one in parentheses, so that an
// OR in it cannot add employees outside the choice.  Either may be empty.
std::string JoinConditions(std::string_view choice, std::string_view advanced);

}  // namespace srfsn::desktop
