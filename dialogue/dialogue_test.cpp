// The whole dialogue on the in-memory screen, driven by scripted keystrokes.
#include "dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "keyboard/keyboard.h"
#include "keyboard/testing/scripted_source.h"
#include "tests/support/screen_rows.h"

namespace zorvik {
namespace {

// Keystrokes as the PC keyboard reports them.
constexpr Keystroke kEscape{0x1B, 0x01};
constexpr Keystroke kTab{0x09, 0x0F};
constexpr Keystroke kShiftTab{0x00, 0x0F};
constexpr Keystroke kF1{0x00, 0x3B};
constexpr Keystroke kF11{0x00, 0x85};
constexpr Keystroke kGreyUp{0xE0, 0x48};
constexpr Keystroke kGreyDelete{0xE0, 0x53};
constexpr Keystroke kKeypadDelete{0x00, 0x53};
constexpr Keystroke kCtrlC{0x03, 0x2E};
constexpr Keystroke kCtrlX{0x18, 0x2D};
constexpr Keystroke kBackspace{0x08, 0x0E};
constexpr Keystroke kEnter{0x0D, 0x1C};
constexpr Keystroke kAltX{0x00, 0x2D};
constexpr Keystroke kUnknown{0x00, 0x01};

// Typed text as keystrokes; the scan code does not matter to the dialogue.
std::vector<Keystroke> Typed(std::string_view text) {
  std::vector<Keystroke> keys;
  for (char c : text) {
    keys.push_back({static_cast<uint8_t>(c), 0x10});
  }
  return keys;
}

std::vector<Keystroke> operator+(std::vector<Keystroke> a, const std::vector<Keystroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Keystroke> operator+(std::vector<Keystroke> a, Keystroke k) {
  a.push_back(k);
  return a;
}

// An 80-column row holding each text at its column.
std::string Line(std::initializer_list<std::pair<int, std::string>> fields) {
  std::string row(80, ' ');
  for (const auto& [column, text] : fields) {
    row.replace(column - 1, text.size(), text);
  }
  return row;
}

const std::string kBlank(80, ' ');
const std::string kRule(80, '=');
const std::string kTitleRow = Line({{4, "ZORVIK v1.1 (32 bit integer)"}});
const std::string kLegend = " <B>=bin <O>=oct <H>=hex <D>=<S>=dec <U>=uns <X>=exit";
const std::string kFromPrompt = Line({{1, "From:" + kLegend}});
const std::string kToPrompt = Line({{1, "To  :" + kLegend}});
const std::string kNumberPrompt =
    Line({{1, "Enter a number  or  <CR>=new base numbers  or  <X>=exit"}});

class DialogueTest : public ::testing::Test {
 protected:
  // Runs the whole program over the keys; the source's end acts as X. With
  // break_before, the request for that key is first met by Ctrl-Break, as the
  // terminal's SIGINT raises it. Returns a copy of the screen as it stood at
  // each key request; the last is the screen when the source had ended.
  const std::vector<Screen>& Run(std::vector<Keystroke> keys, long break_before = -1) {
    keys_ = std::move(keys);
    snapshots_.clear();
    ScriptedKeySource script(keys_.data(), keys_.size());
    if (break_before >= 0) {
      script.InterruptBefore(static_cast<size_t>(break_before), [] {
        NoteBreak();
        NoteBreakKeystroke();
      });
    }
    WatchedKeySource source(script, [this] { snapshots_.push_back(ConsoleScreen()); });
    ResetKeyboardService();
    AttachKeySource(&source);
    EXPECT_EQ(RunProgram(), 0);
    AttachKeySource(nullptr);
    return snapshots_;
  }

  // The frame and the empty rows after the exit sequence.
  static void ExpectEndFrame() {
    EXPECT_EQ(Row(1), kTitleRow);
    EXPECT_EQ(Row(2), kRule);
    EXPECT_EQ(Row(23), kBlank);
    EXPECT_EQ(Row(24), kBlank);
    EXPECT_EQ(Row(25), kBlank);
    EXPECT_EQ(ConsoleScreen().cursor_row, 23);
    EXPECT_EQ(ConsoleScreen().cursor_column, 1);
  }

  std::vector<Keystroke> keys_;
  std::vector<Screen> snapshots_;
};

TEST_F(DialogueTest, OneNumberFromHexadecimalToUnsignedDecimal) {
  const auto& shots = Run(Typed("hUff\r"));
  ASSERT_EQ(shots.size(), 6u);

  // Before the first key: the frame and the first question.
  EXPECT_EQ(RowOf(shots[0], 1), kTitleRow);
  EXPECT_EQ(RowOf(shots[0], 2), kRule);
  EXPECT_EQ(RowOf(shots[0], 3), kBlank);
  EXPECT_EQ(RowOf(shots[0], 23), kRule);
  EXPECT_EQ(RowOf(shots[0], 24), kFromPrompt);
  EXPECT_EQ(shots[0].cursor_row, 24);
  EXPECT_EQ(shots[0].cursor_column, 60);

  EXPECT_EQ(RowOf(shots[1], 3), Line({{7, "hexadecimal "}}));
  EXPECT_EQ(RowOf(shots[1], 24), kToPrompt);

  // Both bases chosen: the number prompt, the cursor at column 7 of row 4.
  EXPECT_EQ(RowOf(shots[2], 3), Line({{7, "hexadecimal "}, {47, "unsigned dec"}}));
  EXPECT_EQ(RowOf(shots[2], 24), kNumberPrompt);
  EXPECT_EQ(shots[2].cursor_row, 4);
  EXPECT_EQ(shots[2].cursor_column, 7);

  EXPECT_EQ(RowOf(shots[4], 4), Line({{7, "FF"}}));
  EXPECT_EQ(shots[4].cursor_column, 9);

  // After Enter: the conversion, and the next entry open on row 5.
  EXPECT_EQ(RowOf(shots[5], 4), Line({{7, "FF H"}, {47, "255 U"}}));
  EXPECT_EQ(RowOf(shots[5], 24), kNumberPrompt);
  EXPECT_EQ(shots[5].cursor_row, 5);
  EXPECT_EQ(shots[5].cursor_column, 7);

  // The end of input acts as X: the exit sequence.
  ExpectEndFrame();
  EXPECT_EQ(Row(3), Line({{7, "hexadecimal "}, {47, "unsigned dec"}}));
  EXPECT_EQ(Row(4), Line({{7, "FF H"}, {47, "255 U"}}));
  EXPECT_EQ(Row(5), kBlank);
}

struct ConversionCase {
  std::string keys;  // from key, to key, number
  std::string from_name;
  std::string to_name;
  std::string left;
  std::string right;
};

TEST_F(DialogueTest, ConvertsBetweenEveryPairOfBases) {
  const std::vector<ConversionCase> cases = {
      {"hu"
       "ff",
       "hexadecimal ", "unsigned dec", "FF H", "255 U"},
      {"dh"
       "-1",
       "signed dec  ", "hexadecimal ", "-1 D", "FFFFFFFF H"},
      {"do"
       "-1",
       "signed dec  ", "octal       ", "-1 D", "37777777777 Q"},
      {"bb"
       "0",
       "binary      ", "binary      ", "0 B", std::string(32, '0') + " B"},
      {"ub"
       "5",
       "unsigned dec", "binary      ", "5 U", std::string(29, '0') + "101 B"},
      {"ud"
       "4294967295",
       "unsigned dec", "signed dec  ", "4294967295 U", "-1 D"},
      {"su"
       "-2147483648",
       "signed dec  ", "unsigned dec", "-2147483648 D", "2147483648 U"},
      {"sd"
       "2147483648",
       "signed dec  ", "signed dec  ", "2147483648 D", "-2147483648 D"},
      {"oh"
       "777",
       "octal       ", "hexadecimal ", "777 Q", "000001FF H"},
      {"ho"
       "80000000",
       "hexadecimal ", "octal       ", "80000000 H", "20000000000 Q"},
      {"hd"
       "fFfFfFfF",
       "hexadecimal ", "signed dec  ", "FFFFFFFF H", "-1 D"},
      {"bu"
       "1011",
       "binary      ", "unsigned dec", "1011 B", "11 U"},
      {"uu"
       "12abc",
       "unsigned dec", "unsigned dec", "12ABC U", "12 U"},
      {"du"
       "- 5",
       "signed dec  ", "unsigned dec", "- 5 D", "0 U"},
      {"hh"
       "100000000",
       "hexadecimal ", "hexadecimal ", "100000000 H", "00000000 H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Run(Typed(c.keys + "\r"));
    ExpectEndFrame();
    EXPECT_EQ(Row(3), Line({{7, c.from_name}, {47, c.to_name}}));
    EXPECT_EQ(Row(4), Line({{7, c.left}, {47, c.right}}));
    EXPECT_EQ(Row(5), kBlank);
  }
}

TEST_F(DialogueTest, BinaryResultEndsAtColumnEightyWithoutTouchingTheRule) {
  // Nineteen numbers fill rows 4 to 22; the last one is on the row above the
  // lower rule, and its result ends exactly at column 80.
  std::vector<Keystroke> keys = Typed("bb");
  for (int i = 0; i < 19; ++i) {
    keys = keys + Typed("1\r");
  }
  const auto& shots = Run(keys);
  // Before the last Enter: the number typed on row 22.
  const Screen& before = shots[shots.size() - 2];
  EXPECT_EQ(RowOf(before, 22), Line({{7, "1"}}));
  // After it: the row is full, the rule is intact and the next entry scrolled.
  const Screen& after = shots.back();
  const std::string full = Line({{7, "1 B"}, {47, std::string(31, '0') + "1 B"}});
  EXPECT_EQ(full.back(), 'B');
  EXPECT_EQ(RowOf(after, 21), full);
  EXPECT_EQ(RowOf(after, 22), kBlank);
  EXPECT_EQ(RowOf(after, 23), kRule);
  EXPECT_EQ(RowOf(after, 24), kNumberPrompt);
  EXPECT_EQ(RowOf(after, 25), kBlank);
}

TEST_F(DialogueTest, XAtTheFirstQuestionEndsAtOnce) {
  const auto& shots = Run(Typed("x"));
  ASSERT_EQ(shots.size(), 1u);
  ExpectEndFrame();
  for (int row = 3; row <= 22; ++row) {
    EXPECT_EQ(Row(row), kBlank) << "row " << row;
  }
}

TEST_F(DialogueTest, XAtTheSecondQuestionKeepsTheFromBase) {
  const auto& shots = Run(Typed("oX"));
  ASSERT_EQ(shots.size(), 2u);
  ExpectEndFrame();
  EXPECT_EQ(Row(3), Line({{7, "octal       "}}));
  EXPECT_EQ(Row(4), kBlank);
}

TEST_F(DialogueTest, DAndSChooseTheSameBase) {
  Run(Typed("ds-5\r\rSD7\r"));
  EXPECT_EQ(Row(3), Line({{7, "signed dec  "}, {47, "signed dec  "}}));
  EXPECT_EQ(Row(4), Line({{7, "-5 D"}, {47, "-5 D"}}));
  EXPECT_EQ(Row(5), kBlank);
  EXPECT_EQ(Row(6), Line({{7, "signed dec  "}, {47, "signed dec  "}}));
  EXPECT_EQ(Row(7), Line({{7, "7 D"}, {47, "7 D"}}));
}

TEST_F(DialogueTest, EmptyEnterGoesBackToTheBasesOnTheNextLine) {
  const auto& shots =
      Run(Typed("hu\r"
                "bh101\r"));
  // After the empty Enter the from question is back on the prompt line.
  EXPECT_EQ(RowOf(shots[3], 24), kFromPrompt);
  EXPECT_EQ(RowOf(shots[3], 4), kBlank);
  ExpectEndFrame();
  EXPECT_EQ(Row(3), Line({{7, "hexadecimal "}, {47, "unsigned dec"}}));
  EXPECT_EQ(Row(4), kBlank);
  EXPECT_EQ(Row(5), Line({{7, "binary      "}, {47, "hexadecimal "}}));
  EXPECT_EQ(Row(6), Line({{7, "101 B"}, {47, "00000005 H"}}));
  EXPECT_EQ(Row(7), kBlank);
}

TEST_F(DialogueTest, HistoryScrollsOnceForTheTwentyFirstLineAndEveryLaterOne) {
  // The base line is row 3; numbers 1 to 19 take rows 4 to 22; number 20 is
  // the 21st history line and scrolls, and so does every later one.
  std::vector<Keystroke> keys = Typed("uu");
  for (int n = 1; n <= 23; ++n) {
    keys = keys + Typed(std::to_string(n) + "\r");
  }
  const auto& shots = Run(keys);

  auto number_line = [](int n) {
    const std::string text = std::to_string(n);
    return Line({{7, text + " U"}, {47, text + " U"}});
  };
  // Count the keys up to the Enter of number 19: no scroll yet.
  size_t index = 2;
  for (int n = 1; n <= 19; ++n) {
    index += std::to_string(n).size() + 1;
  }
  // shots[index] was taken after number 19 was converted and the entry for
  // number 20 opened on the scrolled area.
  const Screen& at20 = shots[index];
  EXPECT_EQ(RowOf(at20, 3), number_line(1));
  EXPECT_EQ(RowOf(at20, 21), number_line(19));
  EXPECT_EQ(RowOf(at20, 22), kBlank);
  EXPECT_EQ(at20.cursor_row, 22);
  EXPECT_EQ(at20.cursor_column, 7);
  EXPECT_EQ(RowOf(at20, 23), kRule);
  EXPECT_EQ(RowOf(at20, 24), kNumberPrompt);

  // At the end five scrolls have dropped the base line and numbers 1 to 4:
  // numbers 5 to 23 hold rows 3 to 21 and the last entry's row is blank.
  ExpectEndFrame();
  for (int n = 5; n <= 23; ++n) {
    EXPECT_EQ(Row(n - 2), number_line(n)) << "number " << n;
  }
  EXPECT_EQ(Row(22), kBlank);
  EXPECT_EQ(Row(25), kBlank);
}

TEST_F(DialogueTest, ThirtyThirdKeyIsIgnoredAndBackspaceStillWorks) {
  const std::string digits32(32, 'F');
  const auto& shots = Run(Typed("hh" + digits32 + "E") + kBackspace + Typed("1\r"));
  const size_t typed_all = 2 + 32;  // before the 33rd key
  EXPECT_EQ(RowOf(shots[typed_all], 4), Line({{7, digits32}}));
  EXPECT_EQ(shots[typed_all].cursor_column, 39);
  // The 33rd key changed nothing.
  EXPECT_EQ(RowOf(shots[typed_all + 1], 4), Line({{7, digits32}}));
  EXPECT_EQ(shots[typed_all + 1].cursor_column, 39);
  // Backspace erased the last digit.
  EXPECT_EQ(RowOf(shots[typed_all + 2], 4), Line({{7, std::string(31, 'F')}}));
  EXPECT_EQ(shots[typed_all + 2].cursor_column, 38);
  // The longest text with its suffix ends at column 40, clear of column 47;
  // only the low 32 bits of the number count.
  EXPECT_EQ(Row(4), Line({{7, std::string(31, 'F') + "1 H"}, {47, "FFFFFFF1 H"}}));
}

TEST_F(DialogueTest, EditingKeys) {
  // Backspace and the keypad Delete erase the last character; on an empty
  // entry they change nothing; Ctrl-X erases everything typed.
  const auto keys = Typed("hh") + kBackspace + kKeypadDelete + Typed("abz") + kBackspace +
                    Typed("d") + kKeypadDelete + Typed("e") + kCtrlX + Typed("12\r");
  const auto& shots = Run(keys);
  // Before the first Backspace and after both: the empty entry unchanged.
  for (size_t i = 2; i <= 4; ++i) {
    EXPECT_EQ(RowOf(shots[i], 4), kBlank) << i;
    EXPECT_EQ(shots[i].cursor_column, 7) << i;
  }
  EXPECT_EQ(RowOf(shots[7], 4), Line({{7, "ABZ"}}));  // lower case arrives upper case, z too
  EXPECT_EQ(RowOf(shots[8], 4), Line({{7, "AB"}}));
  EXPECT_EQ(shots[8].cursor_column, 9);
  EXPECT_EQ(RowOf(shots[10], 4), Line({{7, "AB"}}));  // keypad Delete
  EXPECT_EQ(RowOf(shots[11], 4), Line({{7, "ABE"}}));
  EXPECT_EQ(RowOf(shots[12], 4), kBlank);  // Ctrl-X
  EXPECT_EQ(shots[12].cursor_column, 7);
  EXPECT_EQ(Row(4), Line({{7, "12 H"}, {47, "00000012 H"}}));
}

TEST_F(DialogueTest, XDuringEntryErasesWhatWasTypedAndEnds) {
  const auto& shots = Run(Typed("bo101x"));
  ASSERT_EQ(shots.size(), 6u);
  ExpectEndFrame();
  EXPECT_EQ(Row(3), Line({{7, "binary      "}, {47, "octal       "}}));
  EXPECT_EQ(Row(4), kBlank);
}

TEST_F(DialogueTest, KeysWithoutAMeaningLeaveTheScreenUnchanged) {
  const std::vector<Keystroke> ignored = {
      kEscape, kTab,  kShiftTab, kF1,          kF11,         kGreyUp,      kGreyDelete,
      kCtrlC,  kAltX, kUnknown,  {0x00, 0x00}, {0xE1, 0x00}, {0x7F, 0x53}, {0x0A, 0x1C}};
  // At each question and during entry, with and without typed text.
  std::vector<Keystroke> keys =
      ignored + Typed("U") + ignored + Typed("D") + ignored + Typed("4") + ignored + Typed("2\r");
  const auto& shots = Run(keys);
  size_t index = 0;
  for (int block = 0; block < 4; ++block) {
    for (size_t i = 0; i < ignored.size(); ++i) {
      SCOPED_TRACE("block " + std::to_string(block) + " key " + std::to_string(i));
      const Screen& before = shots[index + i];
      const Screen& after = shots[index + i + 1];
      for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(RowOf(after, row), RowOf(before, row)) << "row " << row;
      }
      EXPECT_EQ(after.cursor_row, before.cursor_row);
      EXPECT_EQ(after.cursor_column, before.cursor_column);
    }
    index += ignored.size() + 1;
  }
  EXPECT_EQ(Row(4), Line({{7, "42 U"}, {47, "42 D"}}));
}

TEST_F(DialogueTest, BaseQuestionsIgnoreKeysOutsideTheirSet) {
  const auto& shots = Run(Typed("1q\rZ-") + kEnter + Typed("b"));
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(RowOf(shots[i + 1], 24), kFromPrompt) << i;
    EXPECT_EQ(RowOf(shots[i + 1], 3), kBlank) << i;
  }
  EXPECT_EQ(RowOf(shots[7], 24), kToPrompt);
}

TEST(BaseTextsTest, NamesAndSuffixesOfEachCode) {
  struct Row {
    BaseCode code;
    std::string name;
    std::string suffix;
  };
  const std::vector<Row> rows = {
      {2, "binary      ", " B"},
      {8, "octal       ", " Q"},
      {16, "hexadecimal ", " H"},
      {10, "unsigned dec", " U"},
      {-10, "signed dec  ", " D"},
      {0, "", ""},
      {-2, "", ""},
      {36, "", ""},
      {-16, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    InitConsole();
    WriteBaseName(row.code);
    CursorAt(2, 1);
    WriteBaseSuffix(row.code);
    EXPECT_EQ(RowOf(ConsoleScreen(), 1), Line({{1, row.name}}));
    EXPECT_EQ(RowOf(ConsoleScreen(), 2), Line({{1, row.suffix}}));
  }
}

// Prints the screen's history rows and cursor to standard error as the
// program ends, so a death test can see what the break left on screen.
// One line, so that ".*" spans it on every platform: GoogleTest's own
// regular expressions (Windows) never match a line feed with ".".
void PrintScreenAtExit() {
  std::atexit([] {
    const Screen& screen = ConsoleScreen();
    for (int row = 3; row <= 5; ++row) {
      std::fprintf(stderr, "row %d [%s] ", row, RowOf(screen, row).c_str());
    }
    std::fprintf(stderr, "cursor %d,%d\n", screen.cursor_column, screen.cursor_row);
  });
}

TEST_F(DialogueTest, BreakEndsTheProgramAtTheNextScreenOutput) {
  // The break arrives while the entry waits; the break code itself is
  // ignored, so the program ends when the next key is echoed: "^C" right
  // after it, and the cursor at the start of the next row.
  EXPECT_EXIT(
      {
        PrintScreenAtExit();
        Run(Typed("uh1"
                  "2\r"),
            3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "row 4 \\[      12\\^C +\\] .*cursor 1,5\n");
  // At a base question, keys outside the set write nothing, so the program
  // goes on until a base name is written.
  EXPECT_EXIT(
      {
        PrintScreenAtExit();
        Run(Typed("q1u"), 0);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "row 3 \\[      unsigned dec\\^C +\\] .*cursor 1,4\n");
}

}  // namespace
}  // namespace zorvik
