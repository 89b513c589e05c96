// Small helpers shared by the fuzz targets: a reader over the fuzz bytes and
// a check that reports what went wrong before aborting (libFuzzer then saves
// the input as a crash).
#ifndef ZORVIK_FUZZ_FUZZ_SUPPORT_H_
#define ZORVIK_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shortstr/counted_string.h"
#include "tests/support/printable.h"

namespace zorvik::fuzz {

// Hands out the fuzz bytes front to back; once they run out every read gives 0.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return next_ == size_; }
  size_t remaining() const { return size_ - next_; }

  uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }

  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }

  uint32_t Long() {
    const uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
  }

  // Up to `count` bytes (fewer when the input runs out).
  std::string Bytes(size_t count) {
    if (count > remaining()) {
      count = remaining();
    }
    std::string out(reinterpret_cast<const char*>(data_ + next_), count);
    next_ += count;
    return out;
  }

  // A length byte, then that many bytes.
  std::string Text() { return Bytes(Byte()); }

  // Everything that is left.
  std::string Rest() { return Bytes(remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};

using zorvik::Printable;

inline std::string Printable(const CountedString& s) { return Printable(View(s)); }

[[noreturn]] inline void Fail(const char* file, int line, const char* what,
                              const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, what, detail.c_str());
  std::abort();
}

}  // namespace zorvik::fuzz

// FUZZ_CHECK(condition, detail): detail is a std::string built only on failure.
#define FUZZ_CHECK(condition, detail)                                 \
  do {                                                                \
    if (!(condition)) {                                               \
      ::zorvik::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
    }                                                                 \
  } while (false)

#endif  // ZORVIK_FUZZ_FUZZ_SUPPORT_H_
