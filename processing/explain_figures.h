// The figures of one employee's computation that a clerk needs to follow
// the way from income to percentage: kept with a proposed calculation and
// shown by `srfsn explain`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "processing/run.h"

namespace srfsn {

// Name and value (the default text form of a REAL, or the report text as
// printed) of each figure, in the order they are computed.
using ExplainFigureList = std::vector<std::pair<std::string, std::string>>;

// The current employee's figures, taken when the employee is done.
ExplainFigureList ExplainFigures(const Run& r);

}  // namespace srfsn
