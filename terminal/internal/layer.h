// What the files of the terminal layer share: the phase the terminal is in,
// which of standard input and output are terminals, the settings to give
// back, and what terminal.cpp does for the others. Only the layer's own
// files include this.
#ifndef ZORVIK_TERMINAL_INTERNAL_LAYER_H_
#define ZORVIK_TERMINAL_INTERNAL_LAYER_H_

#include <termios.h>

#include <csignal>

namespace zorvik::terminal_layer {

// The terminal is in one phase at a time; TakeTerminal is the one way into
// Raw and GiveTerminalBack the one way out (terminal/job_control.h):
//   NotStarted -> Raw             started in the foreground
//   NotStarted -> Background      started in the background: it waits
//                                 there, stopped, until fg, leaving the
//                                 terminal alone, as the terminal would make
//                                 it wait at its first change of settings;
//                                 then Raw. Where it cannot wait (an
//                                 orphaned process group, SIGTTOU ignored)
//                                 the start is refused, exit code 1.
//   Raw -> Suspended              Ctrl-Z: the terminal given back, the
//                                 cursor below the screen (column 1 of row
//                                 25, or of the last row of a 24-row
//                                 terminal), so that the shell's report of
//                                 the stopped job stands under the frame;
//                                 stopped
//   Suspended -> Raw, Background  continued: taken again (settings, the key
//                                 protocol, a full repaint) in the
//                                 foreground; waits stopped in the
//                                 background first
//   Raw -> Background -> Raw      stopped from elsewhere (SIGSTOP) and
//                                 continued in the background: nothing
//                                 written there but the key protocol's pop
//   any -> Ended                  EndProgram or an ending signal
enum class Phase : std::sig_atomic_t {
  NotStarted,  // InitConsole has not started the layer
  Raw,         // the terminal is the program's: raw mode, the screen shown
  Suspended,   // given back for Ctrl-Z; taken again when continued
  Background,  // another process group has the terminal: not touched
  Ended,       // given back for good
};

struct State {
  // Read by a fault's handler, hence a sig_atomic_t; see CurrentPhase.
  volatile std::sig_atomic_t phase = static_cast<std::sig_atomic_t>(Phase::NotStarted);
  bool output_is_terminal = false;  // drawn on
  bool input_is_terminal = false;   // raw as well
  bool settings_saved = false;      // the two below were read, in the foreground
  struct termios saved_output {};
  struct termios saved_input {};
  // The keys are the console's scan codes: its keyboard is in raw mode.
  // Read by a fault's handler.
  volatile std::sig_atomic_t scan_codes = 0;
};

extern State state;  // terminal.cpp

inline Phase CurrentPhase() { return static_cast<Phase>(state.phase); }
inline void SetPhase(Phase phase) { state.phase = static_cast<std::sig_atomic_t>(phase); }
inline bool Running() {
  return CurrentPhase() != Phase::NotStarted && CurrentPhase() != Phase::Ended;
}

// --- terminal.cpp, for the other files ----------------------------------------

// Writes what the display has produced so far to standard output.
void FlushDisplay();

// The display's bytes that leave the screen: the cursor where the screen's
// cursor stands, or below the screen (for the shell's report of a stopped
// job); written at once.
void LeaveScreen(bool below_screen);

// What was typed and not yet read goes: the terminal's queue (standard
// input a terminal, raw and in the foreground; async-signal-safe) and the
// key source's bytes not decoded yet (not from a handler).
void DiscardTypedAhead(bool from_handler = false);

// Whether the keys may be the console's scan codes, once the terminal is
// taken: standard input a virtual console, a key source connected, and the
// console's keyboard not refused (ConnectConsoleToTerminal).
bool WantScanCodes();

// The console's keyboard into raw mode and the key source reading its scan
// codes, where WantScanCodes and the console allows it (after the settings
// are raw, without ISIG); false when it stays as it is. Back again: before
// the settings are given back.
bool TakeKeyboard();
void GiveKeyboardBack();

// A held ending signal that came: the terminal given back, the final text
// written where it goes, and the process ended by the signal itself.
// Nothing when none came.
void EndIfSignalled();

}  // namespace zorvik::terminal_layer

#endif  // ZORVIK_TERMINAL_INTERNAL_LAYER_H_
