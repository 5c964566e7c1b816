// Plain text files: the trace file and the export file.
#include "host/output/output_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/text/text.h"
#include "host/text/utf8.h"

namespace srfsn::host {

Result<std::unique_ptr<DiskTraceFile>> DiskTraceFile::Open(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (f == nullptr) return Failure{std::strerror(errno)};
  // The records are gathered here until a flush: the stream itself needs
  // no buffer of its own.
  std::setvbuf(f, nullptr, _IONBF, 0);
  return std::unique_ptr<DiskTraceFile>(new DiskTraceFile(f));
}

DiskTraceFile::~DiskTraceFile() {
  Close();
}

bool DiskTraceFile::Close() {
  if (f_ == nullptr) return !failed_;
  Flush();
  errno = 0;
  if (std::fclose(f_) != 0 && !failed_) {
    failed_ = true;
    first_failure_ = errno != 0 ? std::strerror(errno) : "no se pudo cerrar";
  }
  f_ = nullptr;
  return !failed_;
}

bool DiskTraceFile::Add(std::string_view record) {
  const std::string_view line = Clip(record);
  // A value in another encoding never makes the file invalid UTF-8.
  if (IsUtf8(line))
    pending_.append(line);
  else
    pending_.append(ValidUtf8(line));
  pending_.push_back('\n');
  error_.clear();
  file_error_.clear();
  return pending_.size() < kFlushAt || Flush();
}

bool DiskTraceFile::Flush() {
  if (pending_.empty()) return true;
  errno = 0;
  const bool ok = f_ != nullptr &&
                  std::fwrite(pending_.data(), 1, pending_.size(), f_) == pending_.size() &&
                  std::fflush(f_) == 0;
  // Lines that could not be written are reported once, not written again
  // in front of later ones.
  written_ += pending_.size();
  pending_.clear();
  if (ok) {
    error_.clear();
    file_error_.clear();
    return true;
  }
  error_ = "Error de escritura";
  file_error_ = errno != 0 ? std::strerror(errno) : "escritura incompleta";
  if (!failed_) first_failure_ = file_error_;
  failed_ = true;
  // A stream that failed once keeps its error mark; clear it so that the
  // next flush is judged on its own.
  if (f_ != nullptr) std::clearerr(f_);
  return false;
}

std::string DiskTraceFile::TakeAfter(std::uint64_t mark) {
  const std::uint64_t kept = mark > written_ ? mark - written_ : 0;
  if (kept >= pending_.size()) return {};
  std::string after = pending_.substr(static_cast<std::size_t>(kept));
  pending_.resize(static_cast<std::size_t>(kept));
  return after;
}

void DiskTraceFile::PutBack(std::string records) {
  if (pending_.empty())
    pending_ = std::move(records);
  else
    pending_ += records;
}

TextFile::~TextFile() {
  Close();
}

// The file is written under a name of its own in the same directory and
// takes its name when it is closed, so that the name only ever holds a
// finished file: a run that is killed leaves no file under it that looks
// complete.  A name that is no plain file (a device such as /dev/stdout)
// is written directly.
bool TextFile::Recreate(const std::string& name) {
  namespace fs = std::filesystem;
  Close();
  name_ = name;
  failed_ = false;
  writing_.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(name, ec);
  if (!fs::exists(status) || fs::is_regular_file(status)) {
    static std::atomic<unsigned> files{0};
    const fs::path dir = fs::path(name).parent_path();
    const std::string own = ".srfsn-" + std::to_string(::getpid()) + "-" +
                            std::to_string(files.fetch_add(1)) + ".parcial";
    writing_ = (dir.empty() ? fs::path(own) : dir / own).string();
    // What the name held belongs to an earlier run.
    fs::remove(name, ec);
  }
  f_ = std::fopen(writing_.empty() ? name.c_str() : writing_.c_str(), "w");
  if (f_ == nullptr) {
    failed_ = true;
    writing_.clear();
  }
  return f_ != nullptr;
}

bool TextFile::Add(std::string_view text) {
  if (held_ != nullptr) {
    held_->emplace_back(text);
    return true;
  }
  if (f_ == nullptr) {
    failed_ = true;
    return false;
  }
  std::string repaired;
  if (!IsUtf8(text)) repaired = ValidUtf8(text);
  const std::string_view line = repaired.empty() ? text : std::string_view(repaired);
  const bool ok = (line.empty() || std::fwrite(line.data(), 1, line.size(), f_) == line.size()) &&
                  std::fputc('\n', f_) != EOF;
  if (!ok) failed_ = true;
  return ok;
}

bool TextFile::Close() {
  if (f_ == nullptr) return !failed_;
  const bool ok = std::fclose(f_) == 0;
  f_ = nullptr;
  if (!ok) failed_ = true;
  if (!writing_.empty()) {
    // A file that could not be written whole never takes the name.
    if (failed_ || std::rename(writing_.c_str(), name_.c_str()) != 0) {
      failed_ = true;
      std::remove(writing_.c_str());
    }
    writing_.clear();
  }
  return ok && !failed_;
}

std::int64_t TextFile::Size(const std::string& name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return -1;
  return static_cast<std::int64_t>(in.tellg());
}

bool TextFile::Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << in.rdbuf();
  // The last block reaches the disk only when the copy is closed.
  out.close();
  return !out.fail() && !in.bad();
}

Status FileNameProblem(const std::string& name) {
  namespace fs = std::filesystem;
  if (IsBlank(name)) return Failure{"falta el nombre del archivo"};
  fs::path dir = fs::path(name).parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Failure{"no existe el directorio " + dir.string()};
  return {};
}

Status OutputFileProblem(const std::string& name) {
  if (CharCount(name) > kTmpFileWidth)
    return Failure{"el nombre " + name + " tiene " + std::to_string(CharCount(name)) +
                   " caracteres; caben " + std::to_string(kTmpFileWidth)};
  return FileNameProblem(name);
}

std::string WebExportFileName(std::string_view base_dir, std::string_view user,
                              std::string_view suffix) {
  return std::string(base_dir) + "SRFSN" + SafeFileNamePart(Clip(user)) + std::string(suffix) +
         ".txt";
}

}  // namespace srfsn::host
