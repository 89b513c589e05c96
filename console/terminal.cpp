// The console's one platform file: termios, ioctl, signal handlers and write.
#include "console/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "console/console.h"
#include "console/control_sequence.h"
#include "console/display.h"
#include "console/mirror.h"
#include "keyboard/input_wait.h"
#include "keyboard/keyboard.h"
#include "keyboard/terminal_source.h"

namespace zorvik {
namespace {

enum class Phase : std::sig_atomic_t {
  NotStarted,  // InitConsole has not started the layer
  Raw,         // the terminal is the program's: raw mode, the screen shown
  Suspended,   // given back for Ctrl-Z; taken again when continued
  Background,  // another process group has the terminal: not touched
  Ended,       // given back for good
};

struct TerminalState {
  // Read by the fault handler, hence a sig_atomic_t; see CurrentPhase.
  volatile std::sig_atomic_t phase = static_cast<std::sig_atomic_t>(Phase::NotStarted);
  bool output_is_terminal = false;  // drawn on
  bool input_is_terminal = false;   // raw as well
  bool settings_saved = false;      // the two below were read, in the foreground
  struct termios saved_output {};
  struct termios saved_input {};
};

TerminalState terminal;

Phase CurrentPhase() { return static_cast<Phase>(terminal.phase); }
void SetPhase(Phase phase) { terminal.phase = static_cast<std::sig_atomic_t>(phase); }

// The kitty keyboard protocol on the terminal the keys come from.
struct KeyProtocol {
  TerminalKeySource* keys = nullptr;  // reads the terminal's reports; null: none asked for
  int fd = -1;                        // standard input's terminal, for writing; -1: not asked
  bool own_fd = false;                // fd was opened here (/dev/tty)
  // The query went out and the device attributes that end its answer have
  // not come yet. Read by the fault handler, as is `on`.
  volatile std::sig_atomic_t answer_due = 0;
  volatile std::sig_atomic_t on = 0;  // pushed and not yet popped
  bool supported = false;             // the flags came before the device attributes
  timespec asked_at{};
};

KeyProtocol key_protocol;

// The flags pushed: "disambiguate escape codes" alone.
constexpr uint16_t kDisambiguateEscapeCodes = 1;

// Set by the handlers, acted on by HandleTerminalEvents in the main flow.
struct Events {
  volatile std::sig_atomic_t ending_signal = 0;
  volatile std::sig_atomic_t stop_requested = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t resized = 0;
};

Events events;

// Bytes a fault's handler writes, made before it can run: it may call
// nothing that is not async-signal-safe.
struct Prepared {
  std::array<char, 16> pop{};
  std::size_t pop_length = 0;
  std::array<char, 48> leave{};  // as Display::Leave with the cursor below the screen
  std::size_t leave_length = 0;
};

Prepared prepared;

template <std::size_t N>
void Append(std::array<char, N>& to, std::size_t& length, std::string_view bytes) {
  for (const char c : bytes) {
    if (length < to.size()) {
      to[length++] = c;
    }
  }
}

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

// Whether this process's group owns the terminal. A program continued in
// the background must leave the terminal to whoever has it: changing its
// settings from there would stop the program again (SIGTTOU).
// A terminal that is not the program's controlling terminal has no
// foreground to wait for (tcgetpgrp fails): it counts as the program's own.
// Async-signal-safe.
bool InForeground() {
  if (!terminal.output_is_terminal && !terminal.input_is_terminal) {
    return true;
  }
  const pid_t owner = tcgetpgrp(terminal.output_is_terminal ? STDOUT_FILENO : STDIN_FILENO);
  return owner < 0 || owner == getpgrp();
}

// --- The key protocol ---------------------------------------------------------

// Where the protocol's bytes go: standard input itself when it is open for
// writing, else /dev/tty when that is the same terminal; -1 when neither.
int KeyTerminal() {
  const int mode = fcntl(STDIN_FILENO, F_GETFL);
  if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) {
    return STDIN_FILENO;
  }
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct stat input {};
  struct stat controlling {};
  if (fstat(STDIN_FILENO, &input) == 0 && fstat(fd, &controlling) == 0 &&
      input.st_rdev == controlling.st_rdev) {
    key_protocol.own_fd = true;
    return fd;
  }
  close(fd);
  return -1;
}

// Writes to the keys' terminal, after what the display has produced so
// far: when standard output is the same terminal the order is kept.
void SendToKeyTerminal(std::string_view bytes) {
  if (terminal.output_is_terminal) {
    FlushDisplay();
  }
  WriteAll(key_protocol.fd, bytes);
}

void Ask() {
  if (key_protocol.keys == nullptr || !terminal.input_is_terminal) {
    return;
  }
  key_protocol.fd = KeyTerminal();
  if (key_protocol.fd < 0) {
    return;
  }
  const vt::ControlSequence flags = vt::KeyProtocolQuery();
  const vt::ControlSequence attributes = vt::DeviceAttributesQuery();
  std::array<char, 48> query{};
  std::size_t length = 0;
  Append(query, length, flags.bytes());
  Append(query, length, attributes.bytes());
  Append(prepared.pop, prepared.pop_length, vt::PopKeyProtocol().bytes());
  clock_gettime(CLOCK_MONOTONIC, &key_protocol.asked_at);
  key_protocol.answer_due = 1;
  SendToKeyTerminal({query.data(), length});
}

// On, where the terminal has it and the program has the terminal.
void PushKeyProtocol() {
  if (!key_protocol.supported || key_protocol.on != 0 || CurrentPhase() != Phase::Raw ||
      !InForeground()) {
    return;
  }
  key_protocol.on = 1;
  SendToKeyTerminal(vt::PushKeyProtocol(kDisambiguateEscapeCodes).bytes());
  key_protocol.keys->SetKeyProtocolOn(true);
}

// Off again. Marked off before the write: a fault in between would rather
// leave the push than pop what is not the program's.
void PopKeyProtocol() {
  if (key_protocol.on == 0) {
    return;
  }
  key_protocol.on = 0;
  SendToKeyTerminal({prepared.pop.data(), prepared.pop_length});
  key_protocol.keys->SetKeyProtocolOn(false);
}

// The pop from the background, where no shell undoes the protocol for the
// program: with SIGTTOU blocked the terminal lets the write through even
// when it stops background writers (TOSTOP).
void PopKeyProtocolFromBackground() {
  if (key_protocol.on == 0) {
    return;
  }
  WithSignalBlocked(SIGTTOU, [] {
    key_protocol.on = 0;
    WriteAll(key_protocol.fd, {prepared.pop.data(), prepared.pop_length});
  });
  key_protocol.keys->SetKeyProtocolOn(false);
}

void NoteReport(TerminalReport report) {
  switch (report) {
    case TerminalReport::KeyProtocolFlags:
      if (key_protocol.answer_due != 0) {
        key_protocol.supported = true;
      }
      break;
    case TerminalReport::DeviceAttributes:
      key_protocol.answer_due = 0;
      break;
    case TerminalReport::None:
    case TerminalReport::Break:
    case TerminalReport::Suspend:
    case TerminalReport::Quit:
      break;
  }
}

// Milliseconds left of the wait for the answer, counted from the query.
int AnswerWaitLeft() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long elapsed =
      (static_cast<long long>(now.tv_sec) - key_protocol.asked_at.tv_sec) * 1000 +
      (now.tv_nsec - key_protocol.asked_at.tv_nsec) / 1000000;
  return elapsed >= kAnswerWaitMilliseconds ? 0
                                            : static_cast<int>(kAnswerWaitMilliseconds - elapsed);
}

