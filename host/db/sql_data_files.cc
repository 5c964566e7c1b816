// The host's data files over an SQL database, driven by one column table per
// record.
#include "host/db/sql_data_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "host/db/sql_payroll.h"
#include "host/db/tables.h"
#include "host/text/date.h"
#include "host/text/number.h"
#include "host/text/text.h"
#include "host/text/utf8.h"

namespace srfsn::host {

namespace {

using Kind = ColumnType;

// A column the run reads into the record, or writes from it.
template <class R>
struct Column {
  std::string_view name;
  Kind kind;
  Field<R> field;
  bool key = false;      // part of the row's key: never rewritten, names the row in errors
  bool written = false;  // written back by the run; no other column ever is
};

template <class R>
struct Table {
  std::string_view name;
  std::vector<Column<R>> columns;
};

// The columns of the record's table that have a record field; the others
// are left to the programs that use them.
template <class R>
const Table<R>& TableFor() {
  static const Table<R> table = [] {
    const HostTable<R>& stored = RecordTable<R>();
    Table<R> read{stored.name, {}};
    for (const TableColumn<R>& c : stored.columns) {
      if (c.field) read.columns.push_back({c.name, c.type, *c.field, c.key, c.written});
    }
    return read;
  }();
  return table;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Reads the value of a column of the current row into the record field;
// blank, or why the value cannot be read.
template <class R>
std::string ReadValue(SqlStatement& st, int index, const Column<R>& column, R& record) {
  const SqlType type = st.Type(index);
  if (type == SqlType::Blob) return "'(binario)' no es un valor";
  return std::visit(
      [&](auto member) -> std::string {
        using T = std::remove_reference_t<decltype(record.*member)>;
        T& out = record.*member;
        if (type == SqlType::Null) {
          out = T{};
          return {};
        }
        if constexpr (std::is_same_v<T, std::string>) {
          // Bytes that are no UTF-8 text (a database that stores another
          // encoding) are never taken for a code or a name.
          if (type == SqlType::Text && !IsUtf8(st.Text(index)))
            return "'" + ValidUtf8(ShownValue(st, index)) + "' " + std::string(kNotUtf8);
          out = type == SqlType::Real ? RealText(st.Real(index)) : std::string(st.Text(index));
          return {};
        } else if constexpr (std::is_same_v<T, double>) {
          double v = 0;
          if (type == SqlType::Text) {
            const std::string_view text = st.Text(index);
            if (IsBlank(text)) {
              v = 0;
            } else if (IsNumberText(text)) {
              v = ReadReal(text);
            } else {
              return "'" + ShownValue(st, index) + "' no es un número";
            }
          } else {
            v = st.Real(index);
          }
          if (!std::isfinite(v)) return "'" + ShownValue(st, index) + "' no es un número";
          out = v;
          return {};
        } else {
          if (column.kind == Kind::Date) {
            if (type != SqlType::Text) return "'" + ShownValue(st, index) + "' no es una fecha";
            const std::optional<std::int32_t> day = ParseIsoDate(st.Text(index));
            if (!day) return "'" + ShownValue(st, index) + "' no es una fecha";
            out = static_cast<T>(*day);
            return {};
          }
          const std::string bad = "'" + ShownValue(st, index) + "' no es un número entero";
          double v = 0;
          if (type == SqlType::Integer) {
            const std::int64_t whole = st.Int(index);
            if (whole < std::numeric_limits<T>::min() || whole > std::numeric_limits<T>::max()) {
              return bad;
            }
            out = static_cast<T>(whole);
            return {};
          }
          if (type == SqlType::Text) {
            const std::string_view text = st.Text(index);
            if (IsBlank(text)) {
              out = 0;
              return {};
            }
            if (!IsNumberText(text)) return bad;
            v = ReadReal(text);
          } else {
            v = st.Real(index);
          }
          if (!std::isfinite(v) || v != std::trunc(v) ||
              v < static_cast<double>(std::numeric_limits<T>::min()) ||
              v > static_cast<double>(std::numeric_limits<T>::max())) {
            return bad;
          }
          out = static_cast<T>(v);
          return {};
        }
      },
      column.field);
}

// Binds the field as parameter n; blank, or why it cannot be written.
template <class R>
std::string BindValue(SqlStatement& st, int n, const Column<R>& column, const R& record) {
  return std::visit(
      [&](auto member) -> std::string {
        using T = std::remove_cvref_t<decltype(record.*member)>;
        const T& value = record.*member;
        if constexpr (std::is_same_v<T, std::string>) {
          st.BindText(n, value);
        } else if constexpr (std::is_same_v<T, double>) {
          if (!std::isfinite(value)) return "el valor no es un número finito";
          st.BindReal(n, value);
        } else if (column.kind == Kind::Date) {
          if (value == 0) {
            st.BindNull(n);
          } else {
            st.BindText(n, IsoDate(static_cast<std::int32_t>(value)));
          }
        } else {
          st.BindInt(n, value);
        }
        return {};
      },
      column.field);
}

// The error text of a bad value: "Dato invalido en EMP.F_ANTIGUEDAD, fila
// EMPLEADO=E001: '31/12/2012' no es una fecha".
std::string BadDataText(std::string_view table, std::string_view column, std::string_view row,
                        std::string_view why) {
  std::string text = "Dato inválido en ";
  text += table;
  text += '.';
  text += column;
  text += ", fila ";
  text += row;
  text += ": ";
  text += why;
  return text;
}

// Reads the current row into out, by the columns found at index (-1: the
// row lacks the column).  row_number names the row when it has no key.
template <class R, class RowT>
void ReadRow(SqlStatement& st, const std::vector<int>& index, std::size_t row_number, RowT& out) {
  const Table<R>& table = TableFor<R>();
  out.record = R{};
  out.error.clear();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const int at = index[i];
    if (at < 0) continue;
    std::string why = ReadValue(st, at, table.columns[i], out.record);
    if (why.empty() || !out.error.empty()) continue;
    std::string row;
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
      if (!table.columns[k].key || index[k] < 0 || st.Type(index[k]) == SqlType::Blob) continue;
      if (!row.empty()) row += ", ";
      row += table.columns[k].name;
      row += '=';
      row += Clip(ShownValue(st, index[k]));
    }
    if (row.empty()) row = std::to_string(row_number);
    out.error = BadDataText(table.name, table.columns[i].name, row, why);
  }
}

template <class R>
std::string SelectSql(std::string_view where) {
  const Table<R>& table = TableFor<R>();
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += table.columns[i].name;
  }
  sql += " FROM ";
  sql += table.name;
  sql += where;
  return sql;
}

