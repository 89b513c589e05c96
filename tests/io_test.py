#!/usr/bin/env python3
"""Standard input and output that fail or stop moving, with the real zorvik.

- Output that does not move: a pipe nobody reads behind `zorvik --keys` with
  endless input, and the dialogue on a pseudo-terminal whose master is not
  read while the program repaints. Every ending signal still ends the
  program within moments, by that signal (SIGINT: the break, 255 in the
  dialogue, 0 in the key inspector), with the terminal's settings given
  back; nothing written before is doubled. A terminal speaking the kitty
  protocol that stops reading still gets the protocol's pop: what it has
  not taken is discarded to make room for the bytes that give it back; a
  terminal filled by another process while the program waits for a key
  still gets the leave bytes.
- Input and output that fail: a full disk, a closed descriptor, a
  directory for input: one line on standard error and exit status 1; a
  reader that has gone away ends the program quietly; the end of input is
  still the X key.
- The screen goes out in one write per key read, none for a key that
  changes nothing.
- Standard descriptors closed at start-up are not taken by the program's
  own opens.

Usage: io_test.py PATH_TO_ZORVIK [unittest arguments]
"""
import fcntl
import os
import signal
import shlex
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import termharness as th  # noqa: E402  pylint: disable=wrong-import-position

ZORVIK = None
ENV = dict(os.environ, TERM="xterm")

# How long an ending signal may take to end a program whose output is stuck.
MOMENTS = 3.0

# Fills the terminal /dev/tty without waiting (until it has had no room for
# a fifth of a second: the kernel moves what a pseudo-terminal holds on to
# its other side's buffer a moment after a write), then writes "full" to
# the file named by its argument.
FILL = """
import os, select, sys
fd = os.open("/dev/tty", os.O_WRONLY | os.O_NONBLOCK)
poll = select.poll()
poll.register(fd, select.POLLOUT)
while poll.poll(200):
    try:
        while True:
            os.write(fd, bytes(512))
    except BlockingIOError:
        pass
with open(sys.argv[1], "w") as f:
    f.write("full\\n")
"""


# FILL, and then byte by byte: no room left even for a few bytes.
FILL_TO_THE_BYTE = """
import os, select, sys
fd = os.open("/dev/tty", os.O_WRONLY | os.O_NONBLOCK)
poll = select.poll()
poll.register(fd, select.POLLOUT)
while poll.poll(200):
    for size in (512, 1):
        try:
            while True:
                os.write(fd, bytes(size))
        except BlockingIOError:
            pass
with open(sys.argv[1], "w") as f:
    f.write("full\\n")
"""


def run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, **kwargs):
    return subprocess.run([ZORVIK] + arguments, stdin=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=th.TIMEOUT, **kwargs)


def wait_ended(proc, within):
    """The exit status of proc once it ends, or None if it has not within `within` s."""
    try:
        return proc.wait(timeout=within)
    except subprocess.TimeoutExpired:
        return None


class BlockedPipeTest(unittest.TestCase):
    """zorvik --keys reading endless input into a pipe nobody reads."""

    def start(self):
        reader, writer = os.pipe()  # zorvik's standard output: never read
        self.addCleanup(os.close, reader)
        feeder = subprocess.Popen(["yes", "a"], stdout=subprocess.PIPE)
        self.addCleanup(feeder.wait, th.TIMEOUT)
        self.addCleanup(feeder.kill)
        self.addCleanup(feeder.stdout.close)
        proc = subprocess.Popen([ZORVIK, "--keys"], stdin=feeder.stdout, stdout=writer,
                                stderr=subprocess.PIPE)
        os.close(writer)
        self.addCleanup(proc.wait, th.TIMEOUT)
        self.addCleanup(proc.kill)
        self.addCleanup(proc.stderr.close)
        th.wait_catching(proc.pid, (signal.SIGTERM,))
        # The pipe fills within moments; then the program waits for it.
        th.wait_until(lambda: _pipe_full(reader), "the output pipe to fill")
        th.wait_asleep(proc.pid)
        return proc

    def test_every_ending_signal_ends_it(self):
        for signo, want in ((signal.SIGTERM, -signal.SIGTERM), (signal.SIGHUP, -signal.SIGHUP),
                            (signal.SIGQUIT, -signal.SIGQUIT), (signal.SIGUSR1, -signal.SIGUSR1),
                            (signal.SIGINT, 0)):
            with self.subTest(signal=th.signal_name(signo)):
                proc = self.start()
                os.kill(proc.pid, signo)
                self.assertEqual(wait_ended(proc, MOMENTS), want,
                                 "still running %.0f s after the signal" % MOMENTS)
                self.assertEqual(proc.stderr.read(), b"")


