// The PC keyboard handler over set-1 scan codes.
#include "keyboard/scan_codes.h"

#include <cstddef>
#include <cstdint>

#include "keyboard/pc_keys.h"

namespace zorvik {
namespace {

constexpr uint8_t kBreakBit = 0x80;  // a key's code when it comes up: its make code | 80h

// Make codes the exceptions name: the Shift keys (E0h before them is a fake
// shift), the cursor keys that switch consoles, Delete of Ctrl-Alt-Delete,
// and what the Pause key sends after E0h while Ctrl is held.
constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36;
constexpr uint8_t kLeft = 0x4B, kRight = 0x4D, kDelete = 0x53;
constexpr uint8_t kCtrlBreak = 0x46;

// The console an F key switches to with Ctrl and Alt, or 0.
uint8_t FunctionKeyNumber(uint8_t make) {
  // F1 to F10 have consecutive codes, so 3Ch gives 3Ch - 3Bh + 1 = 2; F11 and F12 stand apart at
  // 57h and 58h.
  if (make >= 0x3B && make <= 0x44) {
    return static_cast<uint8_t>(make - 0x3B + 1);
  }
  return make == 0x57 ? 11 : make == 0x58 ? 12 : 0;
}

// The light of a lock key, 0 for any other key.
uint8_t LockLight(PcKeyKind kind) {
  return kind == PcKeyKind::CapsLock     ? kCapsLockLight
         : kind == PcKeyKind::NumLock    ? kNumLockLight
         : kind == PcKeyKind::ScrollLock ? kScrollLockLight
                                         : 0;
}

ScanEvent Event(ScanEvent::Kind kind) {
  ScanEvent event;
  event.kind = kind;
  return event;
}

// The break, the suspend or the quit; nothing for StopKey::None.
ScanEvent StopEvent(StopKey stop) {
  ScanEvent event;
  if (stop != StopKey::None) {
    event.kind = ScanEvent::Kind::Stop;
    event.stop = stop;
  }
  return event;
}

}  // namespace

ScanEvent ScanCodeTranslator::Push(uint8_t byte) {
  if (pending_length_ == pending_.size()) {
    pending_length_ = 0;  // cannot happen with codes of at most three bytes
  }
  pending_[pending_length_++] = byte;
  const uint8_t first = pending_[0];
  if (first == kPrefixE0 && pending_length_ < 2) {
    return {};
  }
  if (first == kPrefixE1) {
    // E1h and two more: Pause going down or up, which the PC does not read.
    if (pending_length_ < 3) {
      return {};
    }
    return EndCode({});
  }
  const uint8_t prefix = first == kPrefixE0 ? kPrefixE0 : kPrefixNone;
  const uint8_t code = pending_[pending_length_ - 1];
  const auto make = static_cast<uint8_t>(code & ~kBreakBit);
  if (prefix == kPrefixE0 && (make == kLeftShift || make == kRightShift)) {
    return EndCode({});  // a fake shift around a grey key
  }
  if ((code & kBreakBit) != 0) {
    return EndCode(KeyUp(make, prefix));
  }
  return EndCode(KeyDown(make, prefix));
}

ScanEvent ScanCodeTranslator::EndCode(ScanEvent event) {
  if (event.kind != ScanEvent::Kind::None) {
    for (std::size_t i = 0; i < pending_length_; ++i) {
      last_[i] = pending_[i];
    }
    last_length_ = pending_length_;
  }
  pending_length_ = 0;
  return event;
}

ScanEvent ScanCodeTranslator::KeyDown(uint8_t make, uint8_t prefix) {
  const bool ctrl = left_ctrl_ || right_ctrl_;
  const bool alt = left_alt_ || right_alt_;
  const PcKeyState state{.shift = left_shift_ || right_shift_,
                         .ctrl = ctrl,
                         .alt = alt,
                         .caps_lock = (lights_ & kCapsLockLight) != 0,
                         .num_lock = (lights_ & kNumLockLight) != 0};
  if (prefix == kPrefixE0 && make == kCtrlBreak) {
    // The Pause key with Ctrl (it sends E0h 46h only then): the break,
    // whatever else is held (StopKeyOf).
    return StopEvent(StopKey::Break);
  }
  const PcKey* key = FindPcKey(make, prefix);
  if (key == nullptr) {
    return {};
  }
  // Each make code is a key going down here: Alt's typematic repeat begins
  // the entry anew too, before any digit only, as the repeat stops once
  // another key goes down.
  if (alt_entry_.KeyDown(*key, state, /*repeat=*/false)) {
    return {};  // a digit of the Alt-keypad entry
  }
  const bool right = prefix == kPrefixE0;
  switch (key->kind) {
    case PcKeyKind::Shift:
      (make == kRightShift ? right_shift_ : left_shift_) = true;
      return {};
    case PcKeyKind::Ctrl:
      (right ? right_ctrl_ : left_ctrl_) = true;
      return {};
    case PcKeyKind::Alt:
      (right ? right_alt_ : left_alt_) = true;
      return {};
    case PcKeyKind::CapsLock:
    case PcKeyKind::NumLock:
    case PcKeyKind::ScrollLock: {
      const uint8_t light = LockLight(key->kind);
      if ((locks_held_ & light) != 0) {
        return {};  // the repeat of a lock key held down
      }
      locks_held_ |= light;
      lights_ ^= light;
      return Event(ScanEvent::Kind::LocksChanged);
    }
    case PcKeyKind::Unread:
      return {};
    default:
      break;
  }
  if (ctrl && alt) {
    ScanEvent event = Event(ScanEvent::Kind::SwitchConsole);
    if (const uint8_t number = FunctionKeyNumber(make); number != 0 && prefix == kPrefixNone) {
      event.console = number;
      return event;
    }
    if (make == kLeft || make == kRight) {
      event.console = make == kLeft ? kPreviousConsole : kNextConsole;
      return event;
    }
    if (make == kDelete) {
      return {};
    }
  }
  const Keystroke pair = PcKeystroke(*key, state);
  if (const StopKey stop = StopKeyOf(*key, state, pair); stop != StopKey::None) {
    return StopEvent(stop);
  }
  if (pair == kNoKeystroke) {
    return {};
  }
  ScanEvent event = Event(ScanEvent::Kind::Keystroke);
  event.key = pair;
  return event;
}

ScanEvent ScanCodeTranslator::KeyUp(uint8_t make, uint8_t prefix) {
  const PcKey* key = FindPcKey(make, prefix);
  if (key == nullptr) {
    return {};
  }
  const bool right = prefix == kPrefixE0;
  switch (key->kind) {
    case PcKeyKind::Shift:
      (make == kRightShift ? right_shift_ : left_shift_) = false;
      break;
    case PcKeyKind::Ctrl:
      (right ? right_ctrl_ : left_ctrl_) = false;
      break;
    case PcKeyKind::Alt:
      (right ? right_alt_ : left_alt_) = false;
      if (!left_alt_ && !right_alt_) {
        if (const Keystroke entered = alt_entry_.AltReleased(); entered != kNoKeystroke) {
          ScanEvent event = Event(ScanEvent::Kind::Keystroke);
          event.key = entered;
          return event;
        }
      }
      break;
    default:
      locks_held_ &= static_cast<uint8_t>(~LockLight(key->kind));
      break;
  }
  return {};
}

void ScanCodeTranslator::ReleaseAll() {
  left_shift_ = right_shift_ = false;
  left_ctrl_ = right_ctrl_ = false;
  left_alt_ = right_alt_ = false;
  locks_held_ = 0;
  pending_length_ = 0;
  alt_entry_.Reset();
}

}  // namespace zorvik
