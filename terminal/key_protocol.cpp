// The kitty keyboard protocol's query, push and pop.
#include "terminal/key_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/control_sequence.h"
#include "terminal/internal/layer.h"
#include "terminal/job_control.h"
#include "terminal/key_source.h"
#include "terminal/output.h"
#include "terminal/wait.h"

namespace zorvik::terminal_layer {
namespace {

// The flags pushed (terminal/key_protocol.h says why these).
constexpr uint8_t kPushedFlags = kDisambiguateEscapeCodes | kReportEventTypes |
                                 kReportAlternateKeys | kReportAllKeys | kReportText;

struct KeyProtocol {
  TerminalKeySource* keys = nullptr;
  int fd = -1;          // standard input's terminal, for writing; -1: not asked
  bool own_fd = false;  // fd was opened here (/dev/tty)
  // A query went out and the device attributes that end its answer have
  // not come yet. Read by a fault's handler, as is `on`.
  volatile std::sig_atomic_t answer_due = 0;
  volatile std::sig_atomic_t on = 0;  // pushed and not yet popped
  int queries = 0;                    // the queries sent
  int answers = 0;                    // the device attributes that ended one
  bool supported = false;             // flags came before the first device attributes
  bool confirming = false;            // the query after the first push went out
  // The flags the keys come with while pushed: those pushed until an answer
  // to the query after the push says which the terminal took.
  uint8_t in_force = kPushedFlags;
  bool awaiting = false;  // AwaitKeyProtocolAnswer is reading: push nothing
  // The pop's bytes, made before a fault's handler may need them.
  std::array<char, 16> pop{};
  std::size_t pop_length = 0;
};

KeyProtocol protocol;

std::string_view PopBytes() { return {protocol.pop.data(), protocol.pop_length}; }

// Where the protocol's bytes go: standard input itself when it is open for
// writing, else /dev/tty when that is the same terminal; -1 when neither.
int KeyTerminal() {
  const int mode = fcntl(STDIN_FILENO, F_GETFL);
  if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) {
    return STDIN_FILENO;
  }
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct stat input {};
  struct stat controlling {};
  if (fstat(STDIN_FILENO, &input) == 0 && fstat(fd, &controlling) == 0 &&
      input.st_rdev == controlling.st_rdev) {
    protocol.own_fd = true;
    return fd;
  }
  close(fd);
  return -1;
}

// Writes to the keys' terminal, after what the display has produced so
// far: when standard output is the same terminal the order is kept.
void SendToKeyTerminal(std::string_view bytes) {
  if (state.output_is_terminal) {
    FlushDisplay();
  }
  WriteAll(protocol.fd, bytes);
}

// The query (the flags, then the device attributes that end the answer)
// appended to bytes; the answer is due from now on.
void AppendQuery(std::array<char, 48>& bytes, std::size_t& length) {
  const vt::ControlSequence flags = vt::KeyProtocolQuery();
  const vt::ControlSequence attributes = vt::DeviceAttributesQuery();
  for (const std::string_view part : {flags.bytes(), attributes.bytes()}) {
    for (const char c : part) {
      bytes[length++] = c;
    }
  }
  ++protocol.queries;
  protocol.answer_due = 1;
  protocol.keys->ExpectAnswer(kAnswerWaitMilliseconds);
}

}  // namespace

void ConnectKeyProtocol(TerminalKeySource* keys) { protocol.keys = keys; }

bool KeyProtocolConnected() { return protocol.keys != nullptr; }

void AskKeyProtocol() {
  // The console reading its scan codes would give its answer as bytes
  // among them; it has no key protocol anyway.
  if (protocol.keys == nullptr || !state.input_is_terminal || state.scan_codes != 0) {
    return;
  }
  protocol.fd = KeyTerminal();
  if (protocol.fd < 0) {
    return;
  }
  const vt::ControlSequence pop = vt::PopKeyProtocol();
  for (const char c : pop.bytes()) {
    protocol.pop[protocol.pop_length++] = c;
  }
  std::array<char, 48> query{};
  std::size_t length = 0;
  AppendQuery(query, length);
  SendToKeyTerminal({query.data(), length});
}

// The first push is followed by the query again: its answer gives the
// flags the terminal took of those pushed (a stack entry holds what the
// terminal has of them), and they stay the same at every later push.
void PushKeyProtocol() {
  if (!protocol.supported || protocol.on != 0 || CurrentPhase() != Phase::Raw || !InForeground()) {
    return;
  }
  protocol.on = 1;
  std::array<char, 48> bytes{};
  std::size_t length = 0;
  const vt::ControlSequence push = vt::PushKeyProtocol(kPushedFlags);
  for (const char c : push.bytes()) {
    bytes[length++] = c;
  }
  if (!protocol.confirming) {
    protocol.confirming = true;
    AppendQuery(bytes, length);
  }
  SendToKeyTerminal({bytes.data(), length});
  protocol.keys->SetKeyProtocolOn(true, protocol.in_force);
}

// Marked off before the write: a fault in between would rather leave the
// push than pop what is not the program's.
void PopKeyProtocol() {
  if (protocol.on == 0) {
    return;
  }
  protocol.on = 0;
  SendToKeyTerminal(PopBytes());
  protocol.keys->SetKeyProtocolOn(false);
}

// With SIGTTOU blocked the terminal lets the write through even when it
// stops background writers (TOSTOP).
void PopKeyProtocolFromBackground() {
  if (protocol.on == 0) {
    return;
  }
  WithSignalBlocked(SIGTTOU, [] {
    protocol.on = 0;
    WriteAll(protocol.fd, PopBytes());
  });
  protocol.keys->SetKeyProtocolOn(false);
}

void PopKeyProtocolFromHandler() {
  if (protocol.on != 0) {
    protocol.on = 0;
    WriteWithoutWaiting(protocol.fd, PopBytes());
  }
}

void NoteKeyProtocolReport(TerminalReport report, uint32_t value) {
  switch (report) {
    case TerminalReport::KeyProtocolFlags:
      if (protocol.answer_due == 0) {
        break;  // nobody asked
      }
      if (protocol.answers == 0) {
        // The first query's: the protocol is there.
        protocol.supported = true;
        if (!protocol.awaiting) {
          PushKeyProtocol();
        }
      } else {
        // The query after the push: the flags in force, from now on.
        protocol.in_force = static_cast<uint8_t>(value & kPushedFlags);
        if (protocol.on != 0) {
          protocol.keys->SetKeyProtocolOn(true, protocol.in_force);
        }
      }
      break;
    case TerminalReport::DeviceAttributes:
      if (protocol.answer_due != 0 && ++protocol.answers == protocol.queries) {
        protocol.answer_due = 0;
      }
      break;
    case TerminalReport::None:
    case TerminalReport::Stop:
      break;
  }
}

bool AwaitKeyProtocolAnswer() {
  if (protocol.answer_due == 0 || CurrentPhase() != Phase::Raw || !InForeground()) {
    return false;
  }
  protocol.awaiting = true;
  // One answer ends with each device attributes, and two may be due.
  while (protocol.answer_due != 0) {
    const int left = protocol.keys->AnswerTimeLeft();
    if (left <= 0 || !protocol.keys->AwaitAnswer(left)) {
      break;
    }
  }
  protocol.awaiting = false;
  return true;
}

bool KeyProtocolAnswerDue() { return protocol.answer_due != 0; }

void CloseKeyProtocol() {
  if (protocol.own_fd) {
    ForgetOutput(protocol.fd);
    close(protocol.fd);
    protocol.own_fd = false;
  }
}

}  // namespace zorvik::terminal_layer
