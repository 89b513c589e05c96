/*
 * Shows the program's 80x25 screen in a Windows console and gives the user's console back
 * afterwards. Start keeps a copy of the user's buffer, switches to a buffer of its own, opens the
 * input and paints the first screen; Changed then repaints the rows that differ and places the
 * cursor. Restore undoes this once, and Finish calls it before it reports failures and ends the
 * process. Without a console on standard output the drawing is skipped and Restore writes the
 * final screen as text. The saved cells and the pointer used by the control handler are shared by
 * all objects, so only one may be in use at a time.
 */
#include "windows/console_window.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/screen_text.h"
#include "console/size_notice.h"
#include "dialogue/platform.h"
#include "text/code_page_437.h"

namespace zorvik {
namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// The window the console's control handler gives back when the console
// closes.
ConsoleWindow* started_window = nullptr;

// Room for the cells kept of the user's buffer: a window of up to 300x200
// cells, and the 80x25 the program's screen covers.
std::array<CHAR_INFO, 300 * 200> window_cells;
std::array<CHAR_INFO, kScreenColumns * kScreenRows> corner_cells;

// The too-small message a terminal gets, and exit status 1.
[[noreturn]] void RefuseSize(SHORT columns, SHORT rows) {
  // The extra element is for the newline, which is stored right after the longest message the
  // formatter can write.
  std::array<char, kSizeMessageCapacity + 1> message{};
  // Negative sizes become 0 first; a cast alone would turn -1 into 65535 in the message.
  const std::size_t length =
      FormatSizeMessage(static_cast<uint16_t>(columns < 0 ? 0 : columns),
                        static_cast<uint16_t>(rows < 0 ? 0 : rows), message.data());
  message[length] = '\n';
  WriteAll(kStandardError, {message.data(), length + 1});
  ExitProcess(kExitFailure);
}

bool IsConsoleHandle(HANDLE handle) {
  // GetConsoleMode succeeds only for console handles, so a file or pipe is told apart by its
  // failure; the mode itself is not used.
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

ConsoleWindow::ConsoleWindow(ConsoleInput* input)
    : input_(input), user_buffer_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  console_ = IsConsoleHandle(user_buffer_);
  user_window_.cells = window_cells.data();
  user_window_.capacity = window_cells.size();
  user_corner_.cells = corner_cells.data();
  user_corner_.capacity = corner_cells.size();
}

// Leaves saved.area as it was when the rectangle is inverted, too large or unreadable, and Put
// then skips it. A 300x200 window is 60000 cells and just fits; a larger one is not kept at all
// rather than in part.
void ConsoleWindow::Save(SavedCells& saved, SMALL_RECT area) {
  const auto width = static_cast<std::size_t>(area.Right - area.Left + 1);
  const auto height = static_cast<std::size_t>(area.Bottom - area.Top + 1);
  if (area.Right < area.Left || area.Bottom < area.Top || width * height > saved.capacity) {
    return;
  }
  // ReadConsoleOutputW overwrites the rectangle it is given with the part it really read, so it
  // gets a copy and the requested area is what is kept.
  SMALL_RECT read = area;
  if (ReadConsoleOutputW(user_buffer_, saved.cells,
                         COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                         &read) != 0) {
    saved.area = area;
  }
}

// The cells lie row after row at the width of saved.area, so the area must still be the one that
// Save stored with them.
void ConsoleWindow::Put(SavedCells& saved) {
  if (saved.area.Right < saved.area.Left) {
    return;
  }
  SMALL_RECT area = saved.area;
  WriteConsoleOutputW(user_buffer_, saved.cells,
                      COORD{static_cast<SHORT>(area.Right - area.Left + 1),
                            static_cast<SHORT>(area.Bottom - area.Top + 1)},
                      COORD{0, 0}, &area);
}

void ConsoleWindow::Start() {
  if (started_) {
    return;
  }
  started_ = true;
  if (console_) {
    const COORD largest = GetLargestConsoleWindowSize(user_buffer_);
    if (largest.X < kMinTerminalColumns || largest.Y < kMinTerminalRows) {
      RefuseSize(largest.X, largest.Y);
    }
    if (GetConsoleScreenBufferInfo(user_buffer_, &user_info_) != 0) {
      user_info_known_ = true;
      attribute_ = user_info_.wAttributes;
      Save(user_window_, user_info_.srWindow);
      const SHORT right =
          user_info_.dwSize.X < kScreenColumns ? user_info_.dwSize.X : SHORT{kScreenColumns};
      const SHORT bottom =
          user_info_.dwSize.Y < kScreenRows ? user_info_.dwSize.Y : SHORT{kScreenRows};
      Save(user_corner_,
           SMALL_RECT{0, 0, static_cast<SHORT>(right - 1), static_cast<SHORT>(bottom - 1)});
    }
    buffer_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE) {
      buffer_ = nullptr;
      ReportFailure(kStandardError, "cannot make a screen buffer", ENOMEM);
      ExitProcess(kExitFailure);
    }
    SetConsoleActiveScreenBuffer(buffer_);
    // The window first shrinks into 80x25, so that the buffer may become
    // that size, then takes all of it.
    const SHORT rows = largest.Y < kScreenRows ? largest.Y : SHORT{kScreenRows};
    CONSOLE_SCREEN_BUFFER_INFO own;
    if (GetConsoleScreenBufferInfo(buffer_, &own) != 0) {
      const SHORT width = own.srWindow.Right - own.srWindow.Left + 1;
      const SHORT height = own.srWindow.Bottom - own.srWindow.Top + 1;
      // A new 120x30 window gives {0, 0, 79, 24}; a side that is already smaller keeps its size.
      const SMALL_RECT inside{
          0, 0, static_cast<SHORT>((width < kScreenColumns ? width : kScreenColumns) - 1),
          static_cast<SHORT>((height < rows ? height : rows) - 1)};
      SetConsoleWindowInfo(buffer_, TRUE, &inside);
    }
    SetConsoleScreenBufferSize(buffer_, COORD{kScreenColumns, kScreenRows});
    const SMALL_RECT window{0, 0, kScreenColumns - 1, static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(buffer_, TRUE, &window);
    SetConsoleTextAttribute(buffer_, attribute_);
    // A host that sizes the window itself (Windows Terminal: a tab has the
    // size its window gives it) may have left it smaller than the screen.
    CONSOLE_SCREEN_BUFFER_INFO sized;
    if (GetConsoleScreenBufferInfo(buffer_, &sized) != 0) {
      const SHORT width = sized.srWindow.Right - sized.srWindow.Left + 1;
      const SHORT height = sized.srWindow.Bottom - sized.srWindow.Top + 1;
      if (width < kMinTerminalColumns || height < kMinTerminalRows) {
        // RefuseSize ends the process, so the user's buffer has to be active again before it. The
        // input has not been opened yet at this point, though Restore calls input_->Restore as
        // well.
        Restore();
        RefuseSize(width, height);
      }
    }
  }
  // Set before Open, because the callback captures nothing and finds the object only through this
  // pointer.
  started_window = this;
  input_->Open([] { started_window->Restore(); });
  // Makes the Changed call below write all the rows, whatever drawn_ holds.
  drawn_valid_ = false;
  Changed(ConsoleScreen(), true);
}

// Compares each row with the copy of what was last written and sends only rows that differ, one
// call per row. The copy is updated together with the write; otherwise later changes would be
// compared with the wrong text.
void ConsoleWindow::Draw(const Screen& screen) {
  std::array<CHAR_INFO, kScreenColumns> cells;
  for (uint8_t row = 0; row < kScreenRows; ++row) {
    if (drawn_valid_ && drawn_.cells[row] == screen.cells[row]) {
      continue;
    }
    for (uint8_t column = 0; column < kScreenColumns; ++column) {
      cells[column].Char.UnicodeChar = static_cast<WCHAR>(kCodePage437[screen.cells[row][column]]);
      cells[column].Attributes = attribute_;
    }
    SMALL_RECT area{0, static_cast<SHORT>(row), kScreenColumns - 1, static_cast<SHORT>(row)};
    WriteConsoleOutputW(buffer_, cells.data(), COORD{kScreenColumns, 1}, COORD{0, 0}, &area);
    drawn_.cells[row] = screen.cells[row];
  }
  drawn_valid_ = true;
}

void ConsoleWindow::Changed(const Screen& screen, bool operation_done) {
  // There is no buffer before Start, after Restore, or when standard output is not a console, so
  // calls at those times do nothing.
  if (buffer_ == nullptr) {
    return;
  }
  Draw(screen);
  if (operation_done) {
    // The screen counts its cursor from 1 and the console from 0: column 1, row 1 becomes {0, 0}.
    SetConsoleCursorPosition(buffer_, COORD{static_cast<SHORT>(screen.cursor_column - 1),
                                            static_cast<SHORT>(screen.cursor_row - 1)});
  }
}

void ConsoleWindow::DiscardPendingInput() { input_->Discard(); }

void ConsoleWindow::Restore() {
  if (restored_) {
    return;
  }
  // Set before any work, so that a second call returns at once and the final text is not written
  // twice.
  restored_ = true;
  input_->Restore();
  if (buffer_ != nullptr) {
    // The user's buffer becomes active before the program's own is closed.
    SetConsoleActiveScreenBuffer(user_buffer_);
    CloseHandle(buffer_);
    buffer_ = nullptr;
    if (user_info_known_) {
      // The size first where the window must shrink with it, else after.
      SetConsoleScreenBufferSize(user_buffer_, user_info_.dwSize);
      SetConsoleWindowInfo(user_buffer_, TRUE, &user_info_.srWindow);
      SetConsoleScreenBufferSize(user_buffer_, user_info_.dwSize);
      // The two areas may overlap; the window is put back last, so its cells are the ones that
      // stay.
      Put(user_corner_);
      Put(user_window_);
      SetConsoleCursorPosition(user_buffer_, user_info_.dwCursorPosition);
    }
  } else if (started_ && !console_) {
    static char text[kScreenTextCapacity];
    if (WriteAll(kStandardOutput, {text, ScreenText(ConsoleScreen(), text)}) !=
        WriteResult::Written) {
      // Kept now because later calls may change errno; Finish sets it again just before the
      // report.
      write_errno_ = errno;
      write_failed_ = true;
    }
  }
}

void ConsoleWindow::Finish(int exit_code) {
  Restore();
  // Failures are looked at only for exit code 0, so a status that already tells of an error or a
  // break passes unchanged. A read failure comes first and hides a write failure.
  if (exit_code == 0 && input_->ReadError() != 0) {
    exit_code = ReportFailure(kStandardError, "cannot read standard input", EIO);
  } else if (exit_code == 0 && write_failed_) {
    errno = write_errno_;
    exit_code = ReportWriteFailure(kStandardError);
  }
  ExitProcess(static_cast<UINT>(exit_code));
}

void ConsoleWindow::End(int exit_code) { Finish(exit_code); }

}  // namespace zorvik