// The key compared without trailing spaces, in the backend's form for a
// code (BindCode binds each part).
template <class R>
std::string KeyCondition(const SqlBackend& db) {
  std::string sql;
  for (const Column<R>& column : TableFor<R>().columns) {
    if (!column.key) continue;
    if (!sql.empty()) sql += " AND ";
    sql += db.CodeEquals(column.name);
  }
  return sql;
}

std::vector<int> Identity(std::size_t n) {
  std::vector<int> index(n);
  for (std::size_t i = 0; i < n; ++i) index[i] = static_cast<int>(i);
  return index;
}

// The rows of a server selection read by key in one short transaction.
constexpr std::size_t kEmpPageRows = 500;

}  // namespace

SqlDataFiles::SqlDataFiles(SqlBackend& db, SqlBackend* selection_db)
    : db_(db),
      selection_db_(selection_db != nullptr ? selection_db : &db),
      streamed_(selection_db_ != &db_ || !db_.CursorHoldsSnapshot()),
      paged_(selection_db_ != &db_ && !selection_db_->CursorHoldsSnapshot()) {}

int SelectionTimeLimitMs() {
  constexpr int kDefault = 60000;
  const char* text = std::getenv("SRFSN_SELECTION_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return kDefault;
  long long ms = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kDefault;
    ms = ms * 10 + (*c - '0');
    if (ms > std::numeric_limits<int>::max()) return kDefault;
  }
  return ms > 0 ? static_cast<int>(ms) : kDefault;
}

void SqlDataFiles::LimitSelectionTime(int ms) {
  if (selection_db_ == &db_) return;
  // The page being read keeps the limit it began with.
  if (emp_next_.valid()) emp_next_.wait();
  selection_limit_ms_ = ms > 0 ? ms : 0;
  selection_db_->LimitStatementTime(selection_limit_ms_);
}

std::string SqlDataFiles::SelectionFailure() const {
  const SqlError& error = selection_db_->LastError();
  if (error.timed_out)
    return "la selección de empleados pasó de su tiempo límite de " +
           std::to_string(selection_limit_ms_) + " ms (SRFSN_SELECTION_TIMEOUT_MS) y se detuvo";
  return error.message.empty() ? "error de la base de datos" : error.message;
}

// A transaction of several employees still open is never committed here:
// whoever ran them did not learn that they were written.  A page of the
// selection still being read is stopped: nobody will take it.
SqlDataFiles::~SqlDataFiles() {
  DropEmpNext(true);
  CloseEmpSelection();
  if (group_.open) db_.Rollback();
}

void SqlDataFiles::Clear() {
  code_ = kNoError;
  error_.clear();
  file_.clear();
  file_error_.clear();
}

void SqlDataFiles::Fail(int code, std::string error, std::string file, std::string file_error) {
  code_ = code;
  error_ = std::move(error);
  file_ = std::move(file);
  file_error_ = std::move(file_error);
}

void SqlDataFiles::FailSql(std::string error, std::string file) {
  std::string message = db_.LastError().message;
  if (message.empty()) message = "error de la base de datos";
  Fail(kSqlError, std::move(error), std::move(file), std::move(message));
}

SqlStatement* SqlDataFiles::Statement(std::unique_ptr<SqlStatement>& slot, const std::string& sql,
                                      const char* file) {
  if (slot == nullptr) {
    slot = db_.Prepare(sql);
    if (slot == nullptr) {
      FailSql(std::string("Error en la sentencia SQL de ") + file, file);
      return nullptr;
    }
  }
  slot->Reset();
  return slot.get();
}

template <class R>
void SqlDataFiles::RunSelection(std::string_view sql, const char* file, Selection<R>& selection) {
  Clear();
  selection = Selection<R>{};
  std::unique_ptr<SqlStatement> st = db_.Prepare(sql);
  if (st == nullptr) {
    FailSql(std::string("Error en la selección de ") + file, file);
    return;
  }
  if (st->HasTrailingStatement()) {
    Fail(kNotReadOnly,
         std::string("La selección de ") + file +
             " debe ser una sola sentencia: el texto tiene una segunda sentencia",
         file);
    return;
  }
  if (!st->IsReadOnly()) {
    Fail(kNotReadOnly,
         std::string("La selección de ") + file + " debe ser una consulta que no modifique datos",
         file);
    return;
  }
  // Columns by name: the first column of the result with the name.
  const Table<R>& table = TableFor<R>();
  std::vector<int> index(table.columns.size(), -1);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    for (int c = 0; c < st->ColumnCount(); ++c) {
      if (SameName(st->ColumnName(c), table.columns[i].name)) {
        index[i] = c;
        break;
      }
    }
  }
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Done) break;
    if (step == SqlStatement::Step::Error) {
      FailSql(std::string("Error en la selección de ") + file, file);
      selection = Selection<R>{};
      return;
    }
    selection.rows.emplace_back();
    ReadRow<R>(*st, index, selection.rows.size(), selection.rows.back());
  }
}

template <class R>
Fetch SqlDataFiles::NextRow(const char* file, Selection<R>& selection, R& record) {
  Clear();
  if (selection.next >= selection.rows.size()) return Fetch::End;
  const Row<R>& row = selection.rows[selection.next++];
  record = row.record;
  if (!row.error.empty()) {
    Fail(kBadData, row.error, file);
    return Fetch::BadRow;
  }
  return Fetch::Row;
}

