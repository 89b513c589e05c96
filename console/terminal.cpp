// The console's one platform file: termios, ioctl, signals and write.
#include "console/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "console/display.h"
#include "keyboard/keyboard.h"

namespace zorvik {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

bool connect_requested = false;
bool connected = false;
bool output_is_terminal = false;
bool input_is_terminal = false;
struct termios saved_output {};
struct termios saved_input {};
bool raw_active = false;
bool settings_saved = false;

// Set by the handlers, acted on by HandleConsoleEvents in the main flow.
volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // the terminal has gone; nothing sensible is left to do
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

Display display;

void FlushDisplay() {
  WriteAll(STDOUT_FILENO, display.Output());
  display.ClearOutput();
}

class TerminalMirror final : public ScreenMirror {
 public:
  constexpr TerminalMirror() = default;
  // What an operation changed goes out at once; the cursor follows only
  // when the program waits for a key (PlaceConsoleCursor), so a run of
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
  void DiscardPendingInput() override {
    if (input_is_terminal) {
      tcflush(STDIN_FILENO, TCIFLUSH);
    }
  }
};

TerminalMirror mirror;

void OnBreak(int) {
  NoteBreak();
  NoteBreakKeystroke();
}
void OnEndingSignal(int signal_number) { ending_signal = signal_number; }
void OnStop(int) { stop_requested = 1; }
void OnContinue(int) { continued = 1; }
void OnResize(int) { resized = 1; }

// A signal the program was started with ignored stays ignored: under nohup
// a hang-up must not end it, nor an interrupt meant for the foreground a
// program started in the background by a shell without job control.
void Install(int signal_number, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the key source's wait must see EINTR
  sigaction(signal_number, &action, nullptr);
}

void InstallHandlers() {
  Install(SIGINT, OnBreak);
  Install(SIGTERM, OnEndingSignal);
  Install(SIGHUP, OnEndingSignal);
  Install(SIGQUIT, OnEndingSignal);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
}

void SetBlocked(const int* signals, std::size_t count, int how) {
  sigset_t set;
  sigemptyset(&set);
  for (std::size_t i = 0; i < count; ++i) {
    sigaddset(&set, signals[i]);
  }
  sigprocmask(how, &set, nullptr);
}

// Lets the handlers of signals that arrived while they were blocked run now,
// so their flags are set before the caller looks at them.
void UnblockPendingSignals() {
  SetBlocked(kHandledSignals, std::size(kHandledSignals), SIG_UNBLOCK);
  SetBlocked(kHandledSignals, std::size(kHandledSignals), SIG_BLOCK);
}

void MakeRaw(int fd, const struct termios& saved) {
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSADRAIN, &raw);
}

// Whether this process's group owns the terminal. A program continued in
// the background must leave the terminal to whoever has it: changing its
// settings from there would stop the program again (SIGTTOU).
// A terminal that is not the program's controlling terminal has no
// foreground to wait for (tcgetpgrp fails): it counts as the program's own.
bool InForeground() {
  if (!output_is_terminal && !input_is_terminal) {
    return true;
  }
  const pid_t owner = tcgetpgrp(output_is_terminal ? STDOUT_FILENO : STDIN_FILENO);
  return owner < 0 || owner == getpgrp();
}

void EndIfSignalled();

// A full-screen program started or continued in the background waits there,
// stopped, until it is brought to the foreground, as the terminal would make
// it wait at its first change of settings (SIGTTOU). Meanwhile a signal that
// ends the program is acted on: `kill %1` sends SIGTERM and SIGCONT.
void WaitForForeground() {
  while (!InForeground()) {
    continued = 0;
    raise(SIGTTOU);           // not among the blocked signals: stops here
    UnblockPendingSignals();  // the handlers of SIGCONT and the rest run
    EndIfSignalled();
    if (continued == 0) {
      return;  // not stopped: an orphaned process group cannot wait
    }
  }
}

