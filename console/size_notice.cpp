#include "console/size_notice.h"

#include <algorithm>
#include <charconv>

namespace zorvik {
namespace {

std::size_t Put(std::string_view text, char* buffer, std::size_t used) {
  return static_cast<std::size_t>(std::copy(text.begin(), text.end(), buffer + used) - buffer);
}

// "<columns>x<rows>" at buffer[used]; returns the new length. Five digits at
// most each.
std::size_t PutSize(uint16_t columns, uint16_t rows, char* buffer, std::size_t used) {
  char* end = std::to_chars(buffer + used, buffer + used + 5, columns).ptr;
  *end++ = 'x';
  end = std::to_chars(end, end + 5, rows).ptr;
  return static_cast<std::size_t>(end - buffer);
}

std::size_t FormatShortMessage(uint16_t columns, uint16_t rows, char* buffer) {
  std::size_t used = PutSize(kMinTerminalColumns, kMinTerminalRows, buffer, 0);
  used = Put(" needed, ", buffer, used);
  used = PutSize(columns, rows, buffer, used);
  return Put(" found", buffer, used);
}

}  // namespace

std::size_t FormatSizeMessage(uint16_t columns, uint16_t rows, char* buffer) {
  std::size_t used = Put("zorvik: needs a terminal of at least ", buffer, 0);
  used = PutSize(kMinTerminalColumns, kMinTerminalRows, buffer, used);
  used = Put(", this one is ", buffer, used);
  return PutSize(columns, rows, buffer, used);
}

SizeNotice::SizeNotice(uint16_t columns, uint16_t rows) {
  length_ = FormatSizeMessage(columns, rows, text_.data());
  if (!LayOut(columns, rows)) {
    length_ = FormatShortMessage(columns, rows, text_.data());
    LayOut(columns, rows);
  }
}

std::string_view SizeNotice::Row(uint8_t row) const {
  const Span& span = spans_[row - 1];
  return {text_.data() + span.begin, span.length};
}

// Fills the rows, a row ending where the next word would not fit; false when
// the text needs more rows than the terminal has (the rows there are hold
// its beginning).
bool SizeNotice::LayOut(uint16_t columns, uint16_t rows) {
  const std::string_view text(text_.data(), length_);
  const std::size_t max_rows = std::min<std::size_t>(rows, kMaxRows);
  row_count_ = 0;
  if (columns == 0) {
    return false;
  }
  std::size_t begin = 0;
  while (begin < text.size()) {
    if (row_count_ == max_rows) {
      return false;
    }
    std::size_t end = begin;
    while (end < text.size()) {
      const std::size_t word_end =
          std::min(text.find(' ', end == begin ? begin : end + 1), text.size());
      if (word_end - begin <= columns) {
        end = word_end;
      } else {
        if (end == begin) {
          end = begin + columns;  // a word wider than the terminal
        }
        break;
      }
    }
    spans_[row_count_++] = {static_cast<uint8_t>(begin), static_cast<uint8_t>(end - begin)};
    begin = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
  return true;
}

}  // namespace zorvik
