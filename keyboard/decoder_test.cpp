// Tests of the terminal key decoder: bytes pushed in, keystrokes and reports
// pulled out. The expected pairs are the PC keyboard's, written out here.
#include "keyboard/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "keyboard/internal/decoder_step.h"
#include "keyboard/pc_keys.h"
#include "keyboard/testing/keystroke_printer.h"
#include "tests/support/printable.h"

namespace zorvik {
namespace {

// One thing the decoder hands out: a keystroke or a report.
struct Item {
  constexpr Item(Keystroke k) : kind(InputKind::Key), key(k) {}
  constexpr Item(uint8_t character, uint8_t scan) : kind(InputKind::Key), key{character, scan} {}
  constexpr Item(TerminalReport r) : kind(InputKind::Report), report(r) {}
  constexpr Item(StopKey s) : kind(InputKind::Report), report(TerminalReport::Stop), stop(s) {}
  explicit Item(const DecodedInput& input)
      : kind(input.kind), key(input.key), report(input.report), stop(input.stop) {}

  InputKind kind;
  Keystroke key{};
  TerminalReport report{};
  StopKey stop{};
};

bool operator==(const Item& a, const Item& b) {
  return a.kind == b.kind &&
         (a.kind == InputKind::Key ? a.key == b.key : a.report == b.report && a.stop == b.stop);
}

const char* ReportName(const Item& item) {
  switch (item.report) {
    case TerminalReport::None:
      return "None";
    case TerminalReport::KeyProtocolFlags:
      return "KeyProtocolFlags";
    case TerminalReport::DeviceAttributes:
      return "DeviceAttributes";
    case TerminalReport::Stop:
      return item.stop == StopKey::Break     ? "Stop (the break)"
             : item.stop == StopKey::Suspend ? "Stop (the suspend)"
             : item.stop == StopKey::Quit    ? "Stop (the quit)"
                                             : "Stop";
  }
  return "?";
}

void PrintTo(const Item& item, std::ostream* out) {
  if (item.kind == InputKind::Key) {
    PrintTo(item.key, out);
  } else {
    *out << "report " << ReportName(item);
  }
}

using Items = std::vector<Item>;

// What one step found, as its caller tells it.
enum class Outcome : uint8_t { Key, Report, Drop, Incomplete };

Outcome OutcomeOf(const DecodeStep& step) {
  switch (step.input.kind) {
    case InputKind::Key:
      return Outcome::Key;
    case InputKind::Report:
      return Outcome::Report;
    case InputKind::None:
      break;
  }
  return step.Incomplete() ? Outcome::Incomplete : Outcome::Drop;
}

void Collect(KeyDecoder& decoder, bool forced, Items& items) {
  while (const DecodedInput input = forced ? decoder.NextForced() : decoder.Next()) {
    items.emplace_back(input);
    EXPECT_FALSE(input.kind == InputKind::Key && input.key == (Keystroke{0, 0}))
        << "the break pair";
  }
}

// Pushes the bytes in pieces whose sizes come from piece_size (no more than
// there is room for), taking what is complete after each push, then ends
// the input.
template <typename PieceSize>
Items DecodeInPieces(const std::string& bytes, PieceSize piece_size, bool protocol_on) {
  KeyDecoder decoder;
  decoder.SetKeyProtocolOn(protocol_on);
  Items items;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t at = 0; at < bytes.size();) {
    const size_t count = std::min({piece_size(), bytes.size() - at, decoder.FreeSpace()});
    EXPECT_GT(count, 0u) << "the decoder filled up";
    EXPECT_EQ(decoder.Push(data + at, count), count);
    at += count;
    Collect(decoder, false, items);
  }
  Collect(decoder, true, items);
  EXPECT_FALSE(decoder.HasPending());
  return items;
}

// piece 0: as much as fits each time.
Items Decode(const std::string& bytes, size_t piece = 0, bool protocol_on = false) {
  return DecodeInPieces(
      bytes, [&] { return piece == 0 ? bytes.size() : piece; }, protocol_on);
}

Items DecodeRandomSplits(const std::string& bytes, unsigned seed, bool protocol_on = false) {
  std::mt19937 random(seed);
  return DecodeInPieces(
      bytes, [&] { return size_t{1} + random() % 7; }, protocol_on);
}

struct Row {
  const char* family;
  std::string bytes;
  Items items;
  // The bytes mean this only when nothing follows (a lone ESC, a prefix, an
  // open string): left out where rows are run together.
  bool needs_end = false;
  // Read from a terminal the program turned the kitty protocol on in.
  bool protocol_on = false;
};

constexpr Keystroke kEnter{0x0D, 0x1C};
// The keypad's Enter and '/' as the PC's enhanced read gives them.
constexpr Keystroke kKeypadEnter{0x0D, 0xE0};
constexpr Keystroke kKeypadSlash{'/', 0xE0};
constexpr Keystroke kEscape{0x1B, 0x01};
constexpr Keystroke kOne{'1', 0x02};
constexpr Keystroke kTwo{'2', 0x03};

Keystroke Grey(uint8_t scan) { return {0xE0, scan}; }
Keystroke NoChar(uint8_t scan) { return {0x00, scan}; }

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// A device attributes answer longer than the decoder holds.
const std::string kLongAttributes = "\x1b[?65;1;2;4;6;9;15;16;17;18;21;22;28;29;42;52c";

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Single bytes
      {"byte", "a", {{'a', 0x1E}}},
      {"byte", "Z", {{'Z', 0x2C}}},
      {"byte", "1", {kOne}},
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
      {"byte", "\x9C", {{0x9C, 0x00}}},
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
      {"escape", "\x1b", {kEscape}, true},
      {"escape", "\x1b\x1b", {kEscape, kEscape}, true},
      {"escape", "\x1b\xE9", {kEscape, {0xE9, 0x00}}},
      {"escape", "\x1b\x1bx", {kEscape, NoChar(0x2D)}},
      {"alt", "\x1bx", {NoChar(0x2D)}},
      {"alt", "\x1b\x61", {NoChar(0x1E)}},
      {"alt", "\x1b\x31", {NoChar(0x78)}},
      {"alt", "\x1b\x39", {NoChar(0x80)}},
      {"alt", "\x1b\x30", {NoChar(0x81)}},
      {"alt", "\x1b-", {NoChar(0x82)}},
      {"alt", "\x1b=", {NoChar(0x83)}},
      {"alt", "\x1b;", {NoChar(0x27)}},
      {"alt", "\x1b\x7F", {NoChar(0x0E)}},
      {"alt", "\x1b\r", {NoChar(0x1C)}},
      {"alt", "\x1b\t", {NoChar(0x0F)}},
      {"alt", "\x1b\x01", {}},
      {"alt", "\x1b[", {NoChar(0x1A)}, true},
      {"alt", "\x1bO", {NoChar(0x18)}, true},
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
      {"X", "\x1b[1;3E", {}},   // Alt-keypad centre: the PC gives nothing
      {"R", "\x1b\x1b[E", {}},  // ... nor in the ESC-prefix form (mlterm, rxvt)
      {"R", "\x1b\x1b[1;3Ez", {{'z', 0x2C}}},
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
      // xterm-like terminals and GNU screen: the keypad in application mode
      {"X", "\x1bOp", {{'0', 0x52}}},
      {"X", "\x1bOq", {{'1', 0x4F}}},
      {"X", "\x1bOr", {{'2', 0x50}}},
      {"X", "\x1bOs", {{'3', 0x51}}},
      {"X", "\x1bOt", {{'4', 0x4B}}},
      {"S", "\x1bOu", {{'5', 0x4C}}},
      {"X", "\x1bOv", {{'6', 0x4D}}},
      {"X", "\x1bOw", {{'7', 0x47}}},
      {"X", "\x1bOx", {{'8', 0x48}}},
      {"X", "\x1bOy", {{'9', 0x49}}},
      {"X", "\x1bOn", {{'.', 0x53}}},
      {"X", "\x1bOM", {kKeypadEnter}},
      {"X", "\x1bOk", {{'+', 0x4E}}},
      {"X", "\x1bOm", {{'-', 0x4A}}},
      {"X", "\x1bOj", {{'*', 0x37}}},
      {"X", "\x1bOo", {kKeypadSlash}},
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
      {"L", "\x1b[P", {Grey(0x53)}},  // Pause, the same bytes as st's Delete
      // terminology: modified F1-F4 as CSI O, the modifier, an SS3 final
      {"terminology", "\x1b[O3P", {NoChar(0x68)}},
      {"terminology", "\x1b[O3Q", {NoChar(0x69)}},
      {"terminology", "\x1b[O3R", {NoChar(0x6A)}},
      {"terminology", "\x1b[O3S", {NoChar(0x6B)}},
      {"terminology", "\x1b[O2P", {NoChar(0x54)}},
      {"terminology", "\x1b[O5S", {NoChar(0x61)}},
      {"terminology", "\x1b[O3P\x1b[O3S", {NoChar(0x68), NoChar(0x6B)}},
      {"terminology", "\x1b[O3x", {}},  // no key of terminology's
      // A focus-out report still ends at its O, also before digits typed
      {"other", "\x1b[Ox", {{'x', 0x2D}}},
      {"other", "\x1b[O12", {{'1', 0x02}, {'2', 0x03}}, true},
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
      {"R", "\x1b[11~", {NoChar(0x3B)}},
      {"R", "\x1b[14~", {NoChar(0x3E)}},
      {"R", "\x1b[11^", {NoChar(0x5E)}},
      {"R", "\x1b[23$", {NoChar(0x87)}},
      {"R", "\x1b[24^", {NoChar(0x8A)}},
      {"R", "\x1b[23@", {NoChar(0x89)}},
      {"R", "\x1b[34^", {NoChar(0x5E + 9)}},
      {"R", "\x1b\x1b[11~", {NoChar(0x68)}},
      {"R", "\x1b\x1b[5~", {NoChar(0x99)}},
      // st: editing keys as sequences that are output commands elsewhere
      {"st", "\x1b[P", {Grey(0x53)}},   // Delete
      {"st", "\x1b[4h", {Grey(0x52)}},  // Insert
      {"st", "\x1b[4l", {Grey(0x52)}},  // Shift-Insert
      {"st", "\x1b[L", {Grey(0x92)}},   // Ctrl-Insert
      {"st", "\x1b[2K", {Grey(0x53)}},  // Shift-Delete
      {"st", "\x1b[J", {Grey(0x75)}},   // Ctrl-End
      {"st", "\x1b[K", {Grey(0x4F)}},   // Shift-End
      {"st", "\x1b[2J", {Grey(0x47)}},  // Shift-Home
      {"st", "\x1b\x1b[P", {NoChar(0xA3)}},
      {"st", "\x1b\x1b[4h", {NoChar(0xA2)}},
      {"st", "\x1b\x1b[J", {NoChar(0x9F)}},
      {"st", "\x1b[P\x1b[4h\x1b[P", {Grey(0x53), Grey(0x52), Grey(0x53)}},
      {"st", "\x1b[1P", {}},  // other parameters are no key of st's
      {"st", "\x1b[3J", {}},
      {"st", "\x1b[2h", {}},
      // st: a bare CSI M is Ctrl-Delete, never an X10 mouse report
      {"st", "\x1b[M", {Grey(0x93)}},
      {"st", "\x1b[M !!", {Grey(0x93), {' ', 0x39}, {'!', 0x02}, {'!', 0x02}}},
      {"st", "\x1b[M\xFF\xFF\xFF", {Grey(0x93), {0xFF, 0}, {0xFF, 0}, {0xFF, 0}}},
      {"st", "1\x1b[M\r2\r", {kOne, Grey(0x93), kEnter, kTwo, kEnter}},
      {"st", "\x1b[M5\x1b[5;5~", {Grey(0x93), {'5', 0x06}, Grey(0x84)}},
      {"st", "\x1b\x1b[M", {NoChar(0xA3)}},
      // Mouse reports, focus, paste markers: consumed
      {"mouse", "\x1b[<0;10;5M", {}},
      {"mouse", "\x1b[<64;100;25m", {}},
      {"mouse", "\x1b[<0;10;5;7;8;9;10;11;12M", {}},
      {"mouse", "\x1b[<" + Repeat("1;", 20) + "1M", {}},
      {"mouse", "\x1b[32;10;5M", {}},
      {"other", "\x1b[I\x1b[O", {}},
      {"other", "\x1b[200~hi\x1b[201~", {{'h', 0x23}, {'i', 0x17}}},
      // Unknown and malformed sequences: consumed, and nothing sticks
      {"other", "\x1b[99~", {}},
      {"other", "\x1b[>1;5A", {}},
      {"other", "\x1b[>1;4000;15c", {}},
      {"other", "\x1b[1;2;3A", {}},
      {"other", "\x1b[1 q", {}},
      {"other", "\x1b[1!2A", {}},    // a parameter after an intermediate
      {"other", "\x1b[1?5A", {}},    // a marker out of place
      {"other", "\x1b[?1;2$y", {}},  // a mode report
      // $ after more than one number is an intermediate, not rxvt's final:
      // the mode report goes whole, the key after it stays
      {"other", "\x1b[12;2$yz", {{'z', 0x2C}}},
      {"other", "\x1b[12;2$", {}, true},
      {"other", "\x1b[1;2$~", {}},
      {"R", "\x1b[3$z", {Grey(0x53), {'z', 0x2C}}},
      {"other", "\x1b[1\x01", {{0x01, 0x1E}}},
      {"other", "\x1b[1;5\x1b[A", {Grey(0x48)}},
      {"other", "\x1b[1;5\x18", {}},  // CAN aborts
      {"other", "\x1b[1;5\x1A", {}},  // SUB aborts
      {"other", "\x1b[\x18", {}},
      {"other", "\x1bO\x18", {}},
      {"other", "\x1b[1;5\r", {kEnter}},
      {"other", "\x1b[1;5\x7F", {{0x08, 0x0E}}},
      {"other", "\x1b[65633u", {}},  // no 'a' from a number past 16 bits
      {"other", "\x1b[12", {}, true},
      // Sequences longer than the decoder holds, consumed to their end
      {"long", "\x1b[" + std::string(40, '1') + "~", {}},
      {"long", "\x1b[" + Repeat("1;", 30) + "5A", {}},
      {"long", "\x1bO" + std::string(40, '2') + "P", {}},
      {"long", "\x1b[?" + std::string(40, '1') + "h", {}},
      {"long", "\x1b[?" + std::string(40, '1') + "$y", {}},
      // one number and $: an rxvt key too long to mean one, ended there
      {"long", "\x1b[" + std::string(40, '1') + "$z", {{'z', 0x2C}}},
      {"long", "\x1b[" + std::string(40, '1') + "$", {}},
      {"long", "\x1b[" + std::string(40, '1') + ";2$yz", {{'z', 0x2C}}},
      {"long", "\x1b[" + Repeat("1;", 20) + "$yz", {{'z', 0x2C}}},
      {"long", "\x1b[" + std::string(40, '1') + "\x18", {}},
      {"long", "\x1b[" + std::string(40, '1') + "\x1b[A", {Grey(0x48)}},
      {"long", "\x1b[" + std::string(40, '1') + "\r", {kEnter}},
      {"long", "\x1b\x1b[" + std::string(40, '1') + "~", {kEscape}},
      {"long", kLongAttributes, {TerminalReport::DeviceAttributes}},
      {"long", "\x1b[?" + std::string(40, '0') + "u", {TerminalReport::KeyProtocolFlags}},
      {"long", "\x1b[" + std::string(40, '1'), {}, true},
      // Replies
      {"reply", "\x1b[?64;1;2;6;9;15;18;21;22c", {TerminalReport::DeviceAttributes}},
      {"reply", "\x1b[?62;c", {TerminalReport::DeviceAttributes}},
      {"reply", "\x1b[?1;2c", {TerminalReport::DeviceAttributes}},
      {"reply", "\x1b[?0u", {TerminalReport::KeyProtocolFlags}},
      {"reply", "\x1b[?1u", {TerminalReport::KeyProtocolFlags}},
      {"reply",
       "\x1b[?0u\x1b[?62;c",
       {TerminalReport::KeyProtocolFlags, TerminalReport::DeviceAttributes}},
      {"reply", "\x1b\x1b[?62;c", {kEscape, TerminalReport::DeviceAttributes}},
      // Strings
      {"string", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
      {"string", "\x1b]11;rgb:ffff/ffff/ffff\x07", {}},
      {"string", "\x1b]l\xC3\xA9t\xC3\xA9\x1b\\", {}},
      {"string", "\x1bP1$r0m\x1b\\", {}},
      {"string", "\x1bP>|kitty(0.26.5)\x1b\\", {}},
      {"string", "\x1b_Gi=1;OK\x1b\\", {}},
      {"string", "\x1b]52;c;" + std::string(300, 'Q') + "\x07", {}},
      {"string", "\x1b]\x07", {}},
      {"string", "\x1b]\x1b\\", {}},
      {"string",
       "\x1b]11;rgb\x18"
       "5",
       {{'5', 0x06}}},
      {"string",
       "\x1b]11;rgb\x1A"
       "5",
       {{'5', 0x06}}},
      {"string", "\x1b]11;rgb\x1b[A", {Grey(0x48)}},
      {"string", "\x1bP1$r\x1bx", {NoChar(0x2D)}},
      {"string", "\x1b]11;rgb\r", {kEnter}},
      {"string", "\x1b]11;rgb\x7F", {{0x08, 0x0E}}},
      {"string", "\x1b]11;rgb\x1b", {kEscape}, true},
      {"string", "\x1b]11;rgb", {}, true},
      {"string", "\x1b\x1b]11;rgb\x07", {kEscape}},
      // Alone, the string introducers are Alt keys
      {"alt", "\x1b]", {NoChar(0x1B)}, true},
      {"alt", "\x1bP", {NoChar(0x19)}, true},
      {"alt", "\x1b_", {NoChar(0x82)}, true},
      // ESC X and ESC ^ open no string: no reply has them, and they are Alt keys
      {"alt", "\x1bX", {NoChar(0x2D)}},
      {"alt", "\x1b^", {NoChar(0x7D)}},
      {"alt", "\x1bXff\x1b[A", {NoChar(0x2D), {'f', 0x21}, {'f', 0x21}, Grey(0x48)}},
      {"alt", "\x1b^1\x1b\\", {NoChar(0x7D), kOne, NoChar(0x2B)}},
      {"alt", "\x1bX\x1bX", {NoChar(0x2D), NoChar(0x2D)}},
      // kitty's protocol: Escape and text keys with modifiers
      {"kitty", "\x1b[27u", {kEscape}},
      {"kitty", "\x1b[27;129u", {kEscape}},  // with Num Lock on
      {"kitty", "\x1b[27;65u", {kEscape}},   // with Caps Lock on
      {"kitty", "\x1b[97;5u", {{0x01, 0x1E}}},
      {"kitty", "\x1b[97;69u", {{0x01, 0x1E}}},
      {"kitty", "\x1b[120;5u", {{0x18, 0x2D}}},
      {"kitty", "\x1b[105;6u", {{0x09, 0x17}}},
      {"kitty", "\x1b[109;5u", {{0x0D, 0x32}}},  // Ctrl-M, not Enter
      {"kitty", "\x1b[106;5u", {{0x0A, 0x24}}},  // Ctrl-J, not Enter
      {"kitty", "\x1b[120;3u", {NoChar(0x2D)}},
      {"kitty", "\x1b[120;131u", {NoChar(0x2D)}},
      {"kitty", "\x1b[120;4u", {NoChar(0x2D)}},   // Shift-Alt
      {"kitty", "\x1b[120;7u", {NoChar(0x2D)}},   // Ctrl-Alt: Alt wins
      {"kitty", "\x1b[120;33u", {NoChar(0x2D)}},  // kitty's Meta counts as Alt
      {"kitty", "\x1b[49;3u", {NoChar(0x78)}},
      {"kitty", "\x1b[48;7u", {NoChar(0x81)}},
      {"kitty", "\x1b[45;3u", {NoChar(0x82)}},
      {"kitty", "\x1b[61;3u", {NoChar(0x83)}},
      {"kitty", "\x1b[9;2u", {NoChar(0x0F)}},
      {"kitty", "\x1b[9;3u", {NoChar(0xA5)}},
      {"kitty", "\x1b[32;5u", {NoChar(0x03)}},
      {"kitty", "\x1b[97;3u", {NoChar(0x1E)}},
      {"kitty", "\x1b[97;2u", {{'A', 0x1E}}},
      {"kitty", "\x1b[13;2u", {kEnter}},
      {"kitty", "\x1b[97:65;2u", {{'A', 0x1E}}},
      {"kitty", "\x1b[97::97;5u", {{0x01, 0x1E}}},
      {"kitty", "\x1b[97;2;65u", {{'A', 0x1E}}},
      {"kitty", "\x1b[97;5:1u", {{0x01, 0x1E}}},  // a press
      {"kitty", "\x1b[97;5:2u", {{0x01, 0x1E}}},  // a repeat
      {"kitty", "\x1b[97;5:3u", {}},              // a release
      {"kitty", "\x1b[1;1:3A", {}},
      {"kitty", "\x1b[3;1:3~", {}},
      {"kitty", "\x1b[233;5u", {}},  // a character from 80h
      // kitty's protocol: the grey block and function keys in their legacy forms
      {"kitty", "\x1b[3~", {Grey(0x53)}},
      {"kitty", "\x1b[D", {Grey(0x4B)}},
      {"kitty", "\x1b[?1u\x1b[P", {TerminalReport::KeyProtocolFlags, NoChar(0x3B)}},
      {"kitty", "\x1b[Q", {NoChar(0x3C)}},
      {"kitty", "\x1b[13~", {NoChar(0x3D)}},
      {"kitty", "\x1b[S", {NoChar(0x3E)}},
      {"kitty", "\x1b[15~", {NoChar(0x3F)}},
      {"kitty", "\x1b[13;5~", {NoChar(0x60)}},
      {"kitty", "\x1b[1;3S", {NoChar(0x6B)}},
      // kitty's protocol: the keypad centre (KP_BEGIN) in its three forms
      {"kitty", "\x1b[E", {NoChar(0x4C)}},
      {"kitty", "\x1b[57427~", {NoChar(0x4C)}},
      {"kitty", "\x1b[57427;5~", {NoChar(0x8F)}},
      {"kitty", "\x1b[57427u", {NoChar(0x4C)}},
      // kitty's protocol: other functional keys give nothing
      {"kitty", "\x1b[57376u", {}},    // F13
      {"kitty", "\x1b[57358u", {}},    // Caps Lock
      {"kitty", "\x1b[57441;2u", {}},  // left Shift
      {"kitty", "\x1b[57428u", {}},    // media play
      {"kitty", "\x1b[57363;5u", {}},  // Menu
      // kitty's protocol: the keys that stand for signals
      {"kitty", "\x1b[99;5u", {StopKey::Break}, false, true},
      {"kitty", "\x1b[99;6u", {StopKey::Break}, false, true},
      {"kitty", "\x1b[99;69u", {StopKey::Break}, false, true},
      {"kitty", "\x1b[99;133u", {StopKey::Break}, false, true},
      {"kitty", "\x1b[99;197u", {StopKey::Break}, false, true},
      {"kitty", "\x1b[99;5:2u", {StopKey::Break}, false, true},
      {"kitty", "\x1b[99;5:3u", {}, false, true},
      {"kitty", "\x1b[99;7u", {NoChar(0x2E)}},  // Ctrl-Alt-C is Alt-C
      {"kitty", "\x1b[99;3u", {NoChar(0x2E)}},
      {"kitty", "\x1b[122;5u", {StopKey::Suspend}, false, true},
      {"kitty", "\x1b[122;69u", {StopKey::Suspend}, false, true},
      {"kitty", "\x1b[92;5u", {StopKey::Quit}, false, true},
      {"kitty", "\x1b[92;133u", {StopKey::Quit}, false, true},
      {"kitty", "\x1b[120;5u\x1b[99;5u", {{0x18, 0x2D}, StopKey::Break}, false, true},
      // modifyOtherKeys
      {"xterm", "\x1b[27;3;9~", {NoChar(0xA5)}},
      {"xterm", "\x1b[27;5;109~", {{0x0D, 0x32}}},
      {"xterm", "\x1b[27;5;99~", {StopKey::Break}, false, true},
      {"xterm", "\x1b[27;5;57399~", {{'0', 0x52}}},
      {"xterm", "\x1b[27;5;57414~", {kKeypadEnter}},
      {"xterm", "\x1b[27;5;106~", {{0x0A, 0x24}}},
  };
  return rows;
}

