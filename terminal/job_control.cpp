// Taking the terminal, giving it back, and waiting for the foreground.
#include "terminal/job_control.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "terminal/internal/give_back.h"
#include "terminal/key_protocol.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/wait.h"

namespace zorvik::terminal_layer {
namespace {

// NOFLSH: the terminal keeps what was typed ahead when Ctrl-C, Ctrl-Z or
// the quit key raise their signals. The key source reads only once the wait
// says input is there; a flush between the two would leave it blocked in
// read, with the signal that flushed held until it returns. The program
// discards typed-ahead input itself where the flush used to: at the break's
// end, before a suspend and when a signal ends it.
// Output processing is turned off only where the screen is drawn: on the
// keys' terminal alone (zorvik --keys | tee) what others write there keeps
// its line ends.
// With scan codes for keys (the console's raw keyboard) no byte is a
// signal's key, or a release code would raise one: the program raises them.
void MakeRaw(int fd, const struct termios& saved, bool drawn_on, bool scan_codes = false) {
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  if (scan_codes) {
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | INPCK | IMAXBEL);
  }
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
  if (drawn_on) {
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  }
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
  if (!state.output_is_terminal && !state.input_is_terminal) {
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

// GiveBackInOrder's steps in the main flow, in the foreground.
struct MainFlowSteps {
  bool below_screen;  // the cursor below the screen, for a suspend

  static void WriteScreen() {
    if (state.output_is_terminal) {
      FlushDisplay();
    }
  }
  static void PopProtocol() { PopKeyProtocol(); }
  static void RestoreKeyboard() { GiveKeyboardBack(); }
  void WriteLeave() const {
    if (state.output_is_terminal) {
      LeaveScreen(below_screen);
    }
  }
  static void RestoreOutput() {
    if (state.output_is_terminal) {
      RestoreSettings(STDOUT_FILENO, state.saved_output);
    }
  }
  // Dropped by the callers already, while the answer to the query could
  // still be awaited (Suspend, the way out).
  static void DropTypedAhead() {}
  static void RestoreInput() {
    if (state.input_is_terminal) {
      RestoreSettings(STDIN_FILENO, state.saved_input);
    }
  }
};

}  // namespace

bool InForeground() {
  if (!state.output_is_terminal && !state.input_is_terminal) {
    return true;
  }
  const pid_t owner = tcgetpgrp(state.output_is_terminal ? STDOUT_FILENO : STDIN_FILENO);
  return owner < 0 || owner == getpgrp();
}

bool StopUnless(bool (*keep_running)()) {
  const sigset_t previous = BlockSignal(SIGTTOU);
  // Pending from here on. The system discards a pending stop when SIGCONT
  // is sent, and every fg sends SIGCONT after it hands the terminal over:
  // either keep_running sees the new owner, or the stop is gone.
  raise(SIGTTOU);
  if (keep_running()) {
    // Setting a pending signal's action to "ignore" discards it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction action {};
    sigaction(SIGTTOU, &ignore, &action);
    sigaction(SIGTTOU, &action, nullptr);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return true;
  }
  sigset_t open = MaskWithHeldSignalsOpen();
  sigdelset(&open, SIGTTOU);
  sigprocmask(SIG_SETMASK, &open, nullptr);  // the process stops here
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return false;
}

bool TakeTerminal() {
  if (!WaitForForeground()) {
    return false;
  }
  if (!state.settings_saved) {
    // Both are saved before either changes: the two may be one terminal.
    if (state.input_is_terminal && tcgetattr(STDIN_FILENO, &state.saved_input) != 0) {
      state.input_is_terminal = false;
    }
    if (state.output_is_terminal && tcgetattr(STDOUT_FILENO, &state.saved_output) != 0) {
      state.output_is_terminal = false;
    }
    state.settings_saved = true;
  }
  // When the two are one terminal, standard output's settings come last.
  // The console's raw keyboard after settings without ISIG; where the
  // console refuses it, ISIG again.
  const bool scan_codes = WantScanCodes();
  if (state.input_is_terminal) {
    MakeRaw(STDIN_FILENO, state.saved_input, false, scan_codes);
  }
  if (state.output_is_terminal) {
    MakeRaw(STDOUT_FILENO, state.saved_output, true, scan_codes);
  }
  if (scan_codes && !TakeKeyboard()) {
    if (state.input_is_terminal) {
      MakeRaw(STDIN_FILENO, state.saved_input, false);
    }
    if (state.output_is_terminal) {
      MakeRaw(STDOUT_FILENO, state.saved_output, true);
    }
  }
  SetPhase(Phase::Raw);
  PushKeyProtocol();
  return true;
}

// The phase changes last, so that a fault meanwhile still finds the
// terminal to give back.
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
  GiveBackInOrder(MainFlowSteps{next == Phase::Suspended});
  SetPhase(next);
}

void Suspend() {
  // The answer to the query must not come while the shell reads, nor what
  // was typed ahead.
  AwaitKeyProtocolAnswer();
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

void Continued() {
  // Whoever ran meanwhile may have changed the settings and the screen.
  if (CurrentPhase() == Phase::Raw && !InForeground()) {
    PopKeyProtocolFromBackground();
  }
  TakeTerminal();
}

}  // namespace zorvik::terminal_layer
