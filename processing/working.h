// The working block of one run: every variable that the steps of the
// computation read and write.
//
// One block belongs to one call of the entry procedure.  Numbers start at 0
// and fixed-width texts at spaces; values carry over from one employee to
// the next unless a step sets them again.
//
// Naming keeps the system's own names: "LOC:F_FIN" is LOC_F_FIN, "Prf:TipCld"
// is Prf_TipCld.  Members named RPT_* and LOC_BASEEXENTO are printed texts:
// the number formatted with its picture, read back by later steps; every
// other number is a raw value.  Fixed-width texts are held padded to their
// width; zero-terminated texts are held as they are.
#pragma once

#include <cstdint>
#include <string>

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

struct Working {
  // --- Run control -------------------------------------------------------
  std::uint8_t trace = 0;          // trace switch: on when not 0
  std::string RetDebugEmp;         // zero-terminated, at most 20: only this employee is traced
  std::int32_t validation = 0;     // 1 when the run validation failed
  ErrMark ERR = ErrMark::None;     // error mark of the employee's computation
  std::int32_t EmpCalculados = 0;  // employees computed and reported
  std::string prf_selection;       // SQL text of the parameters row
  std::string emp_selection;       // SQL text of the employee selection

  // --- Period and employee ------------------------------------------------
  std::int32_t LOC_F_INI = 0;           // first day of the period
  std::int32_t LOC_F_FIN = 0;           // last day of the period
  double F_I = 0;                       // first day of the employee's averaging window
  std::int32_t LOC_DIASLAB = 0;         // days of service, 360-day calendar
  double LOC_INGBRUTOS = 0;             // gross income
  std::uint8_t LOC_MOVDEN = 0;          // hired after the period start
  std::uint8_t LOC_MOVDENSAL = 0;       // health window start moved to the hire date
  std::string LOC_APENMB = Spaces(30);  // surnames and name, text 30
  std::string LOC_PROCEDIMTO;           // procedure before the run
  std::string LOC_PROCEDIMTO2;          // procedure shown as the new one

  // --- Policy values: read once per run -----------------------------------
  std::string RetSemBas = Spaces(4);      // grouping of the income base
  std::string RetSemPen = Spaces(4);      // grouping of pension and AFC
  std::string RetSemPm1Ps1 = Spaces(1);   // "I": integral salary reduced
  std::string RetSemPm1Ps2 = Spaces(1);   // "E": the employee's own benefit factor
  std::string RetSemPm1Ps3 = Spaces(1);   // "A": divisors reduced for absences
  std::int32_t PrfDenomina_1 = 0;         // base divisor in months
  std::string PrfDen1Prop = Spaces(4);    // proportional-divisor mode
  std::int32_t PrfDenomina_2 = 0;         // divisor 2
  std::int32_t PrfDenomina_3 = 0;         // divisor 3 (mandatory health)
  std::string RetNoVerExc = Spaces(1);    // read only
  std::string RetAgTik = Spaces(4);       // grouping of the bonus
  std::string RetAgrupa_2 = Spaces(4);    // grouping of the second income base
  std::string RetAgrupa_Int = Spaces(4);  // grouping of interest income
  std::int32_t PrfDenomina_4 = 0;         // divisor 4 (worker variables)

  // --- Policy values: read for each employee ------------------------------
  std::string RetSinActEMP = Spaces(1);     // "S": no update, "V": show only
  std::string RetSemPm1Ps4 = Spaces(1);     // rule for procedure 1
  std::int32_t RettopProc1 = 0;             // days of service needed under rule "A"
  std::string RetSemNPorc = Spaces(4);      // read only
  std::string RetTipAu = Spaces(4);         // absence type
  std::string RteAgrup_Cpt_Au = Spaces(4);  // grouping of the absence concepts
  std::int32_t PrfFechaCorte = 0;           // cut-off date (day number)
  std::string RetSinDivDen = Spaces(1);     // "S": divisors not split at the cut-off
  std::string RteBaseMes;                   // zero-terminated, at most 4: conversion mode
  double RetVlrUVT = 0;                     // value of one UVT in currency
  std::int32_t RteTopDias = 0;              // minimum days of service
  std::string Prf_TipCld = Spaces(1);       // "J": 365-day calendar
  double TopDed = 0;                        // legal cap of the contributions, UVT then currency
  std::int16_t PRF_Vrb_Dep = 0;             // worker variable of dependents

