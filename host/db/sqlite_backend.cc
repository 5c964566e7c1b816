// The SQLite backend over the sqlite3 C API.
#include "host/db/sqlite_backend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "host/text/text.h"

namespace srfsn::host {

namespace {

// The size of the write-ahead log, in pages, at which a commit empties it,
// and how long it waits for readers to finish with older views.
constexpr int kCheckpointPages = 4000;
constexpr int kCheckpointWaitMs = 200;
// The pages a commit adds to the log before the flusher is woken.
constexpr int kFlushPages = 128;

}  // namespace

// Emptying the write-ahead log first puts the whole log on disk: with one
// commit per employee, the log grows by megabytes between two checkpoints,
// and flushing them took most of the checkpoint's time, on the run's thread.
// A thread of its own flushes the log file while the run goes on, so that
// the checkpoint's own flush (which SQLite still makes) finds little left to
// write.  The flush changes nothing in the file; a flush that fails is left
// to the checkpoint, which reports it.
class LogFlusher {
 public:
  explicit LogFlusher(std::string path) : path_(std::move(path)), thread_([this] { Work(); }) {}
  ~LogFlusher() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  LogFlusher(const LogFlusher&) = delete;
  LogFlusher& operator=(const LogFlusher&) = delete;

  // After a commit that left the log at `pages` pages.
  void Committed(int pages) {
    // A log started afresh is flushed from its first page again.
    if (pages < asked_) asked_ = 0;
    if (pages - asked_ < kFlushPages) return;
    asked_ = pages;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
    }
    wake_.notify_one();
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || pending_; });
      if (stop_) return;
      pending_ = false;
      lock.unlock();
      if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ >= 0) ::fdatasync(fd_);
      lock.lock();
    }
  }

  const std::string path_;
  int asked_ = 0;  // the log's size at the last wake (the run's thread only)
  int fd_ = -1;    // the flusher's thread only
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stop_ = false;
  std::thread thread_;
};

namespace {

class SqliteStatement final : public SqlStatement {
 public:
  SqliteStatement(SqliteBackend& backend, sqlite3_stmt* stmt, bool trailing)
      : backend_(backend), stmt_(stmt), trailing_(trailing) {}
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool BindText(int index, std::string_view value) override {
    return backend_.Check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  bool BindInt(int index, std::int64_t value) override {
    return backend_.Check(sqlite3_bind_int64(stmt_, index, value));
  }
  bool BindReal(int index, double value) override {
    return backend_.Check(sqlite3_bind_double(stmt_, index, value));
  }
  bool BindNull(int index) override { return backend_.Check(sqlite3_bind_null(stmt_, index)); }

  Step Next() override {
    backend_.StepStarts();
    const int rc = sqlite3_step(stmt_);
    backend_.StepEnds();
    if (!backend_.Check(rc)) {
      sqlite3_reset(stmt_);
      return Step::Error;
    }
    return rc == SQLITE_ROW ? Step::Row : Step::Done;
  }
  void Reset() override { sqlite3_reset(stmt_); }

  int ColumnCount() const override { return sqlite3_column_count(stmt_); }
  std::string_view ColumnName(int column) const override {
    const char* name = sqlite3_column_name(stmt_, column);
    return name == nullptr ? std::string_view() : std::string_view(name);
  }
  SqlType Type(int column) const override {
    switch (sqlite3_column_type(stmt_, column)) {
      case SQLITE_INTEGER:
        return SqlType::Integer;
      case SQLITE_FLOAT:
        return SqlType::Real;
      case SQLITE_TEXT:
        return SqlType::Text;
      case SQLITE_BLOB:
        return SqlType::Blob;
      default:
        return SqlType::Null;
    }
  }
  std::string_view Text(int column) override {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return {};
    const int bytes = sqlite3_column_bytes(stmt_, column);
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)};
  }
  std::int64_t Int(int column) override { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) override { return sqlite3_column_double(stmt_, column); }

