// What the program says when reading or writing fails: the same on every
// platform, through whatever WriteAll the platform has.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "terminal/output.h"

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
