// Run validation: the period dates and the UVT value of the year must be
// set before any employee is selected.
#include "host/text.h"
#include "processing/driver.h"

namespace srfsn {

namespace {
constexpr const char* kCaption = "ATENCION proceso no continuado";
}

bool ValidateRun(Run& r) {
  const host::Globals& g = r.h.glo;
  r.w.validation = 0;
  if (g.F_I <= 0) r.w.validation = 1;
  if (g.F_F <= 0) r.w.validation = 1;
  r.w.RetVlrUVT = host::ReadReal(r.h.payroll->LEERESSO_P("UVT", g.SYF_ANO, 1, 0));
  if (!(r.w.RetVlrUVT > 0)) {
    r.TraceAlwaysDirect("Tabla ESSO ValorUVT No encontrado , para el AÑO SYF:ANO ",
                        host::Fixed(g.SYF_ANO, 4));
    r.w.validation = 1;
  }
  if (r.w.validation != 1) return true;
  r.stop = RunStop::Validation;
  r.stop_message = "Fechas para el recalculo MAL DEFINIDAS";
  if (r.web) {
    r.TraceAlways(
        " ZEPH : Fechas para el recalculo MAL DEFINIDAS, ATENCION proceso no continuado ");
  } else {
    r.h.platform->Message("Fechas para el recalculo MAL DEFINIDAS ", kCaption, host::Icon::Question,
                          host::Buttons::Ok);
  }
  return false;
}

}  // namespace srfsn
