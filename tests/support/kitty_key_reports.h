// For tests: the bytes a terminal with the kitty keyboard protocol sends for
// a key of a US keyboard in a given state once the program has pushed flags
// 1 | 4 | 8 | 16 (disambiguate, alternate keys, all keys as escape codes,
// the text), as kitty 0.26 and foot 1.13 send them: the key's unshifted
// character or functional number, the shifted key with Shift, the modifiers
// with the lock bits, and the text it types; kitty's legacy forms for the
// function keys, the grey block and the keypad centre. Written from the
// protocol's description and those terminals' measured bytes, apart from
// the program's tables; with tests/support/expected_pc_pairs.h it gives
// every row of the expected pairs as the sequence a terminal sends.
#ifndef ZORVIK_TESTS_SUPPORT_KITTY_KEY_REPORTS_H_
#define ZORVIK_TESTS_SUPPORT_KITTY_KEY_REPORTS_H_

#include <cstdint>
#include <string>

#include "tests/support/expected_pc_pairs.h"

namespace zorvik::testing {

namespace kitty_reports_detail {

// The modifiers parameter: 1 + Shift 1, Alt 2, Ctrl 4, Caps Lock 64, Num Lock 128.
inline int ModifiersOf(const HeldKeys& held) {
  return 1 + (held.shift ? 1 : 0) + (held.alt ? 2 : 0) + (held.ctrl ? 4 : 0) +
         (held.caps_lock ? 64 : 0) + (held.num_lock ? 128 : 0);
}

// CSI code[:shifted];m;text u with the fields left out as the terminals
// leave them out: no shifted key without Shift, m only when it is not 1 or
// text follows, no text for a key that types none.
inline std::string CsiU(int code, int shifted, int m, int text) {
  std::string s = "\x1b[" + std::to_string(code);
  if (shifted != 0) {
    s += ":" + std::to_string(shifted);
  }
  if (m != 1 || text != 0) {
    s += ";";
    if (m != 1) {
      s += std::to_string(m);
    }
  }
  if (text != 0) {
    s += ";" + std::to_string(text);
  }
  return s + "u";
}

// The legacy forms kitty keeps: CSI final or CSI 1;m final, CSI n~ or CSI n;m~.
inline std::string CsiFinal(char final, int m) {
  return m == 1 ? std::string("\x1b[") + final : "\x1b[1;" + std::to_string(m) + final;
}
inline std::string CsiTilde(int number, int m) {
  return "\x1b[" + std::to_string(number) + (m == 1 ? "" : ";" + std::to_string(m)) + "~";
}

// The keys of the main block that type characters: make code, the
// character unshifted and with Shift.
struct TextKey {
  uint8_t make;
  char plain, shifted;
};

inline const TextKey* TextKeyOf(uint8_t make) {
  static const TextKey keys[] = {
      {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
      {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
      {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
      {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
      {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
      {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
      {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
      {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
      {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
      {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
  };
  for (const TextKey& key : keys) {
    if (key.make == make) {
      return &key;
    }
  }
  return nullptr;
}

// The keypad's digit keys: make code, the digit, KP_<digit>'s number and the
// cursor form's (KP_HOME ...; 0 for the centre, which kitty sends as CSI E).
struct PadKey {
  uint8_t make;
  char digit;
  int digit_code, cursor_code;
};

inline const PadKey* PadKeyOf(uint8_t make) {
  static const PadKey keys[] = {
      {0x52, '0', 57399, 57425}, {0x4F, '1', 57400, 57424}, {0x50, '2', 57401, 57420},
      {0x51, '3', 57402, 57422}, {0x4B, '4', 57403, 57417}, {0x4C, '5', 57404, 0},
      {0x4D, '6', 57405, 57418}, {0x47, '7', 57406, 57423}, {0x48, '8', 57407, 57419},
      {0x49, '9', 57408, 57421}, {0x53, '.', 57409, 57426},
  };
  for (const PadKey& key : keys) {
    if (key.make == make) {
      return &key;
    }
  }
  return nullptr;
}

}  // namespace kitty_reports_detail

// The bytes for the row's key in the row's state; "" for a key this does
// not know.
inline std::string KittyReportFor(const ExpectedPcPair& row) {
  using namespace kitty_reports_detail;  // NOLINT(google-build-using-namespace): this header's own
  const HeldKeys& held = row.held;
  const int m = ModifiersOf(held);
  const bool types = !held.ctrl && !held.alt;  // Ctrl and Alt keys send no text
  const uint8_t make = row.make_code;
  if (row.extended) {
    // The keys after E0h: the form kitty sends each in (u: CSI code u with
    // the text it types; ~: CSI number ~; a letter: CSI letter).
    const struct {
      uint8_t make;
      char form;
      int number;
      char text;
    } extended[] = {
        {0x1C, 'u', 57414, 0}, {0x35, 'u', 57410, '/'}, {0x37, 'u', 57361, 0}, {0x52, '~', 2, 0},
        {0x53, '~', 3, 0},     {0x49, '~', 5, 0},       {0x51, '~', 6, 0},     {0x48, 'A', 0, 0},
        {0x50, 'B', 0, 0},     {0x4D, 'C', 0, 0},       {0x4B, 'D', 0, 0},     {0x47, 'H', 0, 0},
        {0x4F, 'F', 0, 0},
    };
    for (const auto& key : extended) {
      if (key.make == make) {
        return key.form == 'u'   ? CsiU(key.number, 0, m, types ? key.text : 0)
               : key.form == '~' ? CsiTilde(key.number, m)
                                 : CsiFinal(key.form, m);
      }
    }
    return "";
  }
  if (make >= 0x3B && make <= 0x3E) {
    return CsiFinal("PQRS"[make - 0x3B], m);  // F1 to F4
  }
  const int function_numbers[] = {15, 17, 18, 19, 20, 21};  // F5 to F10
  if (make >= 0x3F && make <= 0x44) {
    return CsiTilde(function_numbers[make - 0x3F], m);
  }
  if (make == 0x57 || make == 0x58) {
    return CsiTilde(make == 0x57 ? 23 : 24, m);  // F11, F12
  }
  // The named keys and the keypad's operators: CSI code u, with the text an
  // operator types.
  const struct {
    uint8_t make;
    int code;
    char text;
  } named[] = {{0x01, 27, 0},      {0x0E, 127, 0},     {0x0F, 9, 0},      {0x1C, 13, 0},
               {0x37, 57411, '*'}, {0x4A, 57412, '-'}, {0x4E, 57413, '+'}};
  for (const auto& key : named) {
    if (key.make == make) {
      return CsiU(key.code, 0, m, types ? key.text : 0);
    }
  }
  if (const PadKey* pad = PadKeyOf(make)) {
    // Num Lock and Shift make the digit of it, the two together the cursor key.
    if (held.num_lock != held.shift) {
      return CsiU(pad->digit_code, 0, m, types ? pad->digit : 0);
    }
    return pad->cursor_code == 0 ? CsiFinal('E', m) : CsiU(pad->cursor_code, 0, m, 0);
  }
  if (const TextKey* key = TextKeyOf(make)) {
    const bool letter = key->plain >= 'a' && key->plain <= 'z';
    const bool upper = held.shift != (held.caps_lock && letter);
    const char text = upper ? key->shifted : key->plain;
    return CsiU(static_cast<unsigned char>(key->plain),
                held.shift ? static_cast<unsigned char>(key->shifted) : 0, m,
                types ? static_cast<unsigned char>(text) : 0);
  }
  return "";
}

}  // namespace zorvik::testing

#endif  // ZORVIK_TESTS_SUPPORT_KITTY_KEY_REPORTS_H_
