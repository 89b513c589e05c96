// The one way the program writes.
#include "terminal/output.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zorvik {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int ReportFailure(int error, std::string_view what, int saved_errno) {
  std::array<char, 256> line{};
  std::size_t length = 0;
  const auto put = [&](std::string_view part) {
    for (const char c : part) {
      if (length < line.size() - 1) {
        line[length++] = c;
      }
    }
  };
  put("zorvik: ");
  put(what);
  put(": ");
  put(std::strerror(saved_errno));
  line[length++] = '\n';
  WriteAll(error, {line.data(), length});
  return kExitFailure;
}

int ReportWriteFailure(int error) {
  return ReportFailure(error, "cannot write to standard output", errno);
}

}  // namespace zorvik