// Checks one row's bytes whole, byte by byte, in random splits, and between
// typed digits, so that a sequence leaking into text shows.
void CheckRow(const std::string& trace, const std::string& bytes, const Items& want, bool needs_end,
              unsigned seed, bool protocol_on = false) {
  EXPECT_EQ(Decode(bytes, 0, protocol_on), want) << trace;
  EXPECT_EQ(Decode(bytes, 1, protocol_on), want) << trace << " (byte by byte)";
  for (unsigned split = 0; split < 3; ++split) {
    EXPECT_EQ(DecodeRandomSplits(bytes, seed * 3 + split, protocol_on), want)
        << trace << " (split " << split << ")";
  }
  if (needs_end) {
    return;
  }
  Items between = {kOne};
  between.insert(between.end(), want.begin(), want.end());
  between.emplace_back(kTwo);
  const std::string typed = "1" + bytes + "2";
  EXPECT_EQ(Decode(typed, 0, protocol_on), between) << trace << " (between digits)";
  EXPECT_EQ(Decode(typed, 1, protocol_on), between) << trace << " (between digits, byte by byte)";
  EXPECT_EQ(DecodeRandomSplits(typed, seed, protocol_on), between)
      << trace << " (between digits, split)";
}

TEST(DecoderTest, TableOfSequencesWholeSplitAndBetweenDigits) {
  unsigned seed = 0;
  for (const Row& row : Rows()) {
    CheckRow(std::string(row.family) + ": " + Printable(row.bytes), row.bytes, row.items,
             row.needs_end, ++seed, row.protocol_on);
  }
}

