// The cell glyphs: every byte is drawn as a printable character.
#include "console/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zorvik {
namespace {

TEST(DisplayGlyphs, EveryByteIsOnePrintableGlyph) {
  std::set<std::string> glyphs;
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const std::string_view g = CellGlyph(static_cast<uint8_t>(c));
    glyphs.emplace(g);
    if (c >= 0x20 && c < 0x7F) {
      EXPECT_EQ(g, std::string(1, static_cast<char>(c)));
      continue;
    }
    // Decode and check it is no control character, C0 or C1.
    ASSERT_FALSE(g.empty());
    const auto lead = static_cast<unsigned char>(g[0]);
    unsigned code = lead;
    if (g.size() == 2) {
      code = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(g[1]) & 0x3Fu);
    } else if (g.size() == 3) {
      code = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(g[1]) & 0x3Fu) << 6 |
             (static_cast<unsigned char>(g[2]) & 0x3Fu);
    }
    EXPECT_TRUE(code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0)) << code;
  }
  EXPECT_EQ(glyphs.size(), 255u) << "all different but 00h, which shows as a blank";
  EXPECT_EQ(CellGlyph(0xB0), "\xE2\x96\x91");
  EXPECT_EQ(CellGlyph(0x82), "\xC3\xA9");
}

}  // namespace
}  // namespace zorvik
