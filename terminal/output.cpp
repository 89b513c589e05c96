// The one way the program writes.
//
// Why a description of its own: O_NONBLOCK belongs to the open file
// description, which a terminal or a pipe shares with the shell and every
// other process started with it. Set there with fcntl, it would stay after
// the program ends (a killed one cannot clear it) and make the shell's own
// reads and writes fail with EAGAIN. So the file is opened again, which
// gives a description that no other process has, and only that one is made
// non-blocking. Opening /proc/self/fd/N does that on Linux (it opens the
// file, where dup would share the description); elsewhere a terminal is
// opened again by its name, and /dev/fd/N is tried where it opens the file
// anew (on most systems it duplicates the descriptor instead, which is
// seen and refused). An anonymous pipe where none of these works is waited
// for before each write instead (Kind::Waited).
#include "terminal/output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "terminal/wait.h"

namespace zorvik {
namespace {

enum class Kind : uint8_t {
  Plain,    // written to as it is: a regular file, a device that never waits
  Own,      // a description of the program's own that does not block
  Socket,   // sent to without waiting
  Waited,   // a terminal or pipe without one: written once poll says it takes more
  Unknown,  // not looked at yet
};

// What a descriptor the program writes to is written through.
struct Channel {
  int fd = -1;
  int own = -1;  // with Kind::Own
  Kind kind = Kind::Unknown;
};

// Standard output, standard error and the keys' terminal: a few are enough.
std::array<Channel, 4> channels;

int (*wait_limit_hook)() = nullptr;
volatile bool dropped = false;
unsigned reopen_ways = kReopenAllWays;

// fd's file opened again at path, not blocking, if that gives a description
// of the program's own: the same file, not blocking, and fd's description
// (whose flags were `flags`) left as it was. Else -1.
int ReopenAt(const char* path, int fd, int flags, const struct stat& file) {
  const int own = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) {
    return -1;
  }
  struct stat opened {};
  const bool same_file =
      fstat(own, &opened) == 0 && opened.st_dev == file.st_dev && opened.st_ino == file.st_ino;
  const int own_flags = fcntl(own, F_GETFL);
  const int now = fcntl(fd, F_GETFL);
  if (same_file && own_flags >= 0 && (own_flags & O_NONBLOCK) != 0 && now == flags) {
    return own;
  }
  // A duplicate of fd after all: one that took O_NONBLOCK onto the shared
  // description has it taken off again at once.
  if (now >= 0 && now != flags) {
    fcntl(fd, F_SETFL, flags);
  }
  close(own);
  return -1;
}

// A description of the program's own for the terminal or pipe fd (see the
// top of this file); -1 where none can be had.
int Reopen(int fd, const struct stat& file) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) {
    return -1;
  }
  std::array<char, 32> path{};
  if ((reopen_ways & kReopenProcSelfFd) != 0) {
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
    if (const int own = ReopenAt(path.data(), fd, flags, file); own >= 0) {
      return own;
    }
  }
  std::array<char, 256> name{};
  if ((reopen_ways & kReopenTerminalName) != 0 && S_ISCHR(file.st_mode) &&
      ttyname_r(fd, name.data(), name.size()) == 0) {
    if (const int own = ReopenAt(name.data(), fd, flags, file); own >= 0) {
      return own;
    }
  }
  if ((reopen_ways & kReopenDevFd) != 0) {
    std::snprintf(path.data(), path.size(), "/dev/fd/%d", fd);
    if (const int own = ReopenAt(path.data(), fd, flags, file); own >= 0) {
      return own;
    }
  }
  return -1;
}

// How fd is written: a terminal or a pipe through a description of its own
// (Waited where none can be had), a socket without waiting, anything else
// as it is. A regular file is never opened again: that would start at its
// beginning, without O_APPEND.
Channel Open(int fd) {
  Channel channel;
  channel.fd = fd;
  channel.kind = Kind::Plain;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    return channel;
  }
  if (S_ISSOCK(status.st_mode)) {
    channel.kind = Kind::Socket;
    return channel;
  }
  if (!S_ISFIFO(status.st_mode) && !(S_ISCHR(status.st_mode) && isatty(fd) == 1)) {
    return channel;
  }
  channel.own = Reopen(fd, status);
  channel.kind = channel.own >= 0 ? Kind::Own : Kind::Waited;
  return channel;
}

// The channel of fd if it has been written to; nullptr otherwise.
Channel* FindChannel(int fd) {
  for (Channel& channel : channels) {
    if (channel.kind != Kind::Unknown && channel.fd == fd) {
      return &channel;
    }
  }
  return nullptr;
}

// The channel of fd, looked at on its first write; nullptr when the table
// is full (fd is then written to as it is).
Channel* ChannelOf(int fd) {
  if (Channel* channel = FindChannel(fd)) {
    return channel;
  }
  for (Channel& channel : channels) {
    if (channel.kind == Kind::Unknown) {
      channel = Open(fd);
      return &channel;
    }
  }
  return nullptr;
}