  // SQLite counts transaction control, ATTACH and many PRAGMAs as read-only
  // too, since they leave the database files as they are; a selection must
  // moreover be a query: it returns columns and begins with SELECT, WITH or
  // VALUES.
  bool IsReadOnly() const override {
    return sqlite3_stmt_readonly(stmt_) != 0 && sqlite3_column_count(stmt_) > 0 &&
           sqlite3_sql(stmt_) != nullptr && IsQueryText(sqlite3_sql(stmt_));
  }
  bool HasTrailingStatement() const override { return trailing_; }

 private:
  SqliteBackend& backend_;
  sqlite3_stmt* stmt_;
  bool trailing_;
};

// A statement over a temporary copy of a query's rows; the copy goes with
// it.
class CopyStatement final : public SqlStatement {
 public:
  CopyStatement(SqliteBackend& backend, std::unique_ptr<SqlStatement> rows, std::string drop)
      : backend_(backend), rows_(std::move(rows)), drop_(std::move(drop)) {}
  ~CopyStatement() override {
    rows_.reset();
    backend_.Exec(drop_);
  }
  CopyStatement(const CopyStatement&) = delete;
  CopyStatement& operator=(const CopyStatement&) = delete;

  bool BindText(int index, std::string_view value) override {
    return rows_->BindText(index, value);
  }
  bool BindInt(int index, std::int64_t value) override { return rows_->BindInt(index, value); }
  bool BindReal(int index, double value) override { return rows_->BindReal(index, value); }
  bool BindNull(int index) override { return rows_->BindNull(index); }
  Step Next() override { return rows_->Next(); }
  void Reset() override { rows_->Reset(); }
  int ColumnCount() const override { return rows_->ColumnCount(); }
  std::string_view ColumnName(int column) const override { return rows_->ColumnName(column); }
  SqlType Type(int column) const override { return rows_->Type(column); }
  std::string_view Text(int column) override { return rows_->Text(column); }
  std::int64_t Int(int column) override { return rows_->Int(column); }
  double Real(int column) override { return rows_->Real(column); }
  bool IsReadOnly() const override { return true; }
  bool HasTrailingStatement() const override { return false; }

 private:
  SqliteBackend& backend_;
  std::unique_ptr<SqlStatement> rows_;
  std::string drop_;
};

// Once, before the library starts: no count of the memory in use, which
// SQLite otherwise keeps under one lock that every allocation of every
// connection takes, so that the connections reading ahead on their threads
// wait on each other at every row.  (It cannot be changed once the library
// has started; it is then left as it is.)
void ConfigureLibrary() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

int SqliteBackend::DefaultBusyTimeoutMs() {
  constexpr int kDefault = 10000;
  return BusyTimeoutFromEnvironment().value_or(kDefault);
}

