"""Shared pieces of the tests that run real binaries in real terminals.

Standard library only. What is here:

- wait_until: every wait of the tests, with its own deadline and a message
  that says what it waited for (and what it saw), so one step that hangs
  fails at once instead of running into the test runner's time-out;
  wait_line, a line from a pipe waited for the same way;
- piped_screen and screen_rows: the screen a piped run of the program
  leaves, the reference the tests in terminals compare with;
- Record: the shell wrapper around one run, which saves `stty -g` before and
  after and the exit code in files of a temporary directory;
- RAW_MODE and raw_mode_differences: what "raw" means for the checks;
- TmuxPane: a detached tmux session of a given size on a private server
  whose socket lives in the test's temporary directory, with send-keys,
  capture-pane -p, the cursor, and the server killed at clean-up;
  RecordedPane, one whose command runs in the recording wrapper;
- AnsweringTerminal: a PtySession that answers the kitty keyboard
  protocol's queries as a terminal with or without the protocol does (a
  fixed answer, or ProtocolAnswers: the flags its stack of pushes holds),
  and key_protocol_bytes, the protocol's sequences among what was written;
- PtySession: a command under a new pseudo-terminal (its own session, the
  terminal as its controlling terminal), read with deadlines, waited for by
  text, fed bytes, reaped at the end;
- process probes over /proc: a descendant running a binary, its state
  (asleep, stopped, gone, its end status), the signals it catches or has
  pending, the bytes it has read, how often it has gone to sleep; the waits
  built on them;
- main: the entry point of each suite (paths of the binaries first, then the
  usual unittest arguments), which gives ignored signals back their default
  action first.

Everything a test creates is given to the test's clean-up: directories with
addCleanup, tmux servers killed, every process of a pseudo-terminal's
session killed and reaped.
"""

import errno
import fcntl
import os
import re
import select
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import scratch

# The default deadline of one wait. Each step of a test is short; this is
# only how long a broken step may take to be reported.
TIMEOUT = 10.0
POLL_INTERVAL = 0.005


def wait_until(predicate, what, timeout=TIMEOUT, detail=None, pump=None, interval=POLL_INTERVAL,
               failure=AssertionError):
    """Calls predicate until it returns a true value, and returns that value.

    After timeout seconds it fails with "timed out after Ns waiting for
    <what>", followed by detail() when given. pump(seconds), when given, is
    called between tries instead of sleeping (a terminal's output is read
    meanwhile, so the program never blocks on a full terminal). interval is
    the time between tries, longer where one try is costly (a terminal asked
    for its screen). failure is the exception raised at the time-out, an
    AssertionError or a kind of one.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        left = deadline - time.monotonic()
        if left <= 0:
            message = "timed out after %.1fs waiting for %s" % (timeout, what)
            if detail is not None:
                message += "\n" + detail()
            raise failure(message)
        pause = min(interval, left)
        if pump is not None:
            pump(pause)
        else:
            time.sleep(pause)


def piped_screen(program, keys):
    """The screen a piped run of program leaves when fed keys (a str of bytes
    00h to FFh), as the text it writes: each cell as the UTF-8 form of its
    glyph, each row ended by a line feed. Fails when the run does not end
    with 0."""
    result = subprocess.run([program], input=keys.encode("latin-1"), capture_output=True,
                            timeout=30)
    if result.returncode != 0:
        raise AssertionError("piped run of %r ended with %d" % (keys, result.returncode))
    return result.stdout.decode("utf-8")


def screen_rows(text):
    """The rows of a screen written as text, one a line (the line feeds dropped)."""
    return text.split("\n")[:-1]


def temporary_directory(test):
    """A new directory that the test's clean-up removes, also on failure."""
    directory = tempfile.TemporaryDirectory(prefix=scratch.prefix(),
                                            ignore_cleanup_errors=True)
    test.addCleanup(directory.cleanup)
    return directory.name


