// The steps of the employee's computation.  Each takes the run, reads and
// writes its working block, and returns nothing; a step that cannot go on
// sets ERR above 0 and returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "processing/run.h"

namespace srfsn {

// --- divisors/ --------------------------------------------------------------
// Days from a to b, both included, on the 360-day calendar; with
// cap_end_day the 31st of the end month counts as the 30th.
std::int32_t Days360(std::int32_t a, std::int32_t b, bool cap_end_day);
void calculaDenominadores(Run& r);  // divisors, proportional, cut-off shares
void PROPDENO_(Run& r);             // proportional divisor of DENOMG from F_I to FechaFinal
void RevisaAusencias(Run& r);       // divisors reduced for absence days
void REV_DENOM(Run& r);             // divisor 3 of the health window
void DED_SAL(Run& r);               // mandatory health deduction
void ACTUALIZA_VARI(Run& r);        // monthly health value into the employee variable

// --- bases/ -------------------------------------------------------------------
// Accumulation of a grouping from day a to day b through O_SALPRO for the
// current employee.
double AccumulateGrouping(Run& r, std::string_view grouping, std::int32_t a, std::int32_t b);
void BaseAcumulada(Run& r);       // accrued income base
void calculaTIKE(Run& r);         // bonus that may be taken out of income
void calculaDeducObl(Run& r);     // pension and AFC contributions
void TopeMaximoDeducObl(Run& r);  // their percentage cap
void TopeLegDeducciones(Run& r);  // their legal cap in UVT
void calculaDeduc(Run& r);        // health contributions by grouping (trace only)
void VerPorcExc(Run& r);          // exempt share
void CalculaSalExc(Run& r);       // exempt income and its cap in UVT

// --- tax/ -----------------------------------------------------------------------
void VAR_TRAB(Run& r);   // deductible worker variables
void Ubica_RFT(Run& r);  // tax table and the new percentage

// --- processing/ ----------------------------------------------------------------
void ComputeTaxableBase(Run& r);  // the whole per-employee pipeline

}  // namespace srfsn
