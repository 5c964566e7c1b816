// The payroll functions over the host's SQL tables.
#include "host/db/sql_payroll.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "host/db/sql_text.h"
#include "host/text/date.h"
#include "host/text/number.h"
#include "host/text/text.h"
#include "host/text/utf8.h"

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

// The accumulations told to the source for the next employees, at most: a
// run asks a handful, the same for most employees.
constexpr std::size_t kExpectedSums = 32;
// A first or last day within this many days from the hire date follows the
// hire date (a window moved to it).
constexpr std::int32_t kDaysNearHire = 31;

// The exact sum of the amounts of the rows lo, lo + 1, ... up to the first
// one after day b, of the rows of the grouping; with the first unreadable
// row of the grouping among `bad` that the days a to b would take.
template <class DayAt, class ValueAt, class Member, class Bad>
HistorySum SumRows(std::size_t lo, std::size_t n, std::int32_t a, std::int32_t b, const DayAt& day,
                   const ValueAt& value, const Member& member, const Bad& bad) {
  std::vector<double> partials;
  const auto add_all = [&](double scale) {
    partials.clear();
    for (std::size_t i = lo; i < n && day(i) <= b; ++i) {
      if (member(i) && !AddExact(partials, value(i) * scale)) return false;
    }
    return true;
  };
  HistorySum result;
  if (add_all(1)) {
    result.sum = RoundExact(partials);
  } else {
    // Amounts near the top of the range: summed again scaled down by 2^64
    // (exact for every amount above 1e-288), so that no partial overflows;
    // a total beyond the range becomes infinite and is refused.
    constexpr double kScale = 0x1p-64;
    add_all(kScale);
    result.sum = RoundExact(partials) / kScale;
  }
  result.unreadable = bad(a, b);
  result.finite = std::isfinite(result.sum);
  if (!result.finite) result.sum = 0;
  return result;
}

std::string Key2(std::string_view a, std::string_view b) {
  std::string key(Clip(a));
  key += '\0';
  key += Clip(b);
  return key;
}

}  // namespace

EmployeeReader::EmployeeReader(SqlBackend& db) : db_(db), history_sql_(HistorySql(db)) {}
EmployeeReader::~EmployeeReader() = default;

std::string EmployeeReader::HistorySql(const SqlBackend& db) {
  return "SELECT CONCEPTO, FECHA, VALOR FROM ACUMULADO WHERE " + db.CodeEquals("EMPLEADO") +
         " AND " + db.CodeEquals("COD_ACUM") + " AND " + db.CodeEquals("TIPO_NOM") + " AND " +
         db.DateWithin("FECHA") + " ORDER BY FECHA, " + std::string(db.RowOrder());
}

namespace {

// The most concepts sought one by one in a history read; a database with
// more concepts in its groupings reads the employee's whole history.
constexpr std::size_t kMostConceptsSought = 400;

}  // namespace

