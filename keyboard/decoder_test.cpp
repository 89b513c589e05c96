// Tests of the terminal key decoder: bytes pushed in, keystrokes pulled out.
#include "keyboard/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace zorvik {
namespace {

std::string Show(const std::vector<Keystroke>& keys) {
  std::string text;
  for (const Keystroke key : keys) {
    char item[16];
    std::snprintf(item, sizeof item, " %02X/%02X", key.character, key.scan_code);
    text += item;
  }
  return text.empty() ? " (none)" : text;
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    if (c == 0x1B) {
      text += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char item[8];
      std::snprintf(item, sizeof item, "\\x%02X ", c);
      text += item;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// Pushes the bytes in pieces of the given size (0: all at once), pulling
// keys after each push, then ends the input.
std::vector<Keystroke> Decode(const std::string& bytes, size_t piece = 0) {
  KeyDecoder decoder;
  std::vector<Keystroke> keys;
  Keystroke key;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t step = piece == 0 ? bytes.size() : piece;
  for (size_t at = 0; at < bytes.size(); at += step) {
    const size_t count = std::min(step, bytes.size() - at);
    EXPECT_EQ(decoder.Push(data + at, count), count);
    while (decoder.Next(key)) {
      keys.push_back(key);
    }
  }
  while (decoder.NextForced(key)) {
    keys.push_back(key);
  }
  EXPECT_FALSE(decoder.HasPending());
  return keys;
}

struct Row {
  const char* family;
  std::string bytes;
  std::vector<Keystroke> keys;
};

constexpr Keystroke kEnter{0x0D, 0x1C};
constexpr Keystroke kEscape{0x1B, 0x01};

Keystroke Grey(uint8_t scan) { return {0xE0, scan}; }
Keystroke NoChar(uint8_t scan) { return {0x00, scan}; }

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Single bytes
      {"byte", "a", {{'a', 0x1E}}},
      {"byte", "Z", {{'Z', 0x2C}}},
      {"byte", "1", {{'1', 0x02}}},
      {"byte", "0", {{'0', 0x0B}}},
      {"byte", " ", {{' ', 0x39}}},
      {"byte", "~/", {{'~', 0x29}, {'/', 0x35}}},
      {"byte", "\x01", {{0x01, 0x1E}}},
      {"byte", "\x18", {{0x18, 0x2D}}},
      {"byte", "\x1A", {{0x1A, 0x2C}}},
      {"byte", "\t", {{0x09, 0x0F}}},
      {"byte", "\x7F", {{0x08, 0x0E}}},
      {"byte", "\x08", {{0x08, 0x0E}}},
      {"byte", std::string(1, '\0'), {{0x00, 0x03}}},
      {"byte", "\xE9", {{0xE9, 0x00}}},
      {"byte", "\xC3\xA9", {{0xC3, 0x00}, {0xA9, 0x00}}},
      {"byte", "\x9B", {{0x9B, 0x00}}},
      // Enter
      {"enter", "\r", {kEnter}},
      {"enter", "\n", {kEnter}},
      {"enter", "\r\n", {kEnter}},
      {"enter", "\r\r", {kEnter, kEnter}},
      {"enter", "\n\n", {kEnter, kEnter}},
      {"enter", "\n\r", {kEnter, kEnter}},
      {"enter", "\r\n\n", {kEnter, kEnter}},
      {"enter", "\r\n\r\n", {kEnter, kEnter}},
      {"enter", "\rx", {kEnter, {'x', 0x2D}}},
      {"enter", "\r\x1b[A", {kEnter, Grey(0x48)}},
      // Escape and Alt
      {"escape", "\x1b", {kEscape}},
      {"escape", "\x1b\x1b", {kEscape, kEscape}},
      {"escape", "\x1b\xE9", {kEscape, {0xE9, 0x00}}},
      {"escape", "\x1b\x1bx", {kEscape, NoChar(0x2D)}},
      {"alt", "\x1bx", {NoChar(0x2D)}},
      {"alt", "\x1bX", {NoChar(0x2D)}},
      {"alt",
       "\x1b"
       "a",
       {NoChar(0x1E)}},
      {"alt",
       "\x1b"
       "1",
       {NoChar(0x78)}},
      {"alt",
       "\x1b"
       "9",
       {NoChar(0x80)}},
      {"alt",
       "\x1b"
       "0",
       {NoChar(0x81)}},
      {"alt", "\x1b-", {NoChar(0x82)}},
      {"alt", "\x1b=", {NoChar(0x83)}},
      {"alt", "\x1b;", {NoChar(0x27)}},
      {"alt", "\x1b\x7F", {NoChar(0x0E)}},
      {"alt", "\x1b\r", {NoChar(0x1C)}},
      {"alt", "\x1b\t", {NoChar(0x0F)}},
      {"alt", "\x1b\x01", {}},
      {"alt", "\x1b[", {NoChar(0x1A)}},
      {"alt", "\x1bO", {NoChar(0x18)}},
      {"alt", "\x1b[\x01", {NoChar(0x1A), {0x01, 0x1E}}},
      // xterm-like terminals: cursor and editing keys
      {"X", "\x1b[A", {Grey(0x48)}},
      {"X", "\x1b[B", {Grey(0x50)}},
      {"X", "\x1b[C", {Grey(0x4D)}},
      {"X", "\x1b[D", {Grey(0x4B)}},
      {"X", "\x1b[H", {Grey(0x47)}},
      {"X", "\x1b[F", {Grey(0x4F)}},
      {"X", "\x1bOA", {Grey(0x48)}},
      {"X", "\x1bOD", {Grey(0x4B)}},
      {"X", "\x1bOH", {Grey(0x47)}},
      {"X", "\x1bOF", {Grey(0x4F)}},
      {"X", "\x1b[2~", {Grey(0x52)}},
      {"X", "\x1b[3~", {Grey(0x53)}},
      {"X", "\x1b[5~", {Grey(0x49)}},
      {"X", "\x1b[6~", {Grey(0x51)}},
      {"X", "\x1b[1;2A", {Grey(0x48)}},
      {"X", "\x1b[1;2F", {Grey(0x4F)}},
      {"X", "\x1b[3;2~", {Grey(0x53)}},
      {"X", "\x1b[1;5A", {Grey(0x8D)}},
      {"X", "\x1b[1;5B", {Grey(0x91)}},
      {"X", "\x1b[1;5C", {Grey(0x74)}},
      {"X", "\x1b[1;5D", {Grey(0x73)}},
      {"X", "\x1b[1;5H", {Grey(0x77)}},
      {"X", "\x1b[1;5F", {Grey(0x75)}},
      {"X", "\x1b[2;5~", {Grey(0x92)}},
      {"X", "\x1b[3;5~", {Grey(0x93)}},
      {"X", "\x1b[5;5~", {Grey(0x84)}},
      {"X", "\x1b[6;5~", {Grey(0x76)}},
      {"X", "\x1b[3;6~", {Grey(0x93)}},
      {"X", "\x1b[1;3H", {NoChar(0x97)}},
      {"X", "\x1b[1;3A", {NoChar(0x98)}},
      {"X", "\x1b[5;3~", {NoChar(0x99)}},
      {"X", "\x1b[1;3D", {NoChar(0x9B)}},
      {"X", "\x1b[1;3C", {NoChar(0x9D)}},
      {"X", "\x1b[1;3F", {NoChar(0x9F)}},
      {"X", "\x1b[1;3B", {NoChar(0xA0)}},
      {"X", "\x1b[6;3~", {NoChar(0xA1)}},
      {"X", "\x1b[2;3~", {NoChar(0xA2)}},
      {"X", "\x1b[3;3~", {NoChar(0xA3)}},
      {"X", "\x1b[3;7~", {NoChar(0xA3)}},
      {"X", "\x1b[1;9A", {NoChar(0x98)}},
      {"X", "\x1b[E", {NoChar(0x4C)}},
      {"X", "\x1bOE", {NoChar(0x4C)}},
      {"X", "\x1b[1;5E", {NoChar(0x8F)}},
      {"X", "\x1b[1;3E", {NoChar(0x9C)}},
      {"X", "\x1b[Z", {NoChar(0x0F)}},
      // xterm-like terminals: function keys
      {"X", "\x1bOP", {NoChar(0x3B)}},
      {"X", "\x1bOQ", {NoChar(0x3C)}},
      {"X", "\x1bOR", {NoChar(0x3D)}},
      {"X", "\x1bOS", {NoChar(0x3E)}},
      {"X", "\x1b[15~", {NoChar(0x3F)}},
      {"X", "\x1b[17~", {NoChar(0x40)}},
      {"X", "\x1b[18~", {NoChar(0x41)}},
      {"X", "\x1b[19~", {NoChar(0x42)}},
      {"X", "\x1b[20~", {NoChar(0x43)}},
      {"X", "\x1b[21~", {NoChar(0x44)}},
      {"X", "\x1b[23~", {NoChar(0x85)}},
      {"X", "\x1b[24~", {NoChar(0x86)}},
      {"X", "\x1b[1;2P", {NoChar(0x54)}},
      {"X", "\x1b[1;2S", {NoChar(0x57)}},
      {"X", "\x1b[15;2~", {NoChar(0x58)}},
      {"X", "\x1b[21;2~", {NoChar(0x5D)}},
      {"X", "\x1b[23;2~", {NoChar(0x87)}},
      {"X", "\x1b[24;2~", {NoChar(0x88)}},
      {"X", "\x1b[1;5P", {NoChar(0x5E)}},
      {"X", "\x1b[21;5~", {NoChar(0x67)}},
      {"X", "\x1b[23;5~", {NoChar(0x89)}},
      {"X", "\x1b[24;5~", {NoChar(0x8A)}},
      {"X", "\x1b[1;3P", {NoChar(0x68)}},
      {"X", "\x1b[21;3~", {NoChar(0x71)}},
      {"X", "\x1b[23;3~", {NoChar(0x8B)}},
      {"X", "\x1b[24;3~", {NoChar(0x8C)}},
      {"X", "\x1b[1;6P", {NoChar(0x5E)}},
      {"X", "\x1b[1;7P", {NoChar(0x68)}},
      {"X", "\x1bO2P", {NoChar(0x54)}},
      {"X", "\x1bO1;5Q", {NoChar(0x5F)}},
      // xterm-like terminals: the keypad in application mode
      {"X", "\x1bOp", {{'0', 0x52}}},
      {"X", "\x1bOt", {{'4', 0x4B}}},
      {"X", "\x1bOy", {{'9', 0x49}}},
      {"X", "\x1bOn", {{'.', 0x53}}},
      {"X", "\x1bOM", {kEnter}},
      {"X", "\x1bOk", {{'+', 0x4E}}},
      {"X", "\x1bOm", {{'-', 0x4A}}},
      {"X", "\x1bOj", {{'*', 0x37}}},
      {"X", "\x1bOo", {{'/', 0x35}}},
      {"X", "\x1bO3~", {{'.', 0x53}}},  // VTE's keypad '.' in application mode
      // tmux
      {"T", "\x1b[1~", {Grey(0x47)}},
      {"T", "\x1b[4~", {Grey(0x4F)}},
      {"T", "\x1b\x1b[A", {NoChar(0x98)}},
      // Linux console
      {"L", "\x1b[[A", {NoChar(0x3B)}},
      {"L", "\x1b[[B", {NoChar(0x3C)}},
      {"L", "\x1b[[C", {NoChar(0x3D)}},
      {"L", "\x1b[[D", {NoChar(0x3E)}},
      {"L", "\x1b[[E", {NoChar(0x3F)}},
      {"L", "\x1b[G", {NoChar(0x4C)}},
      {"L", "\x1b[25~", {NoChar(0x56)}},
      {"L", "\x1b[26~", {NoChar(0x57)}},
      {"L", "\x1b[28~", {NoChar(0x58)}},
      {"L", "\x1b[29~", {NoChar(0x59)}},
      {"L", "\x1b[31~", {NoChar(0x5A)}},
      {"L", "\x1b[34~", {NoChar(0x5D)}},
      {"L", "\x1bOl", {{'+', 0x4E}}},
      {"L", "\x1b[P", {}},
      // rxvt
      {"R", "\x1b[7~", {Grey(0x47)}},
      {"R", "\x1b[8~", {Grey(0x4F)}},
      {"R", "\x1b[7$", {Grey(0x47)}},
      {"R", "\x1b[7^", {Grey(0x77)}},
      {"R", "\x1b[8@", {Grey(0x75)}},
      {"R", "\x1b[3$", {Grey(0x53)}},
      {"R", "\x1b[3^", {Grey(0x93)}},
      {"R", "\x1b[5^", {Grey(0x84)}},
      {"R", "\x1b[6@", {Grey(0x76)}},
      {"R", "\x1b[2^", {Grey(0x92)}},
      {"R", "\x1b[a", {Grey(0x48)}},
      {"R", "\x1b[d", {Grey(0x4B)}},
      {"R", "\x1bOa", {Grey(0x8D)}},
      {"R", "\x1bOb", {Grey(0x91)}},
      {"R", "\x1bOc", {Grey(0x74)}},
      {"R", "\x1bOd", {Grey(0x73)}},
      {"R", "\x1bOu", {NoChar(0x4C)}},
      {"R", "\x1b[11~", {NoChar(0x3B)}},
      {"R", "\x1b[14~", {NoChar(0x3E)}},
      {"R", "\x1b[11^", {NoChar(0x5E)}},
      {"R", "\x1b[23$", {NoChar(0x87)}},
      {"R", "\x1b[24^", {NoChar(0x8A)}},
      {"R", "\x1b[23@", {NoChar(0x89)}},
      {"R", "\x1b[34^", {NoChar(0x5E + 9)}},
      {"R", "\x1b\x1b[11~", {NoChar(0x68)}},
      {"R", "\x1b\x1b[5~", {NoChar(0x99)}},
      // Consumed without a keystroke
      {"other", "\x1b[M !!", {}},
      {"other", "\x1b[M\xFF\xFF\xFF", {}},
      {"other", "\x1b[<0;10;5M", {}},
      {"other", "\x1b[<64;100;25m", {}},
      {"other", "\x1b[32;10;5M", {}},
      {"other", "\x1b[I\x1b[O", {}},
      {"other", "\x1b[200~hi\x1b[201~", {{'h', 0x23}, {'i', 0x17}}},
      {"other", "\x1b[99~", {}},
      {"other", "\x1b[?1;2c", {}},
      {"other", "\x1b[>1;5A", {}},
      {"other", "\x1b[57399u", {}},
      {"other", "\x1b[1;2;3A", {}},
      {"other", "\x1b[1 q", {}},
      {"other", "\x1b[1\x01", {{0x01, 0x1E}}},
      {"other", "\x1b[1;5\x1b[A", {Grey(0x48)}},
      {"other", "\x1b[12", {}},
      {"other", "\x1b[M!", {}},
      // kitty and modifyOtherKeys forms
      {"other", "\x1b[97;5u", {{0x01, 0x1E}}},
      {"other", "\x1b[105;6u", {{0x09, 0x17}}},
      {"other", "\x1b[9;2u", {NoChar(0x0F)}},
      {"other", "\x1b[32;5u", {NoChar(0x03)}},
      {"other", "\x1b[97;3u", {NoChar(0x1E)}},
      {"other", "\x1b[97;2u", {{'A', 0x1E}}},
      {"other", "\x1b[13;2u", {kEnter}},
      {"other", "\x1b[27;3;9~", {NoChar(0xA5)}},
      {"other", "\x1b[27;5;109~", {{0x0D, 0x32}}},
      {"other", "\x1b[27u", {kEscape}},
      {"other", "\x1b[97:65;2u", {{'A', 0x1E}}},
  };
  return rows;
}

TEST(DecoderTest, TableOfSequencesWholeAndSplit) {
  for (const Row& row : Rows()) {
    const std::string trace = std::string(row.family) + ": " + Printable(row.bytes);
    EXPECT_EQ(Show(Decode(row.bytes)), Show(row.keys)) << trace;
    EXPECT_EQ(Show(Decode(row.bytes, 1)), Show(row.keys)) << trace << " (byte by byte)";
    EXPECT_EQ(Show(Decode(row.bytes, 2)), Show(row.keys)) << trace << " (pairs)";
  }
}

TEST(DecoderTest, SequencesInARowNeedNoEnd) {
  // Only the last key may wait for the end of input: every complete key
  // comes out as soon as its last byte is in.
  std::string all;
  std::vector<Keystroke> expected;
  for (const Row& row : Rows()) {
    const std::string& b = row.bytes;
    if (b.empty() || b.back() == '\x1b' || b == "\x1b[" || b == "\x1bO" || b == "\x1b[12" ||
        b == "\x1b[M!" || b.find("\x1b\x1b") != std::string::npos || b.back() == '\r') {
      continue;  // these wait for what comes next
    }
    all += b;
    expected.insert(expected.end(), row.keys.begin(), row.keys.end());
  }
  KeyDecoder decoder;
  std::vector<Keystroke> keys;
  Keystroke key;
  for (const char c : all) {
    const auto byte = static_cast<uint8_t>(c);
    ASSERT_EQ(decoder.Push(&byte, 1), 1u);
    while (decoder.Next(key)) {
      keys.push_back(key);
    }
  }
  EXPECT_EQ(Show(keys), Show(expected));
}

TEST(DecoderTest, StepReportsItsThreeOutcomes) {
  const struct {
    std::string bytes;
    bool at_end;
    DecodeOutcome outcome;
    uint8_t length;
  } rows[] = {
      {"\x1b", false, DecodeOutcome::Incomplete, 0},
      {"\x1b", true, DecodeOutcome::Key, 1},
      {"\x1b[", false, DecodeOutcome::Incomplete, 0},
      {"\x1b[1;", false, DecodeOutcome::Incomplete, 0},
      {"\x1b[1;", true, DecodeOutcome::Drop, 4},
      {"\x1b[A", false, DecodeOutcome::Key, 3},
      {"\x1b[Axyz", false, DecodeOutcome::Key, 3},
      {"\x1b[99~x", false, DecodeOutcome::Drop, 5},
      {"\x1b[I", false, DecodeOutcome::Drop, 3},
      {"\x1b[M", false, DecodeOutcome::Incomplete, 0},
      {"\x1b[M abc", false, DecodeOutcome::Drop, 6},
      {"\x1bxy", false, DecodeOutcome::Key, 2},
      {"\r\n", false, DecodeOutcome::Key, 2},
      {"\r", false, DecodeOutcome::Key, 1},
      {"a", false, DecodeOutcome::Key, 1},
  };
  for (const auto& row : rows) {
    const DecodeStep step = DecodeKeyBytes(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                           row.bytes.size(), row.at_end);
    EXPECT_EQ(step.outcome, row.outcome) << Printable(row.bytes) << " at_end=" << row.at_end;
    EXPECT_EQ(step.length, row.length) << Printable(row.bytes) << " at_end=" << row.at_end;
  }
}

TEST(DecoderTest, OverlongSequenceIsDroppedAtTheBound) {
  std::string bytes = "\x1b[";
  bytes += std::string(100, '1');
  bytes += "A";
  KeyDecoder decoder;
  Keystroke key;
  size_t keys = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    ASSERT_EQ(decoder.Push(&byte, 1), 1u) << "the decoder filled up";
    while (decoder.Next(key)) {
      ++keys;
    }
    EXPECT_LE(KeyDecoder::kCapacity - decoder.FreeSpace(), kMaxSequenceLength);
  }
  while (decoder.NextForced(key)) {
    ++keys;
  }
  EXPECT_FALSE(decoder.HasPending());
  // What follows the dropped part are plain digits and a letter.
  EXPECT_EQ(keys, bytes.size() - kMaxSequenceLength);
}

