// The payroll functions over the host's SQL tables.
#include "host/sql_payroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/date.h"
#include "host/number.h"
#include "host/text.h"

namespace srfsn::host {

namespace {

enum class Read { Ok, Null, Bad };

// A stored value as text: NULL is blank, a number takes its text form.
std::string TextAt(SqlStatement& st, int column) {
  switch (st.Type(column)) {
    case SqlType::Null:
    case SqlType::Blob:
      return {};
    case SqlType::Real:
      return RealText(st.Real(column));
    case SqlType::Integer:
      return std::to_string(st.Int(column));
    case SqlType::Text:
      break;
  }
  return std::string(st.Text(column));
}

// A stored number: a REAL or INTEGER, or a text that is a number; a blank
// text reads as NULL does.
Read NumberAt(SqlStatement& st, int column, double& out) {
  out = 0;
  switch (st.Type(column)) {
    case SqlType::Null:
      return Read::Null;
    case SqlType::Blob:
      return Read::Bad;
    case SqlType::Integer:
    case SqlType::Real:
      out = st.Real(column);
      break;
    case SqlType::Text: {
      const std::string_view text = st.Text(column);
      if (IsBlank(text)) return Read::Null;
      if (!IsNumberText(text)) return Read::Bad;
      out = ReadReal(text);
      break;
    }
  }
  if (!std::isfinite(out)) {
    out = 0;
    return Read::Bad;
  }
  return Read::Ok;
}

// A stored date: ISO text; NULL or blank is the unset date.
Read DateAt(SqlStatement& st, int column, std::int32_t& out) {
  out = 0;
  if (st.Type(column) == SqlType::Null) return Read::Null;
  if (st.Type(column) != SqlType::Text) return Read::Bad;
  const std::optional<std::int32_t> day = ParseIsoDate(st.Text(column));
  if (!day) return Read::Bad;
  out = *day;
  return out == 0 ? Read::Null : Read::Ok;
}

std::string BadData(std::string_view column, std::string_view row, std::string_view shown,
                    std::string_view what) {
  std::string text = "Dato inválido en ";
  text += column;
  text += ", fila ";
  text += row;
  text += ": '";
  text += shown;
  text += "' no es ";
  text += what;
  return text;
}

// Exact summation of doubles (Shewchuk's algorithm, as Python's math.fsum):
// the running total is kept as a list of partials, doubles that do not
// overlap and whose exact sum is the exact sum of the amounts added so far.
// Adding an amount is false when a partial would leave the range of the
// doubles (an intermediate total beyond about 1.8e308).
bool AddExact(std::vector<double>& partials, double x) {
  std::size_t kept = 0;
  for (double y : partials) {
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    const double hi = x + y;
    if (!std::isfinite(hi)) return false;
    const double lo = y - (hi - x);
    if (lo != 0) partials[kept++] = lo;
    x = hi;
  }
  partials.resize(kept);
  if (x != 0) partials.push_back(x);
  return true;
}

// The exact sum of the partials rounded once to the nearest double, ties to
// even.
double RoundExact(const std::vector<double>& partials) {
  std::size_t n = partials.size();
  if (n == 0) return 0;
  double hi = partials[--n];
  double lo = 0;
  while (n > 0) {
    const double x = hi;
    const double y = partials[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0) break;
  }
  // A remainder of exactly half an ulp was rounded to even; the partials
  // below it tell on which side of the half the exact sum lies.
  if (n > 0 && ((lo < 0 && partials[n - 1] < 0) || (lo > 0 && partials[n - 1] > 0))) {
    const double y = lo * 2;
    const double x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

std::string Key2(std::string_view a, std::string_view b) {
  std::string key(Clip(a));
  key += '\0';
  key += Clip(b);
  return key;
}

}  // namespace

SqlPayroll::SqlPayroll(SqlBackend& db, const EmpRecord& emp, TimRecord& tim)
    : db_(db), emp_(emp), tim_(tim) {}
SqlPayroll::~SqlPayroll() = default;

SqlStatement* SqlPayroll::Statement(std::unique_ptr<SqlStatement>& slot, const std::string& sql,
                                    std::string_view table) {
  if (slot == nullptr) {
    slot = db_.Prepare(sql);
    if (slot == nullptr) {
      NoteSqlError(table);
      return nullptr;
    }
  }
  slot->Reset();
  return slot.get();
}

void SqlPayroll::NoteError(std::string text) {
  if (data_error_.empty()) data_error_ = std::move(text);
}

void SqlPayroll::NoteSqlError(std::string_view table) {
  std::string text = "Error de la base de datos en ";
  text += table;
  text += ": ";
  text += db_.LastError().message;
  NoteError(std::move(text));
}

std::string SqlPayroll::TakeDataError() {
  return std::exchange(data_error_, std::string());
}

// VARCPTGEN: the policy values of a context are read at its first use and
// kept for the run.  Keys are case-sensitive.
std::string SqlPayroll::VARCPTGEN(std::string_view key, std::string_view dflt,
                                  std::string_view /*dflt2*/, std::string_view context,
                                  std::optional<std::uint8_t> /*fifth*/) {
  const std::string context_code(Clip(context));
  auto found = policy_.find(context_code);
  if (found == policy_.end()) {
    found = policy_.emplace(context_code, std::unordered_map<std::string, std::string>()).first;
    SqlStatement* st = Statement(
        varcpt_, "SELECT CLAVE, VALOR FROM VARCPT WHERE " + db_.CodeEquals("CONTEXTO"), "VARCPT");
    if (st != nullptr) {
      db_.BindCode(*st, 1, context_code);
      for (;;) {
        const SqlStatement::Step step = st->Next();
        if (step == SqlStatement::Step::Error) NoteSqlError("VARCPT");
        if (step != SqlStatement::Step::Row) break;
        found->second.emplace(std::string(Clip(TextAt(*st, 0))), TextAt(*st, 1));
      }
      st->Reset();
    }
  }
  const auto value = found->second.find(std::string(Clip(key)));
  return value == found->second.end() ? std::string(dflt) : value->second;
}

// LEERESSO_P: the yearly value, kept for the run; "0" when there is none.
std::string SqlPayroll::LEERESSO_P(std::string_view key, std::string_view year, std::uint8_t /*a*/,
                                   std::uint8_t /*b*/) {
  const std::string cache_key = Key2(key, year);
  const auto found = yearly_.find(cache_key);
  if (found != yearly_.end()) return found->second;
  std::string value = "0";
  SqlStatement* st = Statement(
      esso_,
      "SELECT VALOR FROM ESSO WHERE " + db_.CodeEquals("CLAVE") + " AND " + db_.CodeEquals("ANO"),
      "ESSO");
  if (st != nullptr) {
    db_.BindCode(*st, db_.BindCode(*st, 1, key), year);
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error) NoteSqlError("ESSO");
    if (step == SqlStatement::Step::Row && !st->IsNull(0)) value = TextAt(*st, 0);
    st->Reset();
  }
  yearly_.emplace(cache_key, value);
  return value;
}

// LEERVRBTRB: worker variable n of the current employee, 0 when none.
double SqlPayroll::LEERVRBTRB(int n) {
  SqlStatement* st = Statement(
      vtr_, "SELECT VALOR FROM VTR WHERE " + db_.CodeEquals("EMPLEADO") + " AND NUMERO = ?", "VTR");
  if (st == nullptr) return 0;
  st->BindInt(db_.BindCode(*st, 1, emp_.EMPLEADO), n);
  double value = 0;
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Error) NoteSqlError("VTR");
  if (step == SqlStatement::Step::Row && NumberAt(*st, 0, value) == Read::Bad) {
    NoteError(
        BadData("VTR.VALOR",
                "EMPLEADO=" + std::string(Clip(emp_.EMPLEADO)) + ", NUMERO=" + std::to_string(n),
                ShownValue(*st, 0), "un número"));
    value = 0;
  }
  st->Reset();
  return value;
}

std::int32_t SqlPayroll::ConceptId(std::string_view code) {
  const std::string_view clipped = Clip(code);
  // Looked up without building a string: this runs for every history row.
  const auto found = concept_ids_.find(clipped);
  if (found != concept_ids_.end()) return found->second;
  const auto id = static_cast<std::int32_t>(concept_ids_.size());
  concept_ids_.emplace(std::string(clipped), id);
  return id;
}

// The concepts of a grouping, read at its first use and kept for the run.
const SqlPayroll::Members& SqlPayroll::Grouping(std::string_view code) {
  const std::string grouping(Clip(code));
  const auto found = groupings_.find(grouping);
  if (found != groupings_.end()) return found->second;
  Members members;
  SqlStatement* st = Statement(
      agrupacion_, "SELECT CONCEPTO FROM AGRUPACION WHERE " + db_.CodeEquals("AGRUPACION"),
      "AGRUPACION");
  if (st != nullptr) {
    db_.BindCode(*st, 1, grouping);
    for (;;) {
      const SqlStatement::Step step = st->Next();
      if (step == SqlStatement::Step::Error) NoteSqlError("AGRUPACION");
      if (step != SqlStatement::Step::Row) break;
      const auto id = static_cast<std::size_t>(ConceptId(TextAt(*st, 0)));
      if (members.size() <= id) members.resize(id + 1, false);
      members[id] = true;
    }
    st->Reset();
  }
  return groupings_.emplace(grouping, std::move(members)).first->second;
}

// The whole history of one employee, in date order and, within a date, in
// the order the database stores the rows.
void SqlPayroll::LoadHistory(std::string_view cod_acum, std::string_view tipo_nom,
                             std::string_view empleado) {
  history_loaded_ = true;
  history_cod_acum_ = Clip(cod_acum);
  history_tipo_nom_ = Clip(tipo_nom);
  history_empleado_ = Clip(empleado);
  history_.clear();
  unreadable_.clear();
  SqlStatement* st =
      Statement(acumulado_,
                "SELECT CONCEPTO, FECHA, VALOR FROM ACUMULADO WHERE " + db_.CodeEquals("EMPLEADO") +
                    " AND " + db_.CodeEquals("COD_ACUM") + " AND " + db_.CodeEquals("TIPO_NOM") +
                    " ORDER BY FECHA, " + std::string(db_.RowOrder()),
                "ACUMULADO");
  if (st == nullptr) return;
  int n = db_.BindCode(*st, 1, history_empleado_);
  n = db_.BindCode(*st, n, history_cod_acum_);
  db_.BindCode(*st, n, history_tipo_nom_);
  // The rows come in date order, so most rows repeat the date of the row
  // before: its text is compared instead of being read again.
  std::string last_date;
  std::int32_t last_day = 0;
  Read last_read = Read::Bad;
  bool have_last = false;
  std::string concept_text;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error) NoteSqlError("ACUMULADO");
    if (step != SqlStatement::Step::Row) break;
    std::string_view concept_code;
    if (st->Type(0) == SqlType::Text) {
      concept_code = st->Text(0);
    } else {
      concept_text = TextAt(*st, 0);
      concept_code = concept_text;
    }
    const std::int32_t concept_id = ConceptId(concept_code);
    std::int32_t day = 0;
    double value = 0;
    Read date = Read::Bad;
    if (st->Type(1) == SqlType::Text) {
      const std::string_view date_text = st->Text(1);
      if (!have_last || date_text != last_date) {
        last_date.assign(date_text);
        last_read = DateAt(*st, 1, last_day);
        have_last = true;
      }
      date = last_read;
      day = last_day;
    } else {
      date = DateAt(*st, 1, day);
    }
    const Read number = date == Read::Bad ? Read::Null : NumberAt(*st, 2, value);
    if (date == Read::Bad || number == Read::Bad) {
      const std::string row = "EMPLEADO=" + history_empleado_ +
                              ", CONCEPTO=" + std::string(Clip(concept_code)) +
                              ", FECHA=" + ShownValue(*st, 1);
      unreadable_.push_back(
          {concept_id, date == Read::Bad ? -1 : day,
           date == Read::Bad ? BadData("ACUMULADO.FECHA", row, ShownValue(*st, 1), "una fecha")
                             : BadData("ACUMULADO.VALOR", row, ShownValue(*st, 2), "un número")});
      continue;
    }
    // A row without a date or without a value falls in no sum.
    if (date == Read::Null || number == Read::Null) continue;
    history_.push_back({day, concept_id, value});
  }
  st->Reset();
  // Dates stored in ISO form come in day order already; keep the stored
  // order within a day.
  if (!std::is_sorted(history_.begin(), history_.end(),
                      [](const Paid& x, const Paid& y) { return x.day < y.day; })) {
    std::stable_sort(history_.begin(), history_.end(),
                     [](const Paid& x, const Paid& y) { return x.day < y.day; });
  }
}

