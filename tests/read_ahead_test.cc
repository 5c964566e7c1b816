// The employee variable read ahead on the reading threads, on both
// backends: it answers as the run's own read would, and the run reads again
// on its connection whatever it may itself have written since.
#include "host/db/read_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/db/faulty_backend.h"
#include "host/db/sql_data_files.h"
#include "host/text/date.h"
#include "tests/host_process.h"
#include "tests/pg_test_database.h"

namespace srfsn::host {
namespace {

constexpr const char* kSelection = "SELECT * FROM EMP ORDER BY EMPLEADO";
// The health variable as the run asks it; read ahead without the trailing
// spaces.
constexpr const char* kAsked = "SALUDOBL  ";

// What a GetEmv call tells its caller.
struct EmvOutcome {
  bool found = false;
  int code = kNoError;
  std::string error, file, file_error, read_failure;
  EmvRecord record;
  friend bool operator==(const EmvOutcome& a, const EmvOutcome& b) {
    return a.found == b.found && a.code == b.code && a.error == b.error && a.file == b.file &&
           a.file_error == b.file_error && a.read_failure == b.read_failure &&
           a.record.EMPLEADO == b.record.EMPLEADO && a.record.VARIABLE == b.record.VARIABLE &&
           a.record.VALOR == b.record.VALOR && a.record.Dato_EMP == b.record.Dato_EMP;
  }
};

void PrintTo(const EmvOutcome& o, std::ostream* os) {
  *os << (o.found ? "found " : "not found ") << o.code << " [" << o.error << "] [" << o.file
      << "] [" << o.file_error << "] [" << o.read_failure << "] " << o.record.VALOR << "|"
      << o.record.Dato_EMP;
}

EmvOutcome GetEmv(SqlDataFiles& files, const std::string& empleado, const std::string& variable) {
  EmvOutcome o;
  o.record.EMPLEADO = empleado;
  o.record.VARIABLE = variable;
  o.found = files.GetEmv(o.record);
  o.code = files.ErrorCode();
  o.error = files.Error();
  o.file = files.ErrorFile();
  o.file_error = files.FileError();
  o.read_failure = files.TakeReadFailure();
  return o;
}

class ReadAheadVariable : public ::testing::TestWithParam<testing::Backend> {
 protected:
  void SetUp() override {
    std::string tables;
    ASSERT_TRUE(host_process::ReadFile(
        host_process::kSourceDir / "tests" / "fixtures" / "host_tables.sql", &tables));
    // E1 has the variable, E2 and E4 have none, E3's cannot be read; "E4 "
    // names the same variable rows as E4.
    ASSERT_EQ(
        company_.Exec(tables + "INSERT INTO EMP (EMPLEADO, ESTADO, IND_P_LIQ, PORC_RFTE) VALUES "
                               "('E1', ' ', '1', 0), ('E2', ' ', '1', 0), ('E3', ' ', '1', 0), "
                               "('E4', ' ', '1', 0), ('E4 ', ' ', '1', 0);"
                               "INSERT INTO EMV VALUES ('E1', 'SALUDOBL', '100', NULL), "
                               "('E3', 'SALUDOBL', '5', 'CC3'), ('E3', 'OTRA', '9', NULL);"),
        "");
  }

  // The reading threads, their connections with the plan's fault (null:
  // none).
  std::unique_ptr<ReadAhead> Readers(const std::shared_ptr<FaultPlan>& plan, int threads) {
    std::vector<std::unique_ptr<SqlBackend>> connections;
    for (int i = 0; i < threads; ++i) {
      auto db = company_.Connect();
      EXPECT_NE(db, nullptr) << company_.error();
      if (db == nullptr) return nullptr;
      connections.push_back(WithFault(std::move(db), plan));
    }
    return std::make_unique<ReadAhead>(std::move(connections));
  }

