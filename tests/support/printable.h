// Bytes as text a failure message can show: printable ASCII as it is, ESC as
// \e, a backslash as \\ and every other byte as \xNN (two upper-case hex
// digits). Different bytes never print the same, so two printed strings are
// equal only when the bytes are.
#ifndef ZORVIK_TESTS_SUPPORT_PRINTABLE_H_
#define ZORVIK_TESTS_SUPPORT_PRINTABLE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace zorvik {

inline std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B) {
      text += "\\e";
    } else if (byte == '\\') {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  return text;
}

}  // namespace zorvik

#endif  // ZORVIK_TESTS_SUPPORT_PRINTABLE_H_
