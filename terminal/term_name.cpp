/*
 * Judges TERM by one exact name and supplies the fixed refusal line.
 */
#include "terminal/term_name.h"

#include <cstring>
#include <string_view>

namespace zorvik {

bool TerminalCanMoveCursor(const char* term) {
  // The null test comes first because strcmp must not be given nullptr.
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string_view DumbTerminalText() {
  return "zorvik: the screen needs a terminal that can move its cursor, and TERM=dumb says"
         " this one cannot; conversions with -f and -t need none, nor --keys writing to a pipe"
         " (see 'zorvik --help')\n";
}

}  // namespace zorvik
