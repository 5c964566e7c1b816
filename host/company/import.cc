/*
 * Imports three CSV files (employees, concepts and payments) into the company's tables within one
 * transaction. Run opens every file and checks its header, reads the company's conventions, and
 * then begins to write. Each row is parsed, checked and batched into a temporary table, and
 * set-wise SQL finally moves the temporary tables into EMP, VTR, AGRUPACION and ACUMULADO.
 * Employees and concepts load before payments, because each payment is checked against the codes
 * those two steps collected. The first step to fail records a status and a message and returns
 * false, which ends the chain and rolls everything back.
 */
#include "host/company/import.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/company/csv_reader.h"
#include "host/text/date.h"
#include "host/text/number.h"
#include "host/text/text.h"

namespace srfsn::host {

namespace {

namespace fs = std::filesystem;

using Status = ImportOutcome::Status;

// The grouping of each class of concept.
struct ConceptClass {
  // Written in lower case, because LoadConcepts lowers the cell before it compares.
  std::string_view clase;
  std::string_view grouping;
};
constexpr std::array<ConceptClass, 6> kClasses = {{{"ingreso", "ING"},
                                                   {"pension_obligatoria", "PEN"},
                                                   {"salud_obligatoria", "SAL"},
                                                   {"afc", "AFC"},
                                                   {"avc", "AVC"},
                                                   {"no_gravado", "NGR"}}};
// The same six codes as kClasses. This list bounds what WriteCompanyTables deletes and what
// KnownConcept accepts, so the two must change together: a code added to the array alone would be
// inserted again by a second import with its old row still there.
constexpr std::string_view kGroupingList = "('ING', 'PEN', 'SAL', 'AFC', 'AVC', 'NGR')";

// The payroll type and accumulation code of a new employee.
constexpr std::string_view kPayrollCode = "NOM";
// REL_LABORAL of an employee without an integral salary.
constexpr std::string_view kOrdinaryRelation = "ORD";

// Parameters of a batch statement (rows times columns); a short last batch
// has a statement of its own.  libpq refuses the description of a
// statement with more than about 7,000 parameters as a message out of step
// (SQLite allows 32,766).
constexpr int kBatchParameters = 4500;

// Strips spaces and tabs but no other blanks. The result is a view into the argument, which must
// outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters and leaves the bytes of accented UTF-8 letters as they are; ParseYesNo
// allows for that.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An amount as a spreadsheet writes it: an optional sign, digits and at
// most one decimal mark of the file's form; no thousands separators, no
// exponent.
std::optional<double> ParseAmount(std::string_view text, char decimal, bool negative_allowed) {
  std::string_view s = Trim(text);
  // The number rewritten in the form from_chars reads, with a dot as the mark and no plus sign.
  // With a decimal comma, "+1234,50" becomes "1234.50" and "-7,5" becomes "-7.5".
  std::string plain;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The sign alone decides, so "-0" is refused too where negatives are not allowed.
  if (negative && !negative_allowed) return std::nullopt;
  bool mark = false;
  std::size_t digits = 0;
  plain.reserve(s.size() + 1);
  if (negative) plain += '-';
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      ++digits;
      plain += c;
    } else if (c == decimal && !mark) {
      mark = true;
      plain += '.';
    } else {
      // A second decimal mark, a thousands separator, an inner space and a letter all end here.
      // With a decimal comma, "1.234,50" stops at the dot instead of being read as another amount.
      return std::nullopt;
    }
  }
  // Pesos with cents never need more digits; more would not be held exactly.
  if (digits == 0 || digits > 18) return std::nullopt;
  double value = 0;
  const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(value))
    return std::nullopt;
  return value == 0 ? 0.0 : value;  // no negative zero
}

// AAAA-MM-DD, a day of the calendar.
std::optional<std::string> ParseDate(std::string_view text) {
  const std::string_view s = Trim(text);
  // The fixed length demands leading zeros: "2012-2-5" has eight characters and is refused.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  const std::optional<std::int32_t> day = ParseIsoDate(s);
  if (!day || *day <= 0) return std::nullopt;
  // Returns the trimmed text rather than the day number, since the ISO form is what the temporary
  // tables are given.
  return std::string(s);
}

std::optional<bool> ParseYesNo(std::string_view text) {
  const std::string s = Lower(Trim(text));
  // Both forms of the accented letter are listed because Lower changes only the S: "SÍ" arrives
  // here as "s" followed by the bytes of the capital Í.
  if (s == "si" || s == "s\xc3\xad" || s == "s\xc3\x8d") return true;
  if (s == "no") return false;
  return std::nullopt;
}

// A value as a message shows it: without control characters, cut to a
// readable length; nothing of bytes that are no text.
std::string Shown(std::string_view value) {
  // The result brings its own leading space and quotes, so callers append it straight to a
  // message; for invalid UTF-8 the message simply goes on without a value.
  if (!IsValidUtf8(value)) return "";
  std::string s = ControlsToSpaces(value);
  if (CharCount(s) > 40) s = Cut(s, 40) + "...";
  return " \"" + s + "\"";
}