void SqlDataFiles::CloseEmpSelection() {
  DropEmpNext(false);
  emp_cursor_.reset();
  emp_first_page_.reset();
  emp_next_page_.reset();
  if (emp_transaction_) {
    emp_transaction_ = false;
    selection_db_->Rollback();
  }
}

void SqlDataFiles::SetEmpSql(std::string_view sql) {
  Clear();
  CloseEmpSelection();
  emp_ahead_.clear();
  emp_columns_.clear();
  emp_read_ = 0;
  emp_total_ = 0;
  emp_failed_ = false;
  emp_failure_.clear();
  emp_page_.clear();
  emp_last_key_.reset();
  emp_key_column_ = -1;
  emp_pages_end_ = false;
  SqlBackend& db = *selection_db_;
  const auto failed = [&] {
    std::string message = emp_failed_ ? emp_failure_ : SelectionFailure();
    Fail(kSqlError, "Error en la selección de EMP", "EMP", std::move(message));
    CloseEmpSelection();
    emp_ahead_.clear();
    emp_page_.clear();
    emp_total_ = 0;
    emp_failed_ = false;
  };
  emp_cursor_ = db.Prepare(sql);
  if (emp_cursor_ == nullptr) return failed();
  if (emp_cursor_->HasTrailingStatement()) {
    CloseEmpSelection();
    Fail(kNotReadOnly,
         "La selección de EMP debe ser una sola sentencia: el texto tiene una segunda sentencia",
         "EMP");
    return;
  }
  if (!emp_cursor_->IsReadOnly()) {
    CloseEmpSelection();
    Fail(kNotReadOnly, "La selección de EMP debe ser una consulta que no modifique datos", "EMP");
    return;
  }
  // Columns by name: the first column of the result with the name.
  const Table<EmpRecord>& table = TableFor<EmpRecord>();
  emp_columns_.assign(table.columns.size(), -1);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    for (int c = 0; c < emp_cursor_->ColumnCount(); ++c) {
      if (SameName(emp_cursor_->ColumnName(c), table.columns[i].name)) {
        emp_columns_[i] = c;
        break;
      }
    }
  }
  // On a connection of its own, the selected rows are copied at once where
  // the database can keep a copy apart (their columns in the same places),
  // and read from the copy: the count is the rows copied, and no view of the
  // database stays open while the employees are written.  Otherwise the
  // count and the rows are read in one read transaction: both see the same
  // employees.
  bool copied = false;
  if (paged_) {
    // Read by key: the selection, as it is, inside a query that takes the
    // page after a key, in byte order of the key (the database's own order
    // where it is bytewise, so that the key's index serves it).  A text
    // that cannot be put inside another is read whole, in one transaction.
    emp_cursor_.reset();
    const std::string key = db.TextOrderIsBytewise() ? "EMPLEADO" : "EMPLEADO COLLATE \"C\"";
    const std::string from = "SELECT * FROM (\n" + std::string(sql) + "\n) AS SRFSN_SELECCION";
    const std::string order = " ORDER BY " + key + " LIMIT " + std::to_string(kEmpPageRows);
    emp_first_page_ = db.Prepare(from + order);
    emp_next_page_ = db.Prepare(from + " WHERE " + key + " > ?" + order);
    if (emp_first_page_ != nullptr) {
      for (int c = 0; c < emp_first_page_->ColumnCount(); ++c) {
        if (SameName(emp_first_page_->ColumnName(c), "EMPLEADO")) {
          emp_key_column_ = c;
          break;
        }
      }
    }
    if (emp_first_page_ == nullptr || emp_next_page_ == nullptr || emp_key_column_ < 0 ||
        emp_first_page_->HasTrailingStatement()) {
      emp_next_page_.reset();
      emp_first_page_ = db.Prepare(sql);
      if (emp_first_page_ == nullptr) return failed();
    }
    // The count in a read-only transaction of its own.
    if (!db.BeginReadOnly()) return failed();
    emp_transaction_ = true;
  } else if (selection_db_ != &db_) {
    std::int64_t rows = 0;
    std::unique_ptr<SqlStatement> copy = db.CopyOfQuery(sql, emp_cursor_->ColumnCount(), &rows);
    if (copy != nullptr) {
      emp_cursor_ = std::move(copy);
      copied = true;
      emp_total_ = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(rows, 0, std::numeric_limits<std::int32_t>::max()));
    } else {
      // A selection stopped at its time limit is not run again.
      if (db.LastError().timed_out) return failed();
      if (!db.BeginReadOnly()) return failed();
      emp_transaction_ = true;
    }
  }
  // The total for the progress: the selection checked above, counted; a
  // text that cannot be counted inside another (it ends in a comment) is
  // counted by reading it through once.
  if (streamed_ && !copied) {
    std::unique_ptr<SqlStatement> count =
        db.Prepare("SELECT COUNT(*) FROM (" + std::string(sql) + ") AS SRFSN_SELECCION");
    const bool counts = count != nullptr && count->IsReadOnly() && !count->HasTrailingStatement();
    if (!counts) count = db.Prepare(sql);
    if (count == nullptr) return failed();
    std::int64_t rows = 0;
    for (;;) {
      const SqlStatement::Step step = count->Next();
      if (step == SqlStatement::Step::Error) return failed();
      if (step == SqlStatement::Step::Done) break;
      if (counts) {
        rows = count->Int(0);
        break;
      }
      ++rows;
    }
    emp_total_ = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(rows, 0, std::numeric_limits<std::int32_t>::max()));
  }
  if (paged_) {
    emp_transaction_ = false;
    db.Rollback();
  }
  // A selection that fails on its first rows fails before any employee.
  if (!ReadEmpAhead(Depth())) return failed();
  if (!streamed_)
    emp_total_ = static_cast<std::int32_t>(
        std::min<std::size_t>(emp_ahead_.size(), std::numeric_limits<std::int32_t>::max()));
}

