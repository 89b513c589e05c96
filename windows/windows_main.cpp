// zorvik.exe: the program in the Windows console. Without arguments, the
// dialogue: keys from the console's key records (or from the bytes of
// standard input when that is a pipe or a file), the screen in a console
// screen buffer of its own (or, with standard output a file or a pipe, the
// final screen as text at the end). With --keys, the key inspector over the
// same keys: on the screen when standard output is the console, else one
// line per key as it comes. With other arguments, what the command line
// asks for (dialogue/command_line.h): usage, version or one-shot
// conversions, none of which touches the console.
//
// Text goes to files and pipes with CR LF line ends (the C runtime's text
// mode); standard input is read as bytes (binary mode), so that CR, LF and
// CR LF end a line or an entry as on Unix and Ctrl-Z is a byte like any
// other.
#include <fcntl.h>
#include <io.h>

#include "console/mirror.h"
#include "dialogue/command_line.h"
#include "dialogue/dialogue.h"
#include "dialogue/key_inspector.h"
#include "dialogue/one_shot.h"
#include "keyboard/keyboard.h"
#include "windows/console_input.h"
#include "windows/console_window.h"

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kError = 2;

}  // namespace

int main(int argc, char** argv) {
  _setmode(kInput, _O_BINARY);
  const zorvik::CommandLine line = zorvik::ReadCommandLine(argc, argv);
  if (zorvik::AnsweredWithoutScreen(line)) {
    return zorvik::AnswerCommandLine(line, argc, argv, kInput, kOutput, kError);
  }
  const bool inspector = line.mode == zorvik::ProgramMode::Keys;

  static zorvik::ConsoleInput keys;
  static zorvik::ConsoleWindow window(&keys);
  zorvik::AttachKeySource(&keys);
  zorvik::SetScreenMirror(&window);
  zorvik::SetConsoleHost(&window);
  if (inspector) {
    const auto how =
        window.IsConsole() ? zorvik::InspectorOutput::Screen : zorvik::InspectorOutput::Lines;
    window.Finish(zorvik::RunKeyInspectorWith(&keys, how, kOutput, kError));
  }
  window.Finish(zorvik::RunProgram());
}
