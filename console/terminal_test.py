#!/usr/bin/env python3
"""The console on real terminals, driven through console_demo.

- tmux panes of 80x25, 80x24 and a larger size: the pane must show what the
  in-memory screen holds (the demo writes it to a file), clear what was on
  the terminal below row 25, follow typed keys, show a size notice when shrunk below 80x24 and
  repaint when large again;
- pseudo-terminals (tests/pty_spawn.py): the terminal's settings (stty -g) are the same
  before and after every way out and around Ctrl-Z / fg, and a terminal that
  is too small is refused with a message and left untouched.

Usage: terminal_test.py <path to console_demo>
"""
import itertools
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from pty_spawn import EOF, Spawn  # noqa: E402

DEMO = None
NOTICE = "zorvik: needs a terminal of at least 80x24, this one is {}x{}"


def wait_for(predicate, timeout=5.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


SOCKET_NUMBERS = itertools.count()


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TmuxPaneShowsTheScreen(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zorvik-console-")
        # A new server name each time: a server just killed may still hold
        # the old one while it goes away.
        self.socket = "zorvik-console-%d-%s-%d" % (os.getpid(), self.id().split(".")[-1],
                                                   next(SOCKET_NUMBERS))
        self.screen = os.path.join(self.dir, "screen")

    def tearDown(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=True, capture_output=True, text=True).stdout

    def start(self, columns, rows, fill_lines=0):
        # Lines printed before the demo starts, to see what happens to them.
        fill = "i=1; while [ $i -le %d ]; do echo fill$i; i=$((i+1)); done; " % fill_lines
        command = "%sexec '%s' '%s'" % (fill, DEMO, self.screen)
        self.tmux("new-session", "-d", "-s", "demo", "-x", str(columns), "-y", str(rows),
                  "sh", "-c", command)
        self.tmux("set-option", "-t", "demo", "remain-on-exit", "on")
        self.assertTrue(wait_for(lambda: read(self.screen)), "the demo did not start")

    def pane(self):
        return self.tmux("capture-pane", "-p", "-t", "demo").split("\n")

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "-t", "demo",
                         "#{cursor_x},#{cursor_y}").strip().split(",")
        return int(x) + 1, int(y) + 1

    def expect_pane_shows_screen(self, rows):
        """Rows 1 to min(25, rows) of the pane equal the in-memory screen."""
        def compare():
            screen = read(self.screen).split("\n")[:-1]
            screen += [""] * (25 - len(screen))
            shown = [line.rstrip() for line in self.pane()[:min(25, rows)]]
            return shown == screen[:min(25, rows)], shown, screen
        ok = wait_for(lambda: compare()[0])
        _, shown, screen = compare()
        self.assertTrue(ok, "pane:\n%s\nscreen:\n%s" % ("\n".join(shown), "\n".join(screen)))

    def test_sizes(self):
        for columns, rows, fill in ((80, 25, 0), (80, 24, 0), (100, 40, 35)):
            with self.subTest(size="%dx%d" % (columns, rows)):
                self.tearDown()
                self.setUp()
                self.start(columns, rows, fill)
                self.expect_pane_shows_screen(rows)
                self.assertEqual(self.cursor(), (7, 22))
                if fill:
                    # The program owns the whole terminal: what was printed
                    # before, below row 25 and right of column 80, is cleared.
                    pane = self.pane()
                    for row in range(26, fill + 1):
                        self.assertEqual(pane[row - 1].rstrip(), "", "row %d" % row)
                    self.assertTrue(all(len(line.rstrip()) <= 80 for line in pane[:25]))
                # Typed keys and an erase.
                self.tmux("send-keys", "-t", "demo", "-l", "FF")
                self.tmux("send-keys", "-t", "demo", "BSpace")
                self.assertTrue(wait_for(lambda: read(self.screen).split("\n")[21]
                                         .rstrip() == "      F"))
                self.expect_pane_shows_screen(rows)
                self.assertEqual(self.cursor(), (8, 22))

    def test_resize_notice_and_repaint(self):
        self.start(80, 25)
        self.expect_pane_shows_screen(25)
        self.tmux("resize-window", "-t", "demo", "-x", "70", "-y", "20")
        self.assertTrue(wait_for(lambda: self.pane()[0].rstrip() == NOTICE.format(70, 20)),
                        "\n".join(self.pane()))
        # The dialogue goes on while the notice is shown.
        self.tmux("send-keys", "-t", "demo", "-l", "7")
        self.assertTrue(wait_for(lambda: read(self.screen).split("\n")[21].startswith("      7")))
        self.assertEqual([line.strip() for line in self.pane()[1:20]], [""] * 19)
        self.tmux("resize-window", "-t", "demo", "-x", "90", "-y", "30")
        self.expect_pane_shows_screen(30)
        self.assertEqual(self.cursor(), (8, 22))
        self.tmux("resize-window", "-t", "demo", "-x", "80", "-y", "24")
        self.expect_pane_shows_screen(24)


class TerminalSettingsRestored(unittest.TestCase):
    """stty -g before and after each way out, in a real pseudo-terminal."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zorvik-console-")
        self.screen = os.path.join(self.dir, "screen")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_demo(self, stdin_pipe=False, rows=25, columns=80):
        d = self.dir
        feed = "printf ab | " if stdin_pipe else ""
        # The wrapper outlives a Ctrl-C (a caught signal is reset for the demo).
        script = ("trap : INT; ulimit -c 0; stty -g > %s/before; %s'%s' %s/screen; echo $? > %s/rc; "
                  "stty -g > %s/after" % (d, feed, DEMO, d, d, d))
        child = Spawn("sh", ["-c", script], dimensions=(rows, columns), timeout=10)
        self.addCleanup(child.close, True)
        return child

    def finish(self, child):
        child.expect(EOF)
        child.close()
        rc = wait_for(lambda: read(os.path.join(self.dir, "rc")))
        self.assertIsNotNone(rc, "the wrapper did not finish")
        before = read(os.path.join(self.dir, "before"))
        after = read(os.path.join(self.dir, "after"))
        self.assertEqual(before, after, "terminal settings changed")
        return int(rc), child.before

    def started(self, child):
        self.assertTrue(wait_for(lambda: read(self.screen)), "the demo did not start")
        return int(read(self.screen + ".pid"))

    def test_ways_out(self):
        def quit_key(child, pid):
            child.send("q")

        def break_key(child, pid):
            child.send("\x03")
            time.sleep(0.2)
            child.send("a")  # the break ends the program at the next write

        def kill(sig):
            return lambda child, pid: os.kill(pid, sig)

        cases = [
            ("q", quit_key, 0),
            ("Ctrl-C break", break_key, 255),
            ("SIGTERM", kill(signal.SIGTERM), 128 + signal.SIGTERM),
            ("SIGHUP", kill(signal.SIGHUP), 128 + signal.SIGHUP),
            ("SIGQUIT", kill(signal.SIGQUIT), 128 + signal.SIGQUIT),
        ]
        for name, action, want_rc in cases:
            with self.subTest(way=name):
                self.tearDown()
                self.setUp()
                child = self.run_demo()
                pid = self.started(child)
                action(child, pid)
                rc, output = self.finish(child)
                self.assertEqual(rc, want_rc)
                # The scrolling region is reset and the cursor shown on the way out.
                self.assertIn(b"\x1b[r", output)
                self.assertIn(b"\x1b[?25h", output)
                self.assertNotIn(b"\x1b", output.rsplit(b"\x1b[?25h", 1)[1], output[-40:])
                if name == "Ctrl-C break":
                    self.assertIn(b"^C", output)

    def test_end_of_input(self):
        child = self.run_demo(stdin_pipe=True)
        rc, output = self.finish(child)
        self.assertEqual(rc, 0)
        self.assertIn(b"ab", output, "the piped keys were echoed on the terminal")

    def test_too_small_terminal_is_left_untouched(self):
        child = self.run_demo(rows=20, columns=70)
        rc, output = self.finish(child)
        self.assertEqual(rc, 1)
        self.assertEqual(output, (NOTICE.format(70, 20) + "\r\n").encode())

    def test_stdout_not_a_terminal_prints_the_final_screen(self):
        result = subprocess.run([DEMO], input=b"xy", capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().split("\n")
        self.assertEqual(lines[0], "   ZORVIK v1.1 (32 bit integer)")
        self.assertEqual(lines[1], "=" * 80)
        self.assertEqual(lines[20], "      98376 U" + " " * 33 + format(24 * 4099, "032b") + " B")
        self.assertEqual(lines[21], "      xy", "typed on the row after the last line")
        self.assertEqual(lines[22:], ["=" * 80, "Number (Enter: new bases, X: exit):", ""])
        self.assertNotIn(b"\x1b", result.stdout)

    @unittest.skipUnless(shutil.which("bash"), "bash is not installed")
    def test_ctrl_z_and_fg(self):
        d = self.dir
        child = Spawn("bash", ["--norc", "--noprofile", "-i"], dimensions=(25, 80), timeout=10,
                      env=dict(os.environ, PS1="$ ", TERM="xterm"))
        self.addCleanup(child.close, True)
        child.expect_exact("$ ")
        child.sendline("stty -g > %s/before; tty > %s/tty" % (d, d))
        child.expect_exact("$ ")
        child.sendline("'%s' %s/screen" % (DEMO, d))
        self.started(child)
        tty = read(os.path.join(d, "tty")).strip()

        def settings():
            return subprocess.run(["stty", "-a", "-F", tty], capture_output=True,
                                  text=True).stdout.split()

        raw = settings()
        for flag in ("-icanon", "-echo", "isig", "-icrnl", "-ixon", "-opost"):
            self.assertIn(flag, raw)
        child.send("\x1a")
        child.expect("Stopped")
        child.expect_exact("$ ")
        child.sendline("stty -g > %s/during" % d)
        child.expect_exact("$ ")
        self.assertEqual(read(os.path.join(d, "before")), read(os.path.join(d, "during")))
        child.sendline("fg")
        child.expect_exact("\x1b[1;25r")  # the full repaint on resume
        self.assertTrue(wait_for(lambda: "-icanon" in settings()), "raw mode again after fg")
        child.send("q")
        child.expect_exact("$ ")
        child.sendline("stty -g > %s/after; exit" % d)
        child.expect(EOF)
        self.assertEqual(read(os.path.join(d, "before")), read(os.path.join(d, "after")))


if __name__ == "__main__":
    # The program keeps signals it was started with ignored, as under nohup;
    # a runner that starts this script with some ignored must not hide them
    # from the tests that send them.
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM, signal.SIGTSTP):
        signal.signal(number, signal.SIG_DFL)
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
