#include "console/testing/vt_model.h"

#include <algorithm>

namespace zorvik::vt {

Terminal::Terminal(int columns, int rows, const std::string& fill)
    : columns_(columns),
      rows_(rows),
      cells_(rows, std::vector<std::string>(columns, fill)),
      bottom_(rows - 1) {}

void Terminal::BlankRow(int row) { std::fill(cells_[row].begin(), cells_[row].end(), " "); }

void Terminal::ScrollUp(int top, int bottom) {
  for (int r = top; r < bottom; ++r) {
    cells_[r] = cells_[r + 1];
  }
  BlankRow(bottom);
}

void Terminal::LineFeed() {
  if (row_ == bottom_) {
    ScrollUp(top_, bottom_);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void Terminal::FillRow(int row, const std::string& glyph) {
  std::fill(cells_[row - 1].begin(), cells_[row - 1].end(), glyph);
}

void Terminal::Print(const std::string& glyph) {
  if (pending_wrap_) {
    pending_wrap_ = false;
    column_ = 0;
    LineFeed();
  }
  cells_[row_][column_] = glyph;
  if (column_ == columns_ - 1) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

void Terminal::Csi(const std::string& params, char final_byte) {
  if (!params.empty() && params[0] == '?') {
    // Cursor visibility: the model always shows the cursor.
    if (params == "?25" && (final_byte == 'h' || final_byte == 'l')) {
      return;
    }
    // Origin mode off homes the cursor, as setting or resetting the mode
    // does on a VT terminal; the model addresses the whole screen only, so
    // origin mode on is not known to it.
    if (params == "?6" && final_byte == 'l') {
      row_ = 0;
      column_ = 0;
      pending_wrap_ = false;
      return;
    }
    unknown_.push_back("CSI " + params + final_byte);
    return;
  }
  // Only decimal parameters separated by ';' are known; another private
  // marker or an intermediate byte makes a sequence the model does not know.
  if (params.find_first_not_of("0123456789;") != std::string::npos) {
    unknown_.push_back("CSI " + params + final_byte);
    return;
  }
  std::vector<int> p{0};
  for (const char c : params) {
    if (c == ';') {
      p.push_back(0);
    } else {
      p.back() = std::min(p.back() * 10 + (c - '0'), 99999);
    }
  }
  const auto arg = [&](size_t i, int fallback) {
    return i < p.size() && p[i] != 0 ? p[i] : fallback;
  };
  // Insert mode and new-line mode: the model is always in replace mode, and
  // LF only moves down.
  if ((params == "4" || params == "20") && final_byte == 'l') {
    return;
  }
  // Every sequence below but an invalid DECSTBM ends a pending wrap.
  if (final_byte != 'r') {
    pending_wrap_ = false;
  }
  switch (final_byte) {
    case 'H':
    case 'f':
      row_ = std::clamp(arg(0, 1), 1, rows_) - 1;
      column_ = std::clamp(arg(1, 1), 1, columns_) - 1;
      break;
    case 'A':
      row_ = std::max(row_ >= top_ ? top_ : 0, row_ - arg(0, 1));
      break;
    case 'B':
      row_ = std::min(row_ <= bottom_ ? bottom_ : rows_ - 1, row_ + arg(0, 1));
      break;
    case 'C':
      column_ = std::min(columns_ - 1, column_ + arg(0, 1));
      break;
    case 'D':
      column_ = std::max(0, column_ - arg(0, 1));
      break;
    case 'K':
      if (arg(0, 0) != 0) {
        unknown_.push_back("EL " + params);
      }
      std::fill(cells_[row_].begin() + column_, cells_[row_].end(), " ");
      break;
    case 'J':
      if (arg(0, 0) == 2) {
        for (int r = 0; r < rows_; ++r) {
          BlankRow(r);
        }
      } else if (arg(0, 0) == 0) {
        std::fill(cells_[row_].begin() + column_, cells_[row_].end(), " ");
        for (int r = row_ + 1; r < rows_; ++r) {
          BlankRow(r);
        }
      } else {
        unknown_.push_back("ED " + params);
      }
      break;
    case 'L':
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) {
        for (int n = arg(0, 1); n > 0; --n) {
          if (final_byte == 'M') {
            ScrollUp(row_, bottom_);
          } else {
            for (int r = bottom_; r > row_; --r) {
              cells_[r] = cells_[r - 1];
            }
            BlankRow(row_);
          }
        }
        column_ = 0;
      }
      break;
    case 'r': {
      // A bottom beyond the screen is its last row; a region of fewer than
      // two rows is ignored, the cursor left where it is.
      const int top = arg(0, 1) - 1;
      const int bottom = std::min(arg(1, rows_), rows_) - 1;
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
        row_ = 0;
        column_ = 0;
        pending_wrap_ = false;
      }
      break;
    }
    default:
      unknown_.push_back("CSI " + params + final_byte);
  }
}

void Terminal::Feed(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Escape:
        if (b == '[') {
          state_ = State::Csi;
          params_.clear();
        } else {
          unknown_.push_back(std::string("ESC ") + ch);
          state_ = State::Ground;
        }
        continue;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          Csi(params_, ch);
          state_ = State::Ground;
        } else {
          params_ += ch;
        }
        continue;
      case State::Ground:
        break;
    }
    if (utf8_missing_ > 0) {
      if ((b & 0xC0) != 0x80) {
        unknown_.push_back("bad UTF-8");
        utf8_missing_ = 0;
      } else {
        utf8_ += ch;
        if (--utf8_missing_ == 0) {
          Print(utf8_);
        }
        continue;
      }
    }
    if (b == 0x1B) {
      state_ = State::Escape;
    } else if (b == '\r') {
      column_ = 0;
      pending_wrap_ = false;
    } else if (b == '\n') {
      pending_wrap_ = false;
      LineFeed();
    } else if (b == '\b') {
      if (pending_wrap_) {
        pending_wrap_ = false;
      }
      column_ = std::max(0, column_ - 1);
    } else if (b >= 0x20 && b < 0x7F) {
      Print(std::string(1, ch));
    } else if (b >= 0xC2 && b <= 0xEF) {
      utf8_ = std::string(1, ch);
      utf8_missing_ = b >= 0xE0 ? 2 : 1;
    } else {
      unknown_.push_back("byte " + std::to_string(b));
    }
  }
}

}  // namespace zorvik::vt
