// The terminal key decoder: turns the bytes a terminal (or a pipe) sends into
// PC keystroke pairs, and into the few terminal reports that are no
// keystrokes. Pure: no file descriptor, no clock, no heap. Bytes are pushed
// in, keys and reports pulled out in the order their bytes came; the caller
// owns the waiting.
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
//   9Ch); terminology's modified F1-F4, CSI O m P to CSI O m S (the
//   modifier as bare digits), as CSI 1;m P to S, while CSI O followed by
//   anything but a digit stays the focus-out report. Where several
//   modifiers are held, Alt wins over Ctrl and Ctrl over
//   Shift, as on the PC; a Meta modifier counts as Alt; other bits (Super,
//   Hyper, Caps Lock, Num Lock) are ignored. CSI Q and CSI S without
//   parameters are F2 and F4 (the form the kitty keyboard protocol sends
//   them in; no terminal sends them for anything else). A bare CSI P is F1
//   too under the kitty protocol, but st's Delete in the legacy encoding
//   (see KeyEncoding); the Linux console's Pause key, which also sends
//   CSI P, then reads as the grey Delete (the dialogue ignores it either way).
// - st's editing keys in its default (numeric keypad) mode, sequences that
//   are output commands elsewhere, as the grey block: CSI P Delete, CSI 4 h
//   Insert, CSI L Ctrl-Insert, CSI M Ctrl-Delete, CSI J Ctrl-End; its Shift
//   forms as the plain keys, as Shift with the grey block reads elsewhere:
//   CSI 4 l Shift-Insert, CSI 2 K Shift-Delete, CSI K Shift-End, CSI 2 J
//   Shift-Home. The program never turns mouse reporting on, so no X10 mouse
//   report (CSI M and three raw bytes) can come.
// - Application-keypad sequences as what the key is labelled: digits,
//   + - * / . and Enter, with the keypad's scan codes (SS3 p to SS3 y the
//   digits 0-9, with SS3 u the digit 5 as GNU screen sends it; VTE's SS3 3 ~
//   is the keypad '.'). The keypad Enter and '/' are what the PC's enhanced
//   read gives for them, 0Dh/E0h and 2Fh/E0h, in every keypad form (SS3 M,
//   SS3 o, the kitty protocol's codes below, with any modifiers). SS3 Q R S
//   are F2-F4 as xterm sends them, not the Linux console's
//   application-keypad / * -.
// - CSI code;m u and CSI 27;m;code ~ (kitty, modifyOtherKeys), sub-fields
//   after ':' allowed (code:shifted:base, m:event), a third field (text)
//   ignored: codes below 80h as that character with the modifiers applied
//   (Ctrl with a letter or @ [ \ ] ^ _ the control code with that key's
//   scan code, as on the PC: Ctrl-J 0Ah/24h, Ctrl-M 0Dh/32h, neither of them
//   Enter; Alt as ESC character above, Alt winning over Ctrl; Escape is
//   CSI 27 u, delivered at once); the kitty protocol's
//   keypad codes 57399-57427 as the
//   keypad: with Num Lock on (KP_0-KP_9, DECIMAL, DIVIDE, MULTIPLY,
//   SUBTRACT, ADD, ENTER, EQUAL, SEPARATOR) what the key is labelled, as the
//   application keypad above ('=' with the '=' key's scan code, the
//   separator as ',' with the keypad '.' key's); with Num Lock off (LEFT to
//   DELETE, BEGIN) character 0 with scan codes 47h-53h (the PC keypad's
//   cursor keys, so keypad Delete reads FFh), Ctrl forms with the Ctrl scan
//   codes (Ctrl-Left 73h ... Ctrl-centre 8Fh), Alt forms 97h-A3h, Shift
//   alone ignored; KP_BEGIN also as CSI 57427 ~. A key release event
//   (event type 3) gives no keystroke; a repeat (2) is a keystroke as a press
//   is. Other codes (the protocol's other functional keys from 57344 up,
//   characters from 80h) give no keystroke.
// - Reports, each delivered in its place among the keystrokes:
//     KeyProtocolFlags  CSI ? flags u: the kitty keyboard protocol's flags
//                       reply, so the terminal speaks the protocol;
//     DeviceAttributes  CSI ? ... c: a primary device attributes answer;
//     Break, Suspend, Quit  Ctrl-C, Ctrl-Z and Ctrl-\ (Shift allowed, not
//                       Alt) in the CSI u or modifyOtherKeys forms: a
//                       terminal in those modes sends these instead of the
//                       bytes that raise SIGINT, SIGTSTP and SIGQUIT.
// - Consumed with no keystroke: mouse reports (SGR CSI < ... M/m, urxvt
//   CSI b;x;y M), focus events (CSI I, CSI O), the bracketed-paste markers
//   (CSI 200~, CSI 201~), anything else with a private marker or an
//   intermediate byte, and every sequence not known here.
// - Control sequences end as in a terminal's parser: at a final byte (40h to
//   7Eh, and rxvt's $ where no private marker or intermediate came before);
//   CAN (18h) or SUB (1Ah) aborts one and is consumed with it; ESC aborts one
//   and starts the next; another control byte, DEL or a byte from 80h ends
//   one unfinished and is read as the key it is. A parameter byte after an
//   intermediate, or a private marker past the start, leaves a sequence
//   that means nothing, consumed to its end. Any length is consumed: a
//   sequence longer than kMaxSequenceLength bytes is skipped to its end as
//   its bytes come, also across pushes (a long device attributes answer is
//   still reported).
// - Strings: ESC ] (OSC), ESC P (DCS) and ESC _ (APC) start a string as
//   soon as any byte follows them; alone, once the wait ran out or the input
//   ended, they are Alt with ], P or _. ESC X and ESC ^ are Alt-X and Alt-^
//   like any ESC and character: the strings they open in a terminal's
//   parser (SOS, PM) are never part of a reply. A
//   string is consumed, whatever its length, up to ST (ESC \) or BEL, and
//   gives no keystroke. It never swallows input for ever: CAN or SUB ends it
//   and is consumed; an ESC not followed by \ ends it and starts the next
//   sequence; another control byte or DEL ends it and is read as the key it
//   is (terminals' replies hold none, and Enter, Backspace and Escape keep
//   working). A time-out does not end a string or a long sequence being
//   skipped, since a terminal's reply may come in several reads; only an
//   ESC that ends the bytes so far inside a string, which may begin ST, is
//   the Escape key once the wait runs out.
// - Bytes of 80h and above that are not part of a sequence as their own
//   character codes with scan code 0 (the program works in single bytes;
//   UTF-8 arrives as its separate bytes). 8-bit C1 controls are not taken as
//   such: 9Bh and 9Ch are UTF-8 continuation bytes too.
// Only the break gives character 0 with scan code 0; the decoder never does.
#ifndef ZORVIK_KEYBOARD_DECODER_H_
#define ZORVIK_KEYBOARD_DECODER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/keyboard.h"

