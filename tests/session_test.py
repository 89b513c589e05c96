#!/usr/bin/env python3
"""The real zorvik binary in real terminals: tmux panes of several sizes, and pipes.

Usage: session_test.py PATH_TO_ZORVIK

Each test starts its own tmux server (its own socket), runs the program in a
pane through a small wrapper that records the terminal settings before and
after and the exit code, types keys with send-keys and reads the screen with
capture-pane.
"""

import itertools
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ZORVIK = None

TITLE = "   ZORVIK v1.1 (32 bit integer)"
RULE = "=" * 80
LEGEND = " <B>=bin <O>=oct <H>=hex <D>=<S>=dec <U>=uns <X>=exit"
FROM_PROMPT = "From:" + LEGEND
TO_PROMPT = "To  :" + LEGEND
NUMBER_PROMPT = "Enter a number  or  <CR>=new base numbers  or  <X>=exit"


def wait_until_catching(pid, signo, timeout=10.0):
    """Waits until the process has a handler for the signal (SigCgt in /proc)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        with open("/proc/%d/status" % pid) as f:
            for entry in f:
                if entry.startswith("SigCgt:") and int(entry.split()[1], 16) >> (signo - 1) & 1:
                    return
        time.sleep(0.01)
    raise AssertionError("process %d never caught signal %d" % (pid, signo))


def line(left="", right=""):
    """A history line: left field at column 7, right field at column 47."""
    row = " " * 6 + left
    if right:
        row = row.ljust(46) + right
    return row.rstrip()


class Pane:
    """One tmux server with one pane running zorvik through a wrapper."""

    counter = itertools.count()

    def __init__(self, width, height, command=None):
        self.dir = tempfile.mkdtemp(prefix="zorvik-test-")
        self.socket = "zorvik-%d-%d" % (os.getpid(), next(Pane.counter))
        self.width, self.height = width, height
        run = command or shlex.quote(ZORVIK)
        d = shlex.quote(self.dir)
        script = (
            "trap : INT QUIT; stty -g > {d}/before; {run}; echo $? > {d}/rc; "
            "stty -g > {d}/after; exec sleep 60"
        ).format(d=d, run=run)
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "t",
                  "sh", "-c", script)

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (args[0], result.stderr.strip()))
        return result.stdout

    def keys(self, *keys, literal=True):
        for k in keys:
            if literal:
                self.tmux("send-keys", "-t", "t", "-l", "--", k)
            else:
                self.tmux("send-keys", "-t", "t", k)

    def screen(self):
        out = self.tmux("capture-pane", "-p", "-t", "t")
        rows = out.split("\n")[: self.height]
        rows += [""] * (self.height - len(rows))
        return [r.rstrip() for r in rows]

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1  # column, row, 1-based

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.time() + timeout
        while True:
            rows = self.screen()
            if predicate(rows):
                return rows
            if time.time() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(rows)))
            time.sleep(0.02)

    def wait_row(self, row, text):
        return self.wait_for(lambda rows: rows[row - 1] == text, "row %d = %r" % (row, text))

    def exit_code(self, timeout=10.0):
        path = os.path.join(self.dir, "rc")
        deadline = time.time() + timeout
        while not (os.path.exists(path) and os.path.exists(os.path.join(self.dir, "after"))):
            if time.time() > deadline:
                raise AssertionError("the program did not end; screen:\n" + "\n".join(self.screen()))
            time.sleep(0.02)
        time.sleep(0.05)
        with open(path) as f:
            return int(f.read().strip())

    def settings(self):
        with open(os.path.join(self.dir, "before")) as f:
            before = f.read()
        with open(os.path.join(self.dir, "after")) as f:
            after = f.read()
        return before, after

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


# The whole session typed in every size: keys, then the screen expected after them.
SESSION = [
    ("h", {3: line("hexadecimal"), 24: TO_PROMPT}),
    ("u", {3: line("hexadecimal", "unsigned dec"), 24: NUMBER_PROMPT}),
    ("ff\r", {4: line("FF H", "255 U")}),
    ("10\r", {5: line("10 H", "16 U")}),
    ("\r", {6: "", 24: FROM_PROMPT}),
    ("dh", {7: line("signed dec", "hexadecimal"), 24: NUMBER_PROMPT}),
    ("-1\r", {8: line("-1 D", "FFFFFFFF H")}),
]


class SessionTest(unittest.TestCase):
    def run_session(self, width, height):
        pane = Pane(width, height)
        self.addCleanup(pane.close)
        rows = pane.wait_row(24, FROM_PROMPT)
        self.assertEqual(rows[0], TITLE)
        self.assertEqual(rows[1], RULE)
        self.assertEqual(rows[22], RULE)
        self.assertEqual(pane.cursor(), (len(FROM_PROMPT) + 2, 24))
        for keys, expected in SESSION:
            pane.keys(keys)
            for row, text in expected.items():
                pane.wait_row(row, text)
        # An entry typed and erased, then the cursor back at column 7.
        pane.keys("12")
        pane.wait_row(9, line("12"))
        pane.keys("BSpace", literal=False)
        pane.wait_row(9, line("1"))
        self.assertEqual(pane.cursor(), (8, 9))
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)
        rows = pane.screen()
        expected = [TITLE, RULE, line("hexadecimal", "unsigned dec"), line("FF H", "255 U"),
                    line("10 H", "16 U"), "", line("signed dec", "hexadecimal"),
                    line("-1 D", "FFFFFFFF H")]
        expected += [""] * (height - len(expected))
        self.assertEqual(rows, expected)
        self.assertEqual(pane.cursor(), (1, 23))
        before, after = pane.settings()
        self.assertEqual(before, after)

    def test_session_80x25(self):
        self.run_session(80, 25)

    def test_session_80x24(self):
        self.run_session(80, 24)

    def test_session_larger_terminal(self):
        self.run_session(100, 30)

    def test_history_scrolls_in_the_terminal(self):
        for height in (25, 24):
            with self.subTest(height=height):
                pane = Pane(80, height)
                self.addCleanup(pane.close)
                pane.wait_row(24, FROM_PROMPT)
                pane.keys("uu")
                for n in range(1, 26):
                    pane.keys("%d\r" % n)
                pane.wait_row(21, line("25 U", "25 U"))
                rows = pane.screen()
                for n in range(7, 26):
                    self.assertEqual(rows[n - 5], line("%d U" % n, "%d U" % n), "number %d" % n)
                self.assertEqual(rows[21], "")
                self.assertEqual(rows[22], RULE)
                self.assertEqual(rows[23], NUMBER_PROMPT)
                self.assertEqual(pane.cursor(), (7, 22))
                pane.keys("x")
                self.assertEqual(pane.exit_code(), 0)

    def test_resize_while_running(self):
        pane = Pane(80, 25)
        self.addCleanup(pane.close)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("hu", "1f")
        pane.wait_row(4, line("1F"))
        pane.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
        pane.height = 20
        rows = pane.wait_for(lambda rows: "80x24" in rows[0] + rows[1], "the size notice")
        self.assertIn("60x20", "".join(rows[:2]))
        pane.keys("2")  # the dialogue goes on behind the notice
        pane.tmux("resize-window", "-t", "t", "-x", "90", "-y", "30")
        pane.height = 30
        rows = pane.wait_row(4, line("1F2"))
        self.assertEqual(rows[:3], [TITLE, RULE, line("hexadecimal", "unsigned dec")])
        self.assertEqual(rows[22:], [RULE, NUMBER_PROMPT] + [""] * 6)
        self.assertEqual(pane.cursor(), (10, 4))
        pane.keys("\r")
        pane.wait_row(4, line("1F2 H", "498 U"))
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)

    def test_keys_without_meaning_change_nothing(self):
        pane = Pane(80, 25)
        self.addCleanup(pane.close)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("ho", "7")
        before = pane.wait_row(4, line("7"))
        pane.keys("Escape", "M-x", "M-b", "Up", "Left", "Home", "End", "PageUp", "DC", "IC",
                  "F1", "F5", "F12", "S-F3", "C-F4", "BTab", "Tab", "C-a", literal=False)
        # A key that echoes shows that every key before it has been read.
        pane.keys("1")
        rows = pane.wait_row(4, line("71"))
        self.assertEqual(rows[:3] + rows[4:], before[:3] + before[4:])
        self.assertEqual(pane.cursor(), (9, 4))

    def test_suspend_and_resume(self):
        pane = Pane(80, 25, command="exec bash --norc --noprofile -i")
        self.addCleanup(pane.close)
        pane.wait_for(lambda rows: any(r.endswith("#") or r.endswith("$") for r in rows), "a shell")
        # The program alone on its command line: bash would run what follows
        # it on the line as soon as it stops.
        pane.keys("stty -g > %s/before; %s\r" % (pane.dir, shlex.quote(ZORVIK)))
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("du", "-5")
        pane.wait_row(4, line("-5"))
        pane.keys("C-z", literal=False)
        pane.wait_for(lambda rows: any("Stopped" in r for r in rows), "the job stopped")
        pane.keys("stty -g > %s/stopped; fg\r" % pane.dir)
        rows = pane.wait_row(24, NUMBER_PROMPT)
        self.assertEqual(rows[:4], [TITLE, RULE, line("signed dec", "unsigned dec"), line("-5")])
        self.assertEqual(pane.cursor(), (9, 4))
        pane.keys("\r")
        pane.wait_row(4, line("-5 D", "4294967291 U"))
        pane.keys("x")
        pane.keys("echo $? > %s/rc; stty -g > %s/after\r" % (pane.dir, pane.dir))
        self.assertEqual(pane.exit_code(), 0)
        before, after = pane.settings()
        self.assertEqual(before, after)
        with open(os.path.join(pane.dir, "stopped")) as f:
            self.assertEqual(f.read(), before, "settings while stopped")

    def test_modes_left_on_by_an_earlier_program(self):
        # Insert mode on and the cursor hidden, as a crashed program may leave them.
        pane = Pane(80, 25, command="printf '\\033[4h\\033[?25l'; " + shlex.quote(ZORVIK))
        self.addCleanup(pane.close)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("hu")
        rows = pane.wait_row(24, NUMBER_PROMPT)
        self.assertEqual(rows[2], line("hexadecimal", "unsigned dec"))
        flags = pane.tmux("display-message", "-p", "-t", "t", "#{insert_flag} #{cursor_flag}")
        self.assertEqual(flags.split(), ["0", "1"])
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)

    def test_binary_line_ends_at_column_80(self):
        pane = Pane(80, 25)
        self.addCleanup(pane.close)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("bb", "0\r")
        rows = pane.wait_row(4, line("0 B", "0" * 32 + " B"))
        self.assertEqual(len(rows[3]), 80)
        self.assertEqual(rows[22], RULE)
        self.assertEqual(pane.cursor(), (7, 5))
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)

    def test_ctrl_c_ends_at_the_next_output_with_255(self):
        pane = Pane(80, 25)
        self.addCleanup(pane.close)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("hu", "1")
        pane.wait_row(4, line("1"))
        pane.keys("C-c", literal=False)
        time.sleep(0.2)
        self.assertEqual(pane.screen()[3], line("1"), "nothing happens before the next output")
        pane.keys("2")
        self.assertEqual(pane.exit_code(), 255)
        rows = pane.screen()
        self.assertEqual(rows[3], line("12^C"))
        self.assertEqual(rows[22], RULE)
        self.assertEqual(rows[23], NUMBER_PROMPT)
        self.assertEqual(pane.cursor(), (1, 5))
        before, after = pane.settings()
        self.assertEqual(before, after)

    def test_piped_input_drawn_on_the_terminal(self):
        cmd = "printf 'hu7f\\rx' | %s" % shlex.quote(ZORVIK)
        pane = Pane(80, 25, command=cmd)
        self.addCleanup(pane.close)
        self.assertEqual(pane.exit_code(), 0)
        rows = pane.screen()
        self.assertEqual(rows[:5], [TITLE, RULE, line("hexadecimal", "unsigned dec"),
                                    line("7F H", "127 U"), ""])
        self.assertEqual(rows[22:25], ["", "", ""])


class TooSmallTest(unittest.TestCase):
    def test_refuses_a_small_terminal_untouched(self):
        for width, height in ((79, 30), (100, 23), (40, 10)):
            with self.subTest(size="%dx%d" % (width, height)):
                err = tempfile.mktemp(prefix="zorvik-err-")
                pane = Pane(width, height, command="%s 2> %s" % (shlex.quote(ZORVIK), err))
                self.addCleanup(pane.close)
                self.assertEqual(pane.exit_code(), 1)
                with open(err) as f:
                    message = f.read()
                self.assertEqual(message.count("\n"), 1, message)
                self.assertIn("80x24", message)
                self.assertIn("%dx%d" % (width, height), message)
                self.assertEqual(pane.screen(), [""] * height)
                before, after = pane.settings()
                self.assertEqual(before, after)


class PipeTest(unittest.TestCase):
    def run_piped(self, data):
        return subprocess.run([ZORVIK], input=data, capture_output=True, timeout=10)

    def test_final_screen_as_text(self):
        result = self.run_piped(b"huff\r")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().split("\n"),
                         [TITLE, RULE, line("hexadecimal", "unsigned dec"),
                          line("FF H", "255 U"), ""])

    def test_line_feeds_and_crlf_end_numbers(self):
        result = self.run_piped(b"hu1\n2\r\n3\r\rdo-1\nx")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().split("\n"),
                         [TITLE, RULE, line("hexadecimal", "unsigned dec"), line("1 H", "1 U"),
                          line("2 H", "2 U"), line("3 H", "3 U"), "",
                          line("signed dec", "octal"), line("-1 D", "37777777777 Q"), ""])

    def test_empty_input_ends_at_the_first_question(self):
        result = self.run_piped(b"")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), TITLE + "\n" + RULE + "\n")

    def test_interrupt_gives_255_with_the_screen(self):
        # With input still open, SIGINT then one more echoed key ends the run.
        proc = subprocess.Popen([ZORVIK], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        proc.stdin.write(b"hu4")
        proc.stdin.flush()
        wait_until_catching(proc.pid, signal.SIGINT)
        proc.send_signal(signal.SIGINT)
        proc.stdin.write(b"2")
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(out.decode().split("\n")[3], line("42^C"))


if __name__ == "__main__":
    # The program keeps signals it was started with ignored, as under nohup;
    # a runner that starts this script with some ignored must not hide them
    # from the tests that send them.
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM, signal.SIGTSTP):
        signal.signal(number, signal.SIG_DFL)
    ZORVIK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