std::size_t SqlDataFiles::Depth() const {
  if (!streamed_) return std::numeric_limits<std::size_t>::max();
  return feed_ != nullptr ? std::max<std::size_t>(feed_->Depth(), 1) : 1;
}

bool SqlDataFiles::ReadEmpAhead(std::size_t depth) {
  while (emp_ahead_.size() < depth) {
    if (paged_) {
      if (emp_page_.empty() && !emp_pages_end_ && emp_first_page_ != nullptr && !TakeEmpPage()) {
        emp_failed_ = true;
        CloseEmpSelection();
        emp_page_.clear();
        return false;
      }
      if (emp_page_.empty()) {
        CloseEmpSelection();
        break;
      }
      emp_ahead_.push_back(std::move(emp_page_.front()));
      emp_page_.pop_front();
      ++emp_read_;
    } else {
      if (emp_cursor_ == nullptr) break;
      const SqlStatement::Step step = emp_cursor_->Next();
      if (step == SqlStatement::Step::Error) {
        emp_failed_ = true;
        emp_failure_ = SelectionFailure();
        CloseEmpSelection();
        return false;
      }
      if (step == SqlStatement::Step::Done) {
        CloseEmpSelection();
        break;
      }
      emp_ahead_.emplace_back();
      ReadRow<EmpRecord>(*emp_cursor_, emp_columns_, ++emp_read_, emp_ahead_.back());
    }
    if (feed_ != nullptr) feed_->Ahead(emp_read_, emp_ahead_.back().record);
  }
  return true;
}

// One page: the rows after the key (all of them when the selection is read
// whole), in a read-only transaction that ends with the page, so that no
// view of the database stays open between two pages.  It ends in a
// rollback: whatever the condition may have set in it is undone.
SqlDataFiles::EmpPage SqlDataFiles::ReadEmpPage(const std::optional<std::string>& after,
                                                std::uint64_t rows_before) {
  SqlBackend& db = *selection_db_;
  EmpPage page;
  const bool after_key = emp_next_page_ != nullptr && after.has_value();
  SqlStatement& st = after_key ? *emp_next_page_ : *emp_first_page_;
  if (after_key) st.BindText(1, *after);
  if (!db.BeginReadOnly()) {
    page.failed = true;
    page.failure = SelectionFailure();
    return page;
  }
  // A page that nobody will take is not read.
  if (emp_stop_) {
    page.failed = true;
    db.Rollback();
    return page;
  }
  for (;;) {
    const SqlStatement::Step step = st.Next();
    if (step == SqlStatement::Step::Error) {
      // The failure named is the page's, not the end of its transaction's.
      page.failed = true;
      page.failure = SelectionFailure();
      page.rows.clear();
      st.Reset();
      db.Rollback();
      return page;
    }
    if (step == SqlStatement::Step::Done) break;
    page.rows.emplace_back();
    ReadRow<EmpRecord>(st, emp_columns_, rows_before + page.rows.size(), page.rows.back());
    if (emp_key_column_ >= 0) page.last_key = std::string(st.Text(emp_key_column_));
  }
  st.Reset();
  db.Rollback();
  page.end = emp_next_page_ == nullptr || page.rows.size() < kEmpPageRows;
  return page;
}

bool SqlDataFiles::TakeEmpPage() {
  EmpPage page = emp_next_.valid() ? emp_next_.get() : ReadEmpPage(emp_last_key_, emp_read_);
  if (page.failed) {
    emp_failure_ = std::move(page.failure);
    return false;
  }
  emp_page_ = std::move(page.rows);
  if (page.last_key.has_value()) emp_last_key_ = std::move(page.last_key);
  emp_pages_end_ = page.end;
  if (emp_pages_end_) return true;
  // The page after it is read while the run works through this one, so
  // that the run seldom waits for a page.  A thread that cannot be started
  // leaves the page to be read when the run reaches it.
  emp_lost_ = selection_db_->ConnectionLost();
  try {
    emp_next_ = std::async(std::launch::async,
                           [this, after = emp_last_key_, before = emp_read_ + emp_page_.size()] {
                             return ReadEmpPage(after, before);
                           });
  } catch (const std::system_error&) {
    emp_next_ = {};
  }
  return true;
}

void SqlDataFiles::DropEmpNext(bool cancel) {
  if (!emp_next_.valid()) return;
  if (cancel) {
    emp_stop_ = true;
    // A request that reaches the server before the page's statement runs
    // stops nothing: it is sent again until the read ends.
    while (emp_next_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      selection_db_->CancelWork();
      emp_next_.wait_for(std::chrono::milliseconds(20));
    }
  }
  emp_next_.wait();
  emp_next_ = {};
  emp_stop_ = false;
}

std::int32_t SqlDataFiles::EmpSelectionRows() const {
  return emp_total_;
}

Fetch SqlDataFiles::NextEmp(EmpRecord& emp) {
  Clear();
  if (emp_ahead_.empty()) ReadEmpAhead(1);
  if (emp_ahead_.empty()) {
    if (emp_failed_) {
      emp_failed_ = false;
      Fail(kSqlError, "Error en la selección de EMP", "EMP", emp_failure_);
    }
    return Fetch::End;
  }
  Row<EmpRecord> row = std::move(emp_ahead_.front());
  emp_ahead_.pop_front();
  const std::uint64_t reached = emp_read_ - emp_ahead_.size();
  if (feed_ != nullptr) {
    feed_->Reached(reached);
    ReadEmpAhead(Depth());
  }
  emp = std::move(row.record);
  if (!row.error.empty()) {
    Fail(kBadData, row.error, "EMP");
    return Fetch::BadRow;
  }
  return Fetch::Row;
}

void SqlDataFiles::SetPrfSql(std::string_view sql) {
  RunSelection(sql, "PRF", prf_);
}

Fetch SqlDataFiles::NextPrf(PrfRecord& prf) {
  return NextRow("PRF", prf_, prf);
}