  // --- Policy values: read by the steps -----------------------------------
  std::string RetTipDivTik = Spaces(5);
  double RetDivTik = 0;
  std::string RetAgBaseTik = Spaces(4);
  std::string RetFactPres = Spaces(5);
  std::string RetSalTopeBas = Spaces(20);
  double RetNSalTopeBas = 0;
  double RetTopTik = 0;
  std::string RetSalTopeTik = Spaces(20);
  double RetNSalTopeTik = 0;
  std::string RetTopeDedObl = Spaces(1);
  std::string PrfAgr_Ded_Sl = Spaces(4);
  std::string Prf_TipExe = Spaces(15);
  double PrfRetExcAnt = 0;
  std::string PrfAgrup_Cpt_Sl = Spaces(4);
  std::string Prf_VaribSldObl = Spaces(35);
  std::int32_t Prf_Fechaini = 0;
  std::int32_t Prf_Fechafin = 0;
  std::string Prf_NoVerAnt = Spaces(5);
  std::string Prf_SldVlrCero = Spaces(5);
  std::string Prf_VerPerAct = Spaces(4);
  double TopSalud = 0;
  std::string RetAgrupBaseViv = Spaces(4);
  double PrfTopViv = 0;
  double TopDepend = 0;
  double PorcDep = 0;
  std::string Ret_DenDep = Spaces(4);
  double RetTopeExn = 0;

  // --- Procedure rules ------------------------------------------------------
  std::string RetSinActEMPOrg = Spaces(4);  // "RetSinActEMP" as read

  // --- Divisors -------------------------------------------------------------
  double Denom_1 = 0;               // income
  double Denom_2 = 0;               // deductions
  double Denom_3 = 0;               // mandatory health
  double Denom_4 = 0;               // worker variables
  double Denom11 = 0, Denom12 = 0;  // Denom_1 split at the cut-off
  double Denom21 = 0, Denom22 = 0;  // cut-off split of the deductions
  double Denombase11 = 0, Denombase21 = 0;
  std::int32_t DIASDEN1 = 0, DIASDEN2 = 0, DIASDEN3 = 0, DIASDEN4 = 0;  // day bases
  double DENOMG = 0;      // divisor handed to and returned by PROPDENO_
  double FechaFinal = 0;  // end date handed to PROPDENO_
  double DIAS = 0;        // last day count
  double Meses = 0;
  std::int32_t DiaAus = 0;
  double wDiaAus = 0;
  std::int32_t moverden3 = 0;
  std::int32_t Prf_FechainiO = 0;
  std::uint8_t Denom3Own = 0;  // 1 once the health step has worked Denom_3 out for this employee

  // --- Income bases and deductions -----------------------------------------
  double LOC_BASEVLR = 0;
  double W_VLR11 = 0, W_VLR12 = 0, W_VLRAG2 = 0, W_VLRAGint = 0;
  std::int32_t SalIntegral = 0;
  double PorcPrest = 0;
  double wDedTIK = 0, DivisorTiket = 0, wBaseTIK = 0, TopBase = 0, TopTik = 0;
  double wDedObl = 0, wDedObl11 = 0, wDedObl12 = 0;
  double DeducObl = 0, MxmObl11 = 0, MxmObl12 = 0;
  double wDed = 0, wDed11 = 0, wDed12 = 0;
  double wPrcExn = 0, wPrcExn11 = 0, wPrcExn12 = 0;
  double SalExcento = 0, PrfTopeExn = 0;
  double wDedsld = 0, wDedsldEMV = 0;
  double DedSld = 0, DedViv = 0, DedDep = 0, wVivieda = 0;

  // --- Tax table --------------------------------------------------------------
  double wBaseconvertir = 0, BaseTabla = 0;
  std::int32_t w_TImp = 0;
  double Impuesto = 0, TasaMarginal = 0, DescuentoUVT = 0, AdicionUVT = 0, Tarifa = 0;

