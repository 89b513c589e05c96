#include "console/display.h"

#include <algorithm>
#include <span>
#include <utility>

#include "console/control_sequence.h"

namespace zorvik {
namespace {

constexpr uint8_t kBlank = ' ';

// Modes a program run before may have left set and which the display
// relies on being reset (insert mode, new-line mode, origin mode), and the
// cursor's visibility.
constexpr uint16_t kInsertMode = 4;
constexpr uint16_t kNewLineMode = 20;
constexpr uint16_t kOriginMode = 6;
constexpr uint16_t kCursorVisible = 25;

using Row = std::array<uint8_t, kScreenColumns>;

// Counts the bytes it is given: sent through it, a move tells what it costs.
class ByteCount {
 public:
  void Put(std::string_view bytes) { count_ += bytes.size(); }
  std::size_t count() const { return count_; }

 private:
  std::size_t count_ = 0;
};

// The ways a relative move changes the cursor's row, and its column on the
// row it arrives on.
enum class Vertical : uint8_t { Stay, LineFeeds, Down, Up };
enum class Horizontal : uint8_t { Stay, Backspaces, Back, ReturnAndRewrite, Rewrite, Forward };

// The ways that can make each move, in the order preferred when they cost
// the same: line feeds before CUD; CR (then rewriting up to the column)
// before backspaces before CUB; rewriting before CUF.
constexpr Vertical kDownward[] = {Vertical::LineFeeds, Vertical::Down};
constexpr Vertical kUpward[] = {Vertical::Up};
constexpr Vertical kSameRow[] = {Vertical::Stay};
constexpr Horizontal kLeftward[] = {Horizontal::ReturnAndRewrite, Horizontal::Backspaces,
                                    Horizontal::Back};
constexpr Horizontal kRightward[] = {Horizontal::Rewrite, Horizontal::Forward};
constexpr Horizontal kSameColumn[] = {Horizontal::Stay};

std::span<const Vertical> VerticalWays(uint8_t from, uint8_t to) {
  if (to == from) {
    return kSameRow;
  }
  return to > from ? std::span<const Vertical>(kDownward) : std::span<const Vertical>(kUpward);
}

std::span<const Horizontal> HorizontalWays(uint8_t from, uint8_t to) {
  if (to == from) {
    return kSameColumn;
  }
  return to > from ? std::span<const Horizontal>(kRightward)
                   : std::span<const Horizontal>(kLeftward);
}

template <typename Sink>
void PutRepeated(Sink& sink, std::string_view control, unsigned count) {
  for (; count > 0; --count) {
    sink.Put(control);
  }
}

// Rewrites columns `from` to `to` - 1 with what they hold, which steps the
// cursor from `from` to `to`.
template <typename Sink>
void PutRewrite(Sink& sink, const Row& cells, uint8_t from, uint8_t to) {
  for (uint8_t c = from; c < to; ++c) {
    sink.Put(CellGlyph(cells[c - 1]));
  }
}

template <typename Sink>
void PutVertical(Sink& sink, Vertical how, uint8_t from, uint8_t to) {
  switch (how) {
    case Vertical::Stay:
      break;
    case Vertical::LineFeeds:
      PutRepeated(sink, vt::kLineFeed, to - from);
      break;
    case Vertical::Down:
      sink.Put(vt::CursorDown(to - from).bytes());
      break;
    case Vertical::Up:
      sink.Put(vt::CursorUp(from - to).bytes());
      break;
  }
}

// `cells` is the row the cursor is on; `from` is never 0.
template <typename Sink>
void PutHorizontal(Sink& sink, Horizontal how, const Row& cells, uint8_t from, uint8_t to) {
  switch (how) {
    case Horizontal::Stay:
      break;
    case Horizontal::Backspaces:
      PutRepeated(sink, vt::kBackspace, from - to);
      break;
    case Horizontal::Back:
      sink.Put(vt::CursorBack(from - to).bytes());
      break;
    case Horizontal::ReturnAndRewrite:
      sink.Put(vt::kCarriageReturn);
      PutRewrite(sink, cells, 1, to);
      break;
    case Horizontal::Rewrite:
      PutRewrite(sink, cells, from, to);
      break;
    case Horizontal::Forward:
      sink.Put(vt::CursorForward(to - from).bytes());
      break;
  }
}

// The first of `ways` that costs the fewest bytes, and that cost.
template <typename Way, typename Cost>
std::pair<Way, std::size_t> Cheapest(std::span<const Way> ways, const Cost& cost) {
  std::pair<Way, std::size_t> best{ways.front(), cost(ways.front())};
  for (const Way way : ways.subspan(1)) {
    const std::size_t bytes = cost(way);
    if (bytes < best.second) {
      best = {way, bytes};
    }
  }
  return best;
}

// Whether blanking `count` cells at a row's end costs fewer bytes with EL
// than by writing blanks over them. Both start with the cursor on the first
// of them; the cells between old characters are rewritten as blanks too.
bool EraseIsCheaper(unsigned count) {
  ByteCount blanks;
  PutRepeated(blanks, CellGlyph(kBlank), count);
  return vt::EraseToLineEnd().size() < blanks.count();
}

}  // namespace

void Display::Buffer::Put(std::string_view bytes) {
  if (overflow_ || bytes.size() > bytes_.size() - used_) {
    overflow_ = true;
    return;
  }
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ += bytes.size();
}

void Display::Buffer::Drop(std::size_t count) {
  if (count >= used_) {
    Clear();
    return;
  }
  std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(count),
            bytes_.begin() + static_cast<std::ptrdiff_t>(used_), bytes_.begin());
  used_ -= count;
}

