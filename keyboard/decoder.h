// The terminal key decoder: turns the bytes a terminal (or a pipe) sends into
// PC keystroke pairs, and into the few terminal reports that are no
// keystrokes. Pure: no file descriptor, no clock, no heap.
//
// Bytes are pushed in, keys and reports pulled out in the order their bytes
// came (a terminal-key library's push-bytes and get-key); the caller owns the
// waiting. Every sequence the terminals in use send for a key is read as the
// PC keystroke of that key (each family's sequences are listed in the
// decoder's tables, decoder.cpp, with a note on what they are);
// a sequence not known, a reply nobody asked for, a mouse or focus report
// is consumed whole and gives nothing, and nothing leaves the decoder stuck:
// whenever Next gives nothing there is room for another byte.
//
// A lone ESC is the Escape key only once the caller says that the short
// wait for more ran out or the input ended (NextForced): every sequence
// starts with ESC as well. Strings (OSC, DCS, APC) and sequences longer than
// the decoder holds are skipped to their end, however long, across pushes,
// and a time-out does not end them.
//
// Only the break gives character 0 with scan code 0; the decoder never does.
#ifndef ZORVIK_KEYBOARD_DECODER_H_
#define ZORVIK_KEYBOARD_DECODER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/alt_keypad.h"
#include "keyboard/keyboard.h"
#include "keyboard/pc_keys.h"

namespace zorvik {

// The longest sequence the decoder holds while waiting for it to complete;
// longer ones are skipped to their end without being held.
inline constexpr size_t kMaxSequenceLength = 32;

// What a terminal sends that is no keystroke but may matter to the program.
enum class TerminalReport : uint8_t {
  None,
  KeyProtocolFlags,  // CSI ? flags u: the terminal speaks the kitty keyboard protocol
  DeviceAttributes,  // CSI ? ... c: the primary device attributes
  // The break, the suspend or the quit (DecodedInput::stop; StopKeyOf in
  // keyboard/pc_keys.h): Ctrl-C, Ctrl-Z and Ctrl-\ in the CSI u or
  // modifyOtherKeys forms, from a terminal the kitty protocol is on in
  // (KeyDecoder::SetKeyProtocolOn), which sends these instead of the bytes
  // its line discipline turns into signals.
  Stop,
};

enum class InputKind : uint8_t { None, Key, Report };

// A keystroke, a report, or nothing.
struct DecodedInput {
  InputKind kind = InputKind::None;
  Keystroke key;                                 // with Key
  TerminalReport report = TerminalReport::None;  // with Report
  // With KeyProtocolFlags: the flags the answer gives (those in force in
  // the terminal); 0 with the other reports.
  uint32_t value = 0;
  StopKey stop = StopKey::None;  // with Stop

  explicit operator bool() const { return kind != InputKind::None; }
};

// The kitty keyboard protocol's flags (its "progressive enhancements"), as
// pushed and as a flags answer gives them.
inline constexpr uint8_t kDisambiguateEscapeCodes = 1;
inline constexpr uint8_t kReportEventTypes = 2;
inline constexpr uint8_t kReportAlternateKeys = 4;
inline constexpr uint8_t kReportAllKeys = 8;  // every key as an escape code
inline constexpr uint8_t kReportText = 16;    // the text a key types, in its escape code

// Both defined in keyboard/internal/decoder_step.h.
enum class KeyEncoding : uint8_t;
enum class Skip : uint8_t;
// Defined in keyboard/internal/kitty_report.h.
struct KittyKeyReport;

// The decoder with its byte buffer and what must outlive one key: a CR whose
// LF may follow (CR, LF and CR LF are each one Enter, also when the LF comes
// in a later push), a string or long sequence being skipped, the key
// encoding the terminal has shown, and whether the program has turned the
// kitty protocol on.
class KeyDecoder {
 public:
  static constexpr size_t kCapacity = 2 * kMaxSequenceLength;
  // LastBytes() holds at most this many bytes.
  static constexpr size_t kLastBytesCapacity = kMaxSequenceLength + 1;

  KeyDecoder();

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
  // is resolved (a lone ESC is Escape, ESC [ Alt-[) or dropped. None once
  // nothing is left to resolve. A string or long sequence being skipped
  // stays so (its rest may still come).
  DecodedInput NextForced();