// Before the terminal is given back with the answer still due: reads, in
// raw mode (nothing echoed), a byte at a time so that nothing after the
// answer is taken, until the answer has ended or the wait is over. Keys
// read meanwhile are dropped. Signals that come are noted for later. True
// when the answer was due.
bool AwaitAnswer() {
  if (key_protocol.answer_due == 0 || CurrentPhase() != Phase::Raw || !InForeground()) {
    return false;
  }
  KeyDecoder decoder;
  while (key_protocol.answer_due != 0) {
    const int left = AnswerWaitLeft();
    if (left == 0) {
      break;
    }
    const WaitResult waited = WaitForInput(STDIN_FILENO, left);
    if (waited == WaitResult::Interrupted) {
      continue;
    }
    if (waited != WaitResult::Ready) {
      break;
    }
    uint8_t byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    decoder.Push(&byte, 1);
    while (const DecodedInput input = decoder.Next()) {
      if (input.kind == InputKind::Report) {
        NoteReport(input.report);
      }
    }
  }
  return true;
}

// --- Signals ------------------------------------------------------------------

void OnBreak(int) {
  NoteBreak();
  NoteBreakKeystroke();
}
void OnEndingSignal(int signal_number) { events.ending_signal = signal_number; }
void OnStop(int) { events.stop_requested = 1; }
void OnContinue(int) { events.continued = 1; }
void OnResize(int) { events.resized = 1; }