def read_file(path):
    """The text of the file, or None when it does not exist (yet)."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_line(fd, what, timeout=TIMEOUT, alive=None):
    """Reads the pipe fd until a whole line has come, and returns it without its
    line end. Fails after timeout, at the pipe's end, or once alive(), when
    given, says the writer has gone."""
    got = bytearray()

    def line():
        if b"\n" in got:
            return True
        ready, _, _ = select.select([fd], [], [], 0)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                raise AssertionError("the pipe closed before %s came; it gave %r" % (what, bytes(got)))
            got.extend(chunk)
        elif alive is not None and not alive():
            raise AssertionError("the writer ended before %s came" % what)
        return b"\n" in got

    wait_until(line, what, timeout, pump=lambda seconds: select.select([fd], [], [], seconds))
    return bytes(got).split(b"\n", 1)[0].decode(errors="replace")


# --- The shell wrapper --------------------------------------------------------


class Record:
    """Files kept by the shell wrapper around one run, in directory.

    script(run) is a sh script that saves `stty -g` in "before", runs the
    command line run, saves `stty -g` again in "after" and then the exit
    status in "rc" (last, so once rc holds a line everything is written).
    The wrapper ignores the keyboard's interrupt and quit while it waits (a
    trapped signal has its default action again in the command it starts),
    so it outlives Ctrl-C and Ctrl-\\ to record; no core files are written.
    """

    def __init__(self, directory):
        self.dir = directory

    def path(self, name):
        return os.path.join(self.dir, name)

    def script(self, run):
        d = shlex.quote(self.dir)
        return ("trap : INT QUIT; ulimit -c 0; stty -g > {d}/before; {run}; rc=$?; "
                "stty -g > {d}/after; echo $rc > {d}/rc").format(d=d, run=run)

    def finished(self):
        rc = read_file(self.path("rc"))
        return rc is not None and rc.endswith("\n")

    def exit_code(self, timeout=TIMEOUT, detail=None, pump=None):
        """Waits for the wrapper to record the exit code; returns it."""
        wait_until(self.finished, "the wrapper to record the exit code", timeout, detail, pump)
        return int(read_file(self.path("rc")))

    def settings(self):
        """`stty -g` before and after the run."""
        return read_file(self.path("before")), read_file(self.path("after"))

    def assert_restored(self, test):
        before, after = self.settings()
        test.assertIsNotNone(before, "the wrapper saved no settings before the run")
        test.assertEqual(before, after, "terminal settings changed")

    def finish(self, test, session):
        """Waits until the run under `session` has ended, checks that the
        settings are as they were before it, and returns its exit code."""
        session.expect_eof()
        rc = self.exit_code(pump=session.pump)
        session.wait_exit()
        self.assert_restored(test)
        return rc


# --- Raw mode ----------------------------------------------------------------

# What raw mode means for the checks, as `stty` names the flags: no echo, no
# line editing, no CR/LF translation either way, no flow control, signals on.
# noflsh: a signal from the keyboard must not flush input the program was
# told is there and is about to read (it would block in read).
RAW_MODE = {
    "icanon": False, "echo": False, "isig": True, "noflsh": True,
    "icrnl": False, "inlcr": False, "igncr": False, "opost": False,
    "ixon": False, "ixoff": False,
}

# Where each flag lives in the termios attribute list.
_FLAGS = {
    "icanon": (3, termios.ICANON), "echo": (3, termios.ECHO), "isig": (3, termios.ISIG),
    "noflsh": (3, termios.NOFLSH),
    "icrnl": (0, termios.ICRNL), "inlcr": (0, termios.INLCR), "igncr": (0, termios.IGNCR),
    "ixon": (0, termios.IXON), "ixoff": (0, termios.IXOFF), "opost": (1, termios.OPOST),
}


def terminal_flags(tty):
    """The RAW_MODE flags of the terminal device tty, as {name: bool}."""
    fd = os.open(tty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        attributes = termios.tcgetattr(fd)
    finally:
        os.close(fd)
    return {name: bool(attributes[index] & bit) for name, (index, bit) in _FLAGS.items()}


def input_waiting(tty):
    """How many bytes of input wait unread on the terminal device tty."""
    fd = os.open(tty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        os.close(fd)


def raw_mode_differences(tty, drawn=True):
    """The flags that are not as raw mode has them, in stty's notation ("icanon", "-isig").

    drawn: the program draws on the terminal too. When only its keys come
    from there, output processing stays on (what others write there keeps
    its line ends)."""
    flags = terminal_flags(tty)
    wanted = dict(RAW_MODE, opost=not drawn)
    return [("" if flags[name] else "-") + name for name, on in wanted.items()
            if flags[name] != on]


# --- Processes ---------------------------------------------------------------


def _status(pid):
    """/proc/PID/status as {field: text}; None once the process is gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    except (FileNotFoundError, ProcessLookupError):
        return None


