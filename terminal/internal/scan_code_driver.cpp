#include "terminal/internal/scan_code_driver.h"

#include <algorithm>
#include <cassert>

#include "terminal/wait.h"

namespace zorvik::terminal_layer {

std::size_t ScanCodeDriver::FreeSpace() const {
  // Read only once Next has translated every byte of the last read (a read
  // of 0 bytes would mean the end of input).
  assert(next_ == length_);
  return bytes_.size();
}

void ScanCodeDriver::Push(const uint8_t* bytes, std::size_t count) {
  std::copy_n(bytes, count, bytes_.begin());
  length_ = count;
  next_ = 0;
}

DecodedInput ScanCodeDriver::Next() {
  while (next_ < length_) {
    const ScanEvent event = translator_.Push(bytes_[next_++]);
    switch (event.kind) {
      case ScanEvent::Kind::None:
        continue;
      case ScanEvent::Kind::Keystroke:
        return {InputKind::Key, event.key, TerminalReport::None};
      case ScanEvent::Kind::SwitchConsole:
        translator_.ReleaseAll();  // the keys held are let go on the other console
        hooks_->switch_console(event.console);
        continue;
      case ScanEvent::Kind::LocksChanged:
        hooks_->show_lights(translator_.Lights());
        continue;
      case ScanEvent::Kind::Stop:
        break;
    }
    return {InputKind::Report, {}, TerminalReport::Stop, 0, event.stop};
  }
  return {};
}

int ScanCodeDriver::WaitLimit(bool /*on_terminal*/) const { return kWaitForever; }

void ScanCodeDriver::Start(const ScanCodeHooks* hooks, uint8_t lights) {
  hooks_ = hooks;
  length_ = next_ = 0;
  translator_.ReleaseAll();
  translator_.SetLights(lights);
  if (hooks != nullptr) {
    hooks->show_lights(translator_.Lights());
  }
}

}  // namespace zorvik::terminal_layer