// One of the three files: its reader, where each column of the header is,
// and the message of a refused row.
class InputFile {
 public:
  // The position of a name in the column list is the number callers later pass to Field and Bad.
  // The names are kept as views, so they must outlive the object, as string literals do.
  InputFile(std::string name, std::vector<std::string_view> columns)
      : name_(std::move(name)), columns_(std::move(columns)), index_(columns_.size(), kMissing) {}

  const std::string& name() const { return name_; }
  CsvReader& reader() { return reader_; }

  // Opens the file and finds every column of the header; a failure with
  // the message.
  srfsn::host::Status Open(const fs::path& dir) {
    const fs::path path = dir / name_;
    // With an error code the check reports a file system error as false instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      return Failure{"falta el archivo " + name_ + " en la carpeta " + dir.string()};
    }
    if (const srfsn::host::Status opened = reader_.Open(path.string()); !opened) {
      return Failure{"no se puede leer " + path.string() + ": " + opened.why()};
    }
    std::vector<std::string> header;
    const CsvReader::Result got = reader_.Next(&header);
    if (got == CsvReader::Result::Error) {
      return Failure{At(reader_.Line(), "") + reader_.Error()};
    }
    if (got == CsvReader::Result::End) {
      return Failure{name_ + ": el archivo está vacío; la primera línea nombra las columnas"};
    }
    // Counts every cell of the header, including columns the import does not use; Next measures
    // rows against it.
    width_ = header.size();
    // Columns may come in any order and extra ones are ignored; the first match wins, whatever its
    // ASCII case or outer blanks. For payments, a header of Fecha, Valor, Empleado, Concepto gives
    // index_ = {2, 3, 0, 1}.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      for (std::size_t h = 0; h < header.size(); ++h) {
        std::string_view name = Trim(header[h]);
        if (Lower(name) == columns_[c]) {
          index_[c] = h;
          break;
        }
      }
      if (index_[c] == kMissing) {
        return Failure{At(reader_.Line(), columns_[c]) + "falta la columna en el encabezado"};
      }
    }
    return {};
  }

  // The next row, with every column there; End, or a failure with the
  // message.
  enum class Row { Got, End };
  // Each call overwrites fields_, so a reference obtained from Field holds the previous row only
  // until then.
  Result<Row> Next() {
    // A row of empty cells is a blank row of the sheet (a sheet may save
    // thousands of them after its last row).
    for (bool empty = true; empty;) {
      const CsvReader::Result got = reader_.Next(&fields_);
      if (got == CsvReader::Result::End) return Row::End;
      if (got == CsvReader::Result::Error) {
        const std::size_t field = reader_.ErrorField();
        return Failure{At(reader_.Line(), NameOfField(field)) + reader_.Error()};
      }
      for (const std::string& f : fields_)
        if (!Trim(f).empty()) empty = false;
    }
    // After this loop Field can index without a check of its own. A short row passes when the
    // cells it lacks belong to columns the import does not use.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (index_[c] >= fields_.size()) {
        return Failure{At(reader_.Line(), columns_[c]) + "falta la columna en la fila"};
      }
    }
    // A cell past the header's columns is a row shifted by a separator
    // inside a value (a thousands separator, a name with a comma).
    for (std::size_t f = width_; f < fields_.size(); ++f) {
      if (!Trim(fields_[f]).empty()) {
        return Failure{At(reader_.Line(), std::to_string(f + 1)) +
                       "la fila tiene más columnas que el encabezado" + Shown(fields_[f]) +
                       "; un valor con el separador va entre comillas"};
      }
    }
    return Row::Got;
  }

  // Valid after Next has returned Got, which proved that the cell exists.
  const std::string& Field(std::size_t column) const { return fields_[index_[column]]; }
  std::int64_t Line() const { return reader_.Line(); }

  // "pagos.csv, línea 7, columna fecha: ".
  std::string At(std::int64_t line, std::string_view column) const {
    std::string s = name_ + ", línea " + std::to_string(line);
    if (!column.empty()) s += ", columna " + std::string(column);
    return s + ": ";
  }
  std::string Bad(std::size_t column, std::string_view what) const {
    return At(Line(), columns_[column]) + std::string(what);
  }

 private:
  // Here the field number counts from one while index_ counts from zero. A field outside the
  // wanted columns gives an empty name, and At then leaves the column out of the message.
  std::string_view NameOfField(std::size_t field) const {
    for (std::size_t c = 0; c < columns_.size(); ++c)
      if (index_[c] + 1 == field) return columns_[c];
    return "";
  }

  static constexpr std::size_t kMissing = static_cast<std::size_t>(-1);

  std::string name_;
  std::vector<std::string_view> columns_;
  std::vector<std::size_t> index_;
  std::size_t width_ = 0;
  CsvReader reader_;
  std::vector<std::string> fields_;
};

// Rows into a table, many to a statement.
class BatchInsert {
 public:
  // The INSERT names no columns, so the count must equal the table's columns and values must be
  // put in the table's order. Nine columns give batches of 500 rows, five give 900 and three give
  // 1,500.
  BatchInsert(SqlBackend& db, std::string table, int columns)
      : db_(db),
        table_(std::move(table)),
        columns_(columns),
        batch_rows_(kBatchParameters / columns) {
    // One slot for each parameter of a full batch, allocated once and reused by the batches that
    // follow.
    values_.resize(static_cast<std::size_t>(batch_rows_ * columns));
  }

