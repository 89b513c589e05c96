// Rows of the in-memory screen as text, for the tests' expectations. Rows
// count from 1 to 25; each cell's byte becomes one character as it is.
#ifndef ZORVIK_TESTS_SUPPORT_SCREEN_ROWS_H_
#define ZORVIK_TESTS_SUPPORT_SCREEN_ROWS_H_

#include <cstddef>
#include <string>

#include "console/console.h"

namespace zorvik {

// All 80 cells of row `row` of `screen`.
inline std::string RowOf(const Screen& screen, int row) {
  const auto& cells = screen.cells[static_cast<std::size_t>(row - 1)];
  return {cells.begin(), cells.end()};
}

// All 80 cells of row `row` of the screen as it stands now.
inline std::string Row(int row) { return RowOf(ConsoleScreen(), row); }

// Row `row` of the screen as it stands now, without its trailing blanks.
inline std::string TrimmedRow(int row) {
  std::string text = Row(row);
  return text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace zorvik

#endif  // ZORVIK_TESTS_SUPPORT_SCREEN_ROWS_H_
