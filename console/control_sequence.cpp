/*
 * Formats VT control sequences into each object's own fixed buffer, with no heap use. The named
 * functions below only choose marker, parameters, implied value and final byte; the constructor
 * does all the formatting.
 */
#include "console/control_sequence.h"

#include <algorithm>
#include <charconv>

namespace zorvik::vt {
namespace {

constexpr char kEscape = '\x1b';
// The 15-byte buffer depends on this limit: 2 for ESC [, 1 marker, 5 + 1 + 5 for two parameters, 1
// final byte.
constexpr std::size_t kMaxParameters = 2;

}  // namespace

ControlSequence::ControlSequence(char marker, std::initializer_list<uint16_t> parameters,
                                 int implied, char final_byte) {
  const auto put = [this](char c) { bytes_[length_++] = c; };
  put(kEscape);
  put('[');
  if (marker != 0) {
    put(marker);
  }
  const uint16_t* values = parameters.begin();
  std::size_t count = std::min(parameters.size(), kMaxParameters);
  // Trims from the end only, so {1, 5} with 1 implied keeps both. kNoneImplied is -1, which no
  // uint16_t equals, so nothing is trimmed.
  while (count > 0 && values[count - 1] == implied) {
    --count;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      put(';');
    }
    // Five characters hold 65535, the largest value, so to_chars cannot run out of room here.
    char* const at = bytes_.data() + length_;
    length_ = static_cast<uint8_t>(std::to_chars(at, at + 5, values[i]).ptr - bytes_.data());
  }
  put(final_byte);
}

// A count of 0 is not trimmed: it goes out as ESC [ 0 A, which terminals take as 1.
ControlSequence CursorUp(uint16_t count) { return {0, {count}, 1, 'A'}; }
ControlSequence CursorDown(uint16_t count) { return {0, {count}, 1, 'B'}; }
ControlSequence CursorForward(uint16_t count) { return {0, {count}, 1, 'C'}; }
ControlSequence CursorBack(uint16_t count) { return {0, {count}, 1, 'D'}; }
ControlSequence CursorPosition(uint16_t row, uint16_t column) { return {0, {row, column}, 1, 'H'}; }
ControlSequence EraseToLineEnd() { return {0, {0}, 0, 'K'}; }
ControlSequence EraseToScreenEnd() { return {0, {0}, 0, 'J'}; }
ControlSequence EraseScreen() { return {0, {2}, 0, 'J'}; }
ControlSequence InsertLines(uint16_t count) { return {0, {count}, 1, 'L'}; }
ControlSequence DeleteLines(uint16_t count) { return {0, {count}, 1, 'M'}; }
ControlSequence SetScrollRegion(uint16_t top, uint16_t bottom) {
  return {0, {top, bottom}, ControlSequence::kNoneImplied, 'r'};
}
ControlSequence ResetScrollRegion() { return {0, {}, ControlSequence::kNoneImplied, 'r'}; }
ControlSequence ResetMode(uint16_t mode) { return {0, {mode}, ControlSequence::kNoneImplied, 'l'}; }
ControlSequence SetPrivateMode(uint16_t mode) {
  return {'?', {mode}, ControlSequence::kNoneImplied, 'h'};
}
ControlSequence ResetPrivateMode(uint16_t mode) {
  return {'?', {mode}, ControlSequence::kNoneImplied, 'l'};
}

ControlSequence KeyProtocolQuery() { return {'?', {}, ControlSequence::kNoneImplied, 'u'}; }
// Flags of 0 are still sent, as ESC [ > 0 u.
ControlSequence PushKeyProtocol(uint16_t flags) {
  return {'>', {flags}, ControlSequence::kNoneImplied, 'u'};
}
ControlSequence PopKeyProtocol() { return {'<', {}, ControlSequence::kNoneImplied, 'u'}; }
ControlSequence DeviceAttributesQuery() { return {0, {}, ControlSequence::kNoneImplied, 'c'}; }

}  // namespace zorvik::vt
