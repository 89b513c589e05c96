#!/usr/bin/env python3
"""The command line of the real zorvik binary: --help, --version, the errors,
one-shot conversions, and TERM=dumb.

Usage: cli_test.py PATH_TO_ZORVIK VERSION

Behind pipes the tests check standard output, standard error and the exit
status. On a pseudo-terminal (the standard pty module; the program in a
session of its own with the terminal as its controlling one) they also check
that the terminal's settings (stty -g) are the same before and after and that
not one ESC byte reached the terminal.
"""

import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from screen_texts import TITLE  # noqa: E402  pylint: disable=wrong-import-position

ZORVIK = None
VERSION = None
TRY_HELP = "; try 'zorvik --help'\n"


def run(arguments, data=b"", env=None):
    return subprocess.run([ZORVIK] + arguments, input=data, capture_output=True, timeout=10,
                          env=env)


class Terminal:
    """A pseudo-terminal of 80x25 that the program gets as standard input,
    output and error."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.proc = None
        self.output = b""

    def settings(self):
        return subprocess.run(["stty", "-g"], stdin=self.slave, capture_output=True,
                              timeout=10, check=True).stdout

    def start(self, arguments, env):
        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([ZORVIK] + arguments, stdin=self.slave, stdout=self.slave,
                                     stderr=self.slave, env=env, start_new_session=True,
                                     preexec_fn=controlling_terminal)

    def read_until(self, wanted, timeout=10.0):
        """Reads what the program writes until wanted is among it."""
        deadline = time.time() + timeout
        while wanted not in self.output and time.time() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    self.output += os.read(self.master, 4096)
                except OSError:
                    break
        return wanted in self.output

    def type(self, data):
        os.write(self.master, data)

    def finish(self, timeout=10.0):
        """Waits for the program's end, reading all it wrote; its exit status."""
        status = self.proc.wait(timeout=timeout)
        while True:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if not ready:
                break
            try:
                data = os.read(self.master, 4096)
            except OSError:
                break
            if not data:
                break
            self.output += data
        return status

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        os.close(self.master)
        os.close(self.slave)


def environment(term):
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    if term is not None:
        env["TERM"] = term
    return env


