#include "terminal/internal/byte_stream_driver.h"

#include <cassert>

#include "terminal/wait.h"

namespace zorvik::terminal_layer {

static_assert(KeyDecoder::kCapacity <= kReadCapacity);

std::size_t ByteStreamDriver::FreeSpace() const {
  // An unfinished prefix never exceeds kMaxSequenceLength + 1 bytes, so the
  // decoder always has room and a read of 0 bytes means the end of input.
  assert(decoder_.FreeSpace() > 0);
  return decoder_.FreeSpace();
}

void ByteStreamDriver::Push(const uint8_t* bytes, std::size_t count) {
  decoder_.Push(bytes, count);
}

DecodedInput ByteStreamDriver::Next() { return Counted(decoder_.Next()); }

DecodedInput ByteStreamDriver::Resolve() { return Counted(decoder_.NextForced()); }

int ByteStreamDriver::WaitLimit(bool on_terminal) const {
  // On a terminal the rest of a started sequence gets a short wait only;
  // the rest of a reply the terminal layer awaits, until the answer's time.
  if (!on_terminal || !decoder_.HasPending()) {
    return kWaitForever;
  }
  int wait = escape_wait_;
  if (answers_due_ > 0 && decoder_.ReplyInProgress()) {
    const long long left = answer_deadline_ - NowMilliseconds();
    if (left > wait) {
      wait = static_cast<int>(left);
    }
  }
  return wait;
}

void ByteStreamDriver::ExpectAnswer(int timeout_ms) {
  ++answers_due_;
  answer_deadline_ = NowMilliseconds() + timeout_ms;
}

int ByteStreamDriver::AnswerTimeLeft() const {
  const long long left = answer_deadline_ - NowMilliseconds();
  return left > 0 ? static_cast<int>(left) : 0;
}

DecodedInput ByteStreamDriver::Counted(DecodedInput input) {
  if (input.kind == InputKind::Report && input.report == TerminalReport::DeviceAttributes &&
      answers_due_ > 0) {
    --answers_due_;
  }
  return input;
}

}  // namespace zorvik::terminal_layer