// The employee row's write: the columns the run changes (the percentage and
// the procedure), in the row with that EMPLEADO.  The other columns are
// left as they are in the database, so that what another program changed
// in them while the run went on is kept.
bool SqlDataFiles::PutEmp(const EmpRecord& emp) {
  Clear();
  if (!WritesOpen("EMP")) return false;
  const Table<EmpRecord>& table = TableFor<EmpRecord>();
  static const std::string sql = [&] {
    std::string set;
    std::string where;
    for (const Column<EmpRecord>& column : table.columns) {
      if (column.key) {
        where += where.empty() ? "" : " AND ";
        where += std::string(column.name) + " = ?";
      } else if (column.written) {
        set += set.empty() ? "" : ", ";
        set += std::string(column.name) + " = ?";
      }
    }
    return "UPDATE EMP SET " + set + " WHERE " + where;
  }();
  SqlStatement* st = Statement(put_emp_, sql, "EMP");
  if (st == nullptr) return false;
  int n = 0;
  for (const Column<EmpRecord>& column : table.columns) {
    if (!column.written || column.key) continue;
    const std::string why = BindValue(*st, ++n, column, emp);
    if (!why.empty()) {
      Fail(kBadData, BadDataText("EMP", column.name, "EMPLEADO=" + emp.EMPLEADO, why), "EMP");
      return false;
    }
  }
  for (const Column<EmpRecord>& column : table.columns) {
    if (column.key) BindValue(*st, ++n, column, emp);
  }
  // Streamed with the employee's other writes at its commit; whether it
  // found its row is known when the shared transaction commits.
  if (Streams()) return WriteLater(*st, {"EMP", "Error al actualizar EMP", true});
  // The next employee's variable is read in the same round trip, so that
  // its own read waits for none.
  if (WritesLater() && get_emv_ != nullptr && !emv_variable_.empty() && !emp_ahead_.empty()) {
    const int next = db_.BindCode(*get_emv_, 1, emp_ahead_.front().record.EMPLEADO);
    db_.BindCode(*get_emv_, next, emv_variable_);
    db_.ReadAhead(*get_emv_);
  }
  // The employee variable's write sent before it travels with it, and
  // answers first.
  const bool ran = st->Next() != SqlStatement::Step::Error;
  if (!later_writes_.empty() && !SettleLater(false)) {
    st->Reset();
    return false;
  }
  if (!ran) {
    FailSql("Error al actualizar EMP", "EMP");
    return false;
  }
  st->Reset();
  if (db_.Changes() == 0) {
    Fail(kRecordNotFound, "Registro no encontrado", "EMP");
    return false;
  }
  return true;
}

template <class R>
bool SqlDataFiles::GetOne(std::unique_ptr<SqlStatement>& slot, const std::string& sql,
                          const char* file, const std::vector<std::string_view>& keys, R& record) {
  Clear();
  // A read that failed (or a stored value that cannot be read) fails like
  // a record that is not there, and is kept apart so that it never passes
  // for one.
  const auto read_failed = [&] {
    if (read_failure_.empty()) read_failure_ = error_ + " " + file + ": " + file_error_;
    return false;
  };
  SqlStatement* st = Statement(slot, sql, file);
  if (st == nullptr) return read_failed();
  int n = 1;
  for (std::string_view key : keys) n = db_.BindCode(*st, n, key);
  const SqlStatement::Step step = st->Next();
  if (step == SqlStatement::Step::Error) {
    FailSql(std::string("Error al leer ") + file, file);
    st->Reset();
    return read_failed();
  }
  if (step == SqlStatement::Step::Done) {
    st->Reset();
    Fail(kRecordNotFound, "Registro no encontrado", file);
    return false;
  }
  Row<R> row;
  ReadRow<R>(*st, Identity(TableFor<R>().columns.size()), 1, row);
  st->Reset();
  if (!row.error.empty()) {
    Fail(kBadData, row.error, file);
    return read_failed();
  }
  record = std::move(row.record);
  return true;
}

std::string SqlDataFiles::TakeReadFailure() {
  return std::exchange(read_failure_, std::string());
}

// While the next page is read, its connection is the page reader's alone:
// it stands as it was when the read began.
bool SqlDataFiles::ConnectionLost() const {
  if (db_.ConnectionLost()) return true;
  if (emp_next_.valid()) return emp_lost_;
  return selection_db_ != nullptr && selection_db_->ConnectionLost();
}

bool SqlDataFiles::GetEmv(EmvRecord& emv) {
  // The reading threads read the variable of the next employees from the
  // run's first read of it on.
  const std::string_view variable = Clip(emv.VARIABLE);
  if (feed_ != nullptr && !variable.empty() && variable != fed_variable_) {
    fed_variable_ = variable;
    feed_->HealthVariable(fed_variable_);
  }
  emv_variable_ = emv.VARIABLE;
  bool found = false;
  if (EmvReadAhead(emv, found)) return found;
  // The text is only needed to prepare the statement, once.
  const std::string sql = get_emv_ != nullptr
                              ? std::string()
                              : SelectSql<EmvRecord>(" WHERE " + KeyCondition<EmvRecord>(db_));
  return GetOne(get_emv_, sql, "EMV", {emv.EMPLEADO, emv.VARIABLE}, emv);
}

bool SqlDataFiles::AddEmv(const EmvRecord& emv) {
  Clear();
  NoteEmvWritten(emv.EMPLEADO);
  const Table<EmvRecord>& table = TableFor<EmvRecord>();
  static const std::string sql = [&] {
    std::string text = "INSERT INTO EMV (";
    std::string values;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i > 0) {
        text += ", ";
        values += ", ";
      }
      text += table.columns[i].name;
      values += '?';
    }
    return text + ") VALUES (" + values + ")";
  }();
  if (!WritesOpen("EMV")) return false;
  SqlStatement* st = Statement(add_emv_, sql, "EMV");
  if (st == nullptr) return false;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    BindValue(*st, static_cast<int>(i) + 1, table.columns[i], emv);
  }
  if (WritesLater()) return WriteLater(*st, {"EMV", "Error al agregar EMV", false});
  if (st->Next() == SqlStatement::Step::Error) {
    FailSql("Error al agregar EMV", "EMV");
    return false;
  }
  st->Reset();
  return true;
}

