// The explanation of one employee of a stored calculation.
#include "host/proposals/explanation.h"

#include <cmath>
#include <optional>

#include "host/proposals/calculations.h"
#include "host/text/number.h"
#include "host/text/picture.h"
#include "host/text/text.h"

namespace srfsn::host {

namespace {

// Strips blanks at both ends and returns an owned copy, so the result does not depend on the life
// of the text passed in.
std::string Trimmed(std::string_view s) {
  return std::string(Clip(LeftTrim(s)));
}

// NULL and blank both come back as an empty string; a caller that must tell them apart tests
// IsNull first, as the loop over the export fields does.
std::string ColumnText(SqlStatement& st, int column) {
  if (st.IsNull(column)) return {};
  return Trimmed(st.Text(column));
}

// Reads the backend's last error, so it is called right where a statement fails, before another
// one runs.
std::string CannotRead(const SqlBackend& db) {
  return "no se pudo leer el cálculo guardado: " + db.LastError().message;
}

// A figure of the employee's computation.
class Figures {
 public:
  // Keeps a reference, not a copy: the StoredEmployee must outlive this object.
  explicit Figures(const StoredEmployee& e) : e_(e) {}

  // Linear search in stored order, where the first match wins. nullopt means the figure was not
  // stored, and Explanation relies on that to leave out the lines that do not apply to this
  // employee.
  std::optional<std::string> Text(std::string_view name) const {
    for (const auto& [key, value] : e_.figures)
      if (key == name) return value;
    return std::nullopt;
  }
  // A missing figure, a text that is no number and a value that is not finite all give nullopt, so
  // an unreadable figure drops its optional line just as an absent one does.
  std::optional<double> Real(std::string_view name) const {
    const std::optional<std::string> t = Text(name);
    if (!t || !IsNumberText(*t)) return std::nullopt;
    const double v = ReadReal(*t);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  // For figures whose line is printed anyway, or where zero already means "does not apply", as
  // with the bonus or the excess.
  double RealOr0(std::string_view name) const { return Real(name).value_or(0); }

 private:
  const StoredEmployee& e_;
};

// A number in Spanish notation with the decimals given, rounded as the
// pictures round.
std::string Amount(double v, int decimals) {
  // Infinity and NaN have no picture, so they are caught before Format. The rest is formatted in
  // the export's notation and then turned round: 1033600 with 0 decimals becomes "1,033,600" and
  // then "1.033.600". SpanishNumber also trims the padding left by the width of 30.
  if (!std::isfinite(v)) return "fuera de rango";
  Picture p;
  p.width = 30;
  p.decimals = decimals;
  p.minus = true;
  return SpanishNumber(Format(v, p));
}

// A number with the decimals it needs, at most two: 150, 0,5, 2,75.
std::string Short(double v) {
  // With two decimals the comma is always third from the end. "150,00" loses three characters,
  // "0,50" loses one, and "2,75" stays. The ",00" case goes first, so at most one zero is left to
  // drop afterwards. "fuera de rango" passes through untouched.
  std::string s = Amount(v, 2);
  if (s.size() > 3 && s.compare(s.size() - 3, 3, ",00") == 0) return s.substr(0, s.size() - 3);
  if (s.size() > 3 && s[s.size() - 3] == ',' && s.back() == '0') s.pop_back();
  return s;
}

// The conversion mode as the computation compares it.
std::string Mode(const Figures& f) {
  // A missing mode becomes the empty string, which matches none of the tests below and so counts
  // as monthly averages.
  return Upper(Clip(f.Text("RteBaseMes").value_or("")));
}
// Modes in which income and contributions stay as period totals. ModeIsF picks the subset that
// keeps them as totals through the deductions and the exempt income too; S and FA go to monthly
// amounts before that.
bool ModeKeepsTotals(const std::string& m) {
  return m == "S" || m == "F" || m == "FM" || m == "FA";
}
bool ModeIsF(const std::string& m) {
  return m == "F" || m == "FM";
}

// The lines as they are added.
class Lines {
 public:
  using Kind = ExplanationLine::Kind;
  void Title(const std::string& t) { lines_.push_back({Kind::Title, t, {}, {}}); }
  void Line(const std::string& t) { lines_.push_back({Kind::Text, t, {}, {}}); }
  void Row(const std::string& label, const std::string& value, const std::string& remark = "") {
    lines_.push_back({Kind::Row, label, value, remark});
  }
  void Note(const std::string& t) { lines_.push_back({Kind::Note, t, {}, {}}); }
  // Moves the lines out and leaves this object empty, so it is called once, as the return value.
  std::vector<ExplanationLine> Done() { return std::move(lines_); }

