// For tests: the key record the Windows console gives for a key of a US
// keyboard in a given state: the make code with the enhanced flag, the
// virtual key, the modifier and lock flags, and the character the US
// layout types (the control code with Ctrl for a letter and the few other
// keys that have one; the key's own character with Alt, as the console
// reports it). The keypad's digit keys give their digit only with Num Lock
// on and no Shift: with Shift they are the cursor keys whatever the lock
// (Windows' keypad, as Wine's console reports it too). Built on the
// browser's view of the same key
// (tests/support/browser_key_events.h: its keyCode is the virtual key),
// apart from the program's own tables; with tests/support/expected_pc_pairs.h
// it gives every row of the expected pairs as the record a keyboard makes.
#ifndef ZORVIK_WINDOWS_TESTING_CONSOLE_KEY_RECORDS_H_
#define ZORVIK_WINDOWS_TESTING_CONSOLE_KEY_RECORDS_H_

#include <cstdint>
#include <string>

#include "tests/support/browser_key_events.h"
#include "tests/support/expected_pc_pairs.h"
#include "windows/console_keys.h"

namespace zorvik::testing {

inline ConsoleKeyRecord ConsoleKeyRecordFor(uint8_t make, bool extended, const HeldKeys& held) {
  BrowserEvent event = BrowserEventFor(make, extended, held);
  if (const browser_events_detail::PadPlace* pad =
          extended ? nullptr : browser_events_detail::KeypadPlace(make)) {
    const bool digit = held.num_lock && !held.shift;
    event.key = digit ? pad->digit : pad->cursor;
    event.key_code = digit ? pad->digit_key_code : pad->cursor_key_code;
  }
  ConsoleKeyRecord record;
  record.virtual_key = static_cast<uint16_t>(event.key_code);
  record.scan_code = make;
  record.control_state = (extended ? kEnhancedKey : 0) | (held.shift ? kShiftPressed : 0) |
                         (held.ctrl ? kLeftCtrlPressed : 0) | (held.alt ? kLeftAltPressed : 0) |
                         (held.caps_lock ? kCapsLockOn : 0) | (held.num_lock ? kNumLockOn : 0);
  // What the key types without Ctrl: its one character, or the named
  // keys' control codes.
  uint16_t character = 0;
  if (event.key.size() == 1) {
    character = static_cast<uint8_t>(event.key[0]);
  } else if (event.key == "Enter") {
    character = 0x0D;
  } else if (event.key == "Escape") {
    character = 0x1B;
  } else if (event.key == "Backspace") {
    character = 0x08;
  } else if (event.key == "Tab") {
    character = held.shift ? 0 : 0x09;
  }
  if (held.ctrl) {
    if (event.key.size() == 1 && event.key[0] >= 'a' && event.key[0] <= 'z') {
      character = static_cast<uint16_t>(event.key[0] & 0x1F);
    } else if (event.key.size() == 1 && event.key[0] >= 'A' && event.key[0] <= 'Z') {
      character = static_cast<uint16_t>(event.key[0] & 0x1F);
    } else if (event.key == "[") {
      character = 0x1B;
    } else if (event.key == "]") {
      character = 0x1D;
    } else if (event.key == "\\") {
      character = 0x1C;
    } else if (event.key == "Enter") {
      character = 0x0A;
    } else if (event.key == "Backspace") {
      character = 0x7F;
    } else if (event.key != "Escape") {
      character = 0;
    }
  }
  record.character = character;
  return record;
}

inline ConsoleKeyRecord ConsoleKeyRecordFor(const ExpectedPcPair& row) {
  return ConsoleKeyRecordFor(row.make_code, row.extended, row.held);
}

}  // namespace zorvik::testing

#endif  // ZORVIK_WINDOWS_TESTING_CONSOLE_KEY_RECORDS_H_
