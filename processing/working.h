// The working block of one run: every variable that the steps of the
// computation read and write.
//
// One block belongs to one call of the entry procedure.  Numbers start at 0
// and fixed-width texts at spaces unless the list below gives another
// value.  Each employee starts with the employee's part of the block
// constructed anew; only the run's values and the few values listed as
// left to the next employee go on from one employee to the next.
//
// Naming keeps the system's own names: "LOC:F_FIN" is LOC_F_FIN, "Prf:TipCld"
// is Prf_TipCld.  Members named RPT_* and LOC_BASEEXENTO are printed texts:
// the number formatted with its picture, read back by later steps; every
// other number is a raw value.  Fixed-width texts are held padded to their
// width; zero-terminated texts are held as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace srfsn {

inline std::string Spaces(std::size_t n) {
  return std::string(n, ' ');
}

// The error mark of an employee's computation: why it stopped, numbered as
// the trace prints it after "ERR#".
enum class ErrMark : std::int32_t {
  None = 0,             // the computation goes on
  NoAccruedIncome = 1,  // nothing accrued in the window
  BadDivisor = 2,       // an amount over a divisor of 0 or less
  FigureOrData = 3,     // a figure out of range, or history that cannot be read
};

// The mark's number, as the trace and the proposal keep it.
constexpr std::int32_t ErrNumber(ErrMark mark) {
  return static_cast<std::int32_t>(mark);
}

// Every variable of the block, named once: its type, its member name, the
// name trace lines and figure checks give it, and its value at the start.
// The field ids, the field names and the field-by-field comparison of two
// blocks come from these lists.  The variables fall in three parts:
//   - the run's own: set before the first employee, the same for all of them
//     (the run control and the policy values read once per run);
//   - what one employee leaves to the next (see below);
//   - the employee's: constructed anew for each employee, at the values
//     given here, whatever the employee before left in them.
// clang-format off
#define SRFSN_RUN_FIELDS(X) \
  /* --- Run control ------------------------------------------------------- */                                  \
  X(std::uint8_t, trace, "trace", 0) /* trace switch: on when not 0 */                                           \
  X(std::string, RetDebugEmp, "RetDebugEmp", {}) /* zero-terminated, at most 20: only this employee is traced */ \
  X(std::int32_t, validation, "validation", 0) /* 1 when the run validation failed */                            \
  X(std::int32_t, EmpCalculados, "EmpCalculados", 0) /* employees computed and reported */                       \
  X(std::string, prf_selection, "prf_selection", {}) /* SQL text of the parameters row */                        \
  X(std::string, emp_selection, "emp_selection", {}) /* SQL text of the employee selection */                    \
  /* --- Policy values: read once per run ----------------------------------- */                                 \
  X(std::string, RetSemBas, "RetSemBas", Spaces(4)) /* grouping of the income base */                            \
  X(std::string, RetSemPen, "RetSemPen", Spaces(4)) /* grouping of pension and AFC */                            \
  X(std::string, RetSemPm1Ps1, "RetSemPm1Ps1", Spaces(1)) /* "I": integral salary reduced */                     \
  X(std::string, RetSemPm1Ps2, "RetSemPm1Ps2", Spaces(1)) /* "E": the employee's own benefit factor */           \
  X(std::string, RetSemPm1Ps3, "RetSemPm1Ps3", Spaces(1)) /* "A": divisors reduced for absences */               \
  X(std::int32_t, PrfDenomina_1, "PrfDenomina_1", 0) /* base divisor in months */                                \
  X(std::string, PrfDen1Prop, "PrfDen1Prop", Spaces(4)) /* proportional-divisor mode */                          \
  X(std::int32_t, PrfDenomina_2, "PrfDenomina_2", 0) /* divisor 2 */                                             \
  X(std::int32_t, PrfDenomina_3, "PrfDenomina_3", 0) /* divisor 3 (mandatory health) */                          \
  X(std::string, RetNoVerExc, "RetNoVerExc", Spaces(1)) /* read only */                                          \
  X(std::string, RetAgTik, "RetAgTik", Spaces(4)) /* grouping of the bonus */                                    \
  X(std::string, RetAgrupa_2, "RetAgrupa_2", Spaces(4)) /* grouping of the second income base */                 \
  X(std::string, RetAgrupa_Int, "RetAgrupa_Int", Spaces(4)) /* grouping of interest income */                    \
  X(std::int32_t, PrfDenomina_4, "PrfDenomina_4", 0) /* divisor 4 (worker variables) */                          \
  /* --- The law in force since 2023: its switch, read once per run --------- */                                 \
  X(std::string, RetLeyVigente, "RetLeyVigente", Spaces(4)) /* "2277": the rules of that law apply */            \

