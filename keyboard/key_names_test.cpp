// Tests of the key names: the tables against the reader's translation table
// and against every keystroke the terminal decoder can deliver.
#include "keyboard/key_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keyboard/decoder.h"
#include "keyboard/internal/decoder_step.h"
#include "keyboard/testing/keystroke_printer.h"
#include "tests/support/printable.h"

namespace zorvik {
namespace {

// Checks KeyName from four sides: fixed rows with the expected text, the scan codes the reader
// translates, the whole space of 65536 pairs for uniqueness, and the keystrokes the decoder makes
// of generated terminal input. The last feeds the byte strings of DecoderInputs to DecodeKeyBytes
// one at a time and names the keys that come out. The tests share no state and may run in any
// order; Name and IsNamedKey turn a pair into what they compare.
std::string Name(Keystroke key) { return std::string(KeyName(key).View()); }

// A name from the tables, not one of the forms for pairs they do not know.
bool IsNamedKey(Keystroke key) {
  // rfind with position 0 can match only at the start, so this is a prefix test. "Unknown 12/34"
  // and "Byte E9h" fail it, while "Break" and "Character 41h" pass, although no key of the table
  // gives those pairs.
  const std::string name = Name(key);
  return name.rfind("Unknown ", 0) != 0 && name.rfind("Byte ", 0) != 0;
}

TEST(KeyNames, NamesOfEachFamily) {
  const struct {
    Keystroke key;
    const char* name;
  } rows[] = {
      {{'a', 0x1E}, "a"},
      {{'A', 0x1E}, "A"},
      {{'#', 0x04}, "#"},
      {{'~', 0x29}, "~"},
      {{' ', 0x39}, "Space"},
      {{0x01, 0x1E}, "Ctrl-A"},
      {{0x1A, 0x2C}, "Ctrl-Z"},
      {{0x08, 0x0E}, "Backspace"},
      {{0x08, 0x23}, "Ctrl-H"},
      {{0x09, 0x0F}, "Tab"},
      {{0x0D, 0x1C}, "Enter"},
      {{0x1B, 0x01}, "Escape"},
      {{0x1B, 0x1A}, "Ctrl-["},
      {{0x00, 0x03}, "Ctrl-@"},
      {{0x00, 0x00}, "Break"},
      {{0x00, 0x3F}, "F5"},
      {{0x00, 0x86}, "F12"},
      {{0x00, 0x56}, "Shift-F3"},
      {{0x00, 0x62}, "Ctrl-F5"},
      {{0x00, 0x8C}, "Alt-F12"},
      {{0x00, 0x0F}, "Shift-Tab"},
      {{0x00, 0x2D}, "Alt-X"},
      {{0x00, 0x81}, "Alt-0"},
      {{0x00, 0x82}, "Alt-minus"},
      {{0x00, 0x83}, "Alt-equals"},
      {{0x00, 0x27}, "Alt-;"},
      {{0xE0, 0x4B}, "Grey Left"},
      {{0xE0, 0x73}, "Ctrl-Grey Left"},
      {{0xE0, 0x53}, "Grey Delete"},
      {{0x00, 0x4B}, "Keypad Left (4)"},
      {{0x00, 0x4C}, "Keypad Centre (5)"},
      {{0x00, 0x53}, "Keypad Delete (.)"},
      {{0x00, 0x73}, "Ctrl-Keypad Left (4)"},
      {{0x00, 0x9B}, "Alt-Left"},
      {{0x00, 0x9C}, "Unknown 00/9C"},
      {{0x41, 0x00}, "Character 41h"},
      {{0x01, 0x00}, "Character 01h"},
      {{' ', 0x39}, "Space"},
      {{0x00, 0x39}, "Unknown 00/39"},
      {{'\\', 0x56}, "102nd key \\"},
      {{'|', 0x56}, "102nd key |"},
      {{0x00, 0xA3}, "Alt-Delete"},
      {{'5', 0x4C}, "Keypad 5"},
      {{'5', 0x06}, "5"},
      {{'*', 0x37}, "Keypad *"},
      {{'*', 0x09}, "*"},
      {{'/', 0xE0}, "Keypad /"},
      {{0x0D, 0xE0}, "Keypad Enter"},
      {{0xC3, 0x00}, "Byte C3h"},
      {{0xE0, 0x00}, "Byte E0h"},
      {{0xFF, 0xFF}, "Unknown FF/FF"},
      {{0x00, 0x02}, "Unknown 00/02"},
      // Keys no terminal sends, named as a key source that sees the keys
      // themselves gives them
      {{0x00, 0x01}, "Alt-Escape"},
      {{0x00, 0x94}, "Ctrl-Tab"},
      {{0x00, 0x96}, "Ctrl-Keypad *"},
      {{0x0A, 0xE0}, "Ctrl-Keypad Enter"},
      {{0x00, 0xA6}, "Alt-Keypad Enter"},
      {{0x00, 0x72}, "Ctrl-PrtSc"},
      {{',', 0x53}, "Keypad ,"},
      {{'a', 0x10}, "Unknown 61/10"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Name(row.key), row.name) << ::testing::PrintToString(row.key);
  }
}

TEST(KeyNames, EveryTranslatedScanCodeHasAName) {
  int translated = 0;
  // Scan code 0 takes part as well: with character 0 it is the break, which ReadKeyCode translates
  // to FEh, so its entry is not zero.
  for (int scan = 0; scan < 256; ++scan) {
    if (ScanCodeTable[scan] == 0) {
      continue;
    }
    ++translated;
    const Keystroke key{0, static_cast<uint8_t>(scan)};
    // 9Ch, between Alt-Left and Alt-Right, comes from no key: the PC's Alt
    // with the keypad centre enters a digit.
    EXPECT_EQ(IsNamedKey(key), scan != 0x9C)
        << ::testing::PrintToString(key) << " is " << Name(key);
  }
  // Ties the loop to the size of the translation table; with a table of zeros the loop would skip
  // everything and check nothing.
  EXPECT_EQ(translated, 122);
}

TEST(KeyNames, NoTwoPairsShareAName) {
  std::map<std::string, Keystroke> seen;
  for (int character = 0; character < 256; ++character) {
    for (int scan = 0; scan < 256; ++scan) {
      const Keystroke key{static_cast<uint8_t>(character), static_cast<uint8_t>(scan)};
      const std::string name = Name(key);
      ASSERT_FALSE(name.empty()) << ::testing::PrintToString(key);
      // Append silently drops what does not fit, so a cut name would be exactly 32 characters long
      // and fail here too.
      ASSERT_LE(name.size(), 27u) << name << ": longer than an 80-column line leaves room for";
      for (const char c : name) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << ::testing::PrintToString(key);
      }
      // emplace keeps the pair already stored under a name, so on a clash the message can show
      // both holders.
      const auto [where, added] = seen.emplace(name, key);
      ASSERT_TRUE(added) << name << " names both " << ::testing::PrintToString(where->second)
                         << " and " << ::testing::PrintToString(key);
    }
  }
}

// Joins the parts from left to right with +=. Numbers must go through std::to_string first: an int
// would be appended as the one character with that code.
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string text;
  ((text += parts), ...);
  return text;
}

