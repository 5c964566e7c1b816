// Figures the computation cannot hold.  Every amount read for an employee
// (payroll history, worker variables, the employee's percentage, the tax
// table, policy amounts) and every figure a step computes must be finite and
// within the range of the decimal arithmetic, in which the report texts are
// read back; otherwise the employee is not computed (ERR 3), with a line
// written whatever the switch naming the figure, its value and the step.
// Nothing is held at a limit or replaced by 0.
#include <cmath>
#include <string>

#include "host/text/number.h"
#include "host/text/text.h"
#include "processing/steps.h"

namespace srfsn {

bool FigureHeld(double v) {
  // Below 10^38 the whole part has at most 38 digits, which the decimal
  // arithmetic always holds; only larger values (and those that are not
  // finite, for which the comparison is false) are converted to find out.
  if (std::fabs(v) < 1e38) return true;
  return host::Decimal::FromReal(v).has_value();
}

bool FigureOutOfRange(Run& r, std::string_view name, std::string_view value,
                      std::string_view step) {
  r.w.ERR = ErrMark::FigureOrData;
  r.TraceAlways(" Empleado no calculado ERR# 3 cifra fuera de rango ", name, " ", value, " en ",
                step, " EMP:EMPLEADO ", host::Clip(r.h.emp.EMPLEADO));
  return false;
}

bool CheckFigure(Run& r, double v, std::string_view name, std::string_view step) {
  if (FigureHeld(v)) return true;
  return FigureOutOfRange(r, name, std::isfinite(v) ? host::RealText(v) : "no finito", step);
}

bool CheckFigures(Run& r, std::string_view step,
                  std::initializer_list<std::pair<std::string_view, double>> figures) {
  for (const auto& [name, v] : figures)
    if (!CheckFigure(r, v, name, step)) return false;
  return true;
}

bool StepResultsHeld(Run& r, void (*step)(Run&)) {
  const Working& w = r.w;
  if (step == calculaDenominadores)
    return CheckFigures(r, "calculaDenominadores",
                        {{"Denom_1", w.Denom_1},
                         {"Denom_2", w.Denom_2},
                         {"Denom_4", w.Denom_4},
                         {"Denom11", w.Denom11},
                         {"Denom12", w.Denom12},
                         {"Denom21", w.Denom21},
                         {"Denom22", w.Denom22},
                         {"RetVlrUVT", w.RetVlrUVT}});
  if (step == BaseAcumulada)
    return CheckFigures(r, "BaseAcumulada",
                        {{"LOC:BASEVLR", w.LOC_BASEVLR},
                         {"LOC:INGBRUTOS", w.LOC_INGBRUTOS},
                         {"W_VLR11", w.W_VLR11},
                         {"W_VLR12", w.W_VLR12},
                         {"W_VLRAG2", w.W_VLRAG2},
                         {"W_VLRAGint", w.W_VLRAGint},
                         {"PorcPrest", w.PorcPrest}});
  if (step == calculaTIKE)
    return CheckFigures(r, "calculaTIKE",
                        {{"wDedTIK", w.wDedTIK},
                         {"DivisorTiket", w.DivisorTiket},
                         {"wBaseTIK", w.wBaseTIK},
                         {"RetDivTik", w.RetDivTik},
                         {"RetNSalTopeBas", w.RetNSalTopeBas},
                         {"RetTopTik", w.RetTopTik},
                         {"RetNSalTopeTik", w.RetNSalTopeTik},
                         {"TopBase", w.TopBase},
                         {"TopTik", w.TopTik}});
  if (step == calculaDeducObl)
    return CheckFigures(
        r, "calculaDeducObl",
        {{"wDedObl", w.wDedObl}, {"wDedObl11", w.wDedObl11}, {"wDedObl12", w.wDedObl12}});
  if (step == TopeMaximoDeducObl)
    return CheckFigures(r, "TopeMaximoDeducObl",
                        {{"DeducObl", w.DeducObl},
                         {"MxmObl11", w.MxmObl11},
                         {"MxmObl12", w.MxmObl12},
                         {"wDedObl", w.wDedObl}});
  if (step == TopeLegDeducciones)
    return CheckFigures(r, "TopeLegDeducciones", {{"TopDed", w.TopDed}, {"wDedObl", w.wDedObl}});
  if (step == calculaDeduc)
    return CheckFigures(r, "calculaDeduc",
                        {{"wDed", w.wDed}, {"wDed11", w.wDed11}, {"wDed12", w.wDed12}});
  if (step == VerPorcExc)
    return CheckFigures(
        r, "VerPorcExc",
        {{"wPrcExn", w.wPrcExn}, {"wPrcExn11", w.wPrcExn11}, {"wPrcExn12", w.wPrcExn12}});
  if (step == DED_SAL)
    return CheckFigures(r, "DED_SAL", {{"wDedsld", w.wDedsld}, {"Denom_3", w.Denom_3}});
  if (step == VAR_TRAB)
    return CheckFigures(r, "VAR_TRAB",
                        {{"DedSld", w.DedSld},
                         {"DedViv", w.DedViv},
                         {"DedDep", w.DedDep},
                         {"TopSalud", w.TopSalud},
                         {"PrfTopViv", w.PrfTopViv},
                         {"TopDepend", w.TopDepend},
                         {"PorcDep", w.PorcDep},
                         {"wVivieda", w.wVivieda},
                         {"LOC:INGBRUTOS", w.LOC_INGBRUTOS}});
  if (step == CalculaSalExc)
    return CheckFigures(
        r, "CalculaSalExc",
        {{"SalExcento", w.SalExcento}, {"RetTopeExn", w.RetTopeExn}, {"PrfTopeExn", w.PrfTopeExn}});
  return true;
}

}  // namespace srfsn
