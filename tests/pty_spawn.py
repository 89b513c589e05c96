"""A program on a pseudo-terminal of its own, typed at and read as a user would.

The few things the terminal tests need, with the standard library only:
start a program as the session leader of a new pseudo-terminal of a given
size, send it bytes, wait until its output shows a text (or a pattern, or the
end), and see what came before it.

    child = Spawn("bash", ["-i"], dimensions=(25, 80), timeout=10)
    child.sendline("echo hi")
    child.expect_exact("hi")      # child.before: the output up to "hi"
    child.expect("h.")            # returns what matched
    child.expect(EOF)             # child.before: the rest
    child.close()

A wait that runs out raises Timeout (an AssertionError, so the test fails
with the output seen). close() ends the program if it still runs: SIGHUP,
SIGCONT and SIGINT, then SIGKILL, as a closed terminal would and more.
"""
import errno
import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

EOF = object()  # expect(EOF): the program closed its side of the terminal


class Timeout(AssertionError):
    pass


class Spawn:
    def __init__(self, program, args=(), dimensions=(24, 80), timeout=30, env=None):
        rows, columns = dimensions
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                # Python ignores these for itself; the program gets the defaults.
                for number in (signal.SIGPIPE, signal.SIGXFSZ):
                    signal.signal(number, signal.SIG_DFL)
                os.execvpe(program, [program, *args], os.environ if env is None else env)
            finally:
                os._exit(127)
        self.pid = pid
        self.fd = fd
        self.timeout = timeout
        self.before = b""
        self.matched = b""
        self.status = None
        self._pending = b""
        self._ended = False

    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        while data:
            data = data[os.write(self.fd, data):]

    def sendline(self, line=""):
        self.send(line + "\n")

    def expect_exact(self, text, timeout=None):
        """Waits until the output shows text; before is what came first."""
        needle = text.encode() if isinstance(text, str) else text
        return self._wait(lambda: self._pending.find(needle), len(needle), text, timeout)

    def expect(self, pattern, timeout=None):
        """Waits for a regular expression, or for EOF; returns what matched."""
        if pattern is EOF:
            deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
            while not self._ended:
                self._read(deadline, pattern)
            self.before, self._pending = self._pending, b""
            return b""
        regex = re.compile(pattern.encode() if isinstance(pattern, str) else pattern)

        def find():
            match = regex.search(self._pending)
            return -1 if match is None else match.start()

        def length():
            return regex.search(self._pending).end() - find()

        self._wait(find, length, pattern, timeout)
        return self.matched

    def _wait(self, find, length, what, timeout):
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            at = find()
            if at >= 0:
                size = length() if callable(length) else length
                self.before = self._pending[:at]
                self.matched = self._pending[at:at + size]
                self._pending = self._pending[at + size:]
                return 0
            if self._ended:
                raise Timeout("the output ended before %r; it was:\n%r" % (what, self._pending[-2000:]))
            self._read(deadline, what)

    def _read(self, deadline, what):
        left = deadline - time.monotonic()
        if left <= 0:
            raise Timeout("no %r within the time; the output was:\n%r" % (what, self._pending[-2000:]))
        ready, _, _ = select.select([self.fd], [], [], left)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError as error:
            if error.errno != errno.EIO:  # EIO: the other side is closed
                raise
            data = b""
        if data:
            self._pending += data
        else:
            self._ended = True

    def isalive(self):
        if self.status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.status = status
        return False

    def close(self, force=True):
        """Closes the terminal and waits for the program, ending it if need be."""
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
        for number in (signal.SIGHUP, signal.SIGCONT, signal.SIGINT, signal.SIGKILL):
            deadline = time.monotonic() + 1.0
            while self.isalive() and time.monotonic() < deadline:
                time.sleep(0.01)
            if not self.isalive() or not force:
                break
            try:
                os.kill(self.pid, number)
            except ProcessLookupError:
                break
        if self.status is None:
            _, self.status = os.waitpid(self.pid, 0)