SqliteBackend::SqliteBackend(const std::string& path, Mode mode, int busy_timeout_ms) {
  error_.database = path;
  // One thread at a time uses a connection (the host's run thread, while the
  // thread that opened it waits), so the connection takes no mutex of its
  // own: SQLite's locking of every column read costs more than the read.
  ConfigureLibrary();
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case Mode::ReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case Mode::Create:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case Mode::ReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error_.code = rc;
    error_.message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return;
  }
  db_ = db;
  SetBusyTimeout(busy_timeout_ms < 0 ? DefaultBusyTimeoutMs() : busy_timeout_ms);
  const bool on_disk = path != ":memory:" && !path.empty();
  // Write-ahead logging with normal synchronisation: a commit (of one
  // employee or of several) costs no flush to disk, and a run killed at any
  // point still leaves every transaction whole or absent.  A database that
  // cannot switch (another connection holds it, or a file system without
  // shared memory) keeps its journal.
  if (mode != Mode::ReadOnly && on_disk) {
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    checkpoint_at_ = kCheckpointPages;
    sqlite3_wal_hook(db_, &SqliteBackend::WalCommitted, this);
  }
  // A file that is not a database is named as such, not as one that cannot
  // be written.
  if (on_disk && sqlite3_db_readonly(db_, "main") != 1 &&
      (sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) &
       0xff) == SQLITE_NOTADB) {
    error_.code = SQLITE_NOTADB;
    error_.message =
        std::string("el archivo no es una base de datos SQLite: ") + sqlite3_errmsg(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  if (mode == Mode::ReadWrite && on_disk) {
    if (const Status writable = WriteProblem(path); !writable) {
      error_.code = SQLITE_READONLY;
      error_.message = "no se puede escribir en la base de datos: " + writable.why();
      sqlite3_close_v2(db_);
      db_ = nullptr;
    }
  }
}

// SQLite's own checkpoint after a commit copies what no reader still needs
// and never waits, so that while other connections keep reading (the
// run's own read-ahead, one employee after another) the log is never
// emptied: it grows with every commit, and so does the cost of each
// checkpoint.  Here, once the log holds kCheckpointPages pages, the commit
// waits a moment for the readers of older views to finish, copies the
// whole log and starts it afresh.  When a reader holds its view longer
// (another program), the log is left as it is and the next attempt waits
// until it has doubled, so that the attempts stay few.  Between checkpoints
// the log flusher keeps the log on disk.
int SqliteBackend::WalCommitted(void* self, sqlite3* db, const char* /*name*/, int pages) {
  auto& backend = *static_cast<SqliteBackend*>(self);
  if (backend.flusher_ == nullptr) {
    const char* log = sqlite3_filename_wal(sqlite3_db_filename(db, "main"));
    if (log != nullptr && *log != '\0') backend.flusher_ = std::make_unique<LogFlusher>(log);
  }
  if (backend.flusher_ != nullptr) backend.flusher_->Committed(pages);
  if (pages < backend.checkpoint_at_) return SQLITE_OK;
  // Readers finish within a fraction of a millisecond: they are looked at
  // every 50 microseconds rather than at SQLite's growing intervals.
  int tries = std::min(backend.busy_timeout_ms_, kCheckpointWaitMs) * 20;
  sqlite3_busy_handler(
      db,
      [](void* most, int count) -> int {
        if (count >= *static_cast<int*>(most)) return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return 1;
      },
      &tries);
  const int rc =
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  sqlite3_busy_timeout(db, backend.busy_timeout_ms_);
  backend.checkpoint_at_ =
      rc == SQLITE_OK ? kCheckpointPages : std::max(kCheckpointPages, pages) * 2;
  // The commit itself has succeeded whatever the checkpoint did.
  return SQLITE_OK;
}

void SqliteBackend::SetBusyTimeout(int ms) {
  busy_timeout_ms_ = ms < 0 ? 0 : ms;
  if (db_ != nullptr) sqlite3_busy_timeout(db_, busy_timeout_ms_);
}

// A write that is rolled back at once: the header's user version set to
// the value it holds.  It needs what every employee's write needs (the file
// open for writing, the journal or the write-ahead log created beside it)
// and changes nothing.  It does not wait: a lock held by another connection
// means that the database is written, so the question is left to the first
// employee's transaction.
Status SqliteBackend::WriteProblem(const std::string& path) {
  namespace fs = std::filesystem;
  if (sqlite3_db_readonly(db_, "main") == 1) {
    return Failure{"el sistema solo deja abrir el archivo para leer (archivo de solo lectura)"};
  }
  sqlite3_busy_timeout(db_, 0);
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  std::string reason;
  if (rc == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr);
    std::int64_t version = 0;
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        version = sqlite3_column_int64(st, 0);
        rc = SQLITE_OK;
      }
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_OK) {
      const std::string set = "PRAGMA user_version = " + std::to_string(version);
      rc = sqlite3_exec(db_, set.c_str(), nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) reason = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    reason = sqlite3_errmsg(db_);
  }
  sqlite3_busy_timeout(db_, busy_timeout_ms_);
  const int primary = rc & 0xff;
  if (primary == SQLITE_OK || primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return {};
  if (primary == SQLITE_READONLY) {
    return Failure{"el sistema no deja escribir en el archivo (" + reason + ")"};
  }
  // The usual causes, named: a side file that is not a file, a folder that
  // takes no new files.
  std::error_code ec;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const fs::path side = path + suffix;
    if (fs::exists(side, ec) && !fs::is_regular_file(side, ec)) {
      return Failure{side.string() +
                     " existe y no es un archivo: no se puede crear el diario de la base (" +
                     reason + ")"};
    }
  }
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return Failure{"la carpeta " + folder.string() +
                   " no deja crear archivos: no se puede crear el diario de la base (" + reason +
                   ")"};
  }
  return Failure{reason};
}

