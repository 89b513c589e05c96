// The key names, made from the PC keyboard table.
#include "keyboard/key_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyboard/pc_keys.h"
#include "text/digits.h"

namespace zorvik {
namespace {

void Append(KeyNameText& text, std::string_view part) {
  for (const char c : part) {
    if (text.length < text.chars.size()) {
      text.chars[text.length++] = c;
    }
  }
}

void Append(KeyNameText& text, char c) { Append(text, std::string_view(&c, 1)); }

void AppendHex(KeyNameText& text, uint8_t value) { Append(text, HexByte(value).View()); }

// A character as it is named: itself, the blank as "Space".
void AppendCharacter(KeyNameText& text, uint8_t c) {
  if (c == ' ') {
    Append(text, "Space");
  } else {
    Append(text, static_cast<char>(c));
  }
}

enum class Form : uint8_t { Plain, Shift, Ctrl, Alt };

// The name of one form of a key of the PC keyboard.
KeyNameText FormName(const PcKey& key, Form form) {
  KeyNameText text;
  if (!HasPairs(key.kind)) {
    return text;
  }
  const std::string_view name = key.name;
  switch (key.kind) {
    case PcKeyKind::Character:
      if (form == Form::Plain || form == Form::Shift) {
        const uint8_t c = form == Form::Plain ? key.plain.character : key.shift.character;
        if (FindTypingKey(c).key != &key) {
          Append(text, "102nd key ");  // the second key typing it: the one by the left Shift
        }
        AppendCharacter(text, c);
      } else if (form == Form::Ctrl) {
        // The control character's own name: Ctrl-A, Ctrl-@ (on the 2 key).
        Append(text, "Ctrl-");
        Append(text, static_cast<char>(key.ctrl.character | 0x40));
      } else {
        Append(text, "Alt-");
        const uint8_t c = key.plain.character;
        if (c == '-') {
          Append(text, "minus");
        } else if (c == '=') {
          Append(text, "equals");
        } else {
          AppendCharacter(text, c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c);
        }
      }
      break;
    case PcKeyKind::Grey:
    case PcKeyKind::Keypad:
      // Only the grey block has Alt forms (the keypad gives nothing with
      // Alt: its digits enter a character): named by the key alone,
      // "Alt-Home".
      if (form == Form::Alt) {
        Append(text, "Alt-");
        Append(text, name);
        break;
      }
      if (key.kind == PcKeyKind::Keypad && form == Form::Shift) {
        Append(text, "Keypad ");
        Append(text, static_cast<char>(key.shift.character));
        break;
      }
      if (form == Form::Ctrl) {
        Append(text, "Ctrl-");
      }
      Append(text, key.kind == PcKeyKind::Grey ? "Grey " : "Keypad ");
      Append(text, name);
      if (key.kind == PcKeyKind::Keypad) {
        Append(text, " (");
        Append(text, static_cast<char>(key.shift.character));
        Append(text, ")");
      }
      break;
    default:  // Named, KeypadOperator, PrintScreen
      Append(text, form == Form::Shift  ? "Shift-"
                   : form == Form::Ctrl ? "Ctrl-"
                   : form == Form::Alt  ? "Alt-"
                                        : "");
      if (key.kind == PcKeyKind::KeypadOperator) {
        Append(text, "Keypad ");
      }
      Append(text, name);
      break;
  }
  return text;
}

// The first key form of the table that gives the pair: false when none does.
bool FindForm(Keystroke pair, const PcKey*& found, Form& form) {
  if (pair == kNoKeystroke) {
    return false;
  }
  for (const PcKey& key : kPcKeys) {
    const Keystroke forms[] = {key.plain, key.shift, key.ctrl, key.alt};
    for (int i = 0; i < 4; ++i) {
      if (forms[i] == pair) {
        found = &key;
        form = static_cast<Form>(i);
        return true;
      }
    }
  }
  return false;
}

// Pairs that come from no key of the table: the break, and the keypad '.'
// key typing ',' where that is the decimal sign (a terminal's keypad comma).
constexpr Keystroke kBreak{0x00, 0x00};
constexpr Keystroke kKeypadComma{',', 0x53};

}  // namespace

KeyNameText KeyName(Keystroke key) {
  const PcKey* found = nullptr;
  Form form = Form::Plain;
  if (FindForm(key, found, form)) {
    return FormName(*found, form);
  }
  KeyNameText text;
  if (key == kBreak) {
    Append(text, "Break");
  } else if (key == kKeypadComma) {
    Append(text, "Keypad ,");
  } else if (key.character >= 0x80 && key.scan_code == 0) {
    Append(text, "Byte ");
    AppendHex(text, key.character);
    Append(text, "h");
  } else if (key.scan_code == 0) {
    // A character with no key, from the Alt-keypad entry.
    Append(text, "Character ");
    AppendHex(text, key.character);
    Append(text, "h");
  } else {
    Append(text, "Unknown ");
    AppendHex(text, key.character);
    Append(text, "/");
    AppendHex(text, key.scan_code);
  }
  return text;
}

}  // namespace zorvik