namespace zorvik {

// The longest sequence the decoder holds while waiting for it to complete;
// longer ones are skipped to their end without being held.
inline constexpr size_t kMaxSequenceLength = 32;

// What a terminal sends that is no keystroke but may matter to the program.
enum class TerminalReport : uint8_t {
  KeyProtocolFlags,  // CSI ? flags u
  DeviceAttributes,  // CSI ? ... c
  Break,             // Ctrl-C in the CSI u forms: act as on SIGINT
  Suspend,           // Ctrl-Z: act as on SIGTSTP
  Quit,              // Ctrl-\: act as on SIGQUIT
};

enum class DecodeOutcome : uint8_t {
  Key,         // a complete key: key, and the length bytes it used
  Report,      // a complete report: report, and the length bytes it used
  Drop,        // a sequence with no keystroke, or one not known: drop length bytes
  Incomplete,  // the bytes are a prefix of a sequence: more are needed
};

// With Drop: whether the dropped bytes open something whose end has not come
// yet, so that what follows up to that end is to be skipped too.
enum class Skip : uint8_t {
  None,
  Sequence,       // an over-long control sequence: up to its final byte
  ReplySequence,  // the same with the ? marker: a report if it ends in c or u
  String,         // a string: up to ST or BEL
};

struct DecodeStep {
  DecodeOutcome outcome = DecodeOutcome::Incomplete;
  uint8_t length = 0;
  Keystroke key;            // with Key
  TerminalReport report{};  // with Report
  Skip skip = Skip::None;   // with Drop
};

// The key encoding the bytes come in. Legacy (the terminals' own encodings)
// until the terminal has said that it speaks the kitty keyboard protocol by
// answering the protocol's query (a KeyProtocolFlags report); the program
// turns the protocol on only after that answer. KittyProtocol from then on,
// also once the protocol is turned off again: a terminal that answers the
// query is never one that sends CSI P for Delete, and kitty in its legacy
// encoding sends SS3 P for F1, never a bare CSI P. That bare CSI P is the
// only sequence the two read differently: the grey Delete (E0h/53h, st's
// Delete) in Legacy, F1 (00h/3Bh) under KittyProtocol.
enum class KeyEncoding : uint8_t { Legacy, KittyProtocol };

// One step over the bytes at the front of bytes[0..length), length >= 1,
// with no memory of what came before (KeyDecoder does the skipping a Drop
// may ask for, and keeps the encoding). With at_end (the wait ran out or the
// input ended) it never answers Incomplete: a lone ESC becomes Escape, ESC [
// and ESC O become Alt-[ and Alt-O, ESC ], ESC P and ESC _ their Alt keys,
// and a longer unfinished prefix is dropped whole.
DecodeStep DecodeKeyBytes(const uint8_t* bytes, size_t length, bool at_end,
                          KeyEncoding encoding = KeyEncoding::Legacy);

enum class InputKind : uint8_t { None, Key, Report };

// What KeyDecoder hands out: a keystroke, a report, or nothing yet.
struct DecodedInput {
  InputKind kind = InputKind::None;
  Keystroke key;            // with Key
  TerminalReport report{};  // with Report