# Fields of /proc/PID/stat (numbered from 1 in proc(5)) as indexes into what
# follows the command name: field n is at n - 3.
_STATE, _PARENT, _SESSION, _START_TIME, _EXIT_CODE = 3 - 3, 4 - 3, 6 - 3, 22 - 3, 52 - 3


def _stat(pid):
    """The fields of /proc/PID/stat after the command name; None once the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None


def _stat_number(pid, index):
    fields = _stat(pid)
    return None if fields is None else int(fields[index])


def process_state(pid):
    """One letter (R running, S sleeping, T stopped, Z ended, ...) or None when gone."""
    fields = _stat(pid)
    return None if fields is None else fields[_STATE]


def _all_pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def _descends_from(pid, ancestor):
    for _ in range(64):
        if pid == ancestor:
            return True
        if pid is None or pid <= 1:
            return False
        pid = _stat_number(pid, _PARENT)
    return False


def find_process(ancestor, binary, timeout=TIMEOUT, pump=None):
    """Waits for a descendant of ancestor running the executable binary; its pid.

    Only descendants count, so other tests running the same binary meanwhile
    are never mistaken for it.
    """
    target = os.path.realpath(binary)

    def find():
        for pid in _all_pids():
            try:
                exe = os.readlink("/proc/%d/exe" % pid)
            except OSError:
                continue
            if exe == target and process_state(pid) not in (None, "Z") and \
                    _descends_from(pid, ancestor):
                return pid
        return None

    return wait_until(find, "%s to run under process %d" % (os.path.basename(binary), ancestor),
                      timeout, pump=pump)


def _mask_has(status, field, signo):
    return bool(int(status.get(field, "0"), 16) >> (signo - 1) & 1)


def signal_name(signo):
    """SIGTERM, ..., and the real-time signals as SIGRTMIN+n."""
    try:
        return signal.Signals(signo).name
    except ValueError:
        return "SIGRTMIN+%d" % (signo - signal.SIGRTMIN)


def catches(pid, signo):
    """Whether the process has a handler for the signal."""
    status = _status(pid)
    return status is not None and _mask_has(status, "SigCgt", signo)


def proc_io(pid, field):
    """A count of /proc/PID/io (rchar, wchar, syscw...), None once the
    process is gone."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


def bytes_read(pid):
    """All the bytes the process has read (rchar)."""
    return proc_io(pid, "rchar")


def writes_made(pid):
    """The write calls the process has made (syscw)."""
    return proc_io(pid, "syscw")


def wait_catching(pid, signals, timeout=TIMEOUT, pump=None):
    """Waits until the process has handlers for all the signals."""
    names = ", ".join(signal_name(s) for s in signals)
    wait_until(lambda: all(catches(pid, s) for s in signals),
               "process %d to catch %s" % (pid, names), timeout, pump=pump)


def wait_asleep(pid, timeout=TIMEOUT, pump=None):
    """Waits until the process sleeps (waits for input); returns how often it
    has gone to sleep so far (its voluntary context switches)."""
    count = []

    def asleep():
        status = _status(pid)
        if status is None:
            raise AssertionError("process %d ended while it was to wait for input" % pid)
        count[:] = [int(status["voluntary_ctxt_switches"])]
        return status["State"].startswith("S")

    wait_until(asleep, "process %d to wait for input" % pid, timeout, pump=pump)
    return count[0]


def wait_signal_taken(pid, signo, sleeps_before, timeout=TIMEOUT, pump=None):
    """Waits until the process, asleep with sleeps_before sleeps when the signal
    was sent, has woken, run its handler and gone back to sleep."""
    def taken():
        status = _status(pid)
        if status is None:
            raise AssertionError("process %d ended instead of taking %s"
                                 % (pid, signal_name(signo)))
        return (not _mask_has(status, "SigPnd", signo) and
                not _mask_has(status, "ShdPnd", signo) and
                int(status["voluntary_ctxt_switches"]) > sleeps_before and
                status["State"].startswith("S"))

    wait_until(taken, "process %d to take %s and wait again" % (pid, signal_name(signo)),
               timeout, pump=pump)


