// The key inspector: the line of each keystroke, and the loop that reads
// keystrokes and shows their lines on the screen or as plain lines.
#include "dialogue/key_inspector.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "dialogue/platform.h"
#include "keyboard/key_names.h"
#include "shortstr/shortstr.h"
#include "text/digits.h"

#ifndef ZORVIK_VERSION
#error "ZORVIK_VERSION, the project's version, comes from the build"
#endif

namespace zorvik {
namespace {

constexpr std::string_view kFieldGap = "   ";
constexpr std::string_view kNoBytes = "(no bytes)";
constexpr std::string_view kCut = " ...";

void Append(CountedString& line, std::string_view text) {
  for (const char c : text) {
    AppendChar(line, static_cast<uint8_t>(c));
  }
}

void AppendHex(CountedString& line, uint8_t value, HexLetters letters = HexLetters::Upper) {
  Append(line, HexByte(value, letters).View());
}

// --- The screen --------------------------------------------------------------

constexpr int16_t kTitleRow = 1;
constexpr int16_t kTitleColumn = 4;
constexpr int16_t kUpperRuleRow = 2;
constexpr int16_t kHeadsRow = 3;
constexpr int16_t kFirstKeyRow = 4;
constexpr int16_t kLastKeyRow = 22;
constexpr int16_t kLowerRuleRow = 23;
constexpr int16_t kLegendRow = 24;
constexpr CountedString kTitle = Literal("ZORVIK v" ZORVIK_VERSION " key inspector");
constexpr CountedString kRule = [] {
  CountedString rule;
  while (rule.length < kScreenColumns) {
    rule.chars[rule.length++] = '=';
  }
  return rule;
}();
// Over the fields of a line: what the key was made of from column 1, the
// pair from 18, the code from 26, the name from 32.
constexpr std::string_view kOtherHeads = "pair    code  name";
constexpr CountedString kLegend =
    Literal("pair: character/scan code   code: the key code read   Ctrl-C ends");

class KeyScreen {
 public:
  void Open(std::string_view field_head) {
    ClearScreen();
    CursorAt(kTitleRow, kTitleColumn);
    WriteText(kTitle);
    CursorAt(kUpperRuleRow, 1);
    WriteText(kRule);
    CountedString heads;
    Append(heads, field_head);
    while (heads.length < kKeyBytesField) {
      AppendChar(heads, ' ');
    }
    Append(heads, kFieldGap);
    Append(heads, kOtherHeads);
    CursorAt(kHeadsRow, 1);
    WriteText(heads);
    CursorAt(kLowerRuleRow, 1);
    WriteText(kRule);
    ShowPrompt(kLegend);
  }

  void Show(const CountedString& line) {
    if (row_ < kLastKeyRow) {
      ++row_;
    } else {
      // The rule and the legend stand one row higher between the two steps.
      CursorAt(kFirstKeyRow, 1);
      DeleteLine();
      CursorAt(kLastKeyRow, 1);
      InsertLine();
    }
    CursorAt(row_, 1);
    WriteText(line);
    CursorAt(kLegendRow, kLegend.length + 2);  // where ShowPrompt left it
  }

  // The keys' lines stay; the rule and the legend go, and the cursor waits
  // below the last line for whatever the terminal shows next.
  void Close() {
    CursorAt(kLegendRow, 1);
    ClearToLineEnd();
    CursorAt(kLowerRuleRow, 1);
    ClearToLineEnd();
    CursorAt(row_ + 1, 1);
  }

 private:
  int16_t row_ = kHeadsRow;  // the row of the last key's line
};

// --- The loop ----------------------------------------------------------------

// No origins known: "(no bytes)" for every keystroke, under the head of
// a terminal's bytes.
class NoOrigins final : public KeystrokeOrigins {
 public:
  std::string_view FieldHead() const override { return kKeyBytesHead; }

  void DescribeLast(Keystroke /*pair*/, KeystrokeOrigin /*origin*/,
                    CountedString& /*field*/) const override {}
};

}  // namespace

void AppendKeyBytes(std::span<const uint8_t> bytes, CountedString& field) {
  const std::size_t shown =
      bytes.size() <= kMaxShownKeyBytes ? bytes.size() : kMaxShownKeyBytes - 1;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i != 0) {
      AppendChar(field, ' ');
    }
    AppendHex(field, bytes[i], HexLetters::Lower);
  }
  if (shown < bytes.size()) {
    Append(field, kCut);
  }
}

void FormatKeyLine(std::span<const uint8_t> bytes, Keystroke pair, KeyCode code,
                   CountedString& line) {
  CountedString field;
  AppendKeyBytes(bytes, field);
  FormatKeyLineWithOrigin(field, pair, code, line);
}

void FormatKeyLineWithOrigin(const CountedString& origin, Keystroke pair, KeyCode code,
                             CountedString& line) {
  line = origin;
  if (line.length == 0) {
    Append(line, kNoBytes);
  }
  while (line.length < kKeyBytesField) {
    AppendChar(line, ' ');
  }
  Append(line, kFieldGap);
  AppendHex(line, pair.character);
  AppendChar(line, '/');
  AppendHex(line, pair.scan_code);
  Append(line, kFieldGap);
  AppendHex(line, code);
  AppendChar(line, 'h');
  Append(line, kFieldGap);
  Append(line, KeyName(pair).View());
}

int RunKeyInspectorWith(const KeystrokeOrigins* origins, InspectorOutput how, int output,
                        int error) {
  const NoOrigins no_bytes;
  if (origins == nullptr) {
    origins = &no_bytes;
  }
  const bool on_screen = how != InspectorOutput::Lines;
  const bool as_lines = how != InspectorOutput::Screen;
  InitKeyboard();  // before the console is touched, as the dialogue does
  InitConsole();
  KeyScreen screen;
  if (on_screen) {
    screen.Open(origins->FieldHead());
  }
  for (;;) {
    const KeyCode code = ReadKeyUpper();
    const Keystroke pair = LastKeystrokeRead();
    const KeystrokeOrigin origin = LastKeystrokeOrigin();
    if (origin == KeystrokeOrigin::EndOfInput) {
      break;
    }
    const bool at_break = pair == kBreakKeystroke;
    if (at_break) {
      TakePendingBreak();  // the break's line is written, and the end is ours
    }
    CountedString field;
    origins->DescribeLast(pair, origin, field);
    CountedString line;
    FormatKeyLineWithOrigin(field, pair, code, line);
    if (on_screen) {
      screen.Show(line);
    }
    if (as_lines) {
      AppendChar(line, '\n');
      const WriteResult written = WriteAll(output, View(line));
      if (written == WriteResult::Failed) {
        return ReportWriteFailure(error);
      }
      if (written == WriteResult::Closed) {
        return 0;  // the reader has gone: the end, quietly, as SIGPIPE's
      }
    }
    if (at_break) {
      break;
    }
  }
  if (on_screen) {
    screen.Close();
  }
  return 0;
}

}  // namespace zorvik