// O_SALPRO: the sum of the employee's history over the grouping's concepts,
// from day a to day b, both included.
double SqlPayroll::O_SALPRO(std::string_view cod_acum, std::string_view tipo_nom,
                            std::string_view empleado, std::string_view grouping, std::int32_t a,
                            std::int32_t b, std::uint8_t /*flag*/) {
  if (!history_loaded_ || Clip(empleado) != history_empleado_ ||
      Clip(cod_acum) != history_cod_acum_ || Clip(tipo_nom) != history_tipo_nom_) {
    LoadHistory(cod_acum, tipo_nom, empleado);
  }
  const Members& members = Grouping(grouping);
  auto member = [&](std::int32_t concept_id) {
    const auto id = static_cast<std::size_t>(concept_id);
    return id < members.size() && members[id];
  };
  const auto first = std::lower_bound(history_.begin(), history_.end(), a,
                                      [](const Paid& p, std::int32_t day) { return p.day < day; });
  std::vector<double> partials;
  const auto add_all = [&](double scale) {
    partials.clear();
    for (auto it = first; it != history_.end() && it->day <= b; ++it) {
      if (member(it->concept_id) && !AddExact(partials, it->value * scale)) return false;
    }
    return true;
  };
  double sum = 0;
  if (add_all(1)) {
    sum = RoundExact(partials);
  } else {
    // Amounts near the top of the range: summed again scaled down by 2^64
    // (exact for every amount above 1e-288), so that no partial overflows;
    // a total beyond the range becomes infinite and is refused below.
    constexpr double kScale = 0x1p-64;
    add_all(kScale);
    sum = RoundExact(partials) / kScale;
  }
  for (const Unreadable& bad : unreadable_) {
    if (member(bad.concept_id) && (bad.day < 0 || (bad.day >= a && bad.day <= b))) {
      NoteError(bad.error);
      break;
    }
  }
  if (!std::isfinite(sum)) {
    NoteError("Dato inválido en ACUMULADO.VALOR, fila EMPLEADO=" + history_empleado_ +
              ": la suma no es un número finito");
    return 0;
  }
  return sum;
}

