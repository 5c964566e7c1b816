// The PostgreSQL backend over libpq.
#include "host/db/pg_backend.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include "host/db/schema.h"
#include "host/db/sql_backend.h"
#include "host/db/sql_text.h"
#include "host/text/text.h"

namespace srfsn::host {

namespace {

// The lock that each write transaction takes, whether it holds one employee
// or several (see PgBackend::Begin).
constexpr const char* kEmployeeLock =
    "SELECT pg_advisory_xact_lock(1397901907, hashtext(current_schema()))";

// What every transaction sets for itself, for its own length only: the
// company's schema ($1), ISO dates, doubles in their shortest exact text,
// quotes doubled in literals with backslashes as they are, and the lock
// wait ($2; NULL keeps the role's or the URI's).  pg_catalog is left out of
// the path, so that the server searches it first and creates nothing there.
constexpr const char* kSettings =
    "SELECT set_config('search_path', $1, true), set_config('DateStyle', 'ISO, YMD', true), "
    "set_config('extra_float_digits', '3', true), "
    "set_config('standard_conforming_strings', 'on', true), "
    "set_config('lock_timeout', coalesce($2, current_setting('lock_timeout')), true), "
    "set_config('client_connection_check_interval', '2000', true)";

// The company's schema: where the connection's search path finds EMP
// (created plainly or quoted in upper case), else its current schema.  The
// search path of the transactions puts it first, followed by the other
// schemas of the connection's path as it was, and the text order of the
// database is bytewise under C, POSIX and C.UTF-8: glibc's C.UTF-8 (Debian
// 12) orders texts by code point, which for UTF-8 is the byte order (five
// million random pairs of texts of one- to four-byte characters compared
// with strcoll and strcmp gave the same order).
constexpr const char* kCompanySql =
    "SELECT s.company, coalesce((SELECT string_agg(quote_ident(p.name), ', ' ORDER BY p.o) "
    "FROM (SELECT s.company AS name, 0::bigint AS o UNION ALL SELECT u.name, u.o FROM "
    "unnest(current_schemas(false)) WITH ORDINALITY AS u(name, o) WHERE u.name IS DISTINCT "
    "FROM s.company AND u.name <> 'pg_catalog') AS p WHERE p.name IS NOT NULL), ''), "
    "coalesce((SELECT d.datlocprovider = 'c' AND d.datcollate IN ('C', 'POSIX', 'C.UTF-8', "
    "'C.utf8') FROM pg_database d WHERE d.datname = current_database()), false) FROM (SELECT "
    "coalesce((SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.oid = coalesce(to_regclass('emp'), to_regclass('\"EMP\"'))), current_schema()) "
    "AS company) AS s";

// The host's tables of the company's schema ($1) as stored, and their
// columns, each column told whether it is an SQL key word.
constexpr const char* kStoredNamesSql =
    "SELECT c.relname, a.attname, a.attname IS NOT NULL AND upper(a.attname) IN (SELECT "
    "upper(k.word) FROM pg_get_keywords() AS k) FROM pg_class c JOIN pg_namespace n ON n.oid = "
    "c.relnamespace LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT "
    "a.attisdropped WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND "
    "upper(c.relname) = ANY ($2::text[])";

// Type identifiers of the server's built-in types (pg_type.oid), as libpq
// reports them for result columns.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// Error codes kept in SqlError::code (the server's SQLSTATE goes into the
// message only when it has no text of its own).
constexpr int kConnectionError = 1;
constexpr int kStatementError = 2;
constexpr int kNotOpen = 3;

SqlType TypeOfOid(Oid oid) {
  switch (oid) {
    case kBoolOid:
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
      return SqlType::Integer;
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid:
      return SqlType::Real;
    case kByteaOid:
      return SqlType::Blob;
    default:
      return SqlType::Text;
  }
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Skips a comment starting at i ("--" to the end of the line, "/* */"
// nested as the server reads them); the position after it, or i when there
// is none.
std::size_t SkipComment(std::string_view s, std::size_t i) {
  if (s.substr(i, 2) == "--") {
    const std::size_t end = s.find('\n', i);
    return end == std::string_view::npos ? s.size() : end + 1;
  }
  if (s.substr(i, 2) == "/*") {
    int depth = 0;
    std::size_t j = i;
    while (j < s.size()) {
      if (s.substr(j, 2) == "/*") {
        ++depth;
        j += 2;
      } else if (s.substr(j, 2) == "*/") {
        j += 2;
        if (--depth == 0) return j;
      } else {
        ++j;
      }
    }
    return s.size();
  }
  return i;
}

// The position after a quoted text starting at i with the quote character
// q; a doubled quote stands for itself, and in an E'' literal a backslash
// escapes the next character.
std::size_t SkipQuoted(std::string_view s, std::size_t i, char q, bool backslash) {
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (backslash && s[j] == '\\') {
      j += 2;
    } else if (s[j] == q) {
      if (j + 1 < s.size() && s[j + 1] == q) {
        j += 2;
      } else {
        return j + 1;
      }
    } else {
      ++j;
    }
  }
  return s.size();
}

// A dollar-quoted text starting at i ($$...$$ or $tag$...$tag$); the
// position after it, or i when the text at i opens no such quote.
std::size_t SkipDollarQuoted(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  while (j < s.size() && s[j] != '$') {
    if (!IsIdentifierChar(s[j]) || std::isdigit(static_cast<unsigned char>(s[j])) != 0) return i;
    ++j;
  }
  if (j >= s.size()) return i;
  const std::string_view tag = s.substr(i, j - i + 1);
  const std::size_t end = s.find(tag, j + 1);
  return end == std::string_view::npos ? s.size() : end + tag.size();
}

// libpq's messages run over several lines ("...failed: Connection refused\n
// \tIs the server running...?"); a message of srfsn is one line.
std::string OneLine(std::string message) {
  std::string out;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] != '\n' && message[i] != '\r') {
      out += message[i] == '\t' ? ' ' : message[i];
      continue;
    }
    while (i + 1 < message.size() && IsSpace(message[i + 1])) ++i;
    if (!out.empty() && i + 1 < message.size()) out += ' ';
  }
  while (!out.empty() && IsSpace(out.back())) out.pop_back();
  return out;
}

std::string ResultMessage(const PGresult* result, PGconn* conn) {
  const char* primary =
      result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message;
  if (primary != nullptr && *primary != '\0') {
    message = primary;
  } else if (result != nullptr && *PQresultErrorMessage(result) != '\0') {
    message = PQresultErrorMessage(result);
  } else if (conn != nullptr) {
    message = PQerrorMessage(conn);
  }
  message = OneLine(std::move(message));
  if (message.empty()) message = "error de la base de datos";
  return message;
}

// ASCII letters only, as the server folds unquoted names.
std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A text as an SQL literal that reads the same whatever the server's
// standard_conforming_strings.
// True for a statement that PostgreSQL runs only outside a transaction
// block: a concurrent index build or drop, a database created or dropped
// (the tests' own databases), a vacuum.
bool RunsAlone(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return false;
  const std::string head = AsciiUpper(text.substr(i, 32));
  for (const char* alone : {"CREATE INDEX CONCURRENTLY ", "DROP INDEX CONCURRENTLY ",
                            "CREATE DATABASE ", "DROP DATABASE ", "VACUUM"}) {
    if (head.rfind(alone, 0) == 0) return true;
  }
  return false;
}

// A setting's value as the server reads it before the session's own
// standard_conforming_strings.  The values are the server's own and
// numbers, which never hold the byte 0.
std::string Literal(std::string_view text) {
  return SqlLiteral(text, LiteralRule::PostgresAnySetting).value_or("NULL");
}

bool ResultOk(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

// The results of a pipeline, cleared at the end of the scope.
struct Results {
  std::vector<PGresult*> list;
  ~Results() {
    for (PGresult* r : list) PQclear(r);
  }
  bool Ok(std::size_t i) const { return i < list.size() && ResultOk(list[i]); }
  bool AllOk() const {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!Ok(i)) return false;
    }
    return true;
  }
  PGresult* Take(std::size_t i) { return std::exchange(list[i], nullptr); }
  // The first result that failed of its own (not skipped after another's
  // failure); null when none did.
  const PGresult* FirstError() const {
    for (const PGresult* r : list) {
      if (r != nullptr && !ResultOk(r) && PQresultStatus(r) != PGRES_PIPELINE_ABORTED) return r;
    }
    return nullptr;
  }
};

// What the server said of the first part of a pipeline that failed; the
// connection's own error when no part answered.
std::string FailureText(const Results& results, PGconn* conn) {
  const PGresult* error = results.FirstError();
  return error != nullptr ? ResultMessage(error, conn) : OneLine(PQerrorMessage(conn));
}

// The server stopped the statement (SQLSTATE 57014, query_canceled): srfsn
// never cancels its own statements, so it ran past the statement_timeout.
bool StoppedByTimeLimit(const PGresult* result) {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr && std::strcmp(state, "57014") == 0;
}

}  // namespace