// The history of the grouped concepts in one statement that an index on the
// employee serves by ranges.  Codes are compared without trailing spaces:
// the forms an employee's or a concept's code can be stored in (as it is,
// or followed by spaces) all sort from the code itself to the code followed
// by "!", the character after the space, and the trimmed comparison keeps
// the rows of the code alone.  A text date is any text from the first day
// to the last day followed by anything (a time of day), so that a date
// written in a longer form is still read and reported; a text that sorts
// among the dates of other days is left with the rows of those days.
// Where dates are texts (SQLite), the values where no date can sort also
// come, to be reported: numbers and texts before the year 1 (before every
// date), texts after the digits and blobs (after every date).
//
// On the company's ordinary index (EMPLEADO, CONCEPTO, FECHA) of a database
// whose dates are texts, each stored form of the employee's code is found
// by one seek (the next one after the last found, until none), and within
// each form every concept is sought in two ranges of the index: its values
// before every date, and from the first day to the end of the concept's
// padded forms (the later days, the values after every date and the
// concept's code followed by spaces lie there, next to each other).
// On the same index of a server, whose dates are dates, the employee's
// code as it is stored in full is sought once per concept, in one range
// from the first day to the end of the concept's padded forms; the forms of
// the employee's code followed by spaces, which a payroll application
// seldom stores, are read in one range of the index beside it.
// Otherwise one range serves: the employee's stored forms on a bytewise
// text order, or srfsn's own index on the trimmed codes; the dates and the
// concepts are then tested on each entry of the index, before the row
// itself is read.
std::string EmployeeReader::HistorySql(const SqlBackend& db, std::size_t concepts,
                                       bool seek_concepts) {
  if (concepts == 0 || concepts > kMostConceptsSought || !db.TextOrderIsBytewise()) return {};
  std::string in = "rtrim(ACUMULADO.CONCEPTO) IN (";
  for (std::size_t i = 0; i < concepts; ++i) in += i == 0 ? "?" : ", ?";
  in += ")";
  const std::string dates = db.DatesAreText()
                                ? "(ACUMULADO.FECHA >= ? AND ACUMULADO.FECHA < ? OR "
                                  "ACUMULADO.FECHA < '0001-01-01' OR ACUMULADO.FECHA >= ':')"
                                : "ACUMULADO.FECHA >= ? AND ACUMULADO.FECHA <= ?";
  const std::string select =
      "SELECT ACUMULADO.CONCEPTO, ACUMULADO.FECHA, ACUMULADO.VALOR, ACUMULADO." +
      std::string(db.RowOrder()) + " AS SRFSN_FILA FROM ";
  const std::string exact = dates + " AND " + in +
                            " AND rtrim(ACUMULADO.EMPLEADO) = ? AND rtrim(ACUMULADO.COD_ACUM) = ? "
                            "AND rtrim(ACUMULADO.TIPO_NOM) = ? ORDER BY 2, 4";
  if (seek_concepts && !db.DatesAreText()) {
    // Each concept's range: (code, first day) to (code and "!", the lowest
    // date).  The subquery runs once for each range (OFFSET 0 keeps it
    // whole), so that the range bounds the index scan itself.
    std::string ranges;
    for (std::size_t i = 0; i < concepts; ++i)
      ranges += std::string(i == 0 ? "" : ", ") +
                "(CAST(? AS TEXT), CAST(? AS DATE), CAST(? AS TEXT), CAST(? AS DATE))";
    const std::string rest =
        "ACUMULADO.FECHA >= ? AND ACUMULADO.FECHA <= ? AND rtrim(ACUMULADO.EMPLEADO) = ? AND "
        "rtrim(ACUMULADO.COD_ACUM) = ? AND rtrim(ACUMULADO.TIPO_NOM) = ?";
    return "WITH SRFSN_TRAMOS AS (VALUES " + ranges +
           ") SELECT SRFSN_FILAS.* FROM SRFSN_TRAMOS CROSS JOIN LATERAL (" + select +
           "ACUMULADO WHERE ACUMULADO.EMPLEADO = ? AND (ACUMULADO.CONCEPTO, ACUMULADO.FECHA) >= "
           "(SRFSN_TRAMOS.column1, SRFSN_TRAMOS.column2) AND (ACUMULADO.CONCEPTO, "
           "ACUMULADO.FECHA) <= (SRFSN_TRAMOS.column3, SRFSN_TRAMOS.column4) AND "
           "rtrim(ACUMULADO.CONCEPTO) = SRFSN_TRAMOS.column1 AND " +
           rest + " OFFSET 0) AS SRFSN_FILAS UNION ALL " + select +
           "ACUMULADO WHERE ACUMULADO.EMPLEADO > ? AND ACUMULADO.EMPLEADO < ? AND "
           "rtrim(ACUMULADO.CONCEPTO) IN (SELECT column1 FROM SRFSN_TRAMOS) AND " +
           rest + " ORDER BY 2, 4";
  }
  if (!seek_concepts || !db.DatesAreText()) {
    return select + "ACUMULADO WHERE ACUMULADO.EMPLEADO >= ? AND ACUMULADO.EMPLEADO < ? AND " +
           exact;
  }
  // -9e999 reads as the lowest number, below every stored value but NULL.
  std::string ranges;
  for (std::size_t i = 0; i < concepts; ++i)
    ranges += std::string(i == 0 ? "" : ", ") + "(?, -9e999, ?, '0001-01-01'), (?, ?, ?, -9e999)";
  return "WITH RECURSIVE SRFSN_FORMAS(CODIGO) AS (SELECT CAST(? AS TEXT) UNION ALL SELECT "
         "(SELECT min(EMPLEADO) FROM ACUMULADO WHERE EMPLEADO > SRFSN_FORMAS.CODIGO AND "
         "EMPLEADO < ?) FROM SRFSN_FORMAS WHERE SRFSN_FORMAS.CODIGO IS NOT NULL) " +
         select + "SRFSN_FORMAS CROSS JOIN (VALUES " + ranges +
         ") AS SRFSN_TRAMOS CROSS JOIN ACUMULADO WHERE SRFSN_FORMAS.CODIGO IS NOT NULL AND "
         "ACUMULADO.EMPLEADO = SRFSN_FORMAS.CODIGO AND (ACUMULADO.CONCEPTO, ACUMULADO.FECHA) >= "
         "(SRFSN_TRAMOS.column1, SRFSN_TRAMOS.column2) AND (ACUMULADO.CONCEPTO, "
         "ACUMULADO.FECHA) < (SRFSN_TRAMOS.column3, SRFSN_TRAMOS.column4) AND " +
         exact;
}

// True when the history table has an index whose first columns are
// (EMPLEADO, CONCEPTO, FECHA) in byte order, as a payroll application
// ordinarily keeps: on a server, a valid b-tree index over the whole table,
// each column in its own collation (the database's) and the ordinary
// comparisons; on SQLite, dates being texts, one over the whole table.
bool EmployeeReader::SeeksConcepts(SqlBackend& db) {
  if (db.IsServer()) {
    if (db.DatesAreText() || !db.TextOrderIsBytewise()) return false;
    std::unique_ptr<SqlStatement> st = db.Prepare(
        "SELECT 1 FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid JOIN pg_am m ON "
        "m.oid = x.relam WHERE i.indrelid = coalesce(to_regclass(?), to_regclass(?)) AND "
        "m.amname = 'btree' AND i.indisvalid AND i.indpred IS NULL AND i.indnkeyatts >= 3 AND "
        "(SELECT count(*) FROM unnest(ARRAY['EMPLEADO', 'CONCEPTO', 'FECHA']) WITH ORDINALITY "
        "AS k(name, n) JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = "
        "i.indkey[k.n - 1] AND upper(a.attname) = k.name JOIN pg_opclass o ON o.oid = "
        "i.indclass[k.n - 1] AND o.opcdefault WHERE i.indcollation[k.n - 1] = a.attcollation "
        "AND a.attcollation IN (0, 100)) = 3 LIMIT 1");
    if (st == nullptr) return false;
    st->BindText(1, "acumulado");
    st->BindText(2, "\"ACUMULADO\"");
    return st->Next() == SqlStatement::Step::Row;
  }
  if (!db.DatesAreText()) return false;
  std::unique_ptr<SqlStatement> st = db.Prepare(
      "SELECT 1 FROM pragma_index_list('ACUMULADO') AS l WHERE l.partial = 0 AND (SELECT "
      "group_concat(c, ',') FROM (SELECT upper(coalesce(name, '?') || ' ' || coll) AS c FROM "
      "pragma_index_xinfo(l.name) WHERE key = 1 ORDER BY seqno LIMIT 3)) = "
      "'EMPLEADO BINARY,CONCEPTO BINARY,FECHA BINARY'");
  return st != nullptr && st->Next() == SqlStatement::Step::Row;
}