// O_REVAPE: the days that the current employee's absences of the type, in
// the grouping, share with the days a to b.
double SqlPayroll::O_REVAPE(std::string_view grouping, std::int32_t a, std::int32_t b,
                            std::string_view type, std::uint8_t /*trace*/) {
  const Members& members = Grouping(grouping);
  SqlStatement* st = Statement(
      ausencia_,
      "SELECT CONCEPTO, TIPO, F_INICIO, F_FIN FROM AUSENCIA WHERE " + db_.CodeEquals("EMPLEADO"),
      "AUSENCIA");
  if (st == nullptr) return 0;
  const std::string empleado(Clip(emp_.EMPLEADO));
  db_.BindCode(*st, 1, empleado);
  const std::string_view wanted_type = Clip(type);
  std::int64_t days = 0;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error) NoteSqlError("AUSENCIA");
    if (step != SqlStatement::Step::Row) break;
    const std::string concept_code(Clip(TextAt(*st, 0)));
    const auto id = concept_ids_.find(concept_code);
    if (id == concept_ids_.end()) continue;
    const auto index = static_cast<std::size_t>(id->second);
    if (index >= members.size() || !members[index]) continue;
    if (Clip(TextAt(*st, 1)) != wanted_type) continue;
    std::int32_t from = 0;
    std::int32_t to = 0;
    const Read r_from = DateAt(*st, 2, from);
    const Read r_to = DateAt(*st, 3, to);
    if (r_from == Read::Bad || r_to == Read::Bad) {
      const int column = r_from == Read::Bad ? 2 : 3;
      NoteError(BadData(column == 2 ? "AUSENCIA.F_INICIO" : "AUSENCIA.F_FIN",
                        "EMPLEADO=" + empleado + ", CONCEPTO=" + concept_code +
                            ", F_INICIO=" + ShownValue(*st, 2),
                        ShownValue(*st, column), "una fecha"));
      continue;
    }
    // An absence without both dates covers no day.
    if (r_from == Read::Null || r_to == Read::Null) continue;
    const std::int32_t first = std::max(from, a);
    const std::int32_t last = std::min(to, b);
    if (last >= first) days += static_cast<std::int64_t>(last) - first + 1;
  }
  st->Reset();
  return static_cast<double>(days);
}

