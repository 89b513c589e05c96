// The key source's read and the path of what its drivers make of it; the
// waiting is in wait.cpp, the decoding in the drivers.
#include "terminal/key_source.h"

#include <unistd.h>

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

bool IsAnswer(const DecodedInput& input) {
  return input.kind == InputKind::Report && (input.report == TerminalReport::KeyProtocolFlags ||
                                             input.report == TerminalReport::DeviceAttributes);
}

}  // namespace

TerminalKeySource::Input::Input(int fd) : fd_(fd), is_terminal_(isatty(fd) == 1) {}

WaitResult TerminalKeySource::Input::Wait(int timeout_ms) const {
  return WaitForInput(fd_, timeout_ms);
}

bool TerminalKeySource::Input::ReadInto(terminal_layer::KeyDriver& driver) {
  uint8_t bytes[terminal_layer::kReadCapacity];
  const ssize_t result = read(fd_, bytes, driver.FreeSpace());
  if (result > 0) {
    driver.Push(bytes, static_cast<size_t>(result));
    return true;
  }
  if (result < 0 && errno == EINTR) {
    return false;
  }
  if (result < 0 && errno == EAGAIN) {
    return true;  // a non-blocking descriptor with nothing after all
  }
  if (result < 0 && !(errno == EIO && is_terminal_)) {
    error_ = errno;
  }
  ended_ = true;  // the end of input, a hung-up terminal, or a failed read
  return true;
}

void TerminalKeySource::Input::EndUnwaitable() {
  error_ = EBADF;
  ended_ = true;
}

TerminalKeySource::TerminalKeySource(int fd, void (*on_interrupt)(), void (*before_wait)(),
                                     void (*on_report)(TerminalReport, uint32_t))
    : input_(fd), on_interrupt_(on_interrupt), before_wait_(before_wait), on_report_(on_report) {}

SourceResult TerminalKeySource::NextKeystroke(Keystroke& key) {
  for (;;) {
    DecodedInput input = driver_->Next();
    if (!input && input_.Ended()) {
      // What is left unfinished, resolved or dropped: no more comes.
      input = driver_->Resolve();
    }
    if (!input) {
      if (input_.Ended()) {
        return SourceResult::End;
      }
      bool interrupted = false;
      input = WaitForMore(interrupted);
      if (interrupted) {
        return Interrupted();
      }
      if (!input) {
        continue;
      }
    }
    last_input_ = input;
    last_driver_ = driver_;
    if (input.kind == InputKind::Key) {
      key = input.key;
      return SourceResult::Key;
    }
    if (PassOnAndRaise(input)) {
      return Interrupted();
    }
  }
}

DecodedInput TerminalKeySource::WaitForMore(bool& interrupted) {
  if (before_wait_ != nullptr) {
    before_wait_();
  }
  switch (input_.Wait(driver_->WaitLimit(input_.IsTerminal()))) {
    case WaitResult::Ready:
      interrupted = !input_.ReadInto(*driver_);
      break;
    case WaitResult::TimedOut:
      return driver_->Resolve();
    case WaitResult::Interrupted:
      interrupted = true;
      break;
    case WaitResult::Closed:
      input_.EndUnwaitable();
      break;
  }
  return {};
}

SourceResult TerminalKeySource::Interrupted() {
  if (on_interrupt_ != nullptr) {
    on_interrupt_();
  }
  return SourceResult::Interrupted;
}

bool TerminalKeySource::PassOnAndRaise(const DecodedInput& report) {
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

void TerminalKeySource::ReadScanCodes(const ScanCodeHooks* hooks, uint8_t lights) {
  scan_codes_.Start(hooks, lights);
  if (hooks != nullptr) {
    driver_ = &scan_codes_;
  } else {
    driver_ = &byte_stream_;
  }
}

bool TerminalKeySource::AwaitAnswer(int timeout_ms) {
  const long long deadline = NowMilliseconds() + timeout_ms;
  for (;;) {
    while (const DecodedInput input = byte_stream_.Next()) {
      if (!IsAnswer(input)) {
        continue;
      }
      if (on_report_ != nullptr) {
        on_report_(input.report, input.value);
      }
      if (input.report == TerminalReport::DeviceAttributes) {
        return true;
      }
    }
    if (input_.Ended()) {
      return false;
    }
    const long long left = deadline - NowMilliseconds();
    if (left <= 0) {
      return false;
    }
    switch (input_.Wait(static_cast<int>(left))) {
      case WaitResult::Ready:
        input_.ReadInto(byte_stream_);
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