  void Text(std::string_view v) { Put(Value{Kind::Text, std::string(v), 0}); }
  void Real(double v) { Put(Value{Kind::Real, {}, v}); }
  // The number shares the double of the slot and is cast back when bound, which is exact up to
  // 2^53, far beyond any line number.
  void Int(std::int64_t v) { Put(Value{Kind::Int, {}, static_cast<double>(v)}); }

  // Ends a row; the batch runs when it is full.
  bool EndRow() {
    // The caller must have put exactly one value for each column before this call; nothing here
    // checks it.
    ++rows_;
    if (rows_ < batch_rows_) return true;
    if (!full_) {
      // Prepared at the first full batch and kept for the later ones; a file with fewer rows than
      // a batch never needs it.
      full_ = db_.Prepare(Sql(batch_rows_));
      if (!full_) return false;
    }
    return Run(*full_, batch_rows_);
  }

  // Runs the rows left.
  bool Flush() {
    // Must follow the last EndRow, or the rows of an unfilled batch would be lost. With none left
    // it returns early, because VALUES without rows is not valid SQL.
    if (rows_ == 0) return true;
    auto st = db_.Prepare(Sql(rows_));
    return st && Run(*st, rows_);
  }

 private:
  enum class Kind { Text, Real, Int };
  struct Value {
    Kind kind;
    std::string text;
    double number;
  };

  void Put(Value v) {
    // Rows lie one after another: with five columns, the value for column 3 of row 2, both counted
    // from zero, goes to slot 13. The column wraps to 0 after the last one while rows_ moves in
    // EndRow, so a sixth value would overwrite the first of the same row.
    Value& slot = values_[static_cast<std::size_t>(rows_ * columns_) + column_];
    slot.kind = v.kind;
    slot.text.assign(v.text);
    slot.number = v.number;
    column_ = (column_ + 1) % static_cast<std::size_t>(columns_);
  }

  // For three columns and two rows the text ends in "VALUES (?, ?, ?), (?, ?, ?)". The table name
  // is pasted as it stands, so it must be a name fixed in the code.
  std::string Sql(int rows) const {
    std::string sql = "INSERT INTO " + table_ + " VALUES ";
    for (int r = 0; r < rows; ++r) {
      sql += r == 0 ? "(" : ", (";
      for (int c = 0; c < columns_; ++c) sql += c == 0 ? "?" : ", ?";
      sql += ")";
    }
    return sql;
  }

  bool Run(SqlStatement& st, int rows) {
    const std::size_t count = static_cast<std::size_t>(rows * columns_);
    for (std::size_t i = 0; i < count; ++i) {
      const Value& v = values_[i];
      // SQL parameters count from one, the slots from zero.
      const int index = static_cast<int>(i) + 1;
      bool bound = false;
      switch (v.kind) {
        case Kind::Text:
          bound = st.BindText(index, v.text);
          break;
        case Kind::Real:
          bound = st.BindReal(index, v.number);
          break;
        case Kind::Int:
          bound = st.BindInt(index, static_cast<std::int64_t>(v.number));
          break;
      }
      if (!bound) return false;
    }
    const bool ok = st.Next() == SqlStatement::Step::Done;
    // Makes the kept statement ready for the next batch. The buffer counts as spent whether or not
    // the insert succeeded, so a caller must take false as the end of the import.
    st.Reset();
    rows_ = 0;
    column_ = 0;
    return ok;
  }

  SqlBackend& db_;
  std::string table_;
  int columns_;
  int batch_rows_;
  std::vector<Value> values_;
  std::unique_ptr<SqlStatement> full_;
  int rows_ = 0;
  std::size_t column_ = 0;
};

// The progress of the longest file on a terminal: lines read and the share
// of the file, redrawn at most four times a second.
class Progress {
 public:
  explicit Progress(std::ostream* terminal) : terminal_(terminal) {}
  // Leaves the terminal line blank on whichever path the import ends.
  ~Progress() { Clear(); }

  void Show(const std::string& file, std::int64_t lines, std::int64_t bytes, std::int64_t size) {
    if (terminal_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    // The time limit applies while something is on the line, so the first call, or the first after
    // Clear, draws at once.
    if (shown_ > 0 && now - drawn_ < std::chrono::milliseconds(250)) return;
    drawn_ = now;
    std::string text = "  " + file + "  " + Thousands(lines) + " filas";
    if (size > 0)
      text += "  " + std::to_string(std::min<std::int64_t>(100, bytes * 100 / size)) + " %";
    Draw(text);
  }
  // Not limited in time: the message precedes a long step and would otherwise be dropped if a
  // count had just been drawn.
  void Say(const std::string& text) {
    if (terminal_ != nullptr) Draw("  " + text);
  }
  void Clear() {
    if (terminal_ == nullptr || shown_ == 0) return;
    *terminal_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
    shown_ = 0;
  }

 private:
  static std::string Thousands(std::int64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      // A dot goes where the digits still to come are a multiple of three: 1234567 gets one before
      // index 1 (six left) and index 4 (three left), giving 1.234.567.
      if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
      out += digits[i];
    }
    return out;
  }
  void Draw(const std::string& text) {
    const std::size_t width = CharCount(text);
    *terminal_ << '\r' << text;
    // A shorter text would leave the tail of the earlier one visible, so the rest is blanked and
    // the text drawn again to put the cursor at its end.
    if (shown_ > width) *terminal_ << std::string(shown_ - width, ' ') << '\r' << text;
    *terminal_ << std::flush;
    shown_ = width;
  }

