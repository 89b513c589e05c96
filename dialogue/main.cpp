// zorvik: the program. It takes no arguments and reads no command line; keys
// come from standard input, the screen goes to standard output.
#include <unistd.h>

#include "console/terminal.h"
#include "dialogue/dialogue.h"
#include "keyboard/keyboard.h"
#include "keyboard/terminal_source.h"

int main() {
  zorvik::TerminalKeySource keys(STDIN_FILENO, zorvik::HandleTerminalEvents,
                                 zorvik::PlaceTerminalCursor);
  zorvik::AttachKeySource(&keys);
  zorvik::ConnectConsoleToTerminal();
  zorvik::EndProgram(zorvik::RunProgram());
}
