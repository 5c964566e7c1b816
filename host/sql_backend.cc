#include "host/sql_backend.h"

#include <cmath>

#include "host/number.h"
#include "host/text.h"

namespace srfsn::host {

std::string ShownValue(SqlStatement& st, int column) {
  switch (st.Type(column)) {
    case SqlType::Null:
      return "NULL";
    case SqlType::Blob:
      return "(binario)";
    case SqlType::Real:
      return std::isfinite(st.Real(column)) ? RealText(st.Real(column)) : "no finito";
    case SqlType::Integer:
      return std::to_string(st.Int(column));
    case SqlType::Text:
      break;
  }
  return Cut(st.Text(column), 60);
}

std::string SqlBackend::CodeEquals(std::string_view column) const {
  return "rtrim(" + std::string(column) + ") = ?";
}

int SqlBackend::BindCode(SqlStatement& st, int first, std::string_view code) const {
  st.BindText(first, Clip(code));
  return first + 1;
}

}  // namespace srfsn::host
