// dialogue/platform.h for the web page, in place of the terminal layer's:
// the page's standard output is the key inspector's list and its standard
// error the browser's console (web/site/page.js), both taken whole by
// emscripten's runtime, so a write neither blocks nor waits for a signal.
// Only WriteAll is here; the reports of a failure are the shared ones,
// dialogue/failure_report.cpp.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "dialogue/platform.h"

namespace zorvik {

WriteResult WriteAll(int fd, std::string_view bytes, std::size_t* progress) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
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
