// Helpers of the fuzz targets: the fuzzer's bytes taken apart into the
// values a target needs, and the check that stops the run on a broken rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace srfsn::fuzz {

// The input read from the front: fixed-size values first, the rest as text.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  template <class T>
  T Value() {
    T v{};
    const std::size_t n = size_ < sizeof v ? size_ : sizeof v;
    if (n > 0) std::memcpy(&v, data_, n);
    data_ += n;
    size_ -= n;
    return v;
  }
  // A piece of text whose length is given by the next byte (at most 255).
  std::string_view Piece() {
    std::size_t n = Byte();
    if (n > size_) n = size_;
    const std::string_view piece(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return piece;
  }
  std::string_view Rest() {
    const std::string_view rest(reinterpret_cast<const char*>(data_), size_);
    data_ += size_;
    size_ = 0;
    return rest;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A rule the code under test must keep; a broken one ends the run so that
// the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* rule, const char* file, int line,
                                const std::string& detail) {
  std::fprintf(stderr, "%s:%d: regla rota: %s\n  %s\n", file, line, rule, detail.c_str());
  std::abort();
}

}  // namespace srfsn::fuzz

#define FUZZ_CHECK(cond, detail)                                             \
  do {                                                                       \
    if (!(cond)) ::srfsn::fuzz::Broken(#cond, __FILE__, __LINE__, (detail)); \
  } while (false)