// Only a terminal the program turned the kitty protocol on in sends Ctrl-C,
// Ctrl-Z and Ctrl-\ as sequences instead of raising their signals; from
// anywhere else (a pipe) those sequences are the keys the bytes are.
TEST(DecoderTest, SignalKeysAreKeysWhereTheProtocolIsOff) {
  const Keystroke kCtrlC{0x03, 0x2E};
  const struct {
    std::string bytes;
    Items off;
  } rows[] = {
      {"\x1b[99;5u", {kCtrlC}},
      {"\x1b[99;6u", {kCtrlC}},
      {"\x1b[67;5u", {kCtrlC}},
      {"\x1b[27;5;99~", {kCtrlC}},
      {"\x1b[122;5u", {{0x1A, 0x2C}}},
      {"\x1b[92;5u", {{0x1C, 0x2B}}},
      {"a\x1b[92;5ub", {{'a', 0x1E}, {0x1C, 0x2B}, {'b', 0x30}}},
  };
  unsigned seed = 5000;
  for (const auto& row : rows) {
    CheckRow("protocol off: " + Printable(row.bytes), row.bytes, row.off, false, ++seed);
  }
  // Turned on and off between pushes, as the terminal layer does.
  KeyDecoder decoder;
  const std::string ctrl_c = "\x1b[99;5u";
  const auto* bytes = reinterpret_cast<const uint8_t*>(ctrl_c.data());
  for (const bool on : {false, true, false}) {
    decoder.SetKeyProtocolOn(on);
    decoder.Push(bytes, ctrl_c.size());
    const DecodedInput input = decoder.Next();
    EXPECT_EQ(input.kind, on ? InputKind::Report : InputKind::Key);
    EXPECT_EQ(Item(input), on ? Item(StopKey::Break) : Item(kCtrlC));
  }
}

