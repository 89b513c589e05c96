// The console's one platform file: termios, ioctl, signal handlers and write.
#include "console/terminal.h"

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
#include "keyboard/input_wait.h"
#include "keyboard/keyboard.h"

namespace zorvik {
namespace {

enum class Phase : uint8_t {
  NotStarted,  // InitConsole has not started the layer
  Raw,         // the terminal is the program's: raw mode, the screen shown
  Suspended,   // given back for Ctrl-Z; taken again when continued
  Background,  // another process group has the terminal: not touched
  Ended,       // given back for good
};

struct TerminalState {
  Phase phase = Phase::NotStarted;
  bool output_is_terminal = false;  // drawn on
  bool input_is_terminal = false;   // raw as well
  bool settings_saved = false;      // the two below were read, in the foreground
  struct termios saved_output {};
  struct termios saved_input {};
};

TerminalState terminal;

// Set by the handlers, acted on by HandleTerminalEvents in the main flow.
struct Events {
  volatile std::sig_atomic_t ending_signal = 0;
  volatile std::sig_atomic_t stop_requested = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t resized = 0;
};

Events events;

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
  void DiscardPendingInput() override {
    if (terminal.input_is_terminal) {
      tcflush(STDIN_FILENO, TCIFLUSH);
    }
  }
};

TerminalMirror mirror;

void OnBreak(int) {
  NoteBreak();
  NoteBreakKeystroke();
}
void OnEndingSignal(int signal_number) { events.ending_signal = signal_number; }
void OnStop(int) { events.stop_requested = 1; }
void OnContinue(int) { events.continued = 1; }
void OnResize(int) { events.resized = 1; }

struct Handler {
  int signal_number;
  void (*handler)(int);
};

constexpr Handler kHandlers[] = {
    {SIGINT, OnBreak},         {SIGTERM, OnEndingSignal}, {SIGHUP, OnEndingSignal},
    {SIGQUIT, OnEndingSignal}, {SIGTSTP, OnStop},         {SIGCONT, OnContinue},
    {SIGWINCH, OnResize},
};

constexpr std::array<int, std::size(kHandlers)> kHandledSignals = [] {
  std::array<int, std::size(kHandlers)> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    numbers[i] = kHandlers[i].signal_number;
  }
  return numbers;
}();

