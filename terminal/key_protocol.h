// The kitty keyboard protocol on the terminal the keys come from: its query,
// the push and pop of its flags, and the answers. This is the one statement
// of when the program asks for the protocol, turns it on and off, and what
// that changes; the decoder (keyboard/decoder.h) and the key source read
// the keys as it says. Part of the terminal layer.
//
// - Whose: the keyboard's. It is asked about and set on the terminal the
//   keys come from (written to through standard input or, when that is
//   open for reading only, through /dev/tty if that is the same terminal),
//   also when standard output is a file; only with a key source connected
//   and standard input a terminal, never on the console's raw keyboard nor
//   on a terminal refused as too small.
// - Asked once, right after the first screen is drawn: CSI ? u (the flags),
//   then CSI c (the primary device attributes, which every terminal
//   answers). Nothing waits for the answer: the key source's decoder passes
//   the reports to NoteKeyProtocolReport among the keys. A flags answer
//   that comes while the answer is due (before the device attributes that
//   end it) says the protocol is there; the device attributes alone say it
//   is not, and then nothing more is sent: the keys are read as ever.
// - Pushed (CSI > flags u) where it is there, as soon as the answer says so
//   and each time the terminal is taken again (after fg); popped (CSI < u)
//   each time the terminal is given back: before a suspend and on every way
//   out. On exactly while the phase is raw after the answer; pushes and
//   pops balance. Where standard output is the same terminal, these bytes
//   go out after whatever the display has sent, never inside it.
// - The flags pushed are the fullest report the decoder reads: disambiguate
//   escape codes, event types, alternate keys, all keys as escape codes and
//   the text (1 | 2 | 4 | 8 | 16), so that the program makes the PC pair
//   from the key itself, as on the console, and sees Alt let go for the
//   PC's Alt-keypad entry. The first push is followed by the query again,
//   whose flags answer says which of them the terminal took (1 alone where
//   it has only those): the keys are read by the flags pushed until that
//   answer, and by the answer's from then on, at this and every later push.
//   Without that answer they stay read by the flags pushed.
// - While it is on, the key source is told (SetKeyProtocolOn): Ctrl-C,
//   Ctrl-Z and the quit key Ctrl-\ in the protocol's forms are then the
//   break, the suspend and the quit, raised as their signals; where it is
//   off (a pipe, a terminal not asked) they are the keys their bytes are.
// - An answer still on its way when the terminal is given back (a suspend
//   or the end within moments of the start) must not reach the shell as
//   typed text. Still raw, the program reads through the key source until
//   the device attributes have come or kAnswerWaitMilliseconds have passed
//   since the last query went out, keys read meanwhile dropped
//   (AwaitKeyProtocolAnswer); then the input still pending is discarded, as
//   what was typed ahead always is at a suspend. An answer that comes
//   later (continued after the wait) is still taken.
#ifndef ZORVIK_TERMINAL_KEY_PROTOCOL_H_
#define ZORVIK_TERMINAL_KEY_PROTOCOL_H_

#include <cstdint>

#include "keyboard/decoder.h"

namespace zorvik {

class TerminalKeySource;

namespace terminal_layer {

// How long, at most, the answer to the query is waited for on the way out
// of raw mode, counted from when the query went out.
inline constexpr int kAnswerWaitMilliseconds = 200;

// The key source whose decoder reads the terminal's reports, or nullptr:
// then nothing is ever asked.
void ConnectKeyProtocol(TerminalKeySource* keys);
bool KeyProtocolConnected();

// Sends the query, once the first screen is drawn.
void AskKeyProtocol();

// On where the terminal has it and the program has the terminal (raw, in
// the foreground); off again. Off from the background: the write with
// SIGTTOU blocked, since no shell undoes the protocol for the program.
void PushKeyProtocol();
void PopKeyProtocol();
void PopKeyProtocolFromBackground();

// A report the decoder found, with its value: the flags or the device
// attributes answering a query. The protocol goes on as soon as flags that
// come while the first answer is due say it is there (not while
// AwaitKeyProtocolAnswer reads on the way out); flags answering the query
// after the push are the flags in force; flags that come unasked change
// nothing.
void NoteKeyProtocolReport(TerminalReport report, uint32_t value);

// Before the terminal is given back with an answer still due: reads, in
// raw mode, until every answer due has ended or the wait (counted from the
// last query) is over; keys read meanwhile are dropped, signals noted for
// later. True when an answer was due.
bool AwaitKeyProtocolAnswer();

// Whether the answer is still due; async-signal-safe.
bool KeyProtocolAnswerDue();

// The pop from a fault's handler, async-signal-safe.
void PopKeyProtocolFromHandler();

// Closes what was opened to write to the terminal (/dev/tty).
void CloseKeyProtocol();

}  // namespace terminal_layer
}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_KEY_PROTOCOL_H_