// A fault: the terminal given back here and now, with async-signal-safe
// calls only, then the default action.
void OnFault(int signal_number) {
  const int saved_errno = errno;
  if (CurrentPhase() == Phase::Raw && InForeground()) {
    if (key_protocol.on != 0) {
      key_protocol.on = 0;
      WriteAll(key_protocol.fd, {prepared.pop.data(), prepared.pop_length});
    }
    if (terminal.output_is_terminal) {
      WriteAll(STDOUT_FILENO, {prepared.leave.data(), prepared.leave_length});
      tcsetattr(STDOUT_FILENO, TCSADRAIN, &terminal.saved_output);
    }
    if (terminal.input_is_terminal) {
      if (key_protocol.answer_due != 0) {
        tcflush(STDIN_FILENO, TCIFLUSH);
      }
      tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved_input);
    }
    SetPhase(Phase::Ended);
    if (!terminal.output_is_terminal) {
      // Plain reading of the screen's memory into a buffer of its own.
      static char text[kScreenTextCapacity];
      WriteAll(STDOUT_FILENO, {text, ScreenText(ConsoleScreen(), text)});
    }
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  errno = saved_errno;
  // Blocked while this handler runs: delivered, with the default action, as
  // it returns (a real fault would also come again from the instruction).
  raise(signal_number);
}

struct Handler {
  int signal_number;
  void (*handler)(int);
};

constexpr Handler kHandlers[] = {
    {SIGINT, OnBreak},
    {SIGTSTP, OnStop},
    {SIGCONT, OnContinue},
    {SIGWINCH, OnResize},
};

// The signals, besides the real-time ones, whose default action ends the
// process and which can wait for the main flow. SIGIO is SIGPOLL where it
// ends a process (BSD systems ignore their SIGIO and have no SIGPOLL);
// SIGPWR is ignored by default outside Linux.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM,   SIGUSR1, SIGUSR2,
    SIGPIPE,   SIGPROF, SIGXCPU, SIGVTALRM, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGPWR) && defined(__linux__)
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The faults: raised by the instruction that failed, so they cannot wait.
constexpr int kFaults[] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The held signals: those of kHandlers, kEndingSignals and the real-time
// range, which is known only at run time.
struct SignalList {
  std::array<int, 128> numbers{};
  std::size_t count = 0;
  void Add(int signal_number) {
    if (count < numbers.size()) {
      numbers[count++] = signal_number;
    }
  }
};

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
  action.sa_flags = 0;  // no SA_RESTART: the wait for input must see EINTR
  sigaction(signal_number, &action, nullptr);
}

void InstallHeldHandlers() {
  SignalList held;
  for (const Handler& entry : kHandlers) {
    held.Add(entry.signal_number);
  }
  for (const int signal_number : kEndingSignals) {
    held.Add(signal_number);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    held.Add(signal_number);
  }
#endif
  HoldSignals({held.numbers.data(), held.count});
  for (const Handler& entry : kHandlers) {
    Install(entry.signal_number, entry.handler);
  }
  for (std::size_t i = std::size(kHandlers); i < held.count; ++i) {
    Install(held.numbers[i], OnEndingSignal);
  }
}

// Once the settings to give back are known: a fault from then on gives them
// back. The bytes it writes are made here.
void InstallFaultHandlers() {
  const vt::ControlSequence reset = vt::ResetScrollRegion();
  const vt::ControlSequence below = vt::CursorPosition(kScreenRows, 1);
  const vt::ControlSequence visible = vt::SetPrivateMode(25);
  for (const std::string_view part : {reset.bytes(), below.bytes(), visible.bytes()}) {
    Append(prepared.leave, prepared.leave_length, part);
  }
  for (const int signal_number : kFaults) {
    Install(signal_number, OnFault);
  }
}

// --- Taking and giving back ---------------------------------------------------

// What was typed and not yet read goes, as the terminal itself drops it
// when its keys raise a signal without NOFLSH.
void DiscardTypedAhead() {
  if (terminal.input_is_terminal && CurrentPhase() == Phase::Raw && InForeground()) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

// NOFLSH: the terminal keeps what was typed ahead when Ctrl-C, Ctrl-Z or
// the quit key raise their signals. The key source reads only once the wait
// says input is there; a flush between the two would leave it blocked in
// read, with the signal that flushed held until it returns. The program
// discards typed-ahead input itself where the flush used to: at the break's
// end, before a suspend and when a signal ends it.
void MakeRaw(int fd, const struct termios& saved) {
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSADRAIN, &raw);
}

// The question asked with the stop pending (StopUnless): when the answer is
// no, the program is in the background from then on.
bool InForegroundElseBackground() {
  if (InForeground()) {
    return true;
  }
  SetPhase(Phase::Background);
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
  SetPhase(Phase::Raw);
  PushKeyProtocol();
  return true;
}