void EmployeeReader::SetConcepts(std::vector<std::string> concepts) {
  for (std::string& code : concepts) code = std::string(Clip(code));
  std::sort(concepts.begin(), concepts.end());
  concepts.erase(std::unique(concepts.begin(), concepts.end()), concepts.end());
  has_concepts_ = true;
  concepts_ = std::move(concepts);
  // Two concepts of which one is the other followed by characters that
  // sort before "!" would share index ranges: such codes are read in one
  // range of the employee instead.
  bool apart = true;
  for (std::size_t i = 1; i < concepts_.size() && apart; ++i)
    apart = !(concepts_[i] < concepts_[i - 1] + "!");
  seek_concepts_ = apart && SeeksConcepts(db_);
  std::string by_concept = HistorySql(db_, concepts_.size(), seek_concepts_);
  by_concept_ = !by_concept.empty();
  history_sql_ = by_concept_ ? std::move(by_concept) : HistorySql(db_);
  acumulado_.reset();
}

// The parameters of HistorySql(db, concepts, seek_concepts_), in the order
// of its text: the codes trimmed once here.
void EmployeeReader::BindConceptHistory(SqlStatement& st, const EmployeeRows& rows,
                                        std::int32_t first, std::int32_t last) const {
  const std::string from = first > 0 ? IsoDate(first) : std::string("0001-01-01");
  std::string to = last > 0 ? IsoDate(last) : std::string("0000-12-31");
  if (db_.DatesAreText()) to += '\x7f';
  const std::string_view empleado = Clip(rows.empleado);
  int n = 1;
  const auto text = [&](std::string_view value) { st.BindText(n++, value); };
  if (seek_concepts_ && !db_.DatesAreText()) {
    for (const std::string& code : concepts_) {
      text(code);
      text(from);
      text(code + "!");
      text("-infinity");
    }
    const auto rest = [&] {
      text(from);
      text(to);
      text(empleado);
      text(Clip(rows.cod_acum));
      text(Clip(rows.tipo_nom));
    };
    text(empleado);
    rest();
    text(empleado);
    text(std::string(empleado) + "!");
    rest();
    return;
  }
  text(empleado);
  text(std::string(empleado) + "!");
  if (seek_concepts_) {
    for (const std::string& code : concepts_) {
      text(code);
      text(code);
      text(code);
      text(from);
      text(code + "!");
    }
  }
  text(from);
  text(to);
  for (const std::string& code : concepts_) text(code);
  text(empleado);
  text(Clip(rows.cod_acum));
  text(Clip(rows.tipo_nom));
}

namespace {

// The statement of *slot, prepared from sql when it is not yet; null with
// the database's words in *error when it cannot be.
SqlStatement* Prepared(SqlBackend& db, std::unique_ptr<SqlStatement>& slot, const std::string& sql,
                       std::string& error) {
  if (slot == nullptr) {
    slot = db.Prepare(sql);
    if (slot == nullptr) {
      error = db.LastError().message;
      return nullptr;
    }
  }
  slot->Reset();
  return slot.get();
}

}  // namespace

// The history of the three identifiers from day first to day last, in date
// order and, within a date, in the order the database stores the rows.
// Rows whose date cannot be read come whatever their day.
void EmployeeReader::ReadHistory(EmployeeRows& rows, std::int32_t first, std::int32_t last) {
  if (SqlStatement* st = StartHistory(rows, first, last)) FinishHistory(*st, rows);
}

void EmployeeReader::ReadVariables(EmployeeRows& rows) {
  if (SqlStatement* st = StartVariables(rows)) FinishVariables(*st, rows);
}

void EmployeeReader::ReadAbsences(EmployeeRows& rows) {
  if (SqlStatement* st = StartAbsences(rows)) FinishAbsences(*st, rows);
}

// The three reads bound first and run together: a server answers them in
// one round trip.
void EmployeeReader::ReadEmployee(EmployeeRows& rows, std::int32_t first, std::int32_t last,
                                  SqlStatement* also) {
  SqlStatement* history = StartHistory(rows, first, last);
  SqlStatement* variables = StartVariables(rows);
  SqlStatement* absences = StartAbsences(rows);
  // The plan of the history read in one range depends on the employee (how
  // many rows it has); the others' do not, nor does that of the history
  // sought concept by concept on a server.
  std::vector<SqlStatement*> together;
  for (SqlStatement* st : {history, variables, absences, also})
    if (st != nullptr) together.push_back(st);
  const bool planned_for_employee = history != nullptr && !(seek_concepts_ && db_.IsServer());
  db_.RunTogether(together, together.size() - (planned_for_employee ? 1 : 0));
  if (history != nullptr) FinishHistory(*history, rows);
  if (variables != nullptr) FinishVariables(*variables, rows);
  if (absences != nullptr) FinishAbsences(*absences, rows);
}

