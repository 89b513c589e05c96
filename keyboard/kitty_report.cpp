// The kitty protocol's full key report: the functional codes' keys, then
// the rules of kitty_report.h on top of PcKeystroke.
#include "keyboard/internal/kitty_report.h"

#include <cstdint>

#include "keyboard/internal/csi_parser.h"
#include "keyboard/pc_keys.h"
#include "text/code_page_437.h"

namespace zorvik {
namespace {

// A functional code and the PC key it is (the keypad's are kKittyKeypad's).
struct FunctionalKey {
  uint32_t code;
  uint8_t make_code;
  uint8_t prefix;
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
      for (const KittyKeypadKey& key : kKittyKeypad) {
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
  if (const KittyKeypadKey* keypad = FindKittyKeypad(report.code)) {
    return {FindPcKey(keypad->make_code, keypad->prefix), keypad->form};
  }
  if (const FunctionalKey* functional = FindFunctional(report.code)) {
    return {FindPcKey(functional->make_code, functional->prefix)};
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

PcKeyState StateOf(const KittyKeyReport& report, const Place& place) {
  return {.shift = (report.mods & csi::kShift) != 0 || place.shift,
          .ctrl = (report.mods & csi::kCtrl) != 0,
          .alt = (report.mods & (csi::kAlt | csi::kKittyMeta)) != 0,
          .caps_lock = (report.mods & csi::kCapsLockBit) != 0,
          .num_lock = (report.mods & csi::kNumLockBit) != 0};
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
  const Keystroke pair =
      LayoutKeystroke(*place.key, state, {LayoutLetter(report), text, place.form});
  if (const StopKey stop = StopKeyOf(*place.key, state, pair); stop != StopKey::None) {
    return {InputKind::Report, {}, TerminalReport::Stop, 0, stop};
  }
  return Key(pair);
}

}  // namespace zorvik
