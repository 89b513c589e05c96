#include "console/display.h"

#include <algorithm>

namespace zorvik {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr char kEscape = '\x1b';

// The PC character set: the Unicode code point each byte shows on the PC
// text screen. 00h shows as a blank and FFh as a no-break space.
// clang-format off
constexpr std::array<uint16_t, 256> kCodePage437 = {
    /* 00 */ 0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    /* 10 */ 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    /* 20 */ 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    /* 30 */ 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    /* 40 */ 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    /* 50 */ 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    /* 60 */ 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    /* 70 */ 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    /* 80 */ 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    /* 90 */ 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    /* A0 */ 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    /* B0 */ 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    /* C0 */ 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    /* D0 */ 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    /* E0 */ 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    /* F0 */ 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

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

unsigned Digits(unsigned n) {
  unsigned digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// Length of ESC [ n <final>, with n left out when it is 1.
unsigned CsiCost(unsigned n) { return 3 + (n == 1 ? 0 : Digits(n)); }

unsigned CupCost(uint8_t row, uint8_t column) {
  if (column == 1) {
    return row == 1 ? 3 : 3 + Digits(row);
  }
  return 4 + Digits(row) + Digits(column);
}

// How a relative move gets the cursor from one column to another on its row.
enum class Horizontal : uint8_t { Stay, Return, ReturnThenRewrite, Back, Left, Rewrite, Forward };

}  // namespace

std::string_view CellGlyph(uint8_t c) { return {kGlyphs[c].bytes.data(), kGlyphs[c].length}; }

std::size_t ScreenText(const Screen& screen, char* buffer) {
  const auto blank = [](uint8_t c) { return c == kBlank || c == 0; };
  uint8_t last_row = kScreenRows;
  while (last_row > 0 &&
         std::all_of(screen.cells[last_row - 1].begin(), screen.cells[last_row - 1].end(), blank)) {
    --last_row;
  }
  std::size_t used = 0;
  for (uint8_t r = 1; r <= last_row; ++r) {
    const auto& cells = screen.cells[r - 1];
    uint8_t end = kScreenColumns;
    while (end > 0 && blank(cells[end - 1])) {
      --end;
    }
    for (uint8_t c = 0; c < end; ++c) {
      const Glyph& g = kGlyphs[cells[c]];
      for (uint8_t i = 0; i < g.length; ++i) {
        buffer[used++] = g.bytes[i];
      }
    }
    buffer[used++] = '\n';
  }
  return used;
}

std::size_t FormatSizeMessage(uint16_t columns, uint16_t rows, char* buffer) {
  std::size_t used = 0;
  const auto put = [&](std::string_view text) {
    for (const char c : text) {
      buffer[used++] = c;
    }
  };
  const auto put_number = [&](unsigned n) {
    std::array<char, 5> digits{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) {
      buffer[used++] = digits[--count];
    }
  };
  put("zorvik: needs a terminal of at least ");
  put_number(kMinTerminalColumns);
  put("x");
  put_number(kMinTerminalRows);
  put(", this one is ");
  put_number(columns);
  put("x");
  put_number(rows);
  return used;
}

// --- The VT vocabulary: every control sequence sent goes through these. ---

void Display::Append(std::string_view bytes) {
  if (overflow_ || bytes.size() > output_.size() - used_) {
    overflow_ = true;
    return;
  }
  std::copy(bytes.begin(), bytes.end(), output_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ += bytes.size();
}

void Display::AppendNumber(unsigned n) {
  std::array<char, 10> digits{};
  std::size_t count = 0;
  do {
    digits[digits.size() - ++count] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  Append({digits.data() + digits.size() - count, count});
}

// CUU A, CUD B, CUF C, CUB D, IL L, DL M, ED J (n = 2).
void Display::Csi(unsigned n, char final_byte) {
  const char intro[] = {kEscape, '['};
  Append({intro, 2});
  if (n != 1) {
    AppendNumber(n);
  }
  Append({&final_byte, 1});
}

// CUP, in its shortest form: ESC [ H for the home cell, ESC [ row H for
// column 1.
void Display::CursorPosition(uint8_t row, uint8_t column) {
  const char intro[] = {kEscape, '['};
  Append({intro, 2});
  if (row != 1 || column != 1) {
    AppendNumber(row);
  }
  if (column != 1) {
    Append(";");
    AppendNumber(column);
  }
  Append("H");
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

// EL: from the cursor to the end of the terminal's line; cursor unchanged.
void Display::EraseToLineEnd() { Append("\x1b[K"); }

// ED 0: from the cursor to the end of the terminal's screen.
void Display::EraseToScreenEnd() { Append("\x1b[J"); }

// DECSTBM: also homes the cursor.
void Display::SetScrollRegion(uint8_t top, uint8_t bottom) {
  Append("\x1b[");
  AppendNumber(top);
  Append(";");
  AppendNumber(bottom);
  Append("r");
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
}

// Modes a program run before may have left on, and which the display relies
// on being off: insert mode (IRM), new-line mode (LNM), origin mode
// (DECOM); and the cursor made visible (DECTCEM).
void Display::ResetModes() { Append("\x1b[4l\x1b[20l\x1b[?6l\x1b[?25h"); }

void Display::ResetScrollRegion() {
  Append("\x1b[r");
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
}

// --- Cursor moves and cells ---

// Moves the terminal's cursor to a cell of the visible band by the cheapest
// of: a CUP, or a vertical move (LF or CUU/CUD) followed by a horizontal one
// (CR, BS, CUB, CUF, or rewriting the cells in between with what the shadow
// says they hold).
void Display::MoveCursor(uint8_t row, uint8_t column) {
  if (cursor_known_ && cursor_row_ == row && cursor_column_ == column) {
    return;
  }
  unsigned best = CupCost(row, column);
  if (!cursor_known_) {
    CursorPosition(row, column);
    return;
  }
  const auto& cells = shadow_[row - 1];
  // Columns are 1-based and the cursor's column is never 0; the clamp says so
  // to the optimiser, which cannot prove it on its own.
  const auto rewrite_cost = [&](uint8_t from, uint8_t to) {
    unsigned cost = 0;
    for (uint8_t c = std::max<uint8_t>(from, 1); c < to; ++c) {
      cost += kGlyphs[cells[c - 1]].length;
    }
    return cost;
  };

  unsigned vertical = 0;
  bool line_feeds = false;
  if (row > cursor_row_) {
    const unsigned down = row - cursor_row_;
    line_feeds = down <= CsiCost(down);
    vertical = line_feeds ? down : CsiCost(down);
  } else if (row < cursor_row_) {
    vertical = CsiCost(cursor_row_ - row);
  }

  Horizontal how = Horizontal::Stay;
  unsigned horizontal = 0;
  if (column < cursor_column_) {
    const unsigned back = cursor_column_ - column;
    how = Horizontal::Back;
    horizontal = back;
    if (CsiCost(back) < horizontal) {
      how = Horizontal::Left;
      horizontal = CsiCost(back);
    }
    if (column == 1) {
      how = Horizontal::Return;
      horizontal = 1;
    } else if (1 + rewrite_cost(1, column) < horizontal) {
      how = Horizontal::ReturnThenRewrite;
      horizontal = 1 + rewrite_cost(1, column);
    }
  } else if (column > cursor_column_) {
    const unsigned ahead = column - cursor_column_;
    how = Horizontal::Rewrite;
    horizontal = rewrite_cost(cursor_column_, column);
    if (CsiCost(ahead) < horizontal) {
      how = Horizontal::Forward;
      horizontal = CsiCost(ahead);
    }
  }

  if (vertical + horizontal >= best) {
    CursorPosition(row, column);
    return;
  }
  if (row > cursor_row_) {
    if (line_feeds) {
      for (unsigned i = row - cursor_row_; i > 0; --i) {
        Append("\n");
      }
    } else {
      Csi(row - cursor_row_, 'B');
    }
  } else if (row < cursor_row_) {
    Csi(cursor_row_ - row, 'A');
  }
  cursor_row_ = row;
  switch (how) {
    case Horizontal::Stay:
      break;
    case Horizontal::Return:
      Append("\r");
      break;
    case Horizontal::ReturnThenRewrite:
      Append("\r");
      for (uint8_t c = 1; c < column; ++c) {
        Append(CellGlyph(cells[c - 1]));
      }
      break;
    case Horizontal::Back:
      for (unsigned i = cursor_column_ - column; i > 0; --i) {
        Append("\b");
      }
      break;
    case Horizontal::Left:
      Csi(cursor_column_ - column, 'D');
      break;
    case Horizontal::Rewrite:
      for (uint8_t c = std::max<uint8_t>(cursor_column_, 1); c < column; ++c) {
        Append(CellGlyph(cells[c - 1]));
      }
      break;
    case Horizontal::Forward:
      Csi(column - cursor_column_, 'C');
      break;
  }
  cursor_column_ = column;
}

// Writes c into the cell under the terminal's cursor, which stands at (row,
// column). After column 80 the cursor's place is not certain any more.
void Display::PutCell(uint8_t row, uint8_t column, uint8_t c) {
  Append(CellGlyph(c));
  shadow_[row - 1][column - 1] = c;
  if (column == kScreenColumns) {
    cursor_known_ = false;
  } else {
    cursor_column_ = static_cast<uint8_t>(column + 1);
  }
}

// --- Operations ---

void Display::Repaint(const Screen& screen, uint16_t columns, uint16_t rows) {
  terminal_columns_ = columns;
  terminal_rows_ = rows;
  visible_rows_ = static_cast<uint8_t>(std::min<uint16_t>(rows, kScreenRows));
  active_ = true;
  ResetModes();
  SetScrollRegion(1, visible_rows_);
  for (uint8_t r = 1; r <= visible_rows_; ++r) {
    MoveCursor(r, 1);
    EraseToLineEnd();
    shadow_[r - 1].fill(kBlank);
  }
  // The program owns the whole terminal while it runs: rows below the
  // screen on a taller terminal are cleared too, not left with old output.
  if (terminal_rows_ > visible_rows_) {
    CursorPosition(static_cast<uint8_t>(visible_rows_ + 1), 1);
    EraseToScreenEnd();
  }
  Sync(screen, true);
}

void Display::ShowSizeNotice(uint16_t columns, uint16_t rows) {
  active_ = false;
  terminal_columns_ = columns;
  terminal_rows_ = rows;
  ResetModes();
  ResetScrollRegion();
  Csi(2, 'J');
  // The notice runs on over as many rows as a narrow terminal needs, so the
  // sizes at its end are never cut off.
  std::array<char, 64> message{};
  const std::size_t length = FormatSizeMessage(columns, rows, message.data());
  std::size_t shown = 0;
  for (uint16_t r = 1; r <= std::min<uint16_t>(rows, kScreenRows) && shown < length; ++r) {
    const std::size_t chunk = std::min<std::size_t>(length - shown, columns);
    CursorPosition(static_cast<uint8_t>(r), 1);
    Append({message.data() + shown, chunk});
    shown += chunk;
    notice_rows_ = static_cast<uint8_t>(r);
  }
  cursor_known_ = false;
}

void Display::Sync(const Screen& screen, bool place_cursor) {
  if (!active_) {
    return;
  }
  // Beyond this many blanks to write at a row's end, EL is cheaper.
  constexpr unsigned kEraseCost = 3;
  for (uint8_t r = 1; r <= visible_rows_; ++r) {
    const auto& want = screen.cells[r - 1];
    auto& have = shadow_[r - 1];
    if (want == have) {
      continue;
    }
    uint8_t last_text = kScreenColumns;
    while (last_text > 0 && want[last_text - 1] == kBlank) {
      --last_text;
    }
    uint8_t first_tail = 0;
    uint8_t last_tail = 0;
    for (uint8_t c = last_text + 1; c <= kScreenColumns; ++c) {
      if (have[c - 1] != kBlank) {
        first_tail = first_tail == 0 ? c : first_tail;
        last_tail = c;
      }
    }
    const bool erase_tail = first_tail != 0 && unsigned(last_tail - first_tail + 1) > kEraseCost;
    const uint8_t write_end = erase_tail ? last_text : kScreenColumns;
    for (uint8_t c = 1; c <= write_end; ++c) {
      if (want[c - 1] != have[c - 1]) {
        MoveCursor(r, c);
        PutCell(r, c, want[c - 1]);
      }
    }
    if (erase_tail) {
      MoveCursor(r, first_tail);
      EraseToLineEnd();
      std::fill(have.begin() + first_tail - 1, have.end(), kBlank);
    }
  }
  if (overflow_) {
    // Never expected; a repaint is bounded and always fits.
    used_ = 0;
    overflow_ = false;
    Repaint(screen, terminal_columns_, terminal_rows_);
    return;
  }
  if (place_cursor) {
    MoveCursor(std::min(screen.cursor_row, visible_rows_), screen.cursor_column);
  }
}

void Display::DeleteLine(uint8_t row) {
  if (!active_ || row > visible_rows_) {
    return;
  }
  // At column 1 the cursor ends in the same place whether or not the
  // terminal moves it to the margin, as VT terminals do.
  MoveCursor(row, 1);
  Csi(1, 'M');
  for (uint8_t r = row; r < visible_rows_; ++r) {
    shadow_[r - 1] = shadow_[r];
  }
  shadow_[visible_rows_ - 1].fill(kBlank);
}

void Display::InsertLine(uint8_t row) {
  if (!active_ || row > visible_rows_) {
    return;
  }
  MoveCursor(row, 1);
  Csi(1, 'L');
  for (uint8_t r = visible_rows_; r > row; --r) {
    shadow_[r - 1] = shadow_[r - 2];
  }
  shadow_[row - 1].fill(kBlank);
}

void Display::Leave(const Screen& screen) {
  if (terminal_rows_ == 0) {
    return;  // never drawn on: nothing to undo
  }
  ResetScrollRegion();
  if (active_) {
    MoveCursor(std::min(screen.cursor_row, visible_rows_), screen.cursor_column);
  } else {
    // Below the size notice, however many rows it took.
    CursorPosition(static_cast<uint8_t>(std::min<uint16_t>(notice_rows_ + 1, terminal_rows_)), 1);
  }
  Append("\x1b[?25h");
  active_ = false;
  terminal_rows_ = 0;
  cursor_known_ = false;
}

}  // namespace zorvik
