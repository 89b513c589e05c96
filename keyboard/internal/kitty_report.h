// The kitty keyboard protocol's full key report as PC keystrokes: what a
// terminal sends for every key once it reports all keys as escape codes,
// with the key's place on the US keyboard and the text it types,
//   CSI code[:shifted[:base]] ; modifiers[:event] ; text u
// turned into the pair the PC would deliver for that key, as the Linux
// console's scan codes and a browser's key events are. Internal to the
// keyboard module (the decoder reads the sequence, decoder.cpp; its tests
// and the fuzzer include this). Pure, no heap.
//
// - The PC key comes from the key's identity: the base layout key (the key
//   at that place on a US keyboard) where the terminal gives it, else the
//   code itself. A printable code is the main-block key that types it, with
//   Shift implied where only its Shift form does ('#' is Shift with the 3
//   key, as a terminal whose keyboard has '#' on a key of its own reports
//   it). The functional codes are the keys the PC has of them: Escape 27,
//   Enter 13, Tab 9, Backspace 127, the keypad (kKittyKeypad), the locks,
//   Print Screen, Pause, Menu and the modifier keys; the keypad's '=' is
//   the main '=' key and its separator the keypad '.' key, as the decoder
//   reads them in the other forms.
// - The modifiers (Meta as Alt; Super and Hyper left out: the bits of
//   keyboard/internal/csi_parser.h) and the locks go through
//   PcKeystroke, so Alt wins over Ctrl and Ctrl over Shift, as on the PC.
// - The character comes from the text where there is one, so other
//   keyboard layouts type their own characters: a key of the main block
//   that types a character of the PC character set (code page 437) without
//   Ctrl or Alt delivers that character with the scan code of its place
//   ('a' from the Q place of a French keyboard 61h/10h, 'é' from its 2
//   82h/03h). Text outside the set, or none (a terminal that does not send
//   it), gives the US key's pair of that place. Ctrl with a key that types
//   a letter gives that letter's control code with the place's scan code;
//   Alt gives the place's pair.
// - The keypad's digit keys: the code tells which of its two forms the key
//   has (KP_7 or KP_HOME: what Num Lock and Shift made of it, which the
//   terminal already applied and the lock bit, where it comes, agrees
//   with); the digit form types the text where there is one (a layout's
//   decimal comma), else the digit. Ctrl and Alt forms are the same either
//   way.
// - The break, the suspend and the quit (StopKeyOf, keyboard/pc_keys.h)
//   are Stop reports: the terminal sends these keys instead of the bytes
//   that raise the signals.
// - No keystroke: the modifier and lock keys alone, keys the PC does not
//   have (F13 and up, the media keys), the forms the PC delivers nothing for
//   (Ctrl-1), and a release event. Text with no key of its own (code 0, or
//   a character no US key types and no base layout key) is the US key that
//   types it, or the PC character with scan code 0, without Ctrl or Alt.
#ifndef ZORVIK_KEYBOARD_INTERNAL_KITTY_REPORT_H_
#define ZORVIK_KEYBOARD_INTERNAL_KITTY_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "keyboard/decoder.h"
#include "keyboard/pc_keys.h"

