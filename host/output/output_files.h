// Plain text files of the host: the trace file and the export file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/text/result.h"

namespace srfsn::host {

// The trace file: opened by the host for appending before the call; one
// record is one line, trailing spaces removed, ending in a line feed.
class TraceFile {
 public:
  virtual ~TraceFile() = default;
  // Adds one record.  Returns false on failure and leaves the error text and
  // the file error message.
  virtual bool Add(std::string_view record) = 0;
  // Writes out the records added since the last flush.  Returns false when
  // they could not be written, with the error text and the file error
  // message set as for a failed add.
  virtual bool Flush() { return true; }
  // Bytes of the records added so far, and of those written out (or lost
  // at a failed flush): the ones in between wait for the next flush.
  virtual std::uint64_t Added() const { return 0; }
  virtual std::uint64_t Written() const { return 0; }
  // Takes out the waiting records that were added after the first `mark`
  // bytes, for PutBack() to add again later: records that must follow
  // others still to come (those of employees whose commit is not answered
  // yet come first).
  virtual std::string TakeAfter(std::uint64_t /*mark*/) { return {}; }
  virtual void PutBack(std::string /*records*/) {}
  virtual const std::string& Error() const = 0;
  virtual const std::string& FileError() const = 0;
};

// A trace file on disk.  Records are kept in memory and written out by
// Flush (the run flushes once the employees' writes are committed), when
// four megabytes of them have gathered (enough for the lines of two shared
// transactions of traced employees), and on Close: a flush per line would
// cost a third of a traced run.  A run that is killed loses at most the
// lines written since the last flush, those of the employees whose commit
// was not answered yet.  A full disk (or /dev/full) is noticed at the flush
// that lost the lines.
class DiskTraceFile final : public TraceFile {
 public:
  // Opens the file for appending; a failure with the reason when it cannot.
  static Result<std::unique_ptr<DiskTraceFile>> Open(const std::string& path);
  ~DiskTraceFile() override;
  // Keeps the record for the next flush; false when it set off a flush
  // that failed.
  bool Add(std::string_view record) override;
  bool Flush() override;
  std::uint64_t Added() const override { return written_ + pending_.size(); }
  std::uint64_t Written() const override { return written_; }
  std::string TakeAfter(std::uint64_t mark) override;
  void PutBack(std::string records) override;
  const std::string& Error() const override { return error_; }
  const std::string& FileError() const override { return file_error_; }
  // Flushes and closes the file; false when it could not be closed or an
  // add or a flush failed.
  bool Close();
  // True once any add (direct ones included) or flush has failed: a line
  // was lost.
  bool Failed() const { return failed_; }
  // The reason of the first failure.
  const std::string& FirstFailure() const { return first_failure_; }

 private:
  explicit DiskTraceFile(std::FILE* f) : f_(f) {}
  // Bytes of waiting records that set off a flush.
  static constexpr std::size_t kFlushAt = std::size_t{4} << 20;
  std::FILE* f_;
  // Records waiting for the next flush, each ending in a line feed, and
  // the bytes of those written out (or lost) before them.
  std::string pending_;
  std::uint64_t written_ = 0;
  std::string error_;
  std::string file_error_;
  bool failed_ = false;
  std::string first_failure_;
};

// SYF:TMPFILE holds up to 255 characters: no output file of a run may have
// a longer name, or it would be cut and created elsewhere.
inline constexpr std::size_t kTmpFileWidth = 255;

// Whether a file of that name can be created, and if not why: the name is
// empty, or its directory does not exist.
Status FileNameProblem(const std::string& name);
// The same for an output file named in SYF:TMPFILE, which must also fit
// its 255 characters.
Status OutputFileProblem(const std::string& name);

// The export file of the web process: `<base-dir>SRFSN<user><suffix>.txt`.
// The user's name becomes part of a file name, so the characters that could
// lead the file out of the base directory are replaced; `base_dir` ends in
// '/', and `suffix` marks a proposal's export (empty for an ordinary run).
std::string WebExportFileName(std::string_view base_dir, std::string_view user,
                              std::string_view suffix);

// The export file (and the page-image copies and their index): a plain text
// file, UTF-8, one line per record ending in a line feed.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Empties the file of that name and leaves it open for writing.  Returns
  // false when it cannot be created.  Until Close() the lines go to a file
  // of another name in the same directory, which then takes the name.
  bool Recreate(const std::string& name);
  // Adds one line; false when the file is not open or the write failed.
  bool Add(std::string_view line);
  // While `lines` is set, added lines are kept there instead of written,
  // for the caller to add once it knows they belong in the file; null
  // writes them again.
  void HoldInto(std::vector<std::string>* lines) { held_ = lines; }
  // Closes the file; false when pending data could not be written.
  bool Close();
  bool IsOpen() const { return f_ != nullptr; }
  // True once any create or write of this file has failed.
  bool Failed() const { return failed_; }
  const std::string& Name() const { return name_; }

  // Size in bytes of a file, or -1 when it cannot be opened.
  static std::int64_t Size(const std::string& name);
  // Copies a file; false when it could not be read or written whole.
  static bool Copy(const std::string& from, const std::string& to);

 private:
  std::FILE* f_ = nullptr;
  std::string name_;
  std::string writing_;  // the file written until Close(); empty: name_ itself
  bool failed_ = false;
  std::vector<std::string>* held_ = nullptr;
};

}  // namespace srfsn::host
