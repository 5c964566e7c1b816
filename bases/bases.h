// The steps of the income bases: the accrued income, the bonus, the pension
// and AFC contributions with their caps, the health contributions by
// grouping, the exempt share and the exempt income; the rules of the law in
// force since 2023 are in bases/law_2277.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "processing/steps.h"

namespace srfsn {

// Accumulation of a grouping from day a to day b through O_SALPRO for the
// current employee.  A sum the computation cannot hold leaves the employee
// uncomputed (ERR 3, 0 returned); the caller returns at once.
double AccumulateGrouping(Run& r, std::string_view grouping, std::int32_t a, std::int32_t b);
void BaseAcumulada(Run& r);       // accrued income base
void calculaTIKE(Run& r);         // bonus that may be taken out of income
void calculaDeducObl(Run& r);     // pension and AFC contributions
void TopeMaximoDeducObl(Run& r);  // their percentage cap
void TopeLegDeducciones(Run& r);  // their legal cap in UVT
void calculaDeduc(Run& r);        // health contributions by grouping (trace only)
void VerPorcExc(Run& r);          // exempt share
void CalculaSalExc(Run& r);       // exempt income and its cap in UVT

}  // namespace srfsn
