// Runs of the real `srfsn` program for the tests: a directory of its own
// for each run, a small company built in a new SQLite file from the scripts
// in tests/fixtures, and the program started with the time zone and locale
// pinned and no display, its exit code and both outputs collected.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace srfsn::host_process {

namespace fs = std::filesystem;

inline const fs::path kSourceDir = SRFSN_SOURCE_DIR;
inline const std::string kBinary = SRFSN_BINARY;
// False in a build without the Qt desktop (SRFSN_QT=OFF).
inline constexpr bool kWithDesktop = SRFSN_WITH_DESKTOP;

inline bool ReadFile(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// A directory of its own, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "srfsn-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs an SQL script on a database file (created when missing); "" on
// success, else SQLite's message.
inline std::string ExecSql(const fs::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  std::string why;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    why = h != nullptr ? sqlite3_errmsg(h) : "sin memoria";
  } else {
    char* message = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      why = message != nullptr ? message : "error";
      sqlite3_free(message);
    }
  }
  sqlite3_close(h);
  return why;
}

// The rows of a query, each as its columns joined by '|' (NULL as "NULL").
inline std::vector<std::string> Rows(const fs::path& db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* h = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "query failed: " << sql << ": " << (h ? sqlite3_errmsg(h) : "");
    sqlite3_close(h);
    return rows;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c > 0) row += '|';
      const unsigned char* text = sqlite3_column_text(st, c);
      row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return rows;
}

// Builds the database from the scripts of tests/fixtures, in order, and
// then the extra SQL.
inline ::testing::AssertionResult BuildDatabase(const fs::path& db,
                                                const std::vector<std::string>& scripts,
                                                const std::string& extra_sql = "") {
  for (const std::string& name : scripts) {
    std::string sql;
    if (!ReadFile(kSourceDir / "tests" / "fixtures" / name, &sql))
      return ::testing::AssertionFailure() << "missing fixture " << name;
    if (const std::string why = ExecSql(db, sql); !why.empty())
      return ::testing::AssertionFailure() << name << ": " << why;
  }
  if (!extra_sql.empty()) {
    if (const std::string why = ExecSql(db, extra_sql); !why.empty())
      return ::testing::AssertionFailure() << extra_sql << ": " << why;
  }
  return ::testing::AssertionSuccess();
}

struct Outcome {
  int exit_code = -1;  // -1: killed, or it did not exit by itself
  std::string out;
  std::string err;
};

// Runs the program with args in `dir` (its outputs land in files there),
// killing it after two minutes.  `env` sets variables after the pinned ones.
inline Outcome RunHost(const std::vector<std::string>& args, const fs::path& dir,
                       const std::vector<std::pair<std::string, std::string>>& env = {}) {
  Outcome r;
  const fs::path out = dir / "stdout.txt";
  const fs::path err = dir / "stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kBinary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kBinary.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return r;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
      break;
    }
    if (done < 0) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "srfsn did not end within two minutes";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ReadFile(out, &r.out);
  ReadFile(err, &r.err);
  return r;
}

}  // namespace srfsn::host_process
