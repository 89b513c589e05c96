// The display's mirror: the console's operations between two waits for a
// key go out in one flush, with the very bytes a flush after every
// operation would have sent; a run without a wait goes out in pieces the
// display's buffer holds.
#include "console/display_mirror.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/display.h"
#include "console/mirror.h"
#include "shortstr/counted_string.h"

namespace zorvik {
namespace {

// What a flush hands over, as the terminal layer's would write it.
struct Flushes {
  Display display;
  std::vector<std::string> pieces;
};

Flushes flushes;

void FlushToPieces() {
  flushes.pieces.emplace_back(flushes.display.Output());
  flushes.display.ClearOutput();
}

void NoInput() {}

// The way the screen went out before: a flush at the end of every
// operation, the cursor placed at the wait.
class EveryOperation final : public ScreenMirror {
 public:
  void Changed(const Screen& screen, bool operation_done) override {
    display.Sync(screen, false);
    if (operation_done) {
      Flush();
    }
  }
  void LineDeleted(uint8_t row) override { display.DeleteLine(row); }
  void LineInserted(uint8_t row) override { display.InsertLine(row); }
  void DiscardPendingInput() override {}
  void Wait() {
    display.Sync(ConsoleScreen(), true);
    Flush();
  }

  Display display;
  std::string since_wait;
  int writes = 0;  // flushes with bytes in them

 private:
  void Flush() {
    if (!display.Output().empty()) {
      since_wait += display.Output();
      ++writes;
    }
    display.ClearOutput();
  }
};

void Write(const std::string& text) { WriteText(FromView(text)); }
void CursorAt(uint8_t row, uint8_t column) { GotoColumnRow(column, row); }

// The dialogue's frame: the two rules are 160 operations of one character.
void DrawFrame() {
  ClearScreen();
  CursorAt(1, 4);
  Write("ZORVIK v1.1 (32 bit integer)");
  for (const uint8_t row : {2, 23}) {
    CursorAt(row, 1);
    for (int i = 0; i < 80; ++i) {
      WriteText('=');
    }
  }
  CursorAt(24, 1);
  Write("From: <B>=bin <O>=oct <H>=hex <D>=<S>=dec <U>=uns <X>=exit ");
  ClearToLineEnd();
}

// One history line as the dialogue draws it, scrolling the history once it
// is full.
void NumberLine(uint8_t& row, const std::string& typed, const std::string& result) {
  CursorAt(row, 7);
  for (const char c : typed) {
    WriteText(static_cast<uint8_t>(c));
  }
  Write(" H");
  CursorAt(row, 47);
  Write(result);
  Write(" B");
  CursorAt(24, 1);
  Write("Enter a number  or  <CR>=new base numbers  or  <X>=exit ");
  ClearToLineEnd();
  if (row < 22) {
    ++row;
    return;
  }
  CursorAt(3, 1);
  DeleteLine();
  CursorAt(22, 1);
  InsertLine();
}

std::string Binary(uint32_t value) {
  std::string digits;
  for (int bit = 31; bit >= 0; --bit) {
    digits += (value >> bit & 1u) != 0 ? '1' : '0';
  }
  return digits;
}

struct Step {
  const char* what;
  std::function<void()> operations;  // what the program does before it waits again
};

class DisplayMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override { flushes.pieces.clear(); }
  void TearDown() override { SetScreenMirror(nullptr); }

