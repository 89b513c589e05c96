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

namespace {

// Usage, version, conversions, or the error; the exit status.
int AnswerCommandLine(const zorvik::CommandLine& line, int argc, const char* const* argv) {
  if (line.error != zorvik::ArgumentError::None) {
    zorvik::Message message;
    zorvik::DescribeError(line, message);
    zorvik::WriteAll(STDERR_FILENO, message.View());
    return zorvik::kExitUsage;
  }
  switch (line.mode) {
    case zorvik::ProgramMode::Help:
      return zorvik::WriteAll(STDOUT_FILENO, zorvik::UsageText()) == zorvik::WriteResult::Written
                 ? 0
                 : zorvik::ReportWriteFailure(STDERR_FILENO);
    case zorvik::ProgramMode::Version:
      return zorvik::WriteAll(STDOUT_FILENO, zorvik::VersionText()) == zorvik::WriteResult::Written
                 ? 0
                 : zorvik::ReportWriteFailure(STDERR_FILENO);
    case zorvik::ProgramMode::Convert:
      return zorvik::RunConversions(line, argc, argv, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    case zorvik::ProgramMode::Dialogue:
    case zorvik::ProgramMode::Keys:
      break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const zorvik::CommandLine line = zorvik::ReadCommandLine(argc, argv);
  const bool inspector = line.mode == zorvik::ProgramMode::Keys;
  if (line.error != zorvik::ArgumentError::None ||
      (line.mode != zorvik::ProgramMode::Dialogue && !inspector)) {
    return AnswerCommandLine(line, argc, argv);
  }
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