// A signal the program was started with ignored stays ignored: under nohup
// a hang-up must not end it, nor an interrupt meant for the foreground a
// program started in the background by a shell without job control.
void Install(const Handler& entry) {
  struct sigaction current {};
  if (sigaction(entry.signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = entry.handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait for input must see EINTR
  sigaction(entry.signal_number, &action, nullptr);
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
  if (!terminal.output_is_terminal && !terminal.input_is_terminal) {
    return true;
  }
  const pid_t owner = tcgetpgrp(terminal.output_is_terminal ? STDOUT_FILENO : STDIN_FILENO);
  return owner < 0 || owner == getpgrp();
}

// The question asked with the stop pending (StopUnless): when the answer is
// no, the program is in the background from then on.
bool InForegroundElseBackground() {
  if (InForeground()) {
    return true;
  }
  terminal.phase = Phase::Background;
  return false;
}

void EndIfSignalled();

// Waits, stopped, until the program is brought to the foreground, as the
// terminal would make it wait at its first change of settings. A signal
// that ends the program is acted on meanwhile: `kill %1` sends SIGTERM and
// SIGCONT. False when the program cannot wait: the stop was dropped (an
// orphaned process group, or SIGTTOU ignored).
// The stop is pending before the question is asked, so an fg that comes
// with SIGCONT between the two cancels it (dash sends SIGCONT with every
// fg). bash and zsh hand a job they believe running the terminal without
// SIGCONT; a stop that follows such an fg waits for the next one, as the
// terminal's own stop at a change of settings would.
bool WaitForForeground() {
  if (!terminal.output_is_terminal && !terminal.input_is_terminal) {
    return true;  // no terminal, no foreground to wait for
  }
  for (;;) {
    events.continued = 0;
    if (StopUnless(InForegroundElseBackground)) {
      return true;
    }
    EndIfSignalled();
    if (events.continued == 0) {
      return false;
    }
  }
}

// Into raw mode, once in the foreground: the one way into Phase::Raw.
// Whatever the program sets up on the terminal it owns goes here, after the
// settings; the caller repaints. False, the terminal left alone, when the
// program cannot wait for the foreground.
bool TakeTerminal() {
  if (!WaitForForeground()) {
    return false;
  }
  if (!terminal.settings_saved) {
    // Both are saved before either changes: the two may be one terminal.
    if (terminal.input_is_terminal && tcgetattr(STDIN_FILENO, &terminal.saved_input) != 0) {
      terminal.input_is_terminal = false;
    }
    if (terminal.output_is_terminal && tcgetattr(STDOUT_FILENO, &terminal.saved_output) != 0) {
      terminal.output_is_terminal = false;
    }
    terminal.settings_saved = true;
  }
  if (terminal.input_is_terminal) {
    MakeRaw(STDIN_FILENO, terminal.saved_input);
  }
  if (terminal.output_is_terminal) {
    MakeRaw(STDOUT_FILENO, terminal.saved_output);
  }
  terminal.phase = Phase::Raw;
  return true;
}

// Leaves the terminal as it was found (but for what the screen shows) and
// moves to `next`: the one way out of Phase::Raw. Whatever the program set
// up on the terminal is undone here, before the settings.
void GiveTerminalBack(Phase next) {
  const bool was_raw = terminal.phase == Phase::Raw;
  terminal.phase = next;
  if (!was_raw || !InForeground()) {
    // Not raw: given back already, at a suspend, or never taken. Raw but
    // another group has the terminal: stopped from elsewhere and continued
    // in the background, and the shell restored its settings at the stop.
    return;
  }
  if (terminal.output_is_terminal) {
    display.Leave(ConsoleScreen());
    FlushDisplay();
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &terminal.saved_output);
  }
  if (terminal.input_is_terminal) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved_input);
  }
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
  if (!terminal.output_is_terminal) {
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

// The last things done on the way out, whatever the way.
void Finish() {
  GiveTerminalBack(Phase::Ended);
  if (!terminal.output_is_terminal) {
    char text[kScreenTextCapacity];
    WriteAll(STDOUT_FILENO, {text, ScreenText(ConsoleScreen(), text)});
  }
}

// Ctrl-Z: give the terminal back, stop, and take it again on return.
void Suspend() {
  GiveTerminalBack(Phase::Suspended);
  struct sigaction previous {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTSTP, &default_action, &previous);
  raise(SIGTSTP);           // held: pending until delivered below
  DeliverPendingSignals();  // the process stops here; signals sent meanwhile run on return
  sigaction(SIGTSTP, &previous, nullptr);
  EndIfSignalled();
  // Continued in the background (bg), it waits there until fg. The settings
  // found at start stay the ones given back at the end.
  TakeTerminal();
}

// SIGTERM, SIGHUP or SIGQUIT: the terminal given back, the final text
// written where it goes, and the process ended by the signal itself.
void EndIfSignalled() {
  if (events.ending_signal == 0) {
    return;
  }
  const int signal_number = events.ending_signal;
  Finish();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
  DeliverPendingSignals();  // ends the process here
  std::exit(128 + signal_number);
}

bool Running() { return terminal.phase != Phase::NotStarted && terminal.phase != Phase::Ended; }

void StartTerminal() {
  if (terminal.phase != Phase::NotStarted) {
    return;
  }
  terminal.output_is_terminal = isatty(STDOUT_FILENO) == 1;
  terminal.input_is_terminal = isatty(STDIN_FILENO) == 1;
  uint16_t columns = kMinTerminalColumns;
  uint16_t rows = kMinTerminalRows;
  if (terminal.output_is_terminal && TerminalSize(columns, rows) && !LargeEnough(columns, rows)) {
    char message[64];
    const std::size_t length = FormatSizeMessage(columns, rows, message);
    message[length] = '\n';
    WriteAll(STDERR_FILENO, {message, length + 1});
    std::exit(1);
  }
  HoldSignals(kHandledSignals);
  for (const Handler& entry : kHandlers) {
    Install(entry);
  }
  if (!TakeTerminal()) {
    constexpr std::string_view kMessage =
        "zorvik: cannot take the terminal from the background; run it in the foreground\n";
    WriteAll(STDERR_FILENO, kMessage);
    std::exit(1);
  }
  if (terminal.output_is_terminal) {
    SetScreenMirror(&mirror);
    Repaint();
  }
}

class TerminalHost final : public ConsoleHost {
 public:
  constexpr TerminalHost() = default;
  void Start() override { StartTerminal(); }
  void End(int exit_code) override { EndProgram(exit_code); }
};

TerminalHost host;

}  // namespace

void ConnectConsoleToTerminal() { SetConsoleHost(&host); }

void PlaceTerminalCursor() {
  if (terminal.phase == Phase::Raw && terminal.output_is_terminal && display.Active()) {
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
      // Stopped from elsewhere (SIGSTOP): whoever ran meanwhile may have
      // changed the settings and the screen.
      events.continued = 0;
      TakeTerminal();
      repaint = true;
    } else if (events.resized != 0) {
      events.resized = 0;
      repaint = true;
    } else {
      break;
    }
  }
  if (repaint && terminal.phase == Phase::Raw) {
    Repaint();
  }
}

void EndProgram(int exit_code) {
  if (Running()) {
    Finish();
  }
  std::exit(exit_code);
}

}  // namespace zorvik
