#include "terminal/inspector_bytes.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "keyboard/decoder.h"
#include "keyboard/keyboard.h"
#include "shortstr/counted_string.h"

namespace zorvik {
namespace {

// The bytes the keystroke just read was made of, or none.
std::span<const uint8_t> BytesOf(const TerminalKeySource* keys, Keystroke pair,
                                 KeystrokeOrigin origin) {
  if (keys == nullptr) {
    return {};
  }
  const DecodedInput last = keys->LastInput();
  const bool delivered =
      origin == KeystrokeOrigin::Source && last.kind == InputKind::Key && last.key == pair;
  // The kitty protocol's Ctrl-C: a report that raised SIGINT, whose handler
  // queued the break keystroke read now.
  const bool break_sent_as_keys = origin == KeystrokeOrigin::Buffer && pair == kBreakKeystroke &&
                                  last.kind == InputKind::Report && last.stop == StopKey::Break;
  return delivered || break_sent_as_keys ? keys->LastBytes() : std::span<const uint8_t>{};
}

// The terminal key source's bytes (or none, without a source).
class TerminalBytes final : public KeystrokeOrigins {
 public:
  explicit TerminalBytes(const TerminalKeySource* keys) : keys_(keys) {}

  std::string_view FieldHead() const override { return kKeyBytesHead; }

  void DescribeLast(Keystroke pair, KeystrokeOrigin origin, CountedString& field) const override {
    AppendKeyBytes(BytesOf(keys_, pair, origin), field);
  }

 private:
  const TerminalKeySource* keys_;
};

}  // namespace

int RunKeyInspector(const TerminalKeySource* keys, InspectorOutput how, int output, int error) {
  const TerminalBytes bytes(keys);
  return RunKeyInspectorWith(&bytes, how, output, error);
}

}  // namespace zorvik
