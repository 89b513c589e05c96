// The kitty keyboard protocol on the terminal the keys come from: the query,
// the push and pop of its flags, and the answers. Part of the terminal
// layer (terminal/terminal.h says when each happens).
//
// The protocol belongs to the keyboard: it is asked about and set on the
// terminal the keys come from (standard input's, written to through
// standard input or, when that is open for reading only, through /dev/tty
// if that is the same terminal), also when standard output is a file, and
// only with a key source connected and standard input a terminal.
// - Asked once (CSI ? u then CSI c) right after the first screen is drawn;
//   nothing waits for the answer: the key source's decoder passes the
//   reports to NoteKeyProtocolReport among the keys. A flags answer that
//   comes while the answer is due (before the device attributes that end
//   it) says the protocol is there; the device attributes alone say it is
//   not, and then nothing more is sent.
// - Pushed where it is there, each time the terminal is taken; popped each
//   time it is given back. On exactly while the phase is raw after the
//   answer; pushes and pops balance (one pop undoes one push), and the key
//   source is told of each, with the flags its keys come with.
//   When standard output is the same terminal, these bytes go out after
//   whatever the display has already sent, never inside it.
// - The flags pushed are the fullest report the decoder reads: disambiguate
//   escape codes, event types, alternate keys, all keys as escape codes and
//   the text (1 | 2 | 4 | 8 | 16). The first push is followed by the query again, whose
//   flags answer says which of them the terminal took; the key source reads
//   by the flags pushed until that answer and by those the answer gives from
//   then on, at this and every later push (flags 1 alone: as a terminal
//   with only those has them read). Without that answer (device attributes
//   alone, or nothing) the keys stay read by the flags pushed.
// - An answer still on its way when the terminal is given back (to either
//   query) is read through the key source (AwaitKeyProtocolAnswer), so that
//   it never reaches the shell as typed text.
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
