// zorvik: the program. Without arguments, the dialogue: keys come from
// standard input, the screen goes to standard output. With --keys, the key
// inspector (dialogue/key_inspector.h) over the same terminal layer: on the
// screen when standard output is a terminal, else as plain lines. With other
// arguments, what the command line asks for (dialogue/command_line.h):
// usage, version or one-shot conversions, none of which touches the
// terminal.
//
// The environment is read once: TERM, before the dialogue or the inspector
// starts. With standard output a terminal and TERM=dumb, both are refused
// (exit status 1, the terminal untouched); an unset TERM is no reason to
// refuse.
#include <unistd.h>

#include <cstdlib>

#include "dialogue/command_line.h"
#include "dialogue/dialogue.h"
#include "dialogue/one_shot.h"
#include "keyboard/keyboard.h"
#include "terminal/inspector_bytes.h"
#include "terminal/key_source.h"
#include "terminal/output.h"
#include "terminal/term_name.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  const zorvik::CommandLine line = zorvik::ReadCommandLine(argc, argv);
  if (zorvik::AnsweredWithoutScreen(line)) {
    return zorvik::AnswerCommandLine(line, argc, argv, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
  }
  const bool inspector = line.mode == zorvik::ProgramMode::Keys;
  zorvik::HoldClosedStandardDescriptors();
  const bool to_terminal = isatty(STDOUT_FILENO) == 1;
  if (to_terminal && !zorvik::TerminalCanMoveCursor(std::getenv("TERM"))) {
    zorvik::WriteAll(STDERR_FILENO, zorvik::DumbTerminalText());
    return zorvik::kExitFailure;
  }

  zorvik::TerminalKeySource keys(STDIN_FILENO, zorvik::HandleTerminalEvents,
                                 zorvik::PlaceTerminalCursor, zorvik::HandleTerminalReport);
  zorvik::AttachKeySource(&keys);
  zorvik::ConnectConsoleToTerminal(&keys, line.console_keyboard);
  if (inspector) {
    const auto how = to_terminal ? zorvik::InspectorOutput::Screen : zorvik::InspectorOutput::Lines;
    zorvik::EndProgram(zorvik::RunKeyInspector(&keys, how, STDOUT_FILENO, STDERR_FILENO));
  }
  zorvik::EndProgram(zorvik::RunProgram());
}
