// The Windows key source: standard input as the console's key records, or
// as bytes (a pipe, a file) decoded by the terminal decoder as on Unix.
//
// On a console, Open turns the console's processed input off (so Ctrl-C
// arrives as a key record instead of a control event), with line input,
// echo, mouse and window events and VT input; Restore puts the mode back as
// it was, and is safe to call more than once and from the control handler.
// Key records, down and up, become keystrokes through a ConsoleKeyboard
// (windows/console_keys.h: the PC's pairs and its Alt-keypad entry); a
// record's repeat count gives that many. The
// break, from a key record (Ctrl-C, Ctrl-Break) or from a console control
// event (CTRL_C_EVENT, CTRL_BREAK_EVENT: another process's
// GenerateConsoleCtrlEvent, or Ctrl-Break on Windows itself, which raises
// the event whatever the mode says), is noted as SIGINT notes it on Unix
// (NoteBreak and the break keystroke) and the wait reports Interrupted. A
// control event that ends the process (the window closed, the user logging
// off) restores the console's modes and output first (the hook given to
// Open) and lets the process end.
//
// From a pipe or a file the bytes are read with ReadFile and decoded as
// from a Unix pipe: no timer, the next byte or the end of input resolves a
// lone ESC; the end of input (or a broken pipe) reports End for ever, a
// read that fails otherwise too, with ReadError saying why. A control event
// cancels a read that waits (CancelSynchronousIo, only when standard input
// is not a console); an event that lands just before ReadFile starts
// cancels nothing, and the read waits for the next bytes before the break
// is seen.
//
// For the key inspector (dialogue/key_inspector.h) it describes each
// keystroke: the key record ("vk 70 sc 3B") or the bytes it came from. No
// heap.
#ifndef ZORVIK_WINDOWS_CONSOLE_INPUT_H_
#define ZORVIK_WINDOWS_CONSOLE_INPUT_H_

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "dialogue/key_inspector.h"
#include "keyboard/decoder.h"
#include "keyboard/keyboard.h"
#include "windows/console_keys.h"

namespace zorvik {

class ConsoleInput final : public KeySource, public KeystrokeOrigins {
 public:
  // Reads standard input. Opens nothing yet.
  ConsoleInput();

  // Takes standard input over (a console: the mode as above) and watches
  // the console's control events; on_close runs before a control event
  // ends the process. Once.
  void Open(void (*on_close)());

  // The console's input mode back as it was; nothing for a pipe.
  void Restore();

  // Drops the records waiting in the console's input buffer, or what was
  // read from a pipe and not decoded yet.
  void Discard();

  // The GetLastError of a read that ended the input; 0 while none did.
  DWORD ReadError() const { return read_error_; }

  SourceResult NextKeystroke(Keystroke& key) override;
  std::string_view FieldHead() const override;
  void DescribeLast(Keystroke pair, KeystrokeOrigin origin, CountedString& field) const override;

 private:
  SourceResult NextConsoleKeystroke(Keystroke& key);
  SourceResult NextPipeKeystroke(Keystroke& key);
  // Notes the break as SIGINT does and reports Interrupted.
  SourceResult Break();

  HANDLE input_;
  bool console_ = false;
  bool opened_ = false;
  DWORD original_mode_ = 0;
  DWORD read_error_ = 0;
  bool ended_ = false;

  // The console: the record delivered last, how many more times it repeats,
  // and whether the break came from it.
  ConsoleKeyboard keyboard_;
  ConsoleKeyRecord last_record_{};
  Keystroke last_pair_{};
  uint16_t repeats_left_ = 0;
  bool last_was_break_record_ = false;
  bool last_was_event_ = false;

  // A pipe: the decoder and the bytes of the last keystroke.
  KeyDecoder decoder_;
  std::array<uint8_t, KeyDecoder::kCapacity> buffer_{};
};

}  // namespace zorvik

#endif  // ZORVIK_WINDOWS_CONSOLE_INPUT_H_