SqliteBackend::~SqliteBackend() {
  flusher_.reset();
  for (sqlite3_stmt* st :
       {begin_, commit_, rollback_, begin_reads_, savepoint_, release_, rollback_to_})
    sqlite3_finalize(st);
  if (db_ == nullptr) return;
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

bool SqliteBackend::Check(int rc) {
  const bool stopped = std::exchange(stopped_, false);
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
    if (error_.code != 0) {
      error_.code = 0;
      error_.message.clear();
      error_.timed_out = false;
    }
    return true;
  }
  error_.code = rc;
  error_.message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  error_.timed_out = stopped && (rc & 0xff) == SQLITE_INTERRUPT;
  return false;
}

// The handler runs every kProgressSteps virtual machine instructions: often
// enough to stop within a millisecond or so, seldom enough to cost nothing
// next to the work.
void SqliteBackend::LimitStatementTime(int ms) {
  constexpr int kProgressSteps = 1000;
  statement_limit_ms_ = ms > 0 ? ms : 0;
  if (db_ == nullptr) return;
  if (statement_limit_ms_ > 0) {
    sqlite3_progress_handler(db_, kProgressSteps, &SqliteBackend::Progress, this);
  } else {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  }
}

void SqliteBackend::StepStarts() {
  stopped_ = false;
  if (statement_limit_ms_ == 0) return;
  step_timed_ = true;
  step_deadline_ =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(statement_limit_ms_);
}

int SqliteBackend::Progress(void* self) {
  auto& backend = *static_cast<SqliteBackend*>(self);
  if (!backend.step_timed_ || std::chrono::steady_clock::now() < backend.step_deadline_) return 0;
  backend.stopped_ = true;
  return 1;
}

std::unique_ptr<SqlStatement> SqliteBackend::Prepare(std::string_view sql) {
  if (db_ == nullptr) {
    error_.code = SQLITE_CANTOPEN;
    error_.timed_out = false;
    error_.message = "la base de datos no está abierta";
    return nullptr;
  }
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    error_.code = SQLITE_TOOBIG;
    error_.timed_out = false;
    error_.message = sqlite3_errstr(SQLITE_TOOBIG);
    return nullptr;
  }
  const int size = static_cast<int>(sql.size());
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (!Check(sqlite3_prepare_v2(db_, sql.data(), size, &stmt, &tail))) return nullptr;
  if (stmt == nullptr) {
    error_.code = SQLITE_ERROR;
    error_.timed_out = false;
    error_.message = "el texto SQL no tiene ninguna sentencia";
    return nullptr;
  }
  // Whatever follows the first statement: nothing, spaces and comments
  // prepare to no statement at all; anything else is a second statement
  // (even one that does not prepare).
  bool trailing = false;
  const char* end = sql.data() + sql.size();
  if (tail != nullptr && tail < end) {
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, nullptr);
    trailing = rc != SQLITE_OK || next != nullptr;
    sqlite3_finalize(next);
  }
  return std::make_unique<SqliteStatement>(*this, stmt, trailing);
}

bool SqliteBackend::Exec(std::string_view sql) {
  if (db_ == nullptr) {
    error_.code = SQLITE_CANTOPEN;
    error_.timed_out = false;
    error_.message = "la base de datos no está abierta";
    return false;
  }
  const std::string text(sql);
  return Check(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr));
}

std::int64_t SqliteBackend::Changes() const {
  return db_ == nullptr ? 0 : static_cast<std::int64_t>(sqlite3_changes(db_));
}

// IMMEDIATE takes the write lock at once, so that two runs writing the same
// database wait for each other (busy timeout) instead of failing when one
// would upgrade its read to a write.
bool SqliteBackend::Begin() {
  return RunControl(begin_, "BEGIN IMMEDIATE");
}

