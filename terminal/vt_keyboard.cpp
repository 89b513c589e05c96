// The Linux console's keyboard ioctls and the guardian.
#include "terminal/vt_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "keyboard/scan_codes.h"
#include "terminal/internal/give_back.h"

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

// The program's end of the guardian's channel (a pair of connected
// sockets), -1 before the guardian starts. Besides its end, the channel
// tells the guardian whether the program holds the keyboard raw: kHeld
// just before the program puts it into raw mode, kGivenBack just after it
// has given it back (the last byte counts). Written from a fault's handler
// too.
volatile std::sig_atomic_t guardian_channel = -1;
constexpr char kHeld = 'R';
constexpr char kGivenBack = 'G';

// Never waits, and raises no SIGPIPE (which would end the program) when
// the guardian has gone: a message the channel has no room for (the
// guardian stopped from elsewhere too) is dropped, and a guardian that
// has gone has nothing to be told. Async-signal-safe.
void TellGuardian(char message) {
  const int fd = guardian_channel;
  if (fd >= 0 && send(fd, &message, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
    // nothing more to do about it
  }
}

// How often the guardian looks whether its program is stopped, while the
// program holds the keyboard raw.
constexpr int kStopCheckMilliseconds = 100;

// The lights of KDSETLED and the lock flags of KDGKBLED use the same bits
// as the translator's lights.
static_assert(LED_SCR == kScrollLockLight && LED_NUM == kNumLockLight && LED_CAP == kCapsLockLight);

// Any value above the three lights' bits: the lights show the console's
// own lock states again.
constexpr unsigned long kLightsFollowLocks = 0xFF;

// The bits of KDGKBLED and KDSKBLED that hold the lock states a reset of
// the console brings (setleds -D): kept as they are.
constexpr unsigned kDefaultLocks = 0x70;

// GiveBackInOrder's steps in the guardian, on the console: one descriptor
// for input and output, and no display or key protocol of the program's.
struct GuardianSteps {
  int console;
  const struct termios& settings;
  int mode;  // the keyboard's, as the program found it
  const LeaveBytes& leave;
  bool drop_input;

  static void WriteScreen() {}
  static void PopProtocol() {}
  void RestoreKeyboard() const {
    ioctl(console, KDSKBMODE, mode);
    ioctl(console, KDSETLED, kLightsFollowLocks);
  }
  void WriteLeave() const {
    if (leave.length != 0 && write(console, leave.bytes.data(), leave.length) < 0) {
      // nothing more to do about it
    }
  }
  static void RestoreOutput() {}  // the input's settings are the console's
  void DropTypedAhead() const {
    if (drop_input) {
      tcflush(console, TCIFLUSH);
    }
  }
  void RestoreInput() const { tcsetattr(console, TCSANOW, &settings); }
};

// What the guardian gives back on the console fd, if its keyboard is still
// raw: the keyboard's mode, the lights following the lock states, the
// screen left, and the settings. With drop_input, the scan codes typed and
// not yet read go too (the program is stopped: they would reach the shell).
void GiveBackIfRaw(int console, const struct termios& settings, int mode, const LeaveBytes& leave,
                   bool drop_input = false) {
  int now = 0;
  if (ioctl(console, KDGKBMODE, &now) != 0 || now != K_RAW) {
    return;
  }
  GiveBackInOrder(GuardianSteps{console, settings, mode, leave, drop_input});
}

// The console hung up (its session ended): every descriptor open on it
// then fails, and the kernel has changed nothing of its keyboard. It is
// opened again by its name, by a process of a session of its own, which
// the console becomes the controlling terminal of (as after a hang-up it
// has none), since changing a console's keyboard asks that of a process
// without privileges; then it is let go again.
void GiveBackAfterHangUp(const char* path, dev_t device, const struct termios& settings, int mode,
                         const LeaveBytes& leave) {
  const pid_t helper = fork();
  if (helper == 0) {
    setsid();
    const int console = open(path, O_RDWR | O_CLOEXEC);
    struct stat opened {};
    if (console >= 0 && fstat(console, &opened) == 0 && opened.st_rdev == device) {
      GiveBackIfRaw(console, settings, mode, leave);
      ioctl(console, TIOCNOTTY);
    }
    _exit(0);
  }
  if (helper > 0) {
    waitpid(helper, nullptr, 0);
  }
}

// The /proc stat file of process pid, opened (-1 where there is none).
// Only the guardian opens it, forked from the single-threaded program:
// snprintf is safe there.
int OpenStat(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  return open(path, O_RDONLY | O_CLOEXEC);
}

// Whether the process whose /proc stat file is open as `stat` is stopped by
// a signal (state T; not t, a debugger's stop, which no SIGCONT ends).
bool Stopped(int stat) {
  char text[1024];
  const ssize_t length = pread(stat, text, sizeof text, 0);
  // The state follows the name, in parentheses, after a space.
  for (ssize_t i = length - 1; i >= 0; --i) {
    if (text[i] == ')') {
      return i + 2 < length && text[i + 2] == 'T';
    }
  }
  return false;
}

// Reads what the program told the guardian into held; false at the
// program's end.
bool ReadMessages(int ended, bool& held) {
  char messages[64];
  for (;;) {
    const ssize_t length = read(ended, messages, sizeof messages);
    if (length > 0) {
      held = messages[length - 1] == kHeld;
      return true;
    }
    if (length == 0 || errno != EINTR) {
      return false;
    }
  }
}

// The guardian's wait: its end of the channel, whose other end only the
// program holds, so that it reads the end as soon as the program ends, and
// what the program tells it meanwhile. It acts only for a program that
// holds the keyboard raw: one stopped from elsewhere (SIGSTOP, which it
// cannot catch) gets the keyboard given back as after Ctrl-Z, and takes it
// again when continued; one ended with the keyboard raw (SIGKILL) has it
// given back. A program that gave the keyboard back itself (a suspend, its
// end) has nothing undone: the console may be another program's since.
[[noreturn]] void Guard(int console, int ended, pid_t program, const struct termios& settings,
                        int mode, const LeaveBytes& leave) {
  setpgid(0, 0);  // a kill of the program's job leaves it be
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    std::signal(signal_number, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The console's name and device, to open it again after a hang-up.
  char path[64];
  struct stat device {};
  if (ttyname_r(console, path, sizeof path) != 0 || fstat(console, &device) != 0) {
    path[0] = '\0';
  }
  struct rlimit files {};
  const int most = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                       ? static_cast<int>(files.rlim_cur)
                       : 1024;
  for (int fd = 0; fd < most; ++fd) {
    if (fd != console && fd != ended) {
      close(fd);
    }
  }
  const int stat = OpenStat(program);
  // It starts once the program has the keyboard raw.
  bool held = true;
  for (;;) {
    struct pollfd wait {
      ended, POLLIN, 0
    };
    const int ready = poll(&wait, 1, held && stat >= 0 ? kStopCheckMilliseconds : -1);
    if (ready > 0) {
      if (!ReadMessages(ended, held)) {
        break;  // the program has ended
      }
    } else if (ready == 0 && Stopped(stat)) {
      // Unless it told something meanwhile (it was continued and took the
      // keyboard again), the keyboard goes back; the program takes it
      // again when continued, which it is told by SIGCONT.
      if (poll(&wait, 1, 0) == 0) {
        GiveBackIfRaw(console, settings, mode, leave, true);
        held = false;
      }
    } else if (ready < 0 && errno != EINTR) {
      break;
    }
  }
  if (!held) {
    _exit(0);
  }
  int now = 0;
  if (ioctl(console, KDGKBMODE, &now) == 0) {
    GiveBackIfRaw(console, settings, mode, leave);
  } else if (errno == EIO && path[0] != '\0') {
    close(console);
    GiveBackAfterHangUp(path, device.st_rdev, settings, mode, leave);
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
  if (saved_mode < 0) {
    return false;
  }
  TellGuardian(kHeld);
  if (ioctl(fd, KDSKBMODE, K_RAW) != 0) {
    TellGuardian(kGivenBack);
    return false;
  }
  ioctl(fd, KDSETLED, kLightsFollowLocks);  // whatever lit them before
  char flags = 0;
  lights = ioctl(fd, KDGKBLED, &flags) == 0 ? static_cast<uint8_t>(flags & 7) : 0;
  return true;
}

void LeaveRawKeyboard(int fd) {
  // Told only when given back: after a hang-up nothing here works, and
  // the guardian gives the keyboard back.
  if (saved_mode >= 0 && ioctl(fd, KDSKBMODE, static_cast<int>(saved_mode)) == 0) {
    ioctl(fd, KDSETLED, kLightsFollowLocks);
    TellGuardian(kGivenBack);
  }
}

void ShowLights(int fd, uint8_t lights) {
  // The console's own lock states, which its lights show, so that they stay
  // as the user left them when the program ends, as with any other program
  // there; the states a reset brings are kept.
  char flags = 0;
  const unsigned defaults =
      ioctl(fd, KDGKBLED, &flags) == 0 ? static_cast<unsigned char>(flags) & kDefaultLocks : 0;
  ioctl(fd, KDSKBLED, static_cast<unsigned long>(defaults | lights));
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

void StartGuardian(int fd, const struct termios& settings, const LeaveBytes& leave) {
  if (guardian_channel >= 0 || saved_mode < 0) {
    return;
  }
  // Sockets, not a pipe: the program's sends raise no SIGPIPE.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return;
  }
  const pid_t program = getpid();
  const pid_t child = fork();
  if (child == 0) {
    Guard(fd, ends[0], program, settings, saved_mode, leave);
  }
  close(ends[0]);
  if (child < 0) {
    close(ends[1]);
    return;
  }
  guardian_channel = ends[1];  // open until the program ends
}

#else  // not Linux: no virtual consoles

bool IsVirtualConsole(int) { return false; }
bool EnterRawKeyboard(int, uint8_t&) { return false; }
void LeaveRawKeyboard(int) {}
void ShowLights(int, uint8_t) {}
void SwitchConsole(int, uint8_t) {}
void StartGuardian(int, const struct termios&, const LeaveBytes&) {}

#endif

}  // namespace zorvik::terminal_layer