// The income-tax table rows of a class, read at its first use and kept for
// the run, in DESDE_UVT order (rows with the same DESDE_UVT as stored).  A
// row with an unreadable value, or a failed read, makes the whole table
// unusable: no rate is ever taken from part of a table.
const SqlPayroll::TaxClassRows& SqlPayroll::TaxClass(std::string_view clase) {
  const std::string class_code(Clip(clase));
  auto found = tax_classes_.find(class_code);
  if (found != tax_classes_.end()) return found->second;
  TaxClassRows table;
  SqlStatement* st =
      Statement(tim_rows_,
                "SELECT DESDE_UVT, HASTA_UVT, TASA_MARGINAL, DESCUENTO_UVT, "
                "ADICION_UVT FROM TIM WHERE " +
                    db_.CodeEquals("CLASE") + " ORDER BY " + std::string(db_.RowOrder()),
                "TIM");
  if (st == nullptr) {
    table.unreadable = "Error de la base de datos en TIM: " + db_.LastError().message;
  } else {
    db_.BindCode(*st, 1, class_code);
    static constexpr const char* kColumns[] = {"TIM.DESDE_UVT", "TIM.HASTA_UVT",
                                               "TIM.TASA_MARGINAL", "TIM.DESCUENTO_UVT",
                                               "TIM.ADICION_UVT"};
    std::size_t row_number = 0;
    for (;;) {
      const SqlStatement::Step step = st->Next();
      if (step == SqlStatement::Step::Error && table.unreadable.empty()) {
        table.unreadable = "Error de la base de datos en TIM: " + db_.LastError().message;
      }
      if (step != SqlStatement::Step::Row) break;
      ++row_number;
      double v[5] = {};
      Read r[5] = {};
      int bad = -1;
      for (int c = 0; c < 5; ++c) {
        r[c] = NumberAt(*st, c, v[c]);
        if (r[c] == Read::Bad && bad < 0) bad = c;
      }
      if (bad >= 0) {
        if (table.unreadable.empty()) {
          const std::string row =
              "CLASE=" + class_code + ", " +
              (bad == 0 ? "fila " + std::to_string(row_number) : "DESDE_UVT=" + ShownValue(*st, 0));
          table.unreadable = BadData(kColumns[bad], row, ShownValue(*st, bad), "un número");
        }
        continue;
      }
      TaxRow row;
      row.desde = v[0];
      if (r[1] == Read::Ok) row.hasta = v[1];
      row.tasa = v[2];
      row.descuento = v[3];
      row.adicion = v[4];
      table.rows.push_back(row);
    }
    st->Reset();
  }
  std::stable_sort(table.rows.begin(), table.rows.end(),
                   [](const TaxRow& x, const TaxRow& y) { return x.desde < y.desde; });
  return tax_classes_.emplace(class_code, std::move(table)).first->second;
}

