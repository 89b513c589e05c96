// For the browser suite: every row of the expected PC pairs as the keydown
// event a US keyboard sends for it (tests/support/browser_key_events.h), one
// JSON object a line:
//   {"name": "Shift-F1", "code": "F1", "key": "F1", "keyCode": 112,
//    "keypad": false, "text": "", "shift": true, "ctrl": false,
//    "alt": false, "pair": "00/54"}
// The suite types each into the page's key inspector and checks its line.
#include <cstdio>
#include <string>

#include "tests/support/browser_key_events.h"
#include "tests/support/expected_pc_pairs.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

const char* Boolean(bool value) { return value ? "true" : "false"; }

}  // namespace

int main() {
  for (const zorvik::testing::ExpectedPcPair& row : zorvik::testing::ExpectedPcPairs()) {
    const zorvik::testing::BrowserEvent event = zorvik::testing::BrowserEventFor(row);
    std::printf(
        "{\"name\": %s, \"code\": %s, \"key\": %s, \"keyCode\": %d, \"keypad\": %s, "
        "\"text\": %s, \"shift\": %s, \"ctrl\": %s, \"alt\": %s, \"pair\": \"%02X/%02X\"}\n",
        Quoted(row.name).c_str(), Quoted(event.code).c_str(), Quoted(event.key).c_str(),
        event.key_code, Boolean(event.keypad), Quoted(event.text).c_str(), Boolean(row.held.shift),
        Boolean(row.held.ctrl), Boolean(row.held.alt), row.pair.character, row.pair.scan_code);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