namespace {

// True when the text so far ends with a word after which a table is named
// (FROM, JOIN, INTO, UPDATE, TABLE), spaces left out.
bool AfterTableKeyword(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsSpace(text[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && IsIdentifierChar(text[start - 1])) --start;
  const std::string word = AsciiUpper(text.substr(start, end - start));
  return word == "FROM" || word == "JOIN" || word == "INTO" || word == "UPDATE" || word == "TABLE";
}

// The text as the server takes it: "?" written $1, $2, ... (first statement
// only) and the upper-case names quoted, outside literals, quoted names and
// comments.  With first_only, the text ends at the first statement's
// semicolon, whose place goes into *end_of_first.
std::string ServerText(std::string_view sql, const PgUpperNames* upper, bool first_only,
                       int* params, std::size_t* end_of_first) {
  std::string out;
  out.reserve(sql.size() + 8);
  int count = 0;
  std::size_t i = 0;
  *end_of_first = sql.size();
  while (i < sql.size()) {
    const char c = sql[i];
    std::size_t next = i;
    if (c == ';' && first_only) {
      *end_of_first = i;
      break;
    }
    if (c == '?' && first_only) {
      out += '$';
      out += std::to_string(++count);
      ++i;
      continue;
    }
    if ((next = SkipComment(sql, i)) != i) {
    } else if (c == '\'') {
      const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !IsIdentifierChar(sql[i - 2]));
      next = SkipQuoted(sql, i, '\'', escapes);
    } else if (c == '"') {
      next = SkipQuoted(sql, i, '"', false);
    } else if (c == '$' && (i == 0 || !IsIdentifierChar(sql[i - 1])) &&
               (next = SkipDollarQuoted(sql, i)) != i) {
    } else if (IsIdentifierChar(c)) {
      // A whole word at once, so that a '$' inside a name opens no quote.
      next = i + 1;
      while (next < sql.size() && (IsIdentifierChar(sql[next]) || sql[next] == '$')) ++next;
      if (upper != nullptr && std::isdigit(static_cast<unsigned char>(c)) == 0) {
        const std::string word = AsciiUpper(sql.substr(i, next - i));
        std::size_t after = next;
        while (after < sql.size() && IsSpace(sql[after])) ++after;
        const bool call = after < sql.size() && sql[after] == '(';
        bool table = upper->tables.count(word) != 0;
        if (table && upper->tables_named_as_columns.count(word) != 0)
          table = (after < sql.size() && sql[after] == '.') || AfterTableKeyword(out);
        if (table || (!call && upper->columns.count(word) != 0)) {
          out += '"';
          out += word;
          out += '"';
          i = next;
          continue;
        }
      }
    } else {
      next = i + 1;
    }
    out.append(sql.substr(i, next - i));
    i = next;
  }
  if (params != nullptr) *params = count;
  return out;
}

}  // namespace

std::string PgStatementText(std::string_view sql, int* params, bool* trailing,
                            const PgUpperNames* upper) {
  std::size_t end_of_first = 0;
  std::string out = ServerText(sql, upper, true, params, &end_of_first);
  // Anything after the first statement but spaces, comments and further
  // semicolons is a statement of its own.
  bool more = false;
  for (std::size_t j = end_of_first; j < sql.size() && !more;) {
    const std::size_t after = SkipComment(sql, j);
    if (after != j) {
      j = after;
    } else if (sql[j] == ';' || IsSpace(sql[j])) {
      ++j;
    } else {
      more = true;
    }
  }
  if (trailing != nullptr) *trailing = more;
  return out;
}

// A statement kept as its text: it is sent unnamed each time it runs, and
// its rows are read whole from the result.
class PgStatement final : public SqlStatement {
 public:
  PgStatement(PgBackend& backend, std::string text, int params, bool trailing, bool query,
              const PGresult* description)
      : backend_(backend),
        text_(std::move(text)),
        values_(static_cast<std::size_t>(params)),
        is_null_(static_cast<std::size_t>(params), true),
        trailing_(trailing),
        query_(query) {
    const int fields = PQnfields(description);
    for (int c = 0; c < fields; ++c) {
      names_.emplace_back(PQfname(description, c));
      types_.push_back(TypeOfOid(PQftype(description, c)));
    }
  }
  ~PgStatement() override { Clear(); }
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;

