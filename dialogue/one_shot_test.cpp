// One-shot conversions: lines gathered from input bytes, and whole runs over
// files and pipes checked against what the dialogue itself shows for the
// same typed numbers.
#include "dialogue/one_shot.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "dialogue/bases.h"
#include "dialogue/command_line.h"
#include "dialogue/dialogue.h"
#include "keyboard/keyboard.h"
#include "keyboard/testing/scripted_source.h"

namespace zorvik {
namespace {

// --- Lines ---------------------------------------------------------------------

struct Line {
  LineResult result;
  std::string text;  // for kNumber
  uint64_t number;
  bool operator==(const Line& other) const {
    // The text matters only for a number. After a line that is too long the reader still holds the
    // bytes it kept, and the tables write "" for them.
    return result == other.result && number == other.number &&
           (result != LineResult::Number || text == other.text);
  }
};

// Lets a failed comparison print its lines readably. The result appears as its number because an
// enum class has no stream output of its own.
std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{" << static_cast<int>(line.result) << " [" << line.text << "] " << line.number
             << "}";
}

// Plays the part of ConvertInput without files: each byte goes through PushByte, then the end is
// reported. The text is copied at each result, because the next byte empties the reader.
std::vector<Line> LinesOf(std::string_view bytes) {
  std::vector<Line> lines;
  LineReader reader;
  const auto take = [&](LineResult result) {
    if (result != LineResult::Pending) {
      lines.push_back({result, std::string(View(reader.text)), reader.line});
    }
  };
  for (const char c : bytes) {
    take(PushByte(reader, static_cast<uint8_t>(c)));
  }
  take(EndOfInput(reader));
  take(EndOfInput(reader));  // a second end finds nothing more
  return lines;
}

TEST(LineReaderTest, LinesEndWithLineFeedOrCarriageReturnAndLineFeed) {
  constexpr LineResult kNumber = LineResult::Number;
  constexpr LineResult kEmpty = LineResult::Empty;
  constexpr LineResult kTooLong = LineResult::TooLong;
  // The two sides of the limit: 32 characters are the longest number, 33 the shortest line that is
  // too long.
  const std::string n32(32, '7');
  const std::string n33(33, '7');
  const std::vector<std::pair<std::string, std::vector<Line>>> cases = {
      {"", {}},
      {"ff\n", {{kNumber, "ff", 1}}},
      {"ff", {{kNumber, "ff", 1}}},  // a last line without LF counts
      {"ff\r\n10\r\n", {{kNumber, "ff", 1}, {kNumber, "10", 2}}},
      {"ff\n10", {{kNumber, "ff", 1}, {kNumber, "10", 2}}},
      {"\n", {{kEmpty, "", 1}}},
      {"\r\n", {{kEmpty, "", 1}}},
      {"1\n\n2\n", {{kNumber, "1", 1}, {kEmpty, "", 2}, {kNumber, "2", 3}}},
      // A CR is a line's end only right before its LF (or the end of input).
      {"1\r2\n", {{kNumber, "1\r2", 1}}},
      {"1\r\r\n", {{kNumber, "1\r", 1}}},
      {"7\r", {{kNumber, "7", 1}}},
      {"  \n", {{kNumber, "  ", 1}}},  // blanks are characters
      {std::string("\0\n", 2), {{kNumber, std::string(1, '\0'), 1}}},
      // 32 characters are a number, 33 are too many, before CR LF too.
      {n32 + "\n" + n33 + "\n", {{kNumber, n32, 1}, {kTooLong, "", 2}}},
      {n32 + "\r\n" + n33 + "\r\n", {{kNumber, n32, 1}, {kTooLong, "", 2}}},
      {n32 + "\r\r\n", {{kTooLong, "", 1}}},
      {n33, {{kTooLong, "", 1}}},
      {std::string(1000, '1') + "\n5", {{kTooLong, "", 1}, {kNumber, "5", 2}}},
      {std::string(255, '1') + "\r\n", {{kTooLong, "", 1}}},
  };
  for (const auto& [bytes, lines] : cases) {
    // PrintToString escapes control characters, so CR and LF can be told apart in a failure
    // message.
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(LinesOf(bytes), lines);
  }
}

// --- Runs ------------------------------------------------------------------------

// A file that is removed again when the test ends, failed or not.
class TempFile {
 public:
  TempFile() {
    // mkstemp writes the name it has chosen over the six X's, so the name must stand in an array
    // that can be changed. Its 26 characters and the ending NUL fit in 32.
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "/tmp/zorvik-oneshot-XXXXXX");
    fd_ = mkstemp(name.data());
    if (fd_ >= 0) {
      // The file loses its name at once but lives on until its descriptor is closed, so nothing is
      // left in the directory even if the test crashes.
      unlink(name.data());
    }
  }
  ~TempFile() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  // A copy would hold the same descriptor, and both destructors would close it.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }

