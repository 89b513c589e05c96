/*
 * Encodes the code page table to UTF-8 at compile time, so a lookup is one array index and the
 * views handed out point into static storage that never expires.
 */
#include "console/glyphs.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/code_page_437.h"

namespace zorvik {
namespace {

struct Glyph {
  std::array<char, 3> bytes{};
  uint8_t length = 0;
};

constexpr Glyph EncodeUtf8(uint16_t code_point) {
  Glyph g;
  if (code_point < 0x80) {
    g.bytes[0] = static_cast<char>(code_point);
    g.length = 1;
  } else if (code_point < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    g.length = 2;
  } else {
    // Three bytes cover the rest of uint16_t: 2591h splits into 2h, 16h and 11h, giving E2 96 91.
    g.bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    g.length = 3;
  }
  return g;
}

constexpr std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i] = EncodeUtf8(kCodePage437[i]);
  }
  return glyphs;
}

constexpr std::array<Glyph, 256> kGlyphs = MakeGlyphs();

}  // namespace

// The length must be passed along, as a three-byte glyph leaves no room for a terminating NUL.
std::string_view CellGlyph(uint8_t c) { return {kGlyphs[c].bytes.data(), kGlyphs[c].length}; }

}  // namespace zorvik