// The kitty protocol's keypad numbers with each key's PC keystrokes: plain
// (and with Shift), with Ctrl, with Alt.
constexpr Keystroke kNothing = kNoKeystroke;

struct KeypadRow {
  unsigned code;
  const char* name;
  Keystroke plain, ctrl, alt;
};

constexpr KeypadRow kKeypad[] = {
    // Num Lock on: what the key is labelled, whatever the modifiers, but
    // nothing with Alt for the keypad's digits and '.' (as below)
    {57399, "KP_0", {'0', 0x52}, {'0', 0x52}, kNothing},
    {57400, "KP_1", {'1', 0x4F}, {'1', 0x4F}, kNothing},
    {57401, "KP_2", {'2', 0x50}, {'2', 0x50}, kNothing},
    {57402, "KP_3", {'3', 0x51}, {'3', 0x51}, kNothing},
    {57403, "KP_4", {'4', 0x4B}, {'4', 0x4B}, kNothing},
    {57404, "KP_5", {'5', 0x4C}, {'5', 0x4C}, kNothing},
    {57405, "KP_6", {'6', 0x4D}, {'6', 0x4D}, kNothing},
    {57406, "KP_7", {'7', 0x47}, {'7', 0x47}, kNothing},
    {57407, "KP_8", {'8', 0x48}, {'8', 0x48}, kNothing},
    {57408, "KP_9", {'9', 0x49}, {'9', 0x49}, kNothing},
    {57409, "KP_DECIMAL", {'.', 0x53}, {'.', 0x53}, kNothing},
    {57410, "KP_DIVIDE", kKeypadSlash, kKeypadSlash, kKeypadSlash},
    {57411, "KP_MULTIPLY", {'*', 0x37}, {'*', 0x37}, {'*', 0x37}},
    {57412, "KP_SUBTRACT", {'-', 0x4A}, {'-', 0x4A}, {'-', 0x4A}},
    {57413, "KP_ADD", {'+', 0x4E}, {'+', 0x4E}, {'+', 0x4E}},
    {57414, "KP_ENTER", kKeypadEnter, kKeypadEnter, kKeypadEnter},
    {57415, "KP_EQUAL", {'=', 0x0D}, {'=', 0x0D}, {'=', 0x0D}},
    {57416, "KP_SEPARATOR", {',', 0x53}, {',', 0x53}, kNothing},
    // Num Lock off: the PC keypad's cursor keys, nothing with Alt (the PC's
    // Alt with the keypad enters a character, which needs Alt's release)
    {57417, "KP_LEFT", {0, 0x4B}, {0, 0x73}, kNothing},
    {57418, "KP_RIGHT", {0, 0x4D}, {0, 0x74}, kNothing},
    {57419, "KP_UP", {0, 0x48}, {0, 0x8D}, kNothing},
    {57420, "KP_DOWN", {0, 0x50}, {0, 0x91}, kNothing},
    {57421, "KP_PAGE_UP", {0, 0x49}, {0, 0x84}, kNothing},
    {57422, "KP_PAGE_DOWN", {0, 0x51}, {0, 0x76}, kNothing},
    {57423, "KP_HOME", {0, 0x47}, {0, 0x77}, kNothing},
    {57424, "KP_END", {0, 0x4F}, {0, 0x75}, kNothing},
    {57425, "KP_INSERT", {0, 0x52}, {0, 0x92}, kNothing},
    {57426, "KP_DELETE", {0, 0x53}, {0, 0x93}, kNothing},
    {57427, "KP_BEGIN", {0, 0x4C}, {0, 0x8F}, kNothing},
};

