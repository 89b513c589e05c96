// What the display's tests need of a terminal: fed the display's bytes, it
// tells what each cell shows and where the cursor stands. There are two of
// them, so that every display test runs on each: the project's own small VT
// model (vt_model.h), and libvterm (vterm_model.h), an emulator written by
// others, where the build found it. A fault the display shares with the model
// written beside it shows on the other.
//
// Rows and columns are 1-based throughout.
#ifndef ZORVIK_CONSOLE_MODEL_TERMINAL_H_
#define ZORVIK_CONSOLE_MODEL_TERMINAL_H_

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::vt {

class ModelTerminal {
 public:
  virtual ~ModelTerminal() = default;

  // Applies the bytes as the terminal would; a sequence may be split across
  // calls.
  virtual void Feed(std::string_view bytes) = 0;

  // Puts glyph in every cell of the row, as if some other program had
  // written there; the cursor does not move.
  virtual void FillRow(int row, const std::string& glyph) = 0;

  // The glyph (UTF-8) the cell at row and column shows; a blank cell is " ".
  // A cell that is not one column wide shows as a description in brackets,
  // which no glyph of the display equals.
  virtual std::string Cell(int row, int column) const = 0;

  // The row's cells from column `from` to `to` (0: the last), joined.
  std::string Row(int row, int from = 1, int to = 0) const;

  virtual int columns() const = 0;
  virtual int cursor_row() const = 0;
  virtual int cursor_column() const = 0;

  // Whether a character written now would go to the start of the next row
  // (it was written into the last column and nothing has moved the cursor).
  virtual bool pending_wrap() const = 0;

  // What the terminal did not understand, in a few words each, in order.
  virtual const std::vector<std::string>& unknown() const = 0;
};

enum class ModelKind : uint8_t { Project, Libvterm };

// The kinds this build has: the project's model always, libvterm where the
// build found it.
std::vector<ModelKind> ModelKinds();

// "project" or "libvterm", for test names and messages.
std::string_view ModelName(ModelKind kind);

// The name, for GoogleTest's messages.
void PrintTo(ModelKind kind, std::ostream* out);

// A terminal of this size whose cells all show `fill`, the cursor home.
// `kind` must be one of ModelKinds().
std::unique_ptr<ModelTerminal> MakeModelTerminal(ModelKind kind, int columns, int rows,
                                                 const std::string& fill = " ");

}  // namespace zorvik::vt

#endif  // ZORVIK_CONSOLE_MODEL_TERMINAL_H_
