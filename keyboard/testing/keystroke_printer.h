// For tests: how GoogleTest prints a Keystroke in its failure messages, as
// character and scan code in hex ("E0h/48h").
#ifndef ZORVIK_KEYBOARD_TESTING_KEYSTROKE_PRINTER_H_
#define ZORVIK_KEYBOARD_TESTING_KEYSTROKE_PRINTER_H_

#include <cstdio>
#include <ostream>

#include "keyboard/keyboard.h"

namespace zorvik {

inline void PrintTo(Keystroke key, std::ostream* out) {
  char text[16];
  std::snprintf(text, sizeof text, "%02Xh/%02Xh", key.character, key.scan_code);
  *out << text;
}

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_TESTING_KEYSTROKE_PRINTER_H_
