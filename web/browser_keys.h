// A browser's key events as PC keystrokes: what the keyboard service would
// have delivered for the key the browser saw go down. Pure; no heap.
//
// A keydown event tells which key went down (KeyboardEvent.code: the key's
// position, named after what it types on a US keyboard: "KeyQ", "Numpad7",
// "Home"), what it types with the layout and modifiers in force
// (KeyboardEvent.key: "q", "a" on a French layout, "Home" for the keypad 7
// with Num Lock off) and the modifiers held. The position gives the PC key
// and so its make code (keyboard/pc_keys.h: "Numpad7" is 47h, "Home" E0h 47h,
// "NumpadEnter" E0h 1Ch); PcKeystroke gives the pair for the modifiers, with
// these exceptions where the layout decides:
// - A key of the main block that types a character of the PC character set
//   (code page 437) without Ctrl or Alt delivers that character with the
//   scan code of its position: "a" from the Q position of a French keyboard
//   is 61h/10h, "é" from its 2 is 82h/03h. Caps Lock is already in `key`.
//   A character outside the PC set ("ф") gives the pair of the US key at
//   that position instead, so every key of such a layout types something
//   the program reads; with AltGr ("€") it gives no keystroke.
// - Ctrl with a key that types a letter gives that letter's control code,
//   with the position's scan code; Ctrl with other keys, and Alt with any key,
//   give the position's pairs (Alt-Q for the key at Q's place, whatever it
//   types: the PC reports positions).
// - AltGr (the AltGraph state; Windows reports it with Ctrl and Alt held)
//   types the character `key` gives, as a layout's third level does.
// - Num Lock: a keypad digit key whose `key` is one character (a digit, the
//   layout's decimal separator) gives the Num Lock form, the character with
//   the key's scan code ("Keypad ," where the layout has a decimal comma);
//   one whose `key` names a cursor movement ("Home", "Clear") gives the
//   cursor form, whatever Shift and the lock state say, since `key` already
//   shows what the two did. Only when `key` says nothing ("Unidentified")
//   are Shift and num_lock combined as the PC does. Ctrl and Alt forms are
//   the same either way.
//
// The break (StopKeyOf, keyboard/pc_keys.h: Ctrl with the key that types C,
// or where it types no letter the C position, and Ctrl with Pause) is
// BrowserKeyAction::Stop; the page has no job control, so the suspend and
// the quit are the keystrokes they are.
//
// No keystroke (BrowserKeyAction::None), so the browser may act on the key
// itself: the modifiers and locks alone, Pause without Ctrl, the Windows and
// Menu keys, anything with Meta (the Windows or Command key) held, the forms
// the PC gives nothing for (Ctrl-1, Alt with the keypad's digits, Print
// Screen but with Ctrl), a dead key or an input method's key ("Dead",
// "Process": the composed text comes later as typed text), and keys the PC
// keyboard has no place for that type no character.
//
// Positions the PC table does not have (the Japanese keys "IntlRo" and
// "IntlYen") type their character without Ctrl or Alt; the 102nd key
// ("IntlBackslash", 56h) is the table's. Text typed
// without a key of its own (an on-screen keyboard, a composed character:
// an empty or unknown code) is read as the key that types it on the US
// keyboard ('<' as Shift-comma), as the named key when `key` names one of
// the PC keys ("Enter", "Backspace", "ArrowUp"), or as the PC character with
// scan code 0 when no US key types it.
#ifndef ZORVIK_WEB_BROWSER_KEYS_H_
#define ZORVIK_WEB_BROWSER_KEYS_H_

#include <cstdint>
#include <string_view>

#include "keyboard/alt_keypad.h"
#include "keyboard/keyboard.h"
#include "keyboard/pc_keys.h"

namespace zorvik {

// The fields of a keydown event the translation reads. `key` in UTF-8.
struct BrowserKeyEvent {
  std::string_view code;
  std::string_view key;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  bool alt_graph = false;  // getModifierState("AltGraph")
  bool caps_lock = false;  // getModifierState("CapsLock")
  bool num_lock = false;   // getModifierState("NumLock")
  bool repeat = false;     // KeyboardEvent.repeat: the key held down
};

enum class BrowserKeyAction : uint8_t {
  None,       // no keystroke: the browser may act on the key
  Keystroke,  // `pair` is what the keyboard service delivers
  Stop,       // `stop` is the break (the only one the page acts on)
  Taken,      // the program's key, delivering nothing yet (a digit of the Alt-keypad entry)
};

struct BrowserKey {
  BrowserKeyAction action = BrowserKeyAction::None;
  Keystroke pair{};
  StopKey stop = StopKey::None;  // with Stop
};

BrowserKey TranslateBrowserKey(const BrowserKeyEvent& event);

// The keys of one page, through the PC's Alt-keypad entry
// (keyboard/alt_keypad.h), which needs the keyup of Alt: a keypad digit key
// going down with Alt held (not Ctrl, not AltGr) is Taken, and the last Alt
// coming up (a keyup of AltLeft or AltRight with Alt no longer held)
// delivers the character entered, with scan code 0. Every other keydown is
// TranslateBrowserKey's and ends an entry under way, but for the modifier
// and lock keys and their repeats; text typed without a key (an empty
// code) ends it too. Constant-initialised, no heap.
class BrowserKeyboard {
 public:
  BrowserKey KeyDown(const BrowserKeyEvent& event);
  // The character entered, or None: every other keyup means nothing here.
  BrowserKey KeyUp(const BrowserKeyEvent& event);
  // The keys held are forgotten (the page lost the focus): no entry.
  void Forget() { entry_.Reset(); }

 private:
  AltKeypadEntry entry_;
};

// The PC key at the position `code` names, or nullptr for a position the PC
// keyboard does not have ("IntlRo", "NumpadEqual", "") or a code no
// browser sends.
const PcKey* PcKeyAt(std::string_view code);

// The PC character set's code for the single character `text` holds (UTF-8):
// 20h-7Eh for ASCII, 80h-FFh for the rest of code page 437
// (text/code_page_437.h); 0 when `text` is not one character or the character is
// not in the set.
uint8_t PcCharacterOf(std::string_view text);

}  // namespace zorvik

#endif  // ZORVIK_WEB_BROWSER_KEYS_H_
