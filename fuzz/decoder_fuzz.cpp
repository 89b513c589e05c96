// Fuzz target for the terminal key decoder, driven the way the terminal key
// source drives it: take every complete key or report with Next, and when
// none is complete either push the next chunk of input (no more than
// FreeSpace) or, on a terminal, let the short wait run out and call
// NextForced once; at the end of input call NextForced until it gives
// nothing.
//
// Checked on every input:
// - no stall: whenever Next gives nothing there is room for more bytes (the
//   key source would otherwise read 0 bytes and take it for the end of
//   input), and at the end NextForced drains everything, a remembered CR
//   included;
// - every byte is taken, and no key or report comes out of nothing: there
//   are never more of them than bytes, and the bytes each was made of
//   (LastBytes) stand in the input in the order they came, each after the
//   last;
// - never the break pair (character 0 with scan code 0);
// - a bare CSI P is the grey Delete until a KeyProtocolFlags report has come
//   out, F1 from then on (and with the ESC before it, Alt-Delete or Alt-F1),
//   and the decoder's encoding says the same;
// - without time-outs the keys and reports, and their bytes, are the same
//   whatever the split, compared with a run that pushes as much as fits each
//   time: the skipping of strings and long sequences carries across pushes,
//   and so does the encoding a report switched (only a CR LF split between
//   pushes is one Enter of the CR's byte alone);
// - input without ESC: one key per byte except the LF of a CR LF, each the
//   byte itself but Backspace 7Fh as 08h and LF as Enter, and no report.
//
// Input: a mode byte (bit 0: time-outs happen, bits 1-3: the largest chunk
// as a power of two, bit 4: the kitty protocol on with the flags the program
// pushes, so that its CSI u forms are the full key report), three bytes of
// seed for the splits and time-outs, then the bytes the terminal sends.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "keyboard/decoder.h"
#include "keyboard/internal/decoder_step.h"
#include "keyboard/keyboard.h"

namespace zorvik::fuzz {
namespace {

struct Item {
  InputKind kind;
  Keystroke key;
  TerminalReport report;
  std::string bytes;  // LastBytes
  size_t length;      // LastLength

  // The same item from the same bytes; a CR LF that a split cut in two is
  // one Enter made of the CR alone.
  bool operator==(const Item& other) const {
    const bool same_bytes = bytes == other.bytes || (IsCr(bytes) && IsCr(other.bytes));
    return kind == other.kind && same_bytes &&
           (kind == InputKind::Key ? key == other.key : report == other.report);
  }

