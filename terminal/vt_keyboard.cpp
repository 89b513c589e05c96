// The Linux console's keyboard ioctls and the guardian.
#include "terminal/vt_keyboard.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "keyboard/scan_codes.h"

#if defined(__linux__)
#include <linux/kd.h>
#include <linux/vt.h>
#define ZORVIK_VIRTUAL_CONSOLE 1
#endif

namespace zorvik::terminal_layer {

#if ZORVIK_VIRTUAL_CONSOLE

namespace {

// The mode found; read by a fault's handler.
volatile std::sig_atomic_t saved_mode = -1;
bool guardian_started = false;

// The lights of KDSETLED and the lock flags of KDGKBLED use the same bits
// as the translator's lights.
static_assert(LED_SCR == kScrollLockLight && LED_NUM == kNumLockLight && LED_CAP == kCapsLockLight);

// Any value above the three lights' bits: the lights show the console's
// own lock states again.
constexpr unsigned long kLightsFollowLocks = 0xFF;

// The guardian's wait: the reading end of a pipe whose writing end only the
// program holds, so that it reads the end as soon as the program ends.
[[noreturn]] void Guard(int console, int ended, const struct termios& settings, int mode) {
  setpgid(0, 0);  // a kill of the program's job leaves it be
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    std::signal(signal_number, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit files {};
  const int most = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                       ? static_cast<int>(files.rlim_cur)
                       : 1024;
  for (int fd = 0; fd < most; ++fd) {
    if (fd != console && fd != ended) {
      close(fd);
    }
  }
  char byte = 0;
  while (read(ended, &byte, 1) > 0) {
  }
  int now = 0;
  if (ioctl(console, KDGKBMODE, &now) == 0 && now == K_RAW) {
    ioctl(console, KDSKBMODE, mode);
    ioctl(console, KDSETLED, kLightsFollowLocks);
    tcsetattr(console, TCSANOW, &settings);
    constexpr char kLeave[] = "\x1b[r\x1b[?25h\r\n";
    if (write(console, kLeave, sizeof kLeave - 1) < 0) {
      // nothing more to do about it
    }
  }
  _exit(0);
}

}  // namespace

bool IsVirtualConsole(int fd) {
  int mode = 0;
  return ioctl(fd, KDGKBMODE, &mode) == 0;
}

bool EnterRawKeyboard(int fd, uint8_t& lights) {
  int mode = 0;
  if (ioctl(fd, KDGKBMODE, &mode) != 0) {
    return false;
  }
  if (saved_mode < 0 && mode != K_RAW) {
    saved_mode = mode;
  }
  if (saved_mode < 0 || ioctl(fd, KDSKBMODE, K_RAW) != 0) {
    return false;
  }
  char flags = 0;
  lights = ioctl(fd, KDGKBLED, &flags) == 0 ? static_cast<uint8_t>(flags & 7) : 0;
  return true;
}

void LeaveRawKeyboard(int fd) {
  if (saved_mode >= 0) {
    ioctl(fd, KDSKBMODE, static_cast<int>(saved_mode));
    ioctl(fd, KDSETLED, kLightsFollowLocks);
  }
}

void ShowLights(int fd, uint8_t lights) {
  // The console's own lock states follow, so that they stay as the user
  // left them when the program ends, as with any other program there.
  ioctl(fd, KDSKBLED, static_cast<unsigned long>(lights));
  ioctl(fd, KDSETLED, static_cast<unsigned long>(lights));
}

void SwitchConsole(int fd, uint8_t n) {
  struct vt_stat status {};
  if (ioctl(fd, VT_GETSTATE, &status) != 0) {
    return;
  }
  int target = n;
  if (n == kPreviousConsole || n == kNextConsole) {
    // The state's bits tell the consoles in use among the first 16.
    const int step = n == kPreviousConsole ? -1 : 1;
    target = status.v_active;
    for (int tries = 0; tries < 15; ++tries) {
      target = (target - 1 + step + 15) % 15 + 1;
      if ((status.v_state & (1u << target)) != 0) {
        break;
      }
    }
  }
  if (target != status.v_active) {
    ioctl(fd, VT_ACTIVATE, target);
  }
}

void StartGuardian(int fd, const struct termios& settings) {
  if (guardian_started || saved_mode < 0) {
    return;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return;
  }
  const pid_t child = fork();
  if (child == 0) {
    Guard(fd, ends[0], settings, saved_mode);
  }
  close(ends[0]);
  if (child < 0) {
    close(ends[1]);
    return;
  }
  guardian_started = true;  // ends[1] stays open, unread, until the program ends
}

#else  // not Linux: no virtual consoles

bool IsVirtualConsole(int) { return false; }
bool EnterRawKeyboard(int, uint8_t&) { return false; }
void LeaveRawKeyboard(int) {}
void ShowLights(int, uint8_t) {}
void SwitchConsole(int, uint8_t) {}
void StartGuardian(int, const struct termios&) {}

#endif

}  // namespace zorvik::terminal_layer