  bool BindText(int index, std::string_view value) override {
    if (!Slot(index)) return false;
    values_[static_cast<std::size_t>(index - 1)].assign(value);
    is_null_[static_cast<std::size_t>(index - 1)] = false;
    return true;
  }
  bool BindInt(int index, std::int64_t value) override {
    return BindText(index, std::to_string(value));
  }
  // The shortest text that reads back as the same double: the server reads
  // it correctly rounded, so the stored double is the one bound.
  bool BindReal(int index, double value) override {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return BindText(index, std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
  }
  bool BindNull(int index) override {
    if (!Slot(index)) return false;
    values_[static_cast<std::size_t>(index - 1)].clear();
    is_null_[static_cast<std::size_t>(index - 1)] = true;
    return true;
  }

  Step Next() override {
    if (result_ == nullptr) {
      if (!Execute()) return Step::Error;
      row_ = -1;
    }
    if (row_ + 1 < PQntuples(result_)) {
      ++row_;
      return Step::Row;
    }
    row_ = PQntuples(result_);
    return Step::Done;
  }
  void Reset() override { Clear(); }

  // The statement as bound, for a pipeline of several (RunTogether): its
  // text and its values (null for NULL), and the rows read for it.
  const std::string& ServerText() const { return text_; }
  std::vector<const char*> BoundValues() const {
    std::vector<const char*> values(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i)
      values[i] = is_null_[i] ? nullptr : values_[i].c_str();
    return values;
  }
  bool Answered() const { return result_ != nullptr; }
  void Answer(PGresult* result) {
    Clear();
    result_ = result;
  }

  int ColumnCount() const override { return static_cast<int>(names_.size()); }
  std::string_view ColumnName(int column) const override {
    if (column < 0 || column >= ColumnCount()) return {};
    return names_[static_cast<std::size_t>(column)];
  }
  SqlType Type(int column) const override {
    if (!OnRow(column) || PQgetisnull(result_, row_, column) != 0) return SqlType::Null;
    return types_[static_cast<std::size_t>(column)];
  }
  std::string_view Text(int column) override {
    if (!OnRow(column) || PQgetisnull(result_, row_, column) != 0) return {};
    return {PQgetvalue(result_, row_, column),
            static_cast<std::size_t>(PQgetlength(result_, row_, column))};
  }
  std::int64_t Int(int column) override {
    const std::string_view text = Text(column);
    if (Type(column) == SqlType::Integer) {
      if (text == "t") return 1;
      std::int64_t value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      return value;
    }
    // Like SQLite: a real or numeric text becomes its whole part, limited
    // to the range of a 64-bit integer.
    const double value = Real(column);
    if (!std::isfinite(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
  }
  double Real(int column) override {
    std::string_view text = Text(column);
    if (Type(column) == SqlType::Integer && text == "t") return 1;
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
      // A numeric beyond the range of a double: infinite when too large, 0
      // (or the nearest subnormal) when too small, as strtod rounds it.
      return std::strtod(std::string(text).c_str(), nullptr);
    }
    return r.ec == std::errc() ? value : 0;
  }

  // A query: its text begins with SELECT, WITH or VALUES and it returns
  // columns.  From now on it runs read-only, so that the server refuses
  // whatever change it would make.
  bool IsReadOnly() const override {
    if (!query_ || names_.empty()) return false;
    read_only_ = true;
    return true;
  }
  bool HasTrailingStatement() const override { return trailing_; }

  bool IsQueryStatement() const { return query_; }
  // The text and the values bound now, to be sent later.
  PgBackend::Later Snapshot() const { return {text_, values_, is_null_, {}}; }

 private:
  bool Slot(int index) {
    if (index >= 1 && static_cast<std::size_t>(index) <= values_.size()) return true;
    backend_.Fail(kStatementError, "el parámetro " + std::to_string(index) + " no existe");
    return false;
  }
  bool OnRow(int column) const {
    return result_ != nullptr && row_ >= 0 && row_ < PQntuples(result_) && column >= 0 &&
           column < ColumnCount();
  }
  void Clear() {
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
  }

  // Runs the statement and keeps its result: inside the caller's
  // transaction (a read-only one in a savepoint of its own), with a begin
  // that waits for it, or outside any in a short transaction of its own
  // that carries the settings; each in one round trip.
  bool Execute() {
    if (backend_.conn_ == nullptr) {
      backend_.Fail(kNotOpen, "la base de datos no está abierta");
      return false;
    }
    std::vector<const char*> values(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      values[i] = is_null_[i] ? nullptr : values_[i].c_str();
    }
    const int count = static_cast<int>(values.size());
    // The rows read ahead answer the same query with the same values.
    if (backend_.ahead_result_ != nullptr || backend_.ahead_read_) {
      const bool same = backend_.ahead_read_ && backend_.ahead_result_ != nullptr && query_ &&
                        !read_only_ && backend_.ahead_read_->text == text_ &&
                        backend_.ahead_read_->values == values_ &&
                        backend_.ahead_read_->nulls == is_null_ && backend_.InTransaction();
      if (same) {
        result_ = std::exchange(backend_.ahead_result_, nullptr);
        backend_.ahead_read_.reset();
        backend_.Succeeded();
        return true;
      }
      backend_.DropAhead();
    }
    // A read-only statement needs its savepoint inside a transaction that
    // has begun.
    // So does one behind a waiting savepoint.
    if (read_only_ || !backend_.waiting_.empty()) backend_.Settle();
    PGresult* result = nullptr;
    if (backend_.begin_waits_)
      result = backend_.ExecuteAfterBegin(text_.c_str(), count, values.data());
    if (result == nullptr) {
      Results results;
      std::vector<PgStep> steps;
      std::size_t statement = 0;
      const bool inside = backend_.InTransaction();
      // A streamed employee's writes that one of its reads takes with it
      // (what it reads may be what it wrote) go inside the employee's own
      // savepoint, which then goes first; their answers wait for the
      // employee's stream.
      const bool early = inside && backend_.whole_employees_ && !backend_.later_.empty();
      if (early) {
        if (!backend_.employee_savepoint_sent_) {
          backend_.employee_savepoint_ =
              "SAVEPOINT srfsn_empleado_" + std::to_string(backend_.streamed_.size());
          backend_.waiting_.push_back(backend_.employee_savepoint_.c_str());
          backend_.employee_savepoint_sent_ = true;
        }
        backend_.early_writes_ += backend_.later_.size();
      }
      // Writes sent later go in front of a write of the same transaction;
      // before anything else they are sent on their own.
      if (!early && !backend_.later_.empty() && (read_only_ || !inside) && !backend_.FlushLater())
        return false;
      // The employee's waiting savepoint statements and writes go first, in
      // the same round trip.
      std::vector<PgBackend::Later> later;
      std::optional<PgBackend::Later> ahead;
      std::size_t first_later = 0;
      if (inside) backend_.TakeWaitingSteps(&steps, &first_later, &later);
      statement = steps.size();
      if (inside && read_only_) {
        steps.insert(steps.end(),
                     {{"SAVEPOINT srfsn_solo_lectura"},
                      {"SET LOCAL transaction_read_only = on"},
                      {text_.c_str(), count, values.data()},
                      {"ROLLBACK TO SAVEPOINT srfsn_solo_lectura"},
                      {"RELEASE SAVEPOINT srfsn_solo_lectura", 0, nullptr, false, true}});
        statement += 2;
      } else if (inside) {
        // Prepared once in the transaction, then run by its name.
        PgStep step{text_.c_str(), count, values.data(), false, true};
        step.name = backend_.PreparedName(text_, &step.prepare);
        steps.push_back(step);
        // The next employee's query goes after a write, in its round trip.
        if (backend_.ahead_wanted_ && !query_) {
          ahead = std::move(backend_.ahead_wanted_);
          for (std::size_t v = 0; v < ahead->values.size(); ++v)
            ahead->pointers.push_back(ahead->nulls[v] ? nullptr : ahead->values[v].c_str());
          steps.back().sync = false;
          PgStep read{ahead->text.c_str(), static_cast<int>(ahead->values.size()),
                      ahead->pointers.data(), false, true};
          read.name = backend_.PreparedName(ahead->text, &read.prepare);
          steps.push_back(read);
        }
        backend_.ahead_wanted_.reset();
      } else {
        steps = {{read_only_ ? "BEGIN READ ONLY" : "BEGIN"},
                 backend_.Settings(),
                 {text_.c_str(), count, values.data()},
                 {"COMMIT", 0, nullptr, false, true}};
        statement = 2;
      }
      const bool sent = backend_.RunPipeline(steps, &results.list);
      backend_.KeepLaterAnswers(results.list, first_later, later.size());
      if (ahead) {
        // Its failure is not the write's: the query then runs at its turn.
        PGresult* read = results.Take(results.list.size() - 1);
        results.list.pop_back();
        if (sent && ResultOk(read)) {
          backend_.ahead_result_ = read;
          backend_.ahead_read_ = std::move(ahead);
        } else {
          PQclear(read);
        }
      }
      if (!sent || !results.AllOk()) {
        backend_.Fail(kStatementError, FailureText(results, backend_.conn_));
        backend_.error_.timed_out = StoppedByTimeLimit(results.FirstError());
        if (inside && read_only_) {
          // The savepoint undoes the failure; the caller's transaction
          // goes on as it was.
          const SqlError kept = backend_.error_;
          backend_.Run(
              "ROLLBACK TO SAVEPOINT srfsn_solo_lectura; RELEASE SAVEPOINT srfsn_solo_lectura");
          backend_.error_ = kept;
        } else if (!inside) {
          backend_.EndFailedTransaction();
        }
        return false;
      }
      result = results.Take(statement);
    } else if (!ResultOk(result)) {
      backend_.Fail(kStatementError, ResultMessage(result, backend_.conn_));
      backend_.error_.timed_out = StoppedByTimeLimit(result);
      PQclear(result);
      return false;
    }
    // Rows written by a statement that changes data; a query leaves the
    // count of the last one.
    const char* tuples = PQcmdTuples(result);
    if (!query_) backend_.changes_ = *tuples != '\0' ? std::atoll(tuples) : 0;
    backend_.Succeeded();
    result_ = result;
    return true;
  }

  PgBackend& backend_;
  std::string text_;  // the statement as the server takes it
  std::vector<std::string> values_;
  std::vector<bool> is_null_;
  std::vector<std::string> names_;
  std::vector<SqlType> types_;
  bool trailing_;
  bool query_;
  mutable bool read_only_ = false;
  PGresult* result_ = nullptr;
  int row_ = -1;
};

PgBackend::PgBackend(const std::string& uri, int lock_timeout_ms) {
  error_.database = uri;
  // Defaults that the URI's own parameters override: a server that does
  // not answer is given up after a while, and the server's activity views
  // name the program.  The texts travel in UTF-8 whatever the URI says.
  const char* const keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                                  "client_encoding", nullptr};
  const char* const values[] = {"15", "srfsn", uri.c_str(), "UTF8", nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (conn == nullptr) {
    Fail(kConnectionError, "sin memoria para la conexión");
    return;
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string message = OneLine(PQerrorMessage(conn));
    Fail(kConnectionError, message.empty() ? "no se pudo conectar" : message);
    PQfinish(conn);
    return;
  }
  conn_ = conn;
  cancel_ = PQgetCancel(conn_);
  // The server's notices ("already exists, skipping") are not for the user.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  // The server gives up on a lock after lock_timeout, where 0 means never:
  // a wait of 0 ms is the shortest one it knows.
  const std::optional<int> wait =
      lock_timeout_ms >= 0 ? std::optional<int>(lock_timeout_ms) : BusyTimeoutFromEnvironment();
  if (wait) lock_timeout_ = std::to_string(*wait > 0 ? *wait : 1);
  // A database that stores bytes as they come (SQL_ASCII) cannot convert
  // them to UTF-8: the server would refuse a whole statement for one text
  // in another encoding.  Its bytes are read as stored instead, and srfsn
  // leaves out the row whose text is no UTF-8.  (The client encoding is one
  // of the settings a connection pooler carries over.)
  const char* server_encoding = PQparameterStatus(conn_, "server_encoding");
  const bool as_stored =
      server_encoding != nullptr && std::strcmp(server_encoding, "SQL_ASCII") == 0;
  if ((as_stored && PQsetClientEncoding(conn_, "SQL_ASCII") != 0) || !ReadCompany()) {
    const SqlError kept = error_;
    PQfinish(conn_);
    conn_ = nullptr;
    error_ = kept;
  }
}

PgBackend::~PgBackend() {
  PQclear(ahead_result_);
  if (cancel_ != nullptr) PQfreeCancel(cancel_);
  if (conn_ == nullptr) return;
  // The server rolls back what the closed connection left open.
  PQfinish(conn_);
}

bool PgBackend::ReadCompany() {
  PGresult* company = PQexec(conn_, kCompanySql);
  if (PQresultStatus(company) != PGRES_TUPLES_OK || PQntuples(company) != 1) {
    Fail(kConnectionError, ResultMessage(company, conn_));
    PQclear(company);
    return false;
  }
  if (PQgetisnull(company, 0, 0) == 0) schema_ = PQgetvalue(company, 0, 0);
  search_path_ = PQgetvalue(company, 0, 1);
  bytewise_text_order_ = std::strcmp(PQgetvalue(company, 0, 2), "t") == 0;
  PQclear(company);
  settings_values_[0] = search_path_.c_str();
  settings_values_[1] = lock_timeout_.empty() ? nullptr : lock_timeout_.c_str();
  const char* lock = lock_timeout_.empty() ? "current_setting('lock_timeout')" : nullptr;
  settings_sql_ = "SELECT set_config('search_path', " + Literal(search_path_) +
                  ", true), set_config('DateStyle', 'ISO, YMD', true), "
                  "set_config('extra_float_digits', '3', true), "
                  "set_config('standard_conforming_strings', 'on', true), "
                  "set_config('lock_timeout', " +
                  (lock != nullptr ? std::string(lock) : Literal(lock_timeout_)) +
                  ", true), set_config('client_connection_check_interval', '2000', true)";
  if (schema_.empty()) return true;

  // Names stored in upper case only: a table whose lower-case name is not
  // stored beside it, a column whose lower-case name no host table stores,
  // leaving out the SQL key words.
  std::string tables = "{";
  for (const SchemaTable& table : SchemaTables()) {
    if (tables.size() > 1) tables += ',';
    tables += AsciiUpper(table.name);
  }
  tables += '}';
  const char* const params[] = {schema_.c_str(), tables.c_str()};
  PGresult* stored = PQexecParams(conn_, kStoredNamesSql, 2, nullptr, params, nullptr, nullptr, 0);
  if (PQresultStatus(stored) != PGRES_TUPLES_OK) {
    Fail(kConnectionError, ResultMessage(stored, conn_));
    PQclear(stored);
    return false;
  }
  std::set<std::string> relations;
  std::set<std::string> columns;
  std::set<std::string> keywords;
  for (int r = 0; r < PQntuples(stored); ++r) {
    relations.insert(PQgetvalue(stored, r, 0));
    if (PQgetisnull(stored, r, 1) != 0) continue;
    columns.insert(PQgetvalue(stored, r, 1));
    if (std::strcmp(PQgetvalue(stored, r, 2), "t") == 0) keywords.insert(PQgetvalue(stored, r, 1));
  }
  PQclear(stored);
  const auto upper_only = [](const std::string& name, const std::set<std::string>& stored_names) {
    return name == AsciiUpper(name) && name != Lower(name) && stored_names.count(Lower(name)) == 0;
  };
  for (const std::string& name : relations) {
    if (!upper_only(name, relations)) continue;
    upper_names_.tables.insert(name);
    if (columns.count(Lower(name)) != 0) upper_names_.tables_named_as_columns.insert(name);
  }
  for (const std::string& name : columns) {
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (plain && keywords.count(name) == 0 && upper_only(name, columns)) {
      upper_names_.columns.insert(name);
    }
  }
  return true;
}

bool PgBackend::ConnectionLost() const {
  return conn_ != nullptr && PQstatus(conn_) == CONNECTION_BAD;
}

// A statement that a client which is going away leaves running would keep
// its server process busy for nobody: the server is asked to stop it.
void PgBackend::CancelWork() {
  if (cancel_ == nullptr) return;
  char why[256];
  PQcancel(cancel_, why, sizeof why);
}

void PgBackend::Fail(int code, std::string message) {
  error_.code = code;
  error_.message = std::move(message);
  error_.timed_out = false;
}

void PgBackend::Succeeded() {
  if (error_.code != 0) {
    error_.code = 0;
    error_.message.clear();
  }
}

bool PgBackend::Check(PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  const bool ok = result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ||
                                        status == PGRES_EMPTY_QUERY);
  if (ok) {
    Succeeded();
  } else {
    Fail(kStatementError, ResultMessage(result, conn_));
  }
  PQclear(result);
  return ok;
}

bool PgBackend::Run(const char* sql) {
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  Settle();
  if (!StreamFirst()) return false;
  return Check(PQexec(conn_, sql));
}

PgStep PgBackend::Settings() const {
  return {kSettings, 2, settings_values_};
}

bool PgBackend::RunPipeline(const std::vector<PgStep>& steps, std::vector<PGresult*>* results) {
  results->assign(steps.size(), nullptr);
  if (!StreamFirst()) return false;
  if (PQenterPipelineMode(conn_) != 1) return false;
  std::size_t sent = 0;
  bool synced = true;
  for (const PgStep& step : steps) {
    bool ok = false;
    if (step.describe) {
      ok = PQsendPrepare(conn_, "", step.sql, step.count, nullptr) == 1 &&
           PQsendDescribePrepared(conn_, "") == 1;
    } else if (step.name != nullptr) {
      ok = (!step.prepare || PQsendPrepare(conn_, step.name, step.sql, step.count, nullptr) == 1) &&
           PQsendQueryPrepared(conn_, step.name, step.count, step.values, nullptr, nullptr, 0) == 1;
    } else {
      ok = PQsendQueryParams(conn_, step.sql, step.count, nullptr, step.values, nullptr, nullptr,
                             0) == 1;
    }
    if (ok && step.sync) ok = PQpipelineSync(conn_) == 1;
    if (!ok) break;
    ++sent;
    synced = step.sync;
  }
  // Whatever was sent is read back to its sync, so that the connection
  // leaves the pipeline clean.
  if (sent < steps.size() && sent > 0 && !synced) synced = PQpipelineSync(conn_) == 1;
  bool ok = sent == steps.size() && synced;
  bool broken = false;
  for (std::size_t i = 0; i < sent && !broken; ++i) {
    // A query's results end with a null; a prepared statement gives two
    // (its parse, then its description or its run).
    const bool prepares = steps[i].name != nullptr && steps[i].prepare;
    const int parts = steps[i].describe || prepares ? 2 : 1;
    bool parsed = false;
    for (int part = 0; part < parts && !broken; ++part) {
      PGresult* first = PQgetResult(conn_);
      if (first == nullptr) {
        broken = true;
        break;
      }
      if (part == 0) parsed = ResultOk(first);
      for (PGresult* more; (more = PQgetResult(conn_)) != nullptr;) {
        // Only one result is expected; an error among several is kept.
        if (ResultOk(first)) std::swap(first, more);
        PQclear(more);
      }
      if ((*results)[i] == nullptr || ResultOk((*results)[i])) {
        PQclear((*results)[i]);
        (*results)[i] = first;
      } else {
        PQclear(first);
      }
    }
    // A name whose statement the server never parsed is prepared again at
    // its next run; one that it parsed is let go of at the transaction's
    // end.
    if (prepares) {
      if (parsed) {
        to_deallocate_.emplace_back(steps[i].name);
      } else {
        prepared_.erase(steps[i].sql);
      }
    }
    if (!broken && (steps[i].sync || i + 1 == sent)) {
      PGresult* sync = PQgetResult(conn_);
      broken = PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
      PQclear(sync);
    }
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if ((*results)[i] == nullptr && steps[i].name != nullptr && steps[i].prepare)
      prepared_.erase(std::string(steps[i].sql));
  }
  if (broken || PQexitPipelineMode(conn_) != 1) ok = false;
  return ok;
}

const char* PgBackend::PreparedName(const std::string& text, bool* prepare) {
  const auto known = prepared_.find(text);
  if (known != prepared_.end()) {
    *prepare = false;
    return known->second.c_str();
  }
  // Names of this process alone, never used twice: a statement that a
  // pooler's server connection kept from another client or from an earlier
  // transaction never stands in for this one.
  static const std::string process = [] {
    std::random_device random;
    return "srfsn_" + std::to_string(getpid()) + "_" + std::to_string(random() % 1000000) + "_";
  }();
  static std::atomic<std::uint64_t> count{0};
  *prepare = true;
  return prepared_.emplace(text, process + std::to_string(++count)).first->second.c_str();
}

PGresult* PgBackend::EndTransaction(const char* sql) {
  // A commit reads what was streamed before (Commit); a rollback drops it.
  EndStream();
  prepared_.clear();
  if (to_deallocate_.empty()) return PQexec(conn_, sql);
  std::vector<std::string> deallocate;
  for (const std::string& name : to_deallocate_) deallocate.push_back("DEALLOCATE " + name);
  to_deallocate_.clear();
  std::vector<PgStep> steps = {{sql}};
  for (const std::string& text : deallocate) steps.push_back({text.c_str()});
  steps.back().sync = true;
  Results results;
  RunPipeline(steps, &results.list);
  if (results.list.empty() || results.list[0] == nullptr)
    return PQmakeEmptyPGresult(conn_, PGRES_FATAL_ERROR);
  return results.Take(0);
}

void PgBackend::EndFailedTransaction() {
  EndStream();
  waiting_.clear();
  DropLater();
  DropAhead();
  if (!InTransaction()) return;
  const SqlError kept = error_;
  Check(EndTransaction("ROLLBACK"));
  error_ = kept;
}

std::unique_ptr<SqlStatement> PgBackend::Prepare(std::string_view sql) {
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return nullptr;
  }
  Settle();
  int params = 0;
  bool trailing = false;
  const std::string text = PgStatementText(sql, &params, &trailing, &upper_names_);
  bool blank = true;
  for (std::size_t i = 0; i < text.size() && blank;) {
    const std::size_t after = SkipComment(text, i);
    if (after != i) {
      i = after;
    } else if (IsSpace(text[i])) {
      ++i;
    } else {
      blank = false;
    }
  }
  if (blank) {
    Fail(kStatementError, "el texto SQL no tiene ninguna sentencia");
    return nullptr;
  }
  // The statement is parsed and described, not kept: outside a
  // transaction in one of its own that carries the settings, so that its
  // names are the company's.
  const bool inside = InTransaction();
  // A statement that fails to parse ends the transaction's good standing:
  // the savepoint that waits goes first, so that the rollback to it mends
  // the transaction.
  if (inside && !SendWaiting()) return nullptr;
  std::vector<PgStep> steps;
  std::size_t described = 0;
  if (inside) {
    steps = {{text.c_str(), params, nullptr, true, true}};
  } else {
    steps = {{"BEGIN READ ONLY"},
             Settings(),
             {text.c_str(), params, nullptr, true},
             {"ROLLBACK", 0, nullptr, false, true}};
    described = 2;
  }
  Results results;
  if (!RunPipeline(steps, &results.list) || !results.AllOk()) {
    Fail(kStatementError, FailureText(results, conn_));
    if (!inside) EndFailedTransaction();
    return nullptr;
  }
  Succeeded();
  const PGresult* description = results.list[described];
  return std::make_unique<PgStatement>(*this, text, PQnparams(description), trailing,
                                       IsQueryText(text), description);
}