TEST(DecoderTest, KittyKeypadWithEveryModifier) {
  // The modifier parameter 1 + bits: Shift 1, Alt 2, Ctrl 4, Caps Lock 64,
  // Num Lock 128. Alt wins over Ctrl, Ctrl over Shift; the locks count for
  // nothing.
  const struct {
    const char* field;  // what follows the code, up to u
    char form;          // 'p' plain, 'c' Ctrl, 'a' Alt
  } modifiers[] = {
      {"", 'p'},     {";1", 'p'},   {";2", 'p'}, {";65", 'p'}, {";129", 'p'}, {";193", 'p'},
      {";2:1", 'p'}, {";1:2", 'p'}, {";5", 'c'}, {";6", 'c'},  {";133", 'c'}, {";69", 'c'},
      {";3", 'a'},   {";4", 'a'},   {";7", 'a'}, {";8", 'a'},  {";131", 'a'}, {";9", 'a'},
  };
  unsigned seed = 1000;
  for (const KeypadRow& key : kKeypad) {
    for (const auto& m : modifiers) {
      const std::string bytes = "\x1b[" + std::to_string(key.code) + m.field + "u";
      const Keystroke want = m.form == 'p' ? key.plain : m.form == 'c' ? key.ctrl : key.alt;
      CheckRow(std::string(key.name) + ": " + Printable(bytes), bytes,
               want == kNothing ? Items{} : Items{want}, false, ++seed);
    }
    // A release gives nothing.
    const std::string release = "\x1b[" + std::to_string(key.code) + ";1:3u";
    CheckRow(std::string(key.name) + " released", release, {}, false, ++seed);
  }
}

