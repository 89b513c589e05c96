// What the terminal's name (TERM) tells the program: whether the screen can
// be drawn there at all, and what the program says when it cannot. Pure.
#ifndef ZORVIK_TERMINAL_TERM_NAME_H_
#define ZORVIK_TERMINAL_TERM_NAME_H_

#include <string_view>

namespace zorvik {

// False for a TERM value naming a terminal that cannot move its cursor
// ("dumb"); true for any other, and for an unset one (nullptr): an unset
// TERM is no reason to refuse.
bool TerminalCanMoveCursor(const char* term);

// The line standard error gets when the dialogue or the key inspector's
// screen is refused because the terminal cannot move its cursor.
std::string_view DumbTerminalText();

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_TERM_NAME_H_
