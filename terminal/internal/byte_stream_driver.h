// The key driver of a byte stream: standard input as a terminal or a pipe,
// its bytes decoded by the terminal decoder (keyboard/decoder.h), with the
// timing of a terminal's unfinished sequences. Internal to the terminal
// layer; terminal/key_source.h states what the source does with it.
//
// On a terminal an unfinished sequence (a lone ESC above all) is resolved
// after the escape wait without a further byte; the beginning of a reply to
// a question the terminal layer asked waits longer, until the answer's
// time (ExpectAnswer). A pipe has no timer: the next byte or the end of the
// input decides.
#ifndef ZORVIK_TERMINAL_INTERNAL_BYTE_STREAM_DRIVER_H_
#define ZORVIK_TERMINAL_INTERNAL_BYTE_STREAM_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/decoder.h"
#include "terminal/internal/key_driver.h"

namespace zorvik::terminal_layer {

class ByteStreamDriver final : public KeyDriver {
 public:
  explicit ByteStreamDriver(int escape_wait_ms) : escape_wait_(escape_wait_ms) {}

  std::size_t FreeSpace() const override;
  void Push(const uint8_t* bytes, std::size_t count) override;
  DecodedInput Next() override;
  int WaitLimit(bool on_terminal) const override;
  DecodedInput Resolve() override;
  void Discard() override { decoder_.DiscardPending(); }
  std::span<const uint8_t> LastBytes() const override { return decoder_.LastBytes(); }

  // How long an unfinished sequence waits for its rest on a terminal.
  void SetEscapeWait(int milliseconds) { escape_wait_ = milliseconds; }

  // An answer is due, for timeout_ms from now: until its device attributes
  // come (each answer ends with them), a reply's beginning waits for its
  // rest until then. Asked again before they came, the time ends with the
  // last answer's.
  void ExpectAnswer(int timeout_ms);

  // Milliseconds left of the time the last ExpectAnswer gave; 0 once it has
  // passed.
  int AnswerTimeLeft() const;

  // See KeyDecoder::SetKeyProtocolOn.
  void SetKeyProtocolOn(bool on, uint8_t flags) { decoder_.SetKeyProtocolOn(on, flags); }

 private:
  // input, after an answer due is counted off when it ends one.
  DecodedInput Counted(DecodedInput input);

  KeyDecoder decoder_;
  int escape_wait_;
  int answers_due_ = 0;            // answers asked for whose device attributes have not come
  long long answer_deadline_ = 0;  // CLOCK_MONOTONIC milliseconds
};

}  // namespace zorvik::terminal_layer

#endif  // ZORVIK_TERMINAL_INTERNAL_BYTE_STREAM_DRIVER_H_
