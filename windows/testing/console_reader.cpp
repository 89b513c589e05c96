// For the Windows suite: reads the console of a running program from a
// second process, as a user's eyes would. Attaches to the console of the
// process with the given Windows process id, or of the first process of
// that executable name (AttachConsole), and prints, one item a line:
//   buffer COLUMNS ROWS           the active screen buffer's size
//   window LEFT TOP RIGHT BOTTOM  its window
//   cursor COLUMN ROW             1-based
//   input-mode HEX                the console's input mode
//   output-mode HEX               the active buffer's mode
//   row TEXT                      the first 25 rows, UTF-8, trailing blanks cut
// With --self it reads the console it runs in instead (a process started
// in the same console after the program has ended). Exit status 0, or 1 with a message on standard
// error when there is no such process or console.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

DWORD FindProcess(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return 0;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name) == 0 && entry.th32ProcessID != GetCurrentProcessId()) {
      found = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return found;
}

std::string Utf8(const wchar_t* text, int length) {
  std::string out;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool self = argc == 2 && std::wcscmp(argv[1], L"--self") == 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: console_reader PID|NAME.exe | --self\n");
    return 2;
  }
  // Attaching may make the console standard output: the report goes where
  // standard output went before.
  const HANDLE report_to = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!self) {
    const wchar_t* target = argv[argc - 1];
    wchar_t* end = nullptr;
    DWORD pid = std::wcstoul(target, &end, 10);
    if (end == target || *end != 0) {
      pid = FindProcess(target);
    }
    if (pid == 0) {
      std::fprintf(stderr, "console_reader: no such process\n");
      return 1;
    }
    FreeConsole();
    if (!AttachConsole(pid)) {
      std::fprintf(stderr, "console_reader: cannot attach to %lu: error %lu\n", pid,
                   GetLastError());
      return 1;
    }
  }
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) {
    std::fprintf(stderr, "console_reader: no screen buffer: error %lu\n", GetLastError());
    return 1;
  }
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  GetConsoleMode(input, &input_mode);
  GetConsoleMode(output, &output_mode);
  std::string report;
  char line[128];
  std::snprintf(line, sizeof line, "buffer %d %d\nwindow %d %d %d %d\ncursor %d %d\n",
                info.dwSize.X, info.dwSize.Y, info.srWindow.Left, info.srWindow.Top,
                info.srWindow.Right, info.srWindow.Bottom, info.dwCursorPosition.X + 1,
                info.dwCursorPosition.Y + 1);
  report += line;
  std::snprintf(line, sizeof line, "input-mode %lx\noutput-mode %lx\n", input_mode, output_mode);
  report += line;
  const int columns = info.dwSize.X;
  const int rows = info.dwSize.Y < 25 ? info.dwSize.Y : 25;
  for (int row = 0; row < rows; ++row) {
    std::wstring cells(static_cast<size_t>(columns), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output, cells.data(), static_cast<DWORD>(columns),
                                COORD{0, static_cast<SHORT>(row)}, &read);
    cells.resize(read);
    while (!cells.empty() && cells.back() == L' ') {
      cells.pop_back();
    }
    report += "row " + Utf8(cells.data(), static_cast<int>(cells.size())) + "\n";
  }
  // Written in one piece, in binary: the suite reads it over a pipe.
  DWORD written = 0;
  WriteFile(report_to, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  FreeConsole();
  return 0;
}
