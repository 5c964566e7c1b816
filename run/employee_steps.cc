// The table of the employee's steps (processing/step_table.h): the rows
// in the order they run, each with what it reads and what it sets.  Here,
// above the folders of the steps, every step is known; processing/ runs the
// rows without knowing the steps.
#include <array>
#include <span>

#include "bases/bases.h"
#include "bases/law_2277.h"
#include "divisors/divisors.h"
#include "processing/step_table.h"
#include "processing/steps.h"
#include "tax/tax.h"

namespace srfsn {

namespace {

using enum Field;

// calculaDenominadores: the divisors of the window, proportional to the service, reduced for
// absences, split at the cut-off.
constexpr Field kcalculaDenominadoresReads[] = {
    PrfDenomina_1,   PrfDenomina_2, PrfDenomina_3, PrfDenomina_4, LOC_F_INI,    LOC_F_FIN,
    Prf_TipCld,      PrfDen1Prop,   Denom_3,       PrfFechaCorte, RetSinDivDen, RetSemPm1Ps3,
    RteAgrup_Cpt_Au, trace,         F_I,           DIAS,          Denom11,      Denom12,
    Denom21,         Denom22,       Denombase11,   Denombase21,   RetTipAu};
constexpr Field kcalculaDenominadoresSets[] = {
    Denom_1,     Denom_2,     Denom_4,    Denom11,  Denom12, Denom21,     Denom22,    DIASDEN1,
    DIASDEN2,    DIASDEN4,    LOC_MOVDEN, F_I,      DENOMG,  FechaFinal,  DIAS,       Meses,
    Denombase11, Denombase21, DiaAus,     RetTipAu, wDiaAus, RPT_DENOM_1, RPT_DENOM_2};

// BaseAcumulada: accrued income.
constexpr Field kBaseAcumuladaReads[] = {RetSemBas,    RetAgrupa_2,  RetAgrupa_Int, LOC_F_FIN,
                                         LOC_DIASLAB,  F_I,          Denom_1,       Denom11,
                                         Denom12,      RteBaseMes,   PrfFechaCorte, RetSemPm1Ps1,
                                         RetSemPm1Ps2, RetLeyVigente};
constexpr Field kBaseAcumuladaSets[] = {LOC_BASEVLR, LOC_INGBRUTOS, W_VLR11,
                                        W_VLR12,     W_VLRAG2,      W_VLRAGint,
                                        PorcPrest,   RPT_BASEDEV,   SalIntegral};

// calculaTIKE: bonus that may come out of the income.
constexpr Field kcalculaTIKEReads[] = {RetAgTik, LOC_F_FIN, F_I,       Denom_1,
                                       Denom_2,  Denom_3,   RetVlrUVT, wBaseTIK};
constexpr Field kcalculaTIKESets[] = {wDedTIK,        DivisorTiket, wBaseTIK,       RetDivTik,
                                      RetNSalTopeBas, RetTopTik,    RetNSalTopeTik, TopBase,
                                      TopTik,         RetTipDivTik, RetAgBaseTik,   RetSalTopeBas,
                                      RetSalTopeTik,  RetFactPres,  PorcPrest};

// RestaTIKE: the bonus out of the income; no income left: ERR 1 (its figures are checked in the
// name of calculaTIKE, as the trace names them).
constexpr Field kRestaTIKEReads[] = {wDedTIK, DivisorTiket, LOC_BASEVLR, RteBaseMes};
constexpr Field kRestaTIKESets[] = {wDedTIK, LOC_BASEVLR, LOC_INGBRUTOS, RPT_BASEDEV};

// calculaDeducObl: pension and AFC contributions.
constexpr Field kcalculaDeducOblReads[] = {RetSemPen, LOC_F_FIN, F_I,        Denom_2,
                                           Denom21,   Denom22,   RteBaseMes, PrfFechaCorte};
constexpr Field kcalculaDeducOblSets[] = {wDedObl, wDedObl11, wDedObl12, RPT_BASEDED};

// DeducOblSinTope: under the 2023 law they come off in full.
constexpr Field kDeducOblSinTopeReads[] = {wDedObl};
constexpr std::span<const Field> kDeducOblSinTopeSets;

// TopeMaximoDeducObl: their percentage cap.
constexpr Field kTopeMaximoDeducOblReads[] = {LOC_BASEVLR, W_VLR11,   W_VLR12,  PrfFechaCorte,
                                              wDedObl,     wDedObl11, wDedObl12};
constexpr Field kTopeMaximoDeducOblSets[] = {DeducObl,  MxmObl11,  MxmObl12,     wDedObl,
                                             wDedObl11, wDedObl12, RetTopeDedObl};

// TopeLegDeducciones: their legal cap in UVT.
constexpr Field kTopeLegDeduccionesReads[] = {TopDed, RetVlrUVT, RteBaseMes, wDedObl};
constexpr Field kTopeLegDeduccionesSets[] = {TopDedPesos, wDedObl, TopDed};

// calculaDeduc: health contributions by grouping (trace only).
constexpr Field kcalculaDeducReads[] = {LOC_F_FIN, F_I,        Denom_2,      Denom21,
                                        Denom22,   RteBaseMes, PrfFechaCorte};
constexpr Field kcalculaDeducSets[] = {wDed, wDed11, wDed12, PrfAgr_Ded_Sl};

// VerPorcExc: exempt share.
constexpr Field kVerPorcExcReads[] = {PrfFechaCorte};
constexpr Field kVerPorcExcSets[] = {wPrcExn, wPrcExn11, wPrcExn12, Prf_TipExe, PrfRetExcAnt};

// CONVERTIDO A MES: modes S and FA: the income and the contributions monthly.
constexpr Field kConvierteMesReads[] = {RteBaseMes, LOC_BASEVLR, wDedObl, Denom_1, Denom_2};
constexpr Field kConvierteMesSets[] = {LOC_BASEVLR, wDedObl};

// calculaAportesVoluntarios: voluntary pension and AFC, capped.
constexpr Field kcalculaAportesVoluntariosReads[] = {LOC_F_FIN,   F_I,       Denom_2,    RteBaseMes,
                                                     LOC_BASEVLR, RetVlrUVT, RPT_BASEDED};
constexpr Field kcalculaAportesVoluntariosSets[] = {wDedAFC,       TopeAFCPct,  TopeAFCUVT,
                                                    MesesServicio, RetAgrupAFC, RetTopeAFCPct,
                                                    RetTopeAFCUVT, RPT_BASEDED};

// calculaAportesAVC: voluntary contributions to the mandatory fund (AVC), capped.
constexpr Field kcalculaAportesAVCReads[] = {LOC_F_FIN,   F_I,       Denom_2,    RteBaseMes,
                                             LOC_BASEVLR, RetVlrUVT, RPT_BASEDED};
constexpr Field kcalculaAportesAVCSets[] = {wDedAVC,       TopeAVCPct,  TopeAVCUVT,
                                            MesesServicio, RetAgrupAVC, RetTopeAVCPct,
                                            RetTopeAVCUVT, RPT_BASEDED};

// DED_SAL: mandatory health and the employee variable.
constexpr Field kDED_SALReads[] = {
    F_I,     LOC_F_FIN,    Prf_TipCld, PrfDenomina_1, PrfDenomina_3, PrfDen1Prop,     Denom_1,
    Denom_2, DiaAus,       LOC_MOVDEN, RteBaseMes,    RetSinActEMP,  RetSinActEMPOrg, Denom_3,
    DIAS,    LOC_MOVDENSAL};
constexpr Field kDED_SALSets[] = {
    wDedsld,      Denom_3,      DIASDEN3,      moverden3,       DENOMG,        FechaFinal,
    DIAS,         F_I,          wDedsldEMV,    Prf_VaribSldObl, Prf_NoVerAnt,  Prf_SldVlrCero,
    Prf_Fechaini, Prf_Fechafin, Prf_VerPerAct, Prf_FechainiO,   LOC_MOVDENSAL, PrfAgrup_Cpt_Sl,
    RPT_BASESAL,  RPT_DENOM_3,  Denom3Own};

// TotalSaludObligatoria: its report text.
constexpr Field kTotalSaludObligatoriaReads[] = {wDedsld, RPT_BASESAL, Prf_TipExe};
constexpr Field kTotalSaludObligatoriaSets[] = {RPT_DED_SAL};

// VAR_TRAB: deductible worker variables.
constexpr Field kVAR_TRABReads[] = {PRF_Vrb_Dep, RteBaseMes,    Denom_1,   Denom_2,
                                    Denom_3,     Denom_4,       Denom3Own, F_I,
                                    LOC_F_FIN,   LOC_INGBRUTOS, RetVlrUVT};
constexpr Field kVAR_TRABSets[] = {DedSld,        DedViv,          DedDep,    TopSalud,
                                   PrfTopViv,     TopDepend,       PorcDep,   wVivieda,
                                   LOC_INGBRUTOS, RetAgrupBaseViv, Ret_DenDep};

// TotalDeducible: their report texts (their total checked in the name of VAR_TRAB).
constexpr Field kTotalDeducibleReads[] = {DedSld, DedViv, DedDep};
constexpr Field kTotalDeducibleSets[] = {RPT_VAR_VIV, RPT_VAR_SAL, RPT_VAR_DEP, RPT_TOT_DED};

// Base Calcular Exento: base of the exempt income.
constexpr Field kBaseCalcularExentoReads[] = {RetLeyVigente, Prf_TipExe, LOC_BASEVLR, wDedObl,
                                              DedViv,        DedSld,     DedDep,      wDedsld,
                                              wDedAFC,       wDedAVC};
constexpr Field kBaseCalcularExentoSets[] = {LOC_BASEEXENTO};

// CalculaSalExc: exempt income, capped.
constexpr Field kCalculaSalExcReads[] = {LOC_BASEEXENTO, wPrcExn,       RetVlrUVT, RteBaseMes,
                                         Denom_1,        RetLeyVigente, F_I,       LOC_F_FIN};
constexpr Field kCalculaSalExcSets[] = {SalExcento, TopeExnPesos,  PrfTopeExn,   RetTopeExn,
                                        TopeExnUVT, RetTopeExnUVT, MesesServicio};

// SalExcentoCalculado: the exempt income as it stands (trace only).
constexpr Field kSalExcentoCalculadoReads[] = {RteBaseMes, SalExcento, LOC_BASEVLR,
                                               wDedObl,    wDed,       Denom_1};
constexpr std::span<const Field> kSalExcentoCalculadoSets;

// TopeGlobalDeducciones: the global limit of deductions and exempt income.
constexpr Field kTopeGlobalDeduccionesReads[] = {
    LOC_BASEVLR, wDedObl,   wDedsld,    wDedAVC, MesesServicio, RetVlrUVT, RteBaseMes,
    F_I,         LOC_F_FIN, SalExcento, wDedAFC, DedDep,        DedSld,    DedViv};
constexpr Field kTopeGlobalDeduccionesSets[] = {
    SalExcento, wDedAFC,      DedDep,           DedSld,           DedViv,       BaseTopeGlobal,
    TopeGlobal, ExcesoGlobal, RetTopeGlobalPct, RetTopeGlobalUVT, MesesServicio};

// Base Gravable: report texts and the taxable base from the rounded texts.
constexpr Field kBaseGravableReads[] = {
    RetLeyVigente, RteBaseMes, LOC_BASEVLR, wDedObl, wDedAFC,     wDedAVC,     SalExcento, DedViv,
    DedSld,        DedDep,     RPT_DED_SAL, Denom_1, RPT_VAR_VIV, RPT_VAR_SAL, RPT_VAR_DEP};
constexpr Field kBaseGravableSets[] = {RPT_SALARIO, RPT_DED_OBL, RPT_SLR_EXN,
                                       RPT_VAR_VIV, RPT_VAR_SAL, RPT_VAR_DEP,
                                       RPT_DED_SAL, RPT_TOT_DED, RPT_BASE_GRAV};

// Ubica_RFT: tax table and the new percentage.
constexpr Field kUbica_RFTReads[] = {RPT_BASE_GRAV, RetVlrUVT};
constexpr Field kUbica_RFTSets[] = {wBaseconvertir, BaseTabla,    w_TImp,     Impuesto,
                                    TasaMarginal,   DescuentoUVT, AdicionUVT, Tarifa,
                                    RPT_RFTE_ANT,   RPT_RFTE_ACT, RPT_BASE};

constexpr std::array kSteps = {
    EmployeeStep{"calculaDenominadores", calculaDenominadores, StepLaw::Any,
                 kcalculaDenominadoresReads, kcalculaDenominadoresSets},
    EmployeeStep{"BaseAcumulada", BaseAcumulada, StepLaw::Any, kBaseAcumuladaReads,
                 kBaseAcumuladaSets},
    EmployeeStep{"calculaTIKE", calculaTIKE, StepLaw::Any, kcalculaTIKEReads, kcalculaTIKESets},
    EmployeeStep{"RestaTIKE", RestaTIKE, StepLaw::Any, kRestaTIKEReads, kRestaTIKESets},
    EmployeeStep{"calculaDeducObl", calculaDeducObl, StepLaw::Any, kcalculaDeducOblReads,
                 kcalculaDeducOblSets},
    EmployeeStep{"DeducOblSinTope", DeducOblSinTope, StepLaw::Law2277, kDeducOblSinTopeReads,
                 kDeducOblSinTopeSets},
    EmployeeStep{"TopeMaximoDeducObl", TopeMaximoDeducObl, StepLaw::Before2023,
                 kTopeMaximoDeducOblReads, kTopeMaximoDeducOblSets},
    EmployeeStep{"TopeLegDeducciones", TopeLegDeducciones, StepLaw::Before2023,
                 kTopeLegDeduccionesReads, kTopeLegDeduccionesSets},
    EmployeeStep{"calculaDeduc", calculaDeduc, StepLaw::Any, kcalculaDeducReads, kcalculaDeducSets},
    EmployeeStep{"VerPorcExc", VerPorcExc, StepLaw::Any, kVerPorcExcReads, kVerPorcExcSets},
    EmployeeStep{"CONVERTIDO A MES", ConvierteMes, StepLaw::Any, kConvierteMesReads,
                 kConvierteMesSets},
    EmployeeStep{"calculaAportesVoluntarios", calculaAportesVoluntarios, StepLaw::Law2277,
                 kcalculaAportesVoluntariosReads, kcalculaAportesVoluntariosSets},
    EmployeeStep{"calculaAportesAVC", calculaAportesAVC, StepLaw::Law2277, kcalculaAportesAVCReads,
                 kcalculaAportesAVCSets},
    EmployeeStep{"DED_SAL", DED_SAL, StepLaw::Any, kDED_SALReads, kDED_SALSets},
    EmployeeStep{"TotalSaludObligatoria", TotalSaludObligatoria, StepLaw::Any,
                 kTotalSaludObligatoriaReads, kTotalSaludObligatoriaSets},
    EmployeeStep{"VAR_TRAB", VAR_TRAB, StepLaw::Any, kVAR_TRABReads, kVAR_TRABSets},
    EmployeeStep{"TotalDeducible", TotalDeducible, StepLaw::Any, kTotalDeducibleReads,
                 kTotalDeducibleSets},
    EmployeeStep{"Base Calcular Exento", BaseCalcularExento, StepLaw::Any, kBaseCalcularExentoReads,
                 kBaseCalcularExentoSets},
    EmployeeStep{"CalculaSalExc", CalculaSalExc, StepLaw::Any, kCalculaSalExcReads,
                 kCalculaSalExcSets},
    EmployeeStep{"SalExcentoCalculado", SalExcentoCalculado, StepLaw::Any,
                 kSalExcentoCalculadoReads, kSalExcentoCalculadoSets},
    EmployeeStep{"TopeGlobalDeducciones", TopeGlobalDeducciones, StepLaw::Law2277,
                 kTopeGlobalDeduccionesReads, kTopeGlobalDeduccionesSets},
    EmployeeStep{"Base Gravable", BaseGravable, StepLaw::Any, kBaseGravableReads,
                 kBaseGravableSets},
    EmployeeStep{"Ubica_RFT", Ubica_RFT, StepLaw::Any, kUbica_RFTReads, kUbica_RFTSets},
};

}  // namespace

std::span<const EmployeeStep> EmployeeSteps() {
  return kSteps;
}

}  // namespace srfsn