SqlStatement* EmployeeReader::StartHistory(EmployeeRows& rows, std::int32_t first,
                                           std::int32_t last) {
  rows.has_history = true;
  rows.first = first;
  rows.last = last;
  rows.history.clear();
  rows.unreadable.clear();
  rows.history_error.clear();
  rows.undecodable.clear();
  // No grouping holds a concept: no row can count.
  if (has_concepts_ && concepts_.empty()) return nullptr;
  SqlStatement* st = Prepared(db_, acumulado_, history_sql_, rows.history_error);
  if (st == nullptr) return nullptr;
  if (by_concept_) {
    BindConceptHistory(*st, rows, first, last);
  } else {
    int n = db_.BindCode(*st, 1, rows.empleado);
    n = db_.BindCode(*st, n, rows.cod_acum);
    n = db_.BindCode(*st, n, rows.tipo_nom);
    // An empty span (first after last) still lets the unreadable dates in.
    st->BindText(n, first > 0 ? IsoDate(first) : std::string("0001-01-01"));
    st->BindText(n + 1, last > 0 ? IsoDate(last) : std::string("0000-12-31"));
  }
  return st;
}

void EmployeeReader::FinishHistory(SqlStatement& statement, EmployeeRows& rows) {
  SqlStatement* st = &statement;
  // The rows come in date order, so most rows repeat the date of the row
  // before: its text is compared instead of being read again.
  std::string last_date;
  std::int32_t last_day = 0;
  Read last_read = Read::Bad;
  bool have_last = false;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error && rows.history_error.empty())
      rows.history_error = db_.LastError().message;
    if (step != SqlStatement::Step::Row) break;
    std::string concept_code(Clip(TextAt(*st, 0)));
    if (!IsUtf8(concept_code)) {
      if (rows.undecodable.empty())
        rows.undecodable = BadData("ACUMULADO.CONCEPTO",
                                   "EMPLEADO=" + rows.empleado + ", FECHA=" + ShownValue(*st, 1),
                                   ValidUtf8(concept_code), "texto UTF-8 válido");
      continue;
    }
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
      const std::string row = "EMPLEADO=" + rows.empleado + ", CONCEPTO=" + concept_code +
                              ", FECHA=" + ShownValue(*st, 1);
      std::string error = date == Read::Bad
                              ? BadData("ACUMULADO.FECHA", row, ShownValue(*st, 1), "una fecha")
                              : BadData("ACUMULADO.VALOR", row, ShownValue(*st, 2), "un número");
      rows.unreadable.push_back(
          {std::move(concept_code), date == Read::Bad ? -1 : day, std::move(error)});
      continue;
    }
    // A row without a date or without a value falls in no sum.
    if (date == Read::Null || number == Read::Null) continue;
    rows.history.push_back({std::move(concept_code), day, value});
  }
  st->Reset();
  // Dates stored in ISO form come in day order already; keep the stored
  // order within a day.
  const auto by_day = [](const EmployeeRows::Paid& x, const EmployeeRows::Paid& y) {
    return x.day < y.day;
  };
  if (!std::is_sorted(rows.history.begin(), rows.history.end(), by_day))
    std::stable_sort(rows.history.begin(), rows.history.end(), by_day);
}

// The worker variables of the employee, by number and, within a number, in
// the order the database stores them (the first one answers).
SqlStatement* EmployeeReader::StartVariables(EmployeeRows& rows) {
  rows.has_variables = true;
  rows.variables.clear();
  rows.variables_error.clear();
  SqlStatement* st = Prepared(db_, vtr_,
                              "SELECT NUMERO, VALOR FROM VTR WHERE " + db_.CodeEquals("EMPLEADO") +
                                  " ORDER BY NUMERO, " + std::string(db_.RowOrder()),
                              rows.variables_error);
  if (st == nullptr) return nullptr;
  db_.BindCode(*st, 1, rows.empleado);
  return st;
}

void EmployeeReader::FinishVariables(SqlStatement& statement, EmployeeRows& rows) {
  SqlStatement* st = &statement;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error && rows.variables_error.empty())
      rows.variables_error = db_.LastError().message;
    if (step != SqlStatement::Step::Row) break;
    // Only a stored number equals a worker variable's number.
    const SqlType type = st->Type(0);
    if (type != SqlType::Integer && type != SqlType::Real) continue;
    EmployeeRows::Variable variable;
    variable.numero = st->Real(0);
    if (NumberAt(*st, 1, variable.value) == Read::Bad) {
      variable.value = 0;
      variable.bad = ShownValue(*st, 1);
    }
    rows.variables.push_back(std::move(variable));
  }
  st->Reset();
}

// The absences of the employee, with what each covers or why it cannot be
// read.
SqlStatement* EmployeeReader::StartAbsences(EmployeeRows& rows) {
  rows.has_absences = true;
  rows.absences.clear();
  rows.absences_error.clear();
  SqlStatement* st = Prepared(
      db_, ausencia_,
      "SELECT CONCEPTO, TIPO, F_INICIO, F_FIN FROM AUSENCIA WHERE " + db_.CodeEquals("EMPLEADO"),
      rows.absences_error);
  if (st == nullptr) return nullptr;
  db_.BindCode(*st, 1, rows.empleado);
  return st;
}