  // Goes back to the start after writing, because the code under test reads through this same
  // descriptor and would otherwise find the end at once.
  void Fill(std::string_view bytes) const {
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    lseek(fd_, 0, SEEK_SET);
  }

  // The run has left the descriptor's offset behind its last write, so reading starts with a step
  // back to the first byte.
  std::string Contents() const {
    std::string contents;
    lseek(fd_, 0, SEEK_SET);
    std::array<char, 4096> buffer{};
    for (ssize_t n = 0; (n = read(fd_, buffer.data(), buffer.size())) > 0;) {
      contents.append(buffer.data(), static_cast<size_t>(n));
    }
    return contents;
  }

 private:
  // Stays -1 when mkstemp fails. Fill then reports the failure, since its write returns -1 and not
  // the size.
  int fd_ = -1;
};

struct RunResult {
  int status;
  std::string output;
  std::string error;
};

// Runs zorvik with the arguments (argv[0] added), standard input from the
// bytes.
RunResult RunZorvik(const std::vector<std::string>& arguments, std::string_view input = "") {
  std::vector<const char*> argv = {"zorvik"};
  for (const std::string& argument : arguments) {
    // Only pointers are stored; the strings belong to the caller's vector, which outlives the run.
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  // The closing null pointer is part of argv, as main has it, but is not counted in argc.
  const int argc = static_cast<int>(argv.size()) - 1;
  const CommandLine line = ReadCommandLine(argc, argv.data());
  // A test that passes a bad command line shows up here and not as a puzzling result of the run.
  EXPECT_EQ(line.error, ArgumentError::None);
  EXPECT_EQ(line.mode, ProgramMode::Convert);
  const TempFile in;
  const TempFile out;
  const TempFile err;
  in.Fill(input);
  const int status = RunConversions(line, argc, argv.data(), in.fd(), out.fd(), err.fd());
  return {status, out.Contents(), err.Contents()};
}

// What the dialogue shows from column 47, without the suffix, for each number
// typed after choosing from_key and to_key.
std::vector<std::string> DialogueResults(char from_key, char to_key,
                                         const std::vector<std::string>& numbers) {
  // The first two keys choose the bases, then each number is typed and ended with Enter (0Dh, scan
  // code 1Ch). All other keys carry the same scan code, 10h, whichever character they stand for.
  std::vector<Keystroke> keys = {{static_cast<uint8_t>(from_key), 0x10},
                                 {static_cast<uint8_t>(to_key), 0x10}};
  for (const std::string& number : numbers) {
    for (const char c : number) {
      keys.push_back({static_cast<uint8_t>(c), 0x10});
    }
    keys.push_back({0x0D, 0x1C});
  }
  ScriptedKeySource source(keys.data(), keys.size());
  ResetKeyboardService();
  AttachKeySource(&source);
  EXPECT_EQ(RunProgram(), 0);
  AttachKeySource(nullptr);
  std::vector<std::string> results;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // Rows count from 1 and cells from 0. The first result is on row 4, which is index 3, and the
    // 16 entries of kNumbers end on row 19. A list too long for the screen could not be read back
    // this way.
    const auto& cells = ConsoleScreen().cells[4 + i - 1];
    std::string right(cells.begin() + 46, cells.end());
    // On a row of blanks the search returns npos, and npos + 1 is 0, so the whole string is erased
    // and the size check below fails.
    right.erase(right.find_last_not_of(' ') + 1);
    EXPECT_GE(right.size(), 3u) << right;
    // Two characters are dropped, so at least three must be there for a digit to remain.
    results.push_back(right.substr(0, right.size() - 2));  // the suffix
  }
  return results;
}

// The end follows the last line too, as in the output of a run; an empty list gives an empty
// string.
std::string Lines(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += end;
  }
  return joined;
}