namespace zorvik {

// The event types of a report (flag 2, report event types; a press where
// the terminal sends none).
inline constexpr uint32_t kKittyPress = 1;
inline constexpr uint32_t kKittyRepeat = 2;
inline constexpr uint32_t kKittyRelease = 3;

// The protocol's keypad, codes from kKittyKeypadFirst on in this order:
// KP_0 to KP_9, KP_DECIMAL, KP_DIVIDE, KP_MULTIPLY, KP_SUBTRACT, KP_ADD,
// KP_ENTER, KP_EQUAL, KP_SEPARATOR (the digit forms and the operators),
// then KP_LEFT, KP_RIGHT, KP_UP, KP_DOWN, KP_PAGE_UP, KP_PAGE_DOWN,
// KP_HOME, KP_END, KP_INSERT, KP_DELETE and KP_BEGIN (the cursor forms),
// each as the PC key it is and the form it took. KP_EQUAL is the main '='
// key (the PC keypad has none), KP_SEPARATOR the keypad '.' key typing the
// layout's separator.
struct KittyKeypadKey {
  uint8_t make_code;
  uint8_t prefix;
  KeypadForm form;
};

inline constexpr uint32_t kKittyKeypadFirst = 57399;
inline constexpr KittyKeypadKey kKittyKeypad[] = {
    {0x52, kPrefixNone, KeypadForm::Digit},    // 57399 KP_0
    {0x4F, kPrefixNone, KeypadForm::Digit},    // 57400 KP_1
    {0x50, kPrefixNone, KeypadForm::Digit},    // 57401 KP_2
    {0x51, kPrefixNone, KeypadForm::Digit},    // 57402 KP_3
    {0x4B, kPrefixNone, KeypadForm::Digit},    // 57403 KP_4
    {0x4C, kPrefixNone, KeypadForm::Digit},    // 57404 KP_5
    {0x4D, kPrefixNone, KeypadForm::Digit},    // 57405 KP_6
    {0x47, kPrefixNone, KeypadForm::Digit},    // 57406 KP_7
    {0x48, kPrefixNone, KeypadForm::Digit},    // 57407 KP_8
    {0x49, kPrefixNone, KeypadForm::Digit},    // 57408 KP_9
    {0x53, kPrefixNone, KeypadForm::Digit},    // 57409 KP_DECIMAL
    {0x35, kPrefixE0, KeypadForm::Unknown},    // 57410 KP_DIVIDE
    {0x37, kPrefixNone, KeypadForm::Unknown},  // 57411 KP_MULTIPLY
    {0x4A, kPrefixNone, KeypadForm::Unknown},  // 57412 KP_SUBTRACT
    {0x4E, kPrefixNone, KeypadForm::Unknown},  // 57413 KP_ADD
    {0x1C, kPrefixE0, KeypadForm::Unknown},    // 57414 KP_ENTER
    {0x0D, kPrefixNone, KeypadForm::Unknown},  // 57415 KP_EQUAL
    {0x53, kPrefixNone, KeypadForm::Digit},    // 57416 KP_SEPARATOR
    {0x4B, kPrefixNone, KeypadForm::Cursor},   // 57417 KP_LEFT
    {0x4D, kPrefixNone, KeypadForm::Cursor},   // 57418 KP_RIGHT
    {0x48, kPrefixNone, KeypadForm::Cursor},   // 57419 KP_UP
    {0x50, kPrefixNone, KeypadForm::Cursor},   // 57420 KP_DOWN
    {0x49, kPrefixNone, KeypadForm::Cursor},   // 57421 KP_PAGE_UP
    {0x51, kPrefixNone, KeypadForm::Cursor},   // 57422 KP_PAGE_DOWN
    {0x47, kPrefixNone, KeypadForm::Cursor},   // 57423 KP_HOME
    {0x4F, kPrefixNone, KeypadForm::Cursor},   // 57424 KP_END
    {0x52, kPrefixNone, KeypadForm::Cursor},   // 57425 KP_INSERT
    {0x53, kPrefixNone, KeypadForm::Cursor},   // 57426 KP_DELETE
    {0x4C, kPrefixNone, KeypadForm::Cursor},   // 57427 KP_BEGIN
};
inline constexpr size_t kKittyKeypadSize = std::size(kKittyKeypad);
// KP_BEGIN, the last: the keypad centre, which kitty also sends as CSI E.
inline constexpr uint32_t kKittyKeypadBegin = kKittyKeypadFirst + kKittyKeypadSize - 1;

// The keypad key of a code, or nullptr for a code that is none.
constexpr const KittyKeypadKey* FindKittyKeypad(uint32_t code) {
  return code >= kKittyKeypadFirst && code - kKittyKeypadFirst < kKittyKeypadSize
             ? &kKittyKeypad[code - kKittyKeypadFirst]
             : nullptr;
}

// One key report's fields, as the sequence carries them.
struct KittyKeyReport {
  uint32_t code = 0;  // the key's code: its unshifted character or a functional key's number
  uint32_t base = 0;  // the base layout key, 0 where not given
  uint32_t mods = 0;  // the modifier bits: the modifiers parameter less 1
  uint32_t text = 0;  // the one code point the key types, 0 for none (or several)
  uint32_t event = kKittyPress;
};

// The keystroke or report of one key report (kind Key or Report), or
// nothing (kind None). The event type is not looked at: the caller reads a
// release as no key.
DecodedInput KittyKeyInput(const KittyKeyReport& report);

// The PC key a report is of (nullptr for a key the PC does not have, or
// text with no key) and the modifiers and locks it gives, Shift implied
// where only the key's Shift form types the code.
struct KittyKeyPlace {
  const PcKey* key = nullptr;
  PcKeyState state;
};
KittyKeyPlace KittyKeyPlaceOf(const KittyKeyReport& report);

// Whether the code is one of the modifier keys the protocol reports
// (Shift to Meta, left and right, and the ISO level shifts).
constexpr bool IsKittyModifierCode(uint32_t code) { return code >= 57441 && code <= 57454; }

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_INTERNAL_KITTY_REPORT_H_
