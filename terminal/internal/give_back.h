// Giving the terminal back: the one order of its steps, taken by each of
// the three paths that give it back, and the bytes that leave the screen
// made ahead for the two that cannot run the display. Internal to the
// terminal layer.
//
// The paths: the way out of raw mode in the main flow (GiveTerminalBack,
// job_control.cpp), a fault's handler (terminal.cpp, async-signal-safe
// calls only), and the console's guardian (vt_keyboard.cpp, another
// process, after the program was killed or stopped from elsewhere). Each
// supplies the steps as it can take them; a step it has nothing for does
// nothing.
#ifndef ZORVIK_TERMINAL_INTERNAL_GIVE_BACK_H_
#define ZORVIK_TERMINAL_INTERNAL_GIVE_BACK_H_

#include <termios.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "console/display.h"
#include "terminal/output.h"

namespace zorvik::terminal_layer {

// The bytes that leave the screen (Display::LeaveBytes), made while the
// display can still run, for a path that cannot run it.
struct LeaveBytes {
  std::array<char, kLeaveBytesCapacity> bytes{};
  std::size_t length = 0;

  std::string_view View() const { return {bytes.data(), length}; }
};

// fd's saved settings back, once what was written to it has drained, or at
// once where output was dropped (terminal/output.h): it would never drain.
// Async-signal-safe.
inline void RestoreSettings(int fd, const struct termios& saved) {
  tcsetattr(fd, OutputDropped() ? TCSANOW : TCSADRAIN, &saved);
}

// The steps, in their order:
// 1. WriteScreen: what the display made and has not written yet, so that
//    every byte below comes after it, never inside a sequence of it.
// 2. PopProtocol: the key protocol, which no shell undoes, popped.
// 3. RestoreKeyboard: the console's keyboard mode and lights as found.
//    Before the settings: these give ISIG back, and a scan code the raw
//    keyboard still sent would then raise a signal (1Ch, the Enter key's
//    make code, is the quit character).
// 4. WriteLeave: the scrolling region reset, the cursor placed and shown;
//    still with the raw settings, which write the bytes as they are.
// 5. RestoreOutput: standard output's settings, after its bytes (waiting
//    for them to drain, unless output was dropped).
// 6. DropTypedAhead: the input not read, where it must not reach whoever
//    reads the terminal next (an answer to the key protocol's query still
//    due, a program stopped from elsewhere).
// 7. RestoreInput: standard input's settings, last.
template <typename Steps>
void GiveBackInOrder(const Steps& steps) {
  steps.WriteScreen();
  steps.PopProtocol();
  steps.RestoreKeyboard();
  steps.WriteLeave();
  steps.RestoreOutput();
  steps.DropTypedAhead();
  steps.RestoreInput();
}

}  // namespace zorvik::terminal_layer

#endif  // ZORVIK_TERMINAL_INTERNAL_GIVE_BACK_H_
