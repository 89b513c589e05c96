// For tests: the keystroke pair the PC keyboard gives for each key of the
// families the reader's translation table knows, and for the character keys,
// written out by family from the scan codes, apart from the keyboard tables
// of the program. Every test of a key source that knows which key was
// pressed (a make code, a browser's key code) checks its pairs against
// these rows.
#ifndef ZORVIK_TESTS_SUPPORT_EXPECTED_PC_PAIRS_H_
#define ZORVIK_TESTS_SUPPORT_EXPECTED_PC_PAIRS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"

namespace zorvik::testing {

// The modifiers held and the locks on as the key goes down.
struct HeldKeys {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

struct ExpectedPcPair {
  std::string name;   // as a user would say it: "Ctrl-Keypad Home (Num Lock)"
  uint8_t make_code;  // the key's set-1 make code
  bool extended;      // the code comes after E0h
  HeldKeys held;
  Keystroke pair;
};

inline std::vector<ExpectedPcPair> ExpectedPcPairs() {
  std::vector<ExpectedPcPair> rows;
  const auto add = [&rows](std::string name, uint8_t make, bool extended, HeldKeys held,
                           Keystroke pair) {
    rows.push_back({std::move(name), make, extended, held, pair});
  };
  const HeldKeys none;
  const HeldKeys shift{.shift = true};
  const HeldKeys ctrl{.ctrl = true};
  const HeldKeys alt{.alt = true};
  const HeldKeys num_lock{.num_lock = true};
  const HeldKeys caps_lock{.caps_lock = true};

  // F1 to F12: F0h + n, A0h + n, 90h + n and E0h + n in the reader's table.
  for (int n = 1; n <= 12; ++n) {
    const auto make = static_cast<uint8_t>(n <= 10 ? 0x3A + n : 0x57 + n - 11);
    const auto at = [n](int low, int high) {
      return Keystroke{0, static_cast<uint8_t>(n <= 10 ? low + n - 1 : high + n - 11)};
    };
    const std::string f = "F" + std::to_string(n);
    add(f, make, false, none, at(0x3B, 0x85));
    add("Shift-" + f, make, false, shift, at(0x54, 0x87));
    add("Ctrl-" + f, make, false, ctrl, at(0x5E, 0x89));
    add("Alt-" + f, make, false, alt, at(0x68, 0x8B));
  }

  // The grey cursor block and the keypad's cursor keys: name, scan code,
  // Ctrl scan code, Alt scan code, the keypad's digit.
  const struct {
    const char* name;
    uint8_t scan, ctrl, alt;
    char digit;
  } cursor[] = {
      {"Insert", 0x52, 0x92, 0xA2, '0'},  {"End", 0x4F, 0x75, 0x9F, '1'},
      {"Down", 0x50, 0x91, 0xA0, '2'},    {"Page Down", 0x51, 0x76, 0xA1, '3'},
      {"Left", 0x4B, 0x73, 0x9B, '4'},    {"Right", 0x4D, 0x74, 0x9D, '6'},
      {"Home", 0x47, 0x77, 0x97, '7'},    {"Up", 0x48, 0x8D, 0x98, '8'},
      {"Page Up", 0x49, 0x84, 0x99, '9'}, {"Delete", 0x53, 0x93, 0xA3, '.'},
  };
  for (const auto& key : cursor) {
    const std::string grey = std::string("Grey ") + key.name;
    add(grey, key.scan, true, none, {0xE0, key.scan});
    add("Shift-" + grey, key.scan, true, shift, {0xE0, key.scan});
    add("Ctrl-" + grey, key.scan, true, ctrl, {0xE0, key.ctrl});
    add("Alt-" + grey, key.scan, true, alt, {0x00, key.alt});
    add(grey + " (Num Lock)", key.scan, true, num_lock, {0xE0, key.scan});
    const std::string pad = std::string("Keypad ") + key.name;
    add(pad, key.scan, false, none, {0x00, key.scan});
    add("Ctrl-" + pad, key.scan, false, ctrl, {0x00, key.ctrl});
    // Alt with a keypad key is no key: the digits enter a character (the
    // Alt-keypad entry, delivered when Alt is let go), the '.' gives nothing.
    add(pad + " (Num Lock)", key.scan, false, num_lock,
        {static_cast<uint8_t>(key.digit), key.scan});
    add("Shift-" + pad, key.scan, false, shift, {static_cast<uint8_t>(key.digit), key.scan});
    add("Shift-" + pad + " (Num Lock)", key.scan, false, HeldKeys{.shift = true, .num_lock = true},
        {0x00, key.scan});
    add("Ctrl-" + pad + " (Num Lock)", key.scan, false, HeldKeys{.ctrl = true, .num_lock = true},
        {0x00, key.ctrl});
  }
  add("Keypad Centre", 0x4C, false, none, {0x00, 0x4C});
  add("Ctrl-Keypad Centre", 0x4C, false, ctrl, {0x00, 0x8F});
  add("Keypad 5 (Num Lock)", 0x4C, false, num_lock, {'5', 0x4C});

  // The keypad's operators, alike with Num Lock on or off.
  for (const HeldKeys held : {none, num_lock, shift}) {
    add("Keypad -", 0x4A, false, held, {'-', 0x4A});
    add("Keypad +", 0x4E, false, held, {'+', 0x4E});
    add("Keypad *", 0x37, false, held, {'*', 0x37});
    add("Keypad /", 0x35, true, held, {'/', 0xE0});
    add("Keypad Enter", 0x1C, true, held, {0x0D, 0xE0});
  }

  // Letters: Alt with a letter is the upper-case letter + 80h in the table.
  const char* const rows_of_letters[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint8_t first_scan[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows_of_letters[r][i] != 0; ++i) {
      const auto lower = static_cast<uint8_t>(rows_of_letters[r][i]);
      const auto upper = static_cast<uint8_t>(lower - 0x20);
      const auto scan = static_cast<uint8_t>(first_scan[r] + i);
      const std::string letter(1, static_cast<char>(upper));
      add(letter, scan, false, none, {lower, scan});
      add("Shift-" + letter, scan, false, shift, {upper, scan});
      add(letter + " (Caps Lock)", scan, false, caps_lock, {upper, scan});
      add("Shift-" + letter + " (Caps Lock)", scan, false,
          HeldKeys{.shift = true, .caps_lock = true}, {lower, scan});
      add("Ctrl-" + letter, scan, false, ctrl, {static_cast<uint8_t>(upper & 0x1F), scan});
      add("Alt-" + letter, scan, false, alt, {0x00, scan});
    }
  }

  // The top row: digits, minus, equals; Alt with them 78h to 83h.
  const char digits[] = "1234567890-=";
  const char shifted[] = "!@#$%^&*()_+";
  for (int i = 0; i < 12; ++i) {
    const auto scan = static_cast<uint8_t>(0x02 + i);
    const std::string key(1, digits[i]);
    add(key, scan, false, none, {static_cast<uint8_t>(digits[i]), scan});
    add("Shift-" + key, scan, false, shift, {static_cast<uint8_t>(shifted[i]), scan});
    add(key + " (Caps Lock)", scan, false, caps_lock, {static_cast<uint8_t>(digits[i]), scan});
    add("Alt-" + key, scan, false, alt, {0x00, static_cast<uint8_t>(0x78 + i)});
  }

  // The other keys of the main block.
  add("Escape", 0x01, false, none, {0x1B, 0x01});
  add("Backspace", 0x0E, false, none, {0x08, 0x0E});
  add("Tab", 0x0F, false, none, {0x09, 0x0F});
  add("Shift-Tab", 0x0F, false, shift, {0x00, 0x0F});
  add("Enter", 0x1C, false, none, {0x0D, 0x1C});
  add("Space", 0x39, false, none, {' ', 0x39});
  add("Shift-Space", 0x39, false, shift, {' ', 0x39});
  add("Ctrl-Space", 0x39, false, ctrl, {' ', 0x39});
  add("Alt-Space", 0x39, false, alt, {' ', 0x39});
  add("[", 0x1A, false, none, {'[', 0x1A});
  add("Ctrl-[", 0x1A, false, ctrl, {0x1B, 0x1A});
  add("\\", 0x2B, false, none, {'\\', 0x2B});
  add("Shift-\\", 0x2B, false, shift, {'|', 0x2B});
  add(";", 0x27, false, none, {';', 0x27});
  add("Shift-'", 0x28, false, shift, {'"', 0x28});
  add("`", 0x29, false, none, {'`', 0x29});
  add("Shift-,", 0x33, false, shift, {'<', 0x33});
  add("/", 0x35, false, none, {'/', 0x35});
  add("Shift-/", 0x35, false, shift, {'?', 0x35});
  add("Ctrl-PrtSc", 0x37, true, ctrl, {0x00, 0x72});
  // The 102nd key, between the left Shift and Z (US legends: \ and |).
  add("102nd key", 0x56, false, none, {'\\', 0x56});
  add("Shift-102nd key", 0x56, false, shift, {'|', 0x56});
  return rows;
}

}  // namespace zorvik::testing

#endif  // ZORVIK_TESTS_SUPPORT_EXPECTED_PC_PAIRS_H_
