// The decoder's single step, and what a KeyDecoder holds that its users need
// not see: for the decoder itself, its tests and its fuzzer. Pure, no heap.
#ifndef ZORVIK_KEYBOARD_INTERNAL_DECODER_STEP_H_
#define ZORVIK_KEYBOARD_INTERNAL_DECODER_STEP_H_

#include <cstddef>
#include <cstdint>

#include "keyboard/decoder.h"
#include "keyboard/internal/kitty_report.h"

namespace zorvik {

// The key encoding the bytes come in. Legacy (the terminals' own encodings)
// until the terminal has said that it speaks the kitty keyboard protocol by
// answering the protocol's query (a KeyProtocolFlags report); the program
// turns the protocol on only after that answer. KittyProtocol from then on,
// also once the protocol is turned off again: a terminal that answers the
// query is never one that sends CSI P for Delete, and kitty in its legacy
// encoding sends SS3 P for F1, never a bare CSI P. That bare CSI P is one
// sequence the two read differently: the grey Delete (E0h/53h, st's Delete)
// in Legacy, F1 (00h/3Bh) under KittyProtocol; the modifier bit 8 is the
// other (Meta, as Alt, in xterm's encoding; Super, left out, in kitty's).
enum class KeyEncoding : uint8_t { Legacy, KittyProtocol };

// After a drop: whether the dropped bytes open something whose end has not
// come yet, so that what follows up to that end is to be skipped too.
enum class Skip : uint8_t {
  None,
  Sequence,        // an over-long control sequence: up to its final byte
  ReplySequence,   // the same with the ? marker: a report if it ends in c or u
  NumberSequence,  // a CSI of one number so far: up to its final byte or rxvt's $
  String,          // a string: up to ST or BEL
};

// What one step found at the front of the bytes.
struct DecodeStep {
  // A key or a report; kind None when there is nothing to hand out.
  DecodedInput input;
  // The bytes the key or report used, or the bytes to drop with kind None;
  // 0 with kind None: the bytes are a prefix of a sequence, more are needed.
  uint8_t length = 0;
  Skip skip = Skip::None;  // with a drop
  // A kitty full key report, also a release (input None): the key and its
  // event, for the Alt-keypad entry KeyDecoder does.
  bool key_report = false;
  KittyKeyReport report{};

  bool Incomplete() const { return input.kind == InputKind::None && length == 0; }
};

// How DecodeKeyBytes reads: the terminal's encoding, whether the program
// has turned the kitty protocol on there, and the protocol's flags in force
// while it is on (KeyDecoder holds all three).
struct DecodeMode {
  KeyEncoding encoding = KeyEncoding::Legacy;
  bool protocol_on = false;
  uint8_t protocol_flags = 0;

  // The protocol's CSI u form is the full key report (KeyDecoder::SetKeyProtocolOn).
  bool FullKeyReport() const {
    return protocol_on &&
           (protocol_flags & (kReportAlternateKeys | kReportAllKeys | kReportText)) != 0;
  }
};

// One step over the bytes at the front of bytes[0..length), length >= 1,
// with no memory of what came before (KeyDecoder does the skipping a drop
// may ask for, and keeps the mode). With at_end (the wait ran out or the
// input ended) it never answers incomplete: a lone ESC becomes Escape, ESC [
// and ESC O become Alt-[ and Alt-O, ESC ], ESC P and ESC _ their Alt keys,
// and a longer unfinished prefix is dropped whole (CSI O and digits: the
// focus-out report alone, the digits read anew).
DecodeStep DecodeKeyBytes(const uint8_t* bytes, size_t length, bool at_end, DecodeMode mode = {});

// The encoding the bytes still to come are read in: Legacy at first,
// KittyProtocol once Next or NextForced has handed out a KeyProtocolFlags
// report (the bytes after the report are read so, those before it not).
KeyEncoding EncodingOf(const KeyDecoder& decoder);

// The whole length of what LastBytes shows the start of.
size_t LastLengthOf(const KeyDecoder& decoder);

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_INTERNAL_DECODER_STEP_H_