// What one employee leaves to the next, each read before the employee sets
// it: the value of one UVT, which a policy value of 0 or less for an
// employee leaves as it was (the year's value or an earlier employee's);
// divisor 3, the last day count and the base salary of the bonus test,
// which trace lines show before the employee's own steps work them out;
// and the current percentage, which the line of an employee not computed
// shows as the last computation left it.
#define SRFSN_CARRIED_FIELDS(X) \
  X(double, RetVlrUVT, "RetVlrUVT", 0) /* value of one UVT in currency */ \
  X(double, Denom_3, "Denom_3", 0) /* mandatory health */                 \
  X(std::string, RPT_RFTE_ACT, "RPT:RFTE_ACT", Spaces(7)) /* "n7.2" */    \
  X(double, DIAS, "DIAS", 0) /* last day count */                         \
  X(double, wBaseTIK, "wBaseTIK", 0)                                      \

#define SRFSN_EMPLOYEE_FIELDS(X) \
  /* --- The employee's computation -------------------------------------- */                                      \
  X(ErrMark, ERR, "ERR", ErrMark::None) /* error mark of the employee's computation */                                 \
  /* --- Period and employee ------------------------------------------------ */                                   \
  X(std::int32_t, LOC_F_INI, "LOC:F_INI", 0) /* first day of the period */                                         \
  X(std::int32_t, LOC_F_FIN, "LOC:F_FIN", 0) /* last day of the period */                                          \
  X(double, F_I, "F_I", 0) /* first day of the employee's averaging window */                                      \
  X(std::int32_t, LOC_DIASLAB, "LOC:DIASLAB", 0) /* days of service, 360-day calendar */                           \
  X(double, LOC_INGBRUTOS, "LOC:INGBRUTOS", 0) /* gross income */                                                  \
  X(std::uint8_t, LOC_MOVDEN, "LOC:MOVDEN", 0) /* hired after the period start */                                  \
  X(std::uint8_t, LOC_MOVDENSAL, "LOC:MOVDENSAL", 0) /* health window start moved to the hire date */              \
  X(std::string, LOC_APENMB, "LOC:APENMB", Spaces(30)) /* surnames and name, text 30 */                            \
  X(std::string, LOC_PROCEDIMTO, "LOC:PROCEDIMTO", {}) /* procedure before the run */                              \
  X(std::string, LOC_PROCEDIMTO2, "LOC:PROCEDIMTO2", {}) /* procedure shown as the new one */                      \
  /* --- Policy values: read for each employee ------------------------------ */                                   \
  X(std::string, RetSinActEMP, "RetSinActEMP", Spaces(1)) /* "S": no update, "V": show only */                     \
  X(std::string, RetSemPm1Ps4, "RetSemPm1Ps4", Spaces(1)) /* rule for procedure 1 */                               \
  X(std::int32_t, RettopProc1, "RettopProc1", 0) /* days of service needed under rule "A" */                       \
  X(std::string, RetSemNPorc, "RetSemNPorc", Spaces(4)) /* read only */                                            \
  X(std::string, RetTipAu, "RetTipAu", Spaces(4)) /* absence type */                                               \
  X(std::string, RteAgrup_Cpt_Au, "RteAgrup_Cpt_Au", Spaces(4)) /* grouping of the absence concepts */             \
  X(std::int32_t, PrfFechaCorte, "PrfFechaCorte", 0) /* cut-off date (day number) */                               \
  X(std::string, RetSinDivDen, "RetSinDivDen", Spaces(1)) /* "S": divisors not split at the cut-off */             \
  X(std::string, RteBaseMes, "RteBaseMes", {}) /* zero-terminated, at most 4: conversion mode */                   \
  X(std::int32_t, RteTopDias, "RteTopDias", 0) /* minimum days of service */                                       \
  X(std::string, Prf_TipCld, "Prf:TipCld", Spaces(1)) /* "J": 365-day calendar */                                  \
  X(double, TopDed, "TopDed", 0) /* legal cap of the contributions, in UVT */                                      \
  X(std::int16_t, PRF_Vrb_Dep, "PRF:Vrb_Dep", 0) /* worker variable of dependents */                               \
  /* --- Policy values: read by the steps ----------------------------------- */                                   \
  X(std::string, RetTipDivTik, "RetTipDivTik", Spaces(5))                                                          \
  X(double, RetDivTik, "RetDivTik", 0)                                                                             \
  X(std::string, RetAgBaseTik, "RetAgBaseTik", Spaces(4))                                                          \
  X(std::string, RetFactPres, "RetFactPres", Spaces(5))                                                            \
  X(std::string, RetSalTopeBas, "RetSalTopeBas", Spaces(20))                                                       \
  X(double, RetNSalTopeBas, "RetNSalTopeBas", 0)                                                                   \
  X(double, RetTopTik, "RetTopTik", 0)                                                                             \
  X(std::string, RetSalTopeTik, "RetSalTopeTik", Spaces(20))                                                       \
  X(double, RetNSalTopeTik, "RetNSalTopeTik", 0)                                                                   \
  X(std::string, RetTopeDedObl, "RetTopeDedObl", Spaces(1))                                                        \
  X(std::string, PrfAgr_Ded_Sl, "PrfAgr_Ded_Sl", Spaces(4))                                                        \
  X(std::string, Prf_TipExe, "Prf:TipExe", Spaces(15))                                                             \
  X(double, PrfRetExcAnt, "PrfRetExcAnt", 0)                                                                       \
  X(std::string, PrfAgrup_Cpt_Sl, "PrfAgrup_Cpt_Sl", Spaces(4))                                                    \
  X(std::string, Prf_VaribSldObl, "Prf:VaribSldObl", Spaces(35))                                                   \
  X(std::int32_t, Prf_Fechaini, "Prf:Fechaini", 0)                                                                 \
  X(std::int32_t, Prf_Fechafin, "Prf:Fechafin", 0)                                                                 \
  X(std::string, Prf_NoVerAnt, "Prf:NoVerAnt", Spaces(5))                                                          \
  X(std::string, Prf_SldVlrCero, "Prf:SldVlrCero", Spaces(5))                                                      \
  X(std::string, Prf_VerPerAct, "Prf:VerPerAct", Spaces(4))                                                        \
  X(double, TopSalud, "TopSalud", 0)                                                                               \
  X(std::string, RetAgrupBaseViv, "RetAgrupBaseViv", Spaces(4))                                                    \
  X(double, PrfTopViv, "PrfTopViv", 0)                                                                             \
  X(double, TopDepend, "TopDepend", 0)                                                                             \
  X(double, PorcDep, "PorcDep", 0)                                                                                 \
  X(std::string, Ret_DenDep, "Ret_DenDep", Spaces(4))                                                              \
  X(double, RetTopeExn, "RetTopeExn", 0) /* cap of the exempt income, in UVT */                                    \
  /* --- Procedure rules ------------------------------------------------------ */                                 \
  X(std::string, RetSinActEMPOrg, "RetSinActEMPOrg", Spaces(4)) /* "RetSinActEMP" as read */                       \
  /* --- Divisors ------------------------------------------------------------- */                                 \
  X(double, Denom_1, "Denom_1", 0) /* income */                                                                    \
  X(double, Denom_2, "Denom_2", 0) /* deductions */                                                                \
  X(double, Denom_4, "Denom_4", 0) /* worker variables */                                                          \
  X(double, Denom11, "Denom11", 0)                                                                                 \
  X(double, Denom12, "Denom12", 0) /* Denom_1 split at the cut-off */                                              \
  X(double, Denom21, "Denom21", 0)                                                                                 \
  X(double, Denom22, "Denom22", 0) /* cut-off split of the deductions */                                           \
  X(double, Denombase11, "Denombase11", 0)                                                                         \
  X(double, Denombase21, "Denombase21", 0)                                                                         \
  X(std::int32_t, DIASDEN1, "DIASDEN1", 0)                                                                         \
  X(std::int32_t, DIASDEN2, "DIASDEN2", 0)                                                                         \
  X(std::int32_t, DIASDEN3, "DIASDEN3", 0)                                                                         \
  X(std::int32_t, DIASDEN4, "DIASDEN4", 0) /* day bases */                                                         \
  X(double, DENOMG, "DENOMG", 0) /* divisor handed to and returned by PROPDENO_ */                                 \
  X(double, FechaFinal, "FechaFinal", 0) /* end date handed to PROPDENO_ */                                        \
  X(double, Meses, "Meses", 0)                                                                                     \
  X(std::int32_t, DiaAus, "DiaAus", 0)                                                                             \
  X(double, wDiaAus, "wDiaAus", 0)                                                                                 \
  X(std::int32_t, moverden3, "moverden3", 0)                                                                       \
  X(std::int32_t, Prf_FechainiO, "Prf:FechainiO", 0)                                                               \
  X(std::uint8_t, Denom3Own, "Denom3Own", 0) /* 1 once the health step has worked Denom_3 out for this employee */ \
  /* --- Income bases and deductions ----------------------------------------- */                                  \
  X(double, LOC_BASEVLR, "LOC:BASEVLR", 0)                                                                         \
  X(double, W_VLR11, "W_VLR11", 0)                                                                                 \
  X(double, W_VLR12, "W_VLR12", 0)                                                                                 \
  X(double, W_VLRAG2, "W_VLRAG2", 0)                                                                               \
  X(double, W_VLRAGint, "W_VLRAGint", 0)                                                                           \
  X(std::int32_t, SalIntegral, "SalIntegral", 0)                                                                   \
  X(double, PorcPrest, "PorcPrest", 0)                                                                             \
  X(double, wDedTIK, "wDedTIK", 0)                                                                                 \
  X(double, DivisorTiket, "DivisorTiket", 0)                                                                       \
  X(double, TopBase, "TopBase", 0)                                                                                 \
  X(double, TopTik, "TopTik", 0)                                                                                   \
  X(double, wDedObl, "wDedObl", 0)                                                                                 \
  X(double, wDedObl11, "wDedObl11", 0)                                                                             \
  X(double, wDedObl12, "wDedObl12", 0)                                                                             \
  X(double, DeducObl, "DeducObl", 0)                                                                               \
  X(double, MxmObl11, "MxmObl11", 0)                                                                               \
  X(double, MxmObl12, "MxmObl12", 0)                                                                               \
  X(double, wDed, "wDed", 0)                                                                                       \
  X(double, wDed11, "wDed11", 0)                                                                                   \
  X(double, wDed12, "wDed12", 0)                                                                                   \
  X(double, wPrcExn, "wPrcExn", 0)                                                                                 \
  X(double, wPrcExn11, "wPrcExn11", 0)                                                                             \
  X(double, wPrcExn12, "wPrcExn12", 0)                                                                             \
  X(double, SalExcento, "SalExcento", 0)                                                                           \
  X(double, PrfTopeExn, "PrfTopeExn", 0) /* RetTopeExn as used, in UVT */                                          \
  X(double, TopeExnPesos, "RetTopeExn", 0) /* the cap of the exempt income, currency */                            \
  X(double, TopDedPesos, "TopDed", 0) /* the legal cap of the contributions, currency */                           \
  X(double, wDedsld, "wDedsld", 0)                                                                                 \
  X(double, wDedsldEMV, "wDedsldEMV", 0)                                                                           \
  X(double, DedSld, "DedSld", 0)                                                                                   \
  X(double, DedViv, "DedViv", 0)                                                                                   \
  X(double, DedDep, "DedDep", 0)                                                                                   \
  X(double, wVivieda, "wVivieda", 0)                                                                               \
  /* --- Tax table -------------------------------------------------------------- */                               \
  X(double, wBaseconvertir, "wBaseconvertir", 0)                                                                   \
  X(double, BaseTabla, "BaseTabla", 0)                                                                             \
  X(std::int32_t, w_TImp, "w_TImp", 0)                                                                             \
  X(double, Impuesto, "Impuesto", 0)                                                                               \
  X(double, TasaMarginal, "TasaMarginal", 0)                                                                       \
  X(double, DescuentoUVT, "DescuentoUVT", 0)                                                                       \
  X(double, AdicionUVT, "AdicionUVT", 0)                                                                           \
  X(double, Tarifa, "Tarifa", 0)                                                                                   \
  /* --- Printed texts (formatted with their pictures, read back later) ------ */                                  \
  X(std::string, RPT_RFTE_ANT, "RPT:RFTE_ANT", Spaces(7)) /* "n7.2" */                                             \
  X(std::string, RPT_BASEDEV, "RPT:BASEDEV", Spaces(14)) /* "n-14.2b" */                                           \
  X(std::string, RPT_SALARIO, "RPT:SALARIO", Spaces(13)) /* "n13.2" */                                             \
  X(std::string, RPT_BASEDED, "RPT:BASEDED", Spaces(14)) /* "n-14.2b" */                                           \
  X(std::string, RPT_DED_OBL, "RPT:DED_OBL", Spaces(12)) /* "n12" */                                               \
  X(std::string, RPT_VAR_VIV, "RPT:VAR_VIV", Spaces(12)) /* "n12" */                                               \
  X(std::string, RPT_VAR_SAL, "RPT:VAR_SAL", Spaces(12)) /* "n12" */                                               \
  X(std::string, RPT_VAR_DEP, "RPT:VAR_DEP", Spaces(12)) /* "n12" */                                               \
  X(std::string, RPT_BASESAL, "RPT:BASESAL", Spaces(14)) /* "n-14.2b" */                                           \
  X(std::string, RPT_DED_SAL, "RPT:DED_SAL", Spaces(11) + "0") /* "n12" */                                         \
  X(std::string, RPT_SLR_EXN, "RPT:SLR_EXN", Spaces(13)) /* "n13.2" */                                             \
  X(std::string, RPT_BASE_GRAV, "RPT:BASE_GRAV", Spaces(15)) /* "n15" */                                           \
  X(std::string, RPT_BASE, "RPT:BASE", Spaces(14)) /* "n-14.2b" */                                                 \
  X(std::string, RPT_DENOM_1, "RPT:DENOM_1", Spaces(7)) /* "n7.2" */                                               \
  X(std::string, RPT_DENOM_2, "RPT:DENOM_2", Spaces(7)) /* "n7.2" */                                               \
  X(std::string, RPT_DENOM_3, "RPT:DENOM_3", Spaces(3) + "0.00") /* "n7.2" */                                      \
  X(std::string, RPT_TOT_DED, "RPT:TOT_DED", Spaces(11) + "0") /* "n12": total of deductible worker variables */   \
  X(std::string, LOC_BASEEXENTO, "LOC:BASEEXENTO", Spaces(14) + "0") /* "n15": base of the exempt income */        \
  /* Policy values; the caps in UVT are amounts of a year. */                                                      \
  X(std::string, RetAgrupAFC, "RetAgrupAFC", Spaces(4)) /* grouping of voluntary pension and AFC */                \
  X(double, RetTopeAFCPct, "RetTopeAFCPct", 0) /* voluntary contributions: at most this % of income */             \
  X(double, RetTopeAFCUVT, "RetTopeAFCUVT", 0) /* ... and at most these UVT a year */                              \
  X(double, RetTopeExnUVT, "RetTopeExnUVT", 0) /* the 25 % exempt income: at most these UVT a year */              \
  X(double, RetTopeGlobalPct, "RetTopeGlobalPct", 0) /* deductions and exempt income: at most this % */            \
  X(double, RetTopeGlobalUVT, "RetTopeGlobalUVT", 0) /* ... and at most these UVT a year */                        \
  X(std::string, RetAgrupAVC, "RetAgrupAVC", Spaces(4)) /* grouping of the voluntary contributions (AVC) */        \
  X(double, RetTopeAVCPct, "RetTopeAVCPct", 0) /* AVC: at most this % of the labour income */                      \
  X(double, RetTopeAVCUVT, "RetTopeAVCUVT", 0) /* ... and at most these UVT a year */                              \
  /* Figures of the employee, in the unit of the income at their step. */                                          \
  X(double, wDedAFC, "wDedAFC", 0) /* voluntary pension and AFC, capped, then within the global limit */           \
  X(double, MesesServicio, "MesesServicio", 0) /* 360-day months of service in the window (modes "F", "FM") */     \
  X(double, TopeAFCPct, "TopeAFCPct", 0) /* the percentage cap of the voluntary contributions, currency */         \
  X(double, TopeAFCUVT, "TopeAFCUVT", 0) /* their UVT cap, currency */                                             \
  X(double, TopeExnUVT, "TopeExnUVT", 0) /* the UVT cap of the 25 % exempt income, currency */                     \
  X(double, BaseTopeGlobal, "BaseTopeGlobal", 0) /* income less mandatory contributions and mandatory health */    \
  X(double, TopeGlobal, "TopeGlobal", 0) /* the lesser of the percentage and the UVT limit, currency */            \
  X(double, ExcesoGlobal, "ExcesoGlobal", 0) /* what the deductions and exempt income passed the limit by */       \
  X(double, wDedAVC, "wDedAVC", 0) /* AVC, capped: non-taxable income outside the global limit */                  \
  X(double, TopeAVCPct, "TopeAVCPct", 0) /* the percentage cap of the AVC, currency */                             \
  X(double, TopeAVCUVT, "TopeAVCUVT", 0) /* their UVT cap, currency */                                             \

