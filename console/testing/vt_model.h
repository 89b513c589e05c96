// A small VT terminal for the tests: applies the bytes the display sends to
// a grid of cells, so a test can compare what a terminal would show with the
// in-memory screen. It knows the sequences the display uses (CUP, CUU, CUD,
// CUF, CUB, EL, ED, IL, DL, DECSTBM, cursor visibility, the resets of insert,
// new-line and origin mode) and CR, LF, BS, printable UTF-8 text with VT
// autowrap (pending wrap at the last column), each as xterm does it;
// anything else is recorded as unknown, so a test can fail on it.
// One of the display tests' two model terminals (model_terminal.h).
#ifndef ZORVIK_CONSOLE_TESTING_VT_MODEL_H_
#define ZORVIK_CONSOLE_TESTING_VT_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

#include "console/testing/model_terminal.h"

namespace zorvik::vt {

class Terminal final : public ModelTerminal {
 public:
  Terminal(int columns, int rows, const std::string& fill = " ");

  void Feed(std::string_view bytes) override;
  void FillRow(int row, const std::string& glyph) override;
  std::string Cell(int row, int column) const override { return cells_[row - 1][column - 1]; }
  int columns() const override { return columns_; }
  int cursor_row() const override { return row_ + 1; }
  int cursor_column() const override { return column_ + 1; }
  bool pending_wrap() const override { return pending_wrap_; }
  const std::vector<std::string>& unknown() const override { return unknown_; }

 private:
  void Print(const std::string& glyph);
  void LineFeed();
  void ScrollUp(int top, int bottom);
  void Csi(const std::string& params, char final_byte);
  void BlankRow(int row);

  int columns_, rows_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0, column_ = 0;  // 0-based
  bool pending_wrap_ = false;
  int top_ = 0, bottom_;  // scrolling region, 0-based, inclusive
  std::vector<std::string> unknown_;

  enum class State { Ground, Escape, Csi } state_ = State::Ground;
  std::string params_;
  std::string utf8_;
  int utf8_missing_ = 0;
};

}  // namespace zorvik::vt

#endif  // ZORVIK_CONSOLE_TESTING_VT_MODEL_H_