// Leaves the terminal as it was found (but for what the screen shows) and
// moves to `next`: the one way out of Phase::Raw. Whatever the program set
// up on the terminal is undone here, before the settings. The phase changes
// last, so that a fault meanwhile still finds the terminal to give back.
void GiveTerminalBack(Phase next) {
  if (CurrentPhase() != Phase::Raw) {
    // Given back already, at a suspend, or never taken.
    SetPhase(next);
    return;
  }
  if (!InForeground()) {
    // Stopped from elsewhere and continued in the background: the shell
    // restored its settings at the stop, but not the key protocol.
    PopKeyProtocolFromBackground();
    SetPhase(next);
    return;
  }
  PopKeyProtocol();
  if (terminal.output_is_terminal) {
    display.Leave(ConsoleScreen(), next == Phase::Suspended ? LeaveCursorAt::BelowScreen
                                                            : LeaveCursorAt::ScreenCursor);
    FlushDisplay();
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &terminal.saved_output);
  }
  if (terminal.input_is_terminal) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved_input);
  }
  SetPhase(next);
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

// The last things done on the way out, whatever the way. An answer to the
// query still due is waited for and then whatever input is pending is
// dropped, so that none of it reaches the shell.
void Finish() {
  if (AwaitAnswer()) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  GiveTerminalBack(Phase::Ended);
  if (key_protocol.own_fd) {
    close(key_protocol.fd);
    key_protocol.own_fd = false;
  }
  if (!terminal.output_is_terminal) {
    char text[kScreenTextCapacity];
    WriteAll(STDOUT_FILENO, {text, ScreenText(ConsoleScreen(), text)});
  }
}

// Ctrl-Z: give the terminal back, stop, and take it again on return.
void Suspend() {
  // The answer to the query must not come while the shell reads, nor what
  // was typed ahead.
  AwaitAnswer();
  DiscardTypedAhead();
  EndIfSignalled();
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

// Ends the process by the signal noted, with its default action.
[[noreturn]] void EndBySignal() {
  const int signal_number = events.ending_signal;
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
  DeliverPendingSignals();  // ends the process here
  std::exit(128 + signal_number);
}

// A held ending signal: the terminal given back, the final text written
// where it goes, and the process ended by the signal itself.
void EndIfSignalled() {
  if (events.ending_signal == 0) {
    return;
  }
  DiscardTypedAhead();
  Finish();
  EndBySignal();
}

bool Running() { return CurrentPhase() != Phase::NotStarted && CurrentPhase() != Phase::Ended; }

void StartTerminal() {
  if (CurrentPhase() != Phase::NotStarted) {
    return;
  }
  terminal.output_is_terminal = isatty(STDOUT_FILENO) == 1;
  terminal.input_is_terminal = isatty(STDIN_FILENO) == 1;
  uint16_t columns = kMinTerminalColumns;
  uint16_t rows = kMinTerminalRows;
  if (terminal.output_is_terminal && TerminalSize(columns, rows) && !LargeEnough(columns, rows)) {
    char message[kSizeMessageCapacity + 1];  // and its line feed
    const std::size_t length = FormatSizeMessage(columns, rows, message);
    message[length] = '\n';
    WriteAll(STDERR_FILENO, {message, length + 1});
    std::exit(1);
  }
  InstallHeldHandlers();
  if (!TakeTerminal()) {
    constexpr std::string_view kMessage =
        "zorvik: cannot take the terminal from the background; run it in the foreground\n";
    WriteAll(STDERR_FILENO, kMessage);
    std::exit(1);
  }
  InstallFaultHandlers();
  if (terminal.output_is_terminal) {
    SetScreenMirror(&mirror);
    Repaint();
  }
  Ask();
}

class TerminalHost final : public ConsoleHost {
 public:
  constexpr TerminalHost() = default;
  void Start() override { StartTerminal(); }
  void End(int exit_code) override { EndProgram(exit_code); }
};

TerminalHost host;

}  // namespace

void ConnectConsoleToTerminal(TerminalKeySource* keys) {
  key_protocol.keys = keys;
  SetConsoleHost(&host);
}

void PlaceTerminalCursor() {
  if (CurrentPhase() == Phase::Raw && terminal.output_is_terminal && display.Active()) {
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
      // changed the settings and the screen. Continued in the background,
      // the program lets go of the key protocol while it waits there.
      events.continued = 0;
      if (CurrentPhase() == Phase::Raw && !InForeground()) {
        PopKeyProtocolFromBackground();
      }
      TakeTerminal();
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
  if (!Running() || key_protocol.keys == nullptr) {
    return;
  }
  NoteReport(report);
  if (report == TerminalReport::KeyProtocolFlags) {
    PushKeyProtocol();
  }
}

void EndProgram(int exit_code) {
  if (Running()) {
    Finish();
    // A held ending signal that came on the way out, such as SIGPIPE from
    // writing the final text to a pipe closed early, ends the program.
    DeliverPendingSignals();
    if (events.ending_signal != 0) {
      EndBySignal();
    }
  }
  std::exit(exit_code);
}

}  // namespace zorvik
