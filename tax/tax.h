// The steps of the tax: the deductible worker variables and the tax table
// with the new percentage.
#pragma once

#include "processing/steps.h"

namespace srfsn {

void VAR_TRAB(Run& r);   // deductible worker variables
void Ubica_RFT(Run& r);  // tax table and the new percentage

}  // namespace srfsn
