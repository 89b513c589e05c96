// The Linux virtual console's own keyboard, for the terminal layer: its raw
// mode, in which the console hands the program the PC keyboard's scan codes
// (keyboard/scan_codes.h turns them into keystrokes), the keyboard's lights,
// switching consoles, and the guardian that gives the keyboard back when
// the program is killed outright or stopped from elsewhere. Off Linux no descriptor is a virtual
// console and each of these does nothing.
//
// Where standard input is a virtual console and a key source is connected,
// the terminal layer puts its keyboard into raw mode each time it takes the
// terminal, with settings raw without ISIG too (no byte of a scan code may
// raise a signal), so that every key of the PC keyboard reads as its pair;
// nothing is asked about the key protocol. In raw mode the kernel neither
// switches consoles, nor lights the lock lights, nor raises a signal for
// Ctrl-C: the program does all three (Ctrl-Alt-F1 to F12 and
// Ctrl-Alt-Left/Right switch; Ctrl-C, Ctrl-Z and Ctrl-\ take the signals'
// path from the key source). It takes the lock states from the console
// each time it takes the keyboard (a lock key typed while it was suspended
// counts) and keeps the console's own in step with its own, so that a Num
// Lock turned on in the program stays on, as after any other program.
// The keyboard's mode as found is given back wherever the settings are,
// before them (terminal/internal/give_back.h): a suspend, every way out, a
// fault's handler. Where the console refuses the raw mode (another user's
// console), or the program is told not to use it, the keys are read
// through the console's keymap as on any terminal.
#ifndef ZORVIK_TERMINAL_VT_KEYBOARD_H_
#define ZORVIK_TERMINAL_VT_KEYBOARD_H_

#include <termios.h>

#include <cstdint>

#include "terminal/internal/give_back.h"

namespace zorvik::terminal_layer {

// Whether fd is a virtual console whose keyboard mode can be read.
bool IsVirtualConsole(int fd);

// Puts fd's keyboard into raw mode (the mode it had is kept, the first
// time, for LeaveRawKeyboard; the guardian is told), its lights showing the console's lock
// states, and reads those states as lights (kCapsLockLight and so on) into
// lights. False, nothing changed, when the mode cannot be set (another
// user's console).
bool EnterRawKeyboard(int fd, uint8_t& lights);

// The keyboard's mode as EnterRawKeyboard found it, its lights showing the
// console's lock states again; the guardian is told once it is given back.
// Async-signal-safe.
void LeaveRawKeyboard(int fd);

// Sets the console's own lock states as lights says, which its lights
// show (and which stay so when the program has ended); the lock states a
// reset of the console brings (setleds -D) are kept.
void ShowLights(int fd, uint8_t lights);

// Brings console n (1 to 63) to the front; kPreviousConsole and
// kNextConsole (keyboard/scan_codes.h) the console before or after this
// one, among those in use.
void SwitchConsole(int fd, uint8_t n);

// Starts, once, a process that holds the console fd and waits for this
// one to end; called while the program holds the keyboard raw. It gives
// back only what this program left: while the program holds the keyboard
// raw (told by EnterRawKeyboard and LeaveRawKeyboard; not after it gave it
// back, at a suspend or on a way out, when the console may be another
// program's since). Then, if the keyboard is still raw, it gives the
// console back in the order every path does (GiveBackInOrder): the
// keyboard's mode and its lights, `leave` written there (the bytes that
// leave the program's screen, as a fault's handler writes them, as they are
// at the start; empty where the screen is not on this console), and the
// terminal settings `settings`. It does so when the program has ended (killed with SIGKILL, it
// could restore nothing), and when it is stopped from elsewhere (SIGSTOP,
// which it cannot catch; the keys typed meanwhile are dropped too): the
// program takes the keyboard again when continued. The same at the end
// when the console hung up (its session ended: no descriptor open on it
// works any more, so the program could restore nothing): then the console
// is opened again by its name, by a process of a session of its own. It is
// a process group of its own, ignores every signal it can, and keeps no
// other descriptor of the program's open.
void StartGuardian(int fd, const struct termios& settings, const LeaveBytes& leave);

}  // namespace zorvik::terminal_layer

#endif  // ZORVIK_TERMINAL_VT_KEYBOARD_H_
