// The key source over a file descriptor: standard input as a terminal or a
// pipe, its bytes decoded into PC keystrokes by the terminal decoder.
//
// It waits with WaitForInput (terminal/wait.h), so the signals held
// outside waits are delivered only while it waits; a wait that a signal
// interrupted calls on_interrupt (may be null) and is reported as
// Interrupted. Before each wait it calls before_wait (may be null), where the
// console shows its cursor.
//
// On a terminal an unfinished sequence (a lone ESC above all) is resolved
// after kEscapeWaitMilliseconds without a further byte: a lone ESC is then
// the Escape key; the beginning of a reply to a question the terminal layer
// asked waits longer (ExpectAnswer). A pipe has no such timer: the next byte or the end of the
// input decides. The end of input (read gives 0, or EIO from a terminal that
// hung up) resolves what is pending, delivers it, and then reports End for
// ever; a read that fails otherwise ends the input as well, and ReadError
// tells why. No heap.
//
// Terminal reports the decoder finds among the keys are passed to on_report
// (may be null) in their place, with their value (DecodedInput::value).
// Break, Suspend and Quit (Ctrl-C, Ctrl-Z and Ctrl-\ from a terminal that
// sends them as key sequences instead of raising the signals, which only a
// terminal the kitty protocol was turned on in does: SetKeyProtocolOn) are
// acted on by raising SIGINT, SIGTSTP or SIGQUIT in this process and letting
// it be delivered as during the wait, which then reports Interrupted: they
// take the path the signals take.
//
// On the Linux console in its raw keyboard mode the bytes are the PC
// keyboard's scan codes instead (ReadScanCodes), turned into keystrokes by
// a ScanCodeTranslator: Ctrl-C, Ctrl-Z and Ctrl-\ take the signals' path as
// above, a console switch and the lock lights go to the terminal layer's
// hooks.
//
// For a program that shows what arrived (the key inspector), the source
// remembers the last keystroke or report it handed on and the bytes it was
// made of (LastInput, LastBytes).
#ifndef ZORVIK_TERMINAL_KEY_SOURCE_H_
#define ZORVIK_TERMINAL_KEY_SOURCE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/decoder.h"
#include "keyboard/keyboard.h"
#include "keyboard/scan_codes.h"

namespace zorvik {

inline constexpr int kEscapeWaitMilliseconds = 40;

// What the console does for the keys it no longer handles in raw mode.
struct ScanCodeHooks {
  void (*switch_console)(uint8_t console);  // ScanEvent::SwitchConsole
  void (*show_lights)(uint8_t lights);      // after a lock key, and at once
};

class TerminalKeySource final : public KeySource {
 public:
  // Reads from fd, which stays open and belongs to the caller.
  TerminalKeySource(int fd, void (*on_interrupt)(), void (*before_wait)() = nullptr,
                    void (*on_report)(TerminalReport, uint32_t value) = nullptr);

  SourceResult NextKeystroke(Keystroke& key) override;

  // The keystroke NextKeystroke delivered last, or the report it passed on
  // or acted on since (kind None before the first). After a Break report,
  // the break keystroke the SIGINT handler queues is the next one a reader
  // gets; it comes from the service's buffer, not from here.
  DecodedInput LastInput() const { return last_input_; }

  // The errno of a read of fd that failed (anything but the end of input,
  // or EIO from a terminal that hung up), which ended the input; 0 while
  // none did. EBADF too when fd cannot be waited on.
  int ReadError() const { return read_error_; }

  // Drops what was read and not decoded yet (KeyDecoder::DiscardPending):
  // with the terminal's own queue, the keys typed ahead.
  void DiscardInput() {
    decoder_.DiscardPending();
    scan_length_ = scan_next_ = 0;
  }

  // The terminal layer has asked the terminal something whose answer may
  // come in pieces: for timeout_ms from now, the beginning of a reply
  // (ESC [ ?, which no key begins with) waits for its rest until then
  // instead of the Escape wait. The device attributes that end the answer
  // end that time too; asked again before they came, the time ends with the
  // device attributes of the last answer.
  void ExpectAnswer(int timeout_ms);

