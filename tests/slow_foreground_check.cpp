// A test shim preloaded into the program (LD_PRELOAD): tcgetpgrp answers as
// always, but when the answer is "another process group has the terminal"
// it first creates the file named by ZORVIK_TEST_BACKGROUND_MARK and then
// waits a second before answering. A test that sees the file brings the job
// to the foreground within that second: right after the program has found
// itself in the background and before it stops to wait, where an fg must
// not be lost. Uses only the C library, so it loads into any build.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

extern "C" pid_t tcgetpgrp(int fd) {
  using Real = pid_t (*)(int);
  const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcgetpgrp"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const pid_t owner = real(fd);
  if (owner < 0 || owner == getpgrp()) {
    return owner;
  }
  if (const char* mark = std::getenv("ZORVIK_TEST_BACKGROUND_MARK")) {
    const int file = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0) {
      close(file);
    }
  }
  timespec left{1, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return owner;
}
