// For the Windows suite: every row of the expected PC pairs
// (tests/support/expected_pc_pairs.h) as the X key events that type it on a
// US keyboard, one row a line, fields separated by tabs:
//   NAME  XDOTOOL-KEYS  NUM-LOCK  CAPS-LOCK  PAIR
//   Shift-F1  shift+F1  0  0  00/54
// The keypad is typed by the keysyms of its first level (KP_Home, not KP_7)
// with Num Lock set as the row says: xdotool would toggle Num Lock by
// itself to reach a second-level keysym.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/expected_pc_pairs.h"

namespace {

struct Place {
  uint8_t make;
  bool extended;
  const char* keysym;
};

// Each key of the US keyboard by its make code, as an X keysym.
constexpr Place kPlaces[] = {
    {0x01, false, "Escape"},      {0x02, false, "1"},           {0x03, false, "2"},
    {0x04, false, "3"},           {0x05, false, "4"},           {0x06, false, "5"},
    {0x07, false, "6"},           {0x08, false, "7"},           {0x09, false, "8"},
    {0x0A, false, "9"},           {0x0B, false, "0"},           {0x0C, false, "minus"},
    {0x0D, false, "equal"},       {0x0E, false, "BackSpace"},   {0x0F, false, "Tab"},
    {0x10, false, "q"},           {0x11, false, "w"},           {0x12, false, "e"},
    {0x13, false, "r"},           {0x14, false, "t"},           {0x15, false, "y"},
    {0x16, false, "u"},           {0x17, false, "i"},           {0x18, false, "o"},
    {0x19, false, "p"},           {0x1A, false, "bracketleft"}, {0x1B, false, "bracketright"},
    {0x1C, false, "Return"},      {0x1E, false, "a"},           {0x1F, false, "s"},
    {0x20, false, "d"},           {0x21, false, "f"},           {0x22, false, "g"},
    {0x23, false, "h"},           {0x24, false, "j"},           {0x25, false, "k"},
    {0x26, false, "l"},           {0x27, false, "semicolon"},   {0x28, false, "apostrophe"},
    {0x29, false, "grave"},       {0x2B, false, "backslash"},   {0x2C, false, "z"},
    {0x2D, false, "x"},           {0x2E, false, "c"},           {0x2F, false, "v"},
    {0x30, false, "b"},           {0x31, false, "n"},           {0x32, false, "m"},
    {0x33, false, "comma"},       {0x34, false, "period"},      {0x35, false, "slash"},
    {0x37, false, "KP_Multiply"}, {0x39, false, "space"},       {0x3B, false, "F1"},
    {0x3C, false, "F2"},          {0x3D, false, "F3"},          {0x3E, false, "F4"},
    {0x3F, false, "F5"},          {0x40, false, "F6"},          {0x41, false, "F7"},
    {0x42, false, "F8"},          {0x43, false, "F9"},          {0x44, false, "F10"},
    {0x47, false, "KP_Home"},     {0x48, false, "KP_Up"},       {0x49, false, "KP_Prior"},
    {0x4A, false, "KP_Subtract"}, {0x4B, false, "KP_Left"},     {0x4C, false, "KP_Begin"},
    {0x4D, false, "KP_Right"},    {0x4E, false, "KP_Add"},      {0x4F, false, "KP_End"},
    {0x50, false, "KP_Down"},     {0x51, false, "KP_Next"},     {0x52, false, "KP_Insert"},
    {0x53, false, "KP_Delete"},   {0x57, false, "F11"},         {0x58, false, "F12"},
    {0x1C, true, "KP_Enter"},     {0x35, true, "KP_Divide"},    {0x37, true, "Print"},
    {0x47, true, "Home"},         {0x48, true, "Up"},           {0x49, true, "Prior"},
    {0x4B, true, "Left"},         {0x4D, true, "Right"},        {0x4F, true, "End"},
    {0x50, true, "Down"},         {0x51, true, "Next"},         {0x52, true, "Insert"},
    {0x53, true, "Delete"},       {0x56, false, "less"},
};

const char* KeysymOf(uint8_t make, bool extended) {
  for (const Place& place : kPlaces) {
    if (place.make == make && place.extended == extended) {
      return place.keysym;
    }
  }
  return nullptr;
}

}  // namespace

int main() {
  int missing = 0;
  for (const zorvik::testing::ExpectedPcPair& row : zorvik::testing::ExpectedPcPairs()) {
    const char* keysym = KeysymOf(row.make_code, row.extended);
    if (keysym == nullptr) {
      std::fprintf(stderr, "key_rows: no keysym for %s\n", row.name.c_str());
      ++missing;
      continue;
    }
    std::string keys;
    if (row.held.ctrl) keys += "ctrl+";
    if (row.held.alt) keys += "alt+";
    if (row.held.shift) keys += "shift+";
    keys += keysym;
    std::printf("%s\t%s\t%d\t%d\t%02X/%02X\n", row.name.c_str(), keys.c_str(),
                row.held.num_lock ? 1 : 0, row.held.caps_lock ? 1 : 0, row.pair.character,
                row.pair.scan_code);
  }
  return missing == 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