  static bool IsCr(const std::string& text) { return text == "\r" || text == "\r\n"; }
};

struct Run {
  std::vector<Item> items;
  size_t bytes_found = 0;  // where the bytes of the last item end in the input
  bool protocol = false;   // a KeyProtocolFlags report has come out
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

std::string Describe(const Item& item) {
  if (item.kind == InputKind::Report) {
    return "report " + std::to_string(static_cast<int>(item.report)) + " from \"" +
           Printable(item.bytes) + "\"";
  }
  return "{" + std::to_string(item.key.character) + ", " + std::to_string(item.key.scan_code) +
         "} from \"" + Printable(item.bytes) + "\"";
}

// What a bare CSI P, and ESC before it, must read as in the encoding.
void CheckBareCsiP(const Run& run, const KeyDecoder& decoder, const Item& item) {
  FUZZ_CHECK(
      EncodingOf(decoder) == (run.protocol ? KeyEncoding::KittyProtocol : KeyEncoding::Legacy),
      std::string("the encoding after ") + Describe(item));
  const bool bare = item.bytes == "\x1b[P";
  if (item.kind != InputKind::Key || (!bare && item.bytes != "\x1b\x1b[P")) {
    return;
  }
  const Keystroke want = run.protocol ? (bare ? Keystroke{0x00, 0x3B} : Keystroke{0x00, 0x68})
                                      : (bare ? Keystroke{0xE0, 0x53} : Keystroke{0x00, 0xA3});
  FUZZ_CHECK(item.key == want, Describe(item) + (run.protocol ? " under the kitty protocol"
                                                              : " in the legacy encoding"));
}

void Record(Run& run, const KeyDecoder& decoder, const DecodedInput& input,
            const std::string& text) {
  FUZZ_CHECK(
      !(input.kind == InputKind::Key && input.key.character == 0 && input.key.scan_code == 0),
      "the break pair from the bytes \"" + Printable(text) + "\"");
  const std::span<const uint8_t> last = decoder.LastBytes();
  Item item{input.kind, input.key, input.report, std::string(last.begin(), last.end()),
            LastLengthOf(decoder)};
  FUZZ_CHECK(!item.bytes.empty() && item.bytes.size() <= KeyDecoder::kLastBytesCapacity &&
                 (item.length == item.bytes.size() ||
                  (item.length > item.bytes.size() &&
                   item.bytes.size() == KeyDecoder::kLastBytesCapacity)),
             "LastBytes " + std::to_string(item.bytes.size()) + " of " +
                 std::to_string(item.length) + " for " + Describe(item));
  const size_t at = text.find(item.bytes, run.bytes_found);
  FUZZ_CHECK(at != std::string::npos && at + item.length <= text.size(),
             Describe(item) + " is not in the input after byte " + std::to_string(run.bytes_found) +
                 " of \"" + Printable(text) + "\"");
  run.bytes_found = at + item.length;
  if (item.kind == InputKind::Report && item.report == TerminalReport::KeyProtocolFlags) {
    run.protocol = true;
  }
  CheckBareCsiP(run, decoder, item);
  run.items.push_back(std::move(item));
  FUZZ_CHECK(run.items.size() <= text.size(),
             "more keys and reports than bytes from \"" + Printable(text) + "\"");
}

// splitter == nullptr: push as much as fits each time, no time-outs.
Run Decode(const std::string& input, Splitter* splitter, uint8_t protocol_flags) {
  Run run;
  KeyDecoder decoder;
  decoder.SetKeyProtocolOn(protocol_flags != 0, protocol_flags);
  size_t pushed = 0;
  for (;;) {
    while (const DecodedInput got = decoder.Next()) {
      Record(run, decoder, got, input);
    }
    if (pushed == input.size()) {
      break;
    }
    FUZZ_CHECK(decoder.FreeSpace() > 0, "nothing complete and no room for more bytes after " +
                                            std::to_string(pushed) + " bytes of \"" +
                                            Printable(input) + "\"");
    if (splitter != nullptr && decoder.HasPending() && splitter->TimeOut()) {
      if (const DecodedInput got = decoder.NextForced()) {
        Record(run, decoder, got, input);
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
  for (size_t i = 0; const DecodedInput got = decoder.NextForced(); ++i) {
    Record(run, decoder, got, input);
    FUZZ_CHECK(i <= input.size(), "NextForced never gives nothing");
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
  FUZZ_CHECK(run.items.size() == want.size(), std::to_string(run.items.size()) + " keys, want " +
                                                  std::to_string(want.size()) + " from \"" +
                                                  Printable(input) + "\"");
  for (size_t i = 0; i < want.size(); ++i) {
    FUZZ_CHECK(run.items[i].kind == InputKind::Key && run.items[i].key.character == want[i],
               "item " + std::to_string(i) + " is " + Describe(run.items[i]) + ", want character " +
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
  const uint8_t flags = (mode & 16) != 0
                            ? zorvik::kDisambiguateEscapeCodes | zorvik::kReportEventTypes |
                                  zorvik::kReportAlternateKeys | zorvik::kReportAllKeys |
                                  zorvik::kReportText
                            : 0;

  const Run whole = Decode(input, nullptr, flags);
  CheckWithoutEscape(input, whole);
  Splitter splitter(seed, largest, timeouts);
  const Run split = Decode(input, &splitter, flags);
  if (!timeouts) {
    FUZZ_CHECK(split.items.size() == whole.items.size(),
               std::to_string(split.items.size()) + " keys and reports split, " +
                   std::to_string(whole.items.size()) + " whole, from \"" + Printable(input) +
                   "\"");
    for (size_t i = 0; i < whole.items.size(); ++i) {
      FUZZ_CHECK(split.items[i] == whole.items[i],
                 "item " + std::to_string(i) + " split " + Describe(split.items[i]) + ", whole " +
                     Describe(whole.items[i]) + ", from \"" + Printable(input) + "\"");
    }
  }
  return 0;
}
