// The generic parser of key sequences.
#include "keyboard/internal/csi_parser.h"

#include <cstddef>
#include <cstdint>

namespace zorvik::csi {
namespace {

void AddDigit(uint32_t& value, uint8_t digit) {
  if (value < 100000000u) {
    value = value * 10u + (digit - '0');  // larger numbers mean nothing anyway
  }
}

}  // namespace

ParseResult ParseSequence(const uint8_t* bytes, size_t length, Sequence& sequence) {
  sequence = Sequence{};
  sequence.introducer = bytes[1];
  const bool csi = sequence.introducer == '[';
  size_t i = 2;
  if (i == length) {
    return {Parse::Incomplete, 0};
  }
  if (csi && bytes[i] == '[') {
    // Linux F1-F5: CSI [ and one letter, where a strict parser stops at [.
    if (length < 4) {
      return {Parse::Incomplete, 0};
    }
    if (IsAbort(bytes[3])) {
      return {Parse::Malformed, 4};
    }
    if (!IsFinal(bytes[3])) {
      return {Parse::Malformed, 3};
    }
    sequence.intermediates = 1;
    sequence.final = bytes[3];
    return {Parse::Complete, 4};
  }
  if (csi && bytes[i] == 'O') {
    // CSI O is a focus-out report, but terminology sends its modified F1-F4
    // as CSI O, the modifier as bare digits, and an SS3 final: CSI O 3 P is
    // Alt-F1. Only the next byte tells the two apart.
    if (length < 4) {
      return {Parse::Incomplete, 0};
    }
    if (!IsDigit(bytes[3])) {
      sequence.final = 'O';
      return {Parse::Complete, 3};
    }
    for (i = 3; i < length && IsDigit(bytes[i]); ++i) {
      if (i == kMaxSequenceLength) {
        return {Parse::TooLong, i};
      }
      AddDigit(sequence.parameters[1], bytes[i]);
    }
    if (i == length) {
      return {Parse::Incomplete, 0};
    }
    if (bytes[i] < 'P' || bytes[i] > 'S') {
      return IsFinal(bytes[i]) || IsAbort(bytes[i]) ? ParseResult{Parse::Malformed, i + 1}
                                                    : ParseResult{Parse::Malformed, i};
    }
    // As CSI 1;m P to CSI 1;m S.
    sequence.parameters[0] = 1;
    sequence.parameter_count = 2;
    sequence.final = bytes[i];
    return {Parse::Complete, i + 1};
  }
  if (csi && bytes[i] >= 0x3C && bytes[i] <= 0x3F) {
    sequence.marker = bytes[i++];
  }
  size_t field = 0;     // which parameter the digits go to
  size_t subfield = 0;  // which sub-field of it, after ':'
  bool any_parameter = false;
  for (; i < length; ++i) {
    if (i == kMaxSequenceLength) {
      return {Parse::TooLong, i};
    }
    const uint8_t byte = bytes[i];
    // rxvt ends modified keys with $, an intermediate byte elsewhere: its
    // keys are CSI and one number, so $ after anything else (a mode
    // report's CSI 12;2$y) is the intermediate.
    const bool rxvt_final = csi && byte == '$' && IsRxvtNumber(sequence);
    if (IsFinal(byte) || rxvt_final) {
      sequence.final = byte;
      if (any_parameter) {
        // Fewer than kMaxSequenceLength bytes hold fewer fields than that.
        sequence.parameter_count = static_cast<uint8_t>(field + 1);
      }
      return {Parse::Complete, i + 1};
    }
    if (IsDigit(byte) || byte == ';' || (csi && IsParameterByte(byte))) {
      if (sequence.intermediates != 0 || (!IsDigit(byte) && byte != ';' && byte != ':')) {
        sequence.malformed = true;  // after an intermediate, or a marker after the start
      } else if (byte == ';') {
        ++field;
        subfield = 0;
      } else if (byte == ':') {
        ++subfield;  // sub-fields: kitty's alternate keys, event types, text
      } else if (field < kMaxParameters && subfield < 3) {
        AddDigit(subfield == 0   ? sequence.parameters[field]
                 : subfield == 1 ? sequence.second[field]
                                 : sequence.third[field],
                 byte);
      }
      if (field < kMaxParameters) {
        // Fewer than kMaxSequenceLength bytes hold fewer sub-fields than 255.
        sequence.subfields[field] = static_cast<uint8_t>(subfield + 1);
      }
      any_parameter = true;
      continue;
    }
    if (csi && IsIntermediate(byte)) {
      ++sequence.intermediates;
      continue;
    }
    if (IsAbort(byte)) {
      return {Parse::Malformed, i + 1};  // CAN and SUB go with what they abort
    }
    // ESC, another control, DEL or a high byte ends the sequence unfinished
    // and is read anew.
    return i == 2 ? ParseResult{Parse::NotASequence, 2} : ParseResult{Parse::Malformed, i};
  }
  if (i >= kMaxSequenceLength) {
    return {Parse::TooLong, i};
  }
  return {Parse::Incomplete, 0};
}

uint8_t Modifiers(uint32_t m, KeyEncoding encoding) {
  const uint32_t bits = ModifierBits(m);
  const uint32_t meta =
      encoding == KeyEncoding::KittyProtocol ? kKittyMeta : kXtermMeta | kKittyMeta;
  return static_cast<uint8_t>((bits & (kShift | kAlt | kCtrl)) | ((bits & meta) != 0 ? kAlt : 0));
}

}  // namespace zorvik::csi