// Raw mode on whichever of the two is a terminal, once in the foreground.
// The settings to restore are read the first time, in the foreground: from
// the background they would be whatever the shell's line editor had set.
// raw_active says whether there is anything to restore. False when the
// program could not wait for the foreground (an orphaned process group, or
// SIGTTOU ignored): the terminal is then left alone.
bool TakeTerminal() {
  WaitForForeground();
  if (!InForeground()) {
    return false;
  }
  if (!settings_saved) {
    // Both are saved before either changes: the two may be one terminal.
    if (input_is_terminal && tcgetattr(STDIN_FILENO, &saved_input) != 0) {
      input_is_terminal = false;
    }
    if (output_is_terminal && tcgetattr(STDOUT_FILENO, &saved_output) != 0) {
      output_is_terminal = false;
    }
    settings_saved = true;
  }
  if (input_is_terminal) {
    MakeRaw(STDIN_FILENO, saved_input);
  }
  if (output_is_terminal) {
    MakeRaw(STDOUT_FILENO, saved_output);
  }
  raw_active = true;
  return true;
}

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
  if (!output_is_terminal) {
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

// Leaves the terminal as it was found (but for what the screen shows).
void RestoreTerminal() {
  if (!raw_active) {
    return;  // given back already, at a suspend, and not taken again
  }
  raw_active = false;
  if (!InForeground()) {
    // Stopped from elsewhere and now in the background: the shell restored
    // its settings when the job stopped, and from here a change would only
    // stop the program again (SIGTTOU).
    return;
  }
  if (output_is_terminal) {
    display.Leave(ConsoleScreen());
    FlushDisplay();
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved_output);
  }
  if (input_is_terminal) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_input);
  }
}

// The last things done on the way out, whatever the way.
void Finish() {
  RestoreTerminal();
  if (!output_is_terminal) {
    char text[kScreenTextCapacity];
    WriteAll(STDOUT_FILENO, {text, ScreenText(ConsoleScreen(), text)});
  }
  connected = false;
}

// Ctrl-Z: restore the terminal, stop, and take it over again on return.
void Suspend() {
  RestoreTerminal();
  struct sigaction previous {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTSTP, &default_action, &previous);
  raise(SIGTSTP);  // blocked: stays pending until unblocked below
  constexpr int kStopAndGo[] = {SIGTSTP, SIGCONT};
  SetBlocked(kStopAndGo, 2, SIG_UNBLOCK);  // the process stops here
  SetBlocked(kStopAndGo, 2, SIG_BLOCK);
  sigaction(SIGTSTP, &previous, nullptr);
  // A signal sent while the program was stopped arrives with the resume.
  UnblockPendingSignals();
  EndIfSignalled();
  // Continued in the background (bg), it waits there until fg. The settings
  // found at start stay the ones restored at the end.
  TakeTerminal();
}

// SIGTERM, SIGHUP or SIGQUIT: the terminal restored, the final text written
// where it goes, and the process ended by the signal itself.
void EndIfSignalled() {
  if (ending_signal == 0) {
    return;
  }
  const int signal_number = ending_signal;
  Finish();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
  SetBlocked(&signal_number, 1, SIG_UNBLOCK);  // ends the process here
  std::exit(128 + signal_number);
}

}  // namespace

void ConnectConsoleToTerminal() { connect_requested = true; }

void StartConnectedTerminal() {
  if (!connect_requested || connected) {
    return;
  }
  output_is_terminal = isatty(STDOUT_FILENO) == 1;
  input_is_terminal = isatty(STDIN_FILENO) == 1;
  uint16_t columns = kMinTerminalColumns;
  uint16_t rows = kMinTerminalRows;
  if (output_is_terminal && TerminalSize(columns, rows) && !LargeEnough(columns, rows)) {
    char message[64];
    const std::size_t length = FormatSizeMessage(columns, rows, message);
    message[length] = '\n';
    WriteAll(STDERR_FILENO, {message, length + 1});
    std::exit(1);
  }
  SetBlocked(kHandledSignals, std::size(kHandledSignals), SIG_BLOCK);
  InstallHandlers();
  connected = true;
  if (!TakeTerminal()) {
    constexpr std::string_view kMessage =
        "zorvik: cannot take the terminal from the background; run it in the foreground\n";
    WriteAll(STDERR_FILENO, kMessage);
    std::exit(1);
  }
  if (output_is_terminal) {
    SetScreenMirror(&mirror);
    Repaint();
  }
}

void PlaceConsoleCursor() {
  if (connected && output_is_terminal && display.Active()) {
    display.Sync(ConsoleScreen(), true);
    FlushDisplay();
  }
}

void HandleConsoleEvents() {
  if (!connected) {
    return;
  }
  // Each step may let more handlers run (a resume brings the signals sent
  // meanwhile), so the flags are looked at until none is set.
  bool repaint = false;
  for (;;) {
    EndIfSignalled();
    if (stop_requested != 0) {
      stop_requested = 0;
      Suspend();
      continued = 0;
      repaint = true;
    } else if (continued != 0) {
      // Stopped from elsewhere (SIGSTOP): whoever ran meanwhile may have
      // changed the settings and the screen.
      continued = 0;
      TakeTerminal();
      repaint = true;
    } else if (resized != 0) {
      resized = 0;
      repaint = true;
    } else {
      break;
    }
  }
  if (repaint && raw_active) {
    Repaint();
  }
}

void EndProgram(int exit_code) {
  if (connected) {
    Finish();
  }
  std::exit(exit_code);
}

}  // namespace zorvik