def wait_input_taken(pid, read_before, count, timeout=TIMEOUT, pump=None):
    """Waits until the process has read count more bytes than read_before and
    gone back to waiting (so it has acted on them)."""
    def taken():
        done = bytes_read(pid)
        if done is None:
            raise AssertionError("process %d ended while reading its input" % pid)
        return done >= read_before + count and process_state(pid) == "S"

    wait_until(taken, "process %d to read and act on %d typed bytes" % (pid, count), timeout,
               pump=pump)


def wait_stopped(pid, timeout=TIMEOUT, pump=None):
    wait_until(lambda: process_state(pid) == "T", "process %d to be stopped" % pid, timeout,
               detail=lambda: "its state: %s" % process_state(pid), pump=pump)


def wait_gone(pid, timeout=TIMEOUT, pump=None, what=None):
    """Waits until the process has ended (gone, or a zombie not yet reaped)."""
    wait_until(lambda: process_state(pid) in (None, "Z"), what or "process %d to end" % pid,
               timeout, detail=lambda: "its state: %s" % process_state(pid), pump=pump)


def end_status(pid, timeout=TIMEOUT, pump=None):
    """Waits until the process has ended; its wait status (as waitpid gives
    it) while it is a zombie, None once its parent has reaped it."""
    wait_gone(pid, timeout, pump)
    fields = _stat(pid)
    return int(fields[_EXIT_CODE]) if fields is not None and fields[_STATE] == "Z" else None


def session_members(leader):
    """The processes of the session that leader leads, as (pid, start time)."""
    return [(pid, _stat_number(pid, _START_TIME)) for pid in _all_pids()
            if _stat_number(pid, _SESSION) == leader]


def kill_processes(processes):
    """SIGKILL to each (pid, start time) still running: a pid taken by a newer
    process meanwhile is left alone."""
    for pid, started in processes:
        if started is not None and _stat_number(pid, _START_TIME) == started:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def _default_signals():
    """Every signal at its default action and none blocked, as a fresh program expects."""
    for signo in signal.valid_signals():
        if signo in (signal.SIGKILL, signal.SIGSTOP):
            continue
        try:
            signal.signal(signo, signal.SIG_DFL)
        except (OSError, ValueError):
            pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


# --- A pseudo-terminal session -----------------------------------------------


