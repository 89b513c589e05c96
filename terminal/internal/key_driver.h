// What the terminal key source (terminal/key_source.h) asks of the driver
// of the input it reads, one driver per kind of input: a terminal's or a
// pipe's bytes (byte_stream_driver.h), the Linux console's scan codes
// (scan_code_driver.h). The source owns the descriptor, the waits, the
// reads and the path of the reports (to the terminal layer, to signals); a
// driver only turns the bytes it is given into keystrokes and reports, and
// says how long the source may wait for more. No descriptor, no heap.
// Internal to the terminal layer.
#ifndef ZORVIK_TERMINAL_INTERNAL_KEY_DRIVER_H_
#define ZORVIK_TERMINAL_INTERNAL_KEY_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/decoder.h"

namespace zorvik::terminal_layer {

// The most bytes one read takes in, whatever the driver.
inline constexpr std::size_t kReadCapacity = 64;

class KeyDriver {
 public:
  // How many bytes the next read may bring (at most kReadCapacity). Never 0
  // once Next has given nothing, the only time the source reads.
  virtual std::size_t FreeSpace() const = 0;

  // Takes the count bytes a read brought, count at most FreeSpace().
  virtual void Push(const uint8_t* bytes, std::size_t count) = 0;

  // The next keystroke or report of the bytes pushed, in their order; kind
  // None when none is complete (once the input has ended, the source then
  // calls Resolve for what is left unfinished).
  virtual DecodedInput Next() = 0;

  // How long, at most, the source may wait for more bytes before calling
  // Resolve, on a terminal (on_terminal) or not; kWaitForever
  // (terminal/wait.h) when nothing would be resolved.
  virtual int WaitLimit(bool on_terminal) const = 0;

  // The wait for more ran out: what is left unfinished, resolved (a lone
  // ESC: the Escape key) or dropped.
  virtual DecodedInput Resolve() = 0;

  // Drops the bytes pushed and not made into anything yet.
  virtual void Discard() = 0;

  // The bytes of the keystroke or report Next or Resolve gave last.
  virtual std::span<const uint8_t> LastBytes() const = 0;

 protected:
  ~KeyDriver() = default;
};

}  // namespace zorvik::terminal_layer

#endif  // ZORVIK_TERMINAL_INTERNAL_KEY_DRIVER_H_
