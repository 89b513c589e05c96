// The kitty protocol's full key report: the functional codes' keys, then
// the rules of kitty_report.h on top of PcKeystroke.
#include "keyboard/internal/kitty_report.h"

#include <cstdint>

#include "keyboard/pc_keys.h"
#include "text/code_page_437.h"

namespace zorvik {
namespace {

// The modifier bits of the report (the parameter less 1).
constexpr uint32_t kShiftBit = 1;
constexpr uint32_t kAltBit = 2;
constexpr uint32_t kCtrlBit = 4;
constexpr uint32_t kMetaBit = 32;
constexpr uint32_t kCapsLockBit = 64;
constexpr uint32_t kNumLockBit = 128;

// A functional code and the PC key it is.
struct FunctionalKey {
  uint32_t code;
  uint8_t make_code;
  uint8_t prefix;
  KeypadForm form = KeypadForm::Unknown;
};

constexpr FunctionalKey kFunctionalKeys[] = {
    {27, 0x01, kPrefixNone},     // Escape
    {13, 0x1C, kPrefixNone},     // Enter
    {9, 0x0F, kPrefixNone},      // Tab
    {127, 0x0E, kPrefixNone},    // Backspace
    {57358, 0x3A, kPrefixNone},  // Caps Lock
    {57359, 0x46, kPrefixNone},  // Scroll Lock
    {57360, 0x45, kPrefixNone},  // Num Lock
    {57361, 0x37, kPrefixE0},    // Print Screen
    {57362, 0x45, kPrefixE1},    // Pause
    {57363, 0x5D, kPrefixE0},    // Menu
    // The keypad: KP_0 to KP_9 and KP_DECIMAL, its operators, KP_EQUAL (the
    // main '=': the PC keypad has none) and KP_SEPARATOR (the '.' key
    // typing the layout's separator), then the cursor forms and KP_BEGIN.
    {57399, 0x52, kPrefixNone, KeypadForm::Digit},
    {57400, 0x4F, kPrefixNone, KeypadForm::Digit},
    {57401, 0x50, kPrefixNone, KeypadForm::Digit},
    {57402, 0x51, kPrefixNone, KeypadForm::Digit},
    {57403, 0x4B, kPrefixNone, KeypadForm::Digit},
    {57404, 0x4C, kPrefixNone, KeypadForm::Digit},
    {57405, 0x4D, kPrefixNone, KeypadForm::Digit},
    {57406, 0x47, kPrefixNone, KeypadForm::Digit},
    {57407, 0x48, kPrefixNone, KeypadForm::Digit},
    {57408, 0x49, kPrefixNone, KeypadForm::Digit},
    {57409, 0x53, kPrefixNone, KeypadForm::Digit},
    {57410, 0x35, kPrefixE0},
    {57411, 0x37, kPrefixNone},
    {57412, 0x4A, kPrefixNone},
    {57413, 0x4E, kPrefixNone},
    {57414, 0x1C, kPrefixE0},
    {57415, 0x0D, kPrefixNone},
    {57416, 0x53, kPrefixNone, KeypadForm::Digit},
    {57417, 0x4B, kPrefixNone, KeypadForm::Cursor},
    {57418, 0x4D, kPrefixNone, KeypadForm::Cursor},
    {57419, 0x48, kPrefixNone, KeypadForm::Cursor},
    {57420, 0x50, kPrefixNone, KeypadForm::Cursor},
    {57421, 0x49, kPrefixNone, KeypadForm::Cursor},
    {57422, 0x51, kPrefixNone, KeypadForm::Cursor},
    {57423, 0x47, kPrefixNone, KeypadForm::Cursor},
    {57424, 0x4F, kPrefixNone, KeypadForm::Cursor},
    {57425, 0x52, kPrefixNone, KeypadForm::Cursor},
    {57426, 0x53, kPrefixNone, KeypadForm::Cursor},
    {57427, 0x4C, kPrefixNone, KeypadForm::Cursor},
    // The modifier keys (Hyper, Meta and the ISO level shifts have no PC key).
    {57441, 0x2A, kPrefixNone},  // left Shift
    {57442, 0x1D, kPrefixNone},  // left Ctrl
    {57443, 0x38, kPrefixNone},  // left Alt
    {57444, 0x5B, kPrefixE0},    // left Super: the Windows key
    {57447, 0x36, kPrefixNone},  // right Shift
    {57448, 0x1D, kPrefixE0},    // right Ctrl
    {57449, 0x38, kPrefixE0},    // right Alt
    {57450, 0x5C, kPrefixE0},    // right Super
};

static_assert(
    [] {
      for (const FunctionalKey& key : kFunctionalKeys) {
        if (!IsPcKey(key.make_code, key.prefix)) {
          return false;
        }
      }
      return true;
    }(),
    "every functional code is a key of the PC keyboard");

const FunctionalKey* FindFunctional(uint32_t code) {
  for (const FunctionalKey& key : kFunctionalKeys) {
    if (key.code == code) {
      return &key;
    }
  }
  return nullptr;
}

bool IsPrintableAscii(uint32_t code) { return code >= 0x20 && code <= 0x7E; }

// The key's place, its form on the keypad, and whether Shift is implied.
struct Place {
  const PcKey* key = nullptr;
  KeypadForm form = KeypadForm::Unknown;
  bool shift = false;
};

Place PlaceOf(const KittyKeyReport& report) {
  if (const FunctionalKey* functional = FindFunctional(report.code)) {
    return {FindPcKey(functional->make_code, functional->prefix), functional->form};
  }
  const uint32_t place = IsPrintableAscii(report.base) ? report.base : report.code;
  if (!IsPrintableAscii(place)) {
    return {};
  }
  const TypingKey typing = FindTypingKey(static_cast<uint8_t>(place));
  return {typing.key, KeypadForm::Unknown, typing.shift};
}

DecodedInput Key(Keystroke pair) {
  if (pair == kNoKeystroke) {
    return {};
  }
  return {InputKind::Key, pair};
}

// The letter the layout puts on the key (the report's code), or 0.
uint8_t LayoutLetter(const KittyKeyReport& report) {
  return report.code >= 'a' && report.code <= 'z' ? static_cast<uint8_t>(report.code) : 0;
}

// Ctrl-C, Ctrl-Z and Ctrl-\ by the control code they give.
bool SignalReport(Keystroke pair, PcKeyState state, TerminalReport& report) {
  if (!state.ctrl || state.alt) {
    return false;
  }
  switch (pair.character) {
    case 0x03:
      report = TerminalReport::Break;
      return true;
    case 0x1A:
      report = TerminalReport::Suspend;
      return true;
    case 0x1C:
      report = TerminalReport::Quit;
      return true;
    default:
      return false;
  }
}

PcKeyState StateOf(const KittyKeyReport& report, const Place& place) {
  return {.shift = (report.mods & kShiftBit) != 0 || place.shift,
          .ctrl = (report.mods & kCtrlBit) != 0,
          .alt = (report.mods & (kAltBit | kMetaBit)) != 0,
          .caps_lock = (report.mods & kCapsLockBit) != 0,
          .num_lock = (report.mods & kNumLockBit) != 0};
}

}  // namespace

KittyKeyPlace KittyKeyPlaceOf(const KittyKeyReport& report) {
  const Place place = PlaceOf(report);
  return {place.key, StateOf(report, place)};
}

DecodedInput KittyKeyInput(const KittyKeyReport& report) {
  const Place place = PlaceOf(report);
  const PcKeyState state = StateOf(report, place);
  const uint8_t text = PcCharacterOfCodePoint(report.text);
  if (place.key == nullptr) {
    return state.ctrl || state.alt ? DecodedInput{} : Key(TypedKeystroke(text));
  }
  Keystroke pair;
  switch (place.key->kind) {
    case PcKeyKind::Character:
      pair = CharacterKeystroke(*place.key, state, LayoutLetter(report), text);
      break;
    case PcKeyKind::Keypad:
      pair = KeypadKeystroke(*place.key, state, place.form, text);
      break;
    case PcKeyKind::Named:
    case PcKeyKind::Grey:
    case PcKeyKind::KeypadOperator:
    case PcKeyKind::PrintScreen:
    case PcKeyKind::Shift:
    case PcKeyKind::Ctrl:
    case PcKeyKind::Alt:
    case PcKeyKind::CapsLock:
    case PcKeyKind::NumLock:
    case PcKeyKind::ScrollLock:
    case PcKeyKind::Unread:
      pair = PcKeystroke(*place.key, state);
      break;
  }
  TerminalReport signal = TerminalReport::None;
  if (SignalReport(pair, state, signal)) {
    return {InputKind::Report, {}, signal};
  }
  return Key(pair);
}

}  // namespace zorvik