// Transaction control runs once or twice for every employee: prepared once.
bool SqliteBackend::RunControl(sqlite3_stmt*& slot, const char* sql) {
  if (db_ == nullptr) return Exec(sql);
  if (slot == nullptr && !Check(sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr))) return false;
  const int rc = sqlite3_step(slot);
  sqlite3_reset(slot);
  return Check(rc);
}
// The columns of the copy have no declared type, so that every value keeps
// the type it is stored with (a date stored as a number stays a number).
std::unique_ptr<SqlStatement> SqliteBackend::CopyOfQuery(std::string_view sql, int columns,
                                                         std::int64_t* rows) {
  static constexpr std::string_view kTable = "temp.SRFSN_SELECCION";
  const std::string drop = "DROP TABLE IF EXISTS " + std::string(kTable);
  if (columns <= 0 || !Exec(drop)) return nullptr;
  std::string create = "CREATE TABLE " + std::string(kTable) + " (";
  for (int c = 0; c < columns; ++c) create += (c == 0 ? "C" : ", C") + std::to_string(c + 1);
  create += ")";
  if (!Exec(create)) return nullptr;
  const auto fail = [&]() -> std::unique_ptr<SqlStatement> {
    const SqlError error = error_;
    Exec(drop);
    error_ = error;
    return nullptr;
  };
  // The query's own text after INSERT: the rows it gives, in its order, in
  // one statement that can only write the connection's temporary table.
  std::unique_ptr<SqlStatement> insert =
      Prepare("INSERT INTO " + std::string(kTable) + " " + std::string(sql));
  if (insert == nullptr || insert->HasTrailingStatement()) return fail();
  if (insert->Next() == SqlStatement::Step::Error) return fail();
  if (rows != nullptr) *rows = Changes();
  insert.reset();
  std::unique_ptr<SqlStatement> read =
      Prepare("SELECT * FROM " + std::string(kTable) + " ORDER BY rowid");
  if (read == nullptr) return fail();
  return std::make_unique<CopyStatement>(*this, std::move(read), drop);
}

std::string SqliteBackend::CodeEquals(std::string_view column) const {
  const std::string c(column);
  return "(" + c + " >= ? AND " + c + " < ? AND rtrim(" + c + ") = ?)";
}

// Dates are ISO texts, whose text order is the day order.  A value that is
// no readable date (a blank, another form, a day that does not exist, a
// number) always comes through; the checks run cheapest first, so that
// date() only looks at the days after the 28th.
std::string SqliteBackend::DateWithin(std::string_view column) const {
  const std::string c(column);
  return "((" + c + " >= ? AND " + c + " <= ?) OR " + c +
         " NOT GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]' OR substr(" + c +
         ", 6, 2) NOT BETWEEN '01' AND '12' OR (substr(" + c +
         ", 9, 2) NOT BETWEEN '01' AND '28' AND date(" + c + ") IS NOT " + c + ") OR " + c +
         " < '0001-01-01')";
}

int SqliteBackend::BindCode(SqlStatement& st, int first, std::string_view code) const {
  const std::string_view clipped = Clip(code);
  st.BindText(first, clipped);
  st.BindText(first + 1, std::string(clipped) + "!");
  st.BindText(first + 2, clipped);
  return first + 3;
}

// A deferred transaction takes its view at the first read and gives it up
// at the end: the read locks are taken once for all the reads.
void SqliteBackend::BeginReads() {
  if (InTransaction()) return;
  reading_ = RunControl(begin_reads_, "BEGIN");
}
void SqliteBackend::EndReads() {
  if (!reading_) return;
  reading_ = false;
  RunControl(commit_, "COMMIT");
}

bool SqliteBackend::BeginReadOnly() {
  return RunControl(begin_reads_, "BEGIN");
}

bool SqliteBackend::Commit() {
  return RunControl(commit_, "COMMIT");
}
bool SqliteBackend::Rollback() {
  if (!InTransaction()) return true;
  return RunControl(rollback_, "ROLLBACK");
}
bool SqliteBackend::Savepoint() {
  return RunControl(savepoint_, "SAVEPOINT srfsn_empleado");
}
bool SqliteBackend::ReleaseSavepoint() {
  return RunControl(release_, "RELEASE SAVEPOINT srfsn_empleado");
}
// The rollback to a savepoint leaves it in place: the release takes it off.
bool SqliteBackend::RollbackToSavepoint() {
  return RunControl(rollback_to_, "ROLLBACK TO SAVEPOINT srfsn_empleado") &&
         RunControl(release_, "RELEASE SAVEPOINT srfsn_empleado");
}
bool SqliteBackend::InTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

}  // namespace srfsn::host