TEST(DecoderTest, CtrlLettersInTheCsiUFormsAreControlCodesOnTheirKeys) {
  // The oracle is the letter typed on its own: Ctrl keeps its scan code and
  // gives the control code, so that no Ctrl-letter is Enter (0Dh/1Ch).
  unsigned seed = 2000;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    if (letter == 'c' || letter == 'z') {
      continue;  // the signal keys, reports of their own
    }
    const Items typed = Decode(std::string(1, letter));
    ASSERT_EQ(typed.size(), 1u);
    const Keystroke want{static_cast<uint8_t>(letter & 0x1F), typed[0].key.scan_code};
    const std::string code = std::to_string(static_cast<int>(letter));
    const std::string upper = std::to_string(static_cast<int>(letter - 0x20));
    std::string with_shifted = code;  // kitty's code:shifted-code field
    with_shifted += ":";
    with_shifted += upper;
    for (const std::string& bytes :
         {"\x1b[" + code + ";5u", "\x1b[" + code + ";6u", "\x1b[" + upper + ";5u",
          "\x1b[" + with_shifted + ";6u", "\x1b[" + code + ";133u", "\x1b[27;5;" + code + "~",
          "\x1b[27;6;" + code + "~"}) {
      CheckRow(std::string("Ctrl-") + letter + ": " + Printable(bytes), bytes, {want}, false,
               ++seed);
    }
  }
}

TEST(DecoderTest, BareCsiPIsDeleteUntilTheTerminalSpeaksTheKittyProtocol) {
  const Keystroke kDelete = Grey(0x53);
  const Keystroke kF1 = NoChar(0x3B);
  const std::string long_flags = "\x1b[?" + std::string(40, '0') + "u";
  const struct {
    const char* what;
    std::string bytes;
    Items items;
  } rows[] = {
      {"the flags switch what follows them, not what came before",
       "\x1b[P\x1b[?0u\x1b[P\x1b[P",
       {kDelete, TerminalReport::KeyProtocolFlags, kF1, kF1}},
      {"the other forms of F1 and the Alt form",
       "\x1b[?1u\x1bOP\x1b[1;2P\x1b\x1b[P\x1b[P",
       {TerminalReport::KeyProtocolFlags, kF1, NoChar(0x54), NoChar(0x68), kF1}},
      {"a reply longer than the decoder holds",
       long_flags + "\x1b[P",
       {TerminalReport::KeyProtocolFlags, kF1}},
      {"behind an Escape", "\x1b\x1b[?0u\x1b[P", {kEscape, TerminalReport::KeyProtocolFlags, kF1}},
      {"device attributes switch nothing",
       "\x1b[?62;c\x1b[P",
       {TerminalReport::DeviceAttributes, kDelete}},
      {"nor does a mode report ending in u", "\x1b[?1$u\x1b[P", {kDelete}},
      {"st's other keys stay what they are",
       "\x1b[?0u\x1b[4h\x1b[M\x1b[Q\x1b[S",
       {TerminalReport::KeyProtocolFlags, Grey(0x52), Grey(0x93), NoChar(0x3C), NoChar(0x3E)}},
  };
  unsigned seed = 3000;
  for (const auto& row : rows) {
    CheckRow(row.what, row.bytes, row.items, false, ++seed);
  }

  // The encoding changes when the report is handed out, not when its bytes
  // come in.
  KeyDecoder decoder;
  const std::string flags = "\x1b[?0u";
  decoder.Push(reinterpret_cast<const uint8_t*>(flags.data()), flags.size());
  EXPECT_EQ(EncodingOf(decoder), KeyEncoding::Legacy);
  const DecodedInput report = decoder.Next();
  EXPECT_EQ(report.kind, InputKind::Report);
  EXPECT_EQ(EncodingOf(decoder), KeyEncoding::KittyProtocol);
  EXPECT_FALSE(decoder.NextForced());
  EXPECT_EQ(EncodingOf(decoder), KeyEncoding::KittyProtocol) << "for good";

  // The step itself keeps nothing: the caller says the encoding each time.
  const std::string csi_p = "\x1b[P";
  const auto* bytes = reinterpret_cast<const uint8_t*>(csi_p.data());
  for (const KeyEncoding encoding :
       {KeyEncoding::Legacy, KeyEncoding::KittyProtocol, KeyEncoding::Legacy}) {
    const DecodeStep step = DecodeKeyBytes(bytes, csi_p.size(), false, {encoding});
    EXPECT_EQ(OutcomeOf(step), Outcome::Key);
    EXPECT_EQ(step.length, 3u);
    EXPECT_EQ(step.input.key, encoding == KeyEncoding::Legacy ? kDelete : kF1);
  }
}

