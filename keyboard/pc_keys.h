// The PC keyboard: every key of the 102-key keyboard once (the US 101 keys
// and the one between the left Shift and Z that other countries' keyboards
// add), with the keystroke pairs the PC keyboard service reports for it.
// Pure data and a few lookups; no heap, everything constexpr.
//
// Each key is named by its make code (the set-1 scan code the keyboard
// sends when the key goes down) and its prefix: 00h for the keys of the
// original keyboard, E0h for the keys the enhanced keyboard added or
// doubled (the grey cursor block, the keypad's Enter and /, the right Ctrl
// and Alt, Print Screen), E1h for Pause. The scan code in a pair is the
// make code but for F11 and F12 (85h and 86h, and their own codes with
// the modifiers) and the keypad's Enter and / (E0h). Its four pairs are what the
// enhanced read (function 10h) delivers for the key pressed alone and with
// Shift, Ctrl or Alt, kNoKeystroke where the PC delivers nothing (Ctrl-1,
// Alt with the keypad's digit keys and its '.': the digits are the
// Alt-keypad character entry, keyboard/alt_keypad.h, which a key source
// that sees Alt let go runs beside this table). Where several
// modifiers are held Alt wins over Ctrl and Ctrl over Shift. Caps Lock
// turns the Shift form of a letter on and off; Num Lock does the same for
// the keypad keys (kind Keypad), whose plain form is the cursor key and
// whose Shift form the digit.
//
// Two keystrokes come from no key of their own: Ctrl-Break (character 0,
// scan code 0: the Pause key with Ctrl, which a key source reports as the
// break) and SysRq (the Print Screen key with Alt, which the PC keeps for
// itself). Keys that change state (Shift, Ctrl, Alt, the locks) and the
// keys the PC does not read (Pause, the Windows and Menu keys) are listed
// with no pairs, so that a source that sees every key (the Linux console's
// raw keyboard, a browser) can tell them from keys it does not know.
//
// What derives from this table: the terminal decoder's keystrokes for the
// keys it knows and the scan code it gives each byte, the names of the
// pairs (key_names.h), and the translations of the key sources that know
// which key was pressed. Those that also know what the key typed on the
// user's layout (the kitty protocol's full report, a browser) share the
// rules at the end, which let the layout decide the character.
#ifndef ZORVIK_KEYBOARD_PC_KEYS_H_
#define ZORVIK_KEYBOARD_PC_KEYS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "keyboard/keyboard.h"

