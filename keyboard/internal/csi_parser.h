// The generic parser of the control sequences terminals send keys in, apart
// from what each sequence means (that is the decoder's, decoder.cpp): CSI
// and SS3 with their parameters and sub-fields, a private marker,
// intermediates and the final byte, and the modifier parameter's bits.
// Internal to the keyboard module; its tests include it. Pure, no heap.
//
// Besides ECMA-48's grammar it knows the forms terminals' keys take that a
// strict parser misreads: the Linux console's CSI [ A to CSI [ E (a final
// after [), rxvt's $ final (an intermediate elsewhere) after one number and
// nothing else (CSI 23 $; CSI 12;2$y is a mode report's $y), parameters after SS3 (SS3 2 P, SS3 1;5
// Q), and terminology's CSI O m P to CSI O m S, read as CSI 1;m P to S (CSI O followed by anything
// but a digit is the focus-out report CSI O).
#ifndef ZORVIK_KEYBOARD_INTERNAL_CSI_PARSER_H_
#define ZORVIK_KEYBOARD_INTERNAL_CSI_PARSER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "keyboard/decoder.h"
#include "keyboard/internal/decoder_step.h"

namespace zorvik::csi {

// The byte classes of a control sequence.
constexpr bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
constexpr bool IsParameterByte(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool IsIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
// CAN and SUB abort a sequence or string and go with it.
constexpr bool IsAbort(uint8_t byte) { return byte == 0x18 || byte == 0x1A; }

inline constexpr size_t kMaxParameters = 4;

struct Sequence {
  uint8_t introducer = 0;  // '[' for CSI, 'O' for SS3
  uint8_t marker = 0;      // private marker < = > ?, or 0
  uint8_t intermediates = 0;
  uint8_t final = 0;
  uint8_t parameter_count = 0;
  bool malformed = false;  // parameter bytes out of place: consumed, but meaning nothing
  // The first three sub-fields of each parameter (kitty: code:shifted:base,
  // modifiers:event, and the text's first code points); absent or empty
  // ones are 0.
  std::array<uint32_t, kMaxParameters> parameters{};
  std::array<uint32_t, kMaxParameters> second{};
  std::array<uint32_t, kMaxParameters> third{};
  // How many sub-fields each parameter has (1 and its colons; an empty
  // parameter has one, empty), counted also past the third; 0 past the
  // last parameter.
  std::array<uint8_t, kMaxParameters> subfields{};
};

// Whether the sequence's parameters are one number and nothing else (no
// sub-field, no second parameter, no marker, intermediate or parameter byte
// out of place): an rxvt key ended by $, or the start of one.
constexpr bool IsRxvtNumber(const Sequence& sequence) {
  return sequence.subfields[0] == 1 && sequence.subfields[1] == 0 && sequence.marker == 0 &&
         sequence.intermediates == 0 && !sequence.malformed;
}

// What ParseSequence found at the front of the bytes.
enum class Parse : uint8_t {
  Complete,      // length: the whole sequence
  Incomplete,    // more bytes are needed
  Malformed,     // length: the bytes to drop
  TooLong,       // length: the bytes to drop, the rest to be skipped
  NotASequence,  // the introducer is followed by a byte no sequence continues with
};

struct ParseResult {
  Parse parse;
  size_t length;
};

// Parses the sequence that starts with ESC [ or ESC O at bytes[0]
// (length >= 2). Parameters are decimal numbers up to 100000000; more
// digits are taken and mean nothing; fields past kMaxParameters are
// counted but not kept. NotASequence (length 2): the introducer is
// followed at once by a byte no sequence continues with, so the two bytes
// are Alt with [ or O. A sequence reaching kMaxSequenceLength bytes
// unfinished is TooLong: those bytes to drop, the rest to be skipped.
// ESC, another control byte, DEL or a byte from 80h ends a sequence
// unfinished (Malformed, without that byte); CAN and SUB abort it (Malformed,
// with it); a parameter byte after an intermediate or a marker past the
// start leaves it complete but malformed.
ParseResult ParseSequence(const uint8_t* bytes, size_t length, Sequence& sequence);

// The bits of a key sequence's modifier parameter m, which carries 1 + the
// bits: Shift, Alt and Ctrl in every encoding; Meta 8 in xterm's (and
// tmux's); in the kitty protocol's Super 8, Hyper 16, Meta 32 and the lock
// states a terminal may add.
inline constexpr uint8_t kShift = 1;
inline constexpr uint8_t kAlt = 2;
inline constexpr uint8_t kCtrl = 4;
inline constexpr uint32_t kXtermMeta = 8;
inline constexpr uint32_t kKittyMeta = 32;
inline constexpr uint32_t kCapsLockBit = 64;
inline constexpr uint32_t kNumLockBit = 128;

// The bits the parameter m carries: m less 1; none for an m of 0 (absent)
// or 1.
constexpr uint32_t ModifierBits(uint32_t m) { return m > 1 ? m - 1u : 0u; }

// The PC's modifiers of the parameter m: Shift, Alt and Ctrl, and a Meta
// modifier as Alt (xterm's Meta in the legacy encoding, and kitty's,
// where xterm's bit is Super). Super and Hyper, which the PC has no keys
// for, are left out, as are the lock bits.
uint8_t Modifiers(uint32_t m, KeyEncoding encoding);

}  // namespace zorvik::csi

#endif  // ZORVIK_KEYBOARD_INTERNAL_CSI_PARSER_H_
