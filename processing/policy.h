// Policy values: the 58 reads of the run, through VARCPTGEN, each with its
// key, default, conversion, context, fifth argument and fixed default, all
// driven by one table (policy.cc), and the values of the law in force since
// 2023, read only when a run asks for that law.  A value lands in its
// working variable and stays until the next read of the same key.
#pragma once

#include <string_view>

#include "processing/run.h"

namespace srfsn {

enum class Policy : int {
  // Read once per run.
  RetDebug,
  RetDebugEmp,
  RetSemBas,
  RetSemPen,
  RetSemPm1Ps1,
  RetSemPm1Ps2,
  RetSemPm1Ps3,
  RetSemDenB,
  RetDen1Prop,
  RetSemDenP,
  RetSemDenS,
  RetNoVerExc,
  RetAgTik,
  RetAgrupa_2,
  RetAgrupa_Int,
  RetSemDenD,
  // Read for each employee by the driver.
  RetSinActEMP,
  RetSemPm1Ps4,
  RettopProc1,
  RetSemNPorc,
  RetTipAu,
  RteAgrup_Cpt_Au,
  RetFechaCorte,
  RetSinDivDen,
  RteBaseMes,
  RetVlrUVT,
  RteTopDias,
  Prf_TipCld,
  TopDed,
  PRF_Vrb_Dep,
  // Read by the steps of the employee's computation.
  RetTipDivTik,
  RetDivTik,
  RetAgBaseTik,
  RetFactPres,
  RetSalTopeBas,
  RetNSalTopeBas,
  RetTopTik,
  RetSalTopeTik,
  RetNSalTopeTik,
  RetTopeDedObl,
  PrfAgr_Ded_Sl,
  Prf_TipExe,
  RetExcAnt,
  PrfAgrup_Cpt_Sl,
  Prf_VaribSldObl,
  Prf_Fechaini,
  Prf_Fechafin,
  Prf_NoVerAnt,
  Prf_SldVlrCero,
  Prf_VerPerAct,
  Prf_FechafinN,
  TopSalud,
  RetAgrupBaseViv,
  RetTopViv,
  TopDepend,
  PorcDep,
  Ret_DenDep,
  RetTopeExn,
  // The law in force since 2023, read only when the run asks for it: the
  // switch once per run, after the run's other values, and the caps and
  // grouping by the steps that apply them.
  RetLeyVigente,
  RetAgrupAFC,
  RetTopeAFCPct,
  RetTopeAFCUVT,
  RetTopeExnUVT,
  RetTopeGlobalPct,
  RetTopeGlobalUVT,
  // Voluntary contributions to the mandatory fund's individual account:
  // non-taxable income with caps of their own.
  RetAgrupAVC,
  RetTopeAVCPct,
  RetTopeAVCUVT,
  kCount
};

// Reads one key into its working variable.
void ReadPolicy(Run& r, Policy key);
// Reads the keys from first to last, both included, in table order.
void ReadPolicies(Run& r, Policy first, Policy last);

// The key text of an entry ("Prf:TipCld", ...).
std::string_view PolicyKey(Policy key);

// "RetLeyVigente" is "2277": the rules of the law in force since 2023 apply.
bool Law2277InForce(const Run& r);

// Writes the policy context code, cut or padded to 4 characters, into
// positions 6 to 9 of GLO:TAB_C.
void WriteContextIntoTabC(Run& r);

}  // namespace srfsn