// Numbers as a user types them (the dialogue's X cannot be typed): blanks,
// lower case, signs, wrap-around, text after the number, the longest entry.
const std::vector<std::string> kNumbers = {
    "0",      "1",        "ff", "FF",         "  777",       "-1",          "+5",
    "12 34",  "DeadBeef", "zz", "4294967296", "99999999999", "-2147483648", std::string(32, '1'),
    " 1011 ", "7fffffff",
};

// The dialogue's own screen supplies the expected text, so a change that makes the two paths
// differ fails here for the pair of bases named in the trace.
TEST(RunConversionsTest, EveryPairOfBasesAsTheDialogueShowsIt) {
  for (const BaseRow& from : kBases) {
    for (const BaseRow& to : kBases) {
      // Different entries of words are used for the two options, so more than one spelling of a
      // base is tried.
      const std::string from_word(from.words[1]);
      const std::string to_word(to.words[0]);
      SCOPED_TRACE(from_word);
      SCOPED_TRACE(to_word);
      const std::string expected = Lines(DialogueResults(
          static_cast<char>(from.keys.chars[0]), static_cast<char>(to.keys.chars[0]), kNumbers));
      // The NUMBERs as arguments, and the same as lines of input.
      std::vector<std::string> arguments = {"-f", from_word, "-t", to_word};
      // Several entries, such as "-1" and "-2147483648", begin with a minus sign. RunZorvik
      // expects no argument error, so they have to be read as NUMBERs and not as options.
      arguments.insert(arguments.end(), kNumbers.begin(), kNumbers.end());
      const RunResult from_arguments = RunZorvik(arguments);
      EXPECT_EQ(from_arguments.status, 0);
      EXPECT_EQ(from_arguments.output, expected);
      EXPECT_EQ(from_arguments.error, "");
      const RunResult from_input = RunZorvik({"-f", from_word, "-t", to_word}, Lines(kNumbers));
      EXPECT_EQ(from_input.status, 0);
      EXPECT_EQ(from_input.output, expected);
      EXPECT_EQ(from_input.error, "");
    }
  }
}

TEST(RunConversionsTest, KnownResults) {
  // Against fixed texts too, so the dialogue and the one-shot path cannot be
  // wrong together.
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // Values are kept in 32 bits. Hex 100000000 is 2^32 and wraps to 0; 4294967297 is 2^32 + 1 and
  // wraps to 1; 4294967295 has all 32 bits set and reads as -1 when signed. Reading stops at the
  // first character that does not fit, so "12abc" gives 12 and "x" gives 0.
  const std::vector<Case> cases = {
      {{"-fh", "-tu", "ff", "FF", "  fF", "100000000"}, "255\n255\n255\n0\n"},
      {{"-fs", "-th", "-1", "2147483648"}, "FFFFFFFF\n80000000\n"},
      {{"-fd", "-to", "-1"}, "37777777777\n"},
      {{"-fb", "-tb", "0"}, std::string(32, '0') + "\n"},
      {{"-fu", "-ts", "4294967295", "4294967297"}, "-1\n1\n"},
      {{"-fo", "-th", "777"}, "000001FF\n"},
      {{"-fu", "-tu", "12abc", "x"}, "12\n0\n"},
      {{"-fs", "-tu", "--", "- 5", "--5"}, "0\n0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult result = RunZorvik(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(RunConversionsTest, LineEndsOfInput) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ff\r\n10\r\n", "255\n16\n"}, {"ff\n10", "255\n16\n"},  // no LF after the last line
      {"ff\r\n10\r", "255\n16\n"},   {"", ""},                 // no input, no line
      {"  ff  \n", "255\n"},         {"\r\n", ""},             // an empty line: an error, below
  };
  for (const auto& [input, output] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    const RunResult result = RunZorvik({"-f", "hex", "-t", "udec"}, input);
    // The status is left out because it differs: the input with only CR LF is a bad line and ends
    // with kExitUsage, while the others succeed.
    EXPECT_EQ(result.output, output);
  }
}