std::string PgBackend::QualifiedName(std::string_view name) const {
  if (schema_.empty()) return std::string(name);
  const std::string upper = AsciiUpper(name);
  const std::string stored = upper_names_.tables.count(upper) != 0 ? upper : Lower(name);
  // A name that cannot be quoted becomes the empty name, which the server
  // refuses.
  const auto identifier = [](std::string_view text) {
    return SqlIdentifier(text).value_or("\"\"");
  };
  return identifier(schema_) + "." + identifier(stored);
}

bool PgBackend::Exec(std::string_view sql) {
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  Settle();
  DropAhead();
  std::size_t end = 0;
  const std::string text = ServerText(sql, &upper_names_, false, nullptr, &end);
  if (InTransaction()) return SendWaiting() && Check(PQexec(conn_, text.c_str()));
  // A concurrent index build or drop cannot run inside a transaction: it
  // goes alone, and names its table and index with the schema itself.
  if (RunsAlone(text)) return Check(PQexec(conn_, text.c_str()));
  // Statements of one text run in one transaction: the settings go first.
  return Check(PQexec(conn_, (settings_sql_ + ";\n" + text).c_str()));
}

// Like SQLite's write lock, one write transaction (of one employee or of
// several) at a time per company: a second run waits, up to the lock
// timeout, for the first one's commit and then reads what it wrote, instead
// of writing over it or failing on the row the first one added.  The begin, the settings and the
// lock go to the server in one round trip.
bool PgBackend::Begin() {
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  Settle();
  EndStream();
  stream_lost_.reset();
  prepared_.clear();
  Results results;
  const bool sent =
      RunPipeline({{"BEGIN"}, Settings(), {kEmployeeLock, 0, nullptr, false, true}}, &results.list);
  if (sent && results.AllOk()) {
    Succeeded();
    return true;
  }
  Fail(kStatementError, FailureText(results, conn_));
  EndFailedTransaction();
  return false;
}

