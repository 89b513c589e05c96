// The console's platform layer: the process's own terminal.
//
// After ConnectConsoleToTerminal, InitConsole hands the console to this layer
// (StartConnectedTerminal in console/mirror.h), which:
// - with standard output a terminal: refuses one smaller than 80x24 (a line
//   on standard error naming both sizes, exit code 1, no byte written to the
//   terminal and its settings unchanged); otherwise puts it into raw mode
//   (no echo, no line editing, no CR/LF translation either way, no flow
//   control; ISIG stays on so Ctrl-C, Ctrl-Z and Ctrl-\ still raise signals)
//   and mirrors the screen onto it through a Display, on the normal screen
//   (not the alternate one), in the top-left 80x25;
//   A terminal whose size cannot be asked (TIOCGWINSZ fails or says 0) is
//   taken as 80x24.
// - with standard input a terminal (even when standard output is not): the
//   same raw input settings on it;
// - with standard output not a terminal: draws nothing while running, and
//   the final screen is written to it as text when the program ends.
//
// Signals, blocked with sigprocmask outside the key source's wait (which
// waits with ppoll and an empty mask and calls HandleConsoleEvents after each
// interruption), handlers installed without SA_RESTART and doing nothing but
// setting flags:
// - SIGINT: the break (NoteBreak and NoteBreakKeystroke);
// - SIGTERM, SIGHUP, SIGQUIT: HandleConsoleEvents restores the terminal,
//   writes the final text when standard output is not a terminal, and
//   raises the signal again with its default action, so the parent sees the
//   program ended by that signal (shell status 128 + signal number);
// - SIGTSTP: the terminal is restored, the process stops; when it goes on,
//   raw mode again and a full repaint;
// - SIGCONT after a stop from elsewhere (SIGSTOP): raw mode again, repaint;
// - SIGWINCH: a full repaint from memory; below 80x24 a one-line notice of
//   the size needed instead of the screen, while the dialogue goes on;
//   repainted once the terminal is large enough again.
// Every way out (EndProgram, the three ending signals, a stop) first leaves
// the terminal sane: scrolling region reset, cursor where the screen's cursor
// stands, cursor visible, then the saved settings back.
//
// The declarations of this layer are in console/console.h
// (ConnectConsoleToTerminal, HandleConsoleEvents, EndProgram) and
// console/mirror.h (StartConnectedTerminal).
#ifndef ZORVIK_CONSOLE_TERMINAL_H_
#define ZORVIK_CONSOLE_TERMINAL_H_

#include "console/console.h"
#include "console/mirror.h"

#endif  // ZORVIK_CONSOLE_TERMINAL_H_