  // Runs the steps on a fresh 80x25 screen under the mirror and under a
  // flush after every operation; for each step, what the mirror flushed
  // and what the other sent between the same two waits.
  struct Run {
    std::vector<std::vector<std::string>> pieces;  // per step, the mirror's flushes
    std::vector<std::string> every_operation;      // per step, the old way's bytes
    std::vector<int> every_operation_writes;
  };
  static Run RunBoth(const std::vector<Step>& steps) {
    Run run;
    // The old way first.
    static EveryOperation old_way;
    old_way.display = Display{};
    SetScreenMirror(&old_way);
    InitConsole();
    old_way.display.Repaint(ConsoleScreen(), 80, 25);
    old_way.display.ClearOutput();
    for (const Step& step : steps) {
      old_way.since_wait.clear();
      old_way.writes = 0;
      step.operations();
      old_way.Wait();
      run.every_operation.push_back(old_way.since_wait);
      run.every_operation_writes.push_back(old_way.writes);
    }
    // The mirror.
    static DisplayMirror mirror(flushes.display, FlushToPieces, NoInput);
    flushes.display = Display{};
    SetScreenMirror(&mirror);
    InitConsole();
    flushes.display.Repaint(ConsoleScreen(), 80, 25);
    flushes.display.ClearOutput();
    for (const Step& step : steps) {
      flushes.pieces.clear();
      step.operations();
      mirror.AwaitingKey(ConsoleScreen());
      run.pieces.push_back(flushes.pieces);
    }
    SetScreenMirror(nullptr);
    return run;
  }
};

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) {
    all += piece;
  }
  return all;
}

// Between two waits for a key: one flush where the screen changed, none
// where it did not, and the same bytes as a flush after every operation.
TEST_F(DisplayMirrorTest, OneFlushPerWaitWithTheSameBytes) {
  uint8_t row = 3;
  const std::vector<Step> steps = {
      {"the frame and the first question",
       [&row] {
         row = 3;  // each run starts afresh
         DrawFrame();
       }},
      {"a key echoed", [] { WriteText('h'); }},
      {"the base names",
       [] {
         CursorAt(3, 7);
         Write("hexadecimal");
         CursorAt(3, 47);
         Write("binary");
       }},
      {"a key that changes nothing", [] { CursorAt(ConsoleScreen().cursor_row, 1); }},
      {"the cursor moved back", [] { CursorAt(24, 7); }},
      {"a line with its result", [&row] { NumberLine(row, "7F", Binary(0x7F)); }},
      {"20 lines, the last ones scrolling",
       [&row] {
         for (uint32_t i = 0; i < 20; ++i) {
           NumberLine(row, "1" + std::to_string(i), Binary(i * 0x10001u));
         }
       }},
  };
  const Run run = RunBoth(steps);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    const bool changed = !run.every_operation[i].empty();
    EXPECT_EQ(run.pieces[i].size(), changed ? 1u : 0u);
    EXPECT_EQ(Joined(run.pieces[i]), run.every_operation[i]);
  }
  // Where the frame took a write for every character of its rules.
  EXPECT_GT(run.every_operation_writes[0], 160);
  EXPECT_EQ(run.pieces[0].size(), 1u);
}

// A long run of operations without a wait (keys read ahead, a pipe) goes out
// before the display's buffer could overflow, which would turn the run into
// a repaint: the same bytes, in pieces of at most the buffer's half and
// one operation more.
TEST_F(DisplayMirrorTest, LongRunGoesOutInPieces) {
  const std::vector<Step> steps = {
      {"the frame", DrawFrame},
      {"500 lines without a wait",
       [] {
         uint8_t row = 3;
         for (uint32_t i = 0; i < 500; ++i) {
           NumberLine(row, std::to_string(i * 7919u), Binary(i * 2654435761u));
         }
       }},
  };
  const Run run = RunBoth(steps);
  const std::vector<std::string>& pieces = run.pieces[1];
  ASSERT_GT(run.every_operation[1].size(), 2 * DisplayMirror::kFlushAt);
  EXPECT_GE(pieces.size(), run.every_operation[1].size() / (DisplayMirror::kFlushAt + 8192));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_LT(pieces[i].size(), DisplayMirror::kFlushAt + 8192) << "piece " << i;
  }
  EXPECT_EQ(Joined(pieces), run.every_operation[1]);
}

}  // namespace
}  // namespace zorvik