TEST(RunConversionsTest, ABadLineEndsTheRunAfterTheGoodOnesBeforeIt) {
  struct Case {
    std::string input;
    std::string output;
    std::string error;
  };
  const std::string n32(32, '1');
  const std::string n33(33, '1');
  const std::vector<Case> cases = {
      {"1\n10\n\n11\n", "1\n2\n", "zorvik: line 3: empty line, no number to convert\n"},
      {"\n", "", "zorvik: line 1: empty line, no number to convert\n"},
      {n32 + "\r\n" + n33 + "\r\n5\n", "4294967295\n",
       "zorvik: line 2: number longer than 32 characters\n"},
      {"1\n" + n33, "1\n", "zorvik: line 2: number longer than 32 characters\n"},
      {"1\n" + std::string(100000, ' ') + "\n", "1\n",
       "zorvik: line 2: number longer than 32 characters\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult result = RunZorvik({"-f", "b", "-t", "u"}, c.input);
    EXPECT_EQ(result.status, kExitUsage);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(RunConversionsTest, ThousandsOfLinesInOneRun) {
  // More than one read and more than one write of output.
  std::string input;
  std::string output;
  for (uint32_t i = 0; i < 20000; ++i) {
    // Even numbers end with LF and odd ones with CR LF. The input comes to 118890 bytes, so lines
    // are cut at the edges of the 4096-byte reads and must be joined again.
    input += std::to_string(i) + (i % 2 == 0 ? "\n" : "\r\n");
    std::array<char, 16> hex{};
    // Each result takes 9 bytes with its line feed. One read of five-digit numbers gives about 630
    // of them, more than the output buffer holds, so AddLine has to flush in the middle of a read.
    std::snprintf(hex.data(), hex.size(), "%08X\n", i);
    output += hex.data();
  }
  const RunResult result = RunZorvik({"--from=u", "--to=h"}, input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, output);
}

TEST(RunConversionsTest, InputAndOutputThatFail) {
  const char* const argv[] = {"zorvik", "-fh", "-tu", nullptr};
  const CommandLine line = ReadCommandLine(3, argv);
  const TempFile err;
  // A directory cannot be read.
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const TempFile out;
  // Opening a directory for reading succeeds and only the read fails, which leads to the branch
  // for a failed read.
  EXPECT_EQ(RunConversions(line, 3, argv, directory, out.fd(), err.fd()), kExitFailure);
  close(directory);
  EXPECT_EQ(err.Contents(), "zorvik: cannot read standard input: Is a directory\n");

  // Output to a pipe nobody reads, with SIGPIPE ignored as a parent may leave it.
  std::array<int, 2> pipe_fds{};
  ASSERT_EQ(pipe(pipe_fds.data()), 0);
  // With the reading end closed, a write to the other end fails with EPIPE.
  close(pipe_fds[0]);
  const TempFile in;
  in.Fill("1\n2\n");
  const TempFile err2;
  // The word struct is required, because sigaction is also the name of a function. The braces set
  // the flags and the mask to zero.
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  // By default SIGPIPE would end the whole test program at the first write. The earlier action is
  // saved and put back right after the run, so later tests find it unchanged.
  sigaction(SIGPIPE, &ignore, &saved);
  const int status = RunConversions(line, 3, argv, in.fd(), pipe_fds[1], err2.fd());
  sigaction(SIGPIPE, &saved, nullptr);
  close(pipe_fds[1]);
  // A reader that has gone is a failure here, with a message, whereas the key inspector ends
  // quietly with 0.
  EXPECT_EQ(status, kExitFailure);
  EXPECT_EQ(err2.Contents(), "zorvik: cannot write to standard output: Broken pipe\n");
}

}  // namespace
}  // namespace zorvik