namespace zorvik {

// A form the PC delivers nothing for. No key form is the break's pair.
inline constexpr Keystroke kNoKeystroke{0, 0};

enum class PcKeyKind : uint8_t {
  Character,       // types a printable character: letters, digits, punctuation, Space
  Named,           // Escape, Backspace, Tab, Enter, F1 to F12
  Grey,            // the grey cursor block
  Keypad,          // the keypad's digit keys and '.': a cursor key, or the digit (Num Lock)
  KeypadOperator,  // the keypad's / * - + and Enter
  PrintScreen,     // Print Screen: Ctrl-PrtSc only; with Alt it is SysRq
  Shift,
  Ctrl,
  Alt,
  CapsLock,
  NumLock,
  ScrollLock,
  Unread,  // Pause, the Windows and Menu keys: no pair
};

inline constexpr uint8_t kPrefixNone = 0x00;
inline constexpr uint8_t kPrefixE0 = 0xE0;
inline constexpr uint8_t kPrefixE1 = 0xE1;

struct PcKey {
  uint8_t make_code;
  uint8_t prefix;  // kPrefixNone, kPrefixE0 or kPrefixE1
  PcKeyKind kind;
  // The key's legend: the character a Character key types unshifted, the
  // cursor key's name for the grey block and the keypad ("Home", "Centre"
  // for the keypad 5), the operator for the keypad's operators.
  const char* name;
  Keystroke plain, shift, ctrl, alt;
};

namespace pc_keys_detail {
constexpr Keystroke K(uint8_t character, uint8_t scan_code) { return {character, scan_code}; }
constexpr Keystroke A(uint8_t scan_code) { return {0x00, scan_code}; }  // no character
constexpr Keystroke G(uint8_t scan_code) { return {0xE0, scan_code}; }  // a grey key
constexpr Keystroke N = kNoKeystroke;

constexpr PcKey Letter(uint8_t scan, const char* lower) {
  const auto c = static_cast<uint8_t>(lower[0]);
  return {scan,
          kPrefixNone,
          PcKeyKind::Character,
          lower,
          K(c, scan),
          K(static_cast<uint8_t>(c - 0x20), scan),
          K(c & 0x1F, scan),
          A(scan)};
}
constexpr PcKey Function(uint8_t make, const char* name, uint8_t plain, uint8_t shift, uint8_t ctrl,
                         uint8_t alt) {
  return {make, kPrefixNone, PcKeyKind::Named, name, A(plain), A(shift), A(ctrl), A(alt)};
}
constexpr PcKey Grey(uint8_t scan, const char* name, uint8_t ctrl, uint8_t alt) {
  return {scan, kPrefixE0, PcKeyKind::Grey, name, G(scan), G(scan), G(ctrl), A(alt)};
}
// The keypad's cursor keys share their Ctrl forms with the grey block (the
// enhanced read tells the two apart by E0h in the plain form only). With
// Alt they deliver nothing: the digits enter a character instead
// (keyboard/alt_keypad.h), and the '.' is no key with Alt.
constexpr PcKey Keypad(uint8_t scan, const char* name, char digit, uint8_t ctrl) {
  return {scan,
          kPrefixNone,
          PcKeyKind::Keypad,
          name,
          A(scan),
          K(static_cast<uint8_t>(digit), scan),
          A(ctrl),
          N};
}
constexpr PcKey State(uint8_t scan, uint8_t prefix, PcKeyKind kind, const char* name) {
  return {scan, prefix, kind, name, N, N, N, N};
}
}  // namespace pc_keys_detail

// In the order of the scan codes, prefixed keys after the others.
// clang-format off
inline constexpr auto kPcKeys = [] {
  using namespace pc_keys_detail;
  using Kind = PcKeyKind;
  constexpr uint8_t X = kPrefixNone;
  return std::to_array<PcKey>({
      {0x01, X, Kind::Named, "Escape", K(0x1B, 0x01), K(0x1B, 0x01), K(0x1B, 0x01), A(0x01)},
      {0x02, X, Kind::Character, "1", K('1', 0x02), K('!', 0x02), N, A(0x78)},
      {0x03, X, Kind::Character, "2", K('2', 0x03), K('@', 0x03), K(0x00, 0x03), A(0x79)},
      {0x04, X, Kind::Character, "3", K('3', 0x04), K('#', 0x04), N, A(0x7A)},
      {0x05, X, Kind::Character, "4", K('4', 0x05), K('$', 0x05), N, A(0x7B)},
      {0x06, X, Kind::Character, "5", K('5', 0x06), K('%', 0x06), N, A(0x7C)},
      {0x07, X, Kind::Character, "6", K('6', 0x07), K('^', 0x07), K(0x1E, 0x07), A(0x7D)},
      {0x08, X, Kind::Character, "7", K('7', 0x08), K('&', 0x08), N, A(0x7E)},
      {0x09, X, Kind::Character, "8", K('8', 0x09), K('*', 0x09), N, A(0x7F)},
      {0x0A, X, Kind::Character, "9", K('9', 0x0A), K('(', 0x0A), N, A(0x80)},
      {0x0B, X, Kind::Character, "0", K('0', 0x0B), K(')', 0x0B), N, A(0x81)},
      {0x0C, X, Kind::Character, "-", K('-', 0x0C), K('_', 0x0C), K(0x1F, 0x0C), A(0x82)},
      {0x0D, X, Kind::Character, "=", K('=', 0x0D), K('+', 0x0D), N, A(0x83)},
      {0x0E, X, Kind::Named, "Backspace", K(0x08, 0x0E), K(0x08, 0x0E), K(0x7F, 0x0E), A(0x0E)},
      {0x0F, X, Kind::Named, "Tab", K(0x09, 0x0F), A(0x0F), A(0x94), A(0xA5)},
      Letter(0x10, "q"), Letter(0x11, "w"), Letter(0x12, "e"), Letter(0x13, "r"),
      Letter(0x14, "t"), Letter(0x15, "y"), Letter(0x16, "u"), Letter(0x17, "i"),
      Letter(0x18, "o"), Letter(0x19, "p"),
      {0x1A, X, Kind::Character, "[", K('[', 0x1A), K('{', 0x1A), K(0x1B, 0x1A), A(0x1A)},
      {0x1B, X, Kind::Character, "]", K(']', 0x1B), K('}', 0x1B), K(0x1D, 0x1B), A(0x1B)},
      {0x1C, X, Kind::Named, "Enter", K(0x0D, 0x1C), K(0x0D, 0x1C), K(0x0A, 0x1C), A(0x1C)},
      State(0x1D, X, Kind::Ctrl, "Left Ctrl"),
      Letter(0x1E, "a"), Letter(0x1F, "s"), Letter(0x20, "d"), Letter(0x21, "f"),
      Letter(0x22, "g"), Letter(0x23, "h"), Letter(0x24, "j"), Letter(0x25, "k"),
      Letter(0x26, "l"),
      {0x27, X, Kind::Character, ";", K(';', 0x27), K(':', 0x27), N, A(0x27)},
      {0x28, X, Kind::Character, "'", K('\'', 0x28), K('"', 0x28), N, A(0x28)},
      {0x29, X, Kind::Character, "`", K('`', 0x29), K('~', 0x29), N, A(0x29)},
      State(0x2A, X, Kind::Shift, "Left Shift"),
      {0x2B, X, Kind::Character, "\\", K('\\', 0x2B), K('|', 0x2B), K(0x1C, 0x2B), A(0x2B)},
      Letter(0x2C, "z"), Letter(0x2D, "x"), Letter(0x2E, "c"), Letter(0x2F, "v"),
      Letter(0x30, "b"), Letter(0x31, "n"), Letter(0x32, "m"),
      {0x33, X, Kind::Character, ",", K(',', 0x33), K('<', 0x33), N, A(0x33)},
      {0x34, X, Kind::Character, ".", K('.', 0x34), K('>', 0x34), N, A(0x34)},
      {0x35, X, Kind::Character, "/", K('/', 0x35), K('?', 0x35), N, A(0x35)},
      State(0x36, X, Kind::Shift, "Right Shift"),
      {0x37, X, Kind::KeypadOperator, "*", K('*', 0x37), K('*', 0x37), A(0x96), A(0x37)},
      State(0x38, X, Kind::Alt, "Left Alt"),
      // The space bar keeps its character with every modifier.
      {0x39, X, Kind::Character, " ", K(' ', 0x39), K(' ', 0x39), K(' ', 0x39), K(' ', 0x39)},
      State(0x3A, X, Kind::CapsLock, "Caps Lock"),
      Function(0x3B, "F1", 0x3B, 0x54, 0x5E, 0x68), Function(0x3C, "F2", 0x3C, 0x55, 0x5F, 0x69),
      Function(0x3D, "F3", 0x3D, 0x56, 0x60, 0x6A), Function(0x3E, "F4", 0x3E, 0x57, 0x61, 0x6B),
      Function(0x3F, "F5", 0x3F, 0x58, 0x62, 0x6C), Function(0x40, "F6", 0x40, 0x59, 0x63, 0x6D),
      Function(0x41, "F7", 0x41, 0x5A, 0x64, 0x6E), Function(0x42, "F8", 0x42, 0x5B, 0x65, 0x6F),
      Function(0x43, "F9", 0x43, 0x5C, 0x66, 0x70), Function(0x44, "F10", 0x44, 0x5D, 0x67, 0x71),
      State(0x45, X, Kind::NumLock, "Num Lock"),
      State(0x46, X, Kind::ScrollLock, "Scroll Lock"),
      Keypad(0x47, "Home", '7', 0x77),
      Keypad(0x48, "Up", '8', 0x8D),
      Keypad(0x49, "Page Up", '9', 0x84),
      {0x4A, X, Kind::KeypadOperator, "-", K('-', 0x4A), K('-', 0x4A), A(0x8E), A(0x4A)},
      Keypad(0x4B, "Left", '4', 0x73),
      Keypad(0x4C, "Centre", '5', 0x8F),
      Keypad(0x4D, "Right", '6', 0x74),
      {0x4E, X, Kind::KeypadOperator, "+", K('+', 0x4E), K('+', 0x4E), A(0x90), A(0x4E)},
      Keypad(0x4F, "End", '1', 0x75),
      Keypad(0x50, "Down", '2', 0x91),
      Keypad(0x51, "Page Down", '3', 0x76),
      Keypad(0x52, "Insert", '0', 0x92),
      Keypad(0x53, "Delete", '.', 0x93),
      // The 102nd key, between the left Shift and Z on the keyboards of
      // other countries: \ and | on the US layout, nothing with Ctrl or Alt.
      {0x56, X, Kind::Character, "\\", K('\\', 0x56), K('|', 0x56), N, N},
      Function(0x57, "F11", 0x85, 0x87, 0x89, 0x8B),
      Function(0x58, "F12", 0x86, 0x88, 0x8A, 0x8C),
      // The keys the enhanced keyboard added, E0h before their codes. The
      // keypad Enter and / come with scan code E0h, which tells them from
      // the main Enter and /.
      {0x1C, kPrefixE0, Kind::KeypadOperator, "Enter", K(0x0D, 0xE0), K(0x0D, 0xE0), K(0x0A, 0xE0), A(0xA6)},
      State(0x1D, kPrefixE0, Kind::Ctrl, "Right Ctrl"),
      {0x35, kPrefixE0, Kind::KeypadOperator, "/", K('/', 0xE0), K('/', 0xE0), A(0x95), A(0xA4)},
      {0x37, kPrefixE0, Kind::PrintScreen, "PrtSc", N, N, A(0x72), N},
      State(0x38, kPrefixE0, Kind::Alt, "Right Alt"),
      Grey(0x47, "Home", 0x77, 0x97),
      Grey(0x48, "Up", 0x8D, 0x98),
      Grey(0x49, "Page Up", 0x84, 0x99),
      Grey(0x4B, "Left", 0x73, 0x9B),
      Grey(0x4D, "Right", 0x74, 0x9D),
      Grey(0x4F, "End", 0x75, 0x9F),
      Grey(0x50, "Down", 0x91, 0xA0),
      Grey(0x51, "Page Down", 0x76, 0xA1),
      Grey(0x52, "Insert", 0x92, 0xA2),
      Grey(0x53, "Delete", 0x93, 0xA3),
      State(0x5B, kPrefixE0, Kind::Unread, "Left Windows"),
      State(0x5C, kPrefixE0, Kind::Unread, "Right Windows"),
      State(0x5D, kPrefixE0, Kind::Unread, "Menu"),
      // Pause: E1h 1Dh 45h, and its break codes, with no break of its own.
      State(0x45, kPrefixE1, Kind::Unread, "Pause"),
  });
}();
// clang-format on

// The key with this scan code and prefix, or nullptr.
constexpr const PcKey* FindPcKey(uint8_t make_code, uint8_t prefix = kPrefixNone) {
  for (const PcKey& key : kPcKeys) {
    if (key.make_code == make_code && key.prefix == prefix) {
      return &key;
    }
  }
  return nullptr;
}

// Whether the table has a key with this scan code and prefix. Usable in a
// static_assert in every build, where a comparison of FindPcKey's pointer
// with nullptr is not (GCC with the sanitizers).
constexpr bool IsPcKey(uint8_t make_code, uint8_t prefix = kPrefixNone) {
  for (const PcKey& key : kPcKeys) {
    if (key.make_code == make_code && key.prefix == prefix) {
      return true;
    }
  }
  return false;
}

// The key of the main block that types a character on the US keyboard, and
// whether it takes Shift to: '3' for '3', '3' with Shift for '#'.
struct TypingKey {
  const PcKey* key = nullptr;  // nullptr: no key types the character
  bool shift = false;
};

constexpr TypingKey FindTypingKey(uint8_t character) {
  for (const PcKey& key : kPcKeys) {
    if (key.kind == PcKeyKind::Character && key.plain.character == character) {
      return {&key, false};
    }
  }
  for (const PcKey& key : kPcKeys) {
    if (key.kind == PcKeyKind::Character && key.shift.character == character) {
      return {&key, true};
    }
  }
  return {};
}

// The kinds of the keys that change state (the modifiers and the locks).
constexpr bool IsModifierOrLock(PcKeyKind kind) {
  return kind == PcKeyKind::Shift || kind == PcKeyKind::Ctrl || kind == PcKeyKind::Alt ||
         kind == PcKeyKind::CapsLock || kind == PcKeyKind::NumLock || kind == PcKeyKind::ScrollLock;
}

// Whether keys of this kind have pairs at all: not the modifiers and locks,
// nor the keys the PC does not read.
constexpr bool HasPairs(PcKeyKind kind) {
  return !IsModifierOrLock(kind) && kind != PcKeyKind::Unread;
}

// The modifiers and locks in force as a key goes down.
struct PcKeyState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// The pair the PC delivers for key in that state, as above: Alt's form if
// Alt is held, else Ctrl's, else the Shift form or the plain one, Caps Lock
// and Num Lock turning Shift around for letters and keypad keys.
// kNoKeystroke where the PC delivers nothing.
constexpr Keystroke PcKeystroke(const PcKey& key, PcKeyState state) {
  if (state.alt) {
    return key.alt;
  }
  if (state.ctrl) {
    return key.ctrl;
  }
  bool shifted = state.shift;
  if (state.caps_lock && key.kind == PcKeyKind::Character && key.plain.character >= 'a' &&
      key.plain.character <= 'z') {
    shifted = !shifted;
  }
  if (state.num_lock && key.kind == PcKeyKind::Keypad) {
    shifted = !shifted;
  }
  return shifted ? key.shift : key.plain;
}

// A character typed with no PC key of its own: the character with the scan
// code of the US key that types it (0 where none does); kNoKeystroke for
// character 0 (nothing the PC can show was typed).
constexpr Keystroke TypedKeystroke(uint8_t character) {
  if (character == 0) {
    return kNoKeystroke;
  }
  const TypingKey typing = FindTypingKey(character);
  return {character, typing.key != nullptr ? typing.key->make_code : uint8_t{0}};
}

// A Character key that typed `typed` (code page 437, 0 for nothing the PC
// can show) on the user's layout, where it is the letter `letter` (lower
// case, 0 for none): Alt's form, as the PC reports positions; with Ctrl the
// letter's control code, or the key's Ctrl form; else the character typed,
// with the key's scan code; else the US key's pair.
constexpr Keystroke CharacterKeystroke(const PcKey& key, PcKeyState state, uint8_t letter,
                                       uint8_t typed) {
  if (state.alt) {
    return key.alt;
  }
  if (state.ctrl) {
    return letter != 0 ? Keystroke{static_cast<uint8_t>(letter & 0x1F), key.make_code} : key.ctrl;
  }
  if (typed != 0) {
    return {typed, key.make_code};
  }
  return PcKeystroke(key, state);
}

// What a key source tells of the form a keypad digit key took: the digit
// (or the layout's separator), the cursor movement, or nothing.
enum class KeypadForm : uint8_t { Unknown, Digit, Cursor };

// A Keypad key in that form, having typed `typed` (code page 437, 0 for
// nothing the PC can show) where it took the digit form: Ctrl and Alt give
// the key's forms; the digit form the character typed with the key's scan
// code, or the US digit; the cursor form the cursor key, whatever Shift and
// Num Lock say (the form shows what they did); an unknown form combines
// Shift and Num Lock as the PC does.
constexpr Keystroke KeypadKeystroke(const PcKey& key, PcKeyState state, KeypadForm form,
                                    uint8_t typed) {
  if (state.ctrl || state.alt) {
    return PcKeystroke(key, state);
  }
  switch (form) {
    case KeypadForm::Digit:
      return typed != 0 ? Keystroke{typed, key.make_code} : key.shift;
    case KeypadForm::Cursor:
      return key.plain;
    case KeypadForm::Unknown:
      break;
  }
  return PcKeystroke(key, state);
}

// What the key typed on the user's layout, for the sources that know it
// (the kitty protocol's full report, a browser): the letter the layout puts
// on the key (lower case, 0 for none), the character typed (code page 437,
// 0 for nothing the PC can show) and, for a keypad digit key, its form.
struct LayoutTyping {
  uint8_t letter = 0;
  uint8_t typed = 0;
  KeypadForm form = KeypadForm::Unknown;
};

// The pair of key in that state on the user's layout: CharacterKeystroke
// for a Character key, KeypadKeystroke for a Keypad key, PcKeystroke for
// the others (kNoKeystroke for a key with no pairs).
constexpr Keystroke LayoutKeystroke(const PcKey& key, PcKeyState state, LayoutTyping typing) {
  switch (key.kind) {
    case PcKeyKind::Character:
      return CharacterKeystroke(key, state, typing.letter, typing.typed);
    case PcKeyKind::Keypad:
      return KeypadKeystroke(key, state, typing.form, typing.typed);
    default:
      return PcKeystroke(key, state);
  }
}

// The break, the suspend and the quit: the keys that stop the program
// instead of typing. Each platform acts on them in its own way (a Unix
// terminal as the signals its line discipline raises for the bytes 03h,
// 1Ah and 1Ch; a platform with no job control reads the suspend and the
// quit as the keystrokes they are).
enum class StopKey : uint8_t { None, Break, Suspend, Quit };

// The one rule for them, for every key source that knows the key: the
// Pause key with Ctrl held is the break (the PC's Ctrl-Break, which its
// keyboard sends whatever else is held); with Ctrl held and not Alt, a key
// of the main block whose pair in that state is the control code
// 03h, 1Ah or 1Ch (Ctrl-C, Ctrl-Z, Ctrl-\ where the layout puts those
// letters, Shift allowed) is the break, the suspend or the quit. pair is
// what the key gives in that state (PcKeystroke or LayoutKeystroke).
constexpr StopKey StopKeyOf(const PcKey& key, PcKeyState state, Keystroke pair) {
  if (key.prefix == kPrefixE1) {
    return state.ctrl ? StopKey::Break : StopKey::None;
  }
  if (!state.ctrl || state.alt) {
    return StopKey::None;
  }
  if (key.kind != PcKeyKind::Character) {
    return StopKey::None;
  }
  switch (pair.character) {
    case 0x03:
      return StopKey::Break;
    case 0x1A:
      return StopKey::Suspend;
    case 0x1C:
      return StopKey::Quit;
    default:
      return StopKey::None;
  }
}

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_PC_KEYS_H_