void EmployeeReader::FinishAbsences(SqlStatement& statement, EmployeeRows& rows) {
  SqlStatement* st = &statement;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error && rows.absences_error.empty())
      rows.absences_error = db_.LastError().message;
    if (step != SqlStatement::Step::Row) break;
    EmployeeRows::Absence absence;
    absence.code = Clip(TextAt(*st, 0));
    absence.type = Clip(TextAt(*st, 1));
    if (!IsUtf8(absence.code) || !IsUtf8(absence.type)) {
      if (rows.undecodable.empty()) {
        const bool code = !IsUtf8(absence.code);
        rows.undecodable =
            BadData(code ? "AUSENCIA.CONCEPTO" : "AUSENCIA.TIPO",
                    "EMPLEADO=" + rows.empleado + ", F_INICIO=" + ShownValue(*st, 2),
                    ValidUtf8(code ? absence.code : absence.type), "texto UTF-8 válido");
      }
      continue;
    }
    const Read r_from = DateAt(*st, 2, absence.from);
    const Read r_to = DateAt(*st, 3, absence.to);
    if (r_from == Read::Bad || r_to == Read::Bad) {
      const int column = r_from == Read::Bad ? 2 : 3;
      absence.bad = BadData(column == 2 ? "AUSENCIA.F_INICIO" : "AUSENCIA.F_FIN",
                            "EMPLEADO=" + rows.empleado + ", CONCEPTO=" + absence.code +
                                ", F_INICIO=" + ShownValue(*st, 2),
                            ShownValue(*st, column), "una fecha");
    }
    // An absence without both dates covers no day.
    absence.covers_days = r_from == Read::Ok && r_to == Read::Ok;
    rows.absences.push_back(std::move(absence));
  }
  st->Reset();
}

SqlPayroll::SqlPayroll(SqlBackend& db, const EmpRecord& emp, TimRecord& tim)
    : db_(db), emp_(emp), tim_(tim), reader_(db) {}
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

void SqlPayroll::NoteReadFailure(std::string text, bool of_run) {
  if (read_failure_.text.empty()) read_failure_.text = std::move(text);
  read_failure_.of_run = read_failure_.of_run || of_run;
}

// The statements of the run's own values (policy values, yearly values,
// groupings, tax table): one that fails stops the run.
void SqlPayroll::NoteSqlError(std::string_view table) {
  std::string text = "Error de la base de datos en ";
  text += table;
  text += ": ";
  text += db_.LastError().message;
  NoteReadFailure(std::move(text), true);
}

std::string SqlPayroll::TakeDataError() {
  return std::exchange(data_error_, std::string());
}

Payroll::ReadFailure SqlPayroll::TakeReadFailure() {
  return std::exchange(read_failure_, ReadFailure{});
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
    bool failed = st == nullptr;
    if (st != nullptr) {
      db_.BindCode(*st, 1, context_code);
      for (;;) {
        const SqlStatement::Step step = st->Next();
        if (step == SqlStatement::Step::Error) {
          NoteSqlError("VARCPT");
          failed = true;
        }
        if (step != SqlStatement::Step::Row) break;
        std::string clave(Clip(TextAt(*st, 0)));
        std::string valor = TextAt(*st, 1);
        if (!IsUtf8(clave) || !IsUtf8(valor)) {
          NoteReadFailure(BadData(IsUtf8(clave) ? "VARCPT.VALOR" : "VARCPT.CLAVE",
                                  "CONTEXTO=" + context_code + ", CLAVE=" + ValidUtf8(clave),
                                  ValidUtf8(IsUtf8(clave) ? valor : clave), "texto UTF-8 válido"),
                          true);
          failed = true;
          continue;
        }
        found->second.emplace(std::move(clave), std::move(valor));
      }
      st->Reset();
    }
    // Values from part of a read are never kept: the default answers this
    // once, the read failure stops the run.
    if (failed) {
      policy_.erase(found);
      return std::string(dflt);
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
  if (st == nullptr) return value;
  db_.BindCode(*st, db_.BindCode(*st, 1, key), year);
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Row && !st->IsNull(0)) value = TextAt(*st, 0);
  st->Reset();
  if (!IsUtf8(value)) {
    NoteReadFailure(BadData("ESSO.VALOR",
                            "CLAVE=" + std::string(Clip(key)) + ", ANO=" + std::string(Clip(year)),
                            ValidUtf8(value), "texto UTF-8 válido"),
                    true);
    return "0";
  }
  if (step == SqlStatement::Step::Error) {
    NoteSqlError("ESSO");
    return value;
  }
  yearly_.emplace(cache_key, value);
  return value;
}

void SqlPayroll::HistoryDays(std::int32_t first, std::int32_t last) {
  days_first_ = first;
  days_last_ = last;
  // The history is read by concept only once the groupings are known.
  const bool grouped = LoadGroupings();
  if (grouped) reader_.SetConcepts(grouped_concepts_);
  if (source_ != nullptr) {
    source_->Days(first, last);
    if (grouped) {
      source_->Concepts(grouped_concepts_);
      // The groupings by concept number, for the sums worked out ahead.
      auto index = std::make_shared<GroupingIndex>();
      for (const auto& [code, id] : concept_ids_) index->concept_ids.emplace(code, id);
      for (const auto& [code, members] : groupings_) index->members.emplace(code, members);
      grouping_index_ = index;
      source_->SumsBy(std::move(index));
    }
  }
}

