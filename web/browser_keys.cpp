// Browser key events to PC keystrokes: the position table from
// KeyboardEvent.code to the PC key, and the rules of browser_keys.h on top
// of PcKeystroke.
#include "web/browser_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/code_page_437.h"

namespace zorvik {
namespace {

// A position by its KeyboardEvent.code and the make code and prefix the PC
// keyboard sends for the key there.
struct Position {
  std::string_view code;
  uint8_t make_code;
  uint8_t prefix;
};

// clang-format off
constexpr auto kPositions = std::to_array<Position>({
    {"Escape", 0x01, kPrefixNone},
    {"Digit1", 0x02, kPrefixNone}, {"Digit2", 0x03, kPrefixNone}, {"Digit3", 0x04, kPrefixNone},
    {"Digit4", 0x05, kPrefixNone}, {"Digit5", 0x06, kPrefixNone}, {"Digit6", 0x07, kPrefixNone},
    {"Digit7", 0x08, kPrefixNone}, {"Digit8", 0x09, kPrefixNone}, {"Digit9", 0x0A, kPrefixNone},
    {"Digit0", 0x0B, kPrefixNone}, {"Minus", 0x0C, kPrefixNone}, {"Equal", 0x0D, kPrefixNone},
    {"Backspace", 0x0E, kPrefixNone}, {"Tab", 0x0F, kPrefixNone},
    {"KeyQ", 0x10, kPrefixNone}, {"KeyW", 0x11, kPrefixNone}, {"KeyE", 0x12, kPrefixNone},
    {"KeyR", 0x13, kPrefixNone}, {"KeyT", 0x14, kPrefixNone}, {"KeyY", 0x15, kPrefixNone},
    {"KeyU", 0x16, kPrefixNone}, {"KeyI", 0x17, kPrefixNone}, {"KeyO", 0x18, kPrefixNone},
    {"KeyP", 0x19, kPrefixNone}, {"BracketLeft", 0x1A, kPrefixNone},
    {"BracketRight", 0x1B, kPrefixNone}, {"Enter", 0x1C, kPrefixNone},
    {"ControlLeft", 0x1D, kPrefixNone},
    {"KeyA", 0x1E, kPrefixNone}, {"KeyS", 0x1F, kPrefixNone}, {"KeyD", 0x20, kPrefixNone},
    {"KeyF", 0x21, kPrefixNone}, {"KeyG", 0x22, kPrefixNone}, {"KeyH", 0x23, kPrefixNone},
    {"KeyJ", 0x24, kPrefixNone}, {"KeyK", 0x25, kPrefixNone}, {"KeyL", 0x26, kPrefixNone},
    {"Semicolon", 0x27, kPrefixNone}, {"Quote", 0x28, kPrefixNone},
    {"Backquote", 0x29, kPrefixNone}, {"ShiftLeft", 0x2A, kPrefixNone},
    {"Backslash", 0x2B, kPrefixNone},
    {"KeyZ", 0x2C, kPrefixNone}, {"KeyX", 0x2D, kPrefixNone}, {"KeyC", 0x2E, kPrefixNone},
    {"KeyV", 0x2F, kPrefixNone}, {"KeyB", 0x30, kPrefixNone}, {"KeyN", 0x31, kPrefixNone},
    {"KeyM", 0x32, kPrefixNone}, {"Comma", 0x33, kPrefixNone}, {"Period", 0x34, kPrefixNone},
    {"Slash", 0x35, kPrefixNone}, {"ShiftRight", 0x36, kPrefixNone},
    {"NumpadMultiply", 0x37, kPrefixNone}, {"AltLeft", 0x38, kPrefixNone},
    {"Space", 0x39, kPrefixNone}, {"CapsLock", 0x3A, kPrefixNone},
    {"F1", 0x3B, kPrefixNone}, {"F2", 0x3C, kPrefixNone}, {"F3", 0x3D, kPrefixNone},
    {"F4", 0x3E, kPrefixNone}, {"F5", 0x3F, kPrefixNone}, {"F6", 0x40, kPrefixNone},
    {"F7", 0x41, kPrefixNone}, {"F8", 0x42, kPrefixNone}, {"F9", 0x43, kPrefixNone},
    {"F10", 0x44, kPrefixNone}, {"NumLock", 0x45, kPrefixNone},
    {"ScrollLock", 0x46, kPrefixNone},
    {"Numpad7", 0x47, kPrefixNone}, {"Numpad8", 0x48, kPrefixNone}, {"Numpad9", 0x49, kPrefixNone},
    {"NumpadSubtract", 0x4A, kPrefixNone},
    {"Numpad4", 0x4B, kPrefixNone}, {"Numpad5", 0x4C, kPrefixNone}, {"Numpad6", 0x4D, kPrefixNone},
    {"NumpadAdd", 0x4E, kPrefixNone},
    {"Numpad1", 0x4F, kPrefixNone}, {"Numpad2", 0x50, kPrefixNone}, {"Numpad3", 0x51, kPrefixNone},
    {"Numpad0", 0x52, kPrefixNone}, {"NumpadDecimal", 0x53, kPrefixNone},
    {"IntlBackslash", 0x56, kPrefixNone},
    {"F11", 0x57, kPrefixNone}, {"F12", 0x58, kPrefixNone},
    {"NumpadEnter", 0x1C, kPrefixE0}, {"ControlRight", 0x1D, kPrefixE0},
    {"NumpadDivide", 0x35, kPrefixE0}, {"PrintScreen", 0x37, kPrefixE0},
    {"AltRight", 0x38, kPrefixE0},
    {"Home", 0x47, kPrefixE0}, {"ArrowUp", 0x48, kPrefixE0}, {"PageUp", 0x49, kPrefixE0},
    {"ArrowLeft", 0x4B, kPrefixE0}, {"ArrowRight", 0x4D, kPrefixE0}, {"End", 0x4F, kPrefixE0},
    {"ArrowDown", 0x50, kPrefixE0}, {"PageDown", 0x51, kPrefixE0}, {"Insert", 0x52, kPrefixE0},
    {"Delete", 0x53, kPrefixE0},
    // The Windows keys under both names browsers have used.
    {"MetaLeft", 0x5B, kPrefixE0}, {"OSLeft", 0x5B, kPrefixE0},
    {"MetaRight", 0x5C, kPrefixE0}, {"OSRight", 0x5C, kPrefixE0},
    {"ContextMenu", 0x5D, kPrefixE0},
    {"Pause", 0x45, kPrefixE1},
});

// Positions of keyboards for other countries that the US keyboard lacks:
// they type their layout's characters, with these scan codes.
constexpr auto kOtherPositions = std::to_array<Position>({
    {"IntlRo", 0x73, kPrefixNone},
    {"IntlYen", 0x7D, kPrefixNone},
});
// clang-format on

const Position* FindPosition(std::string_view code) {
  for (const Position& position : kPositions) {
    if (position.code == code) {
      return &position;
    }
  }
  return nullptr;
}

uint8_t OtherPositionScanCode(std::string_view code) {
  for (const Position& position : kOtherPositions) {
    if (position.code == code) {
      return position.make_code;
    }
  }
  return 0;
}

// The one code point `text` holds, or -1 when it holds none or more.
int32_t SingleCodePoint(std::string_view text) {
  if (text.empty()) {
    return -1;
  }
  const auto lead = static_cast<uint8_t>(text[0]);
  std::size_t length = 0;
  int32_t code_point = 0;
  if (lead < 0x80) {
    length = 1;
    code_point = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return -1;
  }
  if (text.size() != length) {
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) {
      return -1;
    }
    code_point = code_point << 6 | (next & 0x3F);
  }
  return code_point;
}

// The letter `key` types, in lower case, or 0 when it is no ASCII letter.
uint8_t AsciiLetter(std::string_view key) {
  const int32_t c = SingleCodePoint(key);
  if (c >= 'a' && c <= 'z') {
    return static_cast<uint8_t>(c);
  }
  if (c >= 'A' && c <= 'Z') {
    return static_cast<uint8_t>(c + 0x20);
  }
  return 0;
}

BrowserKey Delivered(Keystroke pair) {
  if (pair == kNoKeystroke) {
    return {};
  }
  return {BrowserKeyAction::Keystroke, pair};
}

// The form `key` shows a keypad digit key took: one character is the digit
// form, a key's name ("Home", "Clear") the cursor form.
KeypadForm KeypadFormOf(std::string_view key) {
  if (SingleCodePoint(key) >= 0) {
    return KeypadForm::Digit;
  }
  return key.size() > 1 && key != "Unidentified" ? KeypadForm::Cursor : KeypadForm::Unknown;
}

// The modifiers and locks a keydown comes with, AltGr a shift level of the
// layout whatever else Windows reports.
PcKeyState StateOf(const BrowserKeyEvent& event) {
  return {.shift = event.shift,
          .ctrl = event.ctrl && !event.alt_graph,
          .alt = event.alt && !event.alt_graph,
          .caps_lock = event.caps_lock,
          .num_lock = event.num_lock};
}

// TranslateBrowserKey, given the event's key at its position (PcKeyAt of its
// code, nullptr for none) and its StateOf.
BrowserKey TranslateKey(const BrowserKeyEvent& event, const PcKey* key, PcKeyState state) {
  if (event.meta || event.key == "Dead" || event.key == "Process") {
    return {};
  }
  if (key == nullptr) {
    if (const uint8_t scan = OtherPositionScanCode(event.code); scan != 0) {
      const uint8_t c = state.ctrl || state.alt ? 0 : PcCharacterOf(event.key);
      return c != 0 ? Delivered({c, scan}) : BrowserKey{};
    }
    // No position: a key known by its name, or typed text.
    key = PcKeyAt(event.key);
    if (key == nullptr || key->kind == PcKeyKind::Character) {
      return state.ctrl || state.alt ? BrowserKey{}
                                     : Delivered(TypedKeystroke(PcCharacterOf(event.key)));
    }
  }
  const uint8_t typed = PcCharacterOf(event.key);
  const Keystroke pair =
      LayoutKeystroke(*key, state, {AsciiLetter(event.key), typed, KeypadFormOf(event.key)});
  // A key with no pairs gives kNoKeystroke. The page has no job control:
  // the suspend and the quit are the keys they are.
  if (StopKeyOf(*key, state, pair) == StopKey::Break) {
    return {BrowserKeyAction::Stop, {}, StopKey::Break};
  }
  // A third-level character the PC cannot show is no key of the US layout.
  if (key->kind == PcKeyKind::Character && typed == 0 && event.alt_graph) {
    return {};
  }
  return Delivered(pair);
}

}  // namespace

