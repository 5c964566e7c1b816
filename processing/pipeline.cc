// The taxable base of one employee: the steps of processing/step_table.h,
// run in the order of the table's rows (run/employee_steps.cc), each with
// what it reads and sets named there.  The steps of this file join the
// others: the bonus taken out of the income, the monthly conversion of modes
// "S" and "FA", the report texts, the base of the exempt income and the
// taxable base read back from the rounded texts.
//
// A step that cannot go on (ERR above 0) ends the employee's computation;
// so does a figure, read or computed, that the computation cannot hold
// (ERR 3): the REAL figures each step sets are checked when it ends.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/policy.h"
#include "processing/step_table.h"
#include "processing/steps.h"

namespace srfsn {

namespace {

bool Stopped(const Run& r) {
  return r.w.ERR != ErrMark::None || r.halted;
}

// The taxable base from the report texts, each read back with its picture,
// subtracted in decimal in the order of the report; none when a text or the
// difference is beyond the decimal range.
std::optional<host::Decimal> TaxableBase(const Working& w) {
  const std::pair<const std::string*, const char*> terms[] = {
      {&w.RPT_DED_OBL, pic::kWhole12}, {&w.RPT_SLR_EXN, pic::kIncome},
      {&w.RPT_VAR_VIV, pic::kWhole12}, {&w.RPT_VAR_SAL, pic::kWhole12},
      {&w.RPT_VAR_DEP, pic::kWhole12}, {&w.RPT_DED_SAL, pic::kWhole12}};
  std::optional<host::Decimal> base = host::ReadBackDecimal(w.RPT_SALARIO, pic::kIncome);
  for (const auto& [text, picture] : terms) {
    const std::optional<host::Decimal> term = host::ReadBackDecimal(*text, picture);
    if (!base || !term) return std::nullopt;
    base = base->Minus(*term);
  }
  return base;
}

// A report text replaced by its value divided by Denom_1, formatted again.
bool ToMonthly(Run& r, std::string& text, const char* picture, std::string_view name) {
  double monthly = 0;
  if (!GuardedDivide(r, host::Deformat(text, picture), r.w.Denom_1, "Denom_1", "CONVERTIDO A MES",
                     monthly) ||
      !CheckFigure(r, monthly, name, "CONVERTIDO A MES"))
    return false;
  text = host::Format(monthly, picture);
  return true;
}

}  // namespace

void RestaTIKE(Run& r) {
  Working& w = r.w;
  r.TraceAlways(" wDedTIK$ ", w.wDedTIK, " RteBaseMes ", w.RteBaseMes);
  if (ModeKeepsTotals(r)) {
    w.wDedTIK = w.wDedTIK * w.DivisorTiket;
    if (!CheckFigure(r, w.wDedTIK, "wDedTIK", "calculaTIKE")) return;
  }
  r.TraceAlways("DEVENGADOS AL FINAL ", w.LOC_BASEVLR, " wDedTIK$ ", w.wDedTIK, " DivisorTiket$ ",
                w.DivisorTiket);
  w.LOC_BASEVLR = w.LOC_BASEVLR - w.wDedTIK;
  if (!CheckFigure(r, w.LOC_BASEVLR, "LOC:BASEVLR", "calculaTIKE")) return;
  if (ModeKeepsTotals(r)) {
    w.RPT_BASEDEV = host::Format(w.LOC_BASEVLR, pic::kWindow);
    w.LOC_INGBRUTOS = w.LOC_BASEVLR;
  }
  r.TraceAlways("DEVENGADOS AL FINAL ", w.LOC_BASEVLR);
  if (!(w.LOC_BASEVLR > 0)) {
    w.ERR = ErrMark::NoAccruedIncome;
    r.TraceAlways("Empleado sin acumulado ", r.h.emp.EMPLEADO, " ", r.h.emp.Apellidos);
  }
}

// Under the law in force since 2023 the contributions of the grouping are
// the mandatory ones, and they come off in full.
void DeducOblSinTope(Run& r) {
  r.Trace(" Ley 2277 Deducciones Obligatorias sin tope ", r.w.wDedObl);
}

void ConvierteMes(Run& r) {
  Working& w = r.w;
  if (!ModeIs(r, "S") && !ModeIs(r, "FA")) return;
  if (!GuardedDivide(r, w.LOC_BASEVLR, w.Denom_1, "Denom_1", "CONVERTIDO A MES", w.LOC_BASEVLR))
    return;
  if (!GuardedDivide(r, w.wDedObl, w.Denom_2, "Denom_2", "CONVERTIDO A MES", w.wDedObl)) return;
  if (!CheckFigures(r, "CONVERTIDO A MES",
                    {{"LOC:BASEVLR", w.LOC_BASEVLR}, {"wDedObl", w.wDedObl}}))
    return;
  r.Trace(" CONVERTIDO A MES LOC:BASEVLR ", w.LOC_BASEVLR, " wDedObl$ ", w.wDedObl, " Denom_2$ ",
          w.Denom_2);
}

void TotalSaludObligatoria(Run& r) {
  Working& w = r.w;
  w.RPT_DED_SAL = host::Format(w.wDedsld, pic::kWhole12);
  r.Trace(" Total Deducible Salud obligatoria ", w.wDedsld, " base ", w.RPT_BASESAL, " Prf:TipExe ",
          w.Prf_TipExe);
}

void TotalDeducible(Run& r) {
  Working& w = r.w;
  w.RPT_VAR_VIV = host::Format(w.DedViv, pic::kWhole12);
  w.RPT_VAR_SAL = host::Format(w.DedSld, pic::kWhole12);
  w.RPT_VAR_DEP = host::Format(w.DedDep, pic::kWhole12);
  const double deducible = w.DedSld + w.DedViv + w.DedDep;
  if (!CheckFigure(r, deducible, "Total Deducible", "VAR_TRAB")) return;
  w.RPT_TOT_DED = host::Format(deducible, pic::kWhole12);
  r.Trace(" Total Deducible ", w.RPT_TOT_DED, " Salud ", w.DedSld, " Vivienda ", w.DedViv,
          " Dependiente ", w.DedDep);
}

// Base of the exempt income, in whole units.  Under the 2023 law it is the
// income net of every deduction, of the voluntary contributions and of the
// non-taxable AVC, whatever "Prf:TipExe" says.
void BaseCalcularExento(Run& r) {
  Working& w = r.w;
  if (Law2277InForce(r)) {
    const double base = w.LOC_BASEVLR - w.wDedObl - w.DedViv - w.DedSld - w.DedDep - w.wDedsld -
                        w.wDedAFC - w.wDedAVC;
    if (!CheckFigure(r, base, "LOC:BASEEXENTO", "Base Calcular Exento")) return;
    w.LOC_BASEEXENTO = host::Format(base, pic::kWhole15);
    r.Trace(" Base Calcular Exento ", w.LOC_BASEEXENTO, " Devengados ", w.LOC_BASEVLR,
            " Deducciones obligatoria ", w.wDedObl, " Salud ", w.DedSld, " Vivienda ", w.DedViv,
            " Dependiente ", w.DedDep, " Salud obligatoria ", w.wDedsld,
            " Aportes Voluntarios AFC ", w.wDedAFC, " No gravado AVC ", w.wDedAVC);
  } else if (host::Clip(w.Prf_TipExe) == "A") {
    const double base = w.LOC_BASEVLR - w.wDedObl;
    if (!CheckFigure(r, base, "LOC:BASEEXENTO", "Base Calcular Exento")) return;
    w.LOC_BASEEXENTO = host::Format(base, pic::kWhole15);
    r.Trace(" Base Calcular Exento ", w.LOC_BASEEXENTO, " Devengados ", w.LOC_BASEVLR,
            " Deducciones obligatoria ", w.wDedObl);
  } else {
    const double base = w.LOC_BASEVLR - w.wDedObl - w.DedViv - w.DedSld - w.DedDep - w.wDedsld;
    if (!CheckFigure(r, base, "LOC:BASEEXENTO", "Base Calcular Exento")) return;
    w.LOC_BASEEXENTO = host::Format(base, pic::kWhole15);
    r.Trace(" Base Calcular Exento ", w.LOC_BASEEXENTO, " Devengados ", w.LOC_BASEVLR,
            " Deducciones obligatoria ", w.wDedObl, " Salud ", w.DedSld, " Vivienda ", w.DedViv,
            " Dependiente ", w.DedDep, " Salud obligatoria ", w.wDedsld);
  }
}

void SalExcentoCalculado(Run& r) {
  const Working& w = r.w;
  r.Trace(" RteBaseMes  ", w.RteBaseMes, " SalExcento$ ", w.SalExcento, " LOC:BASEVLR ",
          w.LOC_BASEVLR, " wDedObl$ ", w.wDedObl, " wDed$ ", w.wDed, " RteBaseMes ", w.RteBaseMes,
          " Denom_1$ ", w.Denom_1);
}

// The report texts and the taxable base from the rounded texts; modes "F"
// and "FM" turn the texts monthly.
void BaseGravable(Run& r) {
  Working& w = r.w;
  double deductions = w.wDedObl;
  if (Law2277InForce(r)) {
    // The columns show what the global limit allowed; the voluntary
    // contributions and the non-taxable AVC go with the mandatory ones.
    w.RPT_VAR_VIV = host::Format(w.DedViv, pic::kWhole12);
    w.RPT_VAR_SAL = host::Format(w.DedSld, pic::kWhole12);
    w.RPT_VAR_DEP = host::Format(w.DedDep, pic::kWhole12);
    w.RPT_TOT_DED = host::Format(w.DedSld + w.DedViv + w.DedDep, pic::kWhole12);
    deductions = w.wDedObl + w.wDedAFC + w.wDedAVC;
  }

  w.RPT_SALARIO = host::Format(w.LOC_BASEVLR, pic::kIncome);
  w.RPT_DED_OBL = host::Format(deductions, pic::kWhole12);
  w.RPT_SLR_EXN = host::Format(w.SalExcento, pic::kIncome);
  const std::optional<host::Decimal> taxable = TaxableBase(w);
  if (!taxable) {
    FigureOutOfRange(r, "RPT:BASE_GRAV", "fuera del rango decimal", "Base Gravable");
    return;
  }
  w.RPT_BASE_GRAV = host::Format(*taxable, host::Picture::Parse(pic::kWhole15));

  if (ModeIsF(r)) {
    struct Text {
      std::string* text;
      const char* picture;
      std::string_view name;
    };
    const Text texts[] = {{&w.RPT_SALARIO, pic::kIncome, "RPT:SALARIO"},
                          {&w.RPT_DED_OBL, pic::kWhole12, "RPT:DED_OBL"},
                          {&w.RPT_SLR_EXN, pic::kIncome, "RPT:SLR_EXN"},
                          {&w.RPT_VAR_VIV, pic::kWhole12, "RPT:VAR_VIV"},
                          {&w.RPT_VAR_SAL, pic::kWhole12, "RPT:VAR_SAL"},
                          {&w.RPT_VAR_DEP, pic::kWhole12, "RPT:VAR_DEP"},
                          {&w.RPT_DED_SAL, pic::kWhole12, "RPT:DED_SAL"},
                          {&w.RPT_BASE_GRAV, pic::kWhole15, "RPT:BASE_GRAV"}};
    for (const Text& t : texts)
      if (!ToMonthly(r, *t.text, t.picture, t.name)) return;
    r.Trace(" CONVERTIDO A MES RPT:SALARIO ", w.RPT_SALARIO, " RPT:Ded_Obl ", w.RPT_DED_OBL,
            " RPT:Slr_Exn ", w.RPT_SLR_EXN, " Rpt:Var_Viv ", w.RPT_VAR_VIV, " Rpt:Var_Sal ",
            w.RPT_VAR_SAL, " Rpt:Var_Dep ", w.RPT_VAR_DEP, " rpt:ded_Sal ", w.RPT_DED_SAL,
            " Rpt:Base_grav ", w.RPT_BASE_GRAV);
  }
  r.Trace(" Base Gravable ", w.RPT_BASE_GRAV, " Ingresos ", w.RPT_SALARIO, " - Deducciones ",
          w.RPT_DED_OBL, " - Exento ", w.RPT_SLR_EXN, " Var Vivienda ", w.RPT_VAR_VIV,
          " Var Prepagada ", w.RPT_VAR_SAL, " Variable dependiente ", w.RPT_VAR_DEP,
          " Salud obligatoria ", w.RPT_DED_SAL);
}

bool StepApplies(const Run& r, const EmployeeStep& step) {
  switch (step.law) {
    case StepLaw::Any:
      return true;
    case StepLaw::Before2023:
      return !Law2277InForce(r);
    case StepLaw::Law2277:
      return Law2277InForce(r);
  }
  return true;
}

void RunStep(Run& r, const EmployeeStep& step) {
  if (r.step_watch != nullptr) r.step_watch->Before(step, r);
  step.run(r);
  if (r.step_watch != nullptr) r.step_watch->After(step, r);
}

const EmployeeStep* StepNamed(std::string_view name) {
  for (const EmployeeStep& step : EmployeeSteps())
    if (step.name == name) return &step;
  return nullptr;
}

void ComputeTaxableBase(Run& r) {
  const std::span<const EmployeeStep> steps = EmployeeSteps();
  // The divisors, worked out by the driver before the pipeline, and the UVT
  // value it read for the employee.
  if (!StepResultsHeld(r, steps.front()) ||
      !CheckFigure(r, r.w.RetVlrUVT, "RetVlrUVT", steps.front().name))
    return;
  for (const EmployeeStep& step : steps.subspan(1)) {
    if (!StepApplies(r, step)) continue;
    RunStep(r, step);
    if (Stopped(r) || !StepResultsHeld(r, step)) return;
  }
}

}  // namespace srfsn
