// The failure reports of dialogue/platform.h, the same text on every
// platform that keeps errno: written through whatever WriteAll the
// platform has, the reason from the C library's strerror.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "dialogue/platform.h"

namespace zorvik {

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