EmployeeRows& SqlPayroll::CurrentRows() {
  const std::string_view empleado = Clip(emp_.EMPLEADO);
  if (!have_current_ || own_.empleado != empleado) {
    have_current_ = true;
    own_ = EmployeeRows{};
    own_.empleado = empleado;
    own_.cod_acum = Clip(emp_.Cod_Acum);
    own_.tipo_nom = Clip(emp_.Tipo_Nom);
    // A history held from the rows given back is no longer there to sum
    // from: it is read again if it is asked.
    if (history_from_taken_) {
      history_loaded_ = false;
      history_from_taken_ = false;
      history_rows_ = nullptr;
    }
    if (source_ != nullptr) {
      if (asked_changed_) {
        source_->Expect(std::make_shared<const std::vector<ExpectedSum>>(asked_));
        asked_changed_ = false;
      }
      source_->GiveBack(std::move(taken_));
    }
    taken_ = source_ != nullptr ? source_->Current(emp_) : nullptr;
    if (taken_ != nullptr && taken_->empleado != own_.empleado) taken_ = nullptr;
  }
  return own_;
}

// LEERVRBTRB: worker variable n of the current employee, 0 when none.
double SqlPayroll::LEERVRBTRB(int n) {
  EmployeeRows& own = CurrentRows();
  const EmployeeRows* rows = taken_ != nullptr && taken_->has_variables ? taken_.get() : &own;
  // Without rows read ahead, each call reads as it is asked.
  if (rows == &own) reader_.ReadVariables(own);
  if (!rows->variables_error.empty())
    NoteReadFailure("Error de la base de datos en VTR: " + rows->variables_error, false);
  if (!rows->undecodable.empty()) NoteReadFailure(rows->undecodable, false);
  const double number = n;
  for (const EmployeeRows::Variable& variable : rows->variables) {
    if (variable.numero != number) continue;
    if (!variable.bad.empty()) {
      NoteError(BadData("VTR.VALOR", "EMPLEADO=" + rows->empleado + ", NUMERO=" + std::to_string(n),
                        variable.bad, "un número"));
    }
    return variable.value;
  }
  return 0;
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

// Every grouping's concepts, read once for the run, before the first
// employee's history: the history is read for these concepts only.
// A read that fails leaves no grouping known: it is named, and tried
// again at the next use, so that no sum is taken from part of the table.
bool SqlPayroll::LoadGroupings() {
  if (groupings_loaded_) return true;
  SqlStatement* st =
      Statement(agrupacion_, "SELECT AGRUPACION, CONCEPTO FROM AGRUPACION", "AGRUPACION");
  if (st == nullptr) return false;
  bool failed = false;
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error) {
      NoteSqlError("AGRUPACION");
      failed = true;
    }
    if (step != SqlStatement::Step::Row) break;
    if (st->IsNull(0) || st->IsNull(1)) continue;
    const std::string concept_code(Clip(TextAt(*st, 1)));
    const auto id = static_cast<std::size_t>(ConceptId(concept_code));
    Members& members = groupings_[std::string(Clip(TextAt(*st, 0)))];
    if (members.size() <= id) members.resize(id + 1, false);
    if (!members[id]) grouped_concepts_.emplace_back(concept_code);
    members[id] = true;
  }
  st->Reset();
  if (failed) {
    groupings_.clear();
    grouped_concepts_.clear();
    return false;
  }
  groupings_loaded_ = true;
  return true;
}

// The concepts of a grouping (none while the groupings cannot be read).
const SqlPayroll::Members& SqlPayroll::Grouping(std::string_view code) {
  static const Members kNone;
  if (!LoadGroupings()) return kNone;
  return groupings_[std::string(Clip(code))];
}

// The history of the three identifiers for at least the days a to b and
// the run's days (and the days already held of the same employee), taken
// from the rows read ahead when they cover them, otherwise read here.
void SqlPayroll::LoadHistory(std::string_view cod_acum, std::string_view tipo_nom,
                             std::string_view empleado, std::int32_t a, std::int32_t b) {
  const bool same = history_loaded_ && Clip(empleado) == history_empleado_ &&
                    Clip(cod_acum) == history_cod_acum_ && Clip(tipo_nom) == history_tipo_nom_;
  std::int32_t first = a;
  std::int32_t last = b;
  const auto widen = [&](std::int32_t from, std::int32_t to) {
    if (from > to) return;
    if (first > last) {
      first = from;
      last = to;
      return;
    }
    first = std::min(first, from);
    last = std::max(last, to);
  };
  widen(days_first_, days_last_);
  if (same) widen(history_first_, history_last_);

  EmployeeRows& own = CurrentRows();
  const auto serves = [&](const EmployeeRows& rows) {
    return rows.has_history && rows.empleado == Clip(empleado) && rows.cod_acum == Clip(cod_acum) &&
           rows.tipo_nom == Clip(tipo_nom) &&
           (first > last || (rows.first <= first && rows.last >= last));
  };
  const EmployeeRows* rows = nullptr;
  EmployeeRows read;
  if (taken_ != nullptr && serves(*taken_)) {
    rows = taken_.get();
  } else if (serves(own)) {
    rows = &own;
  } else {
    read.empleado = Clip(empleado);
    read.cod_acum = Clip(cod_acum);
    read.tipo_nom = Clip(tipo_nom);
    reader_.ReadHistory(read, first, last);
    rows = &read;
  }

  history_loaded_ = true;
  history_cod_acum_ = rows->cod_acum;
  history_tipo_nom_ = rows->tipo_nom;
  history_empleado_ = rows->empleado;
  history_first_ = rows->first;
  history_last_ = rows->last;
  if (!rows->history_error.empty())
    NoteReadFailure("Error de la base de datos en ACUMULADO: " + rows->history_error, false);
  if (!rows->undecodable.empty()) NoteReadFailure(rows->undecodable, false);
  // The rows read ahead stay held with taken_ and are numbered when first
  // summed here; rows read here are numbered now (`read` ends with this
  // call, own_ with the employee).
  history_from_taken_ = rows == taken_.get();
  history_rows_ = rows;
  history_numbered_ = false;
  if (!history_from_taken_) {
    NumberHistory();
    history_rows_ = nullptr;
  }
}

