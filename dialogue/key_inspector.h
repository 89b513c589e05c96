// The key inspector, zorvik --keys: one line per keystroke, showing where it
// came from (a terminal's bytes, a console's key record) and what the
// program reads of it, for checking a terminal or a console.
//
// Keystrokes are read exactly as the dialogue reads them: InitKeyboard, then
// ReadKeyUpper through the same keyboard service, terminal key source and
// terminal layer (raw mode, signals, the kitty keyboard protocol where the
// terminal offers it). Each gives one line:
//
//   1b 5b 31 35 7e   00/3F   F5h   F5
//
// - where it came from, as the key source's KeystrokeOrigins describes it
//   (on Windows, a key record: "vk 70 sc 3B"); for a terminal, the bytes
//   received for it, in lowercase hex separated by blanks, in a
//   field of 14 columns (five bytes) that a longer string widens; more than
//   12 bytes show as the first 11 and " ...". "(no bytes)" for a keystroke
//   that came from none: the break a SIGINT queues (Ctrl-C where the
//   terminal raises the signal itself), a keystroke stored before start-up.
//   Ctrl-C sent as a key sequence (the kitty protocol) shows that sequence.
// - the keystroke pair, character and scan code, as two uppercase hex
//   digits each: "00/3F";
// - the KeyCode ReadKeyUpper delivered: "F5h";
// - the key's name (keyboard/key_names.h).
// Three blanks stand between the fields; a line holds at most 80
// characters. Bytes that make no keystroke (replies to the terminal layer's
// queries, mouse and focus reports, sequences not known) give no line.
//
// Output, chosen by the caller:
// - InspectorOutput::Screen: drawn through the console on its 80x25 screen:
//   the title on row 1, rules on rows 2 and 23, the column heads on row 3,
//   one line per key on rows 4 to 22 (scrolling up when full), a legend on
//   row 24 with the cursor after it. On the way out rows 23 and 24 are
//   cleared and the cursor goes below the last key's line.
// - InspectorOutput::Lines: each line written to a file descriptor as it
//   comes, ended by a line feed, nothing else: no escape sequence, no title.
// - InspectorOutput::ScreenAndLines: both, for a platform that shows the
//   screen and keeps the whole list beside it (the web page).
//
// It ends at the break (Ctrl-C, or SIGINT from elsewhere), after the
// break's line, with exit status 0: the console's own ending of a break
// ("^C", exit status 255) does not happen here. It ends at the end of input
// too, with no line for it, also with 0. A line that cannot be written
// (InspectorOutput::Lines) ends it with a message and exit status 1. No heap.
#ifndef ZORVIK_DIALOGUE_KEY_INSPECTOR_H_
#define ZORVIK_DIALOGUE_KEY_INSPECTOR_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "keyboard/keyboard.h"
#include "shortstr/counted_string.h"

namespace zorvik {

// The bytes field: at least this many columns, the width of five bytes.
inline constexpr uint8_t kKeyBytesField = 14;
// Up to this many bytes are shown whole; more are cut.
inline constexpr std::size_t kMaxShownKeyBytes = 12;

// The first field's head for a terminal's bytes.
inline constexpr std::string_view kKeyBytesHead = "bytes received";

// Appends bytes to field as the first field shows them: lowercase hex
// separated by blanks, cut after kMaxShownKeyBytes.
void AppendKeyBytes(std::span<const uint8_t> bytes, CountedString& field);

// The line for one keystroke, as above; bytes empty for "(no bytes)".
void FormatKeyLine(std::span<const uint8_t> bytes, Keystroke pair, KeyCode code,
                   CountedString& line);

// What a key source tells the inspector about the keystrokes it delivers,
// for the first field of their lines: a terminal's bytes, a browser's key.
class KeystrokeOrigins {
 public:
  // The first field's head on the screen's row 3 (at most kKeyBytesField
  // columns): "bytes received".
  virtual std::string_view FieldHead() const = 0;

  // Appends to field (empty on entry) what the keystroke pair, just read
  // and come from origin, was made of; nothing when the source saw nothing
  // of it, which shows as "(no bytes)".
  virtual void DescribeLast(Keystroke pair, KeystrokeOrigin origin, CountedString& field) const = 0;

 protected:
  ~KeystrokeOrigins() = default;
};

// As FormatKeyLine, with the first field's text given: empty for
// "(no bytes)", widening the field when longer than it.
void FormatKeyLineWithOrigin(const CountedString& origin, Keystroke pair, KeyCode code,
                             CountedString& line);

enum class InspectorOutput : uint8_t { Screen, Lines, ScreenAndLines };

// Runs the inspector until the break or the end of input and returns the
// exit status. origins describes each keystroke the keyboard service
// delivers (nullptr: "(no bytes)" for every one, under kKeyBytesHead); a
// platform gives its own (the terminal's: terminal/inspector_bytes.h).
// With InspectorOutput::Lines the lines go to output and a failure to
// write them to error (dialogue/platform.h); with Screen both are unused.
int RunKeyInspectorWith(const KeystrokeOrigins* origins, InspectorOutput how, int output,
                        int error);

}  // namespace zorvik

#endif  // ZORVIK_DIALOGUE_KEY_INSPECTOR_H_
