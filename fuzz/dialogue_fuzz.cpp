// Fuzz target for the whole dialogue on the in-memory screen: RunProgram fed
// keystrokes made from the fuzz bytes, either as raw keystroke pairs or as
// terminal bytes through the key decoder. The input always ends, and the end
// acts as X, so every run ends; no break is ever raised.
//
// At every key request (the moments the dialogue waits, so never in the
// middle of a history scroll) the screen must hold:
// - row 1 the title, rows 2 and 23 the rules, row 25 blank;
// - row 24 one of the three prompts, the rest of the row blank;
// - the cursor on the screen: at a base question just after the prompt; in
//   number entry on the current history row (3 to 22) just after what has
//   been typed, that row holding exactly the typed text from column 7;
// - NumberText 0 to 32 characters.
// And after every Enter that ended an entry with text, the line it leaves
// must show the typed text with its suffix and, from column 47, the value
// converted by a reference of its own with the target suffix. When the
// program has ended: exit code 0, rows 23 to 25 blank, cursor at row 23,
// column 1.
//
// Input: a mode byte (bit 0: terminal bytes through the decoder, else pairs;
// bit 1: a service without the enhanced functions; bits 2-4: how many pairs
// are typed ahead before start-up), then the keystrokes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "fuzz/fuzz_support.h"
#include "keyboard/decoder.h"
#include "keyboard/keyboard.h"
#include "keyboard/testing/scripted_source.h"
#include "shortstr/shortstr.h"
#include "tests/support/oracles.h"
#include "tests/support/screen_rows.h"

namespace zorvik::fuzz {
namespace {

using oracle::RefDigits;
using oracle::RefFormatUnsigned;
using oracle::RefParseInBase;
using oracle::RefParseSignedDecimal;

const std::string kLegend = " <B>=bin <O>=oct <H>=hex <D>=<S>=dec <U>=uns <X>=exit";
const std::string kFromPrompt = "From:" + kLegend;
const std::string kToPrompt = "To  :" + kLegend;
const std::string kNumberPrompt = "Enter a number  or  <CR>=new base numbers  or  <X>=exit";

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

std::string Suffix(BaseCode code) {
  switch (code) {
    case kBinary:
      return " B";
    case kOctal:
      return " Q";
    case kHexadecimal:
      return " H";
    case kUnsignedDecimal:
      return " U";
    case kSignedDecimal:
      return " D";
    default:
      return "";
  }
}

std::string RefConvert(std::string_view typed, BaseCode from, BaseCode to) {
  const uint32_t value = from == kSignedDecimal
                             ? static_cast<uint32_t>(RefParseSignedDecimal(typed))
                             : RefParseInBase(typed, from);
  switch (to) {
    case kBinary:
      return RefDigits(value, 2, 32);
    case kOctal:
      return RefDigits(value, 8, 11);
    case kHexadecimal:
      return RefDigits(value, 16, 8);
    case kUnsignedDecimal:
      return RefFormatUnsigned(value, 10);
    case kSignedDecimal:
      return std::to_string(static_cast<int32_t>(value));
    default:
      return "";
  }
}

// What the last key request saw, to recognise a finished conversion.
struct Request {
  bool in_entry = false;
  std::string typed;
  int16_t row = 0;
  BaseCode from = 0, to = 0;
};

// The keystrokes the fuzz bytes make: pairs of bytes, or terminal bytes
// through the key decoder, whose reports give no keystroke.
std::vector<Keystroke> KeysFrom(std::string_view bytes, bool through_decoder) {
  std::vector<Keystroke> keys;
  if (!through_decoder) {
    for (size_t next = 0; next + 2 <= bytes.size(); next += 2) {
      keys.push_back({static_cast<uint8_t>(bytes[next]), static_cast<uint8_t>(bytes[next + 1])});
    }
    return keys;
  }
  KeyDecoder decoder;
  size_t next = 0;
  for (;;) {
    DecodedInput input = decoder.Next();
    if (!input && next == bytes.size()) {
      input = decoder.NextForced();
      if (!input) {
        return keys;
      }
    }
    if (input.kind == InputKind::Key) {
      keys.push_back(input.key);
      continue;
    }
    if (input) {
      continue;  // a report: no keystroke for the dialogue
    }
    size_t chunk = bytes.size() - next;
    if (chunk > decoder.FreeSpace()) {
      chunk = decoder.FreeSpace();
    }
    next += decoder.Push(reinterpret_cast<const uint8_t*>(bytes.data()) + next, chunk);
  }
}

// Checks the screen at each key request; `requests` keystrokes have been
// handed out so far, the last of them with the character `last_character`.
class ScreenChecker {
 public:
  void Check(size_t requests, uint8_t last_character) {
    const Screen& screen = ConsoleScreen();
    const std::string at = " at key request " + std::to_string(requests);
    FUZZ_CHECK(Row(1) == Padded("   ZORVIK v1.1 (32 bit integer)"), "row 1: " + Row(1) + at);
    FUZZ_CHECK(Row(2) == std::string(80, '='), "row 2: " + Row(2) + at);
    FUZZ_CHECK(Row(23) == std::string(80, '='), "row 23: " + Row(23) + at);
    FUZZ_CHECK(Row(25) == std::string(80, ' '), "row 25: " + Printable(Row(25)) + at);
    FUZZ_CHECK(screen.cursor_column >= 1 && screen.cursor_column <= 80 && screen.cursor_row >= 1 &&
                   screen.cursor_row <= 25,
               "cursor off the screen" + at);
    const uint8_t length = StrLength(NumberText);
    FUZZ_CHECK(length <= 32, "NumberText holds " + std::to_string(length) + at);

    const std::string prompt_row = Row(24);
    const bool in_entry = prompt_row == Padded(kNumberPrompt);
    if (in_entry) {
      FUZZ_CHECK(CurrentRow >= 3 && CurrentRow <= 22,
                 "history row " + std::to_string(CurrentRow) + at);
      FUZZ_CHECK(screen.cursor_row == CurrentRow && screen.cursor_column == 7 + length,
                 "cursor at " + std::to_string(screen.cursor_column) + "," +
                     std::to_string(screen.cursor_row) + " in entry" + at);
      FUZZ_CHECK(Row(CurrentRow) == Padded("      " + std::string(View(NumberText))),
                 "entry row " + Printable(Row(CurrentRow)) + " for \"" + Printable(NumberText) +
                     "\"" + at);
    } else {
      const bool question = prompt_row == Padded(kFromPrompt) || prompt_row == Padded(kToPrompt);
      FUZZ_CHECK(question, "row 24: " + Printable(prompt_row) + at);
      FUZZ_CHECK(screen.cursor_row == 24 && screen.cursor_column == kFromPrompt.size() + 2,
                 "cursor at a base question" + at);
      FUZZ_CHECK(length == 0, "text left over at a base question" + at);
    }

    // Enter after typing: the line just left shows the conversion. After a
    // scroll (the entry was on row 22) it has moved up to row 21.
    if (in_entry && last_.in_entry && !last_.typed.empty() && last_character == '\r') {
      const int16_t line_row = last_.row == 22 ? 21 : last_.row;
      std::string want = "      " + last_.typed + Suffix(last_.from);
      want.resize(46, ' ');
      want += RefConvert(last_.typed, last_.from, last_.to) + Suffix(last_.to);
      FUZZ_CHECK(Row(line_row) == Padded(want),
                 "conversion row " + std::to_string(line_row) + ": \"" + Printable(Row(line_row)) +
                     "\", want \"" + Printable(Padded(want)) + "\"" + at);
      FUZZ_CHECK(CurrentRow == (last_.row == 22 ? 22 : last_.row + 1), "next row" + at);
    }
    last_.in_entry = in_entry;
    last_.typed = std::string(View(NumberText));
    last_.row = CurrentRow;
    last_.from = FromBase;
    last_.to = ToBase;
  }

