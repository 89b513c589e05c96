// The key driver of the Linux console in its raw keyboard mode: the bytes
// are the PC keyboard's scan codes, turned into keystrokes by a
// ScanCodeTranslator (keyboard/scan_codes.h). Ctrl-C, Ctrl-Z and the quit
// key Ctrl-\ come out as the reports Break, Suspend and Quit; a console
// switch and the lock lights go to the hooks the terminal layer gives. Nothing is
// ever resolved by a timer. Internal to the terminal layer.
#ifndef ZORVIK_TERMINAL_INTERNAL_SCAN_CODE_DRIVER_H_
#define ZORVIK_TERMINAL_INTERNAL_SCAN_CODE_DRIVER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/decoder.h"
#include "keyboard/scan_codes.h"
#include "terminal/internal/key_driver.h"

namespace zorvik {

// What the console does for the keys it no longer handles in raw mode.
struct ScanCodeHooks {
  void (*switch_console)(uint8_t console);  // ScanEvent::SwitchConsole
  void (*show_lights)(uint8_t lights);      // after a lock key, and at once
};

namespace terminal_layer {

class ScanCodeDriver final : public KeyDriver {
 public:
  std::size_t FreeSpace() const override;
  void Push(const uint8_t* bytes, std::size_t count) override;
  DecodedInput Next() override;
  int WaitLimit(bool on_terminal) const override;
  DecodedInput Resolve() override { return {}; }
  void Discard() override { length_ = next_ = 0; }
  std::span<const uint8_t> LastBytes() const override { return translator_.LastBytes(); }

  // Starts over with these hooks (nullptr: none, while the bytes are not
  // scan codes) and the lock states as lights given, shown at once through
  // the hooks. The keys held and the bytes not translated are forgotten:
  // whatever was let go meanwhile was not read here.
  void Start(const ScanCodeHooks* hooks, uint8_t lights);

  // The lock states of the scan codes read, as lights.
  uint8_t Lights() const { return translator_.Lights(); }

 private:
  const ScanCodeHooks* hooks_ = nullptr;
  ScanCodeTranslator translator_;
  std::array<uint8_t, kReadCapacity> bytes_{};  // read, translated up to next_
  std::size_t length_ = 0;
  std::size_t next_ = 0;
};

}  // namespace terminal_layer
}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_INTERNAL_SCAN_CODE_DRIVER_H_
