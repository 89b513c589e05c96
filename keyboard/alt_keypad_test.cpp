// Tests of the Alt-keypad character entry: typed sequences of keys against
// what letting go of Alt delivers.
#include "keyboard/alt_keypad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard/pc_keys.h"
#include "keyboard/testing/keystroke_printer.h"

namespace zorvik {
namespace {

// One step: a key going down with the modifiers held, or Alt let go.
struct Step {
  uint8_t make = 0;  // 0: Alt let go
  uint8_t prefix = kPrefixNone;
  PcKeyState state{.alt = true};
};

constexpr PcKeyState kAlt{.alt = true};
constexpr PcKeyState kAltNumLock{.alt = true, .num_lock = true};
constexpr PcKeyState kAltShift{.shift = true, .alt = true};
constexpr PcKeyState kCtrlAlt{.ctrl = true, .alt = true};
constexpr PcKeyState kNone{};
constexpr Step kLetGo{};

// The keypad's digit keys by digit.
constexpr uint8_t kPad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
constexpr uint8_t kLeftAlt = 0x38;

Step Pad(int digit, PcKeyState state = kAlt) { return {kPad[digit], kPrefixNone, state}; }

struct Case {
  std::string name;
  std::vector<Step> steps;
  // Whether each key going down was taken, then what the last release gave.
  std::vector<bool> taken;
  Keystroke delivered;
};

TEST(AltKeypadEntry, DeliversTheCharacterTypedOnAltsRelease) {
  const std::vector<Case> cases = {
      {"Alt 1 3 0", {Pad(1), Pad(3), Pad(0), kLetGo}, {true, true, true}, {0x82, 0}},
      {"Alt 6 5", {Pad(6), Pad(5), kLetGo}, {true, true}, {0x41, 0}},
      {"one byte: Alt 3 2 1", {Pad(3), Pad(2), Pad(1), kLetGo}, {true, true, true}, {0x41, 0}},
      {"Alt 2 5 5", {Pad(2), Pad(5), Pad(5), kLetGo}, {true, true, true}, {0xFF, 0}},
      {"value 0: Alt 2 5 6", {Pad(2), Pad(5), Pad(6), kLetGo}, {true, true, true}, kNoKeystroke},
      {"value 0: Alt 0", {Pad(0), kLetGo}, {true}, kNoKeystroke},
      {"leading zeros: Alt 0 0 6 5",
       {Pad(0), Pad(0), Pad(6), Pad(5), kLetGo},
       {true, true, true, true},
       {0x41, 0}},
      {"Num Lock on", {Pad(9, kAltNumLock), Pad(7, kAltNumLock), kLetGo}, {true, true}, {'a', 0}},
      {"with Shift", {Pad(4, kAltShift), Pad(8, kAltShift), kLetGo}, {true, true}, {'0', 0}},
      {"Alt alone", {kLetGo}, {}, kNoKeystroke},
      {"the keypad centre is 5", {Pad(5), Pad(3), kLetGo}, {true, true}, {0x35, 0}},
      // Another key ends the entry; the key itself is read as usual.
      {"a letter ends it", {Pad(6), {0x1E}, Pad(5), kLetGo}, {true, false, true}, {0x05, 0}},
      {"the grey Home is no digit",
       {Pad(6), {0x47, kPrefixE0}, kLetGo},
       {true, false},
       kNoKeystroke},
      {"the keypad '.' is no digit", {Pad(6), {0x53}, kLetGo}, {true, false}, kNoKeystroke},
      {"the top row's digits are no keypad",
       {{0x07}, {0x06}, kLetGo},
       {false, false},
       kNoKeystroke},
      {"with Ctrl held: no entry",
       {Pad(6, kCtrlAlt), Pad(5, kCtrlAlt), kLetGo},
       {false, false},
       kNoKeystroke},
      {"a digit without Alt ends it", {Pad(6), Pad(5, kNone), kLetGo}, {true, false}, kNoKeystroke},
      // Modifiers and locks change nothing; Alt going down starts anew.
      {"Shift and Num Lock between digits",
       {Pad(6), {0x2A}, {0x45}, Pad(5), kLetGo},
       {true, false, false, true},
       {0x41, 0}},
      {"Alt again starts anew",
       {Pad(6), {kLeftAlt}, Pad(6), Pad(5), kLetGo},
       {true, false, true, true},
       {0x41, 0}},
      {"each release ends the entry",
       {Pad(6), Pad(5), kLetGo, Pad(6), kLetGo},
       {true, true, true},
       {0x06, 0}},
  };
  for (const Case& c : cases) {
    AltKeypadEntry entry;
    std::vector<bool> taken;
    Keystroke delivered = kNoKeystroke;
    for (const Step& step : c.steps) {
      if (step.make == 0) {
        delivered = entry.AltReleased();
        continue;
      }
      const PcKey* key = FindPcKey(step.make, step.prefix);
      ASSERT_NE(key, nullptr) << c.name;
      taken.push_back(entry.KeyDown(*key, step.state, /*repeat=*/false));
    }
    EXPECT_EQ(taken, c.taken) << c.name;
    EXPECT_EQ(delivered, c.delivered) << c.name;
  }
}

TEST(AltKeypadEntry, ResetDropsTheEntry) {
  AltKeypadEntry entry;
  ASSERT_TRUE(entry.KeyDown(*FindPcKey(kPad[6]), kAlt, /*repeat=*/false));
  entry.Reset();
  EXPECT_EQ(entry.AltReleased(), kNoKeystroke);
}

// Every digit key of the keypad, and no other key of the table, is a digit.
TEST(AltKeypadEntry, DigitsAreTheKeypadsDigitKeys) {
  for (const PcKey& key : kPcKeys) {
    int expected = -1;
    for (int d = 0; d < 10; ++d) {
      if (key.make_code == kPad[d] && key.prefix == kPrefixNone) {
        expected = d;
      }
    }
    EXPECT_EQ(AltKeypadEntry::DigitOf(key), expected) << key.name;
  }
}

}  // namespace
}  // namespace zorvik
