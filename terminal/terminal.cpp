// The terminal layer's start and end, its display, and what the main flow
// calls: the console on the process's own terminal.
#include "terminal/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/display.h"
#include "console/mirror.h"
#include "console/size_notice.h"
#include "keyboard/keyboard.h"
#include "terminal/internal/layer.h"
#include "terminal/job_control.h"
#include "terminal/key_protocol.h"
#include "terminal/key_source.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/wait.h"

namespace zorvik {
namespace terminal_layer {

State state;

namespace {

TerminalKeySource* key_source = nullptr;

Display display;

// The bytes a fault's handler writes to leave the screen, made before it
// can run: it may call nothing that is not async-signal-safe.
struct FaultLeave {
  std::array<char, 48> bytes{};
  std::size_t length = 0;
};

FaultLeave fault_leave;

class TerminalMirror final : public ScreenMirror {
 public:
  constexpr TerminalMirror() = default;
  // What an operation changed goes out at once; the cursor follows only
  // when the program waits for a key (PlaceTerminalCursor), so a run of
  // operations pays for one cursor move, and text rewritten with what is
  // already there costs nothing at all.
  void Changed(const Screen& screen, bool operation_done) override {
    display.Sync(screen, false);
    if (operation_done) {
      FlushDisplay();
    }
  }
  void LineDeleted(uint8_t row) override { display.DeleteLine(row); }
  void LineInserted(uint8_t row) override { display.InsertLine(row); }
  void DiscardPendingInput() override { DiscardTypedAhead(); }
};

TerminalMirror mirror;

// The terminal's size; false when it cannot be asked.
bool TerminalSize(uint16_t& columns, uint16_t& rows) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

bool LargeEnough(uint16_t columns, uint16_t rows) {
  return columns >= kMinTerminalColumns && rows >= kMinTerminalRows;
}

// A full repaint at the terminal's current size, or the size notice.
void Repaint() {
  if (!state.output_is_terminal) {
    return;
  }
  uint16_t columns = kMinTerminalColumns;
  uint16_t rows = kMinTerminalRows;
  TerminalSize(columns, rows);
  if (LargeEnough(columns, rows)) {
    display.Repaint(ConsoleScreen(), columns, rows);
  } else {
    display.ShowSizeNotice(columns, rows);
  }
  FlushDisplay();
}

void WriteFinalText() {
  if (!state.output_is_terminal) {
    // Plain reading of the screen's memory into a buffer of its own.
    static char text[kScreenTextCapacity];
    WriteAll(STDOUT_FILENO, {text, ScreenText(ConsoleScreen(), text)});
  }
}

// A fault: the terminal given back with async-signal-safe calls only, in
// raw (foreground) phase: the key protocol popped, the screen left (the
// bytes made at the start), pending input discarded if the answer to the
// query is still due, the saved settings, the final text.
void RestoreOnFault() {
  if (CurrentPhase() != Phase::Raw || !InForeground()) {
    return;
  }
  PopKeyProtocolFromHandler();
  if (state.output_is_terminal) {
    WriteAll(STDOUT_FILENO, {fault_leave.bytes.data(), fault_leave.length});
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &state.saved_output);
  }
  if (state.input_is_terminal) {
    if (KeyProtocolAnswerDue()) {
      DiscardTypedAhead(true);
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &state.saved_input);
  }
  SetPhase(Phase::Ended);
  WriteFinalText();
}

// The last things done on the way out, whatever the way. An answer to the
// query still due is waited for and then whatever input is pending is
// dropped, so that none of it reaches the shell.
void Finish() {
  if (AwaitKeyProtocolAnswer()) {
    DiscardTypedAhead();
  }
  GiveTerminalBack(Phase::Ended);
  CloseKeyProtocol();
  WriteFinalText();
}

void StartTerminal() {
  if (CurrentPhase() != Phase::NotStarted) {
    return;
  }
  state.output_is_terminal = isatty(STDOUT_FILENO) == 1;
  state.input_is_terminal = isatty(STDIN_FILENO) == 1;
  uint16_t columns = kMinTerminalColumns;
  uint16_t rows = kMinTerminalRows;
  if (state.output_is_terminal && TerminalSize(columns, rows) && !LargeEnough(columns, rows)) {
    char message[kSizeMessageCapacity + 1];  // and its line feed
    const std::size_t length = FormatSizeMessage(columns, rows, message);
    message[length] = '\n';
    WriteAll(STDERR_FILENO, {message, length + 1});
    std::exit(kExitFailure);
  }
  InstallHeldHandlers();
  if (!TakeTerminal()) {
    constexpr std::string_view kMessage =
        "zorvik: cannot take the terminal from the background; run it in the foreground\n";
    WriteAll(STDERR_FILENO, kMessage);
    std::exit(kExitFailure);
  }
  // From now on a fault gives the terminal back.
  InstallFaultHandlers(RestoreOnFault);
  if (state.output_is_terminal) {
    SetScreenMirror(&mirror);
    Repaint();
    fault_leave.length = display.LeaveBytes(ConsoleScreen(), LeaveCursorAt::BelowScreen,
                                            fault_leave.bytes.data(), fault_leave.bytes.size());
  }
  AskKeyProtocol();
}

class TerminalHost final : public ConsoleHost {
 public:
  constexpr TerminalHost() = default;
  void Start() override { StartTerminal(); }
  void End(int exit_code) override { EndProgram(exit_code); }
};

TerminalHost host;

}  // namespace

void FlushDisplay() {
  WriteAll(STDOUT_FILENO, display.Output());
  display.ClearOutput();
}

void LeaveScreen(bool below_screen) {
  display.Leave(ConsoleScreen(),
                below_screen ? LeaveCursorAt::BelowScreen : LeaveCursorAt::ScreenCursor);
  FlushDisplay();
}

// What was typed ahead goes, as the terminal itself drops it when its keys
// raise a signal without NOFLSH.
void DiscardTypedAhead(bool from_handler) {
  if (state.input_is_terminal && CurrentPhase() == Phase::Raw && InForeground()) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  if (!from_handler && key_source != nullptr) {
    key_source->DiscardInput();
  }
}

void EndIfSignalled() {
  if (events.ending_signal == 0) {
    return;
  }
  DiscardTypedAhead();
  Finish();
  EndBySignal(events.ending_signal);
}

}  // namespace terminal_layer

