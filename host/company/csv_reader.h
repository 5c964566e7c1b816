// A clerk's spreadsheet saved as CSV, read one record at a time: UTF-8 with
// or without a byte order mark, records ended by LF or CRLF, fields quoted
// with '"' where they hold the separator, a quote ("" inside quotes) or a
// line break.  The separator is ',' (decimal point '.') or ';' (decimal
// comma ','), told apart by the header line: ';' anywhere in it chooses the
// second form, which Spanish-locale spreadsheets write.
//
// The file is read through a fixed buffer, so that a file of millions of
// records takes no more memory than one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/text/result.h"

namespace srfsn::host {

class CsvReader {
 public:
  CsvReader() = default;
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Opens the file and chooses its separator from its first line; a
  // failure with the reason when it cannot.
  Status Open(const std::string& path);

  enum class Result { Record, End, Error };
  // The next record's fields; blank lines are skipped.  Error leaves the
  // reason in Error() (a quote left open or text after a closing quote).
  Result Next(std::vector<std::string>* fields);

  // The line of the file on which the last record began (1 for the header).
  std::int64_t Line() const { return record_line_; }
  // The 1-based field that an Error concerns.
  std::size_t ErrorField() const { return error_field_; }
  const std::string& Error() const { return error_; }

  char Separator() const { return separator_; }
  char DecimalMark() const { return separator_ == ';' ? ',' : '.'; }
  // Bytes read so far and the size of the file, for a progress line.
  std::int64_t BytesRead() const { return consumed_; }
  std::int64_t Size() const { return size_; }

 private:
  // The next byte, or -1 at the end of the file (or on a read error,
  // which Next reports).
  int Get();
  int Peek();

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool read_failed_ = false;
  char separator_ = ',';
  std::int64_t line_ = 1;
  std::int64_t record_line_ = 0;
  std::int64_t consumed_ = 0;
  std::int64_t size_ = 0;
  std::size_t error_field_ = 0;
  std::string error_;
};

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace srfsn::host