BrowserKey BrowserKeyboard::KeyDown(const BrowserKeyEvent& event) {
  const PcKey* key = PcKeyAt(event.code);
  const PcKeyState state = StateOf(event);
  if (key == nullptr) {
    entry_.Reset();
  } else if (!event.meta && entry_.KeyDown(*key, state, event.repeat)) {
    return {BrowserKeyAction::Taken, {}};
  }
  return TranslateKey(event, key, state);
}

BrowserKey BrowserKeyboard::KeyUp(const BrowserKeyEvent& event) {
  const PcKey* key = PcKeyAt(event.code);
  if (key == nullptr || key->kind != PcKeyKind::Alt || event.alt) {
    return {};
  }
  return Delivered(entry_.AltReleased());
}

const PcKey* PcKeyAt(std::string_view code) {
  const Position* position = FindPosition(code);
  return position != nullptr ? FindPcKey(position->make_code, position->prefix) : nullptr;
}

uint8_t PcCharacterOf(std::string_view text) {
  const int32_t c = SingleCodePoint(text);
  return c < 0 ? 0 : PcCharacterOfCodePoint(static_cast<uint32_t>(c));
}

BrowserKey TranslateBrowserKey(const BrowserKeyEvent& event) {
  return TranslateKey(event, PcKeyAt(event.code), StateOf(event));
}

}  // namespace zorvik