  // True while bytes wait (after Next gave None: an unfinished prefix) or a
  // CR was just delivered whose LF may still come: the times a terminal
  // reader should wait only briefly before calling NextForced. False while
  // a string or long sequence is skipped with nothing buffered: no timer
  // decides anything then.
  bool HasPending() const { return length_ != 0 || after_cr_; }

  // True while the unfinished bytes begin as a terminal's reply does
  // (ESC [ ?), which no key does: a reader that awaits an answer to a
  // query may wait longer for its rest than for a key's.
  bool ReplyInProgress() const;

  // Drops whatever waits unread: unfinished bytes, a remembered CR, a string
  // or sequence being skipped. The encoding and the protocol stay.
  void DiscardPending();

  // Whether the program has turned the kitty keyboard protocol on in the
  // terminal the bytes come from (off at first), and with which flags in
  // force there. While it is on, Ctrl-C, Ctrl-Z and Ctrl-\ in the
  // protocol's forms are Stop reports (the break, the suspend, the quit);
  // while it is off (a pipe, a terminal not asked) they are the keystrokes
  // the bytes 03h, 1Ah and 1Ch are. With flags beyond
  // kDisambiguateEscapeCodes in force (alternate keys, all keys, text) the
  // protocol's CSI u form is the full key report: the PC keystroke is made
  // from the key's place on the US keyboard, the modifiers, the lock states
  // and the text (keyboard/internal/kitty_report.h); with
  // kDisambiguateEscapeCodes alone, and off, it is read as the character
  // code and modifiers it carries.
  //
  // With kReportEventTypes in force as well the releases come, and the
  // decoder does the PC's Alt-keypad entry (keyboard/alt_keypad.h) over the
  // full key reports: the keypad's digits with Alt held give no keystroke,
  // the last Alt let go the character entered (scan code 0); the other
  // releases, and the repeats of the modifier keys, give nothing. Without
  // it Alt with the keypad gives nothing, as the PC does until Alt is let go.
  void SetKeyProtocolOn(bool on, uint8_t flags = kDisambiguateEscapeCodes) {
    protocol_on_ = on;
    protocol_flags_ = on ? flags : 0;
    alt_entry_.Reset();
  }

  // The bytes that made the key or report Next or NextForced handed out
  // last (empty before the first). Bytes dropped with no key or report do
  // not change them. A report longer than kLastBytesCapacity bytes keeps
  // its first kLastBytesCapacity.
  std::span<const uint8_t> LastBytes() const {
    return {last_.data(), last_length_ < kLastBytesCapacity ? last_length_ : kLastBytesCapacity};
  }

 private:
  // For the tests and the fuzzer (keyboard/internal/decoder_step.h).
  friend KeyEncoding EncodingOf(const KeyDecoder& decoder);
  friend size_t LastLengthOf(const KeyDecoder& decoder);

  // Next and NextForced: the next key or report, with at_end saying
  // whether a pending prefix is to be resolved.
  DecodedInput NextInput(bool at_end);
  // A full key report's input through the Alt-keypad entry.
  DecodedInput ThroughAltKeypad(const KittyKeyReport& report, DecodedInput input);
  // Skips what belongs to the open string or sequence at the front of the
  // buffer; true when that ended a long reply with a report.
  bool SkipBytes(bool at_end, TerminalReport& report);
  // Remembers what a report handed out says about the encoding.
  void NoteReport(TerminalReport report);
  void Remove(size_t count);
  // Copies the first count bytes of the buffer (as many as fit) into to.
  void CopyFront(std::array<uint8_t, kLastBytesCapacity>& to, size_t count) const;

  std::array<uint8_t, kCapacity> bytes_{};
  size_t length_ = 0;
  bool after_cr_ = false;
  KeyEncoding encoding_;
  bool protocol_on_ = false;
  uint8_t protocol_flags_ = 0;
  AltKeypadEntry alt_entry_;
  Skip skip_;
  // The start of a long reply being skipped, and its length so far.
  std::array<uint8_t, kLastBytesCapacity> skipped_{};
  size_t skipped_length_ = 0;
  std::array<uint8_t, kLastBytesCapacity> last_{};
  size_t last_length_ = 0;
};

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_DECODER_H_