def _pipe_full(fd):
    """Whether the pipe whose reading end is fd is about full: it holds 64 KiB
    in pages of 4 KiB, and lines that do not fit into a page's rest start
    the next."""
    count = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    return count >= 60000


class StuckTerminalTest(unittest.TestCase):
    """The dialogue on a pseudo-terminal whose master stops being read."""

    def start(self, answer=None):
        """With answer, the terminal answers the key protocol's query as
        that (termharness.AnsweringTerminal) until it stops reading."""
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        argv = ["sh", "-c", record.script(shlex.quote(ZORVIK))]
        if answer is None:
            session = th.PtySession.start(self, argv, env=ENV, name="zorvik")
        else:
            session = th.AnsweringTerminal.start(self, argv, answer=answer, env=ENV,
                                                 name="zorvik")
        session.expect("<X>=exit", what="the first question")
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        th.wait_catching(pid, (signal.SIGTERM, signal.SIGWINCH), pump=session.pump)
        if answer is not None:
            # The protocol pushed and the answer to the query after the push
            # taken, before the terminal stops reading.
            th.wait_pushed(session, answer)
            session.wait_until(lambda: not session.raw_mode_differences(), "raw mode")
            th.wait_asleep(pid, pump=session.pump)
        # From here on nothing reads the terminal: each resize repaints the
        # screen until the terminal takes no more, and the bytes the program
        # has written stop growing.
        sizes = [(25, 80), (26, 81)]
        written = []
        for i in range(1000):
            rows, columns = sizes[i % 2]
            fcntl.ioctl(session.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
            time.sleep(0.01)  # a repaint each, not one for them all
            written.append(th.proc_io(pid, "wchar") or 0)
            if len(written) > 10 and written[-1] == written[-10] and written[-1] > 8192:
                break
        else:
            self.fail("the program's output never stuck: %d bytes written" % written[-1])
        return session, record, pid

    def test_ending_signals_end_it_with_the_terminal_given_back(self):
        for signo, want in ((signal.SIGTERM, 128 + signal.SIGTERM),
                            (signal.SIGHUP, 128 + signal.SIGHUP),
                            (signal.SIGINT, 255)):
            with self.subTest(signal=th.signal_name(signo)):
                session, record, pid = self.start()
                os.kill(pid, signo)
                th.wait_until(lambda: th.process_state(pid) in (None, "Z"),
                              "the program to end without its output read", timeout=MOMENTS)
                # Now the terminal is read again: the wrapper's status and
                # the settings it saw.
                self.assertEqual(record.finish(self, session), want)

    def test_the_key_protocol_is_popped(self):
        # A terminal with the kitty protocol that stops reading: the program
        # gives up on what it has not taken, so that the pop (and the rest of
        # the leave bytes) still gets through, and once the terminal reads
        # again its stack of pushed flags is empty: keys reach the shell as
        # they always do.
        session, record, pid = self.start(answer=th.KITTY)
        self.end_and_check_popped(session, record, pid)
        # The rest of the leave bytes follow the pop: the scrolling region
        # reset first, the cursor shown last.
        left = bytes(session.output[session.output.rindex(th.POP) + len(th.POP):])
        self.assertTrue(left.startswith(b"\x1b[r"), left)
        self.assertIn(b"\x1b[?25h", left)

    def test_the_key_protocol_is_popped_when_the_pop_itself_sticks(self):
        # Standard output a file, so that the pop is the write that sticks:
        # once the terminal the keys come from has stopped reading, another
        # process fills it (without waiting, so that it holds no write of
        # its own open). The pop the terminal did not take in time goes
        # again once what the terminal held is discarded.
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        go = os.path.join(directory, "go")
        os.mkfifo(go)
        run = "(read go < {go}; exec {python} -c {fill} {full}) & {z} > {out}".format(
            go=shlex.quote(go), python=shlex.quote(sys.executable), fill=shlex.quote(FILL),
            full=shlex.quote(record.path("full")), z=shlex.quote(ZORVIK),
            out=shlex.quote(record.path("out")))
        session = th.AnsweringTerminal.start(self, ["sh", "-c", record.script(run)],
                                             answer=th.KITTY, env=ENV, name="zorvik > out")
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        th.wait_catching(pid, (signal.SIGTERM,), pump=session.pump)
        th.wait_pushed(session, th.KITTY)
        th.wait_asleep(pid, pump=session.pump)
        # From here on nothing reads the terminal.
        with open(go, "w") as f:
            f.write("\n")
        th.wait_until(lambda: th.read_file(record.path("full")) == "full\n",
                      "the terminal to be filled")
        self.end_and_check_popped(session, record, pid)

    def test_the_leave_bytes_arrive_when_they_are_the_first_to_stick(self):
        # No key protocol, and the program waiting for a key when another
        # process fills the terminal: the leave bytes are the first write
        # given up on, and go again once what the terminal held is discarded.
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        go = os.path.join(directory, "go")
        os.mkfifo(go)
        run = "(read go < {go}; exec {python} -c {fill} {full}) & {z}".format(
            go=shlex.quote(go), python=shlex.quote(sys.executable),
            fill=shlex.quote(FILL_TO_THE_BYTE), full=shlex.quote(record.path("full")),
            z=shlex.quote(ZORVIK))
        session = th.PtySession.start(self, ["sh", "-c", record.script(run)], env=ENV,
                                      name="zorvik")
        session.expect("<X>=exit", what="the first question")
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        th.wait_catching(pid, (signal.SIGTERM,), pump=session.pump)
        session.wait_until(lambda: not session.raw_mode_differences(), "raw mode")
        th.wait_asleep(pid, pump=session.pump)
        # From here on nothing reads the terminal.
        with open(go, "w") as f:
            f.write("\n")
        th.wait_until(lambda: th.read_file(record.path("full")) == "full\n",
                      "the terminal to be filled")
        os.kill(pid, signal.SIGTERM)
        th.wait_until(lambda: th.process_state(pid) in (None, "Z"),
                      "the program to end without its output read", timeout=MOMENTS)
        self.assertEqual(record.finish(self, session), 128 + signal.SIGTERM)
        # After what is left of the filling, the cursor is shown again.
        left = bytes(session.output[session.output.rindex(b"\0") + 1:])
        self.assertIn(b"\x1b[?25h", left, session.tail(200))

    def end_and_check_popped(self, session, record, pid):
        os.kill(pid, signal.SIGTERM)
        th.wait_until(lambda: th.process_state(pid) in (None, "Z"),
                      "the program to end without its output read", timeout=MOMENTS)
        self.assertEqual(record.finish(self, session), 128 + signal.SIGTERM)
        self.assertEqual(session.protocol()[-1:], [th.POP], session.tail(200))
        self.assertEqual(session.stack, [], "the terminal's pushed flags")


def _sanitizer_runtime(pid):
    """Whether the process has a sanitizer's runtime loaded."""
    with open("/proc/%d/maps" % pid) as f:
        return any("/libasan" in line or "/libubsan" in line or "/libtsan" in line
                   for line in f)


class WritesPerKeyTest(unittest.TestCase):
    """The screen goes out in one write per key read: what the key changed
    and the cursor's move together, none for a key that changed nothing."""

    def test_one_write_per_key(self):
        session = th.PtySession.start(self, [ZORVIK], env=ENV, name="zorvik")
        session.expect("<X>=exit", what="the first question")
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        th.wait_asleep(pid, pump=session.pump)
        if _sanitizer_runtime(pid):
            # Its checks of memory write to a pipe of its own, and the
            # count of write calls cannot tell those from the terminal's.
            self.skipTest("a sanitizer's runtime makes write calls of its own")
        # The cleared screen, the key protocol's query, then the frame with
        # the first question (its rules are 160 characters written one by
        # one): three writes.
        self.assertLessEqual(th.writes_made(pid), 3)
        # Each key, and what it changes: True where it changes the screen.
        for keys, changes in (("q", False), ("h", True), ("u", True), ("1", True),
                              ("f", True), ("\x7f", True), ("\r", True), ("2", True),
                              ("\r", True), ("\r", True), ("b", True), ("h", True),
                              ("12345678", True)):
            with self.subTest(keys=keys):
                writes_before = th.writes_made(pid)
                read_before = th.bytes_read(pid)
                shown_before = len(session.output)
                session.send(keys)
                th.wait_input_taken(pid, read_before, len(keys), pump=session.pump)
                writes = th.writes_made(pid) - writes_before
                if changes:
                    # Keys typed ahead are read together: at most one write
                    # for each key.
                    self.assertGreaterEqual(writes, 1)
                    self.assertLessEqual(writes, len(keys))
                    session.wait_until(lambda: len(session.output) > shown_before,
                                       "the key's change on the terminal")
                else:
                    self.assertEqual(writes, 0)
        # Twenty lines each typed at once, scrolling the history: at most a
        # write for each key read (a write for every operation took four
        # for an Enter alone).
        for i in range(20):
            keys = "%X\r" % (i * 4099)
            writes_before = th.writes_made(pid)
            read_before = th.bytes_read(pid)
            session.send(keys)
            th.wait_input_taken(pid, read_before, len(keys), pump=session.pump)
            self.assertLessEqual(th.writes_made(pid) - writes_before, len(keys), keys)
        session.send("x")
        session.expect_eof()
        self.assertEqual(session.wait_exit(), 0)


class FailedOutputTest(unittest.TestCase):
    def test_a_full_disk_or_closed_output_is_reported(self):
        for what, stdout, reason in (("/dev/full", "/dev/full", "No space left on device"),
                                     ("closed", None, "Bad file descriptor")):
            for arguments, data in (([], b"huff\r"), (["--keys"], b"ab")):
                with self.subTest(output=what, arguments=arguments):
                    if stdout is None:
                        result = subprocess.run(
                            ["sh", "-c", '"$0" "$@" >&-', ZORVIK] + arguments, input=data,
                            stderr=subprocess.PIPE, timeout=th.TIMEOUT)
                    else:
                        with open(stdout, "wb") as out:
                            result = subprocess.run([ZORVIK] + arguments, input=data,
                                                    stdout=out, stderr=subprocess.PIPE,
                                                    timeout=th.TIMEOUT)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(),
                                     "zorvik: cannot write to standard output: %s\n" % reason)

    def test_a_reader_gone_ends_it_quietly(self):
        for arguments in (["--keys"], ["-f", "h", "-t", "u"]):
            with self.subTest(arguments=arguments):
                result = subprocess.run(
                    ["sh", "-c", 'yes 1 | head -c 300000 | "$0" "$@" | head -1', ZORVIK]
                    + arguments, capture_output=True, timeout=th.TIMEOUT)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(len(result.stdout.split(b"\n")), 2, result.stdout[:200])

    def test_typed_into_a_terminal_with_output_to_a_full_disk(self):
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        session = th.PtySession.start(
            self, ["sh", "-c", record.script(shlex.quote(ZORVIK) + " > /dev/full")], env=ENV,
            name="zorvik > /dev/full")
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        session.wait_until(lambda: not session.raw_mode_differences(drawn=False), "raw mode")
        session.send("hux")
        session.expect("zorvik: cannot write to standard output: No space left on device")
        th.wait_gone(pid, pump=session.pump)
        self.assertEqual(record.finish(self, session), 1)


