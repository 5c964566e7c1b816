// The tax-table step: the monthly taxable base in UVT, the row of the income
// tax table that covers it, and the new withholding percentage (the tax as
// a percentage of the base).
#include <optional>

#include "host/text/number.h"
#include "host/text/picture.h"
#include "processing/steps.h"
#include "tax/tax.h"

namespace srfsn {

namespace {

// Looks the base up in the class's table.  Returns false when the employee
// cannot be computed (a UVT value that cannot divide a base).
bool LookUpTaxTable(Run& r) {
  Working& w = r.w;
  w.TasaMarginal = 0;
  w.DescuentoUVT = 0;
  w.AdicionUVT = 0;
  w.Tarifa = 0;

  // The base in UVT, rounded to cents in decimal.
  double guarded = 0;
  if (!GuardedDivide(r, w.wBaseconvertir, w.RetVlrUVT, "RetVlrUVT", "Ubica_RFT", guarded))
    return false;
  if (!CheckFigures(r, "Ubica_RFT",
                    {{"wBaseconvertir", w.wBaseconvertir}, {"RetVlrUVT", w.RetVlrUVT}}))
    return false;
  w.BaseTabla = 0;
  if (w.RetVlrUVT > 0) {
    const std::optional<host::Decimal> in_uvt =
        host::Decimal::FromReal(w.wBaseconvertir)
            ->DividedRoundHalfAway(*host::Decimal::FromReal(w.RetVlrUVT), 2);
    if (!in_uvt) return FigureOutOfRange(r, "BaseTabla", "fuera del rango decimal", "Ubica_RFT");
    w.BaseTabla = in_uvt->ToReal();
  }

  w.w_TImp = r.h.payroll->O_TABIMP(r.h.prf.Clase_TImp, w.BaseTabla);
  r.TraceDirect(" Base de Tabla ", w.BaseTabla, " wBaseconvertir$  ", w.wBaseconvertir,
                " w_TImp#  ", w.w_TImp, " PRF:Clase_TImp ", r.h.prf.Clase_TImp, " VlrUVT ",
                w.RetVlrUVT);
  if (w.w_TImp > 0) {
    const host::TimRecord& tim = r.h.tim;
    if (!CheckFigures(r, "Ubica_RFT",
                      {{"TIM:Tasa_Marginal", tim.Tasa_Marginal},
                       {"TIM:Descuento_UVT", tim.Descuento_UVT},
                       {"TIM:Adicion_UVT", tim.Adicion_UVT}}))
      return false;
    w.TasaMarginal = tim.Tasa_Marginal / 100;
    w.DescuentoUVT = tim.Descuento_UVT;
    w.AdicionUVT = tim.Adicion_UVT;
    w.Impuesto = (w.BaseTabla - w.DescuentoUVT) * w.TasaMarginal + w.AdicionUVT;
    // A base of 0 UVT carries no percentage.
    w.Tarifa = w.BaseTabla == 0 ? 0 : w.Impuesto / w.BaseTabla * 100;
    if (!CheckFigures(r, "Ubica_RFT", {{"Impuesto", w.Impuesto}, {"Tarifa", w.Tarifa}}))
      return false;
    r.TraceDirect(" Base de Tabla ", w.BaseTabla, " Tasa Marginal  ", w.TasaMarginal,
                  " Descuento UVT  ", w.DescuentoUVT, " Adicion UVT ", w.AdicionUVT, " Impuesto$ ",
                  w.Impuesto, " Tarifa ", w.Tarifa, " VlrUVT ", w.RetVlrUVT);
  }
  return true;
}

}  // namespace

void Ubica_RFT(Run& r) {
  Working& w = r.w;
  if (!CheckFigure(r, r.h.emp.Porc_Rfte, "EMP:Porc_Rfte", "Ubica_RFT")) return;
  w.RPT_RFTE_ANT = host::Format(r.h.emp.Porc_Rfte, pic::kPercent);
  w.RPT_RFTE_ACT = host::Format(0.0, pic::kPercent);
  // The base enters the table in whole units, as the report shows it.
  w.wBaseconvertir = host::Deformat(w.RPT_BASE_GRAV, pic::kWhole15);
  if (!LookUpTaxTable(r)) return;
  w.RPT_BASE = host::Format(w.BaseTabla, pic::kWindow);
  w.RPT_RFTE_ACT = host::Format(w.Tarifa, pic::kPercent);
  const host::TimRecord& tim = r.h.tim;
  r.Trace(" Ubica_RFT % Retencion  ", w.RPT_RFTE_ACT, " tasa marginal Variable 1 Tabla ",
          tim.Tasa_Marginal, " el descuento de UVT Variable 2 Tabla ", tim.Descuento_UVT,
          " las UVT a adicionar Variable 3 Tabla ", tim.Adicion_UVT, " Impuesto$ ", w.Impuesto,
          " RPT:Base ", w.RPT_BASE);
}

}  // namespace srfsn