class PtySession:
    """argv under a new pseudo-terminal of rows x columns.

    The command leads a new session with the terminal as its controlling
    terminal, every signal at its default action. Its output is collected in
    `output`; expect() moves a read position through it the way a user reads
    a screen, and `before` holds what came between the previous match and
    this one. close() (registered with the test's clean-up by start()) kills
    whatever is still running in the session and reaps the command.
    """

    def __init__(self, argv, rows=25, columns=80, env=None, name=None):
        environment = dict(os.environ if env is None else env)
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.tty = os.ttyname(slave)
        pid = os.fork()
        if pid == 0:  # the child: nothing of the test's state may run here
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                _default_signals()
                os.execvpe(argv[0], argv, environment)
            except BaseException as e:  # pylint: disable=broad-except
                os.write(2, ("cannot start %s: %s\n" % (argv[0], e)).encode())
            finally:
                os._exit(127)
        os.close(slave)
        os.set_blocking(master, False)
        self.name = name or " ".join(argv)
        self.pid = pid
        self.fd = master
        self.output = bytearray()
        self.seen = 0
        self.before = b""
        self.eof = False
        self.status = None

    @classmethod
    def start(cls, test, argv, **kwargs):
        session = cls(argv, **kwargs)
        test.addCleanup(session.close)
        return session

    def pump(self, timeout):
        """Reads what the terminal shows within timeout seconds; False at its end."""
        if self.eof:
            if timeout > 0:
                time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return True
        except OSError as e:
            if e.errno != errno.EIO:  # EIO: every process has closed the terminal
                raise
            data = b""
        if data:
            self.output += data
        else:
            self.eof = True
        return not self.eof

    def tail(self, count=600):
        return "the terminal's last output: %r" % bytes(self.output[-count:])

    def send(self, data, timeout=TIMEOUT):
        """Types data (str as Latin-1); reads the terminal while its input is full."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        deadline = time.monotonic() + timeout
        while data:
            try:
                data = data[os.write(self.fd, data):]
                continue
            except BlockingIOError:
                pass
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out after %.1fs typing %r into the terminal of %s\n%s"
                                     % (timeout, data, self.name, self.tail()))
            select.select([], [self.fd], [], min(left, POLL_INTERVAL))
            self.pump(0)

    def sendline(self, line):
        self.send(line + "\r")

    def expect(self, text, timeout=TIMEOUT, what=None):
        """Waits until text appears after the read position; moves past it."""
        pattern = text.encode("latin-1") if isinstance(text, str) else bytes(text)
        what = what or repr(pattern)
        deadline = time.monotonic() + timeout
        while True:
            found = self.output.find(pattern, self.seen)
            if found >= 0:
                self.before = bytes(self.output[self.seen:found])
                self.seen = found + len(pattern)
                return
            left = deadline - time.monotonic()
            if self.eof or left <= 0:
                why = "the terminal closed" if self.eof else "timed out after %.1fs" % timeout
                raise AssertionError("%s waiting for %s in the output of %s\n%s"
                                     % (why, what, self.name, self.tail()))
            self.pump(left)

    def expect_eof(self, timeout=TIMEOUT):
        """Waits until every process has closed the terminal; `before` holds the rest."""
        wait_until(lambda: not self.pump(0.05) and self.eof,
                   "the terminal of %s to close" % self.name, timeout, detail=self.tail)
        self.before = bytes(self.output[self.seen:])
        self.seen = len(self.output)

    def wait_until(self, predicate, what, timeout=TIMEOUT):
        """wait_until, reading the terminal meanwhile."""
        return wait_until(predicate, what, timeout, detail=self.tail, pump=self.pump)

    def wait_exit(self, timeout=TIMEOUT):
        """Waits for the command to end and reaps it; its exit code (-N for signal N)."""
        def ended():
            if self.status is None:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
                if pid == self.pid:
                    self.status = os.waitstatus_to_exitcode(status)
            return self.status is not None

        self.wait_until(ended, "%s to end" % self.name, timeout)
        return self.status

    def raw_mode_differences(self, drawn=True):
        return raw_mode_differences(self.tty, drawn)

    def stty(self):
        """The terminal's settings now, as `stty -g` prints them."""
        result = subprocess.run(["stty", "-g", "-F", self.tty], capture_output=True, text=True,
                                timeout=TIMEOUT, check=True)
        return result.stdout

    def close(self):
        if self.status is None:
            # Everything still running in the session goes, the stopped too.
            kill_processes(session_members(self.pid))
            self.status = os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1])
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# --- A terminal that answers the key protocol's query ------------------------

# The query a program sends (the protocol's flags, then primary device
# attributes), and what terminals answer: kitty (the protocol there, flags
# 0, then its device attributes), and a terminal without the protocol (the
# device attributes alone).
KEY_PROTOCOL_QUERY = b"\x1b[?u\x1b[c"
ANSWER_WITH_PROTOCOL = b"\x1b[?0u\x1b[?62;c"
ANSWER_WITHOUT_PROTOCOL = b"\x1b[?62;c"
DEVICE_ATTRIBUTES = b"\x1b[?62;c"
# What the program pushes: disambiguate escape codes, event types,
# alternate keys, all keys as escape codes, the text (1 | 2 | 4 | 8 | 16).
PUSH = b"\x1b[>31u"
POP = b"\x1b[<u"

KEY_PROTOCOL_SEQUENCE = re.compile(rb"\x1b\[(?:\?u|c|>[0-9]*u|<[0-9]*u|=[0-9;]*u)")


def key_protocol_bytes(output):
    """The key protocol's sequences (query, device attributes request, push,
    pop, set) in the order they were written."""
    return KEY_PROTOCOL_SEQUENCE.findall(bytes(output))


