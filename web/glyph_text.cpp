// For the web page's build: writes the glyphs of all 256 cell bytes
// (console/glyphs.h), in UTF-8, to the file named by its argument, so that
// the font the page ships is cut down to exactly the characters the screen
// can show. Run under node at build time.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "console/glyphs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: glyph_text FILE\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool written = true;
  for (int c = 0; c < 256; ++c) {
    const std::string_view glyph = zorvik::CellGlyph(static_cast<uint8_t>(c));
    written = written && std::fwrite(glyph.data(), 1, glyph.size(), file) == glyph.size();
  }
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