// Byte strings for every form the decoder reads a key from.
std::vector<std::string> DecoderInputs() {
  std::vector<std::string> inputs;
  const auto add = [&inputs](const std::string& bytes) { inputs.push_back(bytes); };
  for (int b = 0; b < 256; ++b) {
    add(std::string(1, static_cast<char>(b)));
    add("\x1b" + std::string(1, static_cast<char>(b)));
  }
  add("\r\n");
  // Held without the leading ESC, so that the last loop can put one or two in front.
  std::vector<std::string> sequences;
  for (const char final : std::string("ABCDEFGHPQRSZMabcd")) {
    sequences.push_back(std::string("[") + final);
    sequences.push_back(std::string("O") + final);
    sequences.push_back(std::string("[[") + final);
    // The parameter is the modifier bits plus 1, so 1 to 16 covers every combination of the low
    // four bits: 1 is no modifier, 5 is bit 4 alone, 16 is all four.
    for (int m = 1; m <= 16; ++m) {
      sequences.push_back("[1;" + std::to_string(m) + final);
      sequences.push_back("O" + std::to_string(m) + final);
      sequences.push_back("O1;" + std::to_string(m) + final);
    }
  }
  for (const char final : std::string("pqrstuvwxynjklmoM")) {
    sequences.push_back(std::string("O") + final);
  }
  // Added singly because the loops build their ~ forms with [ and not with O.
  sequences.push_back("O3~");
  std::vector<int> numbers;
  for (int n = 0; n <= 40; ++n) {
    numbers.push_back(n);
  }
  numbers.push_back(57427);
  for (const int n : numbers) {
    const std::string number = std::to_string(n);
    for (const char final : std::string("~$^@")) {
      sequences.push_back("[" + number + final);
    }
    for (int m = 1; m <= 16; ++m) {
      sequences.push_back("[" + number + ";" + std::to_string(m) + "~");
    }
  }
  // Characters, and the kitty protocol's keypad codes.
  for (int c = 0; c <= 57427; c = c == 0x7F ? 57399 : c + 1) {
    // The codes run from 0 to 127, then jump to the 29 keypad codes 57399 to 57427. That makes 157
    // codes with 49 sequences each, 7693 in all.
    const std::string code = std::to_string(c);
    sequences.push_back(Cat("[", code, "u"));
    for (int m = 1; m <= 16; ++m) {
      const std::string mods = std::to_string(m);
      sequences.push_back(Cat("[", code, ";", mods, "u"));
      // Event type 2 is a repeat, which still delivers a key; a release would deliver none.
      sequences.push_back(Cat("[", code, ";", mods, ":2u"));
      sequences.push_back(Cat("[27;", mods, ";", code, "~"));
    }
  }
  for (const std::string& sequence : sequences) {
    add("\x1b" + sequence);
    add("\x1b\x1b" + sequence);  // with Alt, as rxvt and tmux send it
  }
  return inputs;
}

TEST(KeyNames, EveryKeystrokeTheDecoderDeliversHasAName) {
  int keys = 0;
  for (const std::string& input : DecoderInputs()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    // With at_end set no input is left incomplete, so a lone ESC comes out as Escape. The default
    // mode is Legacy with the protocol off, so ESC [ P is read here as the grey Delete, not F1.
    // Only the first step is taken, so bytes left after it go unchecked.
    const DecodeStep step = DecodeKeyBytes(bytes, input.size(), true);
    if (step.input.kind != InputKind::Key) {
      continue;
    }
    ++keys;
    // A byte of 80h or above with scan code 0 is rightly named "Byte ..", so what fails here is a
    // name starting with "Unknown".
    EXPECT_TRUE(IsNamedKey(step.input.key) ||
                (step.input.key.character >= 0x80 && step.input.key.scan_code == 0))
        << Printable(input) << " gives " << ::testing::PrintToString(step.input.key) << ", named "
        << Name(step.input.key);
  }
  // Inputs that give no key are skipped above, so without this floor a decoder that delivered
  // nothing would pass.
  EXPECT_GT(keys, 3000) << "the inputs must reach the decoder's keys";
}

}  // namespace
}  // namespace zorvik