  // Milliseconds left of the time the last ExpectAnswer gave; 0 once it has
  // passed.
  int AnswerTimeLeft() const;

  // How long an unfinished sequence waits for its rest on a terminal before
  // it is resolved (a lone ESC: the Escape key); kEscapeWaitMilliseconds
  // unless a test wants it otherwise.
  void SetEscapeWait(int milliseconds) { escape_wait_ = milliseconds; }

  // For the terminal layer, before it gives the terminal back while the
  // answer to its query is still on its way: reads until a DeviceAttributes
  // report, which ends the answer, has been passed to on_report, or
  // timeout_ms have passed. Only the answer's reports (KeyProtocolFlags,
  // DeviceAttributes) are passed on; keys and other reports read meanwhile
  // are dropped, and signals that come are left in their flags for later
  // (on_interrupt is not called). True when the answer ended.
  bool AwaitAnswer(int timeout_ms);

  // From now on fd's bytes are the PC keyboard's scan codes, with the lock
  // states as lights given (their lights are shown at once), or with
  // nullptr a terminal's bytes again. The keys held are forgotten each
  // time: they were let go where the program did not read them.
  void ReadScanCodes(const ScanCodeHooks* hooks, uint8_t lights);

  // The lock states of the scan codes read, as lights.
  uint8_t ScanLights() const { return translator_.Lights(); }

  // The program has turned the kitty keyboard protocol on (or off again)
  // in the terminal fd belongs to, with these flags in force there: see
  // KeyDecoder::SetKeyProtocolOn.
  void SetKeyProtocolOn(bool on, uint8_t flags = kDisambiguateEscapeCodes) {
    decoder_.SetKeyProtocolOn(on, flags);
  }

  // The bytes LastInput was made of (KeyDecoder::LastBytes): at most
  // KeyDecoder::kLastBytesCapacity, which every keystroke fits in.
  std::span<const uint8_t> LastBytes() const {
    return last_from_scan_codes_ ? translator_.LastBytes() : decoder_.LastBytes();
  }

 private:
  // Reads what fd has, at most size bytes, into bytes (count of them: 0 at
  // the end of input or when there was nothing after all). False when a
  // signal interrupted the read; ended_ is set at the end of input, with
  // read_error_ when the read failed.
  bool ReadInto(uint8_t* bytes, size_t size, size_t& count);

  // Reads what fd has into the decoder, once the wait said a read will not
  // block. False when a signal interrupted the read; ended_ is set at the
  // end of input.
  bool ReadInput();

  // Waits once (after before_wait) and takes in what came: bytes, or the
  // end of input (ended_). Gives what a wait that ran out resolves; sets
  // interrupted_ when a signal cut the wait or the read short.
  DecodedInput Wait();

  // Calls on_interrupt and reports Interrupted.
  SourceResult Interrupted();

  // NextKeystroke over scan codes.
  SourceResult NextScanKeystroke(Keystroke& key);

  // Passes a report on and raises the signal it stands for, if any; true
  // when it did.
  bool Act(const DecodedInput& report);

  int fd_;
  void (*on_interrupt_)();
  void (*before_wait_)();
  void (*on_report_)(TerminalReport, uint32_t);
  bool is_terminal_;
  bool ended_ = false;
  bool interrupted_ = false;
  int read_error_ = 0;
  int escape_wait_ = kEscapeWaitMilliseconds;
  int answers_due_ = 0;            // answers asked for whose device attributes have not come
  long long answer_deadline_ = 0;  // CLOCK_MONOTONIC milliseconds
  KeyDecoder decoder_;
  DecodedInput last_input_;
  // Scan codes: the hooks (null while the bytes are a terminal's), the
  // bytes read and not translated yet, and whether LastBytes are theirs.
  const ScanCodeHooks* scan_hooks_ = nullptr;
  ScanCodeTranslator translator_;
  std::array<uint8_t, 64> scan_bytes_{};
  size_t scan_length_ = 0;
  size_t scan_next_ = 0;
  bool last_from_scan_codes_ = false;
};

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_KEY_SOURCE_H_