bool SqlDataFiles::PutEmv(const EmvRecord& emv) {
  Clear();
  NoteEmvWritten(emv.EMPLEADO);
  const Table<EmvRecord>& table = TableFor<EmvRecord>();
  const std::string sql = put_emv_ != nullptr ? std::string() : [&] {
    std::string text = "UPDATE EMV SET ";
    bool first = true;
    for (const Column<EmvRecord>& column : table.columns) {
      if (column.key) continue;
      if (!first) text += ", ";
      first = false;
      text += column.name;
      text += " = ?";
    }
    return text + " WHERE " + KeyCondition<EmvRecord>(db_);
  }();
  if (!WritesOpen("EMV")) return false;
  SqlStatement* st = Statement(put_emv_, sql, "EMV");
  if (st == nullptr) return false;
  int n = 0;
  for (const Column<EmvRecord>& column : table.columns) {
    if (!column.key) BindValue(*st, ++n, column, emv);
  }
  n = db_.BindCode(*st, n + 1, emv.EMPLEADO);
  db_.BindCode(*st, n, emv.VARIABLE);
  if (WritesLater()) return WriteLater(*st, {"EMV", "Error al actualizar EMV", true});
  if (st->Next() == SqlStatement::Step::Error) {
    FailSql("Error al actualizar EMV", "EMV");
    return false;
  }
  st->Reset();
  if (db_.Changes() == 0) {
    Fail(kRecordNotFound, "Registro no encontrado", "EMV");
    return false;
  }
  return true;
}

// The payroll types, a code table, are read once for the run: each code at
// its first use, found or not.
bool SqlDataFiles::GetTnm(TnmRecord& tnm) {
  const std::string code(Clip(tnm.TIPO_NOM));
  const auto known = tnm_known_.find(code);
  if (known != tnm_known_.end()) {
    Clear();
    if (!known->second.has_value()) {
      Fail(kRecordNotFound, "Registro no encontrado", "TNM");
      return false;
    }
    tnm = *known->second;
    return true;
  }
  const std::string sql =
      SelectSql<TnmRecord>(" WHERE " + KeyCondition<TnmRecord>(db_) + " LIMIT 1");
  const bool found = GetOne(get_tnm_, sql, "TNM", {tnm.TIPO_NOM}, tnm);
  if (found) {
    tnm_known_.emplace(code, tnm);
  } else if (ErrorCode() == kRecordNotFound) {
    tnm_known_.emplace(code, std::nullopt);
  }
  return found;
}

bool SqlDataFiles::GetVsy(VsyRecord& vsy) {
  static const std::string sql = SelectSql<VsyRecord>(" LIMIT 1");
  return GetOne(get_vsy_, sql, "VSY", {}, vsy);
}

bool SqlDataFiles::GetCpr(CprRecord& cpr) {
  static const std::string sql = SelectSql<CprRecord>(" LIMIT 1");
  return GetOne(get_cpr_, sql, "CPR", {}, cpr);
}

bool SqlDataFiles::GetCpt(std::string_view code, CptRecord& cpt) {
  const std::string sql =
      SelectSql<CptRecord>(" WHERE " + KeyCondition<CptRecord>(db_) + " LIMIT 1");
  return GetOne(get_cpt_, sql, "CPT", {code}, cpt);
}

// The employee's transaction takes the write lock at once (or fails after
// the busy wait), so that a lock held by another program shows up before
// the first write, never half-way through the employee.
bool SqlDataFiles::BeginWrites() {
  Clear();
  if (Grouped()) return BeginGroupedWrites();
  if (db_.BeginWithNext()) {
    writes_ = Writes::Open;
    return true;
  }
  FailSql("Error al iniciar la transacción", "EMP");
  writes_ = Writes::BeginFailed;
  begin_error_ = file_error_;
  return false;
}

// Every write runs inside the employee's transaction: after a begin that
// failed, outside any employee's writes, or once the database ended the
// transaction on its own (a full disk, an I/O error), the write is refused
// with the reason instead of running on its own.
bool SqlDataFiles::WritesOpen(const char* file) {
  SettleBegin();
  switch (writes_) {
    case Writes::BeginFailed:
      Fail(kSqlError, "Error al iniciar la transacción", file, begin_error_);
      return false;
    case Writes::None:
      Fail(kNoTransaction, "Escritura fuera de la transacción del empleado", file);
      return false;
    case Writes::Open:
      break;
  }
  if (db_.InTransaction()) return true;
  Fail(kNoTransaction, "La transacción del empleado ya no está abierta", file,
       db_.LastError().message);
  return false;
}

// A begin that went with the first statement of the employee and failed
// is, from then on, a begin that failed.
void SqlDataFiles::SettleBegin() {
  SqlError error;
  if (writes_ != Writes::Open || !db_.BeginFailed(&error)) return;
  writes_ = Writes::BeginFailed;
  // The shared transaction begins with its first employee: none began.
  group_.open = false;
  begin_error_ = error.message.empty() ? "error de la base de datos" : error.message;
}

bool SqlDataFiles::WritesBegun() {
  SettleBegin();
  return writes_ == Writes::Open;
}

