// The PC keyboard's own scan codes turned into keystroke pairs, as the PC's
// keyboard handler did: what the Linux console gives in its raw keyboard
// mode. Pure: bytes in, events out; no heap.
//
// The bytes are the set-1 codes of the keyboard: a key's make code when it
// goes down (again while it is held: the typematic repeat), its break code
// (make | 80h) when it comes up, E0h before the codes of the keys the
// enhanced keyboard added or doubled, and E1h 1Dh 45h E1h 9Dh C5h for the
// Pause key. The translator keeps what the PC's handler kept: the left and
// right Shift, Ctrl and Alt held, and the Caps Lock, Num Lock and Scroll
// Lock states, each lock turned over when its key goes down (not by the
// repeat while it is held). Each make code of a key with pairs gives the
// pair the PC keyboard service reports for it (keyboard/pc_keys.h), with
// these exceptions, which give an event of their own instead:
// - the break, the suspend and the quit (StopKeyOf, keyboard/pc_keys.h:
//   Ctrl with C, Z or \, Ctrl with the Pause key, which sends E0h 46h
//   then): Stop;
// - Ctrl and Alt with F1 to F12: SwitchConsole to that console, with the
//   grey or keypad Left and Right: SwitchConsole to the one before or
//   after, the console's own functions (Alt alone with an F key is the
//   PC's Alt-F key);
// - a lock key: LocksChanged, for the keyboard's lights;
// - the keypad's digit keys with Alt held (not Ctrl): the PC's Alt-keypad
//   character entry (keyboard/alt_keypad.h), whose character comes as a
//   Keystroke with scan code 0 when the last Alt held comes up.
// Nothing else comes of: break codes, the modifier keys themselves, the
// keys the PC does not read (Pause, the Windows and Menu keys), SysRq (the Print
// Screen key with Alt, 54h: the kernel keeps Alt-SysRq for itself in every
// keyboard mode), Ctrl-Alt-Delete (which the PC's handler kept to restart
// the machine), keys with no pair in that state (Ctrl-1), the "fake shifts"
// keyboards send around the grey keys (E0h 2Ah, E0h AAh, E0h 36h, E0h B6h),
// and codes that are no key of the table.
#ifndef ZORVIK_KEYBOARD_SCAN_CODES_H_
#define ZORVIK_KEYBOARD_SCAN_CODES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/alt_keypad.h"
#include "keyboard/keyboard.h"
#include "keyboard/pc_keys.h"

namespace zorvik {

// The lock states, as the keyboard's lights show them (the bits of the
// Linux console's KDSETLED): Scroll Lock 1, Num Lock 2, Caps Lock 4.
inline constexpr uint8_t kScrollLockLight = 1, kNumLockLight = 2, kCapsLockLight = 4;

struct ScanEvent {
  enum class Kind : uint8_t {
    None,           // nothing yet, or nothing at all for these bytes
    Keystroke,      // key
    Stop,           // stop: the break, the suspend or the quit
    SwitchConsole,  // console: 1 to 12, or kPreviousConsole, kNextConsole
    LocksChanged,   // ScanCodeTranslator::Lights() tells the new states
  };
  Kind kind = Kind::None;
  Keystroke key;
  StopKey stop = StopKey::None;
  uint8_t console = 0;
};

inline constexpr uint8_t kPreviousConsole = 0xFE;
inline constexpr uint8_t kNextConsole = 0xFF;

class ScanCodeTranslator {
 public:
  // The bytes of an event are at most those of Pause.
  static constexpr std::size_t kMaxBytes = 6;

  // Takes the next byte; an event once a key's code is complete.
  ScanEvent Push(uint8_t byte);

  // The bytes that made the last event other than None (for a program that
  // shows them, the key inspector).
  std::span<const uint8_t> LastBytes() const { return {last_.data(), last_length_}; }

  // The lock states as lights (kScrollLockLight and so on).
  uint8_t Lights() const { return lights_; }
  void SetLights(uint8_t lights) { lights_ = lights & 7u; }

  // Forgets the keys held: after the console was switched away, the keys
  // let go there never come here.
  void ReleaseAll();

 private:
  ScanEvent KeyDown(uint8_t make, uint8_t prefix);
  ScanEvent KeyUp(uint8_t make, uint8_t prefix);
  // Ends the code in pending_: its bytes become LastBytes when it made an
  // event. Returns the event.
  ScanEvent EndCode(ScanEvent event);

  // The bytes of the code not finished yet, and of the one before.
  std::array<uint8_t, kMaxBytes> pending_{};
  std::size_t pending_length_ = 0;
  std::array<uint8_t, kMaxBytes> last_{};
  std::size_t last_length_ = 0;
  // Modifiers held: left and right Shift, Ctrl, Alt.
  bool left_shift_ = false, right_shift_ = false;
  bool left_ctrl_ = false, right_ctrl_ = false;
  bool left_alt_ = false, right_alt_ = false;
  // The lock keys held, so that their repeat turns nothing over.
  uint8_t locks_held_ = 0;
  uint8_t lights_ = 0;
  AltKeypadEntry alt_entry_;
};

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_SCAN_CODES_H_