TEST(DecoderTest, RandomBytesNeverStallAndNeverGiveTheBreak) {
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    // Biased towards ESC, [ , O, digits and ; so that sequences start often.
    const char alphabet[] = "\x1b\x1b\x1b[[O;;0123456789~$^@ABCDHFMPuZ<?\r\n\x7f\x80\xff";
    std::string bytes;
    const size_t size = random() % 200;
    for (size_t i = 0; i < size; ++i) {
      bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % (sizeof alphabet - 1)];
    }
    KeyDecoder decoder;
    Keystroke key;
    size_t keys = 0;
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t piece = std::min<size_t>(1 + random() % 8, bytes.size() - at);
      const size_t taken = decoder.Push(reinterpret_cast<const uint8_t*>(bytes.data()) + at, piece);
      ASSERT_GT(taken, 0u) << "round " << round << ": the decoder filled up";
      at += taken;
      while (decoder.Next(key)) {
        ++keys;
        EXPECT_FALSE(key.character == 0 && key.scan_code == 0) << "round " << round;
      }
      EXPECT_LE(KeyDecoder::kCapacity - decoder.FreeSpace(), kMaxSequenceLength + 1)
          << "round " << round;
    }
    while (decoder.NextForced(key)) {
      ++keys;
      EXPECT_FALSE(key.character == 0 && key.scan_code == 0) << "round " << round;
    }
    EXPECT_FALSE(decoder.HasPending()) << "round " << round;
    EXPECT_LE(keys, bytes.size()) << "round " << round;
  }
}

TEST(DecoderTest, CrThenLfInSeparatePushesIsOneEnter) {
  KeyDecoder decoder;
  Keystroke key;
  const uint8_t cr = '\r';
  const uint8_t lf = '\n';
  decoder.Push(&cr, 1);
  ASSERT_TRUE(decoder.Next(key)) << "a CR must not wait for a LF";
  EXPECT_EQ(key, kEnter);
  EXPECT_TRUE(decoder.HasPending());
  decoder.Push(&lf, 1);
  EXPECT_FALSE(decoder.Next(key));
  EXPECT_FALSE(decoder.HasPending());

  // Once the wait ran out, a later LF is an Enter of its own.
  decoder.Push(&cr, 1);
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_FALSE(decoder.NextForced(key));
  EXPECT_FALSE(decoder.HasPending());
  decoder.Push(&lf, 1);
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key, kEnter);
}

}  // namespace
}  // namespace zorvik