 private:
  std::vector<ExplanationLine> lines_;
};

// "40 UVT = 1.033.600", the cap in UVT worked out from its amount.
std::string Cap(double amount, double uvt) {
  // The UVT count is worked back from the amount: 1033600 at a UVT of 25840 gives 40. When the UVT
  // value is missing it arrives here as 0; the test avoids the division and only the amount is
  // shown.
  std::string s = uvt > 0 ? Short(amount / uvt) + " UVT = " : std::string();
  return s + Amount(amount, 0);
}

}  // namespace

// Swaps both marks in a single pass, since replacing one and then the other would merge them:
// "1,234.50" becomes "1.234,50". The input must be in export notation, because a second call would
// swap the marks back.
std::string SpanishNumber(std::string_view export_text) {
  std::string s = Trimmed(export_text);
  for (char& c : s) {
    if (c == ',')
      c = '.';
    else if (c == '.')
      c = ',';
  }
  return s;
}

// Reads in three steps: the calculation, its employee row, then the figures. Each block ends its
// statement before the next is prepared, and the first failure ends the read, so a caller never
// gets a half-filled employee.
Result<StoredEmployee> ReadStoredEmployee(SqlBackend& db, std::int64_t calc,
                                          std::string_view code) {
  StoredEmployee e;
  e.calc = calc;
  e.code = std::string(Clip(code));
  {
    auto st = db.Prepare(
        "SELECT CREADO, USUARIO, CONTEXTO, F_I, F_F, ANO, ESTADO FROM SRFSN_CALCULO "
        "WHERE NUMERO = ?");
    // This is the first statement to touch these tables, so a failure to prepare it is reported as
    // nothing having been saved yet; later ones are plain read errors.
    if (st == nullptr)
      return Failure{"no hay cálculos guardados en esta base (srfsn run --propose los guarda): " +
                     db.LastError().message};
    st->BindInt(1, calc);
    const SqlStatement::Step step = st->Next();
    // Error and Done are kept apart: a failed read must not be reported as a calculation that does
    // not exist.
    if (step == SqlStatement::Step::Error) return Failure{CannotRead(db)};
    if (step == SqlStatement::Step::Done)
      return Failure{"no existe el cálculo " + std::to_string(calc) + " (srfsn calcs los lista)"};
    e.created = ColumnText(*st, 0);
    e.user = ColumnText(*st, 1);
    e.context = ColumnText(*st, 2);
    e.from = ColumnText(*st, 3);
    e.to = ColumnText(*st, 4);
    e.year = ColumnText(*st, 5);
    e.state = ColumnText(*st, 6);
  }
  {
    // The five fixed columns take positions 0 to 4 and the export fields follow from 5. The same
    // list, in the same order, drives the reading loop below, so a column added here moves the
    // starting index there.
    std::string sql = "SELECT EMPLEADO, CALCULADO, ERR, MOTIVO, ESTADO";
    for (std::string_view name : ExportFieldColumns()) sql += std::string(", ") += name;
    sql += " FROM SRFSN_CALCULO_EMP WHERE NUMERO = ? AND " + db.CodeEquals("EMPLEADO");
    auto st = db.Prepare(sql);
    if (st == nullptr) return Failure{CannotRead(db)};
    st->BindInt(1, calc);
    // CodeEquals writes the condition and BindCode binds its value; the two go together, at
    // parameter 2.
    db.BindCode(*st, 2, e.code);
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error) return Failure{CannotRead(db)};
    if (step == SqlStatement::Step::Done)
      return Failure{"el empleado " + e.code + " no está en el cálculo " + std::to_string(calc)};
    // From here on the code is the one stored in the row, not the one the caller typed.
    e.code = ColumnText(*st, 0);
    e.computed = !st->IsNull(1) && st->Int(1) != 0;
    e.err = st->IsNull(2) ? 0 : st->Int(2);
    e.reason = ColumnText(*st, 3);
    e.employee_state = ColumnText(*st, 4);
    int column = 5;
    for (std::string_view name : ExportFieldColumns()) {
      // A NULL column gets no entry in the map while a blank one gets an empty string; Explanation
      // shows both as blank.
      if (!st->IsNull(column)) e.fields[std::string(name)] = ColumnText(*st, column);
      ++column;
    }
  }
  {
    auto st = db.Prepare(
        "SELECT CLAVE, VALOR FROM SRFSN_CALCULO_CIFRA WHERE NUMERO = ? AND EMPLEADO = ? "
        "ORDER BY ORDEN");
    if (st == nullptr) return Failure{CannotRead(db)};
    st->BindInt(1, calc);
    st->BindText(2, e.code);
    for (;;) {
      const SqlStatement::Step step = st->Next();
      if (step == SqlStatement::Step::Done) break;
      if (step == SqlStatement::Step::Error) return Failure{CannotRead(db)};
      // Values are kept as stored, untrimmed, so readers such as Mode clip them before comparing.
      // An employee with no figures gets an empty list, not a failure.
      e.figures.emplace_back(ColumnText(*st, 0), st->IsNull(1) ? "" : std::string(st->Text(1)));
    }
  }
  return e;
}

// Works only from the stored data, without the database. Results come from two places: money()
// shows the export row's fields, and f gives the intermediate figures behind them. Nearly
// everything is shown as stored rather than computed again, so the text agrees with what the run
// kept. A figure that is absent usually removes its note, not the whole section.
std::vector<ExplanationLine> Explanation(const StoredEmployee& e) {
  const Figures f(e);
  auto field = [&e](const char* name) -> std::string {
    const auto it = e.fields.find(name);
    return it == e.fields.end() ? std::string() : it->second;
  };
  auto money = [&field](const char* name) { return SpanishNumber(field(name)); };
  Lines out;

  const std::string name = field("NOMBRE");
  out.Title("Explicación del cálculo " + std::to_string(e.calc) + ": empleado " + e.code +
            (name.empty() ? "" : " " + name));
  std::string run = "Período " + e.from + " a " + e.to + ", contexto " + e.context;
  if (!e.year.empty()) run += ", UVT del año " + e.year;
  out.Line(run);
  std::string kept = "Cálculo " + e.state;
  if (!e.created.empty()) {
    std::string when = e.created;
    // Only a "T" at position 10 is replaced, so "2024-03-05T10:20:30" reads "2024-03-05 10:20:30"
    // and a date alone stays as it is.
    if (when.size() > 10 && when[10] == 'T') when[10] = ' ';
    kept += " del " + when;
  }
  if (!e.user.empty()) kept += ", usuario " + e.user;
  if (!e.employee_state.empty()) kept += "; el empleado: " + e.employee_state;
  out.Line(kept);

  // Without a computation there are no steps to explain, so the text ends here with the error code
  // and the reason.
  if (!e.computed) {
    out.Title("Empleado no calculado");
    out.Row("Código de error (ERR)", std::to_string(e.err),
            e.err == 0 ? "sin error: el empleado no entra en el cálculo por el motivo" : "");
    out.Line("Motivo: " + (e.reason.empty() ? std::string("(sin motivo registrado)") : e.reason));
    out.Line("Su porcentaje de retención no cambia.");
    return out.Done();
  }

  const std::string m = Mode(f);
  // Chooses between the two sets of rules for the sections below. A missing figure selects the
  // earlier rules.
  const bool law = Clip(f.Text("RetLeyVigente").value_or("")) == "2277";
  const double uvt = f.RealOr0("RetVlrUVT");
  const bool totals = ModeKeepsTotals(m);
  const bool by_f = ModeIsF(m);
  // Two wordings are needed because S and FA change basis midway: their contribution caps apply to
  // the period total, but their deduction and exempt-income caps are monthly. For F and FM both
  // say period total; for other modes both say monthly.
  const char* per_total = totals ? "sobre el total del período" : "al mes";
  const char* per_f = by_f ? "sobre el total del período" : "al mes";
  // The caps of the 2023 law are given a year: a twelfth of them a month,
  // or the months of service in the window when its totals are kept.
  const std::string yearly =
      " UVT al año, " + (by_f ? "por " + Short(f.RealOr0("MesesServicio")) + " meses de servicio"
                              : std::string("un doceavo al mes"));

  out.Title("Datos del cálculo");
  out.Row("Fecha de antigüedad", field("F_ANTIGUEDAD"));
  if (const auto days = f.Text("LOC:DIASLAB")) out.Row("Días de servicio (año de 360 días)", *days);
  out.Row("Valor de la UVT", Short(uvt));
  std::string mode_note;
  if (m == "S" || m == "FA")
    mode_note = "totales del período llevados a mes antes de la renta exenta";
  else if (by_f)
    mode_note = "totales del período; la base se lleva a mes al final";
  else
    mode_note = "promedios mensuales desde el principio";
  // Shown as configured, without the upper-casing used for comparing; blank is shown as "No".
  const std::string configured = Trimmed(f.Text("RteBaseMes").value_or(""));
  out.Row("Modo de promedio (RteBaseMes)", configured.empty() ? "No" : configured, mode_note);
  if (law) out.Line("Se aplican las reglas de la Ley 2277 de 2022.");

  out.Title("1. Ingresos");
  out.Row("Ingresos del período", money("BASE_TOTAL_DEV"));
  if (const double bonus = f.RealOr0("wDedTIK"); bonus > 0)
    out.Note("ya sin la bonificación de " + Amount(bonus, 0));
  out.Row("Divisor de ingresos (meses)", money("DIV_DEV"));
  // This share is on a 0 to 100 scale: 30 means that 70 % of the salary counts as income. PorcDep
  // and wPrcExn are fractions instead, and are multiplied by 100 before printing.
  if (const std::optional<double> share = f.Real("PorcPrest")) {
    out.Note("salario integral: el factor prestacional del " + Short(*share) +
             " % no es ingreso; se toma el " + Short(100 - *share) + " %");
  }
  out.Row("Ingreso mensual", money("SAL_PROMEDIO"));

  out.Title(law ? "2. Aportes obligatorios a pensión y aportes voluntarios"
                : "2. Aportes a pensión y AFC");
  out.Row("Aportes del período", money("TOTAL_PENS_AFC"));
  out.Row("Divisor de deducciones (meses)", money("DIV_DED"));
  if (!law) {
    if (const auto pct = f.Real("Prf:Porc_DedObl"))
      out.Note("tope del " + Short(*pct) + " % del ingreso: " + Amount(f.RealOr0("DeducObl"), 0) +
               " " + per_total);
    // TopDed is already an amount of money, so Cap derives the UVT count from it.
    if (const auto top = f.Real("TopDed"))
      out.Note("tope legal: " + Cap(*top, uvt) + " " + per_total);
  } else {
    out.Note("los obligatorios se restan completos");
    // Voluntary contributions and their two caps appear only when something was deducted; the AVC
    // block below follows the same rule.
    if (const auto afc = f.Real("wDedAFC"); afc && *afc > 0) {
      out.Row("Aportes voluntarios y AFC, renta exenta", Amount(*afc, 0));
      out.Note("tope del " + Short(f.RealOr0("RetTopeAFCPct")) +
               " % del ingreso: " + Amount(f.RealOr0("TopeAFCPct"), 0) + "; tope de " +
               Short(f.RealOr0("RetTopeAFCUVT")) + yearly + ": " +
               Amount(f.RealOr0("TopeAFCUVT"), 0));
    }
    if (const auto avc = f.Real("wDedAVC"); avc && *avc > 0) {
      out.Row("Aportes AVC, ingreso no gravado", Amount(*avc, 0));
      out.Note("tope del " + Short(f.RealOr0("RetTopeAVCPct")) +
               " % del ingreso laboral: " + Amount(f.RealOr0("TopeAVCPct"), 0) + "; tope de " +
               Short(f.RealOr0("RetTopeAVCUVT")) + yearly + ": " +
               Amount(f.RealOr0("TopeAVCUVT"), 0));
    }
  }
  out.Row("Aportes mensuales deducibles", money("PROM_PENS_AFC"));

  out.Title("3. Salud obligatoria");
  out.Row("Aportes de salud del período", money("BASE_SALUD"));
  out.Row("Divisor de salud (meses)", money("DIV_SALUD"));
  out.Row("Salud obligatoria mensual", money("PROM_SALUD"));

  out.Title("4. Deducciones declaradas por el trabajador");
  out.Row("Intereses de vivienda", money("DED_VIVIENDA"));
  // Unlike the other caps passed to Cap, this one is stored in UVT, so it is first turned into
  // money: 100 UVT at 25840 is 2.584.000.
  if (const auto top = f.Real("PrfTopViv")) out.Note("tope: " + Cap(*top * uvt, uvt) + " al mes");
  out.Row("Medicina prepagada", money("DED_SALUD"));
  if (const auto top = f.Real("TopSalud")) out.Note("tope: " + Cap(*top, uvt) + " " + per_f);
  out.Row("Dependientes", money("DED_DEPEND"));
  // PorcDep is a fraction: 0.1 is printed as 10 %.
  if (const auto top = f.Real("TopDepend"))
    out.Note(Short(f.RealOr0("PorcDep") * 100) + " % del ingreso bruto, tope: " + Cap(*top, uvt) +
             " " + per_f);

  out.Title("5. Renta exenta");
  if (const auto base = f.Text("LOC:BASEEXENTO")) {
    out.Row("Base de la renta exenta", SpanishNumber(*base), by_f ? "total del período" : "");
    // Under the 2277 rules the base is net of everything; under the earlier ones only TipExe "A"
    // leaves out the deductions and health. A missing TipExe counts as not "A".
    const bool net_of_all = law || Clip(f.Text("Prf:TipExe").value_or("")) != "A";
    out.Note(net_of_all ? "ingreso menos aportes, deducciones y salud obligatoria"
                        : "ingreso menos aportes");
  }
  out.Row("Porcentaje exento", Short(f.RealOr0("wPrcExn") * 100) + " %");
  if (!law) {
    if (const auto top = f.Real("RetTopeExn")) out.Row("Tope", Cap(*top, uvt), per_f);
  } else if (const auto top = f.Real("TopeExnUVT")) {
    out.Row("Tope", Amount(*top, 0), Short(f.RealOr0("RetTopeExnUVT")) + yearly);
  }
  out.Row("Renta exenta", money("SAL_EXCENTO"));
  if (law) {
    out.Row("Límite global de deducciones y rentas exentas", Amount(f.RealOr0("TopeGlobal"), 0));
    out.Note("el menor entre el " + Short(f.RealOr0("RetTopeGlobalPct")) + " % de " +
             Amount(f.RealOr0("BaseTopeGlobal"), 0) + " y " + Short(f.RealOr0("RetTopeGlobalUVT")) +
             yearly);
    if (const double excess = f.RealOr0("ExcesoGlobal"); excess > 0)
      out.Note("exceso de " + Amount(excess, 0) +
               " retirado de la renta exenta, los aportes voluntarios, dependientes, "
               "prepagada y vivienda, en ese orden");
  }

  // Repeats the results of sections 1 to 5 as one subtraction. The printed column may miss by a
  // peso: 100.4 less 50.6 is 49.8, printed 50, while the rounded figures 100 and 51 would give 49.
  out.Title("6. Base gravable");
  out.Row("Ingreso mensual", money("SAL_PROMEDIO"));
  out.Row("− Aportes a pensión y AFC", money("PROM_PENS_AFC"));
  out.Row("− Renta exenta", money("SAL_EXCENTO"));
  out.Row("− Intereses de vivienda", money("DED_VIVIENDA"));
  out.Row("− Medicina prepagada", money("DED_SALUD"));
  out.Row("− Dependientes", money("DED_DEPEND"));
  out.Row("− Salud obligatoria", money("PROM_SALUD"));
  out.Row("= Base gravable mensual", money("BASE_GRAVABLE"));
  out.Note("cifras redondeadas al peso; la base se calcula con los centavos");
  out.Row("Base en UVT", money("BASE_UVT") + " UVT",
          "(" + Amount(f.RealOr0("wBaseconvertir"), 0) + " ÷ " + Short(uvt) + ")");

  out.Title("7. Tabla de retención");
  const std::string base_uvt = money("BASE_UVT");
  // Zero or missing means that no row of the table matched, so there is no formula to show.
  if (f.RealOr0("w_TImp") > 0) {
    const double rate = f.RealOr0("TIM:Tasa_Marginal");
    const double discount = f.RealOr0("TIM:Descuento_UVT");
    const double addition = f.RealOr0("TIM:Adicion_UVT");
    std::string row = "Fila: más de " + Short(f.RealOr0("TIM:DESDE_UVT")) + " UVT";
    // A row without an upper limit is the last, open-ended one.
    if (const auto to = f.Real("TIM:HASTA_UVT"))
      row += " hasta " + Short(*to) + " UVT";
    else
      row += " en adelante";
    out.Line(row + "; tarifa marginal " + Short(rate) + " %, se restan " + Short(discount) +
             " UVT y se suman " + Short(addition) + " UVT");
    // The tax is the stored one; the line only spells out its formula. With a base of 120 UVT, 95
    // subtracted, a rate of 19 and nothing added, (120 − 95) × 19 % is 4,75 UVT, and 4,75 ÷ 120 ×
    // 100 is about 3,96 %.
    const std::string tax = Amount(f.RealOr0("Impuesto"), 2);
    out.Line("Impuesto: (" + base_uvt + " − " + Short(discount) + ") × " + Short(rate) + " % + " +
             Short(addition) + " = " + tax + " UVT");
    // A base of zero cannot be shown as a division, so that case gets its own sentence.
    if (f.RealOr0("BaseTabla") > 0)
      out.Line("Porcentaje: " + tax + " ÷ " + base_uvt + " × 100 = " + money("PORC_ACTUAL") + " %");
    else
      out.Line("Con una base de 0 UVT el porcentaje es " + money("PORC_ACTUAL") + " %");
  } else {
    out.Line("Ninguna fila de la tabla cubre " + base_uvt + " UVT: el porcentaje nuevo es " +
             money("PORC_ACTUAL") + " %");
  }

  out.Title("8. Porcentaje de retención");
  out.Row("Anterior", money("PORC_ANTERIOR") + " %", "procedimiento " + field("PTO_ANTERIOR"));
  out.Row("Nuevo", money("PORC_ACTUAL") + " %", "procedimiento " + field("PTO_ACTUAL"));
  return out.Done();
}

// Lays the lines out as plain text for a fixed-width font. Each line ends with a newline, the last
// one included, and an empty list gives an empty string.
std::string ExplanationText(const std::vector<ExplanationLine>& lines) {
  constexpr std::size_t kFigureEnd = 62;  // column where the figures end
  std::string s;
  bool first = true;
  for (const ExplanationLine& l : lines) {
    switch (l.kind) {
      case ExplanationLine::Kind::Title:
        // A blank line separates sections, but none goes before the opening title.
        if (!first) s += "\n";
        s += l.label;
        break;
      case ExplanationLine::Kind::Text:
        s += "  " + l.label;
        break;
      case ExplanationLine::Kind::Row: {
        std::string line = "  " + l.label;
        // Counts characters, not bytes, because accents and signs such as "−" take several bytes
        // and would shift the column.
        const std::size_t used = CharCount(line) + CharCount(l.value);
        // Pads so that the value ends at column 62: a label of 20 characters and a value of 9 get
        // 33 spaces between them. When the two already fill the width, one space still keeps them
        // apart and the row runs over. The remark comes after the column, so it never affects the
        // alignment.
        line += std::string(used < kFigureEnd ? kFigureEnd - used : 1, ' ');
        line += l.value;
        if (!l.remark.empty()) line += "  " + l.remark;
        s += line;
        break;
      }
      case ExplanationLine::Kind::Note:
        s += "      " + l.label;
        break;
    }
    s += "\n";
    first = false;
  }
  return s;
}

}  // namespace srfsn::host
