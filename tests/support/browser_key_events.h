// For tests: the keydown event a browser reports for a key of a US keyboard
// in a given state, as Chromium reports it on Linux: KeyboardEvent.code
// (the position), .key (what the US layout types, Caps Lock and Num Lock
// applied; the same with Ctrl or Alt held), .keyCode, and the modifiers.
// Written from the W3C names of the positions and the US layout, apart from
// the program's own tables; with tests/support/expected_pc_pairs.h it gives
// every row of the expected pairs as the event a keyboard sends.
#ifndef ZORVIK_TESTS_SUPPORT_BROWSER_KEY_EVENTS_H_
#define ZORVIK_TESTS_SUPPORT_BROWSER_KEY_EVENTS_H_

#include <cstdint>
#include <string>

#include "tests/support/expected_pc_pairs.h"

namespace zorvik::testing {

struct BrowserEvent {
  std::string code;  // "" for a make code no browser names
  std::string key;
  int key_code = 0;     // KeyboardEvent.keyCode (the Windows virtual key)
  bool keypad = false;  // on the numeric keypad (location 3)
  std::string text;     // what the key types into a text field, if anything
};

namespace browser_events_detail {

struct Place {
  uint8_t make;
  const char* code;
  const char* plain;    // the US layout's key value, unshifted
  const char* shifted;  // and with Shift
  int key_code;
};

// The main block and the function keys, by row of the keyboard.
inline const Place* MainPlace(uint8_t make) {
  static const Place places[] = {
      {0x01, "Escape", "Escape", "Escape", 27},
      {0x02, "Digit1", "1", "!", 49},
      {0x03, "Digit2", "2", "@", 50},
      {0x04, "Digit3", "3", "#", 51},
      {0x05, "Digit4", "4", "$", 52},
      {0x06, "Digit5", "5", "%", 53},
      {0x07, "Digit6", "6", "^", 54},
      {0x08, "Digit7", "7", "&", 55},
      {0x09, "Digit8", "8", "*", 56},
      {0x0A, "Digit9", "9", "(", 57},
      {0x0B, "Digit0", "0", ")", 48},
      {0x0C, "Minus", "-", "_", 189},
      {0x0D, "Equal", "=", "+", 187},
      {0x0E, "Backspace", "Backspace", "Backspace", 8},
      {0x0F, "Tab", "Tab", "Tab", 9},
      {0x1A, "BracketLeft", "[", "{", 219},
      {0x1B, "BracketRight", "]", "}", 221},
      {0x1C, "Enter", "Enter", "Enter", 13},
      {0x27, "Semicolon", ";", ":", 186},
      {0x28, "Quote", "'", "\"", 222},
      {0x29, "Backquote", "`", "~", 192},
      {0x2B, "Backslash", "\\", "|", 220},
      {0x33, "Comma", ",", "<", 188},
      {0x34, "Period", ".", ">", 190},
      {0x35, "Slash", "/", "?", 191},
      {0x37, "NumpadMultiply", "*", "*", 106},
      {0x39, "Space", " ", " ", 32},
      {0x56, "IntlBackslash", "\\", "|", 226},
      {0x4A, "NumpadSubtract", "-", "-", 109},
      {0x4E, "NumpadAdd", "+", "+", 107},
  };
  for (const Place& place : places) {
    if (place.make == make) {
      return &place;
    }
  }
  return nullptr;
}

// The keypad's digit keys: code, digit, the key value with Num Lock off,
// and the two virtual keys.
struct PadPlace {
  uint8_t make;
  const char* code;
  const char* digit;
  const char* cursor;
  int digit_key_code, cursor_key_code;
};

inline const PadPlace* KeypadPlace(uint8_t make) {
  static const PadPlace places[] = {
      {0x47, "Numpad7", "7", "Home", 103, 36},
      {0x48, "Numpad8", "8", "ArrowUp", 104, 38},
      {0x49, "Numpad9", "9", "PageUp", 105, 33},
      {0x4B, "Numpad4", "4", "ArrowLeft", 100, 37},
      {0x4C, "Numpad5", "5", "Clear", 101, 12},
      {0x4D, "Numpad6", "6", "ArrowRight", 102, 39},
      {0x4F, "Numpad1", "1", "End", 97, 35},
      {0x50, "Numpad2", "2", "ArrowDown", 98, 40},
      {0x51, "Numpad3", "3", "PageDown", 99, 34},
      {0x52, "Numpad0", "0", "Insert", 96, 45},
      {0x53, "NumpadDecimal", ".", "Delete", 110, 46},
  };
  for (const PadPlace& place : places) {
    if (place.make == make) {
      return &place;
    }
  }
  return nullptr;
}

// The keys after E0h: the grey block and the enhanced keyboard's others.
inline const Place* ExtendedPlace(uint8_t make) {
  static const Place places[] = {
      {0x1C, "NumpadEnter", "Enter", "Enter", 13},
      {0x35, "NumpadDivide", "/", "/", 111},
      {0x37, "PrintScreen", "PrintScreen", "PrintScreen", 44},
      {0x47, "Home", "Home", "Home", 36},
      {0x48, "ArrowUp", "ArrowUp", "ArrowUp", 38},
      {0x49, "PageUp", "PageUp", "PageUp", 33},
      {0x4B, "ArrowLeft", "ArrowLeft", "ArrowLeft", 37},
      {0x4D, "ArrowRight", "ArrowRight", "ArrowRight", 39},
      {0x4F, "End", "End", "End", 35},
      {0x50, "ArrowDown", "ArrowDown", "ArrowDown", 40},
      {0x51, "PageDown", "PageDown", "PageDown", 34},
      {0x52, "Insert", "Insert", "Insert", 45},
      {0x53, "Delete", "Delete", "Delete", 46},
  };
  for (const Place& place : places) {
    if (place.make == make) {
      return &place;
    }
  }
  return nullptr;
}

}  // namespace browser_events_detail

// The event for the key with this make code in the state `held`.
inline BrowserEvent BrowserEventFor(uint8_t make, bool extended, const HeldKeys& held) {
  using namespace browser_events_detail;
  BrowserEvent event;
  const char* const letters[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint8_t first_of_row[] = {0x10, 0x1E, 0x2C};
  if (!extended) {
    for (int row = 0; row < 3; ++row) {
      const std::string row_letters = letters[row];
      if (make >= first_of_row[row] && make < first_of_row[row] + row_letters.size()) {
        const char lower = row_letters[make - first_of_row[row]];
        const char upper = static_cast<char>(lower - 0x20);
        event.code = std::string("Key") + upper;
        event.key = std::string(1, held.shift != held.caps_lock ? upper : lower);
        event.key_code = upper;
      }
    }
    if (make >= 0x3B && make <= 0x44) {
      event.code = event.key = "F" + std::to_string(make - 0x3A);
      event.key_code = 112 + make - 0x3B;
    } else if (make == 0x57 || make == 0x58) {
      event.code = event.key = make == 0x57 ? "F11" : "F12";
      event.key_code = make == 0x57 ? 122 : 123;
    } else if (const Place* place = MainPlace(make)) {
      event.code = place->code;
      event.key = held.shift ? place->shifted : place->plain;
      event.key_code = place->key_code;
      event.keypad = event.code.rfind("Numpad", 0) == 0;
    } else if (const PadPlace* pad = KeypadPlace(make)) {
      const bool digit = held.num_lock != held.shift;
      event.code = pad->code;
      event.key = digit ? pad->digit : pad->cursor;
      event.key_code = digit ? pad->digit_key_code : pad->cursor_key_code;
      event.keypad = true;
    }
  } else if (const Place* place = ExtendedPlace(make)) {
    event.code = place->code;
    event.key = place->plain;
    event.key_code = place->key_code;
    event.keypad = event.code.rfind("Numpad", 0) == 0;
  }
  if (!held.ctrl && !held.alt && event.key.size() == 1) {
    event.text = event.key;
  } else if (!held.ctrl && !held.alt && event.key == "Enter") {
    event.text = "\r";
  }
  return event;
}

inline BrowserEvent BrowserEventFor(const ExpectedPcPair& row) {
  return BrowserEventFor(row.make_code, row.extended, row.held);
}

}  // namespace zorvik::testing

#endif  // ZORVIK_TESTS_SUPPORT_BROWSER_KEY_EVENTS_H_
