// The one way the program writes.
#include "terminal/output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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

// The same file opened again, not blocking, where that gives a description
// of its own: a terminal or a pipe. Never a regular file, which would be
// opened at its start and without O_APPEND.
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
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  const int own = open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    channel.own = own;
    channel.kind = Kind::Own;
  }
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

ssize_t WriteOnce(const Channel* channel, int fd, std::string_view bytes) {
  if (channel == nullptr || channel->kind == Kind::Plain) {
    return write(fd, bytes.data(), bytes.size());
  }
  if (channel->kind == Kind::Socket) {
    return send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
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
  while (!bytes.empty()) {
    const ssize_t written = WriteOnce(channel, fd, bytes);
    if (written > 0) {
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
          // written later, such as the bytes that give it back.
          dropped = true;
          DiscardQueued(fd);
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

void SetWriteWaitHook(int (*wait_limit)()) { wait_limit_hook = wait_limit; }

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

void ForgetOutput(int fd) {
  if (Channel* channel = FindChannel(fd)) {
    if (channel->own >= 0) {
      close(channel->own);
    }
    *channel = Channel{};
  }
}

}  // namespace zorvik
