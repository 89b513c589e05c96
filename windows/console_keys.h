// The Windows console's key records as PC keystrokes: what the keyboard
// service would have delivered for the key the console saw go down. Pure,
// and free of <windows.h> (the record's fields are copied into
// ConsoleKeyRecord, with the console's own flag values), so that it builds
// and is tested on every platform. No heap.
//
// A key record (KEY_EVENT_RECORD) carries the key's make code (the set-1
// scan code) with an "enhanced" flag for the keys the enhanced keyboard
// added or doubled (the E0h prefix: the grey cursor block, the keypad's
// Enter and /, the right Ctrl and Alt), the virtual key, the Shift, Ctrl,
// Alt and lock states, and the character the key typed on the user's
// layout (UTF-16). The make code and the flag give the PC key
// (keyboard/pc_keys.h); its pair for the modifiers is PcKeystroke's, with
// the rules a key source shares where it also knows what the layout typed:
// - A key of the main block that typed a character of the PC set (code
//   page 437) without Ctrl or Alt delivers that character with the key's
//   scan code: "é" from a French keyboard's 2 key is 82h/03h. A character
//   outside the PC set gives the US key's pair. Ctrl with a key whose
//   virtual key is a letter gives that letter's control code with the key's
//   scan code; Alt gives the key's Alt form (the PC reports positions).
// - AltGr, which the console reports as the right Alt with the left Ctrl,
//   types the character the record carries; one outside the PC set gives
//   nothing. With no character it is Alt.
// - A keypad digit key takes the form its virtual key shows: VK_NUMPAD0 to
//   VK_NUMPAD9 and VK_DECIMAL the Num Lock form (the record's character with
//   the key's scan code: a layout's decimal comma stays a comma), a cursor
//   key's (VK_HOME, VK_CLEAR for the centre key ...) the cursor form,
//   whatever Num Lock says. But Windows gives the cursor keys for Shift with
//   the keypad whether Num Lock is on or off, where the PC gives the digit
//   with Num Lock off: with Shift held, a cursor key's form is the PC's
//   combination of Shift and Num Lock. Ctrl and Alt forms are the key's own.
//
// The break (ConsoleKeyAction::Break): the virtual key VK_CANCEL, which the
// console gives Ctrl-Break (Wine with scan code 45h, Windows with E0h 46h:
// known by the virtual key, not the scan code), and Ctrl with the key whose
// virtual key is C, without Alt.
//
// No keystroke (ConsoleKeyAction::None): key-up records (but see
// ConsoleKeyboard for the Alt-keypad entry); the modifiers and
// locks alone (Num Lock by its virtual key, since Windows reports it with
// the scan code of Pause and the enhanced flag); Pause (VK_PAUSE), the
// Windows and Menu keys; the forms the PC gives nothing for (Ctrl-1, Alt
// with the keypad's digits, Print Screen but with Ctrl).
//
// The 102nd key (56h) is the table's, typing its layout's character ('<'
// on a German keyboard) with its own scan code. A record whose make code
// the PC table does not have (Japanese keys) types its character without
// Ctrl or Alt, with its own scan code. A record with no make code (text
// pasted or composed by an input method) is read as the US key that types
// its character ('<' as Shift-comma), or as the PC character with scan
// code 0 when no US key types it.
#ifndef ZORVIK_WINDOWS_CONSOLE_KEYS_H_
#define ZORVIK_WINDOWS_CONSOLE_KEYS_H_

#include <cstdint>

#include "keyboard/alt_keypad.h"
#include "keyboard/keyboard.h"
#include "shortstr/counted_string.h"

namespace zorvik {

// dwControlKeyState's bits, as <wincon.h> defines them.
inline constexpr uint32_t kRightAltPressed = 0x0001;
inline constexpr uint32_t kLeftAltPressed = 0x0002;
inline constexpr uint32_t kRightCtrlPressed = 0x0004;
inline constexpr uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr uint32_t kShiftPressed = 0x0010;
inline constexpr uint32_t kNumLockOn = 0x0020;
inline constexpr uint32_t kCapsLockOn = 0x0080;
inline constexpr uint32_t kEnhancedKey = 0x0100;

// The virtual keys the translation knows by name, as <winuser.h> has them.
inline constexpr uint16_t kVkCancel = 0x03;
inline constexpr uint16_t kVkClear = 0x0C;
inline constexpr uint16_t kVkPause = 0x13;
inline constexpr uint16_t kVkPrior = 0x21;  // Page Up
inline constexpr uint16_t kVkDelete = 0x2E;
inline constexpr uint16_t kVkNumpad0 = 0x60;
inline constexpr uint16_t kVkNumpad9 = 0x69;
inline constexpr uint16_t kVkDecimal = 0x6E;
inline constexpr uint16_t kVkNumLock = 0x90;

// The fields of a KEY_EVENT_RECORD the translation reads.
struct ConsoleKeyRecord {
  bool key_down = true;
  uint16_t virtual_key = 0;
  uint16_t scan_code = 0;      // wVirtualScanCode: the make code
  uint16_t character = 0;      // uChar.UnicodeChar
  uint32_t control_state = 0;  // dwControlKeyState
};

enum class ConsoleKeyAction : uint8_t {
  None,       // no keystroke
  Keystroke,  // `pair` is what the keyboard service delivers
  Break,      // Ctrl-C, Ctrl-Break
};

struct ConsoleKey {
  ConsoleKeyAction action = ConsoleKeyAction::None;
  Keystroke pair;
};

// The keystroke the record stands for, as above.
ConsoleKey TranslateConsoleKey(const ConsoleKeyRecord& record);

// The records of one console, down and up, through the PC's Alt-keypad
// entry (keyboard/alt_keypad.h): a keypad digit key going down with Alt held
// (not Ctrl, so not AltGr either) is taken, delivering nothing, and the last
// Alt key coming up delivers the character entered, with scan code 0 (Alt 6
// 5: 41h/00h). The console repeats the key-down record of a key held down,
// Alt's too: an Alt key going down while it is held already is such a
// repeat and starts no new entry. Every other key-down is
// TranslateConsoleKey's, and ends an entry under way but for the modifier
// and lock keys; a record without a key of the PC table (pasted text) ends
// it too. Key-up records deliver nothing else. No heap.
class ConsoleKeyboard {
 public:
  ConsoleKey Translate(const ConsoleKeyRecord& record);

  // The keys held are forgotten (the console's input was flushed): no entry.
  void Forget() {
    entry_.Reset();
    left_alt_ = right_alt_ = false;
  }

 private:
  AltKeypadEntry entry_;
  bool left_alt_ = false;  // the Alt keys held, as their records said
  bool right_alt_ = false;
};

// What the key inspector shows of a record in its first field: "vk 70 sc
// 3B", the virtual key and the scan code in hex, with " E0" after them for
// an enhanced key ("vk 2E sc 53 E0"). Appended to field.
void DescribeConsoleKey(const ConsoleKeyRecord& record, CountedString& field);

}  // namespace zorvik

#endif  // ZORVIK_WINDOWS_CONSOLE_KEYS_H_
