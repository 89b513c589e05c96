// The Alt-keypad character entry.
#include "keyboard/alt_keypad.h"

#include <cstdint>

namespace zorvik {

int AltKeypadEntry::DigitOf(const PcKey& key) {
  if (key.kind != PcKeyKind::Keypad || key.prefix != kPrefixNone) {
    return -1;
  }
  // The Num Lock form of a keypad key is its legend's digit.
  const uint8_t c = key.shift.character;
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

bool AltKeypadEntry::KeyDown(const PcKey& key, PcKeyState state, bool repeat) {
  if (key.kind == PcKeyKind::Alt && !repeat) {
    Reset();  // a new entry begins
  }
  if (IsModifierOrLock(key.kind)) {
    return false;
  }
  const int digit = DigitOf(key);
  if (digit < 0 || !state.alt || state.ctrl) {
    Reset();
    return false;
  }
  // Unsigned arithmetic wraps modulo 256 as the PC's one byte does.
  value_ = static_cast<uint8_t>(value_ * 10u + static_cast<unsigned>(digit));
  digits_ = true;
  return true;
}

Keystroke AltKeypadEntry::AltReleased() {
  const Keystroke entered = digits_ && value_ != 0 ? Keystroke{value_, 0} : kNoKeystroke;
  Reset();
  return entered;
}

}  // namespace zorvik
