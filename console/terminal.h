// The terminal layer: the console on the process's own terminal.
//
// What a program does with it (dialogue/main.cpp):
//   TerminalKeySource keys(STDIN_FILENO, HandleTerminalEvents, PlaceTerminalCursor);
//   AttachKeySource(&keys);
//   ConnectConsoleToTerminal();      // before InitConsole
//   EndProgram(RunProgram());        // InitConsole inside takes the terminal
// A program with a loop of its own waits with WaitForInput
// (keyboard/input_wait.h), calls PlaceTerminalCursor before each wait and
// HandleTerminalEvents after each Interrupted.
//
// ConnectConsoleToTerminal hands the console this layer as its host
// (console/mirror.h), and InitConsole starts it once the screen is reset:
// - standard output a terminal: one smaller than 80x24 is refused (a line on
//   standard error naming both sizes, exit code 1, no byte written to the
//   terminal and its settings unchanged); otherwise it is put into raw mode
//   and the screen is mirrored onto it through a Display, on the normal
//   screen (not the alternate one), in the top-left 80x25. A terminal whose
//   size cannot be asked (TIOCGWINSZ fails or says 0) counts as 80x24.
// - standard input a terminal (even when standard output is not): raw mode
//   on it too. Raw mode: no echo, no line editing, no CR/LF translation
//   either way, no flow control; ISIG stays on, so Ctrl-C, Ctrl-Z and the
//   quit key still raise signals.
// - standard output not a terminal: nothing is drawn while running; the
//   final screen is written to it as text when the program ends.
//
// The terminal is in one phase at a time:
//   not started -> raw             started in the foreground
//   not started -> background      started in the background: it waits
//                                  there, stopped, until fg, leaving the
//                                  terminal alone, as the terminal would
//                                  make it wait at its first change of
//                                  settings; then raw
//   raw -> suspended               Ctrl-Z: the terminal given back, stopped
//   suspended -> raw or background continued: taken again (settings and a
//                                  full repaint) in the foreground; waits
//                                  stopped in the background first
//   raw -> background -> raw       stopped from elsewhere (SIGSTOP) and
//                                  continued in the background
//   any -> ended                   EndProgram or an ending signal
// Every move out of raw goes through one place that gives the terminal back
// (scrolling region reset, cursor where the screen's cursor stands, cursor
// visible, then the saved settings), and every move into raw through one
// place that takes it (raw settings, then the caller repaints): what must be
// undone before another program has the terminal, and redone after, belongs
// there. The settings to give back are read once, the first time the
// terminal is taken, in the foreground: from the background they would be
// the shell's. A terminal that another process group has taken meanwhile
// (stopped from elsewhere, continued in the background) is not written to:
// its shell restored its own settings when the job stopped. When the
// program cannot wait for the foreground (its process group is orphaned, or
// SIGTTOU is ignored), at start it refuses with a message and exit code 1;
// later it goes on without taking the terminal. An fg that sends SIGCONT is
// never lost, even when it comes just as the program stops to wait; one
// from bash or zsh in that instant (they send no SIGCONT to a job they
// believe running) needs repeating, as for any program the terminal stops.
//
// Signals: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and SIGWINCH
// are held (keyboard/input_wait.h): delivered only while the program waits
// for input, so their handlers, which only set flags, never interrupt a
// change of the screen. A signal the program was started with ignored stays
// ignored (nohup). HandleTerminalEvents acts on the flags in the main flow:
// - SIGINT: the break (NoteBreak and NoteBreakKeystroke in the handler);
// - SIGTERM, SIGHUP, SIGQUIT: the terminal given back, the final text
//   written when standard output is not a terminal, and the signal raised
//   again with its default action, so the parent sees the program ended by
//   it (shell status 128 + signal number);
// - SIGTSTP: suspended as above; SIGCONT after a stop from elsewhere: taken
//   again and repainted;
// - SIGWINCH: a full repaint from memory; below 80x24 a one-line notice of
//   the size needed instead of the screen, while the dialogue goes on;
//   repainted once the terminal is large enough again.
#ifndef ZORVIK_CONSOLE_TERMINAL_H_
#define ZORVIK_CONSOLE_TERMINAL_H_

namespace zorvik {

// From now on InitConsole takes over the process's terminal as above.
// Without this call the console stays in memory only, as in tests.
void ConnectConsoleToTerminal();

// Brings the terminal's cursor to the screen's cursor. Called before each
// wait for input: the text of every operation reaches the terminal when the
// operation returns, the cursor only once the program waits for a key (and
// on every way out). Does nothing unless the terminal is in raw mode and
// shows the screen.
void PlaceTerminalCursor();

// Acts, in the main flow, on the signals that came (see above); called after
// each wait that a signal interrupted. Looks at the flags until none is set,
// since a resume brings the signals sent meanwhile. May end the program.
// Does nothing before the start or after the end.
void HandleTerminalEvents();

// Ends the program with this exit code: the terminal given back and, when
// standard output is not a terminal, the final screen written to it as text
// (rows 1 to the last non-blank one, trailing blanks removed, each ended by
// a line feed). Before the start (unit tests) it only exits.
[[noreturn]] void EndProgram(int exit_code);

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_TERMINAL_H_
