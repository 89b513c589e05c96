// The screen as plain text.
#include "console/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik {
namespace {

Screen BlankScreen() {
  Screen screen;
  for (auto& row : screen.cells) {
    row.fill(' ');
  }
  return screen;
}

// Row and column count from 1; nothing wraps, so the text must fit in its row.
void Put(Screen& screen, uint8_t row, uint8_t column, const std::string& text) {
  for (const char c : text) {
    screen.cells[row - 1][column++ - 1] = static_cast<uint8_t>(c);
  }
}

std::string Text(const Screen& screen) {
  char buffer[kScreenTextCapacity];
  return {buffer, ScreenText(screen, buffer)};
}

TEST(DisplayScreenText, RowsToTheLastWithTextWithoutTrailingBlanks) {
  Screen screen = BlankScreen();
  EXPECT_EQ(Text(screen), "");
  Put(screen, 1, 3, "hi");
  // The explicit length keeps the 00h, where the literal alone would end; it prints as a space.
  Put(screen, 3, 1, std::string("a\0\xB0", 3));
  Put(screen, 3, 79, std::string("\0\0", 2));  // 00h shows as a blank
  EXPECT_EQ(Text(screen), "  hi\n\na \xE2\x96\x91\n");
  // Rows 4 to 24 stay blank: 21 bare line feeds before the last row.
  Put(screen, 25, 80, "\x01");
  EXPECT_EQ(Text(screen), "  hi\n\na \xE2\x96\x91\n" + std::string(21, '\n') +
                              std::string(79, ' ') + "\xE2\x98\xBA\n");
}

TEST(DisplayScreenText, AFullScreenOfThreeByteGlyphsFits) {
  Screen screen;
  for (auto& row : screen.cells) {
    // B0h draws as three bytes, so each row takes 80 * 3 + 1 = 241.
    row.fill(0xB0);
  }
  EXPECT_EQ(Text(screen).size(), kScreenTextCapacity);
}

}  // namespace
}  // namespace zorvik
