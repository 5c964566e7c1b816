/*
 * Splits a CSV file into records through one refillable buffer, and checks text for well-formed
 * UTF-8. Open must succeed before Next: it sizes the buffer, steps over a byte order mark and
 * settles the separator that Next splits on. Next takes its bytes through Peek, which refills the
 * buffer, and Get, which advances the position. A failed read looks like the end of the file to
 * both, so Next tests read_failed_ to tell them apart.
 */
#include "host/company/csv_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace srfsn::host {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

}  // namespace

CsvReader::~CsvReader() {
  if (file_ != nullptr) std::fclose(file_);
}

Status CsvReader::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return Failure{std::strerror(errno)};
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // An unknown size becomes 0 and does not stop the reading.
  size_ = ec ? 0 : static_cast<std::int64_t>(size);
  buffer_.resize(kBufferBytes);
  // A byte order mark is no part of the first column's name.
  if (Peek() == 0xEF && end_ - pos_ >= 3 && static_cast<unsigned char>(buffer_[pos_ + 1]) == 0xBB &&
      static_cast<unsigned char>(buffer_[pos_ + 2]) == 0xBF) {
    pos_ += 3;
    consumed_ += 3;
  }
  // The header line names the columns, which hold neither separator: a ';'
  // in it is the separator of the Spanish-locale form.
  for (std::size_t i = pos_; i < end_ && buffer_[i] != '\n'; ++i) {
    if (buffer_[i] == ';') {
      separator_ = ';';
      break;
    }
  }
  if (read_failed_) return Failure{std::strerror(errno)};
  return {};
}

int CsvReader::Peek() {
  // Refilling waits until every byte is used, since fread overwrites the buffer from its start.
  if (pos_ == end_) {
    if (file_ == nullptr || read_failed_) return -1;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    if (end_ == 0) {
      if (std::ferror(file_) != 0) read_failed_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

int CsvReader::Get() {
  const int c = Peek();
  if (c >= 0) {
    ++pos_;
    ++consumed_;
  }
  return c;
}

CsvReader::Result CsvReader::Next(std::vector<std::string>* fields) {
  std::size_t count = 0;
  // The fields' strings are kept from record to record, so that reading
  // does not allocate once their capacity suffices.
  auto field = [&]() -> std::string& {
    // After this step count is the 1-based number of the current field, which error_field_
    // reports.
    if (count == fields->size()) fields->emplace_back();
    std::string& f = (*fields)[count++];
    f.clear();
    return f;
  };
  const int sep = static_cast<unsigned char>(separator_);
  for (;;) {
    // Set again after each blank line, and left alone while quoted line breaks advance line_, so
    // it holds the line where the record starts.
    record_line_ = line_;
    int c = Peek();
    if (c < 0) break;
    // Blank lines separate nothing.
    if (c == '\n' || c == '\r') {
      Get();
      if (c == '\r' && Peek() == '\n') Get();
      ++line_;
      continue;
    }
    for (;;) {
      std::string& f = field();
      if (Peek() == '"') {
        Get();
        for (;;) {
          c = Get();
          if (c < 0) {
            error_field_ = count;
            error_ = read_failed_ ? std::string("no se pudo leer el archivo")
                                  : std::string("comillas sin cerrar");
            return Result::Error;
          }
          if (c == '"') {
            // A doubled quote stands for one: "a""b" yields a"b. Any other byte after a quote
            // closes the field and stays unread.
            if (Peek() != '"') break;
            Get();
          } else if (c == '\n') {
            ++line_;
          }
          f += static_cast<char>(c);
        }
        c = Peek();
        if (c != sep && c != '\n' && c != '\r' && c >= 0) {
          error_field_ = count;
          error_ = "texto después de las comillas de cierre";
          return Result::Error;
        }
      } else {
        // A quote that is not the field's first byte is kept as ordinary text.
        for (c = Peek(); c != sep && c != '\n' && c != '\r' && c >= 0; c = Peek()) {
          f += static_cast<char>(c);
          Get();
        }
      }
      c = Get();
      // A separator always opens another field, so "a," at the end of a line gives two fields, the
      // second empty.
      if (c == sep) continue;
      if (c == '\r' && Peek() == '\n') Get();
      if (c >= 0) ++line_;
      break;
    }
    // Drops fields left over from a longer previous record.
    fields->resize(count);
    // A record cut short by a failed read must not be returned as complete.
    if (read_failed_) break;
    return Result::Record;
  }
  if (read_failed_) {
    error_field_ = 0;
    error_ = "no se pudo leer el archivo";
    return Result::Error;
  }
  return Result::End;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07u;
    } else {
      return false;
    }
    // Checked before the loop so that a sequence cut off at the end is never read past.
    if (static_cast<std::size_t>(end - p) < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3Fu);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, and is
    // refused.
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      return false;
    p += length;
  }
  return true;
}

}  // namespace srfsn::host
