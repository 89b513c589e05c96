// The terminal key decoder: turns the bytes a terminal (or a pipe) sends into
// PC keystroke pairs. Pure: no file descriptor, no clock, no heap. Bytes are
// pushed in and keystrokes pulled out; the caller owns the waiting.
//
// What it accepts, whatever the terminal calls itself:
// - printable ASCII as itself with its US-layout scan code; Ctrl-letters as
//   their control codes with the letter's scan code; Tab 09h/0Fh; Backspace
//   (7Fh or 08h) as 08h/0Eh; the NUL byte (Ctrl-Space, Ctrl-@) as 00h/03h.
// - Enter: CR, LF, and CR directly followed by LF are each one Enter
//   (0Dh/1Ch). A CR is delivered at once; a LF that arrives next, even in a
//   later push, is swallowed. A time-out or the end of input forgets the CR.
// - ESC alone: the Escape key (1Bh/01h), but only once the caller says that
//   the wait ran out or the input ended (NextForced), since every sequence
//   starts with ESC as well.
// - ESC with a letter (either case): Alt-letter, character 0 with the
//   letter's scan code; ESC with a digit, '-' or '=' (or their shifted
//   characters): character 0 with scan codes 78h-83h; ESC with other
//   printable characters: character 0 with that key's scan code (they have no
//   translation, so they read as 0 and are ignored by the dialogue); ESC
//   Backspace 00h/0Eh; ESC CR or ESC LF 00h/1Ch; ESC Tab is Shift-Tab (what
//   Linux consoles send); ESC with another control byte is consumed with no
//   keystroke; ESC ESC is Escape then what follows, except that ESC before a
//   cursor or function key sequence adds Alt (rxvt's and tmux's Alt form).
// - CSI and SS3 sequences of the xterm-like terminals, tmux, the Linux
//   console and rxvt, with the xterm modifier parameter (CSI 1;m X,
//   CSI n;m ~, SS3 m X) and rxvt's $ ^ @ finals (Shift, Ctrl, Ctrl+Shift):
//   function keys F1-F12 alone and with Shift, Ctrl, Alt; Shift-Tab 00h/0Fh;
//   the cursor and editing keys as the grey cursor block (E0h with the key's
//   scan code, Ctrl forms with the Ctrl scan codes, Alt forms character 0
//   with scan codes 97h-A3h); the keypad centre as 00h/4Ch (Ctrl 8Fh, Alt
//   9Ch). Where several modifiers are held, Alt wins over Ctrl and Ctrl over
//   Shift, as on the PC; a Meta modifier counts as Alt; other bits
//   (Super, Caps Lock, Num Lock) are ignored.
// - Application-keypad sequences as what the key is labelled: digits,
//   + - * / . and Enter, with the keypad's scan codes (VTE's SS3 3 ~ is the
//   keypad '.'; SS3 u, keypad 5, is the keypad centre as above). SS3 Q R S
//   are F2-F4 as xterm sends them, not the Linux console's application-keypad
//   / * -.
// - CSI code;m u and CSI 27;m;code ~ (kitty, modifyOtherKeys) for codes
//   below 80h as that character with the modifiers applied (Ctrl to a
//   control code, Alt as ESC character above); other codes, mouse reports
//   (X10 CSI M and three bytes, SGR CSI < ... M/m, urxvt CSI b;x;y M), focus
//   events (CSI I, CSI O), the bracketed-paste markers (CSI 200~, CSI 201~),
//   the Linux Pause key (CSI P), anything with a private marker, and every
//   sequence not known here: consumed, no keystroke. A sequence longer than
//   kMaxSequenceLength bytes is dropped at that length, so nothing sticks.
// - Bytes of 80h and above that are not part of a sequence as their own
//   character codes with scan code 0 (the program works in single bytes;
//   UTF-8 arrives as its separate bytes).
// Only the break gives character 0 with scan code 0; the decoder never does.
#ifndef ZORVIK_KEYBOARD_DECODER_H_
#define ZORVIK_KEYBOARD_DECODER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "keyboard/keyboard.h"

namespace zorvik {

// The longest sequence the decoder will wait to complete.
inline constexpr size_t kMaxSequenceLength = 32;

enum class DecodeOutcome : uint8_t {
  Key,         // a complete key: key, and the length bytes it used
  Drop,        // a sequence with no keystroke, or one not known: drop length bytes
  Incomplete,  // the bytes are a prefix of a sequence: more are needed
};

struct DecodeStep {
  DecodeOutcome outcome = DecodeOutcome::Incomplete;
  uint8_t length = 0;
  Keystroke key;
};

// One step over the bytes at the front of bytes[0..length), length >= 1.
// With at_end (the wait ran out or the input ended) it never answers
// Incomplete: a lone ESC becomes Escape, ESC [ and ESC O become Alt-[ and
// Alt-O, and a longer unfinished prefix is dropped whole.
DecodeStep DecodeKeyBytes(const uint8_t* bytes, size_t length, bool at_end);

// The decoder with its byte buffer and the memory of a CR just delivered.
class KeyDecoder {
 public:
  static constexpr size_t kCapacity = 2 * kMaxSequenceLength;

  // Appends up to FreeSpace() bytes; returns how many were taken.
  size_t Push(const uint8_t* bytes, size_t length);
  size_t FreeSpace() const { return kCapacity - length_; }

  // The next complete keystroke; false when none is complete yet (nothing
  // buffered, or only a prefix that needs more bytes).
  bool Next(Keystroke& key);

  // As Next, for when the wait ran out or the input ended: a pending prefix
  // is resolved or dropped. False once the buffer is empty.
  bool NextForced(Keystroke& key);

  // True while bytes wait (after Next said false: an unfinished prefix) or a
  // CR was just delivered whose LF may still come: the times a terminal
  // reader should wait only briefly before calling NextForced.
  bool HasPending() const { return length_ != 0 || after_cr_; }

 private:
  bool Take(Keystroke& key, bool at_end);
  void Remove(size_t count);

  std::array<uint8_t, kCapacity> bytes_{};
  size_t length_ = 0;
  bool after_cr_ = false;
};

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_DECODER_H_