 private:
  Request last_;
};

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const bool through_decoder = (mode & 1) != 0;
  const ServiceKind kind = (mode & 2) != 0 ? ServiceKind::StandardOnly : ServiceKind::Enhanced;
  const size_t ahead = (mode >> 2) & 7;

  ResetKeyboardService(kind);
  // Keys typed before start-up, as pairs.
  std::array<Keystroke, 7> typed_ahead{};
  for (size_t i = 0; i < ahead; ++i) {
    typed_ahead[i] = {in.Byte(), in.Byte()};
  }
  TypeAhead(typed_ahead.data(), ahead);

  const std::string rest = in.Rest();
  const std::vector<Keystroke> keys = KeysFrom(rest, through_decoder);
  ScriptedKeySource script(keys.data(), keys.size());
  ScreenChecker checker;
  WatchedKeySource source(script, [&] {
    const size_t taken = script.delivered();
    checker.Check(taken, taken == 0 ? 0 : keys[taken - 1].character);
  });
  AttachKeySource(&source);
  const int exit_code = RunProgram();
  AttachKeySource(nullptr);

  FUZZ_CHECK(exit_code == 0, "exit code " + std::to_string(exit_code));
  const Screen& screen = ConsoleScreen();
  FUZZ_CHECK(Row(23) == std::string(80, ' ') && Row(24) == std::string(80, ' ') &&
                 Row(25) == std::string(80, ' '),
             "rows 23 to 25 after the end: " + Printable(Row(23) + Row(24) + Row(25)));
  FUZZ_CHECK(screen.cursor_row == 23 && screen.cursor_column == 1, "cursor after the end");
  FUZZ_CHECK(Row(1) == Padded("   ZORVIK v1.1 (32 bit integer)") && Row(2) == std::string(80, '='),
             "title and upper rule after the end");
  return 0;
}
