// The PC's Alt-keypad character entry: holding Alt, typing a decimal number
// on the keypad's digit keys and letting go of Alt delivers the character
// with that code and scan code 0 (Alt 1 3 0: 82h/00h, Alt 6 5: 41h/00h).
// Pure: a small state machine fed the keys going down and Alt let go, with
// no clock and no heap; a key source that sees Alt's release (the Linux
// console's raw keyboard, a browser's keyup, the kitty protocol with its
// event types, the Windows console's key-up records) owns one.
//
// As in the PC's keyboard handler:
// - The number is kept in one byte: each digit makes it value * 10 + digit,
//   modulo 256 (Alt 3 2 1 gives 41h). A value of 0 delivers nothing (Alt 0,
//   Alt 2 5 6), nor does letting go of Alt with no digit typed.
// - The digit keys are the keypad's Keypad keys but '.' (make codes 47h to
//   52h without E0h), whatever Num Lock and Shift say: the key, not what it
//   typed, is the digit. The grey cursor block is no part of the keypad.
// - A digit key enters only while Alt is held and Ctrl is not.
// - Another key going down while Alt is held (or any key without Alt) ends
//   the entry: what was typed is dropped and that key is read as usual. The
//   modifier and lock keys going down or repeating change nothing, but an
//   Alt key going down (not its repeat) starts a new entry.
//
// Contract with the key source: call KeyDown for every key that goes down
// or repeats (the typematic repeat of a digit enters it again, as on the
// PC), saying which of the two it is where the source can tell, before the
// key's pair is looked up; when it returns true the key is taken and
// delivers no pair. Call AltReleased when an Alt key comes up and
// no Alt key is held any more; a keystroke other than kNoKeystroke is then
// to be delivered. Reset when the keys held are forgotten (a console switch,
// a lost focus).
#ifndef ZORVIK_KEYBOARD_ALT_KEYPAD_H_
#define ZORVIK_KEYBOARD_ALT_KEYPAD_H_

#include <cstdint>

#include "keyboard/keyboard.h"
#include "keyboard/pc_keys.h"

namespace zorvik {

class AltKeypadEntry {
 public:
  // A key went down, or repeated (repeat), with these modifiers held
  // (state.alt true while either Alt is). True: it is a digit of the entry,
  // deliver nothing for it. An Alt key going down begins a new entry; its
  // repeat leaves the entry as it is.
  bool KeyDown(const PcKey& key, PcKeyState state, bool repeat);

  // Alt let go, no Alt key held any more: the character entered, with scan
  // code 0, or kNoKeystroke. The entry is over either way.
  Keystroke AltReleased();

  // Drops an entry under way.
  void Reset() {
    value_ = 0;
    digits_ = false;
  }

  // The keypad digit of a key, or -1 where it is none: 0 to 9 for the
  // Keypad keys but '.'.
  static int DigitOf(const PcKey& key);

 private:
  uint8_t value_ = 0;
  bool digits_ = false;
};

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_ALT_KEYPAD_H_
