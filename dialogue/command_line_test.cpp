// The command line read from argument vectors, and the texts it answers with.
#include "dialogue/command_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/bases.h"
#include "dialogue/dialogue.h"

namespace zorvik {
namespace {

// An argument vector with the program's name in front.
class Arguments {
 public:
  // The pointers come from c_str() of the copies in texts_, not of the caller's strings, which may
  // be temporaries. texts_ must not change after this, or argv would point at freed or moved
  // characters.
  explicit Arguments(const std::vector<std::string>& arguments) : texts_(arguments) {
    pointers_.push_back("zorvik");
    for (const std::string& text : texts_) {
      pointers_.push_back(text.c_str());
    }
    // argv[argc] is a null pointer, as main gets it, and argc() leaves it out of the count.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  const char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

// Labels a failing case. The brackets make an empty argument visible: "-f" and "" read [-f][].
std::string Joined(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    joined += "[" + argument + "]";
  }
  return joined;
}

// A row with an error is compared by error and culprit alone, and its mode is only a filler. from,
// to and number_count are compared for Convert only; a row that leaves them out expects 0.
struct ReadCase {
  std::vector<std::string> arguments;
  ProgramMode mode;
  ArgumentError error;
  std::string culprit;  // with an error
  BaseCode from = 0;    // for kConvert
  BaseCode to = 0;
  int number_count = 0;
};

constexpr ArgumentError kOk = ArgumentError::None;
constexpr ProgramMode kDialogue = ProgramMode::Dialogue;
constexpr ProgramMode kConvert = ProgramMode::Convert;
constexpr ProgramMode kHelp = ProgramMode::Help;
constexpr ProgramMode kVersion = ProgramMode::Version;
constexpr ProgramMode kKeys = ProgramMode::Keys;

TEST(ReadCommandLineTest, Table) {
  // One character over the limit of 32 and exactly at it, so that both sides of the bound are
  // tested.
  const std::string n33(33, '1');
  const std::string n32(32, '1');
  // Two rows worth tracing: with 1, n33 and "" the walk passes 1, notes n33 and ignores the empty
  // one, so LongNumber names n33. With -- -f --help -- the first "--" ends the options and is not
  // counted, and the other three arguments are NUMBERs.
  const std::vector<ReadCase> cases = {
      // The dialogue, as without arguments.
      {{}, kDialogue, kOk, ""},
      {{"--"}, kDialogue, kOk, ""},
      // Read from left to right, the first --help, --version or error
      // decides, and nothing after it is looked at.
      {{"--help"}, kHelp, kOk, ""},
      {{"--version"}, kVersion, kOk, ""},
      {{"--version", "--help"}, kVersion, kOk, ""},
      {{"--help", "--version"}, kHelp, kOk, ""},
      {{"--help", "stray"}, kHelp, kOk, ""},
      {{"--help", "--bogus"}, kHelp, kOk, ""},
      {{"--help", "-f", "q"}, kHelp, kOk, ""},
      {{"--version", "-f"}, kVersion, kOk, ""},
      {{"-f", "h", "--version"}, kVersion, kOk, ""},
      {{"--version", "-t", "u", "ff"}, kVersion, kOk, ""},
      {{"-f", "h", "-t", "u", "", "--help"}, kHelp, kOk, ""},
      // The key inspector comes after them, and wins over the rest.
      {{"--keys"}, kKeys, kOk, ""},
      {{"--keys", "--version"}, kVersion, kOk, ""},
      {{"--help", "--keys"}, kHelp, kOk, ""},
      {{"--keys", "--help"}, kHelp, kOk, ""},
      {{"-f", "h", "-t", "u", "ff", "--keys"}, kKeys, kOk, ""},
      {{"--keys=on"}, kDialogue, ArgumentError::NeedlessValue, "--keys"},
      {{"--keys", "--key"}, kDialogue, ArgumentError::UnknownOption, "--key"},
      {{"--", "--keys"}, kDialogue, ArgumentError::StrayArgument, "--keys"},
      // The Linux console's keyboard, with any mode.
      {{"--keyboard=terminal"}, kDialogue, kOk, ""},
      {{"--keys", "--keyboard", "console"}, kKeys, kOk, ""},
      {{"--keyboard=serial"}, kDialogue, ArgumentError::UnknownKeyboard, "serial"},
      {{"--keyboard"}, kDialogue, ArgumentError::MissingValue, "--keyboard"},
      // Every spelling of -f and -t.
      {{"-f", "h", "-t", "u", "ff"}, kConvert, kOk, "", kHexadecimal, kUnsignedDecimal, 1},
      {{"-fh", "-tu"}, kConvert, kOk, "", kHexadecimal, kUnsignedDecimal, 0},
      {{"--from", "hex", "--to", "udec"}, kConvert, kOk, "", kHexadecimal, kUnsignedDecimal},
      {{"--from=binary", "--to=octal", "1", "2"}, kConvert, kOk, "", kBinary, kOctal, 2},
      {{"-fHEX", "-t", "Signed"}, kConvert, kOk, "", kHexadecimal, kSignedDecimal},
      {{"-f", "d", "-t", "s"}, kConvert, kOk, "", kSignedDecimal, kSignedDecimal},
      {{"-f", "sdec", "-t", "unsigned"}, kConvert, kOk, "", kSignedDecimal, kUnsignedDecimal},
      {{"-f", "O", "-t", "B"}, kConvert, kOk, "", kOctal, kBinary},
      // A later option replaces an earlier one.
      {{"-f", "b", "-f", "o", "-t", "h", "-t", "u"}, kConvert, kOk, "", kOctal, kUnsignedDecimal},
      // NUMBERs anywhere; "-", "-5" and everything after "--" are NUMBERs.
      {{"ff", "-f", "h", "1", "-t", "u", "2"},
       kConvert,
       kOk,
       "",
       kHexadecimal,
       kUnsignedDecimal,
       3},
      {{"-f", "s", "-t", "h", "-1", "-", "-2147483648"},
       kConvert,
       kOk,
       "",
       kSignedDecimal,
       kHexadecimal,
       3},
      {{"-f", "s", "-t", "h", "--", "-f", "--help", "--"},
       kConvert,
       kOk,
       "",
       kSignedDecimal,
       kHexadecimal,
       3},
      {{"-f", "h", "-t", "h", n32}, kConvert, kOk, "", kHexadecimal, kHexadecimal, 1},
      {{"-f", "h", "-t", "h", " ", "\t1"}, kConvert, kOk, "", kHexadecimal, kHexadecimal, 2},
      // The value of -f is the next argument, whatever it looks like.
      {{"-f", "-t", "u"}, kDialogue, ArgumentError::UnknownBase, "-t"},
      // Unknown options, in every form; the first problem wins.
      {{"--bogus"}, kDialogue, ArgumentError::UnknownOption, "--bogus"},
      {{"--bogus=1"}, kDialogue, ArgumentError::UnknownOption, "--bogus=1"},
      {{"-x"}, kDialogue, ArgumentError::UnknownOption, "-x"},
      {{"-h"}, kDialogue, ArgumentError::UnknownOption, "-h"},
      {{"--hel"}, kDialogue, ArgumentError::UnknownOption, "--hel"},
      {{"---help"}, kDialogue, ArgumentError::UnknownOption, "---help"},
      {{"-F", "h"}, kDialogue, ArgumentError::UnknownOption, "-F"},
      {{"--bogus", "--help"}, kDialogue, ArgumentError::UnknownOption, "--bogus"},
      {{"-f", "q", "--help"}, kDialogue, ArgumentError::UnknownBase, "q"},
      {{"-f", "--help"}, kDialogue, ArgumentError::UnknownBase, "--help"},
      {{"-f", "q", "--bogus"}, kDialogue, ArgumentError::UnknownBase, "q"},
      {{"--help=yes"}, kDialogue, ArgumentError::NeedlessValue, "--help"},
      {{"--version="}, kDialogue, ArgumentError::NeedlessValue, "--version"},
      // Missing values.
      {{"-f"}, kDialogue, ArgumentError::MissingValue, "-f"},
      {{"-t", "u", "--from"}, kDialogue, ArgumentError::MissingValue, "--from"},
      // Unknown bases.
      {{"-f", "x", "-t", "u"}, kDialogue, ArgumentError::UnknownBase, "x"},
      {{"-f", "", "-t", "u"}, kDialogue, ArgumentError::UnknownBase, ""},
      {{"--from=", "-t", "u"}, kDialogue, ArgumentError::UnknownBase, ""},
      {{"-f", "dec", "-t", "u"}, kDialogue, ArgumentError::UnknownBase, "dec"},
      {{"-f", "hexa", "-t", "u"}, kDialogue, ArgumentError::UnknownBase, "hexa"},
      {{"-f", "h", "-t", "16"}, kDialogue, ArgumentError::UnknownBase, "16"},
      {{"-f=h", "-t", "u"}, kDialogue, ArgumentError::UnknownBase, "=h"},
      // Stray arguments and half conversions.
      {{"ff"}, kDialogue, ArgumentError::StrayArgument, "ff"},
      {{"--", "--help"}, kDialogue, ArgumentError::StrayArgument, "--help"},
      {{"-5"}, kDialogue, ArgumentError::StrayArgument, "-5"},
      {{"-f", "h"}, kDialogue, ArgumentError::MissingTo, "-f"},
      {{"--from=h", "ff"}, kDialogue, ArgumentError::MissingTo, "--from"},
      {{"--to", "u", "ff"}, kDialogue, ArgumentError::MissingFrom, "--to"},
      {{"-tu"}, kDialogue, ArgumentError::MissingFrom, "-t"},
      // NUMBERs of 1 to 32 characters only; the first bad one is named.
      {{"-f", "h", "-t", "u", "1", n33, ""}, kDialogue, ArgumentError::LongNumber, n33},
      {{"-f", "h", "-t", "u", "", n33}, kDialogue, ArgumentError::EmptyNumber, ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    // Must live as long as line, whose culprit is a view into these strings.
    const Arguments arguments(c.arguments);
    const CommandLine line = ReadCommandLine(arguments.argc(), arguments.argv());
    EXPECT_EQ(line.error, c.error);
    // After an error the mode means nothing, so the remaining checks are skipped.
    if (c.error != kOk) {
      EXPECT_EQ(line.culprit, c.culprit);
      continue;
    }
    EXPECT_EQ(line.mode, c.mode);
    if (c.mode == kConvert) {
      EXPECT_EQ(line.from, c.from);
      EXPECT_EQ(line.to, c.to);
      EXPECT_EQ(line.number_count, c.number_count);
    }
  }
}

// The spellings come from kBases itself, so a new base, key or word is covered without a change
// here.
TEST(ReadCommandLineTest, EveryKeyAndWordOfEveryBase) {
  for (const BaseRow& base : kBases) {
    // For the signed decimal row this grows to six spellings: sdec, signed, D, d, S and s.
    std::vector<std::string> words(base.words.begin(), base.words.end());
    for (uint8_t i = 0; i < base.keys.length; ++i) {
      const char key = static_cast<char>(base.keys.chars[i]);
      words.emplace_back(1, key);
      words.emplace_back(1, static_cast<char>(key - 'A' + 'a'));
    }
    for (const std::string& word : words) {
      SCOPED_TRACE(word);
      // Each spelling is read twice, as an argument of its own after -f and attached with '='
      // after --to.
      const Arguments arguments({"-f", word, "--to=" + word});
      const CommandLine line = ReadCommandLine(arguments.argc(), arguments.argv());
      // Ends the test at the first failure, as from and to need not be set after an error.
      ASSERT_EQ(line.error, kOk);
      EXPECT_EQ(line.from, base.code);
      EXPECT_EQ(line.to, base.code);
    }
  }
  // X leaves the dialogue; it names no base.
  for (const char* word : {"x", "X"}) {
    // FindBaseByKey sees an upper-case X in both rounds and finds no row that holds it.
    const Arguments arguments({"-f", word, "-t", "u"});
    EXPECT_EQ(ReadCommandLine(arguments.argc(), arguments.argv()).error,
              ArgumentError::UnknownBase);
  }
}

TEST(NextNumberTest, WalksTheNumbersInOrderPastOptionsAndTheirValues) {
  // The six NUMBERs are 1, 2, "-" and, behind the first "--", the arguments -t, x and the second
  // "--". The h belongs to -f, while -tu and --from=o carry their values with them.
  const Arguments arguments({"1", "-f", "h", "2", "-tu", "--from=o", "-", "--", "-t", "x", "--"});
  // Reading first is the order NextNumber asks for, and the count must agree with the walk below.
  ASSERT_EQ(ReadCommandLine(arguments.argc(), arguments.argv()).number_count, 6);
  // Starts at argv[1], past the program's name. ReadCommandLine used a cursor of its own, so the
  // walk begins afresh.
  NumberCursor cursor;
  std::string_view number;
  std::vector<std::string> numbers;
  while (NextNumber(arguments.argc(), arguments.argv(), cursor, number)) {
    numbers.emplace_back(number);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "-", "-t", "x", "--"}));
  // Once at the end, it stays there.
  EXPECT_FALSE(NextNumber(arguments.argc(), arguments.argv(), cursor, number));
}

// The errors come from ReadCommandLine and not from a CommandLine filled in by hand, so each
// message is tested with the culprit the reader really hands over.
TEST(DescribeErrorTest, OneLineNamingTheCulpritAndPointingToHelp) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string try_help = "; try 'zorvik --help'\n";
  // Every ArgumentError but None has at least one row. The lengths in the long rows include the
  // two dashes: of "--" and 1000 letters, 40 bytes remain, the dashes and 38 letters. The row with
  // control bytes has no leading dash, so it is read as a stray NUMBER, and its escapes are
  // expected with upper-case digits.
  const std::vector<Case> cases = {
      {{"--bogus"}, "zorvik: unknown option '--bogus'" + try_help},
      {{"--help=1"}, "zorvik: option '--help' takes no value" + try_help},
      {{"-t", "u", "-f"}, "zorvik: option '-f' needs a BASE" + try_help},
      {{"--keyboard"}, "zorvik: option '--keyboard' needs a KIND" + try_help},
      {{"--keyboard=usb"}, "zorvik: unknown keyboard 'usb' (console or terminal)" + try_help},
      {{"--to=hexa"},
       "zorvik: unknown base 'hexa' (bin, oct, hex, sdec, udec, or a key: b o h d s u)" + try_help},
      {{"12"},
       "zorvik: unexpected argument '12' (numbers to convert need -f BASE and -t BASE)" + try_help},
      {{"--to", "u"}, "zorvik: '--to' needs -f BASE as well, the base to convert from" + try_help},
      {{"-fh"}, "zorvik: '-f' needs -t BASE as well, the base to convert to" + try_help},
      {{"-fh", "-tu", ""}, "zorvik: an empty argument is no number" + try_help},
      {{"-fh", "-tu", std::string(40, 'F')},
       "zorvik: number longer than 32 characters: '" + std::string(32, 'F') + "...'" + try_help},
      // Bytes a terminal would act on are shown, not sent.
      {{"\x1b[2J\x9b"},
       "zorvik: unexpected argument '\\x1B[2J\\x9B' (numbers to convert need -f "
       "BASE and -t BASE)" +
           try_help},
      // A very long argument is cut: one of 40 bytes is shown whole, one of
      // 41 as its first 40 and "...".
      {{"--" + std::string(1000, 'a')},
       "zorvik: unknown option '--" + std::string(38, 'a') + "...'" + try_help},
      {{"--" + std::string(38, 'b')},
       "zorvik: unknown option '--" + std::string(38, 'b') + "'" + try_help},
      {{"--" + std::string(39, 'c')},
       "zorvik: unknown option '--" + std::string(38, 'c') + "...'" + try_help},
      {{"-f", "h", "-t", std::string(40, 'd')},
       "zorvik: unknown base '" + std::string(40, 'd') +
           "' (bin, oct, hex, sdec, udec, or a key: b o h d s u)" + try_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const Arguments arguments(c.arguments);
    const CommandLine line = ReadCommandLine(arguments.argc(), arguments.argv());
    // Without an error DescribeError would write the prefix alone, and the comparison below would
    // only confuse.
    ASSERT_NE(line.error, kOk);
    // A new Message for each case, because appending only adds to what is there.
    Message message;
    DescribeError(line, message);
    EXPECT_EQ(message.View(), c.message);
  }
}

TEST(MessageTest, NumbersAndTheEndOfTheBuffer) {
  Message message;
  message.AppendNumber(0);
  message.Append(" ");
  // The largest uint64_t, 2^64 - 1, whose 20 digits are the most a number can take.
  message.AppendNumber(18446744073709551615u);
  EXPECT_EQ(message.View(), "0 18446744073709551615");
  Message full;
  for (int i = 0; i < 100; ++i) {
    full.Append("0123456789");
  }
  // 100 appends offer 1000 characters, of which 512 are kept: 51 whole appends and the first two
  // characters of the next. Filling up in the middle of an append shows that the part that fits is
  // still written.
  EXPECT_EQ(full.View().size(), 512u);
  // Position 500 is where the 51st append starts, so its ten digits come first, then the 0 and 1
  // that still fitted.
  EXPECT_EQ(full.View().substr(500), "012345678901");
}

// The table test above does not compare console_keyboard, so it is tested here.
TEST(ReadCommandLineTest, KeyboardKind) {
  // The rows cover the default, the choice together with --keys and with a conversion, and a later
  // --keyboard replacing an earlier one.
  const struct {
    std::vector<std::string> arguments;
    bool console_keyboard;
  } rows[] = {
      {{}, true},
      {{"--keyboard=terminal"}, false},
      {{"--keys", "--keyboard", "terminal"}, false},
      {{"--keyboard=terminal", "--keyboard=console"}, true},
      {{"-f", "h", "-t", "u", "--keyboard=terminal", "ff"}, false},
  };
  for (const auto& row : rows) {
    const Arguments arguments(row.arguments);
    const CommandLine line = ReadCommandLine(arguments.argc(), arguments.argv());
    EXPECT_EQ(line.error, ArgumentError::None);
    EXPECT_EQ(line.console_keyboard, row.console_keyboard);
  }
}

TEST(TextsTest, UsageAndVersionArePlainLines) {
  for (const std::string_view text : {UsageText(), VersionText()}) {
    // Stops here on an empty text, since back() is undefined for an empty view.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    for (const char c : text) {
      // The character is reported as a number, because one that fails this test may not be
      // visible.
      EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << static_cast<int>(c);
    }
  }
  // Usage fits a terminal of 80 columns.
  std::size_t start = 0;
  // end is the position of the next line feed, so end - start is the line's length without it. The
  // search stops when no line feed is left, and as the text ends with one, the last line is
  // measured too.
  for (std::size_t end = UsageText().find('\n'); end != std::string_view::npos;
       start = end + 1, end = UsageText().find('\n', start)) {
    EXPECT_LE(end - start, 79u) << UsageText().substr(start, end - start);
  }
  // Both sides take the version from the build, so a new version needs no change here.
  EXPECT_EQ(VersionText(), "zorvik " ZORVIK_VERSION "\n");
  // Every option is in the usage.
  for (const char* option :
       {"--help", "--version", "--keys", "-f, --from BASE", "-t, --to BASE", "--  "}) {
    // The entries are sought just as the usage text writes them. "--" with two blanks behind it
    // finds the bare "--" that ends the options, since a long option has a letter there.
    EXPECT_NE(UsageText().find(option), std::string_view::npos) << option;
  }
}

}  // namespace
}  // namespace zorvik