// --- Sequences that also tell where the cursor is ---

void Display::CursorPosition(uint8_t row, uint8_t column) {
  output_.Put(vt::CursorPosition(row, column).bytes());
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

void Display::SetScrollRegion(uint8_t top, uint8_t bottom) {
  output_.Put(vt::SetScrollRegion(top, bottom).bytes());
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void Display::ResetScrollRegion() {
  output_.Put(vt::ResetScrollRegion().bytes());
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
}

// The modes off, and the cursor made visible.
void Display::ResetModes() {
  output_.Put(vt::ResetMode(kInsertMode).bytes());
  output_.Put(vt::ResetMode(kNewLineMode).bytes());
  output_.Put(vt::ResetPrivateMode(kOriginMode).bytes());
  output_.Put(vt::SetPrivateMode(kCursorVisible).bytes());
}

// --- Cursor moves and cells ---

// Moves the terminal's cursor to a cell of the visible band by a CUP, or by
// the cheapest vertical move followed by the cheapest horizontal one when the
// two together cost fewer bytes. Rewriting steps through the target row's
// cells as the shadow holds them.
void Display::MoveCursor(uint8_t row, uint8_t column) {
  PutMove(output_, cursor_known_, cursor_row_, cursor_column_, row, column);
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

// The bytes of MoveCursor from (from_row, from_column), or from nowhere
// known, into sink.
template <typename Sink>
void Display::PutMove(Sink& sink, bool known, uint8_t from_row, uint8_t from_column, uint8_t row,
                      uint8_t column) const {
  if (known && from_row == row && from_column == column) {
    return;
  }
  if (!known) {
    sink.Put(vt::CursorPosition(row, column).bytes());
    return;
  }
  const Row& cells = shadow_[row - 1];
  const auto vertical_cost = [&](Vertical how) {
    ByteCount bytes;
    PutVertical(bytes, how, from_row, row);
    return bytes.count();
  };
  const auto horizontal_cost = [&](Horizontal how) {
    ByteCount bytes;
    PutHorizontal(bytes, how, cells, from_column, column);
    return bytes.count();
  };
  const auto [vertical, vertical_bytes] = Cheapest(VerticalWays(from_row, row), vertical_cost);
  const auto [horizontal, horizontal_bytes] =
      Cheapest(HorizontalWays(from_column, column), horizontal_cost);
  if (vertical_bytes + horizontal_bytes >= vt::CursorPosition(row, column).size()) {
    sink.Put(vt::CursorPosition(row, column).bytes());
    return;
  }
  PutVertical(sink, vertical, from_row, row);
  PutHorizontal(sink, horizontal, cells, from_column, column);
}

// Writes c into the cell under the terminal's cursor, which stands at (row,
// column). After column 80 the cursor's place is not certain any more.
void Display::PutCell(uint8_t row, uint8_t column, uint8_t c) {
  output_.Put(CellGlyph(c));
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
    output_.Put(vt::EraseToLineEnd().bytes());
    shadow_[r - 1].fill(kBlank);
  }
  // The program owns the whole terminal while it runs: rows below the
  // screen on a taller terminal are cleared too, not left with old output.
  if (terminal_rows_ > visible_rows_) {
    CursorPosition(static_cast<uint8_t>(visible_rows_ + 1), 1);
    output_.Put(vt::EraseToScreenEnd().bytes());
  }
  Sync(screen, true);
}

void Display::ShowSizeNotice(uint16_t columns, uint16_t rows) {
  active_ = false;
  terminal_columns_ = columns;
  terminal_rows_ = rows;
  ResetModes();
  ResetScrollRegion();
  output_.Put(vt::EraseScreen().bytes());
  const SizeNotice notice(columns, rows);
  for (uint8_t r = 1; r <= notice.rows(); ++r) {
    CursorPosition(r, 1);
    output_.Put(notice.Row(r));
  }
  notice_rows_ = notice.rows();
  cursor_known_ = false;
}

// Writes the cells of `row` that differ from the shadow, left to right; old
// text beyond the row's new end is erased with EL where that is cheaper.
void Display::SyncRow(const Screen& screen, uint8_t row) {
  const Row& want = screen.cells[row - 1];
  Row& have = shadow_[row - 1];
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
  const bool erase_tail = first_tail != 0 && EraseIsCheaper(last_tail - first_tail + 1u);
  const uint8_t write_end = erase_tail ? last_text : kScreenColumns;
  for (uint8_t c = 1; c <= write_end; ++c) {
    if (want[c - 1] != have[c - 1]) {
      MoveCursor(row, c);
      PutCell(row, c, want[c - 1]);
    }
  }
  if (erase_tail) {
    MoveCursor(row, first_tail);
    output_.Put(vt::EraseToLineEnd().bytes());
    std::fill(have.begin() + first_tail - 1, have.end(), kBlank);
  }
}

void Display::Sync(const Screen& screen, bool place_cursor) {
  if (!active_) {
    return;
  }
  for (uint8_t r = 1; r <= visible_rows_; ++r) {
    if (screen.cells[r - 1] != shadow_[r - 1]) {
      SyncRow(screen, r);
    }
  }
  if (output_.overflowed()) {
    // Never expected; a repaint is bounded and always fits.
    output_.Clear();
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
  output_.Put(vt::DeleteLines(1).bytes());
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
  output_.Put(vt::InsertLines(1).bytes());
  for (uint8_t r = visible_rows_; r > row; --r) {
    shadow_[r - 1] = shadow_[r - 2];
  }
  shadow_[row - 1].fill(kBlank);
}

void Display::Leave(const Screen& screen, LeaveCursorAt where) {
  if (terminal_rows_ == 0) {
    return;  // never drawn on: nothing to undo
  }
  PutLeave(output_, screen, where);
  active_ = false;
  terminal_rows_ = 0;
  cursor_known_ = false;
}

// The bytes of Leave into sink: the scrolling region reset, which puts the
// cursor at the top left, the move from there, the cursor shown.
template <typename Sink>
void Display::PutLeave(Sink& sink, const Screen& screen, LeaveCursorAt where) const {
  sink.Put(vt::ResetScrollRegion().bytes());
  if (!active_) {
    // Below the size notice, however many rows it took.
    sink.Put(vt::CursorPosition(
                 static_cast<uint8_t>(std::min<uint16_t>(notice_rows_ + 1, terminal_rows_)), 1)
                 .bytes());
  } else if (where == LeaveCursorAt::BelowScreen) {
    PutMove(sink, true, 1, 1, visible_rows_, 1);
  } else {
    PutMove(sink, true, 1, 1, std::min(screen.cursor_row, visible_rows_), screen.cursor_column);
  }
  sink.Put(vt::SetPrivateMode(kCursorVisible).bytes());
}

std::size_t Display::LeaveBytes(const Screen& screen, LeaveCursorAt where, char* to,
                                std::size_t capacity) const {
  if (terminal_rows_ == 0) {
    return 0;
  }
  // Into the caller's bytes; all of them or none.
  class Into {
   public:
    Into(char* to, std::size_t capacity) : to_(to), capacity_(capacity) {}
    void Put(std::string_view bytes) {
      if (bytes.size() > capacity_ - used_) {
        overflow_ = true;
      }
      if (!overflow_) {
        std::copy(bytes.begin(), bytes.end(), to_ + used_);
        used_ += bytes.size();
      }
    }
    std::size_t length() const { return overflow_ ? 0 : used_; }

   private:
    char* to_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool overflow_ = false;
  };
  Into sink(to, capacity);
  PutLeave(sink, screen, where);
  return sink.length();
}

}  // namespace zorvik
