// Run validation: the period dates and the UVT value of the year must be
// set before any employee is selected.
#include <string>
#include <string_view>

#include "host/text/text.h"
#include "processing/driver.h"

namespace srfsn {

namespace {
constexpr const char* kCaption = "ATENCION proceso no continuado";
}

bool ValidateRun(Run& r) {
  const host::Globals& g = r.h.glo;
  r.w.validation = 0;
  // What is missing, for the messages that outlive the dialog (standard
  // error, the reason of a stopped proposal).
  std::string causes;
  const auto cause = [&causes](std::string_view text) {
    causes += causes.empty() ? ": " : "; ";
    causes += text;
  };
  if (g.F_I <= 0) {
    r.w.validation = 1;
    cause("falta la fecha de inicio del periodo");
  }
  if (g.F_F <= 0) {
    r.w.validation = 1;
    cause("falta la fecha final del periodo");
  }
  r.w.RetVlrUVT = host::ReadReal(r.h.payroll->LEERESSO_P("UVT", g.SYF_ANO, 1, 0));
  if (!(r.w.RetVlrUVT > 0)) {
    r.TraceAlwaysDirect("Tabla ESSO ValorUVT No encontrado , para el AÑO SYF:ANO ",
                        host::Fixed(g.SYF_ANO, 4));
    r.w.validation = 1;
    const std::string year(host::Clip(g.SYF_ANO));
    cause("falta el valor de la UVT del año " + year + " en la tabla ESSO (srfsn uvt --year " +
          year + " --value VALOR)");
  }
  if (r.w.validation != 1) return true;
  r.stop = RunStop::Validation;
  r.stop_message = "Fechas para el recalculo MAL DEFINIDAS" + causes;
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
