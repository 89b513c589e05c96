// What the program says about a terminal too small for its screen: the size
// it needs, the message it gives when it refuses to start on a smaller one,
// and the notice that stands in for the screen while a running program's
// terminal is smaller.
//
// Sizes are given as <columns>x<rows>, columns first, in decimal.
#ifndef ZORVIK_CONSOLE_SIZE_NOTICE_H_
#define ZORVIK_CONSOLE_SIZE_NOTICE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik {

// The smallest terminal the screen fits on: row 25 is never written, so 24
// rows show everything.
inline constexpr uint16_t kMinTerminalColumns = 80;
inline constexpr uint16_t kMinTerminalRows = 24;

// The longest size message, for sizes of five digits each.
inline constexpr std::size_t kSizeMessageCapacity = 67;

// "zorvik: needs a terminal of at least 80x24, this one is <columns>x<rows>"
// into `buffer` (no terminator); returns its length. A buffer of
// kSizeMessageCapacity bytes holds it whatever the sizes (a terminal with
// fewer rows than 24 may still have 65535 columns).
std::size_t FormatSizeMessage(uint16_t columns, uint16_t rows, char* buffer);

// The notice for a terminal of `columns` x `rows`, laid out word by word over
// the terminal's rows, each row starting at column 1: the size message, or,
// where it does not fit in the rows there are, the shorter
// "80x24 needed, <columns>x<rows> found". A row breaks only between words,
// unless a single word is wider than the terminal: that word is split at
// the right margin. Either text fits on every terminal smaller than 80x24
// that has 80 columns or 24 rows; on one with fewer of both, the notice is
// the shorter text cut off after the last row. No row is wider than the
// terminal; a terminal of no columns or no rows gets no row at all.
class SizeNotice {
 public:
  SizeNotice(uint16_t columns, uint16_t rows);

  // How many rows the notice takes, at most kMaxRows.
  uint8_t rows() const { return row_count_; }

  // The text of row `row`, 1 to rows(), without trailing blanks.
  std::string_view Row(uint8_t row) const;

  // The notice never takes more rows than a terminal of 80 columns or 24
  // rows needs for it.
  static constexpr uint8_t kMaxRows = kMinTerminalRows;

 private:
  struct Span {
    uint8_t begin = 0;
    uint8_t length = 0;
  };
  bool LayOut(uint16_t columns, uint16_t rows);

  std::array<char, kSizeMessageCapacity> text_{};
  std::size_t length_ = 0;
  std::array<Span, kMaxRows> spans_{};
  uint8_t row_count_ = 0;
};

}  // namespace zorvik

#endif  // ZORVIK_CONSOLE_SIZE_NOTICE_H_