// The employee's transaction costs the run's thread one round trip to the
// server for each statement, and the begin is one of them: here it waits
// and goes with the first statement of the transaction.
bool PgBackend::BeginWithNext() {
  begin_failed_ = false;
  if (conn_ == nullptr || begin_waits_ || InTransaction()) {
    const bool began = Begin();
    BeginEnded(began);
    return began;
  }
  begin_waits_ = true;
  return true;
}

bool PgBackend::BeginFailed(SqlError* error) {
  // Behind an unanswered commit the begin goes without waiting: should it
  // fail, the employees sent with it are found lost when they are settled.
  Settle(true);
  if (begin_failed_ && error != nullptr) *error = begin_error_;
  return begin_failed_;
}

void PgBackend::BeginEnded(bool began) {
  begin_failed_ = !began;
  if (!began) begin_error_ = error_;
}

void PgBackend::Settle(bool streamed) {
  if (!begin_waits_) return;
  begin_waits_ = false;
  if (streamed && commit_unread_ && !begin_streamed_) {
    BeginEnded(StreamBegin());
    return;
  }
  BeginEnded(Begin());
}

// The begin, the settings and the lock, then the statement after a sync of
// their own, so that a begin that fails leaves the statement to run: it is
// then run again outside the transaction, as it would have run after a
// failed Begin().
PGresult* PgBackend::ExecuteAfterBegin(const char* sql, int count, const char* const* values) {
  begin_waits_ = false;
  EndStream();
  stream_lost_.reset();
  prepared_.clear();
  Results results;
  const bool sent = RunPipeline({{"BEGIN"},
                                 Settings(),
                                 {kEmployeeLock, 0, nullptr, false, true},
                                 {sql, count, values, false, true}},
                                &results.list);
  if (sent && results.Ok(0) && results.Ok(1) && results.Ok(2) && results.list[3] != nullptr) {
    Succeeded();
    BeginEnded(true);
    return results.Take(3);
  }
  // The error of the first part that failed, as Begin() keeps it.
  Fail(kStatementError, FailureText(results, conn_));
  EndFailedTransaction();
  BeginEnded(false);
  return nullptr;
}

// The employees streamed are read before a commit.  Should one have failed
// without being asked for, the commit would leave it out of what the run
// calls written: the transaction is undone instead.
bool PgBackend::StreamedWritesHold() {
  if (StreamFirst() && stream_failed_.empty() && !stream_lost_) return true;
  if (stream_lost_)
    error_ = *std::exchange(stream_lost_, std::nullopt);
  else if (!stream_failed_.empty())
    Fail(kStatementError, "la transacción tuvo un error y fue deshecha");
  const SqlError kept = error_;
  EndFailedTransaction();
  error_ = kept;
  return false;
}

// A transaction in which a statement failed ends in a rollback even when
// asked to commit: the server answers COMMIT with ROLLBACK, and the commit
// is a failure.
bool PgBackend::Commit() {
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  if (!StreamedWritesHold()) return false;
  // What still waits was never needed: the commit keeps every savepoint's
  // writes.  Writes sent later go first: one that fails fails the commit.
  if (!later_.empty()) FlushLater();
  DropAhead();
  waiting_.clear();
  if (begin_waits_) {
    // Nothing ran in the transaction: there is nothing to commit.
    begin_waits_ = false;
    Succeeded();
    return true;
  }
  const bool failed_before = PQtransactionStatus(conn_) == PQTRANS_INERROR;
  PGresult* result = EndTransaction("COMMIT");
  const char* tag = result != nullptr ? PQcmdStatus(result) : nullptr;
  const bool rolled_back = tag != nullptr && std::strcmp(tag, "ROLLBACK") == 0;
  bool ok = Check(result);
  if (ok && (failed_before || rolled_back)) {
    Fail(kStatementError, "la transacción tuvo un error y fue deshecha");
    ok = false;
  }
  return ok;
}

bool PgBackend::Rollback() {
  waiting_.clear();
  DropLater();
  DropAhead();
  if (begin_waits_) {
    begin_waits_ = false;
    return true;
  }
  if (!InTransaction()) return true;
  return Check(EndTransaction("ROLLBACK"));
}

namespace {
constexpr const char* kSavepoint = "SAVEPOINT srfsn_empleado";
constexpr const char* kRelease = "RELEASE SAVEPOINT srfsn_empleado";
}  // namespace

bool PgBackend::Savepoint() {
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  if (!InTransaction()) {
    Fail(kStatementError, "no hay una transacción abierta para el empleado");
    return false;
  }
  if (!later_.empty() && !FlushLater()) return false;
  waiting_.push_back(kSavepoint);
  Succeeded();
  return true;
}

bool PgBackend::ReleaseSavepoint() {
  // The employee's writes sent later belong inside its savepoint.
  if (!later_.empty() && !FlushLater()) return false;
  if (!waiting_.empty() && waiting_.back() == kSavepoint) {
    // Nothing ran since the savepoint: neither is sent.
    waiting_.pop_back();
  } else {
    waiting_.push_back(kRelease);
  }
  Succeeded();
  return true;
}

bool PgBackend::RollbackToSavepoint() {
  // Writes not sent yet are undone by not sending them; what was read
  // after them may have seen them.  Those a read took with it are undone
  // with the savepoint that waited before the employee's own.
  ForgetEarlyWrites();
  DropLater();
  DropAhead();
  if (!waiting_.empty() && waiting_.back() == kSavepoint) {
    waiting_.pop_back();
    Succeeded();
    return true;
  }
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  return SendWaiting() &&
         Check(PQexec(conn_,
                      "ROLLBACK TO SAVEPOINT srfsn_empleado; RELEASE SAVEPOINT srfsn_empleado"));
}

