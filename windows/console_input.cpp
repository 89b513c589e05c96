/*
 * Reads standard input one keystroke at a time, from a console's key records or from a pipe's or
 * file's bytes, a choice the constructor makes once. Open must come before the first read on a
 * console, as it sets the mode and registers the control handler. That handler runs on another
 * thread, notes the break and sets an event; NextKeystroke polls the event first, then goes down
 * the console or the pipe path. Both paths record where their last result came from, and
 * DescribeLast answers from that record.
 */
#include "windows/console_input.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace zorvik {
namespace {

// The control handler runs on a thread of its own: it reaches the reader
// through these, set once by Open.
HANDLE break_event = nullptr;  // set by the handler, waited on with the input
HANDLE reading_thread = nullptr;
bool reading_pipe = false;  // standard input is not a console
void (*close_hook)() = nullptr;

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      NoteBreak();
      NoteBreakKeystroke();
      // Set after the break is noted, so that a reader woken by the event finds it there already.
      SetEvent(break_event);
      // A ReadFile on a pipe does not wait for events: cut it short. Not
      // on a console, where the wait sees the event and the thread's only
      // synchronous I/O may be a write to standard output.
      if (reading_pipe) {
        CancelSynchronousIo(reading_thread);
      }
      // TRUE ends the handling here; the default handler would end the process.
      return TRUE;
    default:
      // The window closes, the user logs off, the system shuts down: the
      // process ends after this returns.
      if (close_hook != nullptr) {
        close_hook();
      }
      // FALSE passes the event on to the default handler, which ends the process.
      return FALSE;
  }
}

ConsoleKeyRecord RecordOf(const KEY_EVENT_RECORD& event) {
  return {.key_down = event.bKeyDown != FALSE,
          .virtual_key = event.wVirtualKeyCode,
          .scan_code = event.wVirtualScanCode,
          .character = static_cast<uint16_t>(event.uChar.UnicodeChar),
          .control_state = event.dwControlKeyState};
}

// RecordOf copies the control state unchanged, so the header's own flags must have the system's
// values.
static_assert(kRightAltPressed == RIGHT_ALT_PRESSED && kLeftAltPressed == LEFT_ALT_PRESSED &&
              kRightCtrlPressed == RIGHT_CTRL_PRESSED && kLeftCtrlPressed == LEFT_CTRL_PRESSED &&
              kShiftPressed == SHIFT_PRESSED && kNumLockOn == NUMLOCK_ON &&
              kCapsLockOn == CAPSLOCK_ON && kEnhancedKey == ENHANCED_KEY);
static_assert(kVkCancel == VK_CANCEL && kVkClear == VK_CLEAR && kVkPause == VK_PAUSE &&
              kVkPrior == VK_PRIOR && kVkDelete == VK_DELETE && kVkNumpad0 == VK_NUMPAD0 &&
              kVkNumpad9 == VK_NUMPAD9 && kVkDecimal == VK_DECIMAL && kVkNumLock == VK_NUMLOCK);

// Not defined by every SDK.
constexpr DWORD kVirtualTerminalInput = 0x0200;

}  // namespace

ConsoleInput::ConsoleInput() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
  // GetConsoleMode succeeds on a console handle only, so one call both tells the kind of input and
  // saves the mode for Restore.
  console_ = input_ != nullptr && input_ != INVALID_HANDLE_VALUE &&
             GetConsoleMode(input_, &original_mode_) != FALSE;
}

void ConsoleInput::Open(void (*on_close)()) {
  if (opened_) {
    return;
  }
  opened_ = true;
  close_hook = on_close;
  reading_pipe = !console_;
  // Manual reset: the event stays set until a reader calls ResetEvent, so a break raised between
  // two reads is kept for the next one.
  break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // GetCurrentThread gives a pudo handle that means whichever thread uses it; the handler needs a
  // real one. Open must therefore run on the thread that reads.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &reading_thread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  // Registered after the variables above are set, since the handler may run at once.
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  if (console_) {
    const DWORD off = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                      ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | kVirtualTerminalInput;
    SetConsoleMode(input_, original_mode_ & ~off);
  }
}

void ConsoleInput::Restore() {
  if (opened_ && console_) {
    SetConsoleMode(input_, original_mode_);
  }
}

void ConsoleInput::Discard() {
  if (console_) {
    FlushConsoleInputBuffer(input_);
    // The copies still owed belong to a record now dropped.
    repeats_left_ = 0;
    // The flush may have dropped an Alt key's release; still counted as held, its next press would
    // pass for a repeat.
    keyboard_.Forget();
  } else {
    decoder_.DiscardPending();
  }
}

SourceResult ConsoleInput::Break() {
  NoteBreak();
  NoteBreakKeystroke();
  return SourceResult::Interrupted;
}