using namespace terminal_layer;  // NOLINT(google-build-using-namespace): the layer's own

void ConnectConsoleToTerminal(TerminalKeySource* keys) {
  key_source = keys;
  ConnectKeyProtocol(keys);
  SetConsoleHost(&host);
}

void PlaceTerminalCursor() {
  if (CurrentPhase() == Phase::Raw && state.output_is_terminal && display.Active()) {
    display.Sync(ConsoleScreen(), true);
    FlushDisplay();
  }
}

void HandleTerminalEvents() {
  if (!Running()) {
    return;
  }
  // Each step may let more handlers run (a resume brings the signals sent
  // meanwhile), so the flags are looked at until none is set.
  bool repaint = false;
  for (;;) {
    EndIfSignalled();
    if (events.stop_requested != 0) {
      events.stop_requested = 0;
      Suspend();
      events.continued = 0;
      repaint = true;
    } else if (events.continued != 0) {
      // Stopped from elsewhere (SIGSTOP) and continued.
      events.continued = 0;
      Continued();
      repaint = true;
    } else if (events.resized != 0) {
      events.resized = 0;
      repaint = true;
    } else {
      break;
    }
  }
  if (repaint && CurrentPhase() == Phase::Raw) {
    Repaint();
  }
}

void HandleTerminalReport(TerminalReport report) {
  if (!Running() || !KeyProtocolConnected()) {
    return;
  }
  NoteKeyProtocolReport(report);
}

void EndProgram(int exit_code) {
  if (Running()) {
    Finish();
    // A held ending signal that came on the way out, such as SIGPIPE from
    // writing the final text to a pipe closed early, ends the program.
    DeliverPendingSignals();
    if (events.ending_signal != 0) {
      EndBySignal(events.ending_signal);
    }
  }
  std::exit(exit_code);
}

}  // namespace zorvik
