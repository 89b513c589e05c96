#include "shortstr/counted_string.h"

#include <cstddef>
#include <cstdint>

namespace zorvik {

void Concatenate(CountedString& dest, const CountedString& src) {
  // Read both lengths before writing: dest and src may be one string, and its
  // own beginning is then copied behind its old end, which never overlaps.
  const std::size_t old_length = dest.length;
  const std::size_t room = kMaxStringLength - old_length;
  const std::size_t copied = src.length < room ? src.length : room;
  for (std::size_t i = 0; i < copied; ++i) {
    dest.chars[old_length + i] = src.chars[i];
  }
  dest.length = static_cast<uint8_t>(old_length + copied);
}

void InsertFront(CountedString& s, uint8_t c) {
  // A full string keeps its first 254 characters behind c.
  const std::size_t kept = s.length < kMaxStringLength ? s.length : kMaxStringLength - 1;
  for (std::size_t i = kept; i > 0; --i) {
    s.chars[i] = s.chars[i - 1];
  }
  s.chars[0] = c;
  s.length = static_cast<uint8_t>(kept + 1);
}

}  // namespace zorvik
