// The terminal layer: the console on the process's own terminal, and the
// process's platform layer around it (raw mode, signals, job control, the
// kitty keyboard protocol). Its files: signals.h (the signals and the fault
// path), job_control.h (taking and giving back the terminal, suspend),
// key_protocol.h, key_source.h (the keys over standard input), wait.h (the
// one wait, with the held signals open), output.h (writing; the exit codes
// are dialogue/platform.h's), main.cpp (the program).
//
// What a program does with it (terminal/main.cpp):
//   TerminalKeySource keys(STDIN_FILENO, HandleTerminalEvents, PlaceTerminalCursor,
//                          HandleTerminalReport);
//   AttachKeySource(&keys);
//   ConnectConsoleToTerminal(&keys);  // before InitConsole
//   EndProgram(RunProgram());        // InitConsole inside takes the terminal
// A program with a loop of its own waits with WaitForInput
// (terminal/wait.h), calls PlaceTerminalCursor before each wait and
// HandleTerminalEvents after each Interrupted; one that reads the bytes
// itself, without a key decoder, connects without a key source and nothing
// is asked of the terminal.
//
// ConnectConsoleToTerminal hands the console this layer as its host
// (console/mirror.h), and InitConsole starts it once the screen is reset:
// - standard output a terminal: one smaller than 80x24 is refused (a line on
//   standard error naming both sizes, exit code 1, no byte written to the
//   terminal and its settings unchanged); otherwise it is put into raw mode
//   and the screen is mirrored onto it through a Display and its
//   DisplayMirror (console/display_mirror.h), on the normal screen (not the
//   alternate one), in the top-left 80x25. A terminal whose
//   size cannot be asked (TIOCGWINSZ fails or says 0) counts as 80x24.
// - standard input a terminal (even when standard output is not): raw mode
//   on it too. Raw mode: no echo, no line editing, no CR/LF translation
//   either way, no flow control; ISIG stays on, so Ctrl-C, Ctrl-Z and the
//   quit key still raise signals.
// - standard output not a terminal: nothing is drawn while running; the
//   final screen is written to it as text when the program ends.
//
// The kitty keyboard protocol (terminal/key_protocol.h) belongs to the
// keyboard: it is asked about and set on the terminal the keys come from,
// also when standard output is a file, and only with a key source
// connected and standard input a terminal; a terminal refused as too small
// is asked nothing.
// - Once, right after the first screen is drawn, the terminal is asked
//   CSI ? u (the protocol's flags) and CSI c (primary device attributes,
//   which every terminal answers). Nothing waits for the answers: the key
//   decoder passes them to HandleTerminalReport among the keys. A flags
//   answer that comes before the device attributes says the protocol is
//   there; the device attributes alone say it is not, and then nothing more
//   is sent: the keys are read as they always were.
// - Where it is there, the fullest report the keys can be read in is pushed
//   (CSI > 31 u: disambiguate escape codes, event types, alternate keys,
//   all keys as escape codes, the text) as soon as the answer comes and from then on
//   each time the terminal is taken (after fg), and popped (CSI < u) each
//   time it is given back: before a suspend and on every way out. The
//   first push is followed by the query again (CSI ? u, CSI c): its flags
//   answer says which of those flags the terminal took, and the keys are
//   read by those from then on (by the flags pushed until then, and where
//   it never says). The protocol is on exactly while the phase is raw,
//   after the answer; pushes and pops are balanced. When standard output
//   is the same terminal, these bytes go out after whatever the display has
//   already sent, never inside it.
// - An answer may still be on its way when the terminal is given back (a
//   suspend or the end within moments of the start): it must not reach the
//   shell as typed text. So, still raw, the program reads what comes
//   through the key source until the device attributes have come or
//   kAnswerWaitMilliseconds have passed since the last query went out, keys
//   read meanwhile dropped; then the input still pending is discarded, as
//   what was typed ahead always is at a suspend. An answer that comes
//   later (continued after the wait) is still taken.
//
// The Linux virtual console (standard input one, terminal/vt_keyboard.h):
// its keyboard is put into raw mode each time the terminal is taken, so
// that the keys come as the PC keyboard's own scan codes, which the key
// source turns into the PC's keystrokes (keyboard/scan_codes.h): every key
// of the PC keyboard reads as its pair. The settings are then raw without
// ISIG too (no byte of a scan code may raise a signal); Ctrl-C, Ctrl-Z and
// Ctrl-\ take the signals' path from the key source, Ctrl-Alt-F1 to F12 and
// Ctrl-Alt-Left/Right switch consoles, the program keeps the lock states,
// and the console's own with them (the lights show them; they stay when the
// program has ended), taking them from the console each time it takes the
// keyboard (a lock key typed while it was suspended counts), and nothing is
// asked about the key protocol. The keyboard's mode and lights are given
// back wherever the settings are, before them (a suspend, every way out, a
// fault's handler); a guardian process gives them back if the program is
// killed with SIGKILL or the console hangs up. Where the console
// refuses the raw mode (another user's console), or the program is told
// not to use it, the keys are read through the console's keymap as on any
// terminal.
//
// The terminal is in one phase at a time:
//   not started -> raw             started in the foreground
//   not started -> background      started in the background: it waits
//                                  there, stopped, until fg, leaving the
//                                  terminal alone, as the terminal would
//                                  make it wait at its first change of
//                                  settings; then raw
//   raw -> suspended               Ctrl-Z: the terminal given back, the
//                                  cursor below the screen (column 1 of row
//                                  25, or of the last row of a 24-row
//                                  terminal) so that the shell's report of
//                                  the stopped job stands under the frame;
//                                  stopped
//   suspended -> raw or background continued: taken again (settings, the
//                                  key protocol, a full repaint) in the
//                                  foreground; waits stopped in the
//                                  background first
//   raw -> background -> raw       stopped from elsewhere (SIGSTOP) and
//                                  continued in the background
//   any -> ended                   EndProgram or an ending signal
// Every move out of raw goes through one place that gives the terminal back
// (key protocol popped, scrolling region reset, cursor where the screen's
// cursor stands or below the screen, cursor visible, then the saved
// settings), and every move into raw through one place that takes it (raw
// settings, the key protocol pushed where the terminal has it, then the
// caller repaints): what must be undone before another program has the
// terminal, and redone after, belongs there. The settings to give back are
// read once, the first time the terminal is taken, in the foreground: from
// the background they would be the shell's. A terminal that another
// process group has taken meanwhile (stopped from elsewhere, continued in
// the background) is not written to, its shell restored its own settings
// when the job stopped; the one exception is the key protocol, which no
// shell undoes: it is popped as soon as the program finds itself continued
// in the background, and when it ends from there, with SIGTTOU blocked so
// that the write cannot stop it. When the program cannot wait for the
// foreground (its process group is orphaned, or SIGTTOU is ignored), at
// start it refuses with a message and exit code 1; later it goes on without
// taking the terminal. An fg that sends SIGCONT is never lost, even when it
// comes just as the program stops to wait; one from bash or zsh in that
// instant (they send no SIGCONT to a job they believe running) needs
// repeating, as for any program the terminal stops.
//
// Signals (terminal/signals.h lists them by kind). A signal the program was
// started with ignored stays ignored (nohup); every other signal whose
// default action ends the process ends it with the terminal given back:
// - Held ones are delivered only while the program waits, so their
//   handlers, which only set flags, never interrupt a change of the screen;
//   HandleTerminalEvents acts on the flags in the main flow. SIGINT: the
//   break. SIGTSTP: suspended as above; SIGCONT after a stop from
//   elsewhere: taken again and repainted. SIGWINCH: a full repaint from
//   memory; below 80x24 a one-line notice of the size needed instead of the
//   screen, while the dialogue goes on; repainted once the terminal is
//   large enough again. The ending signals: the terminal given back, the
//   final text written when standard output is not a terminal, and the
//   signal raised again with its default action, so the parent sees the
//   program ended by it (shell status 128 + signal number). SIGPIPE and
//   SIGXFSZ raised by a write of the program's own (the final text to a
//   closed pipe or past a file size limit) are held too: the write fails,
//   and the program ends by the signal once the terminal is given back.
// - Faults come from the instruction that failed and cannot wait for the
//   main flow: their handler gives the terminal back in raw (foreground)
//   phase with async-signal-safe calls only (the key protocol popped, the
//   display's leave bytes made at the start, pending input discarded if the
//   answer to the query is still due, the saved settings, the final text
//   when standard output is not a terminal); then the signal is raised again
//   with its default action (a core dump where the system makes one).
#ifndef ZORVIK_TERMINAL_TERMINAL_H_
#define ZORVIK_TERMINAL_TERMINAL_H_

#include <cstdint>

#include "keyboard/decoder.h"

namespace zorvik {

class TerminalKeySource;

// From now on InitConsole takes over the process's terminal as above.
// keys, when given, is the key source over standard input whose decoder
// passes every TerminalReport to HandleTerminalReport: the terminal is then
// asked about the key protocol, which is told to keys when it is turned on
// and off. Without keys the bytes are read as they come and nothing is
// asked of the terminal. With console_scan_codes false the keys of a Linux
// virtual console are read through its keymap as on any terminal (see the
// console's raw keyboard above). Without this call the console stays in
// memory only, as in tests.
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

// Acts, in the main flow, on the signals that came (see above); called after
// each wait that a signal interrupted. Looks at the flags until none is set,
// since a resume brings the signals sent meanwhile. May end the program.
// Does nothing before the start or after the end.
void HandleTerminalEvents();

// Takes a report the key decoder found among the keys, with its value: the
// key protocol's flags and the device attributes answer the queries (see
// above); the others (Break, Suspend, Quit) arrive as the signals the key
// source raises for them and are nothing to do here. Does nothing before
// the start, after the end, or without a key source.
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
