// Fuzz target for the terminal key decoder, driven the way the terminal key
// source drives it: take every complete key with Next, and when none is
// complete either push the next chunk of input (no more than FreeSpace) or,
// on a terminal, let the short wait run out and call NextForced once; at the
// end of input call NextForced until it says false.
//
// Checked on every input:
// - no stall: whenever Next says false there is room for more bytes (the key
//   source would otherwise read 0 bytes and take it for the end of input),
//   and at the end NextForced drains everything, a remembered CR included;
// - every byte is taken, and no key comes out of nothing;
// - never the break pair (character 0 with scan code 0);
// - without time-outs the keys are the same whatever the split, compared
//   with a run that pushes as much as fits each time;
// - input without ESC: one key per byte except the LF of a CR LF, each the
//   byte itself but Backspace 7Fh as 08h and LF as Enter.
//
// Input: a mode byte (bit 0: time-outs happen, bits 1-3: the largest chunk
// as a power of two), three bytes of seed for the splits and time-outs, then
// the bytes the terminal sends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "keyboard/decoder.h"
#include "keyboard/keyboard.h"

namespace zorvik::fuzz {
namespace {

struct Run {
  std::vector<Keystroke> keys;
};

class Splitter {
 public:
  Splitter(uint32_t seed, size_t largest, bool timeouts)
      : state_(seed * 2654435761u + 1), largest_(largest), timeouts_(timeouts) {}

  size_t NextChunk() { return 1 + Random() % largest_; }
  bool TimeOut() { return timeouts_ && Random() % 4 == 0; }

 private:
  uint32_t Random() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

  uint32_t state_;
  size_t largest_;
  bool timeouts_;
};

std::string Describe(const Keystroke& k) {
  return "{" + std::to_string(k.character) + ", " + std::to_string(k.scan_code) + "}";
}

void Record(Run& run, const Keystroke& key, const std::string& input) {
  FUZZ_CHECK(!(key.character == 0 && key.scan_code == 0),
             "the break pair from the bytes \"" + Printable(input) + "\"");
  run.keys.push_back(key);
  FUZZ_CHECK(run.keys.size() <= input.size(),
             "more keys than bytes from \"" + Printable(input) + "\"");
}

// splitter == nullptr: push as much as fits each time, no time-outs.
Run Decode(const std::string& input, Splitter* splitter) {
  Run run;
  KeyDecoder decoder;
  size_t pushed = 0;
  Keystroke key;
  for (;;) {
    while (decoder.Next(key)) {
      Record(run, key, input);
    }
    if (pushed == input.size()) {
      break;
    }
    FUZZ_CHECK(decoder.FreeSpace() > 0, "no key complete and no room for more bytes after " +
                                            std::to_string(pushed) + " bytes of \"" +
                                            Printable(input) + "\"");
    if (splitter != nullptr && decoder.HasPending() && splitter->TimeOut()) {
      if (decoder.NextForced(key)) {
        Record(run, key, input);
      }
      continue;
    }
    size_t chunk = splitter != nullptr ? splitter->NextChunk() : decoder.FreeSpace();
    if (chunk > input.size() - pushed) {
      chunk = input.size() - pushed;
    }
    if (chunk > decoder.FreeSpace()) {
      chunk = decoder.FreeSpace();
    }
    const size_t taken =
        decoder.Push(reinterpret_cast<const uint8_t*>(input.data()) + pushed, chunk);
    FUZZ_CHECK(taken == chunk, "Push took " + std::to_string(taken) + " of " +
                                   std::to_string(chunk) + " with room for them");
    pushed += taken;
  }
  // The end of input drains everything: it cannot take more calls than bytes.
  for (size_t i = 0; decoder.NextForced(key); ++i) {
    Record(run, key, input);
    FUZZ_CHECK(i <= input.size(), "NextForced never says false");
  }
  FUZZ_CHECK(!decoder.HasPending(), "bytes or a CR still pending after the end of input");
  FUZZ_CHECK(decoder.FreeSpace() == KeyDecoder::kCapacity, "bytes left in the decoder");
  return run;
}

void CheckWithoutEscape(const std::string& input, const Run& run) {
  if (input.find('\x1b') != std::string::npos) {
    return;
  }
  std::vector<uint8_t> want;
  for (size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<uint8_t>(input[i]);
    if (byte == '\n' && i > 0 && input[i - 1] == '\r') {
      continue;
    }
    want.push_back(byte == 0x7F ? 0x08 : byte == '\n' ? '\r' : byte);
  }
  FUZZ_CHECK(run.keys.size() == want.size(), std::to_string(run.keys.size()) + " keys, want " +
                                                 std::to_string(want.size()) + " from \"" +
                                                 Printable(input) + "\"");
  for (size_t i = 0; i < want.size(); ++i) {
    FUZZ_CHECK(run.keys[i].character == want[i], "key " + std::to_string(i) + " is " +
                                                     Describe(run.keys[i]) + ", want character " +
                                                     std::to_string(want[i]));
  }
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvik::fuzz;
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const uint32_t seed = in.Byte() | (in.Byte() << 8) | (in.Byte() << 16);
  const std::string input = in.Rest();
  const bool timeouts = (mode & 1) != 0;
  const size_t largest = size_t{1} << ((mode >> 1) & 7);

  const Run whole = Decode(input, nullptr);
  CheckWithoutEscape(input, whole);
  Splitter splitter(seed, largest, timeouts);
  const Run split = Decode(input, &splitter);
  if (!timeouts) {
    FUZZ_CHECK(split.keys.size() == whole.keys.size(),
               std::to_string(split.keys.size()) + " keys split, " +
                   std::to_string(whole.keys.size()) + " whole, from \"" + Printable(input) + "\"");
    for (size_t i = 0; i < whole.keys.size(); ++i) {
      FUZZ_CHECK(split.keys[i] == whole.keys[i],
                 "key " + std::to_string(i) + " split " + Describe(split.keys[i]) + ", whole " +
                     Describe(whole.keys[i]) + ", from \"" + Printable(input) + "\"");
    }
  }
  return 0;
}