  std::ostream* terminal_;
  // Characters now on the line, not bytes, since accented letters take more than one byte; 0 means
  // nothing is drawn.
  std::size_t shown_ = 0;
  std::chrono::steady_clock::time_point drawn_{};
};

// Serves a single import: the collected codes, the counts and the failure message are not reset
// between runs.
class Importer {
 public:
  Importer(SqlBackend& db, const ImportOptions& options)
      : db_(db), options_(options), progress_(options.progress) {}

  ImportOutcome Run() {
    const fs::path dir = options_.dir;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
      return Refuse(Status::BadFile, "no existe la carpeta " + dir.string());
    // Every file and header is checked before anything is written.
    for (InputFile* file : {&employees_, &concepts_, &payments_}) {
      if (const srfsn::host::Status opened = file->Open(dir); !opened)
        return Refuse(Status::BadFile, opened.why());
    }
    if (!ReadCompany()) return Refuse(status_, message_);

    // A larger page cache for this connection keeps the indexes of millions
    // of payments in memory while they are replaced (no durability setting
    // changes).
    if (!db_.IsServer()) db_.Exec("PRAGMA cache_size = -65536");
    if (!db_.Begin())
      return Refuse(Status::Failed, DatabaseError("no se pudo iniciar la transacción"));
    // The order matters: payments look up the codes gathered by the first two loads, and the
    // company tables are written from complete temporary ones. The && stops at the first failure,
    // so status_ and message_ still describe it below.
    const bool ok = CreateStaging() && LoadEmployees() && LoadConcepts() && LoadPayments() &&
                    WriteCompanyTables();
    if (!ok) {
      progress_.Clear();
      // Also removes the temporary tables, which were created inside the transaction, so a later
      // import on the same connection can create them again.
      db_.Rollback();
      return Refuse(status_, message_);
    }
    if (!db_.Commit()) {
      // The reason is read before the rollback, which could replace the last error. A failed
      // commit may or may not leave the transaction open, hence the test before rolling back.
      const std::string why = DatabaseError("no se pudo confirmar la importación");
      if (db_.InTransaction()) db_.Rollback();
      return Refuse(Status::Failed, why);
    }
    progress_.Clear();
    outcome_.status = Status::Imported;
    return outcome_;
  }

 private:
  // Starts from a fresh outcome, so the rows counted before the failure are not reported as
  // imported.
  ImportOutcome Refuse(Status status, std::string message) {
    ImportOutcome o;
    o.status = status;
    o.message = std::move(message);
    return o;
  }

  std::string DatabaseError(std::string_view what) const {
    const SqlError& e = db_.LastError();
    return std::string(what) + ": " + (e.message.empty() ? "error de la base de datos" : e.message);
  }
  // Returns false so that a step can end in "done || Failed(...)". Call it right after the failing
  // operation, while the last error still belongs to it.
  bool Failed(std::string_view what) {
    status_ = Status::Failed;
    message_ = DatabaseError(what);
    return false;
  }
  // The counterpart of Failed for a fault in the files: the message is complete already and the
  // database is not asked for an error.
  bool BadRow(std::string message) {
    status_ = Status::BadFile;
    message_ = std::move(message);
    return false;
  }