bool PgBackend::SendWaiting() {
  if (!StreamFirst()) return false;
  // A streamed employee's writes wait for its stream (a statement prepared
  // for the first time in the run sends what waits before it).
  if (!later_.empty() && !whole_employees_) return FlushLater();
  if (waiting_.empty()) return true;
  std::string text;
  for (const char* waiting : waiting_) text.append(waiting).append(";");
  waiting_.clear();
  Settle();
  return Check(PQexec(conn_, text.c_str()));
}

void PgBackend::TakeWaitingSteps(std::vector<PgStep>* steps, std::size_t* first_later,
                                 std::vector<Later>* sent) {
  for (const char* waiting : waiting_) steps->push_back({waiting});
  waiting_.clear();
  *first_later = steps->size();
  *sent = std::move(later_);
  later_.clear();
  for (Later& later : *sent) {
    later.pointers.clear();
    for (std::size_t v = 0; v < later.values.size(); ++v)
      later.pointers.push_back(later.nulls[v] ? nullptr : later.values[v].c_str());
    PgStep step{later.text.c_str(), static_cast<int>(later.values.size()), later.pointers.data()};
    step.name = PreparedName(later.text, &step.prepare);
    steps->push_back(step);
  }
}

void PgBackend::KeepLaterAnswers(const std::vector<PGresult*>& results, std::size_t first,
                                 std::size_t count) {
  for (std::size_t i = first; i < first + count && i < results.size(); ++i) {
    const PGresult* result = results[i];
    if (result == nullptr) break;
    LaterAnswer answer;
    answer.ok = ResultOk(result);
    if (answer.ok) {
      const char* tuples = PQcmdTuples(const_cast<PGresult*>(result));
      answer.changes = *tuples != '\0' ? std::atoll(tuples) : 0;
    } else {
      answer.error = {kStatementError, ResultMessage(result, conn_), error_.database};
    }
    later_answers_.push_back(std::move(answer));
  }
}

bool PgBackend::SendLater(SqlStatement& st) {
  auto& statement = static_cast<PgStatement&>(st);
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  // Behind a commit whose answer is not read yet, the transaction's begin
  // goes without waiting, and the write after it.  A streamed employee's
  // write waits for the others of the employee even as the first of its
  // transaction: the begin goes first.
  const bool write = !statement.IsQueryStatement();
  if (begin_waits_ && write && (commit_unread_ || whole_employees_)) Settle(true);
  if (whole_employees_ && write) {
    if (!InTransaction()) {
      if (begin_failed_)
        error_ = begin_error_;
      else
        Fail(kStatementError, "no hay una transacción abierta para el empleado");
      return false;
    }
  }
  // Outside a transaction, or as its first statement, the statement runs
  // now: its transaction begins with it.
  if (begin_waits_ || !InTransaction() || statement.IsQueryStatement()) {
    if (statement.Next() == SqlStatement::Step::Error) return false;
    later_answers_.push_back({true, changes_, {}});
    statement.Reset();
    return true;
  }
  later_.push_back(statement.Snapshot());
  Succeeded();
  return true;
}

bool PgBackend::FlushLater() {
  if (later_.empty()) return true;
  Settle();
  DropAhead();
  std::vector<PgStep> steps;
  std::size_t first = 0;
  std::vector<Later> sent;
  TakeWaitingSteps(&steps, &first, &sent);
  steps.back().sync = true;
  Results results;
  const bool ran = RunPipeline(steps, &results.list);
  KeepLaterAnswers(results.list, first, sent.size());
  if (ran && results.AllOk()) {
    Succeeded();
    return true;
  }
  Fail(kStatementError, FailureText(results, conn_));
  return false;
}

void PgBackend::ReadAhead(SqlStatement& st) {
  auto& statement = static_cast<PgStatement&>(st);
  DropAhead();
  if (conn_ == nullptr || begin_waits_ || !InTransaction() || !statement.IsQueryStatement()) return;
  ahead_wanted_ = statement.Snapshot();
}

void PgBackend::DropAhead() {
  ahead_wanted_.reset();
  ahead_read_.reset();
  PQclear(ahead_result_);
  ahead_result_ = nullptr;
}

void PgBackend::DropLater() {
  for (const Later& later : later_) {
    // A name given to a statement that was never sent was never prepared.
    const auto known = prepared_.find(later.text);
    if (known != prepared_.end() && std::find(to_deallocate_.begin(), to_deallocate_.end(),
                                              known->second) == to_deallocate_.end())
      prepared_.erase(known);
  }
  later_.clear();
}

namespace {

// Reads and drops the answers of a pipeline up to the sync already sent,
// and leaves pipeline mode.
void DrainToSync(PGconn* conn) {
  for (int nulls = 0; nulls < 2;) {
    PGresult* result = PQgetResult(conn);
    if (result == nullptr) {
      ++nulls;
      continue;
    }
    nulls = 0;
    const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
    PQclear(result);
    if (sync) break;
  }
  PQexitPipelineMode(conn);
}

// Reads whatever a pipeline still has to answer, up to its sync or until
// nothing more comes, and leaves pipeline mode.
void LeavePipeline(PGconn* conn) {
  if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF) return;
  PQpipelineSync(conn);
  DrainToSync(conn);
}

}  // namespace

bool PgBackend::StreamEmployee(const std::vector<bool>& needs_row) {
  // The writes that a read of the employee took with it begin its stream.
  const std::size_t early = std::exchange(early_writes_, 0);
  const bool savepoint_sent = std::exchange(employee_savepoint_sent_, false);
  std::vector<LaterAnswer> answers;
  if (whole_employees_) answers = std::exchange(later_answers_, {});
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  Settle(true);
  if (!InTransaction()) {
    Fail(kStatementError, "no hay una transacción abierta para el empleado");
    return false;
  }
  // The employee's own savepoint, sent with its writes, stands for the one
  // that waits; anything else that waits goes first.
  if (!waiting_.empty() && waiting_.back() == kSavepoint) waiting_.pop_back();
  if (!waiting_.empty() && !SendWaiting()) return false;
  DropAhead();
  Streamed employee;
  employee.writes = std::move(later_);
  later_.clear();
  employee.first_statement = std::min(early, needs_row.size());
  employee.savepoint_sent = savepoint_sent;
  employee.needs_row.assign(
      needs_row.begin() + static_cast<std::ptrdiff_t>(employee.first_statement), needs_row.end());
  employee.needs_row.resize(employee.writes.size(), false);
  // Those that went early were answered then: one refused, or that changed
  // no row where it had to, undoes the employee to its own savepoint, and
  // its other writes never go.
  std::optional<StreamFailure> failure;
  for (std::size_t i = 0; i < early && !failure; ++i) {
    if (i >= answers.size())
      failure = StreamFailure{streamed_.size(), i, false, error_};
    else if (!answers[i].ok)
      failure = StreamFailure{streamed_.size(), i, false, answers[i].error};
    else if (i < needs_row.size() && needs_row[i] && answers[i].changes == 0)
      failure = StreamFailure{streamed_.size(), i, true, {}};
  }
  if (failure) {
    employee.writes.clear();
    streamed_.push_back(std::move(employee));
    stream_failed_.push_back(std::move(*failure));
    const std::string rollback =
        "ROLLBACK TO SAVEPOINT srfsn_empleado_" + std::to_string(streamed_.size() - 1);
    Results results;
    if (!RunPipeline({{rollback.c_str(), 0, nullptr, false, true}}, &results.list) ||
        !results.AllOk()) {
      Fail(kStatementError, FailureText(results, conn_));
      return false;
    }
    PollCommit();
    Succeeded();
    return true;
  }
  streamed_.push_back(std::move(employee));
  if (!streamed_.back().writes.empty() && !SendStreamed(streamed_.size() - 1)) return false;
  // The commit's answer may have come: what waited for it goes now.
  PollCommit();
  Succeeded();
  return true;
}

bool PgBackend::SendStreamed(std::size_t employee) {
  if (begin_deferred_) {
    unsent_.push_back(employee);
    return true;
  }
  const auto refused = [&] {
    Fail(kStatementError, OneLine(PQerrorMessage(conn_)));
    return false;
  };
  if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1)
    return refused();
  if (!streamed_[employee].savepoint_sent) {
    const std::string savepoint = "SAVEPOINT srfsn_empleado_" + std::to_string(employee);
    if (PQsendQueryParams(conn_, savepoint.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
      return refused();
    sent_.push_back({employee, kSavepointStep, false, {}});
  }
  std::vector<Later>& writes = streamed_[employee].writes;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    Later& write = writes[i];
    write.pointers.clear();
    for (std::size_t v = 0; v < write.values.size(); ++v)
      write.pointers.push_back(write.nulls[v] ? nullptr : write.values[v].c_str());
    const int count = static_cast<int>(write.values.size());
    bool prepare = false;
    const char* name = PreparedName(write.text, &prepare);
    sent_.push_back({employee, i, prepare, name});
    if ((prepare && PQsendPrepare(conn_, name, write.text.c_str(), count, nullptr) != 1) ||
        PQsendQueryPrepared(conn_, name, count, write.pointers.data(), nullptr, nullptr, 0) != 1) {
      // Not sent: it is prepared again when it is next sent.
      if (prepare) prepared_.erase(write.text);
      sent_.back().prepares = false;
      return refused();
    }
  }
  // The server works on them while the run computes the next employee.
  if (PQflush(conn_) == -1) return refused();
  return true;
}

