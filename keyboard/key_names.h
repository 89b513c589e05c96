// The names of keystroke pairs, for showing a user what a key read as: one
// short name for every pair a key of the PC keyboard gives (keyboard/pc_keys.h,
// from which the names are made) and for every pair the terminal decoder
// delivers. Pure; no heap.
//
// The names, by family:
// - characters 20h-7Eh typed on their US-layout key: the character itself
//   ("a", "A", "#"), the blank as "Space"; those of the 102nd key (by the
//   left Shift) as "102nd key \\" and "102nd key |";
// - control characters on the key that types them with Ctrl: "Ctrl-A" to
//   "Ctrl-Z", "Ctrl-@" (character 0 on the 2 key), "Ctrl-\", "Ctrl-]",
//   "Ctrl-^", "Ctrl-_", "Ctrl-["; the keys that have a legend of their own
//   by it: "Backspace", "Tab", "Enter", "Escape", "Ctrl-Enter" (0Ah/1Ch),
//   "Ctrl-Backspace" (7Fh/0Eh), "Ctrl-Tab";
// - "F1" to "F12", "Shift-F1", "Ctrl-F1", "Alt-F1" and so on; "Shift-Tab";
// - "Alt-A" to "Alt-Z", "Alt-0" to "Alt-9", "Alt-minus", "Alt-equals", Alt
//   with the other keys of the main block ("Alt-;", "Alt-Space",
//   "Alt-Backspace", "Alt-Enter", "Alt-Tab", "Alt-Escape");
// - the grey cursor block (character E0h): "Grey Left", "Grey Page Up",
//   "Ctrl-Grey Left" and so on;
// - the keypad's cursor keys (character 0, scan codes 47h-53h) with the
//   digit printed on each: "Keypad Left (4)", "Keypad Centre (5)",
//   "Keypad Delete (.)", and with Ctrl "Ctrl-Keypad Left (4)"; the grey
//   block with Alt (the keypad gives nothing with Alt: its digits enter a
//   character) "Alt-Left", "Alt-Home"; "Ctrl-PrtSc";
// - what the keypad types, with its scan codes: "Keypad 0" to "Keypad 9",
//   "Keypad .", "Keypad ,", "Keypad +", "Keypad -", "Keypad *", "Keypad /",
//   "Keypad Enter", and its operators with Ctrl and Alt ("Ctrl-Keypad *",
//   "Alt-Keypad Enter");
// - the break, character 0 with scan code 0: "Break";
// - a byte of 80h and above that came on its own (scan code 0): "Byte E9h";
//   a character below 80h with scan code 0 (the Alt-keypad entry's, Alt 6 5):
//   "Character 41h";
// - any other pair: "Unknown" and its hex, "Unknown 12/34".
// Every pair has a name of its own: no two pairs share one.
#ifndef ZORVIK_KEYBOARD_KEY_NAMES_H_
#define ZORVIK_KEYBOARD_KEY_NAMES_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "keyboard/keyboard.h"

namespace zorvik {

// A key's name, held by value.
struct KeyNameText {
  static constexpr uint8_t kCapacity = 32;  // longer than any name
  std::array<char, kCapacity> chars{};
  uint8_t length = 0;

  std::string_view View() const { return {chars.data(), length}; }
};

// The name of the keystroke pair, as listed above.
KeyNameText KeyName(Keystroke key);

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_KEY_NAMES_H_
