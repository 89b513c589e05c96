// Tests of the key inspector over the terminal key source: whole runs over
// terminal bytes from a pipe, written as plain lines.
#include "terminal/inspector_bytes.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "console/console.h"
#include "keyboard/keyboard.h"
#include "terminal/key_source.h"

namespace zorvik {
namespace {

// --- Whole runs over a pipe, written as lines ----------------------------------

// The break as the terminal layer's SIGINT handler notes it.
void OnInterrupt(int) {
  NoteBreak();
  NoteBreakKeystroke();
}

struct Inspected {
  int status;
  std::string output;
};

// The inspector over bytes from a pipe, its lines written to another pipe.
Inspected InspectBytes(const std::string& bytes, bool protocol_on = false) {
  int input[2];
  int output[2];
  EXPECT_EQ(pipe(input), 0);
  EXPECT_EQ(pipe(output), 0);
  EXPECT_EQ(write(input[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(input[1]);
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);

  TerminalKeySource source(input[0], nullptr);
  source.SetKeyProtocolOn(protocol_on);
  ResetKeyboardService();
  AttachKeySource(&source);
  Inspected run{RunKeyInspector(&source, InspectorOutput::Lines, output[1], STDERR_FILENO), ""};
  AttachKeySource(nullptr);
  sigaction(SIGINT, &previous, nullptr);
  close(input[0]);
  close(output[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<size_t>(n));
  }
  close(output[0]);
  return run;
}

TEST(KeyInspectorLinesTest, OneLinePerKeystrokeUntilTheEndOfInput) {
  const struct {
    const char* what;
    std::string bytes;
    std::string lines;
  } cases[] = {
      {"F5 and a letter", "\x1b[15~x",
       "1b 5b 31 35 7e   00/3F   F5h   F5\n"
       "78               78/2D   58h   x\n"},
      {"nothing", "", ""},
      {"a lone Escape at the end", "\x1b", "1b               1B/01   1Bh   Escape\n"},
      {"CR LF is one Enter, bytes and all", "\r\n", "0d 0a            0D/1C   0Dh   Enter\n"},
      {"replies, mouse and focus reports give no line",
       "\x1b[?0u\x1b[?62;22c\x1b[<0;10;5M\x1b[I\x1b]11;rgb:0/0/0\x1b\\a",
       "61               61/1E   41h   a\n"},
      {"the kitty protocol's forms", "\x1b[57426u\x1b[27u\x1b[57417u\x1b[120;3u",
       "1b 5b 35 37 34 32 36 75   00/53   FFh   Keypad Delete (.)\n"
       "1b 5b 32 37 75   1B/01   1Bh   Escape\n"
       "1b 5b 35 37 34 31 37 75   00/4B   84h   Keypad Left (4)\n"
       "1b 5b 31 32 30 3b 33 75   00/2D   D8h   Alt-X\n"},
      {"the end of input is not the X key", "X", "58               58/2D   58h   X\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Inspected run = InspectBytes(c.bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.lines);
  }
}

TEST(KeyInspectorLinesTest, CtrlCSentAsKeysEndsWithItsLine) {
  // The kitty protocol's Ctrl-C raises SIGINT where the protocol is on; its
  // bytes belong to the break.
  const Inspected run = InspectBytes("1\x1b[99;5u2", true);
  EXPECT_EQ(run.status, 0) << "the break ends the inspector normally";
  EXPECT_EQ(run.output,
            "31               31/02   31h   1\n"
            "1b 5b 39 39 3b 35 75   00/00   FEh   Break\n");
  EXPECT_FALSE(TakePendingBreak()) << "the inspector took the break";
  // Anywhere else it is the key Ctrl-C, and the end of input ends the run.
  const Inspected piped = InspectBytes("1\x1b[99;5u2");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output,
            "31               31/02   31h   1\n"
            "1b 5b 39 39 3b 35 75   03/2E   03h   Ctrl-C\n"
            "32               32/03   32h   2\n");
  EXPECT_FALSE(TakePendingBreak());
}

TEST(KeyInspectorLinesTest, FailedWriteEndsWithStatusOne) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "ab", 2), 2);
  close(input[1]);
  TerminalKeySource source(input[0], nullptr);
  ResetKeyboardService();
  AttachKeySource(&source);
  int error[2];
  ASSERT_EQ(pipe(error), 0);
  const int status = RunKeyInspector(&source, InspectorOutput::Lines, -1, error[1]);
  AttachKeySource(nullptr);
  close(input[0]);
  close(error[1]);
  char message[256] = {};
  const ssize_t n = read(error[0], message, sizeof message - 1);
  close(error[0]);
  EXPECT_EQ(status, 1);
  EXPECT_GT(n, 0);
  EXPECT_NE(std::string(message).find("zorvik: cannot write to standard output"), std::string::npos)
      << message;
}

}  // namespace
}  // namespace zorvik