// A begin still waiting for a statement is not sent now: the backend's
// commit of a transaction in which nothing ran costs nothing.
bool SqlDataFiles::CommitWrites() {
  Clear();
  const Writes writes = std::exchange(writes_, Writes::None);
  // Nothing to commit when the transaction never began: no write ran.
  if (writes != Writes::Open) return true;
  if (Streams()) {
    std::vector<bool> needs_row;
    for (const LaterWrite& write : later_writes_) needs_row.push_back(write.needs_row);
    if (!db_.StreamEmployee(needs_row)) {
      later_writes_.clear();
      Fail(kSqlError, "Error al confirmar la transacción", "EMP", db_.LastError().message);
      LoseGroup(file_error_);
      return false;
    }
    group_.streamed.push_back(std::exchange(later_writes_, {}));
    ++group_.kept;
    return true;
  }
  if (Grouped()) {
    // A write sent later that failed undoes the employee alone, as its own
    // failure would have.
    if (!later_writes_.empty() && !SettleLater(true)) {
      const std::string error = error_, file = file_, why = file_error_;
      const int code = code_;
      if (!db_.InTransaction() || !db_.RollbackToSavepoint()) LoseGroup(why);
      Fail(code, error, file, why);
      return false;
    }
    if (db_.InTransaction() && db_.ReleaseSavepoint()) {
      ++group_.kept;
      return true;
    }
    Fail(kSqlError, "Error al confirmar la transacción", "EMP", db_.LastError().message);
    LoseGroup(file_error_);
    return false;
  }
  if (db_.Commit()) return true;
  FailSql("Error al confirmar la transacción", "EMP");
  db_.Rollback();
  return false;
}

void SqlDataFiles::RollbackWrites() {
  Clear();
  const Writes writes = std::exchange(writes_, Writes::None);
  later_writes_.clear();
  if (!Grouped()) {
    if (!db_.Rollback()) FailSql("Error al deshacer la transacción", "EMP");
    return;
  }
  if (writes != Writes::Open || !group_.open) return;
  // A transaction that the database ended on its own (a full disk, an I/O
  // error) took the other employees' writes with it.
  if (db_.InTransaction() && db_.RollbackToSavepoint()) return;
  Fail(kSqlError, "Error al deshacer la transacción", "EMP", db_.LastError().message);
  LoseGroup(file_error_);
}

// The shared transaction begins with its first employee and takes the write
// lock then; each employee's writes go inside a savepoint of their own.
bool SqlDataFiles::BeginGroupedWrites() {
  // A savepoint outside a transaction would begin one of its own (SQLite)
  // and hide that the employees kept before were lost.
  if (group_.open && !group_.lost && !db_.InTransaction())
    LoseGroup("la transacción ya no está abierta");
  if (group_.open && group_.lost) {
    Fail(kSqlError, "Error al iniciar la transacción", "EMP", *group_.lost);
    writes_ = Writes::BeginFailed;
    begin_error_ = file_error_;
    return false;
  }
  if (!group_.open) {
    if (!db_.BeginWithNext()) {
      FailSql("Error al iniciar la transacción", "EMP");
      writes_ = Writes::BeginFailed;
      begin_error_ = file_error_;
      return false;
    }
    group_.open = true;
    group_.kept = 0;
    group_.began = std::chrono::steady_clock::now();
  }
  if (!db_.Savepoint()) {
    FailSql("Error al iniciar la transacción", "EMP");
    writes_ = Writes::BeginFailed;
    begin_error_ = file_error_;
    LoseGroup(begin_error_);
    return false;
  }
  writes_ = Writes::Open;
  return true;
}

void SqlDataFiles::LoseGroup(std::string why) {
  later_writes_.clear();
  if (!group_.open || group_.lost) return;
  group_.lost = why.empty() ? std::string("la transacción ya no está abierta") : std::move(why);
  db_.Rollback();
}

bool SqlDataFiles::WriteLater(SqlStatement& st, LaterWrite what) {
  if (!db_.SendLater(st)) {
    FailSql(what.failure, what.file);
    return false;
  }
  later_writes_.push_back(what);
  return true;
}

bool SqlDataFiles::SettleLater(bool flush) {
  if (flush) db_.FlushLater();
  const std::vector<SqlBackend::LaterAnswer> answers = db_.TakeLater();
  const std::vector<LaterWrite> writes = std::exchange(later_writes_, {});
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (i >= answers.size()) {
      // No answer came: the connection failed on the way.
      FailSql(writes[i].failure, writes[i].file);
      return false;
    }
    if (!answers[i].ok) {
      const std::string why =
          answers[i].error.message.empty() ? "error de la base de datos" : answers[i].error.message;
      Fail(kSqlError, writes[i].failure, writes[i].file, why);
      return false;
    }
    if (writes[i].needs_row && answers[i].changes == 0) {
      Fail(kRecordNotFound, "Registro no encontrado", writes[i].file);
      return false;
    }
  }
  return true;
}

void SqlDataFiles::CommitEvery(int employees, int ms) {
  group_.most = std::max(employees, 1);
  group_.most_ms = std::max(ms, 0);
  db_.StreamWholeEmployees(Streams());
}

bool SqlDataFiles::GroupDue() const {
  if (!group_.open) return false;
  if (group_.lost || group_.kept >= group_.most) return true;
  return std::chrono::steady_clock::now() - group_.began >=
         std::chrono::milliseconds(group_.most_ms);
}

bool SqlDataFiles::CommitGroup() {
  bool answer_later = false;
  return EndGroup(false, &answer_later);
}

// A server that streams the employees' writes takes the commit without
// the run waiting for it.
bool SqlDataFiles::CommitGroupAhead(bool* answer_later) {
  return EndGroup(Streams() && db_.CommitsWithoutWaiting(), answer_later);
}

bool SqlDataFiles::CommitGroupAnswer() {
  Clear();
  if (db_.CommitAnswer()) return true;
  FailSql("Error al confirmar la transacción", "EMP");
  return false;
}