bool PgBackend::ReadStream() {
  if (commit_unread_ && !FinishCommit()) return false;
  if (sent_.empty()) return ReadPendingAlone();
  while (!sent_.empty()) {
    const std::vector<SentStep> steps = std::exchange(sent_, {});
    bool broken = PQpipelineSync(conn_) != 1;
    // The commit sent before them and the begin they went in answer first.
    if (!broken && !pending_.empty()) broken = !ReadPending();
    if (!broken && streamed_begin_failed_) {
      // The transaction they were sent in never began, or began without
      // its lock: nothing of theirs is kept.
      const SqlError why = *std::exchange(streamed_begin_failed_, std::nullopt);
      DrainToSync(conn_);
      if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
      streamed_.clear();
      stream_lost_ = why;
      error_ = why;
      return false;
    }
    std::optional<StreamFailure> failure;
    for (const SentStep& step : steps) {
      if (broken) break;
      const bool write = step.statement != kSavepointStep;
      // A prepared statement answers its parse, then its run.
      const int parts = step.prepares ? 2 : 1;
      for (int part = 0; part < parts && !broken; ++part) {
        PGresult* result = PQgetResult(conn_);
        if (result == nullptr) {
          broken = true;
          break;
        }
        for (PGresult* more; (more = PQgetResult(conn_)) != nullptr;) PQclear(more);
        const bool ok = ResultOk(result);
        if (step.prepares && part == 0) {
          // A statement the server never parsed (skipped after a failure)
          // is prepared again when it is sent again.
          if (ok)
            to_deallocate_.push_back(step.name);
          else
            prepared_.erase(streamed_[step.employee].writes[step.statement].text);
        }
        if (!failure && !ok) {
          failure =
              StreamFailure{step.employee,
                            write ? streamed_[step.employee].first_statement + step.statement : 0,
                            false,
                            {kStatementError, ResultMessage(result, conn_), error_.database}};
        } else if (!failure && write && part + 1 == parts &&
                   streamed_[step.employee].needs_row[step.statement]) {
          const char* tuples = PQcmdTuples(result);
          if (*tuples == '\0' || std::atoll(tuples) == 0)
            failure = StreamFailure{
                step.employee, streamed_[step.employee].first_statement + step.statement, true, {}};
        }
        PQclear(result);
      }
    }
    if (!broken) {
      PGresult* sync = PQgetResult(conn_);
      broken = sync == nullptr || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
      PQclear(sync);
    }
    if (broken || PQexitPipelineMode(conn_) != 1) {
      Fail(kStatementError, OneLine(PQerrorMessage(conn_)));
      LoseCommitAnswer();
      pending_.clear();
      LeavePipeline(conn_);
      sent_.clear();
      return false;
    }
    if (!failure) break;
    // The failed employee is undone to its own savepoint, which undoes the
    // employees sent after it too: those are sent again.
    const std::size_t failed = failure->employee;
    stream_failed_.push_back(std::move(*failure));
    streamed_[failed].writes.clear();
    const std::string rollback = "ROLLBACK TO SAVEPOINT srfsn_empleado_" + std::to_string(failed);
    if (!Check(PQexec(conn_, rollback.c_str()))) return false;
    for (std::size_t e = failed + 1; e < streamed_.size(); ++e) {
      if (!streamed_[e].writes.empty() && !SendStreamed(e)) {
        LeavePipeline(conn_);
        sent_.clear();
        return false;
      }
    }
  }
  return true;
}

bool PgBackend::StreamFirst() {
  if ((sent_.empty() && pending_.empty() && !commit_unread_) || settling_stream_ ||
      conn_ == nullptr)
    return true;
  settling_stream_ = true;
  const bool ok = ReadStream();
  settling_stream_ = false;
  return ok;
}

bool PgBackend::SettleStream(std::vector<StreamFailure>* failed) {
  if (conn_ == nullptr) {
    failed->clear();
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  bool ok = StreamFirst();
  *failed = std::exchange(stream_failed_, {});
  if (stream_lost_) {
    error_ = *std::exchange(stream_lost_, std::nullopt);
    ok = false;
  }
  if (ok) Succeeded();
  return ok;
}

void PgBackend::ForgetEarlyWrites() {
  early_writes_ = 0;
  employee_savepoint_sent_ = false;
  if (whole_employees_) later_answers_.clear();
}

void PgBackend::EndStream() {
  ForgetEarlyWrites();
  if (conn_ != nullptr && commit_unread_) {
    // The commit's own answer is kept; what waited for it was never sent.
    if (!ReadPending()) LoseCommitAnswer();
    if (sent_.empty() && pending_.empty()) PQexitPipelineMode(conn_);
  }
  begin_deferred_ = false;
  unsent_.clear();
  if (conn_ != nullptr && !pending_.empty()) {
    if (sent_.empty()) {
      ReadPendingAlone();
    } else if (PQpipelineSync(conn_) == 1 && ReadPending()) {
      // What was streamed since goes with the transaction that ends.
      DrainToSync(conn_);
      sent_.clear();
    }
    pending_.clear();
    streamed_begin_failed_.reset();
  }
  if (conn_ != nullptr && !sent_.empty()) LeavePipeline(conn_);
  streamed_.clear();
  sent_.clear();
  stream_failed_.clear();
}

bool PgBackend::SendCommit() {
  if (conn_ == nullptr) {
    Fail(kNotOpen, "la base de datos no está abierta");
    return false;
  }
  if (!StreamedWritesHold()) return false;
  if (!later_.empty() || begin_waits_ || PQtransactionStatus(conn_) != PQTRANS_INTRANS)
    return Commit();
  DropAhead();
  waiting_.clear();
  EndStream();
  prepared_.clear();
  std::vector<std::string> deallocate;
  for (const std::string& name : to_deallocate_) deallocate.push_back("DEALLOCATE " + name);
  to_deallocate_.clear();
  const auto send = [&](const char* sql, PendingStep::Kind kind) {
    if (PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) return false;
    pending_.push_back({kind});
    return true;
  };
  bool sent = PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn_) == 1;
  sent = sent && send("COMMIT", PendingStep::Kind::Commit);
  for (const std::string& text : deallocate)
    sent = sent && send(text.c_str(), PendingStep::Kind::Deallocate);
  if (sent && PQpipelineSync(conn_) == 1) {
    pending_.back().sync_after = true;
  } else {
    sent = false;
  }
  sent = sent && PQflush(conn_) != -1;
  if (!sent) {
    // Whether the commit reached the server is not known: its employees
    // count as not written, and a later run writes them again.
    Fail(kStatementError, OneLine(PQerrorMessage(conn_)));
    const SqlError kept = error_;
    pending_.clear();
    LeavePipeline(conn_);
    error_ = kept;
    return false;
  }
  commit_unread_ = true;
  begin_streamed_ = false;
  commit_answered_ = false;
  Succeeded();
  return true;
}

bool PgBackend::CommitAnswer() {
  if (commit_unread_ && conn_ != nullptr) StreamFirst();
  LoseCommitAnswer();
  if (!std::exchange(commit_answered_, false)) {
    Succeeded();
    return true;
  }
  if (!commit_ok_) {
    error_ = commit_error_;
    return false;
  }
  Succeeded();
  return true;
}

// Through a pooler that hands each transaction to any of its server
// connections, nothing of the next transaction may reach it before the
// commit's answer has come back: until then the begin and the employees'
// writes wait here, and they go as soon as the answer is read.
bool PgBackend::StreamBegin() {
  prepared_.clear();
  stream_lost_.reset();
  begin_streamed_ = true;
  if (commit_unread_) {
    begin_deferred_ = true;
    Succeeded();
    return true;
  }
  return SendBegin();
}

bool PgBackend::SendBegin() {
  const PgStep settings = Settings();
  const auto send = [&](const char* sql, int count, const char* const* values) {
    if (PQsendQueryParams(conn_, sql, count, nullptr, values, nullptr, nullptr, 0) != 1)
      return false;
    pending_.push_back({PendingStep::Kind::Begin});
    return true;
  };
  if ((PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) ||
      !send("BEGIN", 0, nullptr) || !send(settings.sql, settings.count, settings.values) ||
      !send(kEmployeeLock, 0, nullptr) || PQflush(conn_) == -1) {
    Fail(kStatementError, OneLine(PQerrorMessage(conn_)));
    return false;
  }
  Succeeded();
  return true;
}

void PgBackend::PollCommit() {
  if (!commit_unread_ || conn_ == nullptr) return;
  // The answer comes in one piece with the sync after it.
  if (PQconsumeInput(conn_) != 1 || PQisBusy(conn_) != 0) return;
  FinishCommit();
}

