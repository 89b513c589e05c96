// A tiny program for the terminal tests: draws a scripted screen through the
// console (frame, history lines with scrolls, a binary result ending at
// column 80, a prompt), then echoes typed keys until 'q' or the end of input.
// After the script and after every key it writes the in-memory screen as
// text to the file named by its argument (through a temporary and a rename),
// and its process id to that name plus ".pid", so a test can compare the
// terminal with the screen and send it signals.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/display.h"
#include "terminal/terminal.h"
#include "terminal/wait.h"

namespace {

using zorvik::FromView;
using zorvik::GotoColumnRow;
using zorvik::WriteText;

std::string screen_file;

void SaveScreen() {
  if (screen_file.empty()) {
    return;
  }
  static char text[zorvik::kScreenTextCapacity];
  const std::size_t length = zorvik::ScreenText(zorvik::ConsoleScreen(), text);
  const std::string temporary = screen_file + ".tmp";
  if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
    std::fwrite(text, 1, length, f);
    std::fclose(f);
    std::rename(temporary.c_str(), screen_file.c_str());
  }
}

void Write(const std::string& text) { WriteText(FromView(text)); }

void Prompt() {
  GotoColumnRow(1, 24);
  Write("Number (Enter: new bases, X: exit): ");
  zorvik::ClearToLineEnd();
}

void Script() {
  zorvik::ClearScreen();
  GotoColumnRow(4, 1);
  Write("ZORVIK v1.1 (32 bit integer)");
  for (const uint8_t row : {2, 23}) {
    GotoColumnRow(1, row);
    for (int i = 0; i < 80; ++i) {
      WriteText('=');
    }
  }
  uint8_t row = 3;
  for (int line = 1; line <= 24; ++line) {
    GotoColumnRow(7, row);
    for (const char c : std::to_string(line * 4099)) {
      WriteText(static_cast<uint8_t>(c));
    }
    Write(" U");
    GotoColumnRow(47, row);
    std::string binary;
    for (int bit = 31; bit >= 0; --bit) {
      binary += ((line * 4099u) >> bit & 1u) != 0 ? '1' : '0';
    }
    Write(binary + " B");  // ends at column 80
    Prompt();
    if (row < 22) {
      ++row;
    } else {
      GotoColumnRow(1, 3);
      zorvik::DeleteLine();
      GotoColumnRow(1, 22);
      zorvik::InsertLine();
    }
  }
  GotoColumnRow(7, row);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    screen_file = argv[1];
    const std::string pid_file = screen_file + ".pid";
    if (FILE* f = std::fopen(pid_file.c_str(), "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  zorvik::ConnectConsoleToTerminal();
  zorvik::InitConsole();
  Script();
  SaveScreen();
  for (;;) {
    zorvik::PlaceTerminalCursor();  // as the key source does before each wait
    const zorvik::WaitResult waited = zorvik::WaitForInput(STDIN_FILENO, zorvik::kWaitForever);
    if (waited == zorvik::WaitResult::Interrupted) {
      zorvik::HandleTerminalEvents();
      SaveScreen();
      continue;
    }
    if (waited == zorvik::WaitResult::Closed) {
      zorvik::EndProgram(0);
    }
    unsigned char byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n <= 0) {
      zorvik::EndProgram(0);  // end of input
    }
    if (byte == 'q') {
      GotoColumnRow(1, 23);
      zorvik::ClearToLineEnd();
      zorvik::EndProgram(0);
    }
    if (byte >= 0x20 && byte < 0x7F) {
      WriteText(byte);
    } else if (byte == 0x7F || byte == 8) {
      Write("\b \b");
    }
    SaveScreen();
  }
}