class FailedInputTest(unittest.TestCase):
    def test_a_read_that_fails_is_no_end_of_input(self):
        directory = th.temporary_directory(self)
        for what, redirect, reason in (("a directory", "< " + shlex.quote(directory),
                                        "Is a directory"),
                                       ("closed", "<&-", "Bad file descriptor")):
            for arguments in ([], ["--keys"]):
                with self.subTest(input=what, arguments=arguments):
                    command = " ".join([shlex.quote(ZORVIK)] + arguments + [redirect])
                    result = subprocess.run(["sh", "-c", command], capture_output=True,
                                            timeout=th.TIMEOUT)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(),
                                     "zorvik: cannot read standard input: %s\n" % reason)

    def test_the_end_of_input_is_still_x(self):
        for arguments in ([], ["--keys"]):
            with self.subTest(arguments=arguments):
                result = run(arguments)
                self.assertEqual((result.returncode, result.stderr), (0, b""))


class ClosedDescriptorTest(unittest.TestCase):
    def test_closed_output_is_not_taken_by_the_programs_own_terminal(self):
        # With descriptor 1 closed, the program's open of /dev/tty (for the
        # key protocol) must not become its standard output.
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        run_line = "%s --keys < /dev/tty >&- 2> %s" % (
            shlex.quote(ZORVIK), shlex.quote(os.path.join(directory, "err")))
        session = th.AnsweringTerminal.start(self, ["sh", "-c", record.script(run_line)],
                                             answer=th.ANSWER_WITHOUT_PROTOCOL, env=ENV,
                                             name="zorvik --keys >&-")
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        session.wait_until(lambda: not session.raw_mode_differences(drawn=False), "raw mode")
        session.send("ab")
        th.wait_gone(pid, pump=session.pump)
        self.assertEqual(record.finish(self, session), 1)
        self.assertNotIn(b"61/1E", bytes(session.output), "a key's line on the terminal")
        self.assertEqual(th.read_file(os.path.join(directory, "err")),
                         "zorvik: cannot write to standard output: Bad file descriptor\n")


if __name__ == "__main__":
    th.main("ZORVIK")
