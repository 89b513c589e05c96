// The terminal layer: the console (console/console.h) on the process's own
// terminal, with raw mode, signals, job control and the kitty keyboard
// protocol around it. A program connects it, and InitConsole then takes
// the terminal; EndProgram, or an ending signal, gives it back:
//   TerminalKeySource keys(STDIN_FILENO, HandleTerminalEvents, PlaceTerminalCursor,
//                          HandleTerminalReport);
//   AttachKeySource(&keys);
//   ConnectConsoleToTerminal(&keys);  // before InitConsole
//   EndProgram(RunProgram());         // InitConsole inside takes the terminal
// (terminal/main.cpp). A program with a loop of its own waits with
// WaitForInput (terminal/wait.h), calls PlaceTerminalCursor before each
// wait and HandleTerminalEvents after each Interrupted.
//
// The parts, each with its contract: job_control.h (taking the terminal and
// giving it back, the suspend; the phases in internal/layer.h),
// key_protocol.h (the kitty keyboard protocol), vt_keyboard.h (the Linux
// console's own keyboard), signals.h (what each signal does), key_source.h
// (the keys), wait.h (the one wait), output.h (the one way of writing).
#ifndef ZORVIK_TERMINAL_TERMINAL_H_
#define ZORVIK_TERMINAL_TERMINAL_H_

#include <cstdint>

#include "keyboard/decoder.h"

namespace zorvik {

class TerminalKeySource;

// From now on InitConsole, once the screen is reset, takes over the
// process's terminal:
// - standard output a terminal: one smaller than 80x24 is refused (a line
//   on standard error naming both sizes, exit code 1, no byte written and
//   its settings unchanged; one whose size cannot be asked counts as
//   80x24); otherwise it is put into raw mode and the screen mirrored onto
//   it (console/display_mirror.h), on the normal screen, in its top-left
//   80x25.
// - standard input a terminal (even when standard output is not): raw mode
//   on it too. Raw: no echo, no line editing, no CR/LF translation either
//   way, no flow control; ISIG stays on, so the break, suspend and quit
//   keys still raise signals (on the console's raw keyboard the key source
//   raises them).
// - standard output not a terminal: nothing is drawn while running; the
//   final screen is written to it as text at the end (EndProgram).
// keys, when given, is the key source over standard input, whose decoder
// passes every TerminalReport to HandleTerminalReport: the terminal is then
// asked about the key protocol (terminal/key_protocol.h). Without keys the
// bytes are read as they come and nothing is asked of the terminal. With
// console_scan_codes false the keys of a Linux virtual console are read
// through its keymap as on any terminal (terminal/vt_keyboard.h). Without
// this call the console stays in memory only, as in tests.
void ConnectConsoleToTerminal(TerminalKeySource* keys = nullptr, bool console_scan_codes = true);

// Brings the terminal up to date: what the console's operations changed
// since the last call and the cursor's move to the screen's cursor, in one
// write (none when nothing changed). Called before each wait for input: so
// the screen reaches the terminal once per key read, or once per run of
// keys read ahead, and always before the program waits (and on every way
// out); a run of operations that grows large without a wait goes out in
// pieces of some kilobytes. Does nothing unless the terminal is in raw mode
// and shows the screen; then it may end the program, when writing to the
// terminal failed (exit code 1) or the terminal stopped taking output
// after a break (255).
void PlaceTerminalCursor();

// Acts, in the main flow, on the signals that came (terminal/signals.h);
// called after each wait that a signal interrupted. Looks at the flags until none is set,
// since a resume brings the signals sent meanwhile. May end the program.
// Does nothing before the start or after the end.
void HandleTerminalEvents();

// Takes a report the key decoder found among the keys, with its value: the
// key protocol's flags and the device attributes answer its queries
// (terminal/key_protocol.h); a Stop report (the break, the suspend, the
// quit) arrives as the signal the key source raises for it and is nothing
// to do here. Does nothing before the start, after the end, or without a
// key source.
void HandleTerminalReport(TerminalReport report, uint32_t value);

// Standard input, output or error closed when the program starts would be
// taken by the first file the program opens itself (the keys' terminal):
// each closed one gets a stand-in that fails as a closed descriptor does.
// Called first of all, before anything is opened.
void HoldClosedStandardDescriptors();

// Ends the program with this exit code: the terminal given back and, when
// standard output is not a terminal, the final screen written to it as text
// (rows 1 to the last non-blank one, trailing blanks removed, each ended by
// a line feed). A held ending signal that came meanwhile (SIGPIPE from that
// very write) ends it by that signal instead. When reading standard input
// failed (anything but its end, or a terminal that hung up) or writing to
// standard output did, a line on standard error names it and the exit code
// is 1 instead. Before the start (unit tests) it only exits.
[[noreturn]] void EndProgram(int exit_code);

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_TERMINAL_H_