  host_process::TempDir dir_;
  testing::TestDatabase company_{GetParam(), dir_.path()};
};

// Every outcome of the run's own read (found, not there, a stored value
// that cannot be read, another variable), taken from the rows read ahead
// without reading on the run's connection; and the same where the reading
// thread's read failed, which the run's connection then reads again.
TEST_P(ReadAheadVariable, AnswersAsTheRunsConnection) {
  std::vector<EmvOutcome> expected;
  {
    auto db = company_.Connect();
    ASSERT_NE(db, nullptr);
    // A value that is no text: bytes on the server, a blob on SQLite.
    ASSERT_TRUE(db->Exec(GetParam() == testing::Backend::Sqlite
                             ? "UPDATE EMV SET DATO_EMP = x'00ff' WHERE DATO_EMP = 'CC3'"
                             : "ALTER TABLE EMV ALTER COLUMN DATO_EMP TYPE bytea USING "
                               "convert_to(DATO_EMP, 'UTF8')"))
        << db->LastError().message;
    SqlDataFiles files(*db);
    for (const char* code : {"E1", "E2", "E3", "E4"}) {
      expected.push_back(GetEmv(files, code, kAsked));
      expected.push_back(GetEmv(files, code, "OTRA"));
    }
  }
  ASSERT_TRUE(expected[0].found);
  EXPECT_EQ(expected[0].record.VALOR, "100");
  EXPECT_EQ(expected[0].record.VARIABLE, "SALUDOBL");
  EXPECT_EQ(expected[2].code, kRecordNotFound);
  EXPECT_EQ(expected[2].read_failure, "");
  EXPECT_EQ(expected[4].code, kBadData);
  EXPECT_EQ(expected[4].error,
            "Dato inválido en EMV.DATO_EMP, fila EMPLEADO=E3, VARIABLE=SALUDOBL: '(binario)' no "
            "es un valor");
  EXPECT_NE(expected[4].read_failure, "");
  EXPECT_TRUE(expected[5].found);

  struct Case {
    const char* id;
    int threads;
    long reader_fault;  // the readers' EMV read that fails; 0: none
    long run_reads;     // the EMV reads on the run's connection
  };
  // One thread reads the employees in order: its first read is E1's.
  const Case cases[] = {
      {"read ahead", 2, 0, 4},
      {"read ahead failed once", 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto reader_plan = std::make_shared<FaultPlan>();
    reader_plan->table = "EMV";
    reader_plan->nth = c.reader_fault > 0 ? c.reader_fault : 1000000;
    const std::unique_ptr<ReadAhead> ahead = Readers(reader_plan, c.threads);
    ASSERT_NE(ahead, nullptr);
    // The run's connection counts its reads of EMV and fails none.
    auto run_plan = std::make_shared<FaultPlan>();
    run_plan->table = "EMV";
    run_plan->nth = 1000000;
    auto db = WithFault(company_.Connect(), run_plan);
    SqlDataFiles files(*db);
    files.FeedTo(ahead.get());
    // Told before the selection, so that every employee has it read.
    ahead->HealthVariable("SALUDOBL");
    files.SetEmpSql(kSelection);
    EmpRecord emp;
    for (std::size_t i = 0; i < 4; ++i) {
      ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
      SCOPED_TRACE(emp.EMPLEADO);
      EXPECT_EQ(GetEmv(files, emp.EMPLEADO, kAsked), expected[2 * i]);
      EXPECT_EQ(GetEmv(files, emp.EMPLEADO, "OTRA"), expected[2 * i + 1]);
    }
    EXPECT_EQ(run_plan->runs.load(), c.run_reads);
  }
}

// What the run wrote is seen by the next read of the same variable rows,
// kept or not yet: an employee reading again after its own write, and a
// code that differs only by trailing spaces.
TEST_P(ReadAheadVariable, RunsOwnWritesAreSeen) {
  const std::unique_ptr<ReadAhead> ahead = Readers(nullptr, 2);
  ASSERT_NE(ahead, nullptr);
  auto db = company_.Connect();
  ASSERT_NE(db, nullptr);
  SqlDataFiles files(*db);
  files.FeedTo(ahead.get());
  files.CommitEvery(64, 60000);
  ahead->HealthVariable("SALUDOBL");
  files.SetEmpSql(kSelection);
  EmpRecord emp;
  for (int n = 1; n <= 5; ++n) {
    ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
    SCOPED_TRACE(emp.EMPLEADO);
    EmployeeWrites writes(files);
    if (n == 1) {
      EmvOutcome got = GetEmv(files, emp.EMPLEADO, "SALUDOBL");
      ASSERT_TRUE(got.found);
      got.record.VALOR = "150";
      ASSERT_TRUE(files.PutEmv(got.record)) << files.FileError();
      got = GetEmv(files, emp.EMPLEADO, "SALUDOBL");
      EXPECT_EQ(got.record.VALOR, "150");
    } else if (n == 4) {
      EXPECT_FALSE(GetEmv(files, emp.EMPLEADO, "SALUDOBL").found);
      ASSERT_TRUE(files.AddEmv({emp.EMPLEADO, "SALUDOBL", "200", ""})) << files.FileError();
    } else if (n == 5) {
      const EmvOutcome got = GetEmv(files, emp.EMPLEADO, "SALUDOBL");
      EXPECT_TRUE(got.found) << got.error;
      EXPECT_EQ(got.record.VALOR, "200");
    }
    ASSERT_TRUE(writes.Commit()) << files.FileError();
  }
  ASSERT_TRUE(files.CommitGroup()) << files.FileError();
}

// A reading thread left with nothing to read gives up its read transaction
// soon: it holds no lock on the company's tables and no view of the
// database while the run waits for something else (a commit, a lock, the
// user), so that neither a server's DDL nor SQLite's checkpoint waits for
// the run to end.
TEST_P(ReadAheadVariable, IdleReadersHoldNoTransaction) {
  const std::unique_ptr<ReadAhead> ahead = Readers(nullptr, 2);
  ASSERT_NE(ahead, nullptr);
  auto db = company_.Connect();
  ASSERT_NE(db, nullptr);
  SqlDataFiles files(*db);
  files.FeedTo(ahead.get());
  ahead->Days(DayNumber(2012, 1, 1), DayNumber(2012, 12, 31));
  ahead->HealthVariable("SALUDOBL");
  files.SetEmpSql(kSelection);
  EmpRecord emp;
  // The first employee's rows come from a reading thread; the others are
  // read ahead, and then the readers have nothing more to do.
  ASSERT_EQ(files.NextEmp(emp), Fetch::Row);
  EXPECT_TRUE(GetEmv(files, emp.EMPLEADO, kAsked).found);

  auto other = company_.Connect();
  ASSERT_NE(other, nullptr);
  const bool server = GetParam() == testing::Backend::Postgres;
  // On the server, the locks that other sessions hold on the company's
  // tables; on SQLite, the frames of the log that a checkpoint after a new
  // write could not copy for a reader's older view.
  std::unique_ptr<SqlStatement> held = other->Prepare(
      server ? "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN "
               "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND "
               "l.pid <> pg_backend_pid()"
             : "PRAGMA wal_checkpoint(PASSIVE)");
  ASSERT_NE(held, nullptr) << other->LastError().message;
  long long count = -1;
  for (int tries = 0; tries < 100; ++tries) {
    held->Reset();
    if (server) {
      held->BindText(1, company_.schema());
    } else {
      ASSERT_TRUE(other->Exec("UPDATE EMP SET PORC_RFTE = PORC_RFTE + 1"));
    }
    ASSERT_EQ(held->Next(), SqlStatement::Step::Row) << other->LastError().message;
    count = server ? held->Int(0) : held->Int(1) - held->Int(2);
    if (count == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadAheadVariable,
                         ::testing::Values(testing::Backend::Sqlite, testing::Backend::Postgres),
                         [](const auto& param_info) {
                           return testing::BackendName(param_info.param);
                         });

}  // namespace
}  // namespace srfsn::host
