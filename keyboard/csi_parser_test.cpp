// Tests of the generic parser of key sequences: the grammar and its
// exceptions, apart from what any sequence means.
#include "keyboard/internal/csi_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/printable.h"

namespace zorvik::csi {
namespace {

// Drives ParseSequence and Modifiers through tables, with no keys or meanings involved. Each row
// of bytes is parsed into a Sequence, then the outcome and the bytes consumed are compared, and
// after those the fields. The first table covers outcomes and single fields, the second the
// sub-fields of each parameter, and the last turns modifier numbers into shift bits for two
// encodings.
struct ParseRow {
  // At least two bytes, ESC and the introducer: ParseSequence reads bytes[1] before it looks at
  // the length.
  std::string bytes;
  Parse parse;
  // Bytes consumed, 0 while Incomplete. A byte that is to be read anew is left out: CSI 1;5 cut by
  // ESC gives 5, but cut by CAN gives 6, as CAN goes with what it aborts.
  size_t length;
  // With Complete (and TooLong, for the fields read so far):
  uint8_t final = 0;
  // Set only by a byte straight after CSI; the '?' in CSI 1?5A comes too late and makes the
  // sequence malformed instead.
  uint8_t marker = 0;
  // The second '[' of CSI [ A counts as one, while the '$' ending CSI 7$ is the final and counts
  // as none.
  uint8_t intermediates = 0;
  // Digits are dropped once a value reaches 100000000, so 123456789012 stays at 123456789 and
  // cannot overflow 32 bits.
  std::vector<uint32_t> parameters = {};
  std::vector<uint32_t> second = {};
  // Not the same as Parse::Malformed: the final byte was found, so the parse is Complete and the
  // whole sequence is consumed.
  bool malformed = false;
};

// The length limit is tried from both sides: 32 bytes with no final are TooLong, 31 are still
// Incomplete.
TEST(CsiParser, GrammarAndItsExceptions) {
  const std::vector<ParseRow> rows = {
      // Finals, parameters, sub-fields
      {"\x1b[A", Parse::Complete, 3, 'A'},
      {"\x1bOP", Parse::Complete, 3, 'P'},
      {"\x1b[1;5A", Parse::Complete, 6, 'A', 0, 0, {1, 5}},
      {"\x1b[15;2~", Parse::Complete, 7, '~', 0, 0, {15, 2}},
      {"\x1b[;5~", Parse::Complete, 5, '~', 0, 0, {0, 5}},
      {"\x1b[99;5:3u", Parse::Complete, 9, 'u', 0, 0, {99, 5}, {0, 3}},
      {"\x1b[97:65;2u", Parse::Complete, 10, 'u', 0, 0, {97, 2}, {65, 0}},
      {"\x1b[1;2;3;4;5A", Parse::Complete, 12, 'A', 0, 0, {1, 2, 3, 4, 5}},
      {"\x1b[123456789012u", Parse::Complete, 15, 'u', 0, 0, {123456789}},
      {"\x1bO2P", Parse::Complete, 4, 'P', 0, 0, {2}},
      {"\x1bO1;5Q", Parse::Complete, 6, 'Q', 0, 0, {1, 5}},
      // Private markers and intermediates
      {"\x1b[?62;c", Parse::Complete, 7, 'c', '?', 0, {62, 0}},
      {"\x1b[<0;10;5M", Parse::Complete, 10, 'M', '<', 0, {0, 10, 5}},
      {"\x1b[1 q", Parse::Complete, 5, 'q', 0, 1, {1}},
      {"\x1b[?1$y", Parse::Complete, 6, 'y', '?', 1, {1}},
      {"\x1b[1!2A", Parse::Complete, 6, 'A', 0, 1, {}, {}, true},
      {"\x1b[1?5A", Parse::Complete, 6, 'A', 0, 0, {}, {}, true},
      // rxvt's $ final, the Linux console's CSI [ x, terminology's CSI O m x
      {"\x1b[7$", Parse::Complete, 4, '$', 0, 0, {7}},
      {"\x1b[23$", Parse::Complete, 5, '$', 0, 0, {23}},
      // ... but $ after more than one number is an intermediate
      {"\x1b[12;2$y", Parse::Complete, 8, 'y', 0, 1, {12, 2}},
      {"\x1b[12:2$y", Parse::Complete, 8, 'y', 0, 1, {12}, {2}},
      {"\x1b[$y", Parse::Complete, 4, 'y', 0, 1},
      {"\x1b[12;2$", Parse::Incomplete, 0},
      {"\x1b[[A", Parse::Complete, 4, 'A', 0, 1},
      {"\x1b[O3P", Parse::Complete, 5, 'P', 0, 0, {1, 3}},
      {"\x1b[O13S", Parse::Complete, 6, 'S', 0, 0, {1, 13}},
      {"\x1b[Ox", Parse::Complete, 3, 'O'},
      {"\x1b[O\x1b", Parse::Complete, 3, 'O'},
      {"\x1b[O3x", Parse::Malformed, 5},
      {"\x1b[O3\r", Parse::Malformed, 4},
      // Unfinished, aborted, cut short
      {"\x1b[", Parse::Incomplete, 0},
      {"\x1b[1;5", Parse::Incomplete, 0},
      {"\x1b[[", Parse::Incomplete, 0},
      {"\x1b[O", Parse::Incomplete, 0},
      {"\x1b[O3", Parse::Incomplete, 0},
      {"\x1b[1;5\x18", Parse::Malformed, 6},
      {"\x1b[[\x1a", Parse::Malformed, 4},
      {"\x1b[[\r", Parse::Malformed, 3},
      {"\x1b[1;5\x1b[A", Parse::Malformed, 5},
      {"\x1b[1\x7f", Parse::Malformed, 3},
      {"\x1b[\r", Parse::NotASequence, 2},
      {"\x1bO\xe9", Parse::NotASequence, 2},
      {"\x1b[" + std::string(30, '1'), Parse::TooLong, kMaxSequenceLength},
      {"\x1b[" + std::string(29, '1'), Parse::Incomplete, 0},
      {"\x1b[O" + std::string(40, '1'), Parse::TooLong, kMaxSequenceLength},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(Printable(row.bytes));
    Sequence sequence;
    const ParseResult result = ParseSequence(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                             row.bytes.size(), sequence);
    EXPECT_EQ(result.parse, row.parse);
    EXPECT_EQ(result.length, row.length);
    // Any other outcome is judged by its parse and length alone.
    if (row.parse != Parse::Complete) {
      continue;
    }
    EXPECT_EQ(sequence.introducer, row.bytes[1]);
    EXPECT_EQ(sequence.final, row.final);
    EXPECT_EQ(sequence.marker, row.marker);
    EXPECT_EQ(sequence.intermediates, row.intermediates);
    EXPECT_EQ(sequence.malformed, row.malformed);
    // A malformed sequence still counts its fields, 1 for CSI 1!2A, though its row lists no
    // parameters.
    if (!row.malformed) {
      EXPECT_EQ(sequence.parameter_count, row.parameters.size());
    }
    // The count may exceed kMaxParameters, but values past it are not stored, hence the second
    // bound.
    for (size_t i = 0; i < row.parameters.size() && i < kMaxParameters; ++i) {
      EXPECT_EQ(sequence.parameters[i], row.parameters[i]) << "parameter " << i;
    }
    // Rows that list no second sub-fields leave them unchecked.
    for (size_t i = 0; i < row.second.size(); ++i) {
      EXPECT_EQ(sequence.second[i], row.second[i]) << "sub-field of parameter " << i;
    }
  }
}

// The kitty protocol's full report, code:shifted:base;modifiers:event;text:
// three sub-fields of each parameter kept, and how many each has.
TEST(CsiParser, SubFieldsOfTheFullKeyReport) {
  const struct {
    std::string bytes;
    // An empty field or sub-field reads as 0: 233::50 gives 233, 0 and 50.
    std::vector<uint32_t> first, second, third;
    // An empty parameter that was reached has 1, one never reached 0. Sub-fields past the third
    // are counted but not kept: 97:98:99:100 gives 4 and loses the 100.
    std::vector<uint8_t> subfields;
  } rows[] = {
      {"\x1b[97;;97u", {97, 0, 97}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1, 0}},
      {"\x1b[1092:1060:97;130:2;1060u", {1092, 130, 1060}, {1060, 2, 0}, {97, 0, 0}, {3, 2, 1}},
      {"\x1b[233::50;;233u", {233, 0, 233}, {0, 0, 0}, {50, 0, 0}, {3, 1, 1}},
      {"\x1b[0;;97:98:99:100u", {0, 0, 97}, {0, 0, 98}, {0, 0, 99}, {1, 1, 4}},
      {"\x1b[97u", {97}, {0}, {0}, {1, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Printable(row.bytes));
    Sequence sequence;
    const ParseResult result = ParseSequence(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                             row.bytes.size(), sequence);
    ASSERT_EQ(result.parse, Parse::Complete);
    EXPECT_EQ(result.length, row.bytes.size());
    for (size_t i = 0; i < row.first.size(); ++i) {
      EXPECT_EQ(sequence.parameters[i], row.first[i]) << "parameter " << i;
      EXPECT_EQ(sequence.second[i], row.second[i]) << "second sub-field of " << i;
      EXPECT_EQ(sequence.third[i], row.third[i]) << "third sub-field of " << i;
    }
    for (size_t i = 0; i < row.subfields.size(); ++i) {
      EXPECT_EQ(sequence.subfields[i], row.subfields[i]) << "sub-fields of " << i;
    }
  }
}

TEST(CsiParser, ModifierBitsInEachEncoding) {
  const struct {
    // One more than the sum of the modifier bits: 8 is 1 + 1 + 2 + 4, Shift, Alt and Ctrl
    // together. An omitted parameter parses as 0 and means no modifier, as 1 does.
    uint32_t m;
    // The encodings differ only in bit 8, which becomes Alt in the legacy one and is dropped in
    // kitty's; bit 32 becomes Alt in both.
    uint8_t legacy, kitty;
  } rows[] = {
      {0, 0, 0},
      {1, 0, 0},
      {2, kShift, kShift},
      {3, kAlt, kAlt},
      {5, kCtrl, kCtrl},
      {8, kShift | kAlt | kCtrl, kShift | kAlt | kCtrl},
      {9, kAlt, 0},               // xterm's Meta, kitty's Super
      {13, kCtrl | kAlt, kCtrl},  // with Ctrl
      {17, 0, 0},                 // kitty's Hyper
      {33, kAlt, kAlt},           // kitty's Meta
      {65, 0, 0},                 // Caps Lock
      {129, 0, 0},                // Num Lock
      {1 + 1 + 4 + 64 + 128, kShift | kCtrl, kShift | kCtrl},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Modifiers(row.m, KeyEncoding::Legacy), row.legacy) << "m " << row.m;
    EXPECT_EQ(Modifiers(row.m, KeyEncoding::KittyProtocol), row.kitty) << "m " << row.m;
  }
}

}  // namespace
}  // namespace zorvik::csi
