#include "windows/console_keys.h"

#include <cstdint>
#include <string_view>

#include "keyboard/pc_keys.h"
#include "shortstr/shortstr.h"
#include "text/code_page_437.h"
#include "text/digits.h"

namespace zorvik {
namespace {

constexpr ConsoleKey None() { return {}; }

ConsoleKey Deliver(Keystroke pair) {
  if (pair == kNoKeystroke) {
    return None();
  }
  return {ConsoleKeyAction::Keystroke, pair};
}

constexpr bool Held(const ConsoleKeyRecord& record, uint32_t flags) {
  return (record.control_state & flags) != 0;
}

// The PC character the record typed, 0 for none (a control code, a
// character outside code page 437).
constexpr uint8_t TypedCharacter(const ConsoleKeyRecord& record) {
  return PcCharacterOfCodePoint(record.character);
}

// The lower-case letter a virtual key stands for ('A' to 'Z' are the
// letters' own codes), 0 for other keys.
constexpr uint8_t LetterOf(uint16_t virtual_key) {
  return virtual_key >= 'A' && virtual_key <= 'Z' ? static_cast<uint8_t>(virtual_key - 'A' + 'a')
                                                  : uint8_t{0};
}

// Which form a keypad digit key took, by its virtual key.
constexpr KeypadForm FormOf(uint16_t virtual_key) {
  if ((virtual_key >= kVkNumpad0 && virtual_key <= kVkNumpad9) || virtual_key == kVkDecimal) {
    return KeypadForm::Digit;
  }
  // VK_CLEAR (the centre key) and Page Up to Delete, the cursor movements.
  if (virtual_key == kVkClear || (virtual_key >= kVkPrior && virtual_key <= kVkDelete)) {
    return KeypadForm::Cursor;
  }
  return KeypadForm::Unknown;
}

// The PC key a record names, or nullptr. Num Lock and Pause are known by
// their virtual keys: Windows gives Num Lock Pause's make code with the
// enhanced flag, and Pause Num Lock's without it.
const PcKey* KeyOf(const ConsoleKeyRecord& record) {
  if (record.virtual_key == kVkNumLock) {
    return FindPcKey(0x45);
  }
  if (record.virtual_key == kVkPause) {
    return FindPcKey(0x45, kPrefixE1);
  }
  if (record.scan_code == 0 || record.scan_code > 0xFF) {
    return nullptr;
  }
  const auto make = static_cast<uint8_t>(record.scan_code);
  return FindPcKey(make, Held(record, kEnhancedKey) ? kPrefixE0 : kPrefixNone);
}

// The shift keys and locks a record was made with.
constexpr PcKeyState StateOf(const ConsoleKeyRecord& record) {
  return {.shift = Held(record, kShiftPressed),
          .ctrl = Held(record, kLeftCtrlPressed | kRightCtrlPressed),
          .alt = Held(record, kLeftAltPressed | kRightAltPressed),
          .caps_lock = Held(record, kCapsLockOn),
          .num_lock = Held(record, kNumLockOn)};
}

// TranslateConsoleKey, with the PC key the record names (KeyOf) known.
ConsoleKey TranslateWith(const ConsoleKeyRecord& record, const PcKey* key) {
  if (!record.key_down) {
    return None();
  }
  const PcKeyState state = StateOf(record);
  const bool ctrl = state.ctrl;
  const bool alt = state.alt;
  // Ctrl-Break as Wine gives it: VK_CANCEL with Num Lock's make code.
  if (record.virtual_key == kVkCancel) {
    return {ConsoleKeyAction::Break, {}};
  }
  const uint8_t typed = TypedCharacter(record);
  if (key == nullptr) {
    if (record.scan_code != 0 && record.scan_code <= 0xFF) {
      // A key the PC has no place for: its character, if it typed one.
      if (ctrl || alt || typed == 0) {
        return None();
      }
      return Deliver({typed, static_cast<uint8_t>(record.scan_code)});
    }
    return Deliver(TypedKeystroke(typed));
  }

  // AltGr: the right Alt with the left Ctrl, where the layout typed a
  // character with them.
  const bool alt_graph =
      Held(record, kRightAltPressed) && Held(record, kLeftCtrlPressed) && record.character >= 0x20;
  if (alt_graph) {
    const bool types = key->kind == PcKeyKind::Character || key->kind == PcKeyKind::Keypad ||
                       key->kind == PcKeyKind::KeypadOperator;
    return types && typed != 0 ? Deliver({typed, key->make_code}) : None();
  }
  KeypadForm form = FormOf(record.virtual_key);
  if (form == KeypadForm::Cursor && state.shift) {
    form = KeypadForm::Unknown;  // Shift and Num Lock as the PC combines them
  }
  const Keystroke pair = LayoutKeystroke(
      *key, state, {.letter = LetterOf(record.virtual_key), .typed = typed, .form = form});
  // Ctrl-C and Ctrl-Pause; Ctrl-Z and Ctrl-\ have no signal here and stay
  // the keystrokes they are.
  if (StopKeyOf(*key, state, pair) == StopKey::Break) {
    return {ConsoleKeyAction::Break, {}};
  }
  return Deliver(pair);
}

}  // namespace

ConsoleKey TranslateConsoleKey(const ConsoleKeyRecord& record) {
  return TranslateWith(record, KeyOf(record));
}

ConsoleKey ConsoleKeyboard::Translate(const ConsoleKeyRecord& record) {
  const PcKey* key = KeyOf(record);
  // An Alt key going down while it is held already is the console's repeat;
  // the Alt keys held also tell when the last one comes up.
  bool repeat = false;
  if (key != nullptr && key->kind == PcKeyKind::Alt) {
    bool& held = key->prefix == kPrefixE0 ? right_alt_ : left_alt_;
    repeat = record.key_down && held;
    held = record.key_down;
    if (!record.key_down) {
      return left_alt_ || right_alt_ ? None() : Deliver(entry_.AltReleased());
    }
  }
  if (!record.key_down) {
    return None();
  }
  if (key == nullptr) {
    entry_.Reset();
  } else if (entry_.KeyDown(*key, StateOf(record), repeat)) {
    return None();
  }
  return TranslateWith(record, key);
}

void DescribeConsoleKey(const ConsoleKeyRecord& record, CountedString& field) {
  const auto append = [&field](std::string_view text) {
    for (const char c : text) {
      AppendChar(field, static_cast<uint8_t>(c));
    }
  };
  append("vk ");
  append(HexByte(static_cast<uint8_t>(record.virtual_key)).View());
  append(" sc ");
  append(HexByte(static_cast<uint8_t>(record.scan_code)).View());
  if (Held(record, kEnhancedKey)) {
    append(" E0");
  }
}

}  // namespace zorvik
