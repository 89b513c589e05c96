// dialogue/platform.h for Windows: the C runtime's descriptors written with
// _write. Standard output and error stay in text mode, so that a line feed
// goes out as CR LF, as Windows text files end their lines (a console takes
// either). A write neither waits for a signal nor blocks longer than the
// file does. Only WriteAll is here; the reports of a failure are the shared
// ones (dialogue/failure_report.cpp), the C runtime keeping errno.
#include <io.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "dialogue/platform.h"

namespace zorvik {

WriteResult WriteAll(int fd, std::string_view bytes, std::size_t* progress) {
  while (!bytes.empty()) {
    // At most 32 KiB at once: _write takes an unsigned int, and a console
    // takes no more than some 64 KiB in one write.
    const unsigned int chunk =
        bytes.size() < 0x8000 ? static_cast<unsigned int>(bytes.size()) : 0x8000u;
    const int written = _write(fd, bytes.data(), chunk);
    if (written < 0 && errno == EPIPE) {
      return WriteResult::Closed;
    }
    if (written <= 0) {
      return WriteResult::Failed;
    }
    if (progress != nullptr) {
      *progress += static_cast<std::size_t>(written);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return WriteResult::Written;
}

}  // namespace zorvik