class HelpAndVersionTest(unittest.TestCase):
    def test_help(self):
        result = run(["--help"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        text = result.stdout.decode("ascii")
        self.assertTrue(text.startswith("Usage: zorvik\n"), text)
        for part in ("-f, --from BASE", "-t, --to BASE", "--help", "--version", "Exit status",
                     "B binary", "printf 'huff\\n' | zorvik | cat", "sdec", "udec"):
            self.assertIn(part, text)
        self.assertNotIn("\x1b", text)
        self.assertTrue(all(len(line) < 80 for line in text.split("\n")))
        # Options are read from left to right: the first --help or
        # --version decides, and what follows is not looked at.
        self.assertEqual(run(["-f", "h", "stray", "--help", "--bogus", "-f", "q"]).stdout,
                         result.stdout)
        self.assertEqual(run(["--version", "--help"]).stdout, ("zorvik %s\n" % VERSION).encode())

    def test_version(self):
        result = run(["--version"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, ("zorvik %s\n" % VERSION).encode(), b""))

    def test_output_that_cannot_be_written(self):
        # A full disk: exit status 1 and the reason, not a pretended success.
        with open("/dev/full", "wb") as full:
            for arguments in (["--help"], ["--version"], ["-f", "h", "-t", "u", "ff"]):
                with self.subTest(arguments=arguments):
                    result = subprocess.run([ZORVIK] + arguments, stdout=full,
                                            stderr=subprocess.PIPE, timeout=10)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr, b"zorvik: cannot write to standard "
                                                    b"output: No space left on device\n")


class ErrorTest(unittest.TestCase):
    def test_each_error_is_one_line_on_standard_error_with_status_2(self):
        n33 = "1" * 33
        cases = [
            (["--bogus"], "zorvik: unknown option '--bogus'"),
            (["-x", "--help"], "zorvik: unknown option '-x'"),
            (["--help=yes"], "zorvik: option '--help' takes no value"),
            (["-t", "u", "-f"], "zorvik: option '-f' needs a BASE"),
            (["--to"], "zorvik: option '--to' needs a BASE"),
            (["-f", "hexa", "-t", "u"], "zorvik: unknown base 'hexa' (bin, oct, hex, sdec, "
                                        "udec, or a key: b o h d s u)"),
            (["ff"], "zorvik: unexpected argument 'ff' (numbers to convert need -f BASE and "
                     "-t BASE)"),
            (["--", "--help"], "zorvik: unexpected argument '--help' (numbers to convert need "
                               "-f BASE and -t BASE)"),
            (["-f", "h", "ff"], "zorvik: '-f' needs -t BASE as well, the base to convert to"),
            (["--to=u"], "zorvik: '--to' needs -f BASE as well, the base to convert from"),
            (["-fb", "-tb", n33], "zorvik: number longer than 32 characters: '%s...'" % n33[:32]),
            (["-fb", "-tb", "1", ""], "zorvik: an empty argument is no number"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result = run(arguments, b"1\n")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(), message + TRY_HELP)

    def test_bytes_of_an_argument_are_shown_not_sent(self):
        result = run(["\x1b]0;title\x07\x1b[2J"])
        self.assertEqual(result.returncode, 2)
        self.assertNotIn(b"\x1b", result.stderr)
        self.assertIn(b"'\\x1B]0;title\\x07\\x1B[2J'", result.stderr)


class OneShotTest(unittest.TestCase):
    def test_numbers_as_arguments(self):
        cases = [
            (["-f", "h", "-t", "u", "ff", "FF", "7fffffff"], "255\n255\n2147483647\n"),
            (["--from=sdec", "--to=hex", "-1", "-2147483648"], "FFFFFFFF\n80000000\n"),
            (["-fS", "-tO", "--", "-1"], "37777777777\n"),
            (["-f", "binary", "-t", "b", "0"], "0" * 32 + "\n"),
            (["-f", "U", "-t", "signed", "4294967295", "4294967296", "  12 34"], "-1\n0\n12\n"),
            (["-f", "o", "-t", "udec", "1" * 32], "%d\n" % (int("1" * 32, 8) % 2 ** 32)),
            (["-t", "d", "-f", "hexadecimal", "80000000", "zz"], "-2147483648\n0\n"),
        ]
        for arguments, output in cases:
            with self.subTest(arguments=arguments):
                result = run(arguments, b"ignored\n")
                self.assertEqual((result.returncode, result.stdout.decode(), result.stderr),
                                 (0, output, b""))

    def test_lines_of_standard_input(self):
        cases = [
            (b"ff\r\n10\n  7\nfFfFfFfF", 0, "255\n16\n7\n4294967295\n", ""),
            (b"", 0, "", ""),
            (b"1\n2\n\n3\n", 2, "1\n2\n", "zorvik: line 3: empty line, no number to convert\n"),
            (b"1\r\n" + b"2" * 33 + b"\r\n3\n", 2, "1\n",
             "zorvik: line 2: number longer than 32 characters\n"),
        ]
        for data, status, output, error in cases:
            with self.subTest(data=data):
                result = run(["-f", "h", "-t", "u"], data)
                self.assertEqual((result.returncode, result.stdout.decode(),
                                  result.stderr.decode()), (status, output, error))

    def test_a_dash_stands_for_standard_input(self):
        # As with most Unix tools: "-" is where the lines of standard input
        # go among the NUMBERs; a second "-" finds the input ended.
        cases = [
            (["-f", "h", "-t", "u", "-"], b"ff\n10\n", 0, "255\n16\n", ""),
            (["-f", "h", "-t", "u", "1", "-", "2"], b"a\r\nb", 0, "1\n10\n11\n2\n", ""),
            (["-f", "h", "-t", "u", "-", "-", "3"], b"4\n", 0, "4\n3\n", ""),
            (["-f", "h", "-t", "u", "--", "-"], b"5\n", 0, "5\n", ""),
            (["-f", "h", "-t", "u", "-", "9"], b"1\n\n", 2, "1\n",
             "zorvik: line 2: empty line, no number to convert\n"),
            (["-f", "s", "-t", "h", "-1", "-"], b"", 0, "FFFFFFFF\n", ""),
        ]
        for arguments, data, status, output, error in cases:
            with self.subTest(arguments=arguments):
                result = run(arguments, data)
                self.assertEqual((result.returncode, result.stdout.decode(),
                                  result.stderr.decode()), (status, output, error))

    def test_many_lines_through_a_pipe(self):
        numbers = range(0, 2 ** 32, 2 ** 32 // 50000)
        data = "".join("%d\n" % n for n in numbers).encode()
        result = run(["-f", "u", "-t", "h"], data)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), "".join("%08X\n" % n for n in numbers))


class TerminalTest(unittest.TestCase):
    """The program on a pseudo-terminal."""

    def start(self, arguments, term="xterm"):
        terminal = Terminal()
        self.addCleanup(terminal.close)
        before = terminal.settings()
        terminal.start(arguments, environment(term))
        return terminal, before

    def assertUntouched(self, terminal, before):
        self.assertEqual(terminal.settings(), before, "terminal settings changed")
        self.assertNotIn(b"\x1b", terminal.output, "an escape sequence reached the terminal")

    def test_errors_help_and_version_leave_the_terminal_alone(self):
        cases = [
            (["--bogus"], 2, b"unknown option '--bogus'"),
            (["-f", "h"], 2, b"needs -t BASE"),
            (["--help"], 0, b"Usage: zorvik"),
            (["--version"], 0, b"zorvik " + VERSION.encode()),
            (["-f", "h", "-t", "u", "ff"], 0, b"255\r\n"),
        ]
        for arguments, status, text in cases:
            with self.subTest(arguments=arguments):
                terminal, before = self.start(arguments)
                self.assertEqual(terminal.finish(), status)
                self.assertIn(text, terminal.output)
                self.assertUntouched(terminal, before)

    def test_one_shot_reads_typed_lines_and_answers_each_at_once(self):
        terminal, before = self.start(["-f", "hex", "-t", "bin"])
        terminal.type(b"ff\n")
        self.assertTrue(terminal.read_until(b"00000000000000000000000011111111\r\n"),
                        terminal.output)
        terminal.type(b"DeadBeef\n")
        self.assertTrue(terminal.read_until(b"11011110101011011011111011101111\r\n"),
                        terminal.output)
        terminal.type(b"\x04")  # end of input
        self.assertEqual(terminal.finish(), 0)
        self.assertUntouched(terminal, before)

    def test_dumb_terminal_is_refused(self):
        terminal, before = self.start([], term="dumb")
        self.assertEqual(terminal.finish(), 1)
        text = terminal.output.decode()
        self.assertIn("TERM=dumb", text)
        self.assertEqual(text.count("\n"), 1, text)
        self.assertUntouched(terminal, before)

    def test_unset_term_starts_the_dialogue(self):
        terminal, before = self.start([], term=None)
        self.assertTrue(terminal.read_until(b"<X>=exit"), terminal.output)
        terminal.type(b"x")
        self.assertEqual(terminal.finish(), 0)
        self.assertIn(TITLE.strip().encode(), terminal.output)
        self.assertEqual(terminal.settings(), before)

    def test_dumb_terminal_behind_a_pipe_runs_the_dialogue(self):
        # Standard output not a terminal: nothing is drawn, TERM is no reason
        # to refuse.
        result = run([], b"huff\r", env=environment("dumb"))
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"FF H", result.stdout)
        self.assertIn(b"255 U", result.stdout)


if __name__ == "__main__":
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM, signal.SIGTSTP):
        signal.signal(number, signal.SIG_DFL)
    ZORVIK = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main(verbosity=2)