// xterm's encoding (and tmux's) has Meta at bit 8, which counts as Alt;
// the kitty protocol has Super there and Hyper at 16, neither a PC key, and
// Meta at 32; the lock bits are no modifiers in either.
TEST(DecoderTest, ModifierBitsOfEachEncoding) {
  const Keystroke kUp = Grey(0x48);
  const Keystroke kAltUp = NoChar(0x98);
  const struct {
    std::string bytes;
    Keystroke legacy;
    Keystroke kitty;
  } rows[] = {
      {"\x1b[1;9A", kAltUp, kUp},                  // Meta or Super
      {"\x1b[99;9u", NoChar(0x2E), {'c', 0x2E}},   // Meta-C or Super-C
      {"\x1b[15;9~", NoChar(0x6C), NoChar(0x3F)},  // F5
      {"\x1b[1;13A", kAltUp, Grey(0x8D)},          // Ctrl with Meta or Super
      {"\x1b[1;17A", kUp, kUp},                    // Hyper
      {"\x1b[1;33A", kAltUp, kAltUp},              // kitty's Meta
      {"\x1b[99;33u", NoChar(0x2E), NoChar(0x2E)},
      {"\x1b[1;65A", kUp, kUp},                         // Caps Lock
      {"\x1b[1;129A", kUp, kUp},                        // Num Lock
      {"\x1b[1;195A", kAltUp, kAltUp},                  // Alt with both locks
      {"\x1b[57417;129u", NoChar(0x4B), NoChar(0x4B)},  // keypad Left, Num Lock bit
  };
  for (const auto& row : rows) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.bytes.data());
    for (const KeyEncoding encoding : {KeyEncoding::Legacy, KeyEncoding::KittyProtocol}) {
      const DecodeStep step = DecodeKeyBytes(bytes, row.bytes.size(), false, {encoding});
      EXPECT_EQ(OutcomeOf(step), Outcome::Key) << Printable(row.bytes);
      EXPECT_EQ(step.input.key, encoding == KeyEncoding::Legacy ? row.legacy : row.kitty)
          << Printable(row.bytes)
          << (encoding == KeyEncoding::Legacy ? " in xterm's encoding" : " under the protocol");
    }
  }
}

TEST(DecoderTest, SequencesInARowNeedNoEnd) {
  // Only the last key may wait for the end of input: every complete key or
  // report comes out as soon as its last byte is in. The rows with the kitty
  // protocol's flags go last: what follows them is read in that encoding.
  std::vector<Row> rows = Rows();
  std::stable_partition(rows.begin(), rows.end(), [](const Row& row) {
    return std::find(row.items.begin(), row.items.end(), Item(TerminalReport::KeyProtocolFlags)) ==
           row.items.end();
  });
  std::string all;
  Items expected;
  for (const Row& row : rows) {
    if (row.needs_end || row.protocol_on || row.bytes.back() == '\r') {
      continue;  // these wait for what comes next
    }
    all += row.bytes;
    expected.insert(expected.end(), row.items.begin(), row.items.end());
  }
  KeyDecoder decoder;
  Items items;
  for (const char c : all) {
    const auto byte = static_cast<uint8_t>(c);
    ASSERT_EQ(decoder.Push(&byte, 1), 1u);
    Collect(decoder, false, items);
  }
  EXPECT_EQ(items, expected);
}

TEST(DecoderTest, StepReportsItsOutcomes) {
  const struct {
    std::string bytes;
    bool at_end;
    Outcome outcome;
    uint8_t length;
    Skip skip = Skip::None;
    DecodeMode mode = {};
  } rows[] = {
      {"\x1b", false, Outcome::Incomplete, 0},
      {"\x1b", true, Outcome::Key, 1},
      {"\x1b[", false, Outcome::Incomplete, 0},
      {"\x1b[1;", false, Outcome::Incomplete, 0},
      {"\x1b[1;", true, Outcome::Drop, 4},
      {"\x1b[A", false, Outcome::Key, 3},
      {"\x1b[Axyz", false, Outcome::Key, 3},
      {"\x1b[99~x", false, Outcome::Drop, 5},
      {"\x1b[I", false, Outcome::Drop, 3},
      {"\x1b[M", false, Outcome::Key, 3},
      {"\x1b[M abc", false, Outcome::Key, 3},
      {"\x1b[1;5\x18x", false, Outcome::Drop, 6},
      {"\x1b[1;5\x1b[A", false, Outcome::Drop, 5},
      {"\x1b[?62;cx", false, Outcome::Report, 7},
      {"\x1b[?0u", true, Outcome::Report, 5},
      {"\x1b[99;5ux", false, Outcome::Key, 7},
      {"\x1b[99;5ux", false, Outcome::Report, 7, Skip::None, {KeyEncoding::KittyProtocol, true}},
      {"\x1b[" + std::string(40, '1') + "~", false, Outcome::Drop, uint8_t{kMaxSequenceLength},
       Skip::NumberSequence},
      {"\x1b[" + Repeat("1;", 20) + "~", false, Outcome::Drop, uint8_t{kMaxSequenceLength},
       Skip::Sequence},
      {"\x1b[?" + std::string(40, '1') + "c", false, Outcome::Drop, uint8_t{kMaxSequenceLength},
       Skip::ReplySequence},
      {"\x1b[" + std::string(kMaxSequenceLength - 2, '1'), false, Outcome::Drop,
       uint8_t{kMaxSequenceLength}, Skip::NumberSequence},
      {"\x1b[" + std::string(kMaxSequenceLength - 3, '1'), false, Outcome::Incomplete, 0},
      {"\x1b]", false, Outcome::Incomplete, 0},
      {"\x1b]", true, Outcome::Key, 2},
      {"\x1b]1", false, Outcome::Drop, 2, Skip::String},
      {"\x1bP\x1b", true, Outcome::Drop, 2, Skip::String},
      {"\x1bxy", false, Outcome::Key, 2},
      {"\x1bX1", false, Outcome::Key, 2},
      {"\x1b^1", false, Outcome::Key, 2},
      {"\x1b_1", false, Outcome::Drop, 2, Skip::String},
      {"\x1b[2J", false, Outcome::Key, 4},
      {"\r\n", false, Outcome::Key, 2},
      {"\r", false, Outcome::Key, 1},
      {"a", false, Outcome::Key, 1},
  };
  for (const auto& row : rows) {
    const DecodeStep step = DecodeKeyBytes(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                           row.bytes.size(), row.at_end, row.mode);
    const std::string trace = Printable(row.bytes) + " at_end=" + (row.at_end ? "1" : "0");
    EXPECT_EQ(OutcomeOf(step), row.outcome) << trace;
    EXPECT_EQ(step.length, row.length) << trace;
    EXPECT_EQ(step.skip, row.skip) << trace;
  }
}

