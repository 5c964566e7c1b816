#include "processing/explain_figures.h"

#include "host/number.h"

namespace srfsn {

ExplainFigureList ExplainFigures(const Run& r) {
  const Working& w = r.w;
  auto real = [](double v) { return host::RealText(v); };
  return {
      {"LOC:BASEVLR", real(w.LOC_BASEVLR)}, {"wDedObl", real(w.wDedObl)},
      {"wDedsld", real(w.wDedsld)},         {"DedViv", real(w.DedViv)},
      {"DedSld", real(w.DedSld)},           {"DedDep", real(w.DedDep)},
      {"SalExcento", real(w.SalExcento)},   {"LOC:BASEEXENTO", w.LOC_BASEEXENTO},
      {"Denom_1", real(w.Denom_1)},         {"Denom_2", real(w.Denom_2)},
      {"Denom_3", real(w.Denom_3)},         {"Denom_4", real(w.Denom_4)},
      {"RetVlrUVT", real(w.RetVlrUVT)},
  };
}

}  // namespace srfsn