void WorkOutSums(EmployeeRows& rows, const GroupingIndex& groupings,
                 const std::vector<ExpectedSum>& expected, std::int32_t hire) {
  rows.sums.clear();
  if (!rows.has_history || expected.empty()) return;
  // Each row's concept numbered once; -1: in no grouping.
  std::vector<std::int32_t> ids(rows.history.size());
  for (std::size_t i = 0; i < rows.history.size(); ++i) {
    const auto found = groupings.concept_ids.find(Clip(rows.history[i].code));
    ids[i] = found == groupings.concept_ids.end() ? -1 : found->second;
  }
  std::vector<std::int32_t> bad_ids(rows.unreadable.size());
  for (std::size_t i = 0; i < rows.unreadable.size(); ++i) {
    const auto found = groupings.concept_ids.find(Clip(rows.unreadable[i].code));
    bad_ids[i] = found == groupings.concept_ids.end() ? -1 : found->second;
  }
  static const std::vector<bool> kNone;
  for (const ExpectedSum& e : expected) {
    const std::int64_t a_day = e.a_from_hire ? std::int64_t{hire} + e.a : e.a;
    const std::int64_t b_day = e.b_from_hire ? std::int64_t{hire} + e.b : e.b;
    // Days outside those read are summed from another read.
    if (a_day <= b_day && (a_day < rows.first || b_day > rows.last)) continue;
    if (a_day > std::numeric_limits<std::int32_t>::max() ||
        b_day > std::numeric_limits<std::int32_t>::max())
      continue;
    const auto a = static_cast<std::int32_t>(a_day);
    const auto b = static_cast<std::int32_t>(b_day);
    const bool known = std::any_of(rows.sums.begin(), rows.sums.end(), [&](const auto& sum) {
      return sum.a == a && sum.b == b && sum.grouping == e.grouping;
    });
    if (known) continue;
    const auto found = groupings.members.find(e.grouping);
    const std::vector<bool>& members = found == groupings.members.end() ? kNone : found->second;
    const auto member = [&](std::int32_t id) {
      return id >= 0 && static_cast<std::size_t>(id) < members.size() &&
             members[static_cast<std::size_t>(id)];
    };
    const auto lo =
        static_cast<std::size_t>(std::lower_bound(rows.history.begin(), rows.history.end(), a,
                                                  [](const EmployeeRows::Paid& p,
                                                     std::int32_t day) { return p.day < day; }) -
                                 rows.history.begin());
    HistorySum result = SumRows(
        lo, rows.history.size(), a, b, [&](std::size_t i) { return rows.history[i].day; },
        [&](std::size_t i) { return rows.history[i].value; },
        [&](std::size_t i) { return member(ids[i]); },
        [&](std::int32_t from, std::int32_t to) {
          for (std::size_t i = 0; i < rows.unreadable.size(); ++i) {
            const EmployeeRows::Unreadable& bad = rows.unreadable[i];
            if (member(bad_ids[i]) && (bad.day < 0 || (bad.day >= from && bad.day <= to)))
              return bad.error;
          }
          return std::string();
        });
    rows.sums.push_back({e.grouping, a, b, std::move(result)});
  }
}

double SqlPayroll::Answer(const HistorySum& sum) {
  if (!sum.unreadable.empty()) NoteError(sum.unreadable);
  if (!sum.finite) {
    NoteError("Dato inválido en ACUMULADO.VALOR, fila EMPLEADO=" + history_empleado_ +
              ": la suma no es un número finito");
    return 0;
  }
  return sum.sum;
}

void SqlPayroll::NoteAsked(std::string_view grouping, std::int32_t a, std::int32_t b) {
  const std::int32_t hire = emp_.F_ANTIGUEDAD;
  const auto near_hire = [&](std::int32_t day) {
    return day >= hire && std::int64_t{day} - hire <= kDaysNearHire;
  };
  ExpectedSum asked;
  asked.a_from_hire = near_hire(a);
  asked.b_from_hire = near_hire(b);
  asked.a = asked.a_from_hire ? a - hire : a;
  asked.b = asked.b_from_hire ? b - hire : b;
  const std::string_view code = Clip(grouping);
  for (const ExpectedSum& e : asked_)
    if (e.a == asked.a && e.b == asked.b && e.a_from_hire == asked.a_from_hire &&
        e.b_from_hire == asked.b_from_hire && e.grouping == code)
      return;
  asked.grouping = code;
  if (asked_.size() == kExpectedSums) asked_.erase(asked_.begin());
  asked_.push_back(std::move(asked));
  asked_changed_ = true;
}