bool PgBackend::FinishCommit() {
  if (!commit_unread_) return true;
  if (!ReadPending()) {
    LoseCommitAnswer();
    const SqlError why = error_;
    begin_deferred_ = false;
    unsent_.clear();
    LeavePipeline(conn_);
    stream_lost_ = why;
    error_ = why;
    return false;
  }
  if (!begin_deferred_) {
    if (sent_.empty() && pending_.empty()) PQexitPipelineMode(conn_);
    return true;
  }
  begin_deferred_ = false;
  const std::vector<std::size_t> unsent = std::exchange(unsent_, {});
  bool sent = SendBegin();
  for (const std::size_t employee : unsent)
    sent = sent && (streamed_[employee].writes.empty() || SendStreamed(employee));
  if (!sent) {
    // Nothing sent with the begin can be trusted: the employees are lost.
    stream_lost_ = error_;
    return false;
  }
  return true;
}

bool PgBackend::ReadPending() {
  bool broken = false;
  const std::string lost = "se perdió la conexión con el servidor";
  for (const PendingStep& step : pending_) {
    PGresult* result = broken ? nullptr : PQgetResult(conn_);
    if (result == nullptr) {
      broken = true;
    } else {
      for (PGresult* more; (more = PQgetResult(conn_)) != nullptr;) PQclear(more);
    }
    const char* tag = result != nullptr ? PQcmdStatus(result) : nullptr;
    switch (step.kind) {
      case PendingStep::Kind::Commit:
        // A server answers the commit of a failed transaction with ROLLBACK.
        commit_answered_ = true;
        commit_ok_ = result != nullptr && ResultOk(result) && tag != nullptr &&
                     std::strcmp(tag, "ROLLBACK") != 0;
        if (!commit_ok_) {
          commit_error_ = {kStatementError,
                           result == nullptr  ? lost
                           : ResultOk(result) ? "la transacción tuvo un error y fue deshecha"
                                              : ResultMessage(result, conn_),
                           error_.database};
        }
        break;
      case PendingStep::Kind::Deallocate:
        break;
      case PendingStep::Kind::Begin:
        if ((result == nullptr || !ResultOk(result)) && !streamed_begin_failed_)
          streamed_begin_failed_ =
              SqlError{kStatementError, result == nullptr ? lost : ResultMessage(result, conn_),
                       error_.database};
        break;
    }
    PQclear(result);
    if (step.sync_after && !broken) {
      PGresult* sync = PQgetResult(conn_);
      broken = sync == nullptr || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
      PQclear(sync);
    }
  }
  pending_.clear();
  commit_unread_ = false;
  begin_streamed_ = false;
  if (broken) Fail(kStatementError, OneLine(PQerrorMessage(conn_)));
  return !broken;
}

void PgBackend::LoseCommitAnswer() {
  if (!commit_unread_) return;
  // The answer never came: whether the server committed is not known,
  // and the employees count as not written (a later run writes them).
  commit_answered_ = true;
  commit_ok_ = false;
  commit_error_ = {
      kStatementError,
      error_.message.empty() ? "se perdió la conexión con el servidor" : error_.message,
      error_.database};
  pending_.clear();
  commit_unread_ = false;
  begin_streamed_ = false;
}

bool PgBackend::ReadPendingAlone() {
  if (pending_.empty()) {
    if (sent_.empty() && PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
    return true;
  }
  bool ok = pending_.back().sync_after || PQpipelineSync(conn_) == 1;
  if (ok) pending_.back().sync_after = true;
  ok = ok && ReadPending();
  if (!ok || PQexitPipelineMode(conn_) != 1) {
    if (error_.message.empty()) Fail(kStatementError, OneLine(PQerrorMessage(conn_)));
    LoseCommitAnswer();
    pending_.clear();
    LeavePipeline(conn_);
    return false;
  }
  if (streamed_begin_failed_) {
    // The begin sent behind the commit failed before anything went with
    // it: the transaction it left is ended, and the begin is one that
    // failed.
    const SqlError why = *std::exchange(streamed_begin_failed_, std::nullopt);
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
    stream_lost_ = why;
    error_ = why;
    BeginEnded(false);
  }
  return true;
}

namespace {

// A read transaction compiles no plan to machine code: the server's
// estimate for the reads of an employee can pass the threshold where that
// pays, while each read costs less than the compilation.
constexpr const char* kReadSettings = "SELECT set_config('jit', 'off', true)";
constexpr const char* kPlanOnce =
    "SELECT set_config('plan_cache_mode', 'force_generic_plan', true)";
constexpr const char* kPlanForValues = "SELECT set_config('plan_cache_mode', 'auto', true)";

}  // namespace

void PgBackend::BeginReads() {
  reads_ = true;
}

void PgBackend::EndReads() {
  reads_ = false;
  if (!std::exchange(reads_open_, false) || conn_ == nullptr || !InTransaction()) return;
  const SqlError kept = error_;
  PQclear(EndTransaction("ROLLBACK"));
  error_ = kept;
}

// Within BeginReads() and EndReads(), the first employee's reads begin a
// read-only transaction that the next ones run in, each statement prepared
// once in it.
bool PgBackend::ReadTogether(const std::vector<SqlStatement*>& queries, std::size_t planned_once) {
  std::vector<std::vector<const char*>> values;
  values.reserve(queries.size());
  std::vector<PgStep> steps;
  if (!reads_open_) {
    prepared_.clear();
    steps = {{"BEGIN READ ONLY"}, Settings(), {kReadSettings}};
    plans_once_ = false;
  }
  // Planning a statement for its values costs the server more than running
  // it: those whose plan does not depend on them are planned once in the
  // transaction, the others for each employee.  The server is told only
  // when the way changes from one statement to the next.
  const std::size_t once_from = queries.size() - std::min(planned_once, queries.size());
  const bool plans_once_before = plans_once_;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const bool once = i >= once_from;
    if (once != plans_once_) steps.push_back({once ? kPlanOnce : kPlanForValues});
    plans_once_ = once;
    const auto& st = static_cast<const PgStatement&>(*queries[i]);
    values.push_back(st.BoundValues());
    PgStep step{st.ServerText().c_str(), static_cast<int>(values.back().size()),
                values.back().data()};
    step.name = PreparedName(st.ServerText(), &step.prepare);
    at.push_back(steps.size());
    steps.push_back(step);
  }
  steps.back().sync = true;
  Results results;
  if (!RunPipeline(steps, &results.list) || !results.AllOk()) {
    const SqlError kept = error_;
    plans_once_ = plans_once_before;
    reads_open_ = false;
    if (InTransaction()) EndFailedTransaction();
    error_ = kept;
    return false;
  }
  reads_open_ = true;
  for (std::size_t i = 0; i < queries.size(); ++i)
    static_cast<PgStatement&>(*queries[i]).Answer(results.Take(at[i]));
  return true;
}

void PgBackend::RunTogether(const std::vector<SqlStatement*>& queries, std::size_t planned_once) {
  if (conn_ == nullptr || queries.empty() || !reads_ || reads_open_ != InTransaction()) return;
  for (SqlStatement* query : queries) {
    const auto& st = static_cast<const PgStatement&>(*query);
    if (!st.IsQueryStatement() || st.Answered()) return;
  }
  // Each then runs again at its turn, and reports its own failure.
  if (ReadTogether(queries, planned_once)) Succeeded();
}

bool PgBackend::InTransaction() const {
  if (conn_ == nullptr) return false;
  if (begin_waits_) return true;
  // A commit on its way ended the transaction; a begin behind it began the
  // next one.
  if (begin_deferred_) return true;
  if (commit_unread_) return begin_streamed_;
  // A begin sent without waiting, whose answer is still to be read: the
  // connection last heard of no transaction.
  if (!pending_.empty() && pending_.back().kind == PendingStep::Kind::Begin) return true;
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

std::string PgBackend::CodeEquals(std::string_view column) const {
  if (!bytewise_text_order_) return SqlBackend::CodeEquals(column);
  const std::string c(column);
  return "(" + c + " >= ? AND " + c + " < ? AND rtrim(" + c + ") = ?)";
}

int PgBackend::BindCode(SqlStatement& st, int first, std::string_view code) const {
  if (!bytewise_text_order_) return SqlBackend::BindCode(st, first, code);
  const std::string_view clipped = Clip(code);
  st.BindText(first, clipped);
  st.BindText(first + 1, std::string(clipped) + "!");
  st.BindText(first + 2, clipped);
  return first + 3;
}

bool PgBackend::BeginReadOnly() {
  // The transaction carries the run's settings and schema like every other.
  std::string sql = "BEGIN READ ONLY; " + settings_sql_;
  if (statement_limit_ms_ > 0)
    sql += "; SET LOCAL statement_timeout = " + std::to_string(statement_limit_ms_);
  if (Run(sql.c_str())) return true;
  const SqlError kept = error_;
  if (InTransaction()) Run("ROLLBACK");
  error_ = kept;
  return false;
}

std::string PgBackend::ColumnTypeSql(std::string_view type) const {
  if (type == "REAL") return "DOUBLE PRECISION";
  return std::string(type);
}

}  // namespace srfsn::host
