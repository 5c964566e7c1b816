// The backend whose Nth read of a table fails.
#include "host/db/faulty_backend.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace srfsn::host {

namespace {

// True when the text reads FROM the table (the table's name as a whole
// word, in any case).
bool ReadsFrom(std::string_view sql, std::string_view table) {
  std::string upper(sql);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string wanted = "FROM " + std::string(table);
  for (std::size_t at = upper.find(wanted); at != std::string::npos;
       at = upper.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if (end == upper.size()) return true;
    const unsigned char next = static_cast<unsigned char>(upper[end]);
    if (!std::isalnum(next) && next != '_') return true;
  }
  return false;
}

class FaultyBackend;

class FaultyStatement final : public SqlStatement {
 public:
  FaultyStatement(FaultyBackend& db, std::unique_ptr<SqlStatement> real, bool counted)
      : db_(db), real_(std::move(real)), counted_(counted) {}

  bool BindText(int index, std::string_view value) override {
    return real_->BindText(index, value);
  }
  bool BindInt(int index, std::int64_t value) override { return real_->BindInt(index, value); }
  bool BindReal(int index, double value) override { return real_->BindReal(index, value); }
  bool BindNull(int index) override { return real_->BindNull(index); }
  Step Next() override;
  void Reset() override {
    started_ = false;
    real_->Reset();
  }
  int ColumnCount() const override { return real_->ColumnCount(); }
  std::string_view ColumnName(int column) const override { return real_->ColumnName(column); }
  SqlType Type(int column) const override { return real_->Type(column); }
  std::string_view Text(int column) override { return real_->Text(column); }
  std::int64_t Int(int column) override { return real_->Int(column); }
  double Real(int column) override { return real_->Real(column); }
  bool IsReadOnly() const override { return real_->IsReadOnly(); }
  bool HasTrailingStatement() const override { return real_->HasTrailingStatement(); }

  // The statement sent later: the real one, unless this run is the one
  // that fails.
  bool SendLater(SqlBackend& real);
  SqlStatement& Real() { return *real_; }

 private:
  FaultyBackend& db_;
  std::unique_ptr<SqlStatement> real_;
  bool counted_;          // reads the plan's table
  bool started_ = false;  // Next() ran since the last Reset()
};

class FaultyBackend final : public SqlBackend {
 public:
  FaultyBackend(std::unique_ptr<SqlBackend> real, std::shared_ptr<FaultPlan> plan)
      : real_(std::move(real)), plan_(std::move(plan)) {}

  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override {
    injected_ = false;
    auto st = real_->Prepare(sql);
    if (st == nullptr) return nullptr;
    return std::make_unique<FaultyStatement>(*this, std::move(st), ReadsFrom(sql, plan_->table));
  }
  bool Exec(std::string_view sql) override {
    injected_ = false;
    return real_->Exec(sql);
  }
  std::int64_t Changes() const override { return real_->Changes(); }
  bool Begin() override {
    injected_ = false;
    return real_->Begin();
  }
  // Whether the plan "COMMIT" refuses this commit of a shared transaction;
  // the transaction is then rolled back, the injected error kept.
  bool CommitRefused() {
    injected_ = false;
    if (!std::exchange(shared_, false) || plan_->table != "COMMIT" || !FailsNow()) return false;
    const SqlError kept = injected_error_;
    real_->Rollback();
    injected_error_ = kept;
    return true;
  }
  // The plan "COMMIT" fails the Nth commit of a transaction that employees
  // share (one that took an employee's savepoint): the transaction is rolled
  // back, as a server that refuses the commit leaves it.
  bool Commit() override {
    if (CommitRefused()) {
      injected_ = true;
      return false;
    }
    return real_->Commit();
  }
  bool CommitsWithoutWaiting() const override { return real_->CommitsWithoutWaiting(); }
  // The same commit fails when it is sent without waiting: the transaction
  // is rolled back, and its answer says so when it is asked for.
  bool SendCommit() override {
    if (CommitRefused()) {
      commit_refused_ = true;
      return true;
    }
    commit_refused_ = false;
    return real_->SendCommit();
  }
  bool CommitAnswer() override {
    injected_ = false;
    if (std::exchange(commit_refused_, false)) {
      injected_ = true;
      return false;
    }
    return real_->CommitAnswer();
  }
  bool Rollback() override {
    injected_ = false;
    shared_ = false;
    return real_->Rollback();
  }
  bool Savepoint() override {
    injected_ = false;
    shared_ = true;
    return real_->Savepoint();
  }
  bool ReleaseSavepoint() override {
    injected_ = false;
    return real_->ReleaseSavepoint();
  }
  bool RollbackToSavepoint() override {
    injected_ = false;
    return real_->RollbackToSavepoint();
  }
  bool InTransaction() const override { return real_->InTransaction(); }
  bool SendsLater() const override { return real_->SendsLater(); }
  bool SendLater(SqlStatement& st) override {
    injected_ = false;
    return static_cast<FaultyStatement&>(st).SendLater(*real_);
  }
  bool FlushLater() override {
    injected_ = false;
    return real_->FlushLater();
  }
  std::vector<LaterAnswer> TakeLater() override { return real_->TakeLater(); }
  // Counted when each is read, as any other.
  void RunTogether(const std::vector<SqlStatement*>& queries, std::size_t planned_once) override {
    std::vector<SqlStatement*> real;
    for (SqlStatement* query : queries)
      real.push_back(&static_cast<FaultyStatement&>(*query).Real());
    real_->RunTogether(real, planned_once);
  }
  bool StreamsWrites() const override { return real_->StreamsWrites(); }
  void StreamWholeEmployees(bool whole) override { real_->StreamWholeEmployees(whole); }
  bool StreamEmployee(const std::vector<bool>& needs_row) override {
    injected_ = false;
    return real_->StreamEmployee(needs_row);
  }
  bool SettleStream(std::vector<StreamFailure>* failed) override {
    injected_ = false;
    return real_->SettleStream(failed);
  }
  // Counted when it runs, as any other.
  void ReadAhead(SqlStatement& st) override {
    real_->ReadAhead(static_cast<FaultyStatement&>(st).Real());
  }
  bool BeginWithNext() override {
    injected_ = false;
    return real_->BeginWithNext();
  }
  bool BeginFailed(SqlError* error) override { return real_->BeginFailed(error); }
  std::string_view RowOrder() const override { return real_->RowOrder(); }
  bool IsServer() const override { return real_->IsServer(); }
  std::string QualifiedName(std::string_view name) const override {
    return real_->QualifiedName(name);
  }
  bool BeginReadOnly() override {
    injected_ = false;
    return real_->BeginReadOnly();
  }
  void LimitStatementTime(int ms) override { real_->LimitStatementTime(ms); }
  std::string ColumnTypeSql(std::string_view type) const override {
    return real_->ColumnTypeSql(type);
  }
  std::string CodeEquals(std::string_view column) const override {
    return real_->CodeEquals(column);
  }
  int BindCode(SqlStatement& st, int first, std::string_view code) const override {
    return real_->BindCode(st, first, code);
  }
  std::string DateWithin(std::string_view column) const override {
    return real_->DateWithin(column);
  }
  void BeginReads() override { real_->BeginReads(); }
  void EndReads() override { real_->EndReads(); }
  bool TextOrderIsBytewise() const override { return real_->TextOrderIsBytewise(); }
  bool DatesAreText() const override { return real_->DatesAreText(); }
  bool CursorHoldsSnapshot() const override { return real_->CursorHoldsSnapshot(); }
  std::unique_ptr<SqlStatement> CopyOfQuery(std::string_view sql, int columns,
                                            std::int64_t* rows) override {
    injected_ = false;
    auto st = real_->CopyOfQuery(sql, columns, rows);
    if (st == nullptr) return nullptr;
    return std::make_unique<FaultyStatement>(*this, std::move(st), ReadsFrom(sql, plan_->table));
  }
  bool ConnectionLost() const override { return real_->ConnectionLost(); }
  void CancelWork() override { real_->CancelWork(); }
  const SqlError& LastError() const override {
    return injected_ ? injected_error_ : real_->LastError();
  }