std::string Text(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(DecoderTest, LastBytesAreThoseOfEachKeyOrReport) {
  const std::string dropped = "\x1b[I\x1b]11;rgb:0/0/0\x07";
  const std::vector<std::string> pieces = {"1",          "\x1b[A",     "\x1b\x1b[A",  "\r",
                                           "\x1b[?62;c", "\x1b[99;5u", "\x1b[57426u", "\xE9"};
  std::string all;
  for (const std::string& piece : pieces) {
    all += piece + dropped;
  }
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.LastBytes().empty());
  std::vector<std::string> seen;
  for (const char c : all) {
    const auto byte = static_cast<uint8_t>(c);
    ASSERT_EQ(decoder.Push(&byte, 1), 1u);
    while (decoder.Next()) {
      seen.push_back(Text(decoder.LastBytes()));
      EXPECT_EQ(LastLengthOf(decoder), seen.back().size());
    }
  }
  EXPECT_EQ(seen, pieces);
  EXPECT_EQ(Text(decoder.LastBytes()), "\xE9") << "drops must leave the last bytes alone";

  const std::string crlf = "\r\n";
  decoder.Push(reinterpret_cast<const uint8_t*>(crlf.data()), crlf.size());
  ASSERT_TRUE(decoder.Next());
  EXPECT_EQ(Text(decoder.LastBytes()), crlf);

  // A report longer than the decoder holds keeps its start and its length.
  KeyDecoder long_reply;
  size_t reports = 0;
  for (const char c : kLongAttributes) {
    const auto byte = static_cast<uint8_t>(c);
    ASSERT_EQ(long_reply.Push(&byte, 1), 1u);
    while (const DecodedInput input = long_reply.Next()) {
      EXPECT_EQ(input.kind, InputKind::Report);
      ++reports;
    }
  }
  ASSERT_GT(kLongAttributes.size(), KeyDecoder::kLastBytesCapacity);
  EXPECT_EQ(reports, 1u);
  EXPECT_EQ(Text(long_reply.LastBytes()),
            kLongAttributes.substr(0, KeyDecoder::kLastBytesCapacity));
  EXPECT_EQ(LastLengthOf(long_reply), kLongAttributes.size());
}

TEST(DecoderTest, StringsAndLongSequencesOutlastTheWait) {
  // A time-out in the middle of a reply does not let its rest through as
  // typed keys, and a skipped reply leaves nothing for the timer to decide.
  for (const std::string& start :
       {std::string("\x1b]11;rgb:"), "\x1b[?" + std::string(kMaxSequenceLength, '1') + ";"}) {
    SCOPED_TRACE(Printable(start));
    KeyDecoder decoder;
    decoder.Push(reinterpret_cast<const uint8_t*>(start.data()), start.size());
    EXPECT_FALSE(decoder.Next());
    EXPECT_FALSE(decoder.HasPending()) << "nothing buffered: no short wait needed";
    EXPECT_FALSE(decoder.NextForced());
    const std::string rest = "0000;1c5";
    decoder.Push(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    Items items;
    Collect(decoder, true, items);
    const bool string = start[1] == ']';
    const Items want = string ? Items{} : Items{TerminalReport::DeviceAttributes, {'5', 0x06}};
    EXPECT_EQ(items, want) << "a string swallows up to a control, a sequence up to its final";
  }

  // An ESC that may begin ST makes the decoder wait; once the wait runs
  // out it is the Escape key.
  KeyDecoder decoder;
  const std::string bytes = "\x1bP1$r0m\x1b";
  decoder.Push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_FALSE(decoder.Next());
  EXPECT_TRUE(decoder.HasPending());
  const DecodedInput escape = decoder.NextForced();
  EXPECT_EQ(escape.kind, InputKind::Key);
  EXPECT_EQ(escape.key, kEscape);
  EXPECT_FALSE(decoder.HasPending());
}

TEST(DecoderTest, RandomBytesNeverStallAndNeverGiveTheBreak) {
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    // Biased towards ESC, [ , O, digits and ; so that sequences start often.
    const char alphabet[] =
        "\x1b\x1b\x1b[[O;;0123456789~$^@ABCDHFMPuZ<?]P_\\\x07\x18\r\n\x7f\x80\xff";
    std::string bytes;
    const size_t size = random() % 200;
    for (size_t i = 0; i < size; ++i) {
      bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % (sizeof alphabet - 1)];
    }
    KeyDecoder decoder;
    size_t items = 0;
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t piece = std::min<size_t>(1 + random() % 8, bytes.size() - at);
      const size_t taken = decoder.Push(reinterpret_cast<const uint8_t*>(bytes.data()) + at, piece);
      ASSERT_GT(taken, 0u) << "round " << round << ": the decoder filled up";
      at += taken;
      while (const DecodedInput input = decoder.Next()) {
        ++items;
        EXPECT_FALSE(input.kind == InputKind::Key && input.key == (Keystroke{0, 0}))
            << "round " << round;
      }
      EXPECT_LE(KeyDecoder::kCapacity - decoder.FreeSpace(), kMaxSequenceLength + 1)
          << "round " << round;
    }
    while (const DecodedInput input = decoder.NextForced()) {
      ++items;
      EXPECT_FALSE(input.kind == InputKind::Key && input.key == (Keystroke{0, 0}))
          << "round " << round;
    }
    EXPECT_FALSE(decoder.HasPending()) << "round " << round;
    EXPECT_LE(items, bytes.size()) << "round " << round;
  }
}

TEST(DecoderTest, CrThenLfInSeparatePushesIsOneEnter) {
  KeyDecoder decoder;
  const uint8_t cr = '\r';
  const uint8_t lf = '\n';
  decoder.Push(&cr, 1);
  DecodedInput input = decoder.Next();
  ASSERT_TRUE(input) << "a CR must not wait for a LF";
  EXPECT_EQ(input.key, kEnter);
  EXPECT_TRUE(decoder.HasPending());
  decoder.Push(&lf, 1);
  EXPECT_FALSE(decoder.Next());
  EXPECT_FALSE(decoder.HasPending());

  // Once the wait ran out, a later LF is an Enter of its own.
  decoder.Push(&cr, 1);
  ASSERT_TRUE(decoder.Next());
  EXPECT_FALSE(decoder.NextForced());
  EXPECT_FALSE(decoder.HasPending());
  decoder.Push(&lf, 1);
  input = decoder.Next();
  ASSERT_TRUE(input);
  EXPECT_EQ(input.key, kEnter);
}

}  // namespace
}  // namespace zorvik
