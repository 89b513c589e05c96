// The software keyboard service behind interrupt 16h: a 16-keystroke ring
// buffer, the attached key source and the queued break.
#include <csignal>
#include <cstdint>

#include "keyboard/keyboard.h"

namespace zorvik {

namespace {

struct KeyService {
  std::array<Keystroke, kKeyBufferSize> buffer{};
  uint8_t head = 0;   // index of the first waiting keystroke
  uint8_t count = 0;  // number of waiting keystrokes
  ServiceKind kind = ServiceKind::Enhanced;
  KeySource* source = nullptr;
  bool source_ended = false;
  Keystroke last_read{};
  KeystrokeOrigin last_origin = KeystrokeOrigin::None;
};

// Constant-initialised: no constructor runs at start-up.
constinit KeyService service;

// Written by a signal handler, read and cleared by the main flow.
volatile std::sig_atomic_t break_queued = 0;

bool Append(Keystroke key) {
  if (service.count == kKeyBufferSize) {
    return false;
  }
  service.buffer[(service.head + service.count) % kKeyBufferSize] = key;
  ++service.count;
  return true;
}

Keystroke TakeFirst() {
  Keystroke key = service.buffer[service.head];
  service.head = static_cast<uint8_t>((service.head + 1u) % kKeyBufferSize);
  --service.count;
  return key;
}

// Moves a queued break to the end of the buffer. With the buffer full it
// stays queued and goes in once a keystroke has been read.
void TakeQueuedBreak() {
  if (break_queued != 0 && Append(kBreakKeystroke)) {
    break_queued = 0;
  }
}

// The next keystroke, from the buffer or else from the source, waiting as
// long as the source waits, and where it came from. An ended or missing
// source gives the X key.
Keystroke NextKeystroke(KeystrokeOrigin& origin) {
  for (;;) {
    TakeQueuedBreak();
    if (service.count != 0) {
      origin = KeystrokeOrigin::Buffer;
      return TakeFirst();
    }
    if (service.source == nullptr || service.source_ended) {
      origin = KeystrokeOrigin::EndOfInput;
      return kEndOfInputKeystroke;
    }
    Keystroke key;
    switch (service.source->NextKeystroke(key)) {
      case SourceResult::Key:
        origin = KeystrokeOrigin::Source;
        return key;
      case SourceResult::Interrupted:
        break;  // look again: a signal may have queued the break
      case SourceResult::End:
        service.source_ended = true;
        break;
    }
  }
}

uint16_t Word(Keystroke key) { return static_cast<uint16_t>(key.scan_code << 8 | key.character); }

void SetAl(Registers& registers, uint8_t value) {
  registers.ax = static_cast<uint16_t>((registers.ax & 0xFF00u) | value);
}

// Hands a read's keystroke out in AX and remembers it.
void Deliver(Registers& registers, Keystroke key, KeystrokeOrigin origin) {
  registers.ax = Word(key);
  service.last_read = key;
  service.last_origin = origin;
}

void StandardRead(Registers& registers) {
  for (;;) {
    KeystrokeOrigin origin = KeystrokeOrigin::None;
    Keystroke key = NextKeystroke(origin);
    const bool grey = key.character == 0xE0 && key.scan_code != 0;
    if (key.scan_code > 0x84 && (key.character == 0 || grey)) {
      continue;  // only the enhanced read reports these keys
    }
    if (grey) {
      key.character = 0;  // a grey key looks like its keypad twin
    }
    Deliver(registers, key, origin);
    return;
  }
}

void EnhancedRead(Registers& registers) {
  KeystrokeOrigin origin = KeystrokeOrigin::None;
  const Keystroke key = NextKeystroke(origin);
  Deliver(registers, key, origin);
}

void Write(Registers& registers) {
  const Keystroke key{static_cast<uint8_t>(registers.cx & 0xFFu),
                      static_cast<uint8_t>(registers.cx >> 8)};
  SetAl(registers, Append(key) ? 0 : 1);
}

void Status(Registers& registers) {
  if (service.count == 0) {
    registers.ax = 0;
    registers.flags |= kZeroFlag;
  } else {
    registers.ax = Word(service.buffer[service.head]);
    registers.flags &= static_cast<uint16_t>(~kZeroFlag);
  }
}

}  // namespace

void SoftwareInterrupt(uint8_t number, Registers& registers) {
  if (number != kKeyboardInterrupt) {
    return;
  }
  TakeQueuedBreak();
  const bool enhanced = service.kind == ServiceKind::Enhanced;
  switch (registers.ax >> 8) {
    case 0x00:
      StandardRead(registers);
      break;
    case 0x05:
      if (enhanced) {
        Write(registers);
      }
      break;
    case 0x10:
      if (enhanced) {
        EnhancedRead(registers);
      }
      break;
    case 0x11:
      if (enhanced) {
        Status(registers);
      }
      break;
    default:
      break;
  }
}

void ResetKeyboardService(ServiceKind kind) {
  DiscardKeystrokes();
  service.kind = kind;
  service.source_ended = false;
  service.last_read = Keystroke{};
  service.last_origin = KeystrokeOrigin::None;
  EnhancedKeyboard = 0;
}

void AttachKeySource(KeySource* source) {
  service.source = source;
  service.source_ended = false;
}

void NoteBreakKeystroke() { break_queued = 1; }

void DiscardKeystrokes() {
  service.head = 0;
  service.count = 0;
  break_queued = 0;
}

Keystroke LastKeystrokeRead() { return service.last_read; }

KeystrokeOrigin LastKeystrokeOrigin() { return service.last_origin; }

bool StoreKeystroke(Keystroke key) {
  TakeQueuedBreak();
  return Append(key);
}

}  // namespace zorvik