SourceResult ConsoleInput::NextKeystroke(Keystroke& key) {
  if (break_event != nullptr && WaitForSingleObject(break_event, 0) == WAIT_OBJECT_0) {
    // A control event came while the program was busy: already noted.
    ResetEvent(break_event);
    last_was_event_ = true;
    last_was_break_record_ = false;
    return SourceResult::Interrupted;
  }
  return console_ ? NextConsoleKeystroke(key) : NextPipeKeystroke(key);
}

SourceResult ConsoleInput::NextConsoleKeystroke(Keystroke& key) {
  // A held key's copies come before any new record, and before End.
  if (repeats_left_ > 0) {
    --repeats_left_;
    key = last_pair_;
    return SourceResult::Key;
  }
  if (ended_) {
    return SourceResult::End;
  }
  for (;;) {
    const HANDLE waits[] = {input_, break_event};
    // With both signalled the lower index wins, so the input is read first; the event stays set
    // for a later wait.
    const DWORD waited =
        WaitForMultipleObjects(break_event != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    if (waited == WAIT_OBJECT_0 + 1) {
      ResetEvent(break_event);
      last_was_event_ = true;
      last_was_break_record_ = false;
      return SourceResult::Interrupted;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (waited != WAIT_OBJECT_0 || ReadConsoleInputW(input_, &record, 1, &count) == FALSE) {
      read_error_ = GetLastError();
      ended_ = true;
      return SourceResult::End;
    }
    if (count == 0 || record.EventType != KEY_EVENT) {
      continue;
    }
    const ConsoleKeyRecord translated = RecordOf(record.Event.KeyEvent);
    const ConsoleKey result = keyboard_.Translate(translated);
    // Skipped before last_record_ changes, so a key's release does not replace the record
    // DescribeLast shows.
    if (result.action == ConsoleKeyAction::None) {
      continue;
    }
    last_record_ = translated;
    last_was_event_ = false;
    if (result.action == ConsoleKeyAction::Break) {
      last_was_break_record_ = true;
      return Break();
    }
    last_was_break_record_ = false;
    last_pair_ = result.pair;
    const WORD repeat = record.Event.KeyEvent.wRepeatCount;
    // A count of 3 delivers one keystroke now and leaves 2; a count of 0 or 1 leaves none.
    repeats_left_ = repeat > 1 ? static_cast<uint16_t>(repeat - 1) : uint16_t{0};
    key = result.pair;
    return SourceResult::Key;
  }
}

SourceResult ConsoleInput::NextPipeKeystroke(Keystroke& key) {
  for (;;) {
    // Once the input has ended no byte can complete a sequence, so the decoder is made to resolve
    // what it holds before End is reported.
    DecodedInput input = ended_ ? decoder_.NextForced() : decoder_.Next();
    if (input.kind == InputKind::Key) {
      last_was_event_ = false;
      last_was_break_record_ = false;
      last_pair_ = input.key;
      key = input.key;
      return SourceResult::Key;
    }
    if (input) {
      continue;  // a terminal's report, which a pipe carries no meaning for
    }
    if (ended_) {
      return SourceResult::End;
    }
    DWORD count = 0;
    const auto room = static_cast<DWORD>(decoder_.FreeSpace());  // at most buffer_.size()
    if (ReadFile(input_, buffer_.data(), room, &count, nullptr) == FALSE) {
      const DWORD error = GetLastError();
      if (error == ERROR_OPERATION_ABORTED) {
        // Cut short by a control event, which noted the break.
        ResetEvent(break_event);
        last_was_event_ = true;
        return SourceResult::Interrupted;
      }
      // A closed pipe or the end of a file is a normal end and leaves ReadError at 0.
      if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
        read_error_ = error;
      }
      ended_ = true;
      continue;
    }
    // A successful read of no bytes is how ReadFile reports a file's end.
    if (count == 0) {
      ended_ = true;
      continue;
    }
    decoder_.Push(buffer_.data(), count);
  }
}

std::string_view ConsoleInput::FieldHead() const { return console_ ? "key record" : kKeyBytesHead; }

void ConsoleInput::DescribeLast(Keystroke pair, KeystrokeOrigin origin,
                                CountedString& field) const {
  if (console_) {
    // A break record was reported as Interrupted, so its keystroke is matched as one from the
    // buffer; a control event has no record and gets no description.
    const bool delivered = origin == KeystrokeOrigin::Source && !last_was_break_record_ &&
                           !last_was_event_ && pair == last_pair_;
    const bool broke =
        origin == KeystrokeOrigin::Buffer && last_was_break_record_ && pair == kBreakKeystroke;
    if (delivered || broke) {
      DescribeConsoleKey(last_record_, field);
    }
    return;
  }
  if (origin != KeystrokeOrigin::Source || last_was_event_ || !(pair == last_pair_)) {
    return;
  }
  AppendKeyBytes(decoder_.LastBytes(), field);
}

}  // namespace zorvik
