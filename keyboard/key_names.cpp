// The key name tables and their lookup.
#include "keyboard/key_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik {
namespace {

// The key that types each character 01h-7Fh (US layout): its scan code and
// the key's name. Character 0 means no character: those keystrokes are in
// kNamedKeys.
struct CharacterKey {
  uint8_t scan_code;
  const char* name;
};

// clang-format off
constexpr std::array<CharacterKey, 128> kCharacterKeys = {{
    {0x00, nullptr}, {0x1E, "Ctrl-A"}, {0x30, "Ctrl-B"}, {0x2E, "Ctrl-C"},  // 00
    {0x20, "Ctrl-D"}, {0x12, "Ctrl-E"}, {0x21, "Ctrl-F"}, {0x22, "Ctrl-G"},  // 04
    {0x0E, "Backspace"}, {0x0F, "Tab"}, {0x1C, "Ctrl-Enter"}, {0x25, "Ctrl-K"},  // 08
    {0x26, "Ctrl-L"}, {0x1C, "Enter"}, {0x31, "Ctrl-N"}, {0x18, "Ctrl-O"},  // 0C
    {0x19, "Ctrl-P"}, {0x10, "Ctrl-Q"}, {0x13, "Ctrl-R"}, {0x1F, "Ctrl-S"},  // 10
    {0x14, "Ctrl-T"}, {0x16, "Ctrl-U"}, {0x2F, "Ctrl-V"}, {0x11, "Ctrl-W"},  // 14
    {0x2D, "Ctrl-X"}, {0x15, "Ctrl-Y"}, {0x2C, "Ctrl-Z"}, {0x01, "Escape"},  // 18
    {0x2B, "Ctrl-\\"}, {0x1B, "Ctrl-]"}, {0x07, "Ctrl-^"}, {0x0C, "Ctrl-_"},  // 1C
    {0x39, "Space"}, {0x02, "!"}, {0x28, "\""}, {0x04, "#"},  // 20
    {0x05, "$"}, {0x06, "%"}, {0x08, "&"}, {0x28, "'"},  // 24
    {0x0A, "("}, {0x0B, ")"}, {0x09, "*"}, {0x0D, "+"},  // 28
    {0x33, ","}, {0x0C, "-"}, {0x34, "."}, {0x35, "/"},  // 2C
    {0x0B, "0"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"},  // 30
    {0x05, "4"}, {0x06, "5"}, {0x07, "6"}, {0x08, "7"},  // 34
    {0x09, "8"}, {0x0A, "9"}, {0x27, ":"}, {0x27, ";"},  // 38
    {0x33, "<"}, {0x0D, "="}, {0x34, ">"}, {0x35, "?"},  // 3C
    {0x03, "@"}, {0x1E, "A"}, {0x30, "B"}, {0x2E, "C"},  // 40
    {0x20, "D"}, {0x12, "E"}, {0x21, "F"}, {0x22, "G"},  // 44
    {0x23, "H"}, {0x17, "I"}, {0x24, "J"}, {0x25, "K"},  // 48
    {0x26, "L"}, {0x32, "M"}, {0x31, "N"}, {0x18, "O"},  // 4C
    {0x19, "P"}, {0x10, "Q"}, {0x13, "R"}, {0x1F, "S"},  // 50
    {0x14, "T"}, {0x16, "U"}, {0x2F, "V"}, {0x11, "W"},  // 54
    {0x2D, "X"}, {0x15, "Y"}, {0x2C, "Z"}, {0x1A, "["},  // 58
    {0x2B, "\\"}, {0x1B, "]"}, {0x07, "^"}, {0x0C, "_"},  // 5C
    {0x29, "`"}, {0x1E, "a"}, {0x30, "b"}, {0x2E, "c"},  // 60
    {0x20, "d"}, {0x12, "e"}, {0x21, "f"}, {0x22, "g"},  // 64
    {0x23, "h"}, {0x17, "i"}, {0x24, "j"}, {0x25, "k"},  // 68
    {0x26, "l"}, {0x32, "m"}, {0x31, "n"}, {0x18, "o"},  // 6C
    {0x19, "p"}, {0x10, "q"}, {0x13, "r"}, {0x1F, "s"},  // 70
    {0x14, "t"}, {0x16, "u"}, {0x2F, "v"}, {0x11, "w"},  // 74
    {0x2D, "x"}, {0x15, "y"}, {0x2C, "z"}, {0x1A, "{"},  // 78
    {0x2B, "|"}, {0x1B, "}"}, {0x29, "~"}, {0x0E, "Ctrl-Backspace"},  // 7C
}};
// clang-format on

struct NamedKey {
  Keystroke key;
  const char* name;
};

constexpr uint8_t kGrey = 0xE0;

// Every other named pair, by family.
constexpr NamedKey kNamedKeys[] = {
    // The break, and keys that give no character
    {{0x00, 0x00}, "Break"},
    {{0x00, 0x03}, "Ctrl-@"},
    {{0x00, 0x0F}, "Shift-Tab"},
    // Control characters on another key than the one that types them above
    {{0x08, 0x23}, "Ctrl-H"},
    {{0x09, 0x17}, "Ctrl-I"},
    {{0x0A, 0x24}, "Ctrl-J"},
    {{0x0D, 0x32}, "Ctrl-M"},
    {{0x1B, 0x1A}, "Ctrl-["},
    // Alt with a letter
    {{0x00, 0x10}, "Alt-Q"},
    {{0x00, 0x11}, "Alt-W"},
    {{0x00, 0x12}, "Alt-E"},
    {{0x00, 0x13}, "Alt-R"},
    {{0x00, 0x14}, "Alt-T"},
    {{0x00, 0x15}, "Alt-Y"},
    {{0x00, 0x16}, "Alt-U"},
    {{0x00, 0x17}, "Alt-I"},
    {{0x00, 0x18}, "Alt-O"},
    {{0x00, 0x19}, "Alt-P"},
    {{0x00, 0x1E}, "Alt-A"},
    {{0x00, 0x1F}, "Alt-S"},
    {{0x00, 0x20}, "Alt-D"},
    {{0x00, 0x21}, "Alt-F"},
    {{0x00, 0x22}, "Alt-G"},
    {{0x00, 0x23}, "Alt-H"},
    {{0x00, 0x24}, "Alt-J"},
    {{0x00, 0x25}, "Alt-K"},
    {{0x00, 0x26}, "Alt-L"},
    {{0x00, 0x2C}, "Alt-Z"},
    {{0x00, 0x2D}, "Alt-X"},
    {{0x00, 0x2E}, "Alt-C"},
    {{0x00, 0x2F}, "Alt-V"},
    {{0x00, 0x30}, "Alt-B"},
    {{0x00, 0x31}, "Alt-N"},
    {{0x00, 0x32}, "Alt-M"},
    // Alt with a digit, minus and equals
    {{0x00, 0x78}, "Alt-1"},
    {{0x00, 0x79}, "Alt-2"},
    {{0x00, 0x7A}, "Alt-3"},
    {{0x00, 0x7B}, "Alt-4"},
    {{0x00, 0x7C}, "Alt-5"},
    {{0x00, 0x7D}, "Alt-6"},
    {{0x00, 0x7E}, "Alt-7"},
    {{0x00, 0x7F}, "Alt-8"},
    {{0x00, 0x80}, "Alt-9"},
    {{0x00, 0x81}, "Alt-0"},
    {{0x00, 0x82}, "Alt-minus"},
    {{0x00, 0x83}, "Alt-equals"},
    // Alt with the other main keys
    {{0x00, 0x0E}, "Alt-Backspace"},
    {{0x00, 0x1A}, "Alt-["},
    {{0x00, 0x1B}, "Alt-]"},
    {{0x00, 0x1C}, "Alt-Enter"},
    {{0x00, 0x27}, "Alt-;"},
    {{0x00, 0x28}, "Alt-'"},
    {{0x00, 0x29}, "Alt-`"},
    {{0x00, 0x2B}, "Alt-\\"},
    {{0x00, 0x33}, "Alt-,"},
    {{0x00, 0x34}, "Alt-."},
    {{0x00, 0x35}, "Alt-/"},
    {{0x00, 0x39}, "Alt-Space"},
    {{0x00, 0xA5}, "Alt-Tab"},
    // Function keys
    {{0x00, 0x3B}, "F1"},
    {{0x00, 0x3C}, "F2"},
    {{0x00, 0x3D}, "F3"},
    {{0x00, 0x3E}, "F4"},
    {{0x00, 0x3F}, "F5"},
    {{0x00, 0x40}, "F6"},
    {{0x00, 0x41}, "F7"},
    {{0x00, 0x42}, "F8"},
    {{0x00, 0x43}, "F9"},
    {{0x00, 0x44}, "F10"},
    {{0x00, 0x85}, "F11"},
    {{0x00, 0x86}, "F12"},
    {{0x00, 0x54}, "Shift-F1"},
    {{0x00, 0x55}, "Shift-F2"},
    {{0x00, 0x56}, "Shift-F3"},
    {{0x00, 0x57}, "Shift-F4"},
    {{0x00, 0x58}, "Shift-F5"},
    {{0x00, 0x59}, "Shift-F6"},
    {{0x00, 0x5A}, "Shift-F7"},
    {{0x00, 0x5B}, "Shift-F8"},
    {{0x00, 0x5C}, "Shift-F9"},
    {{0x00, 0x5D}, "Shift-F10"},
    {{0x00, 0x87}, "Shift-F11"},
    {{0x00, 0x88}, "Shift-F12"},
    {{0x00, 0x5E}, "Ctrl-F1"},
    {{0x00, 0x5F}, "Ctrl-F2"},
    {{0x00, 0x60}, "Ctrl-F3"},
    {{0x00, 0x61}, "Ctrl-F4"},
    {{0x00, 0x62}, "Ctrl-F5"},
    {{0x00, 0x63}, "Ctrl-F6"},
    {{0x00, 0x64}, "Ctrl-F7"},
    {{0x00, 0x65}, "Ctrl-F8"},
    {{0x00, 0x66}, "Ctrl-F9"},
    {{0x00, 0x67}, "Ctrl-F10"},
    {{0x00, 0x89}, "Ctrl-F11"},
    {{0x00, 0x8A}, "Ctrl-F12"},
    {{0x00, 0x68}, "Alt-F1"},
    {{0x00, 0x69}, "Alt-F2"},
    {{0x00, 0x6A}, "Alt-F3"},
    {{0x00, 0x6B}, "Alt-F4"},
    {{0x00, 0x6C}, "Alt-F5"},
    {{0x00, 0x6D}, "Alt-F6"},
    {{0x00, 0x6E}, "Alt-F7"},
    {{0x00, 0x6F}, "Alt-F8"},
    {{0x00, 0x70}, "Alt-F9"},
    {{0x00, 0x71}, "Alt-F10"},
    {{0x00, 0x8B}, "Alt-F11"},
    {{0x00, 0x8C}, "Alt-F12"},
    // The grey cursor block
    {{kGrey, 0x52}, "Grey Insert"},
    {{kGrey, 0x53}, "Grey Delete"},
    {{kGrey, 0x47}, "Grey Home"},
    {{kGrey, 0x4F}, "Grey End"},
    {{kGrey, 0x49}, "Grey Page Up"},
    {{kGrey, 0x51}, "Grey Page Down"},
    {{kGrey, 0x48}, "Grey Up"},
    {{kGrey, 0x50}, "Grey Down"},
    {{kGrey, 0x4B}, "Grey Left"},
    {{kGrey, 0x4D}, "Grey Right"},
    {{kGrey, 0x92}, "Ctrl-Grey Insert"},
    {{kGrey, 0x93}, "Ctrl-Grey Delete"},
    {{kGrey, 0x77}, "Ctrl-Grey Home"},
    {{kGrey, 0x75}, "Ctrl-Grey End"},
    {{kGrey, 0x84}, "Ctrl-Grey Page Up"},
    {{kGrey, 0x76}, "Ctrl-Grey Page Down"},
    {{kGrey, 0x8D}, "Ctrl-Grey Up"},
    {{kGrey, 0x91}, "Ctrl-Grey Down"},
    {{kGrey, 0x73}, "Ctrl-Grey Left"},
    {{kGrey, 0x74}, "Ctrl-Grey Right"},
    // The keypad's cursor keys (Num Lock off), with the digit on each
    {{0x00, 0x52}, "Keypad Insert (0)"},
    {{0x00, 0x4F}, "Keypad End (1)"},
    {{0x00, 0x50}, "Keypad Down (2)"},
    {{0x00, 0x51}, "Keypad Page Down (3)"},
    {{0x00, 0x4B}, "Keypad Left (4)"},
    {{0x00, 0x4C}, "Keypad Centre (5)"},
    {{0x00, 0x4D}, "Keypad Right (6)"},
    {{0x00, 0x47}, "Keypad Home (7)"},
    {{0x00, 0x48}, "Keypad Up (8)"},
    {{0x00, 0x49}, "Keypad Page Up (9)"},
    {{0x00, 0x53}, "Keypad Delete (.)"},
    {{0x00, 0x92}, "Ctrl-Keypad Insert (0)"},
    {{0x00, 0x75}, "Ctrl-Keypad End (1)"},
    {{0x00, 0x91}, "Ctrl-Keypad Down (2)"},
    {{0x00, 0x76}, "Ctrl-Keypad Page Down (3)"},
    {{0x00, 0x73}, "Ctrl-Keypad Left (4)"},
    {{0x00, 0x8F}, "Ctrl-Keypad Centre (5)"},
    {{0x00, 0x74}, "Ctrl-Keypad Right (6)"},
    {{0x00, 0x77}, "Ctrl-Keypad Home (7)"},
    {{0x00, 0x8D}, "Ctrl-Keypad Up (8)"},
    {{0x00, 0x84}, "Ctrl-Keypad Page Up (9)"},
    {{0x00, 0x93}, "Ctrl-Keypad Delete (.)"},
    {{0x00, 0x72}, "Ctrl-PrtSc"},
    // Alt with a cursor key, either block
    {{0x00, 0xA2}, "Alt-Insert"},
    {{0x00, 0xA3}, "Alt-Delete"},
    {{0x00, 0x97}, "Alt-Home"},
    {{0x00, 0x9F}, "Alt-End"},
    {{0x00, 0x99}, "Alt-Page Up"},
    {{0x00, 0xA1}, "Alt-Page Down"},
    {{0x00, 0x98}, "Alt-Up"},
    {{0x00, 0xA0}, "Alt-Down"},
    {{0x00, 0x9B}, "Alt-Left"},
    {{0x00, 0x9D}, "Alt-Right"},
    {{0x00, 0x9C}, "Alt-Centre"},
    // What the keypad types, with the keypad's scan codes
    {{'0', 0x52}, "Keypad 0"},
    {{'1', 0x4F}, "Keypad 1"},
    {{'2', 0x50}, "Keypad 2"},
    {{'3', 0x51}, "Keypad 3"},
    {{'4', 0x4B}, "Keypad 4"},
    {{'5', 0x4C}, "Keypad 5"},
    {{'6', 0x4D}, "Keypad 6"},
    {{'7', 0x47}, "Keypad 7"},
    {{'8', 0x48}, "Keypad 8"},
    {{'9', 0x49}, "Keypad 9"},
    {{'.', 0x53}, "Keypad ."},
    {{',', 0x53}, "Keypad ,"},  // the '.' key where the decimal sign is a comma
    {{'+', 0x4E}, "Keypad +"},
    {{'-', 0x4A}, "Keypad -"},
    {{'*', 0x37}, "Keypad *"},
    {{'/', kGrey}, "Keypad /"},
    {{0x0D, kGrey}, "Keypad Enter"},
};

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

void Append(KeyNameText& text, std::string_view part) {
  for (const char c : part) {
    if (text.length < text.chars.size()) {
      text.chars[text.length++] = c;
    }
  }
}

void AppendHex(KeyNameText& text, uint8_t value) {
  const std::array<char, 2> digits = {kHexDigits[value >> 4], kHexDigits[value & 15u]};
  Append(text, {digits.data(), digits.size()});
}

// The table's name for the pair, or nullptr.
const char* TableName(Keystroke key) {
  if (key.character != 0 && key.character < kCharacterKeys.size()) {
    const CharacterKey& entry = kCharacterKeys[key.character];
    if (entry.scan_code == key.scan_code) {
      return entry.name;
    }
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) {
      return named.name;
    }
  }
  return nullptr;
}

}  // namespace

bool IsNamedKey(Keystroke key) { return TableName(key) != nullptr; }

KeyNameText KeyName(Keystroke key) {
  KeyNameText text;
  if (const char* name = TableName(key)) {
    Append(text, name);
  } else if (key.character >= 0x80 && key.scan_code == 0) {
    Append(text, "Byte ");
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
