// The key source's reading of bytes; the waiting is in wait.cpp.
#include "terminal/key_source.h"

#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "terminal/wait.h"

namespace zorvik {
namespace {

// The signal a stop key stands for (what the terminal's line discipline
// raises for the bytes 03h, 1Ah and 1Ch), or 0.
int SignalOf(StopKey stop) {
  switch (stop) {
    case StopKey::Break:
      return SIGINT;
    case StopKey::Suspend:
      return SIGTSTP;
    case StopKey::Quit:
      return SIGQUIT;
    case StopKey::None:
      break;
  }
  return 0;
}

}  // namespace

SourceResult TerminalKeySource::Interrupted() {
  if (on_interrupt_ != nullptr) {
    on_interrupt_();
  }
  return SourceResult::Interrupted;
}

TerminalKeySource::TerminalKeySource(int fd, void (*on_interrupt)(), void (*before_wait)(),
                                     void (*on_report)(TerminalReport, uint32_t))
    : fd_(fd),
      on_interrupt_(on_interrupt),
      before_wait_(before_wait),
      on_report_(on_report),
      is_terminal_(isatty(fd) == 1) {}

bool TerminalKeySource::Act(const DecodedInput& report) {
  if (on_report_ != nullptr) {
    on_report_(report.report, report.value);
  }
  const int signal = SignalOf(report.stop);
  if (signal == 0) {
    return false;
  }
  // Held outside the wait, the signal stays pending until let through here,
  // as the wait itself would.
  raise(signal);
  DeliverPendingSignals();
  return true;
}

SourceResult TerminalKeySource::NextKeystroke(Keystroke& key) {
  if (scan_hooks_ != nullptr) {
    return NextScanKeystroke(key);
  }
  for (;;) {
    DecodedInput input = decoder_.Next();
    if (!input && ended_) {
      input = decoder_.NextForced();
      if (!input) {
        return SourceResult::End;
      }
    }
    if (!input) {
      input = Wait();
      if (input.kind == InputKind::None && interrupted_) {
        interrupted_ = false;
        return Interrupted();
      }
    }
    if (input.kind != InputKind::None) {
      last_input_ = input;
      last_from_scan_codes_ = false;
    }
    if (input.kind == InputKind::Report && input.report == TerminalReport::DeviceAttributes &&
        answers_due_ > 0) {
      --answers_due_;
    }
    if (input.kind == InputKind::Key) {
      key = input.key;
      return SourceResult::Key;
    }
    if (input.kind == InputKind::Report && Act(input)) {
      return Interrupted();
    }
  }
}

DecodedInput TerminalKeySource::Wait() {
  if (before_wait_ != nullptr) {
    before_wait_();
  }
  // On a terminal the rest of a started sequence gets a short wait only;
  // the rest of a reply the terminal layer awaits, until the answer's time.
  int wait = kWaitForever;
  if (is_terminal_ && decoder_.HasPending()) {
    wait = escape_wait_;
    if (answers_due_ > 0 && decoder_.ReplyInProgress()) {
      const long long left = answer_deadline_ - NowMilliseconds();
      if (left > wait) {
        wait = static_cast<int>(left);
      }
    }
  }
  switch (WaitForInput(fd_, wait)) {
    case WaitResult::Ready:
      interrupted_ = !ReadInput();
      break;
    case WaitResult::TimedOut:
      return decoder_.NextForced();
    case WaitResult::Interrupted:
      interrupted_ = true;
      break;
    case WaitResult::Closed:
      read_error_ = EBADF;
      ended_ = true;
      break;
  }
  return {};
}

bool TerminalKeySource::ReadInto(uint8_t* bytes, size_t size, size_t& count) {
  count = 0;
  const ssize_t result = read(fd_, bytes, size);
  if (result > 0) {
    count = static_cast<size_t>(result);
    return true;
  }
  if (result < 0 && errno == EINTR) {
    return false;
  }
  if (result < 0 && errno == EAGAIN) {
    return true;  // a non-blocking descriptor with nothing after all
  }
  if (result < 0 && !(errno == EIO && is_terminal_)) {
    read_error_ = errno;
  }
  ended_ = true;  // the end of input, a hung-up terminal, or a failed read
  return true;
}

bool TerminalKeySource::ReadInput() {
  // An unfinished prefix never exceeds kMaxSequenceLength + 1 bytes, so the
  // decoder always has room and a read of 0 bytes means the end of input.
  assert(decoder_.FreeSpace() > 0);
  uint8_t bytes[KeyDecoder::kCapacity];
  size_t count = 0;
  if (!ReadInto(bytes, decoder_.FreeSpace(), count)) {
    return false;
  }
  decoder_.Push(bytes, count);
  return true;
}

void TerminalKeySource::ReadScanCodes(const ScanCodeHooks* hooks, uint8_t lights) {
  scan_hooks_ = hooks;
  scan_length_ = scan_next_ = 0;
  translator_.ReleaseAll();
  translator_.SetLights(lights);
  if (hooks != nullptr) {
    hooks->show_lights(translator_.Lights());
  }
}

SourceResult TerminalKeySource::NextScanKeystroke(Keystroke& key) {
  for (;;) {
    while (scan_next_ < scan_length_) {
      const ScanEvent event = translator_.Push(scan_bytes_[scan_next_++]);
      switch (event.kind) {
        case ScanEvent::Kind::None:
          continue;
        case ScanEvent::Kind::Keystroke:
          last_input_ = {InputKind::Key, event.key, TerminalReport::None};
          last_from_scan_codes_ = true;
          key = event.key;
          return SourceResult::Key;
        case ScanEvent::Kind::SwitchConsole:
          translator_.ReleaseAll();  // the keys held are let go on the other console
          scan_hooks_->switch_console(event.console);
          continue;
        case ScanEvent::Kind::LocksChanged:
          scan_hooks_->show_lights(translator_.Lights());
          continue;
        case ScanEvent::Kind::Stop:
          break;
      }
      last_input_ = {InputKind::Report, {}, TerminalReport::Stop, 0, event.stop};
      last_from_scan_codes_ = true;
      if (Act(last_input_)) {
        return Interrupted();
      }
    }
    if (ended_) {
      return SourceResult::End;
    }
    if (before_wait_ != nullptr) {
      before_wait_();
    }
    switch (WaitForInput(fd_, kWaitForever)) {
      case WaitResult::Ready:
        scan_next_ = 0;
        if (!ReadInto(scan_bytes_.data(), scan_bytes_.size(), scan_length_)) {
          return Interrupted();
        }
        break;
      case WaitResult::Interrupted:
        return Interrupted();
      case WaitResult::TimedOut:
        break;
      case WaitResult::Closed:
        read_error_ = EBADF;
        ended_ = true;
        break;
    }
  }
}

void TerminalKeySource::ExpectAnswer(int timeout_ms) {
  ++answers_due_;
  answer_deadline_ = NowMilliseconds() + timeout_ms;
}

int TerminalKeySource::AnswerTimeLeft() const {
  const long long left = answer_deadline_ - NowMilliseconds();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool TerminalKeySource::AwaitAnswer(int timeout_ms) {
  const long long deadline = NowMilliseconds() + timeout_ms;
  for (;;) {
    while (const DecodedInput input = decoder_.Next()) {
      if (input.kind == InputKind::Report && (input.report == TerminalReport::KeyProtocolFlags ||
                                              input.report == TerminalReport::DeviceAttributes)) {
        if (input.report == TerminalReport::DeviceAttributes && answers_due_ > 0) {
          --answers_due_;
        }
        if (on_report_ != nullptr) {
          on_report_(input.report, input.value);
        }
        if (input.report == TerminalReport::DeviceAttributes) {
          return true;
        }
      }
    }
    if (ended_) {
      return false;
    }
    const long long left = deadline - NowMilliseconds();
    if (left <= 0) {
      return false;
    }
    switch (WaitForInput(fd_, static_cast<int>(left))) {
      case WaitResult::Ready:
        ReadInput();
        break;
      case WaitResult::Interrupted:
        break;
      case WaitResult::TimedOut:
      case WaitResult::Closed:
        return false;
    }
  }
}

}  // namespace zorvik
