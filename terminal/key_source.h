// The key source over a file descriptor: standard input as a terminal or a
// pipe, its bytes decoded into PC keystrokes, or the Linux console's scan
// codes. One read is shared by two drivers, one per kind of input
// (terminal/internal/byte_stream_driver.h, scan_code_driver.h); the
// terminal layer says which one reads (ReadScanCodes). No heap.
//
// It waits with WaitForInput (terminal/wait.h), so the signals held
// outside waits are delivered only while it waits; a wait that a signal
// interrupted calls on_interrupt (may be null) and is reported as
// Interrupted. Before each wait it calls before_wait (may be null), where the
// console shows its cursor.
//
// The end of input (read gives 0, or EIO from a terminal that hung up)
// resolves what is pending, delivers it, and then reports End for ever; a
// read that fails otherwise ends the input as well, and ReadError tells why.
//
// Terminal reports found among the keys are passed to on_report (may be
// null) in their place, with their value (DecodedInput::value). Break,
// Suspend and Quit (Ctrl-C, Ctrl-Z and Ctrl-\ where they come as keys, not
// as signals: the kitty protocol's forms, terminal/key_protocol.h, and the
// console's scan codes) are then acted on by raising SIGINT, SIGTSTP or
// SIGQUIT in this process and letting it be delivered as during the wait,
// which then reports Interrupted: they take the path the signals take.
#ifndef ZORVIK_TERMINAL_KEY_SOURCE_H_
#define ZORVIK_TERMINAL_KEY_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/decoder.h"
#include "keyboard/keyboard.h"
#include "terminal/internal/byte_stream_driver.h"
#include "terminal/internal/key_driver.h"
#include "terminal/internal/scan_code_driver.h"
#include "terminal/wait.h"

namespace zorvik {

// How long an unfinished sequence waits for its rest on a terminal before
// it is resolved (a lone ESC: the Escape key).
inline constexpr int kEscapeWaitMilliseconds = 40;

class TerminalKeySource final : public KeySource {
 public:
  // Reads from fd, which stays open and belongs to the caller.
  TerminalKeySource(int fd, void (*on_interrupt)(), void (*before_wait)() = nullptr,
                    void (*on_report)(TerminalReport, uint32_t value) = nullptr);
  TerminalKeySource(const TerminalKeySource&) = delete;
  TerminalKeySource& operator=(const TerminalKeySource&) = delete;

  SourceResult NextKeystroke(Keystroke& key) override;

  // The keystroke NextKeystroke delivered last, or the report it passed on
  // or acted on since (kind None before the first). After a Stop report of
  // the break, the break keystroke the SIGINT handler queues is the next one
  // a reader gets; it comes from the service's buffer, not from here.
  DecodedInput LastInput() const { return last_input_; }

  // The bytes LastInput was made of: at most KeyDecoder::kLastBytesCapacity,
  // which every keystroke fits in.
  std::span<const uint8_t> LastBytes() const { return last_driver_->LastBytes(); }

  // The errno of a read of fd that failed (anything but the end of input,
  // or EIO from a terminal that hung up), which ended the input; 0 while
  // none did. EBADF too when fd cannot be waited on.
  int ReadError() const { return input_.Error(); }

  // Drops what was read and not decoded yet: with the terminal's own
  // queue, the keys typed ahead.
  void DiscardInput() {
    byte_stream_.Discard();
    scan_codes_.Discard();
  }

  // From now on fd's bytes are the PC keyboard's scan codes, with the lock
  // states as lights given (their lights are shown at once), or with
  // nullptr a terminal's bytes again. The keys held are forgotten each
  // time: they were let go where the program did not read them.
  void ReadScanCodes(const ScanCodeHooks* hooks, uint8_t lights);

  // The lock states of the scan codes read, as lights.
  uint8_t ScanLights() const { return scan_codes_.Lights(); }

  // --- The byte stream's, for the terminal layer's key protocol ------------

  // The program has turned the kitty keyboard protocol on (or off again)
  // in the terminal fd belongs to, with these flags in force there: see
  // KeyDecoder::SetKeyProtocolOn.
  void SetKeyProtocolOn(bool on, uint8_t flags = kDisambiguateEscapeCodes) {
    byte_stream_.SetKeyProtocolOn(on, flags);
  }

  // The terminal layer has asked the terminal something whose answer may
  // come in pieces: for timeout_ms from now, the beginning of a reply
  // (ESC [ ?, which no key begins with) waits for its rest until then
  // instead of the Escape wait. The device attributes that end the answer
  // end that time too; asked again before they came, the time ends with the
  // device attributes of the last answer.
  void ExpectAnswer(int timeout_ms) { byte_stream_.ExpectAnswer(timeout_ms); }

  // Milliseconds left of the time the last ExpectAnswer gave; 0 once it has
  // passed.
  int AnswerTimeLeft() const { return byte_stream_.AnswerTimeLeft(); }

  // Before the terminal is given back while the answer is still on its
  // way: reads until a DeviceAttributes report, which ends the answer, has
  // been passed to on_report, or timeout_ms have passed. Only the answer's
  // reports (KeyProtocolFlags, DeviceAttributes) are passed on; keys and
  // other reports read meanwhile are dropped, and signals that come are
  // left in their flags for later (on_interrupt is not called). True when
  // the answer ended.
  bool AwaitAnswer(int timeout_ms);

  // How long an unfinished sequence waits for its rest on a terminal;
  // kEscapeWaitMilliseconds unless a test wants it otherwise.
  void SetEscapeWait(int milliseconds) { byte_stream_.SetEscapeWait(milliseconds); }

 private:
  // The read both drivers share: the descriptor, the end of its input and
  // why it ended.
  class Input {
   public:
    explicit Input(int fd);
    bool IsTerminal() const { return is_terminal_; }
    bool Ended() const { return ended_; }
    int Error() const { return error_; }

    // WaitForInput on the descriptor.
    WaitResult Wait(int timeout_ms) const;

    // Reads what the descriptor has, at most driver.FreeSpace() bytes, into
    // driver (once a wait said a read will not block). False when a signal
    // interrupted the read. At the end of input, or when the read failed,
    // the input has ended (Error says which).
    bool ReadInto(terminal_layer::KeyDriver& driver);

    // The descriptor cannot be waited on: the input ends with EBADF.
    void EndUnwaitable();

   private:
    int fd_;
    bool is_terminal_;
    bool ended_ = false;
    int error_ = 0;
  };

  // Waits once (after before_wait) for as long as the driver allows, and
  // takes in what came: bytes, or the end of input. Gives what a wait that
  // ran out resolves; interrupted when a signal cut the wait or the read
  // short.
  DecodedInput WaitForMore(bool& interrupted);

  // Calls on_interrupt and reports Interrupted.
  SourceResult Interrupted();

  // Passes a report to on_report and raises the signal it stands for, if
  // any (a Stop report: the break, the suspend or the quit), letting it be
  // delivered; true when it raised one.
  bool PassOnAndRaise(const DecodedInput& report);

  Input input_;
  void (*on_interrupt_)();
  void (*before_wait_)();
  void (*on_report_)(TerminalReport, uint32_t);
  terminal_layer::ByteStreamDriver byte_stream_{kEscapeWaitMilliseconds};
  terminal_layer::ScanCodeDriver scan_codes_;
  terminal_layer::KeyDriver* driver_ = &byte_stream_;  // the one reading now
  // What was handed on last, and the driver whose bytes it was made of.
  DecodedInput last_input_;
  const terminal_layer::KeyDriver* last_driver_ = &byte_stream_;
};

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_KEY_SOURCE_H_