bool SqlDataFiles::EndGroup(bool send_only, bool* answer_later) {
  *answer_later = false;
  if (!group_.open) return true;
  Clear();
  group_.open = false;
  int kept = std::exchange(group_.kept, 0);
  const std::vector<std::vector<LaterWrite>> streamed = std::exchange(group_.streamed, {});
  group_failures_.clear();
  if (!group_.lost && !streamed.empty()) {
    // The streamed employees' answers: those that failed were undone
    // alone, and are told apart with what their write would have said.
    std::vector<SqlBackend::StreamFailure> failed;
    if (!db_.SettleStream(&failed)) {
      const std::string why = db_.LastError().message;
      group_.lost = why.empty() ? std::string("la transacción ya no está abierta") : why;
      db_.Rollback();
    }
    for (const SqlBackend::StreamFailure& failure : failed) {
      if (failure.employee >= streamed.size() ||
          failure.statement >= streamed[failure.employee].size())
        continue;
      const LaterWrite& write = streamed[failure.employee][failure.statement];
      const std::string why =
          failure.error.message.empty() ? "error de la base de datos" : failure.error.message;
      group_failures_.push_back(
          failure.no_row ? GroupFailure{failure.employee, "Registro no encontrado", write.file, ""}
                         : GroupFailure{failure.employee, write.failure, write.file, why});
      --kept;
    }
  }
  if (std::optional<std::string> lost = std::exchange(group_.lost, std::nullopt)) {
    Fail(kSqlError, "Error al confirmar la transacción", "EMP", *lost);
    return kept == 0;
  }
  if (send_only ? db_.SendCommit() : db_.Commit()) {
    *answer_later = send_only;
    return true;
  }
  FailSql("Error al confirmar la transacción", "EMP");
  db_.Rollback();
  return false;
}

namespace {

// The bits of the written codes' filter that a code sets, each from the
// code's hash and a second hash made from it.
constexpr int kEmvWrittenHashes = 3;

std::uint64_t SecondHash(std::uint64_t h) {
  h += 0x9e3779b97f4a7c15u;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9u;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebu;
  return (h ^ (h >> 31)) | 1u;
}

}  // namespace

SqlStatement* StartEmployeeVariable(SqlBackend& db, std::unique_ptr<SqlStatement>& slot,
                                    EmployeeRows& rows, std::string_view variable) {
  EmployeeRows::HealthVariable& read = rows.health_variable;
  read = EmployeeRows::HealthVariable{};
  read.read = true;
  read.variable = Clip(variable);
  if (slot == nullptr) {
    slot = db.Prepare(SelectSql<EmvRecord>(" WHERE " + KeyCondition<EmvRecord>(db)));
    if (slot == nullptr) {
      read.error = db.LastError().message;
      return nullptr;
    }
  }
  SqlStatement& st = *slot;
  st.Reset();
  db.BindCode(st, db.BindCode(st, 1, rows.empleado), read.variable);
  return &st;
}

void FinishEmployeeVariable(SqlBackend& db, SqlStatement& st, EmployeeRows& rows) {
  using Outcome = EmployeeRows::HealthVariable::Outcome;
  EmployeeRows::HealthVariable& read = rows.health_variable;
  const SqlStatement::Step step = st.Next();
  if (step == SqlStatement::Step::Error) {
    read.error = db.LastError().message;
  } else if (step == SqlStatement::Step::Done) {
    read.outcome = Outcome::kNotThere;
  } else {
    struct {
      EmvRecord record;
      std::string error;
    } row;
    ReadRow<EmvRecord>(st, Identity(TableFor<EmvRecord>().columns.size()), 1, row);
    if (row.error.empty()) {
      read.outcome = Outcome::kFound;
      read.record = std::move(row.record);
    } else {
      read.outcome = Outcome::kBadData;
      read.error = std::move(row.error);
    }
  }
  st.Reset();
}

void SqlDataFiles::NoteEmvWritten(std::string_view empleado) {
  if (emv_written_.empty()) emv_written_.assign(kEmvWrittenBits / 64, 0);
  const std::uint64_t h1 = std::hash<std::string_view>()(Clip(empleado));
  const std::uint64_t h2 = SecondHash(h1);
  for (int i = 0; i < kEmvWrittenHashes; ++i) {
    const std::uint64_t bit = (h1 + static_cast<std::uint64_t>(i) * h2) % kEmvWrittenBits;
    emv_written_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool SqlDataFiles::EmvMayBeWritten(std::string_view empleado) const {
  if (emv_written_.empty()) return false;
  const std::uint64_t h1 = std::hash<std::string_view>()(Clip(empleado));
  const std::uint64_t h2 = SecondHash(h1);
  for (int i = 0; i < kEmvWrittenHashes; ++i) {
    const std::uint64_t bit = (h1 + static_cast<std::uint64_t>(i) * h2) % kEmvWrittenBits;
    if ((emv_written_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

// The row read ahead answers as the run's connection would only when
// nothing of this run may have changed it since: no employee with the same
// code wrote the variable (the run's writes are not yet seen by the
// reading threads, and may never be kept).  A read that failed there is
// tried again on the run's connection.
bool SqlDataFiles::EmvReadAhead(EmvRecord& emv, bool& found) {
  using Outcome = EmployeeRows::HealthVariable::Outcome;
  if (feed_ == nullptr || EmvMayBeWritten(emv.EMPLEADO)) return false;
  const std::shared_ptr<const EmployeeRows> rows = feed_->ReachedRows(Clip(emv.EMPLEADO));
  if (rows == nullptr) return false;
  const EmployeeRows::HealthVariable& read = rows->health_variable;
  if (!read.read || read.variable != Clip(emv.VARIABLE) || read.outcome == Outcome::kFailed)
    return false;
  Clear();
  found = false;
  switch (read.outcome) {
    case Outcome::kFound:
      emv = read.record;
      found = true;
      break;
    case Outcome::kNotThere:
      Fail(kRecordNotFound, "Registro no encontrado", "EMV");
      break;
    case Outcome::kBadData:
    case Outcome::kFailed:
      // Kept apart from a record that is not there, as every read keeps it.
      Fail(kBadData, read.error, "EMV");
      if (read_failure_.empty()) read_failure_ = error_ + " EMV: " + file_error_;
      break;
  }
  return true;
}

}  // namespace srfsn::host