Payroll::TaxTableCheck SqlPayroll::CheckTaxTable(std::string_view clase) {
  const TaxClassRows& table = TaxClass(clase);
  return {!table.rows.empty(), table.unreadable};
}

// O_TABIMP: the row of the class with DESDE_UVT < base <= HASTA_UVT (no
// HASTA_UVT: no upper bound); the row from 0 also covers a base of 0; of
// several, the one with the lowest DESDE_UVT.  Without a row the TIM record
// keeps what it held.  A table that cannot be read covers nothing, and the
// employee is left out by the data error.
std::uint8_t SqlPayroll::O_TABIMP(std::string_view clase, double base) {
  const TaxClassRows& table = TaxClass(clase);
  if (!table.unreadable.empty()) {
    NoteError(table.unreadable);
    return 0;
  }
  if (!std::isfinite(base)) return 0;
  for (const TaxRow& row : table.rows) {
    const bool covers =
        (row.desde < base && (!row.hasta || base <= *row.hasta)) || (row.desde == 0 && base == 0);
    if (!covers) continue;
    tim_.Tasa_Marginal = row.tasa;
    tim_.Descuento_UVT = row.descuento;
    tim_.Adicion_UVT = row.adicion;
    tim_.Desde_UVT = row.desde;
    tim_.Hasta_UVT = row.hasta;
    return 1;
  }
  return 0;
}

std::string SqlPayroll::FNSQLFMT(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  return literal;
}

}  // namespace srfsn::host