  explicit operator bool() const { return kind != InputKind::None; }
};

// The decoder with its byte buffer, the memory of a CR just delivered, the
// state of a long sequence or string being skipped, and the key encoding:
// Legacy at first, KittyProtocol once Next or NextForced has handed out a
// KeyProtocolFlags report (the bytes after the report are read so, those
// before it not).
class KeyDecoder {
 public:
  static constexpr size_t kCapacity = 2 * kMaxSequenceLength;
  // LastBytes() holds at most this many bytes.
  static constexpr size_t kLastBytesCapacity = kMaxSequenceLength + 1;

  // Appends up to FreeSpace() bytes; returns how many were taken. Whenever
  // Next has nothing to hand out there is room for at least one more byte
  // (what waits is never longer than kMaxSequenceLength + 1 bytes).
  size_t Push(const uint8_t* bytes, size_t length);
  size_t FreeSpace() const { return kCapacity - length_; }

  // The next key or report, in the order of their bytes; kind None when
  // nothing is complete yet (nothing buffered, a prefix that needs more
  // bytes, or a string or long sequence still being skipped).
  DecodedInput Next();

  // As Next, for when the wait ran out or the input ended: a pending prefix
  // is resolved or dropped. None once nothing is left to resolve. A string
  // or long sequence being skipped stays so (its rest may still come).
  DecodedInput NextForced();

  // True while bytes wait (after Next gave None: an unfinished prefix) or a
  // CR was just delivered whose LF may still come: the times a terminal
  // reader should wait only briefly before calling NextForced. False while
  // a string or long sequence is skipped with nothing buffered: no timer
  // decides anything then.
  bool HasPending() const { return length_ != 0 || after_cr_; }

  // The bytes that made the key or report Next or NextForced handed out
  // last (empty before the first). Bytes dropped with no key or report do
  // not change them. A report longer than kLastBytesCapacity bytes keeps
  // its first kLastBytesCapacity; LastLength() is then the whole length.
  std::span<const uint8_t> LastBytes() const {
    return {last_.data(), last_length_ < kLastBytesCapacity ? last_length_ : kLastBytesCapacity};
  }
  size_t LastLength() const { return last_length_; }

  // The encoding the bytes still to come are read in.
  KeyEncoding Encoding() const { return encoding_; }

 private:
  DecodedInput Take(bool at_end);
  // Skips what belongs to the open string or sequence at the front of the
  // buffer; true when that ended a long reply with a report.
  bool SkipBytes(bool at_end, TerminalReport& report);
  // Remembers what a report handed out says about the encoding.
  void NoteReport(TerminalReport report);
  void Remove(size_t count);
  void Keep(std::array<uint8_t, kLastBytesCapacity>& to, size_t count) const;

  std::array<uint8_t, kCapacity> bytes_{};
  size_t length_ = 0;
  bool after_cr_ = false;
  KeyEncoding encoding_ = KeyEncoding::Legacy;
  Skip skip_ = Skip::None;
  // The start of a long reply being skipped, and its length so far.
  std::array<uint8_t, kLastBytesCapacity> skipped_{};
  size_t skipped_length_ = 0;
  std::array<uint8_t, kLastBytesCapacity> last_{};
  size_t last_length_ = 0;
};

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_DECODER_H_