class ProtocolAnswers:
    """How a terminal with the kitty protocol answers: each flags query with
    the flags in force (the top of its stack of pushed flags, each push
    holding those of `takes` it was given; 0 once the stack is empty), then
    its device attributes; only the first `answers` queries when given."""

    def __init__(self, takes, answers=None):
        self.takes = takes
        self.answers = answers


# kitty and foot: every flag taken; a terminal with disambiguate escape codes
# alone; kitty that answers the first query only.
KITTY = ProtocolAnswers(takes=31)


def answers_second_query(answer):
    """Whether a terminal answering `answer` answers the query the program
    sends after its push."""
    if isinstance(answer, ProtocolAnswers):
        return answer.answers is None or answer.answers >= 2
    return answer is not None


def wait_pushed(session, answer):
    """Waits for the push and the query after it, and for that query's answer
    to have gone out where the terminal answers it: keys sent after this
    come behind it."""
    session.wait_until(lambda: PUSH in session.output, "the push")
    session.wait_until(lambda: session.queries == 2, "the query after the push")
    if answers_second_query(answer):
        session.wait_until(lambda: session.answered == 2, "the answer to the query after the push")
DISAMBIGUATE_ONLY = ProtocolAnswers(takes=1)
FIRST_QUERY_ONLY = ProtocolAnswers(takes=31, answers=1)


class AnsweringTerminal(PtySession):
    """A PtySession whose terminal answers each key protocol query (CSI ? u)
    the command writes, `delay` seconds after the query came: with `answer`
    when it is bytes (the same answer to every query; None: no answer, as a
    terminal that ignores it), or as a ProtocolAnswers says, from the pushes
    and pops written before the query. `answered` counts the answers sent."""

    def __init__(self, argv, answer=None, delay=0.0, **kwargs):
        super().__init__(argv, **kwargs)
        self.answer = answer
        self.delay = delay
        self.queries = 0
        self.answered = 0
        self.stack = []  # the flags pushed, as the terminal took them
        self.sequences_taken = 0  # protocol sequences taken in
        self.due = []  # (time, bytes) of the answers to go out

    def _take(self, sequence):
        model = self.answer if isinstance(self.answer, ProtocolAnswers) else None
        if sequence == b"\x1b[?u":
            self.queries += 1
            if model is not None and (model.answers is None or self.queries <= model.answers):
                flags = self.stack[-1] if self.stack else 0
                reply = b"\x1b[?%du" % flags + DEVICE_ATTRIBUTES
            else:
                reply = self.answer if model is None else None
            if reply is not None:
                self.due.append((time.monotonic() + self.delay, reply))
        elif model is not None and sequence.startswith(b"\x1b[>"):
            self.stack.append(int(sequence[3:-1] or b"0") & model.takes)
        elif model is not None and sequence.startswith(b"\x1b[<"):
            del self.stack[len(self.stack) - int(sequence[3:-1] or b"1"):]

    def pump(self, timeout):
        now = time.monotonic()
        if self.due:
            timeout = max(0.0, min(timeout, self.due[0][0] - now))
        more = super().pump(timeout)
        found = key_protocol_bytes(self.output)
        for sequence in found[self.sequences_taken:]:
            self._take(sequence)
        self.sequences_taken = len(found)
        while self.due and self.due[0][0] <= time.monotonic() and not self.eof:
            _, reply = self.due.pop(0)
            try:
                os.write(self.fd, reply)
            except OSError:
                return more
            self.answered += 1
        return more

    def protocol(self):
        return key_protocol_bytes(self.output)


# --- tmux ---------------------------------------------------------------------


# Run from inside tmux, the tests still start servers of their own.
_TMUX_ENV = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}


