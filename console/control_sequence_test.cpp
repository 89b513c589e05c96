// The control sequences: each in its shortest form, and its size that of the
// bytes it sends.
#include "console/control_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik::vt {
namespace {

TEST(DisplayControlSequence, ShortestForms) {
  const struct {
    ControlSequence sequence;
    std::string want;
  } cases[] = {
      {CursorUp(1), "\x1b[A"},
      {CursorUp(12), "\x1b[12A"},
      {CursorDown(3), "\x1b[3B"},
      {CursorForward(1), "\x1b[C"},
      {CursorBack(80), "\x1b[80D"},
      {CursorPosition(1, 1), "\x1b[H"},
      {CursorPosition(5, 1), "\x1b[5H"},
      {CursorPosition(1, 5), "\x1b[1;5H"},
      {CursorPosition(25, 80), "\x1b[25;80H"},
      {CursorPosition(65535, 65535), "\x1b[65535;65535H"},
      {EraseToLineEnd(), "\x1b[K"},
      {EraseToScreenEnd(), "\x1b[J"},
      {EraseScreen(), "\x1b[2J"},
      {InsertLines(1), "\x1b[L"},
      {DeleteLines(2), "\x1b[2M"},
      {SetScrollRegion(1, 25), "\x1b[1;25r"},
      {ResetScrollRegion(), "\x1b[r"},
      {ResetMode(4), "\x1b[4l"},
      {ResetPrivateMode(6), "\x1b[?6l"},
      {SetPrivateMode(25), "\x1b[?25h"},
      {KeyProtocolQuery(), "\x1b[?u"},
      {PushKeyProtocol(1), "\x1b[>1u"},
      {PopKeyProtocol(), "\x1b[<u"},
      {DeviceAttributesQuery(), "\x1b[c"},
      // The longest there can be fits.
      {ControlSequence('?', {65535, 65535}, ControlSequence::kNoneImplied, 'h'),
       "\x1b[?65535;65535h"},
      // A parameter equal to the implied value is sent when one after it is not.
      {ControlSequence(0, {0, 3}, 0, 'x'), "\x1b[0;3x"},
      // Parameters after the second are not sent.
      {ControlSequence(0, {1, 1, 7}, 1, 'H'), "\x1b[H"},
  };
  for (const auto& c : cases) {
    const std::string bytes(c.sequence.bytes());
    EXPECT_EQ(bytes, c.want);
    EXPECT_EQ(c.sequence.size(), bytes.size()) << bytes.substr(1);
  }
}

}  // namespace
}  // namespace zorvik::vt
