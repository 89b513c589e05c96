// The terminal layer's start and end, its display, and what the main flow
// calls: the console on the process's own terminal.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/display.h"
#include "console/display_mirror.h"
#include "console/mirror.h"
#include "console/size_notice.h"
#include "keyboard/keyboard.h"
#include "terminal/internal/give_back.h"
#include "terminal/internal/layer.h"
#include "terminal/job_control.h"
#include "terminal/key_protocol.h"
#include "terminal/key_source.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/vt_keyboard.h"
#include "terminal/wait.h"

namespace zorvik {
namespace terminal_layer {

State state;

namespace {

TerminalKeySource* key_source = nullptr;

// The console's keyboard may be read as scan codes (not refused).
bool console_keyboard = true;

void SwitchConsoleTo(uint8_t console) { SwitchConsole(STDIN_FILENO, console); }
void ShowLockLights(uint8_t lights) { ShowLights(STDIN_FILENO, lights); }
constexpr ScanCodeHooks kConsoleHooks{SwitchConsoleTo, ShowLockLights};

Display display;

// What the display's current write has taken so far, for FlushDisplay to
// drop even when the write never returns (the program ended from the
// write's wait).
std::size_t display_written = 0;

// The first failed write to standard output (errno), 0 while none failed.
int write_error = 0;

// The program is on its way out after an ending signal: writes no longer
// wait, and the way out is not started again.
bool ending = false;

// The bytes a fault's handler writes to leave the screen, made before it
// can run: it may call nothing that is not async-signal-safe.
LeaveBytes fault_leave;

// The screen's text, for the final text where standard output is not a
// terminal: written once, on the way out or by a fault's handler (which
// does nothing once the way out has begun), never by both.
char final_text[kScreenTextCapacity];

// The screen is drawn and fault_leave made (or there is no screen): the
// guardian, which copies them, may start.
bool leave_made = false;

void DiscardTypedAheadOfBreak() { DiscardTypedAhead(); }

// What the operations change goes out when the program waits for a key
// (PlaceTerminalCursor), in one write with the cursor's move: a run of
// operations pays for one write and one cursor move, and text rewritten
// with what is already there costs nothing at all.
constinit DisplayMirror mirror(display, FlushDisplay, DiscardTypedAheadOfBreak);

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

// Remembers the first failed write to standard output, to be reported.
void NoteWrite(WriteResult result) {
  if (result == WriteResult::Failed && write_error == 0) {
    write_error = errno;
  }
}

void WriteFinalText() {
  if (!state.output_is_terminal) {
    // Plain reading of the screen's memory.
    NoteWrite(WriteAll(STDOUT_FILENO, {final_text, ScreenText(ConsoleScreen(), final_text)}));
  }
}

// How long a write may wait for its file (terminal/output.h): as long as it
// takes, but for a moment once the program is to end. An ending signal let
// through in the wait ends the program there, unless it is already on its
// way out or has given the terminal back (then the way out goes on, and
// ends by the signal).
int WriteWaitLimit() {
  constexpr int kMomentMilliseconds = 1000;
  if (events.ending_signal != 0) {
    if (Running() && !ending) {
      EndIfSignalled();
    }
    return kMomentMilliseconds;
  }
  return events.break_seen != 0 ? kMomentMilliseconds : kWaitForever;
}

// A failed read of standard input, or a failed write to standard output,
// as the program's exit status: the line on standard error.
int ExitStatusAfterInputAndOutput(int exit_code) {
  if (key_source != nullptr && key_source->ReadError() != 0) {
    return ReportFailure(STDERR_FILENO, "cannot read standard input", key_source->ReadError());
  }
  if (write_error != 0) {
    return ReportFailure(STDERR_FILENO, "cannot write to standard output", write_error);
  }
  return exit_code;
}

// GiveBackInOrder's steps in a fault's handler: async-signal-safe calls
// only, the leave bytes made at the start.
struct FaultSteps {
  static void WriteScreen() {
    if (state.output_is_terminal) {
      // What the operations since the last wait for a key changed.
      const std::string_view pending = display.Output();
      if (display_written < pending.size()) {
        WriteWithoutWaiting(STDOUT_FILENO, pending.substr(display_written));
      }
    }
  }
  static void PopProtocol() { PopKeyProtocolFromHandler(); }
  static void RestoreKeyboard() {
    if (state.scan_codes != 0) {
      LeaveRawKeyboard(STDIN_FILENO);
    }
  }
  static void WriteLeave() {
    if (state.output_is_terminal) {
      WriteWithoutWaiting(STDOUT_FILENO, fault_leave.View());
    }
  }
  static void RestoreOutput() {
    if (state.output_is_terminal) {
      RestoreSettings(STDOUT_FILENO, state.saved_output);
    }
  }
  // Only where the answer to the query may still come.
  static void DropTypedAhead() {
    if (state.input_is_terminal && KeyProtocolAnswerDue()) {
      DiscardTypedAhead(true);
    }
  }
  static void RestoreInput() {
    if (state.input_is_terminal) {
      RestoreSettings(STDIN_FILENO, state.saved_input);
    }
  }
};

// A fault: the terminal given back in raw (foreground) phase, then the
// final text.
void RestoreOnFault() {
  if (CurrentPhase() != Phase::Raw || !InForeground()) {
    return;
  }
  GiveBackInOrder(FaultSteps{});
  SetPhase(Phase::Ended);
  if (!state.output_is_terminal) {
    WriteWithoutWaiting(STDOUT_FILENO, {final_text, ScreenText(ConsoleScreen(), final_text)});
  }
}

// The console's guardian, once the keyboard is raw and the bytes that leave
// the screen are made; it writes them to the console only where the screen
// is drawn there.
void GuardKeyboard() {
  if (!leave_made || state.scan_codes == 0) {
    return;
  }
  struct stat input {};
  struct stat output {};
  const bool drawn_there = state.output_is_terminal && fstat(STDIN_FILENO, &input) == 0 &&
                           fstat(STDOUT_FILENO, &output) == 0 && input.st_rdev == output.st_rdev;
  const LeaveBytes none;
  StartGuardian(STDIN_FILENO, state.saved_input, drawn_there ? fault_leave : none);
}

// The last things done on the way out, whatever the way: the terminal
// given back for good and the final text written. An answer to the query
// still due is waited for and then whatever input is pending is dropped,
// so that none of it reaches the shell.
void GiveBackForGood() {
  // The last operations' bytes, before anything waits.
  if (CurrentPhase() == Phase::Raw && state.output_is_terminal) {
    FlushDisplay();
  }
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
  SetWriteWaitHook(WriteWaitLimit);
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
  leave_made = true;
  GuardKeyboard();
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
  // What an earlier write took before the program left it (to end) is out.
  display.DropOutput(std::exchange(display_written, 0));
  NoteWrite(WriteAll(STDOUT_FILENO, display.Output(), &display_written));
  display.ClearOutput();
  display_written = 0;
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

bool WantScanCodes() {
  return console_keyboard && key_source != nullptr && state.input_is_terminal &&
         IsVirtualConsole(STDIN_FILENO);
}

bool TakeKeyboard() {
  // The console's lock states, each time: the program keeps them in step
  // with its own while it has the keyboard, and a lock key typed while it
  // was suspended is the console's.
  uint8_t lights = 0;
  if (!EnterRawKeyboard(STDIN_FILENO, lights)) {
    return false;
  }
  state.scan_codes = 1;
  key_source->ReadScanCodes(&kConsoleHooks, lights);
  GuardKeyboard();
  return true;
}

void GiveKeyboardBack() {
  if (state.scan_codes == 0) {
    return;
  }
  LeaveRawKeyboard(STDIN_FILENO);
  state.scan_codes = 0;
  key_source->ReadScanCodes(nullptr, key_source->ScanLights());
}

void EndIfSignalled() {
  if (events.ending_signal == 0) {
    return;
  }
  ending = true;
  DiscardTypedAhead();
  GiveBackForGood();
  EndBySignal(events.ending_signal);
}

}  // namespace terminal_layer

using namespace terminal_layer;  // NOLINT(google-build-using-namespace): the layer's own

void ConnectConsoleToTerminal(TerminalKeySource* keys, bool console_scan_codes) {
  key_source = keys;
  console_keyboard = console_scan_codes;
  ConnectKeyProtocol(keys);
  SetConsoleHost(&host);
}

void PlaceTerminalCursor() {
  if (CurrentPhase() == Phase::Raw && state.output_is_terminal) {
    mirror.AwaitingKey(ConsoleScreen());
  }
  if (Running() && write_error != 0) {
    EndProgram(kExitFailure);  // the terminal no longer takes the screen
  }
  if (Running() && OutputDropped()) {
    ActOnPendingBreak();  // the break's "^C" would wait for output that never shows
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

void HandleTerminalReport(TerminalReport report, uint32_t value) {
  if (!Running() || !KeyProtocolConnected()) {
    return;
  }
  NoteKeyProtocolReport(report, value);
}

void EndProgram(int exit_code) {
  if (Running()) {
    GiveBackForGood();
    // A held ending signal that came on the way out, such as SIGPIPE from
    // writing the final text to a pipe closed early, ends the program.
    DeliverPendingSignals();
    if (events.ending_signal != 0) {
      EndBySignal(events.ending_signal);
    }
  }
  std::exit(ExitStatusAfterInputAndOutput(exit_code));
}

void HoldClosedStandardDescriptors() {
  // Opened in order, each takes the lowest free number: its own. Standard
  // input's stand-in cannot be read, the others' cannot be written, so
  // that using them fails as on a closed descriptor (EBADF).
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int stand_in = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
      if (stand_in >= 0 && stand_in != fd) {
        close(stand_in);
      }
    }
  }
}

}  // namespace zorvik