// One write of what the channel takes without blocking; -1 with EAGAIN when
// it takes nothing now. A Waited one is written only when poll says it
// takes more, PIPE_BUF bytes at most: that much a pipe then takes whole.
// (A terminal, on a system where it could not be opened again, might
// still block in the write: the one case left to write(2).)
ssize_t WriteOnce(const Channel* channel, int fd, std::string_view bytes) {
  if (channel == nullptr || channel->kind == Kind::Plain) {
    return write(fd, bytes.data(), bytes.size());
  }
  if (channel->kind == Kind::Socket) {
    return send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
  }
  if (channel->kind == Kind::Waited) {
    struct pollfd room {
      fd, POLLOUT, 0
    };
    if (poll(&room, 1, 0) == 0) {
      errno = EAGAIN;
      return -1;
    }
    return write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
  }
  return write(channel->own, bytes.data(), bytes.size());
}

// Discards what the terminal fd has queued and not sent yet, where the
// program's process group has it in the foreground: another job's output is
// never touched. False when nothing was discarded (fd no terminal, or not
// the program's now). Async-signal-safe.
bool DiscardQueued(int fd) {
  const pid_t owner = tcgetpgrp(fd);
  return owner >= 0 && owner == getpgrp() && tcflush(fd, TCOFLUSH) == 0;
}

}  // namespace

WriteResult WriteAll(int fd, std::string_view bytes, std::size_t* progress) {
  // Without a hook nothing is let through while waiting (no signals are
  // held, or none may interrupt): the file is written to as it is.
  const Channel* channel = wait_limit_hook != nullptr ? ChannelOf(fd) : nullptr;
  // When waiting stops: once the hook set a limit, and at once after an
  // earlier write had to drop bytes.
  long long deadline = dropped ? NowMilliseconds() : -1;
  bool taken = false;  // some of bytes, by this call
  while (!bytes.empty()) {
    const ssize_t written = WriteOnce(channel, fd, bytes);
    if (written > 0) {
      taken = true;
      bytes.remove_prefix(static_cast<std::size_t>(written));
      if (progress != nullptr) {
        *progress += static_cast<std::size_t>(written);
      }
      continue;
    }
    if (written == 0) {
      errno = EIO;
      return WriteResult::Failed;
    }
    if (errno == EPIPE) {
      return WriteResult::Closed;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return WriteResult::Failed;
    }
    // Waits until the file takes more, asking the hook before and after
    // each signal how long it still may.
    for (;;) {
      if (wait_limit_hook != nullptr) {
        const int limit = wait_limit_hook();
        if (limit != kWaitForever) {
          const long long until = NowMilliseconds() + limit;
          deadline = deadline < 0 || until < deadline ? until : deadline;
        }
      }
      int timeout = kWaitForever;
      if (deadline >= 0) {
        const long long left = deadline - NowMilliseconds();
        if (left <= 0) {
          // Given up: what the terminal holds would go out before anything
          // written later, such as the bytes that give it back. Then it has
          // room, and bytes of which this call had it take nothing are
          // written once more (the rest of bytes partly taken, whose start
          // was just discarded, would only be garbage).
          dropped = true;
          if (DiscardQueued(fd) && !taken) {
            const ssize_t again = WriteOnce(channel, fd, bytes);
            if (again > 0 && progress != nullptr) {
              *progress += static_cast<std::size_t>(again);
            }
            if (again >= 0 && static_cast<std::size_t>(again) == bytes.size()) {
              return WriteResult::Written;
            }
          }
          return WriteResult::Stopped;
        }
        timeout = static_cast<int>(left);
      }
      const WaitResult waited = WaitForOutput(fd, timeout);
      if (waited == WaitResult::Interrupted || waited == WaitResult::TimedOut) {
        continue;
      }
      break;  // Ready, or Closed: the next write tells
    }
  }
  return WriteResult::Written;
}

void SetWriteWaitHook(int (*wait_limit)()) {
  wait_limit_hook = wait_limit;
  dropped = false;
}

bool OutputDropped() { return dropped; }

void WriteWithoutWaiting(int fd, std::string_view bytes) {
  // Never written to before: no own description to look for now.
  const Channel* channel = FindChannel(fd);
  bool discarded = false;
  while (!bytes.empty()) {
    const ssize_t written = WriteOnce(channel, fd, bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (discarded || written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
        !DiscardQueued(fd)) {
      return;
    }
    discarded = true;  // once: room for these bytes, and they go
  }
}

void SetReopenWaysForTesting(unsigned ways) { reopen_ways = ways; }

void ForgetOutput(int fd) {
  if (Channel* channel = FindChannel(fd)) {
    if (channel->own >= 0) {
      close(channel->own);
    }
    *channel = Channel{};
  }
}

}  // namespace zorvik