#define SRFSN_WORKING_FIELDS(X) SRFSN_RUN_FIELDS(X) SRFSN_CARRIED_FIELDS(X) SRFSN_EMPLOYEE_FIELDS(X)
// clang-format on

#define SRFSN_WORKING_MEMBER(type, member, name, init) type member = init;
struct RunValues {
  SRFSN_RUN_FIELDS(SRFSN_WORKING_MEMBER)
};
struct CarriedValues {
  SRFSN_CARRIED_FIELDS(SRFSN_WORKING_MEMBER)
};
struct EmployeeValues {
  SRFSN_EMPLOYEE_FIELDS(SRFSN_WORKING_MEMBER)
};
#undef SRFSN_WORKING_MEMBER

struct Working : RunValues, CarriedValues, EmployeeValues {};

// A new employee: the employee's part of the block constructed anew; the
// run's values and what the employee before left to this one stay.
void StartEmployee(Working& w);

// One id per variable of the block, in the order of the list.
#define SRFSN_WORKING_ID(type, member, name, init) member,
enum class Field : std::uint16_t { SRFSN_WORKING_FIELDS(SRFSN_WORKING_ID) };
#undef SRFSN_WORKING_ID
#define SRFSN_WORKING_ONE(type, member, name, init) +1
inline constexpr std::size_t kFieldCount = 0 SRFSN_WORKING_FIELDS(SRFSN_WORKING_ONE);
#undef SRFSN_WORKING_ONE

// The member name of a field ("LOC_BASEVLR") and the name the trace and the
// figure checks give it ("LOC:BASEVLR").
std::string_view FieldMember(Field f);
std::string_view FieldName(Field f);
// The field's value when it is a REAL; none for texts and whole numbers.
const double* RealField(const Working& w, Field f);
// Whether the field holds the same value in both blocks, and its value as
// text (for a report of what changed).
bool SameField(const Working& a, const Working& b, Field f);
std::string FieldText(const Working& w, Field f);

// The pictures of the printed texts, named once.
namespace pic {
inline constexpr const char* kPercent = "n7.2";    // RPT_RFTE_*, RPT_DENOM_*
inline constexpr const char* kWindow = "n-14.2b";  // RPT_BASEDEV, BASEDED, BASESAL, BASE
inline constexpr const char* kIncome = "n13.2";    // RPT_SALARIO, RPT_SLR_EXN
inline constexpr const char* kWhole12 = "n12";     // RPT_DED_OBL, VAR_*, DED_SAL, TOT_DED
inline constexpr const char* kWhole15 = "n15";     // RPT_BASE_GRAV, LOC_BASEEXENTO
}  // namespace pic

}  // namespace srfsn