  // A one-value query: its text, "" when there is no row; nullopt on a
  // failure.
  std::optional<std::string> ReadOne(const std::string& sql,
                                     const std::vector<std::string>& params = {}) {
    auto st = db_.Prepare(sql);
    if (!st) return std::nullopt;
    for (std::size_t i = 0; i < params.size(); ++i)
      if (!st->BindText(static_cast<int>(i) + 1, params[i])) return std::nullopt;
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Error) return std::nullopt;
    // A NULL reads the same as a missing row; callers treat both as a value not set.
    if (step == SqlStatement::Step::Done || st->IsNull(0)) return std::string();
    // Copied, because the statement that holds the text ends with this function.
    return std::string(st->Text(0));
  }

  // The company's conventions: the context, the worker variables' numbers
  // and the integral-salary relation.
  bool ReadCompany() {
    auto st = db_.Prepare("SELECT 1 FROM CPT WHERE " + db_.CodeEquals("CODIGO"));
    if (!st) return Failed("no se pudo leer CPT");
    db_.BindCode(*st, 1, options_.context);
    const SqlStatement::Step found = st->Next();
    if (found == SqlStatement::Step::Error) return Failed("no se pudo leer CPT");
    if (found == SqlStatement::Step::Done) {
      status_ = Status::Failed;
      message_ = "no existe el contexto de política " + options_.context +
                 " en CPT (srfsn init crea el contexto LEY)";
      return false;
    }
    st.reset();

    auto prf = db_.Prepare("SELECT VRB_SLD, N_VAR_TRAB FROM PRF ORDER BY " +
                           std::string(db_.RowOrder()) + " LIMIT 1");
    if (!prf) return Failed("no se pudo leer PRF");
    const SqlStatement::Step got = prf->Next();
    if (got == SqlStatement::Step::Error) return Failed("no se pudo leer PRF");
    if (got == SqlStatement::Step::Row) {
      // A NULL or a number below 1 keeps the default from the member declaration: 5 for prepaid
      // medicine here, 6 for housing interest on the next line.
      if (!prf->IsNull(0) && prf->Real(0) >= 1) prepaid_var_ = static_cast<int>(prf->Real(0));
      if (!prf->IsNull(1) && prf->Real(1) >= 1) housing_var_ = static_cast<int>(prf->Real(1));
    }
    prf.reset();

    const auto dep =
        ReadOne("SELECT VALOR FROM VARCPT WHERE CONTEXTO = ? AND CLAVE = 'PRF:Vrb_Dep'",
                {options_.context});
    if (!dep) return Failed("no se pudo leer VARCPT");
    // A number outside 1 to 32767 keeps the default variable, 7.
    if (const double n = ReadWhole(*dep); n >= 1 && n < 32768)
      dependents_var_ = static_cast<int>(n);

    const auto relation =
        ReadOne("SELECT REL_SALIN FROM VSY ORDER BY " + std::string(db_.RowOrder()) + " LIMIT 1");
    if (!relation) return Failed("no se pudo leer VSY");
    if (!IsBlank(*relation)) integral_relation_ = std::string(Clip(*relation));
    return true;
  }

  // The order of the columns is the order in which the Load methods put their values. The linea
  // column keeps the line of the file, so that employees and groupings are later inserted in file
  // order.
  bool CreateStaging() {
    const std::string date = db_.ColumnTypeSql("DATE");
    const std::string real = db_.ColumnTypeSql("REAL");
    const std::string sql =
        "CREATE TEMP TABLE srfsn_imp_emp (linea INTEGER, empleado TEXT, apellidos TEXT, "
        "nombre TEXT, f_ingreso " +
        date + ", rel TEXT, prepagada " + real + ", vivienda " + real + ", dependientes " + real +
        "); "
        "CREATE TEMP TABLE srfsn_imp_cpt (linea INTEGER, concepto TEXT, agrupacion TEXT); "
        "CREATE TEMP TABLE srfsn_imp_pago (linea INTEGER, empleado TEXT, concepto TEXT, fecha " +
        date + ", valor " + real + ")";
    return db_.Exec(sql) || Failed("no se pudieron crear las tablas temporales");
  }

  // A code column: not empty, text, one line.
  bool Code(InputFile& f, std::size_t column, std::string* code) {
    const std::string_view v = Trim(f.Field(column));
    if (v.empty()) return BadRow(f.Bad(column, "falta el código"));
    // ControlsToSpaces changes the text only if it holds a control character. A code is a key, so
    // it is refused rather than altered; Text replaces such characters instead.
    if (!IsValidUtf8(v) || ControlsToSpaces(v) != v)
      return BadRow(f.Bad(column, "el código no es texto UTF-8 de una línea"));
    code->assign(v);
    return true;
  }
  bool Text(InputFile& f, std::size_t column, std::string* text) {
    // An empty cell is accepted here, unlike in Code.
    const std::string_view v = Trim(f.Field(column));
    if (!IsValidUtf8(v)) return BadRow(f.Bad(column, "el texto no es UTF-8"));
    *text = ControlsToSpaces(v);
    return true;
  }
  bool Amount(InputFile& f, std::size_t column, bool negative_allowed, double* value) {
    // The mark comes from the reader of the same file, so each of the three files may have its
    // own.
    const char decimal = f.reader().DecimalMark();
    const std::optional<double> v = ParseAmount(f.Field(column), decimal, negative_allowed);
    if (!v) {
      std::string what = "valor no válido" + Shown(f.Field(column)) + " (cifras con " +
                         (decimal == ',' ? "coma" : "punto") + " decimal, sin separador de miles";
      what += negative_allowed ? ")" : ", no negativo)";
      return BadRow(f.Bad(column, what));
    }
    *value = *v;
    return true;
  }
  bool Date(InputFile& f, std::size_t column, std::string* iso) {
    const std::optional<std::string> d = ParseDate(f.Field(column));
    if (!d)
      return BadRow(f.Bad(column, "fecha no válida" + Shown(f.Field(column)) + " (AAAA-MM-DD)"));
    *iso = *d;
    return true;
  }
  bool YesNo(InputFile& f, std::size_t column, bool* yes) {
    const std::optional<bool> v = ParseYesNo(f.Field(column));
    if (!v) return BadRow(f.Bad(column, "se espera si o no" + Shown(f.Field(column))));
    *yes = *v;
    return true;
  }
  bool ReadRow(InputFile& f, InputFile::Row* row) {
    const Result<InputFile::Row> next = f.Next();
    if (!next) return BadRow(next.why());
    *row = *next;
    return true;
  }

  bool LoadEmployees() {
    // In the order of the columns given to employees_ below; the two lists must change together.
    enum { kCode, kSurnames, kNames, kHired, kIntegral, kDependents, kPrepaid, kHousing };
    BatchInsert insert(db_, "srfsn_imp_emp", 9);
    std::string code, surnames, names, hired;
    for (;;) {
      InputFile::Row row;
      if (!ReadRow(employees_, &row)) return false;
      if (row == InputFile::Row::End) break;
      bool integral = false, dependents = false;
      double prepaid = 0, housing = 0;
      if (!Code(employees_, kCode, &code) || !Text(employees_, kSurnames, &surnames) ||
          !Text(employees_, kNames, &names) || !Date(employees_, kHired, &hired) ||
          !YesNo(employees_, kIntegral, &integral) ||
          !YesNo(employees_, kDependents, &dependents) ||
          !Amount(employees_, kPrepaid, false, &prepaid) ||
          !Amount(employees_, kHousing, false, &housing))
        return false;
      // emplace leaves an existing entry alone, so at->second is the line where the code first
      // appeared and the message can name both lines.
      const auto [at, added] = employees_seen_.emplace(code, employees_.Line());
      if (!added)
        return BadRow(employees_.Bad(kCode, "empleado repetido" + Shown(code) +
                                                ", ya en la línea " + std::to_string(at->second)));
      // Nine values in the column order of srfsn_imp_emp.
      insert.Int(employees_.Line());
      insert.Text(code);
      insert.Text(surnames);
      insert.Text(names);
      insert.Text(hired);
      insert.Text(integral ? integral_relation_ : std::string(kOrdinaryRelation));
      insert.Real(prepaid);
      insert.Real(housing);
      // Stored as a number, because it becomes the VALOR of a worker variable beside the two
      // amounts.
      insert.Real(dependents ? 1 : 0);
      if (!insert.EndRow()) return Failed("no se pudieron guardar los empleados");
      ++outcome_.employees;
    }
    return insert.Flush() || Failed("no se pudieron guardar los empleados");
  }

  bool LoadConcepts() {
    enum { kCode, kName, kClass };
    BatchInsert insert(db_, "srfsn_imp_cpt", 3);
    std::string code, name;
    for (;;) {
      InputFile::Row row;
      if (!ReadRow(concepts_, &row)) return false;
      if (row == InputFile::Row::End) break;
      if (!Code(concepts_, kCode, &code) || !Text(concepts_, kName, &name)) return false;
      const std::string clase = Lower(Trim(concepts_.Field(kClass)));
      // No class has an empty grouping, so one still empty after the loop means that the class is
      // unknown.
      std::string_view grouping;
      for (const ConceptClass& c : kClasses)
        if (c.clase == clase) grouping = c.grouping;
      if (grouping.empty())
        return BadRow(concepts_.Bad(
            kClass, "clase desconocida" + Shown(concepts_.Field(kClass)) +
                        " (ingreso, pension_obligatoria, salud_obligatoria, afc, avc o "
                        "no_gravado)"));
      const auto [at, added] = concepts_seen_.emplace(code, concepts_.Line());
      if (!added)
        return BadRow(concepts_.Bad(kCode, "concepto repetido" + Shown(code) + ", ya en la línea " +
                                               std::to_string(at->second)));
      insert.Int(concepts_.Line());
      insert.Text(code);
      insert.Text(grouping);
      if (!insert.EndRow()) return Failed("no se pudieron guardar los conceptos");
      ++outcome_.concepts;
    }
    return insert.Flush() || Failed("no se pudieron guardar los conceptos");
  }

  // True when the code is an employee of the file or of the database (the
  // answer of the database is kept).
  std::optional<bool> KnownEmployee(const std::string& code) {
    // Three answers: true, false for an unknown code, and nullopt when the query failed, which
    // callers must test first.
    if (employees_seen_.count(code) != 0) return true;
    if (!find_employee_) {
      find_employee_ = db_.Prepare("SELECT 1 FROM EMP WHERE EMPLEADO = ?");
      if (!find_employee_) return std::nullopt;
    }
    find_employee_->Reset();
    find_employee_->BindText(1, code);
    const SqlStatement::Step step = find_employee_->Next();
    if (step == SqlStatement::Step::Error) return std::nullopt;
    // Ends the read, so that no open cursor stays behind between payments.
    find_employee_->Reset();
    if (step == SqlStatement::Step::Done) return false;
    employees_seen_.emplace(code, 0);
    return true;
  }
  // The same for a concept already in one of the groupings of the classes.
  std::optional<bool> KnownConcept(const std::string& code) {
    if (concepts_seen_.count(code) != 0) return true;
    if (!find_concept_) {
      // The stored grouping is trimmed on the right before the comparison, so a padded "ING  "
      // still matches 'ING'.
      find_concept_ =
          db_.Prepare("SELECT 1 FROM AGRUPACION WHERE rtrim(AGRUPACION) IN " +
                      std::string(kGroupingList) + " AND " + db_.CodeEquals("CONCEPTO"));
      if (!find_concept_) return std::nullopt;
    }
    find_concept_->Reset();
    db_.BindCode(*find_concept_, 1, code);
    const SqlStatement::Step step = find_concept_->Next();
    if (step == SqlStatement::Step::Error) return std::nullopt;
    find_concept_->Reset();
    if (step == SqlStatement::Step::Done) return false;
    concepts_seen_.emplace(code, 0);
    return true;
  }

  bool LoadPayments() {
    enum { kEmployee, kConcept, kDate, kValue };
    BatchInsert insert(db_, "srfsn_imp_pago", 5);
    std::string employee, concept_code, date;
    CsvReader& reader = payments_.reader();
    for (std::int64_t rows = 0;; ++rows) {
      // True for rows 0, 1024, 2048 and so on, so that the clock is not read for every payment;
      // Show then applies its own time limit.
      if ((rows & 1023) == 0)
        progress_.Show(payments_.name(), rows, reader.BytesRead(), reader.Size());
      InputFile::Row row;
      if (!ReadRow(payments_, &row)) return false;
      if (row == InputFile::Row::End) break;
      double value = 0;
      // Payments may be negative, unlike the two amounts of an employee.
      if (!Code(payments_, kEmployee, &employee) || !Code(payments_, kConcept, &concept_code) ||
          !Date(payments_, kDate, &date) || !Amount(payments_, kValue, true, &value))
        return false;
      const std::optional<bool> known_employee = KnownEmployee(employee);
      if (!known_employee) return Failed("no se pudo leer EMP");
      if (!*known_employee)
        return BadRow(payments_.Bad(kEmployee, "empleado desconocido" + Shown(employee) +
                                                   " (no está en empleados.csv ni en EMP)"));
      const std::optional<bool> known_concept = KnownConcept(concept_code);
      if (!known_concept) return Failed("no se pudo leer AGRUPACION");
      if (!*known_concept)
        return BadRow(payments_.Bad(kConcept, "concepto desconocido" + Shown(concept_code) +
                                                  " (no está en conceptos.csv)"));
      insert.Int(payments_.Line());
      insert.Text(employee);
      insert.Text(concept_code);
      insert.Text(date);
      insert.Real(value);
      if (!insert.EndRow()) return Failed("no se pudieron guardar los pagos");
      ++outcome_.payments;
    }
    return insert.Flush() || Failed("no se pudieron guardar los pagos");
  }

  bool Step(const std::string& sql, std::string_view what) { return db_.Exec(sql) || Failed(what); }

  // From the temporary tables into the company's, set by set.
  bool WriteCompanyTables() {
    progress_.Say("guardando en la base de datos...");
    // Integers turned into text, so they go into the SQL below without quotes.
    const std::string vars[] = {std::to_string(prepaid_var_), std::to_string(housing_var_),
                                std::to_string(dependents_var_)};
    // ANALYZE with a list of tables is server syntax that SQLite does not accept, so it runs on a
    // server alone.
    const bool server = db_.IsServer();
    // A server plans the joins below from the tables' statistics: those of
    // the temporary tables, and those of the company's tables, which may
    // still describe them before a large change (a table emptied and filled
    // again looks empty, and a join over it would scan it once a row).
    if (server && !Step("ANALYZE srfsn_imp_emp, srfsn_imp_cpt, srfsn_imp_pago, EMP, VTR, "
                        "AGRUPACION, ACUMULADO",
                        "no se pudieron preparar los pagos"))
      return false;
    // Employees already held get new names, hiring date and relation but keep their payroll type
    // and accumulation code; new ones are then created with NOM for both. Worker variables and
    // groupings are deleted before they are inserted, so a repeated import does not double them.
    // Payments follow the employees because they copy two codes from EMP. The temporary tables are
    // dropped last, which lets the same connection import again after the commit.
    return Step(
               "UPDATE EMP SET APELLIDOS = s.apellidos, NOMBRE = s.nombre, F_ANTIGUEDAD = "
               "s.f_ingreso, REL_LABORAL = s.rel FROM srfsn_imp_emp s WHERE EMP.EMPLEADO = "
               "s.empleado",
               "no se pudieron actualizar los empleados") &&
           Step(
               "INSERT INTO EMP (EMPLEADO, APELLIDOS, NOMBRE, F_ANTIGUEDAD, TIPO_NOM, COD_ACUM, "
               "REL_LABORAL, PROCEDIMTO, PORC_RFTE, FACT_PREST, DATO_EMV, ESTADO, IND_P_LIQ) "
               "SELECT s.empleado, s.apellidos, s.nombre, s.f_ingreso, '" +
                   std::string(kPayrollCode) + "', '" + std::string(kPayrollCode) +
                   "', s.rel, '2', 0, 0, '', ' ', '1' FROM srfsn_imp_emp s WHERE NOT EXISTS "
                   "(SELECT 1 FROM EMP e WHERE e.EMPLEADO = s.empleado) ORDER BY s.linea",
               "no se pudieron crear los empleados") &&
           Step("DELETE FROM VTR WHERE NUMERO IN (" + vars[0] + ", " + vars[1] + ", " + vars[2] +
                    ") AND EMPLEADO IN (SELECT empleado FROM srfsn_imp_emp)",
                "no se pudieron reemplazar las variables del trabajador") &&
           Step("INSERT INTO VTR (EMPLEADO, NUMERO, VALOR) SELECT empleado, " + vars[0] +
                    ", prepagada FROM srfsn_imp_emp UNION ALL SELECT empleado, " + vars[1] +
                    ", vivienda FROM srfsn_imp_emp UNION ALL SELECT empleado, " + vars[2] +
                    ", dependientes FROM srfsn_imp_emp",
                "no se pudieron guardar las variables del trabajador") &&
           Step("DELETE FROM AGRUPACION WHERE rtrim(AGRUPACION) IN " + std::string(kGroupingList) +
                    " AND rtrim(CONCEPTO) IN (SELECT concepto FROM srfsn_imp_cpt)",
                "no se pudieron reemplazar las agrupaciones") &&
           Step(
               "INSERT INTO AGRUPACION (AGRUPACION, CONCEPTO) SELECT agrupacion, concepto FROM "
               "srfsn_imp_cpt ORDER BY linea",
               "no se pudieron guardar las agrupaciones") &&
           WritePayments(server) &&
           Step("DROP TABLE srfsn_imp_pago; DROP TABLE srfsn_imp_cpt; DROP TABLE srfsn_imp_emp",
                "no se pudieron quitar las tablas temporales");
  }

  // The payments of each employee, concept and day of the files replace
  // those held.  A company without history takes them as they are.
  bool WritePayments(bool server) {
    // The accumulation code and payroll type come from EMP, not from the files. The join loses no
    // payment, since each employee in the files has a row in EMP by now.
    const std::string insert =
        "INSERT INTO ACUMULADO (COD_ACUM, TIPO_NOM, EMPLEADO, CONCEPTO, FECHA, VALOR) "
        "SELECT e.COD_ACUM, e.TIPO_NOM, p.empleado, p.concepto, p.fecha, p.valor FROM "
        "srfsn_imp_pago p JOIN EMP e ON e.EMPLEADO = p.empleado";
    const std::optional<std::string> any = ReadOne("SELECT 1 FROM ACUMULADO LIMIT 1");
    if (!any) return Failed("no se pudo leer ACUMULADO");
    // An empty text means that no row was found, so there is nothing to replace and both the
    // preparation and the delete are skipped.
    if (any->empty()) return Step(insert, "no se pudieron guardar los pagos");
    // SQLite finds each payment replaced through an index; a server joins
    // by hashing, with memory enough for millions of rows.
    const std::string prepare =
        server ? "SET LOCAL work_mem = '256MB'"
               : "CREATE INDEX srfsn_imp_pago_clave ON srfsn_imp_pago (empleado, concepto, fecha)";
    // The delete must precede the insert, or it would remove the new rows. It clears every held
    // row of a key and the insert adds every row of the file: payments of 100 and 50 for one
    // employee, concept and day replace a held 120 and both stay. SET LOCAL lasts until the
    // transaction ends, and the index goes with its temporary table.
    return Step(prepare, "no se pudieron preparar los pagos") &&
           Step(
               "DELETE FROM ACUMULADO WHERE EXISTS (SELECT 1 FROM srfsn_imp_pago p WHERE "
               "p.empleado = ACUMULADO.EMPLEADO AND p.concepto = ACUMULADO.CONCEPTO AND "
               "p.fecha = ACUMULADO.FECHA)",
               "no se pudieron reemplazar los pagos") &&
           Step(insert, "no se pudieron guardar los pagos");
  }

  SqlBackend& db_;
  // A reference, so the options must outlive the importer.
  const ImportOptions& options_;
  Progress progress_;
  // Lower case, because Open lowers each header cell before comparing, and in the order of the
  // enum in LoadEmployees.
  InputFile employees_{"empleados.csv",
                       {"empleado", "apellidos", "nombres", "fecha_ingreso", "salario_integral",
                        "dependientes", "medicina_prepagada", "intereses_vivienda"}};
  InputFile concepts_{"conceptos.csv", {"concepto", "nombre", "clase"}};
  InputFile payments_{"pagos.csv", {"empleado", "concepto", "fecha", "valor"}};
  // Codes of the files with their line; 0: found in the database.
  std::unordered_map<std::string, std::int64_t> employees_seen_;
  std::unordered_map<std::string, std::int64_t> concepts_seen_;
  // Prepared at the first code not found in the maps, so files that bring all their own employees
  // never query EMP for them.
  std::unique_ptr<SqlStatement> find_employee_;
  std::unique_ptr<SqlStatement> find_concept_;
  int prepaid_var_ = 5;
  int housing_var_ = 6;
  int dependents_var_ = 7;
  std::string integral_relation_ = "INT";
  // Set by the step that fails and read by Run once the chain has stopped; they mean nothing after
  // a success.
  Status status_ = Status::Failed;
  std::string message_;
  ImportOutcome outcome_;
};

}  // namespace

ImportOutcome ImportFolder(SqlBackend& db, const ImportOptions& options) {
  // The temporary importer lives until the outcome has been returned, so its references to db and
  // options stay valid throughout.
  return Importer(db, options).Run();
}

}  // namespace srfsn::host