  // --- Printed texts (formatted with their pictures, read back later) ------
  std::string RPT_RFTE_ANT = Spaces(7);     // "n7.2"
  std::string RPT_RFTE_ACT = Spaces(7);     // "n7.2"
  std::string RPT_BASEDEV = Spaces(14);     // "n-14.2b"
  std::string RPT_SALARIO = Spaces(13);     // "n13.2"
  std::string RPT_BASEDED = Spaces(14);     // "n-14.2b"
  std::string RPT_DED_OBL = Spaces(12);     // "n12"
  std::string RPT_VAR_VIV = Spaces(12);     // "n12"
  std::string RPT_VAR_SAL = Spaces(12);     // "n12"
  std::string RPT_VAR_DEP = Spaces(12);     // "n12"
  std::string RPT_BASESAL = Spaces(14);     // "n-14.2b"
  std::string RPT_DED_SAL = Spaces(12);     // "n12"
  std::string RPT_SLR_EXN = Spaces(13);     // "n13.2"
  std::string RPT_BASE_GRAV = Spaces(15);   // "n15"
  std::string RPT_BASE = Spaces(14);        // "n-14.2b"
  std::string RPT_DENOM_1 = Spaces(7);      // "n7.2"
  std::string RPT_DENOM_2 = Spaces(7);      // "n7.2"
  std::string RPT_DENOM_3 = Spaces(7);      // "n7.2"
  std::string RPT_TOT_DED = Spaces(12);     // "n12": total of deductible worker variables
  std::string LOC_BASEEXENTO = Spaces(15);  // "n15": base of the exempt income

  // --- The law in force since 2023 (only when "RetLeyVigente" is "2277") ---
  // Policy values; the caps in UVT are amounts of a year.
  std::string RetLeyVigente = Spaces(4);  // "2277": the rules of that law apply
  std::string RetAgrupAFC = Spaces(4);    // grouping of voluntary pension and AFC
  double RetTopeAFCPct = 0;               // voluntary contributions: at most this % of income
  double RetTopeAFCUVT = 0;               // ... and at most these UVT a year
  double RetTopeExnUVT = 0;               // the 25 % exempt income: at most these UVT a year
  double RetTopeGlobalPct = 0;            // deductions and exempt income: at most this %
  double RetTopeGlobalUVT = 0;            // ... and at most these UVT a year
  std::string RetAgrupAVC = Spaces(4);    // grouping of the voluntary contributions (AVC)
  double RetTopeAVCPct = 0;               // AVC: at most this % of the labour income
  double RetTopeAVCUVT = 0;               // ... and at most these UVT a year
  // Figures of the employee, in the unit of the income at their step.
  double wDedAFC = 0;         // voluntary pension and AFC, capped, then within the global limit
  double MesesServicio = 0;   // 360-day months of service in the window (modes "F", "FM")
  double TopeAFCPct = 0;      // the percentage cap of the voluntary contributions, currency
  double TopeAFCUVT = 0;      // their UVT cap, currency
  double TopeExnUVT = 0;      // the UVT cap of the 25 % exempt income, currency
  double BaseTopeGlobal = 0;  // income less mandatory contributions and mandatory health
  double TopeGlobal = 0;      // the lesser of the percentage and the UVT limit, currency
  double ExcesoGlobal = 0;    // what the deductions and exempt income passed the limit by
  double wDedAVC = 0;         // AVC, capped: non-taxable income outside the global limit
  double TopeAVCPct = 0;      // the percentage cap of the AVC, currency
  double TopeAVCUVT = 0;      // their UVT cap, currency
};

// The pictures of the printed texts, named once.
namespace pic {
inline constexpr const char* kPercent = "n7.2";    // RPT_RFTE_*, RPT_DENOM_*
inline constexpr const char* kWindow = "n-14.2b";  // RPT_BASEDEV, BASEDED, BASESAL, BASE
inline constexpr const char* kIncome = "n13.2";    // RPT_SALARIO, RPT_SLR_EXN
inline constexpr const char* kWhole12 = "n12";     // RPT_DED_OBL, VAR_*, DED_SAL, TOT_DED
inline constexpr const char* kWhole15 = "n15";     // RPT_BASE_GRAV, LOC_BASEEXENTO
}  // namespace pic

}  // namespace srfsn
