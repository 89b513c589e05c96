// The display tests' second model terminal (model_terminal.h): libvterm's
// screen, fed the same bytes as the project's own model, in UTF-8. libvterm
// is a full emulator written by others; it is built into the tests only,
// where the build finds it.
//
// What libvterm does not say, this adapter finds out from it:
// - whether a wrap is pending (libvterm keeps that to itself): the bytes fed
//   so far are replayed into a fresh libvterm and one more character
//   written, which lands in the cursor's cell unless a wrap was pending;
// - what it did not understand: the control characters, control sequences
//   and strings libvterm hands back as unrecognised. libvterm understands
//   many more sequences than the project's model, and a mode it does not
//   know it ignores without a word, so this list is shorter than the
//   project model's for the same bytes.
//
// libvterm 0.1.4 (Debian 12) departs from xterm in corners the display stays
// out of (model_terminal_test.cpp shows each): a pending wrap survives EL,
// ED, IL, DL and a line feed that scrolls the region; IL and DL leave the
// cursor in its column; CUU and CUD pass the region's margins; a region of
// one row is taken, and one whose top is below its bottom homes the cursor.
#ifndef ZORVIK_CONSOLE_TESTING_VTERM_MODEL_H_
#define ZORVIK_CONSOLE_TESTING_VTERM_MODEL_H_

#include <string>
#include <string_view>
#include <vector>

#include "console/testing/model_terminal.h"

struct VTerm;
struct VTermScreen;

namespace zorvik::vt {

class VtermTerminal final : public ModelTerminal {
 public:
  VtermTerminal(int columns, int rows, const std::string& fill = " ");
  ~VtermTerminal() override;
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  void Feed(std::string_view bytes) override;
  // Writes the glyphs with autowrap off and puts the cursor back, a pending
  // wrap included.
  void FillRow(int row, const std::string& glyph) override;
  std::string Cell(int row, int column) const override;
  int columns() const override { return columns_; }
  int cursor_row() const override;
  int cursor_column() const override;
  bool pending_wrap() const override;
  const std::vector<std::string>& unknown() const override { return unknown_; }

 private:
  int columns_, rows_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::string fed_;  // every byte fed, for pending_wrap's replay
  std::vector<std::string> unknown_;
};

}  // namespace zorvik::vt

#endif  // ZORVIK_CONSOLE_TESTING_VTERM_MODEL_H_