class TmuxPane:
    """One detached tmux session of width x height running the sh command line
    command, on a private server whose socket is in directory.

    close() (registered with the test's clean-up) kills the server.
    """

    def __init__(self, test, directory, command, width=80, height=25):
        self.socket = os.path.join(directory, "tmux")
        if len(self.socket) > 100:
            raise AssertionError("the temporary directory's name is too long for a socket: "
                                 + self.socket)
        self.width, self.height = width, height
        self.closed = False
        test.addCleanup(self.close)
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "t",
                  "sh", "-c", command)
        self.shell = self.pane_pid()  # leads the pane's session

    def tmux(self, *args):
        try:
            result = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                                    capture_output=True, text=True, timeout=TIMEOUT,
                                    env=_TMUX_ENV)
        except subprocess.TimeoutExpired:
            raise AssertionError("tmux %s did not answer in %.0fs" % (args[0], TIMEOUT))
        if result.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (args[0], result.stderr.strip()))
        return result.stdout

    def keys(self, *keys, literal=True):
        """Types each key: literal text, or tmux key names with literal=False."""
        for k in keys:
            if literal:
                self.tmux("send-keys", "-t", "t", "-l", "--", k)
            else:
                self.tmux("send-keys", "-t", "t", k)

    def screen(self):
        """The pane's rows, without trailing blanks, exactly height of them."""
        rows = self.tmux("capture-pane", "-p", "-t", "t").split("\n")[: self.height]
        rows += [""] * (self.height - len(rows))
        return [r.rstrip() for r in rows]

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "t", fmt)

    def cursor(self):
        """(column, row), 1-based."""
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def pane_pid(self):
        return int(self.display("#{pane_pid}"))

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def wait_for(self, predicate, what, timeout=TIMEOUT):
        """Waits until predicate(rows) holds; returns the rows."""
        seen = []

        def check():
            seen[:] = self.screen()
            return predicate(seen)

        wait_until(check, what, timeout, detail=lambda: "screen:\n" + "\n".join(seen))
        return seen

    def wait_row(self, row, text, timeout=TIMEOUT):
        return self.wait_for(lambda rows: rows[row - 1] == text, "row %d = %r" % (row, text),
                             timeout)

    def close(self):
        if self.closed:
            return
        self.closed = True
        left = session_members(self.shell)
        try:
            subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True,
                           timeout=TIMEOUT, env=_TMUX_ENV)
        except subprocess.TimeoutExpired:
            pass
        # The server hangs up on its panes; whatever outlives that goes too.
        kill_processes(left)


class RecordedPane(TmuxPane):
    """A tmux pane running the sh command line `run` (or what run(directory)
    returns) through the recording wrapper (Record) in a temporary directory
    of its own; the pane stays open after the run ends, so its last screen
    can be read."""

    def __init__(self, test, run, width=80, height=25):
        self.dir = temporary_directory(test)
        self.record = Record(self.dir)
        command = run(self.dir) if callable(run) else run
        super().__init__(test, self.dir, self.record.script(command) + "; exec sleep 60", width,
                         height)

    def exit_code(self):
        return self.record.exit_code(detail=lambda: "screen:\n" + "\n".join(self.screen()))

    def settings(self):
        return self.record.settings()


# --- Entry point -------------------------------------------------------------


def reset_signals():
    """Gives every ignored signal back its default action and unblocks all.

    Programs keep signals they were started with ignored, as under nohup; a
    runner that starts a suite with some ignored (or blocked) must not hide
    them from the tests that send them. SIGPIPE and SIGXFSZ stay as Python
    sets them: subprocess gives them back to its children by itself.
    """
    for signo in signal.valid_signals():
        if signo in (signal.SIGKILL, signal.SIGSTOP, signal.SIGPIPE, signal.SIGXFSZ):
            continue
        try:
            if signal.getsignal(signo) == signal.SIG_IGN:
                signal.signal(signo, signal.SIG_DFL)
        except (OSError, ValueError):
            pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


def main(*names):
    """Runs the suite in __main__: the first arguments are the paths of the
    binaries, stored as the module's globals names; the rest go to unittest."""
    reset_signals()
    module = sys.modules["__main__"]
    if len(sys.argv) <= len(names):
        sys.exit("usage: %s %s [unittest arguments]"
                 % (os.path.basename(sys.argv[0]), " ".join(names)))
    for name in names:
        path = os.path.abspath(sys.argv.pop(1))
        if not os.access(path, os.X_OK):
            sys.exit("%s: %s is not an executable" % (os.path.basename(sys.argv[0]), path))
        setattr(module, name, path)
    unittest.main(module=module, verbosity=2)
