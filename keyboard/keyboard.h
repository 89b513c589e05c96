// The keyboard: a PC-style keyboard service of our own and the key reader on
// top of it.
//
// The reader turns every keystroke into one KeyCode byte: the keystroke's
// character when it has one, else its scan code translated by ScanCodeTable.
// It talks to the keyboard service only through SoftwareInterrupt with a
// record of ten 16-bit registers, as a program would talk to the PC BIOS
// (interrupt 16h, function number in AH):
//   00h  read: waits for a keystroke and removes it; AL = character,
//        AH = scan code. Keystrokes that only the enhanced read reports
//        (scan code above 84h with character 00h or E0h) are dropped and the
//        read takes the next one; a grey-key character E0h (one with a
//        non-zero scan code) comes back as 00h. A keystroke with a character
//        of its own passes whatever its scan code (the probe's FFh/FFh reads
//        as FFh), and a typed character E0h (scan code 0) stays E0h, so it
//        never turns into the break keystroke.
//   05h  write: appends the keystroke CH = scan code, CL = character at the
//        end of the 16-keystroke buffer; AL = 0 when stored, 1 when full.
//   10h  enhanced read: as 00h, for every keystroke, unchanged.
//   11h  enhanced status: AX = the first waiting keystroke, left in the
//        buffer; the zero flag (bit 6 of flags) is set when none is waiting.
// A service made without the enhanced functions leaves the registers of
// 05h, 10h and 11h untouched.
//
// Keystrokes reach the service from a KeySource: the terminal decoder over
// standard input, or a scripted source in tests. The service pulls from its
// source only when a read needs a keystroke and the buffer is empty, so the
// probe at start-up sees an empty buffer. When the source has ended, every
// read returns the X key: the end of input leaves the program as X does.
//
// Ctrl-Break: NoteBreakKeystroke (safe in a signal handler) queues the break
// keystroke, character 0 with scan code 0, behind the waiting keystrokes. The
// service moves it into the buffer at the start of its next call; while the
// buffer is full it stays queued rather than being lost.
//
// Registers other than those a function answers in are left as they were.
// Function 11h with nothing waiting sets AX to 0 and the zero flag.
//
// The service remembers the keystroke its last read (00h or 10h) delivered
// and where that keystroke came from, for a program that shows what it read
// (LastKeystrokeRead, LastKeystrokeOrigin).
#ifndef ZORVIK_KEYBOARD_KEYBOARD_H_
#define ZORVIK_KEYBOARD_KEYBOARD_H_

#include <array>
#include <cstdint>

namespace zorvik {

using KeyCode = uint8_t;

// One keystroke as the PC keyboard reports it: a character code (0 for a key
// without a character) and a scan code.
struct Keystroke {
  uint8_t character = 0;
  uint8_t scan_code = 0;
};

inline bool operator==(Keystroke a, Keystroke b) {
  return a.character == b.character && a.scan_code == b.scan_code;
}

// The keystroke that stands for the end of input: the X key.
inline constexpr Keystroke kEndOfInputKeystroke{0x58, 0x2D};

enum class SourceResult : uint8_t {
  Key,          // a keystroke was delivered
  Interrupted,  // a signal arrived while waiting; the caller looks again
  End,          // no keystroke will ever come
};

// Where keystrokes come from. NextKeystroke blocks until it has one.
class KeySource {
 public:
  virtual SourceResult NextKeystroke(Keystroke& key) = 0;

 protected:
  ~KeySource() = default;
};

// The record of processor registers passed to SoftwareInterrupt.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};

inline constexpr uint8_t kKeyboardInterrupt = 0x16;
inline constexpr uint16_t kZeroFlag = 0x0040;
inline constexpr uint8_t kKeyBufferSize = 16;

// Raises a software interrupt: loads the record, runs the handler, stores the
// registers back. Only the keyboard service (16h) answers; any other number
// leaves the record as it was.
void SoftwareInterrupt(uint8_t number, Registers& registers);

enum class ServiceKind : uint8_t { Enhanced, StandardOnly };

// Empties the key buffer, forgets a queued break, sets EnhancedKeyboard to 0
// and makes the service one of the given kind. The source stays attached; an
// end it reported is forgotten, so the next read asks it again; the last
// keystroke read is forgotten too.
void ResetKeyboardService(ServiceKind kind = ServiceKind::Enhanced);

// The service pulls keystrokes from source from now on; nullptr acts as an
// input that has ended. Keystrokes already in the buffer stay there.
void AttachKeySource(KeySource* source);

// The break keystroke: character 0, scan code 0.
inline constexpr Keystroke kBreakKeystroke{0, 0};

// Queues the break keystroke. Async-signal-safe.
void NoteBreakKeystroke();

// Drops every keystroke waiting in the buffer, a queued break included.
void DiscardKeystrokes();

// Puts key at the end of the buffer as a key typed on the keyboard does,
// whatever the kind of service (tests use it for keys typed before start-up).
// False, and nothing stored, when the buffer is full.
bool StoreKeystroke(Keystroke key);

// Where the keystroke of a read came from.
enum class KeystrokeOrigin : uint8_t {
  None,        // no read has delivered a keystroke yet
  Source,      // pulled from the key source by that read
  Buffer,      // waited in the buffer: the break, a keystroke written with
               // function 05h or stored with StoreKeystroke
  EndOfInput,  // the source has ended: the X key that stands for the end
};

// The keystroke the last read (function 00h or 10h) delivered in AX: the
// pair behind the KeyCode ReadKeyCode made of it, after the standard read's
// changes (a grey key's E0h as 00h). {0, 0} before the first read. Reads
// made by the probe count too.
Keystroke LastKeystrokeRead();

// Where that keystroke came from; None before the first read.
KeystrokeOrigin LastKeystrokeOrigin();

// --- The reader -------------------------------------------------------------

// 0 until InitKeyboard runs, then 1 when the service has the enhanced
// functions. A read treats any non-zero value as enhanced.
extern uint8_t EnhancedKeyboard;

// 256 translations indexed by scan code, for keystrokes whose character is 0:
// 122 non-zero entries, all different, all in 80h to FFh.
extern const std::array<uint8_t, 256> ScanCodeTable;

// The probe: writes the test keystroke FFh/FFh, looks at the first waiting
// keystroke, and answers 1 (after reading the test keystroke away) only when
// that is exactly the test keystroke. Called only by InitKeyboard.
bool DetectEnhancedKeyboard();

// EnhancedKeyboard := DetectEnhancedKeyboard(). Once, at start-up.
void InitKeyboard();

// Waits for one keystroke and translates it: the character when non-zero,
// else ScanCodeTable[scan code]. Ctrl-Break reads FEh.
KeyCode ReadKeyCode();

// ReadKeyCode with 'a'..'z' lowered by 20h to 'A'..'Z'; nothing else changes.
KeyCode ReadKeyUpper();

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_KEYBOARD_H_
