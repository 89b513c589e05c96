// Tests of what TERM tells the program.
#include "terminal/term_name.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(TermName, OnlyTheDumbTerminalCannotMoveItsCursor) {
  EXPECT_FALSE(TerminalCanMoveCursor("dumb"));
  EXPECT_TRUE(TerminalCanMoveCursor(nullptr));
  // The match is whole and case-sensitive, so "dumb2" and "Dumb" pass, as does an empty TERM.
  for (const char* term : {"", "xterm-256color", "vt100", "linux", "dumb2", "Dumb", "screen"}) {
    EXPECT_TRUE(TerminalCanMoveCursor(term)) << term;
  }
}

TEST(TermName, TheRefusalIsOnePlainLine) {
  const std::string_view text = DumbTerminalText();
  // Empty text must stop here: find would return npos and size() - 1 would wrap to that same
  // value, so the next check would pass.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  for (const char c : text) {
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace zorvik