  // A counted statement begins a run: true when this run is the one that
  // fails, with the backend's error set.
  bool FailsNow() {
    if (plan_->runs.fetch_add(1) + 1 != plan_->nth) return false;
    injected_ = true;
    injected_error_ = {1, plan_->message, real_->LastError().database};
    return true;
  }
  void Ran() { injected_ = false; }

 private:
  std::unique_ptr<SqlBackend> real_;
  std::shared_ptr<FaultPlan> plan_;
  bool injected_ = false;
  SqlError injected_error_;
  bool commit_refused_ = false;  // the commit sent last is answered as refused
  bool shared_ = false;          // the open transaction took an employee's savepoint
};

SqlStatement::Step FaultyStatement::Next() {
  if (!started_) {
    started_ = true;
    if (counted_ && db_.FailsNow()) return Step::Error;
  }
  db_.Ran();
  return real_->Next();
}

bool FaultyStatement::SendLater(SqlBackend& real) {
  if (counted_ && db_.FailsNow()) return false;
  db_.Ran();
  return real.SendLater(*real_);
}

}  // namespace

std::shared_ptr<FaultPlan> ParseFaultPlan(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return nullptr;
  auto plan = std::make_shared<FaultPlan>();
  plan->table = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  const std::size_t second = rest.find(':');
  const std::string_view number = rest.substr(0, second);
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), plan->nth);
  if (ec != std::errc() || end != number.data() + number.size() || plan->nth < 1) return nullptr;
  if (second != std::string_view::npos) plan->message = std::string(rest.substr(second + 1));
  return plan;
}

std::unique_ptr<SqlBackend> WithFault(std::unique_ptr<SqlBackend> db,
                                      std::shared_ptr<FaultPlan> plan) {
  if (db == nullptr || plan == nullptr) return db;
  return std::make_unique<FaultyBackend>(std::move(db), std::move(plan));
}

std::unique_ptr<SqlBackend> WithFaultFromEnvironment(std::unique_ptr<SqlBackend> db) {
  static const std::shared_ptr<FaultPlan> plan = [] {
    const char* text = std::getenv("SRFSN_FAULT");
    return text == nullptr ? nullptr : ParseFaultPlan(text);
  }();
  return WithFault(std::move(db), plan);
}

}  // namespace srfsn::host