void SqlPayroll::NumberHistory() {
  if (history_numbered_) return;
  history_numbered_ = true;
  history_.clear();
  unreadable_.clear();
  if (history_rows_ == nullptr) return;
  const EmployeeRows& rows = *history_rows_;
  history_.reserve(rows.history.size());
  for (const EmployeeRows::Paid& paid : rows.history)
    history_.push_back({paid.day, ConceptId(paid.code), paid.value});
  for (const EmployeeRows::Unreadable& bad : rows.unreadable)
    unreadable_.push_back({ConceptId(bad.code), bad.day, bad.error});
}

// O_SALPRO: the sum of the employee's history over the grouping's concepts,
// from day a to day b, both included.
double SqlPayroll::O_SALPRO(std::string_view cod_acum, std::string_view tipo_nom,
                            std::string_view empleado, std::string_view grouping, std::int32_t a,
                            std::int32_t b, std::uint8_t /*flag*/) {
  const bool held = history_loaded_ && Clip(empleado) == history_empleado_ &&
                    Clip(cod_acum) == history_cod_acum_ && Clip(tipo_nom) == history_tipo_nom_;
  if (!held || (a <= b && (a < history_first_ || b > history_last_)))
    LoadHistory(cod_acum, tipo_nom, empleado, a, b);
  if (source_ != nullptr && grouping_index_ != nullptr) NoteAsked(grouping, a, b);
  // The same rows summed ahead over the same grouping and days: the same
  // sum, worked out on the reading thread.
  if (history_from_taken_ && groupings_loaded_) {
    const std::string_view code = Clip(grouping);
    for (const EmployeeRows::Sum& sum : history_rows_->sums)
      if (sum.a == a && sum.b == b && sum.grouping == code) return Answer(sum.result);
  }
  NumberHistory();
  const Members& members = Grouping(grouping);
  auto member = [&](std::int32_t concept_id) {
    const auto id = static_cast<std::size_t>(concept_id);
    return id < members.size() && members[id];
  };
  const auto first = static_cast<std::size_t>(
      std::lower_bound(history_.begin(), history_.end(), a,
                       [](const Paid& p, std::int32_t day) { return p.day < day; }) -
      history_.begin());
  return Answer(SumRows(
      first, history_.size(), a, b, [&](std::size_t i) { return history_[i].day; },
      [&](std::size_t i) { return history_[i].value; },
      [&](std::size_t i) { return member(history_[i].concept_id); },
      [&](std::int32_t from, std::int32_t to) {
        for (const Unreadable& bad : unreadable_)
          if (member(bad.concept_id) && (bad.day < 0 || (bad.day >= from && bad.day <= to)))
            return bad.error;
        return std::string();
      }));
}

// O_REVAPE: the days that the current employee's absences of the type, in
// the grouping, share with the days a to b.
double SqlPayroll::O_REVAPE(std::string_view grouping, std::int32_t a, std::int32_t b,
                            std::string_view type, std::uint8_t /*trace*/) {
  const Members& members = Grouping(grouping);
  EmployeeRows& own = CurrentRows();
  const EmployeeRows* rows = taken_ != nullptr && taken_->has_absences ? taken_.get() : &own;
  if (rows == &own) reader_.ReadAbsences(own);
  if (!rows->absences_error.empty())
    NoteReadFailure("Error de la base de datos en AUSENCIA: " + rows->absences_error, false);
  if (!rows->undecodable.empty()) NoteReadFailure(rows->undecodable, false);
  const std::string_view wanted_type = Clip(type);
  std::int64_t days = 0;
  for (const EmployeeRows::Absence& absence : rows->absences) {
    const auto id = concept_ids_.find(absence.code);
    if (id == concept_ids_.end()) continue;
    const auto index = static_cast<std::size_t>(id->second);
    if (index >= members.size() || !members[index]) continue;
    if (absence.type != wanted_type) continue;
    if (!absence.bad.empty()) {
      NoteError(absence.bad);
      continue;
    }
    if (!absence.covers_days) continue;
    const std::int32_t first = std::max(absence.from, a);
    const std::int32_t last = std::min(absence.to, b);
    if (last >= first) days += static_cast<std::int64_t>(last) - first + 1;
  }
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
    bool failed = false;
    db_.BindCode(*st, 1, class_code);
    static constexpr const char* kColumns[] = {"TIM.DESDE_UVT", "TIM.HASTA_UVT",
                                               "TIM.TASA_MARGINAL", "TIM.DESCUENTO_UVT",
                                               "TIM.ADICION_UVT"};
    std::size_t row_number = 0;
    for (;;) {
      const SqlStatement::Step step = st->Next();
      if (step == SqlStatement::Step::Error) {
        NoteSqlError("TIM");
        failed = true;
        if (table.unreadable.empty())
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
    // A table whose read failed covers nothing; the failure stops the run.
    if (failed) table.rows.clear();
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

// Every session reads literals with standard_conforming_strings on.  A text
// that no literal can carry compares as NULL: equal to nothing.
std::string SqlPayroll::FNSQLFMT(std::string_view text) {
  return SqlLiteral(text).value_or("NULL");
}

}  // namespace srfsn::host
