#!/usr/bin/env python3
"""The terminal's settings after every way out of the real zorvik binary.

Each case runs zorvik in its own pseudo-terminal (pty_spawn) through a small
shell wrapper that saves `stty -g` before and after and the exit code, and
compares the two settings. Ways out: X, the end of piped input, Ctrl-C and
kill -INT (the break, acted on at the next screen write), SIGTERM, SIGHUP,
SIGQUIT and Ctrl-\\, each at a base question and in the middle of a number;
with standard output redirected to a file as well; Ctrl-Z and fg in an
interactive shell (settings restored while stopped, raw again after fg);
SIGTERM delivered to the stopped program; an fg that comes right after the
program found itself in the background (with the shim, which holds it there).

Usage: signals_test.py PATH_TO_ZORVIK [PATH_TO_SLOW_FOREGROUND_CHECK_SHIM]
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from pty_spawn import EOF, Spawn

ZORVIK = None
SHIM = None  # tests/slow_foreground_check.cpp, built as a shared object
TITLE = "   ZORVIK v1.1 (32 bit integer)"
LEGEND_END = "<X>=exit"


def wait_for(predicate, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    return predicate()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def program_under(pid):
    """The pid of the zorvik process that the wrapper shell pid runs."""
    def find():
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                kids = [int(k) for k in f.read().split()]
        except FileNotFoundError:
            return None
        for kid in kids:
            try:
                if os.path.realpath("/proc/%d/exe" % kid) == os.path.realpath(ZORVIK):
                    return kid
            except OSError:
                pass
        return None
    return wait_for(find)


class WaysOut(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zorvik-signals-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, stdin=None, stdout=None):
        d = shlex.quote(self.dir)
        run = shlex.quote(ZORVIK)
        if stdin is not None:
            run = "printf %s | %s" % (shlex.quote(stdin), run)
        if stdout is not None:
            run += " > %s" % shlex.quote(self.path(stdout))
        # The shell ignores the keyboard's signals while it waits (its child
        # gets them with their default actions), so it survives to record.
        script = ("trap : INT QUIT; ulimit -c 0; stty -g > {d}/before; {run}; echo $? > {d}/rc; "
                  "stty -g > {d}/after").format(d=d, run=run)
        child = Spawn("sh", ["-c", script], dimensions=(25, 80), timeout=10,
                      env=dict(os.environ, TERM="xterm"))
        self.addCleanup(child.close, True)
        return child

    def ready(self, child, stdout_redirected=False):
        """Waits for the first question; returns the program's pid."""
        if not stdout_redirected:
            child.expect_exact(LEGEND_END)
        pid = program_under(child.pid)
        self.assertIsNotNone(pid, "the program did not start")
        if stdout_redirected:
            # Nothing is drawn: wait until the terminal is in raw mode.
            time.sleep(0.3)
        return pid

    def finish(self, child):
        child.expect(EOF)
        rc = wait_for(lambda: read(self.path("after")) and read(self.path("rc")))
        self.assertIsNotNone(rc, "the wrapper did not finish")
        self.assertEqual(read(self.path("before")), read(self.path("after")),
                         "terminal settings changed")
        return int(read(self.path("rc")))

    def test_every_way_out(self):
        def key(k):
            return lambda child, pid: child.send(k)

        def kill(sig):
            return lambda child, pid: os.kill(pid, sig)

        def then_key(action):
            # The break ends the program at its next screen write: a key that
            # writes at either place (H is a base and a hexadecimal digit).
            def act(child, pid):
                action(child, pid)
                time.sleep(0.2)
                child.send("h")
            return act

        cases = [
            ("X", key("x"), 0),
            ("Ctrl-C", then_key(key("\x03")), 255),
            ("kill -INT", then_key(kill(signal.SIGINT)), 255),
            ("SIGTERM", kill(signal.SIGTERM), 128 + signal.SIGTERM),
            ("SIGHUP", kill(signal.SIGHUP), 128 + signal.SIGHUP),
            ("SIGQUIT", kill(signal.SIGQUIT), 128 + signal.SIGQUIT),
            ("Ctrl-\\", key("\x1c"), 128 + signal.SIGQUIT),
        ]
        for where, typed in (("at the first question", ""), ("in a number", "hu12")):
            for stdout in (None, "screen.txt"):
                for name, action, want_rc in cases:
                    with self.subTest(way=name, where=where, stdout=stdout or "terminal"):
                        self.tearDown_case()
                        child = self.start(stdout=stdout)
                        pid = self.ready(child, stdout is not None)
                        if typed:
                            child.send(typed)
                            if stdout is None:
                                child.expect_exact("12")
                            else:
                                time.sleep(0.2)
                        action(child, pid)
                        self.assertEqual(self.finish(child), want_rc)
                        if stdout is not None:
                            text = read(self.path(stdout)).decode()
                            self.assertTrue(text.startswith(TITLE + "\n"), text[:200])
                            self.assertNotIn("\x1b", text)
                            if typed and name != "X":  # X erases the entry first
                                self.assertIn("      12", text)

    def tearDown_case(self):
        for name in ("before", "after", "rc", "screen.txt"):
            try:
                os.remove(self.path(name))
            except FileNotFoundError:
                pass

    def test_end_of_piped_input(self):
        child = self.start(stdin="hu7f\r")
        self.assertEqual(self.finish(child), 0)
        self.assertIn(b"127 U", child.before)


@unittest.skipUnless(shutil.which("bash"), "bash is not installed")
class SuspendAndResume(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zorvik-signals-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.shell = Spawn("bash", ["--norc", "--noprofile", "-i"], dimensions=(25, 80),
                           timeout=10, env=dict(os.environ, PS1="$ ", TERM="xterm"))
        self.addCleanup(self.shell.close, True)
        self.shell.expect_exact("$ ")
        self.command("stty -g > %s/before; tty > %s/tty" % (self.dir, self.dir))
        self.tty = read(os.path.join(self.dir, "tty")).decode().strip()

    def command(self, line):
        self.shell.sendline(line)
        self.shell.expect_exact("$ ")

    def saved(self, name):
        return read(os.path.join(self.dir, name))

    def flags(self):
        return subprocess.run(["stty", "-a", "-F", self.tty], capture_output=True,
                              text=True).stdout.split()

    def start_typed(self):
        """Starts the program from the shell and types 12 in hexadecimal."""
        self.shell.sendline(shlex.quote(ZORVIK))
        self.shell.expect_exact(LEGEND_END)
        self.shell.send("hu12")
        self.shell.expect_exact("12")

    def fg_and_finish(self, check_settings=True):
        """Brings the job back, finishes the typed number and leaves with X."""
        self.shell.sendline("fg")
        self.shell.expect_exact("Enter a number")  # the repaint
        self.assertTrue(wait_for(lambda: "-icanon" in self.flags()), "raw mode again after fg")
        self.shell.send("3\r")
        self.shell.expect_exact("291 U")  # 123 hexadecimal, typed across the stop
        self.shell.send("x")
        self.shell.expect_exact("$ ")
        if check_settings:
            self.command("echo rc=$?; stty -g > %s/after" % self.dir)
        else:
            self.command("echo rc=$?")
        self.assertIn(b"rc=0", self.shell.before)
        if check_settings:
            self.assertEqual(self.saved("before"), self.saved("after"))

    def stop_from_elsewhere_then_bg(self):
        """SIGSTOP from outside the shell, then bg: the job waits stopped."""
        pid = self.program_pid()
        os.kill(pid, signal.SIGSTOP)
        self.shell.expect("Stopped")
        self.shell.expect_exact("$ ")
        self.shell.sendline("bg")
        self.shell.expect_exact("$ ")
        self.wait_stopped(pid)
        return pid

    def start_and_stop(self):
        self.start_typed()
        for flag in ("-icanon", "-echo", "isig", "-icrnl", "-ixon", "-opost"):
            self.assertIn(flag, self.flags())
        self.shell.send("\x1a")
        self.shell.expect("Stopped")
        self.shell.expect_exact("$ ")
        self.command("stty -g > %s/during" % self.dir)
        self.assertEqual(self.saved("before"), self.saved("during"), "settings while stopped")

    def test_ctrl_z_and_fg(self):
        self.start_and_stop()
        self.fg_and_finish()

    def program_pid(self):
        # The shell's own child: other tests may run the same binary meanwhile.
        found = subprocess.run(["pgrep", "-P", str(self.shell.pid), "-f", "^" + ZORVIK + "$"],
                               capture_output=True, text=True).stdout.split()
        self.assertTrue(found, "the program is not running")
        return int(found[0])

    def wait_stopped(self, pid):
        def state():
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        self.assertTrue(wait_for(lambda: state() == "T"), "process %d not stopped" % pid)

    def test_bg_then_fg(self):
        # Continued in the background, it waits there, stopped, and takes the
        # terminal back (raw mode, a repaint) only when brought to the front.
        self.start_and_stop()
        pid = self.program_pid()
        self.shell.sendline("bg")
        self.shell.expect_exact("$ ")
        self.wait_stopped(pid)
        self.command("stty -g > %s/during" % self.dir)
        self.assertEqual(self.saved("before"), self.saved("during"), "settings while in bg")
        self.fg_and_finish()

    def test_stopped_from_elsewhere_then_bg_and_fg(self):
        self.start_typed()
        self.stop_from_elsewhere_then_bg()
        self.fg_and_finish(check_settings=False)

    def test_stopped_from_elsewhere_then_bg_and_killed(self):
        # Stopped from outside, nothing was given back; ended from the
        # background it must neither write nor change settings (that would
        # stop it again) but end.
        self.start_typed()
        pid = self.stop_from_elsewhere_then_bg()
        self.command("kill %1")
        said = self.shell.before
        self.assertTrue(wait_for(lambda: not os.path.exists("/proc/%d" % pid)), "still running")
        # The shell reports the end at one prompt or the next.
        self.command("jobs")
        self.assertIn(b"Terminated", said + self.shell.before)

    def test_cannot_wait_for_the_foreground(self):
        # With SIGTTOU ignored the program cannot wait to be brought to the
        # front: it refuses with a message and leaves the terminal alone.
        self.command("(trap '' TTOU; exec %s) 2> %s/err & wait $!; echo rc=$?; stty -g > %s/after"
                     % (shlex.quote(ZORVIK), self.dir, self.dir))
        self.assertIn(b"rc=1", self.shell.before)
        self.assertIn(b"background", self.saved("err"))
        self.assertNotIn(b"ZORVIK", self.shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))

    def test_hang_up_ignored_at_start_stays_ignored(self):
        # As under nohup: a hang-up the program was started with ignored does
        # not end it.
        self.shell.sendline("(trap '' HUP; exec %s)" % shlex.quote(ZORVIK))
        self.shell.expect_exact(LEGEND_END)
        pid = self.program_pid()
        os.kill(pid, signal.SIGHUP)
        self.shell.send("h")
        self.shell.expect_exact("hexadecimal")
        self.shell.send("x")
        self.shell.expect_exact("$ ")
        self.command("echo rc=$?")
        self.assertIn(b"rc=0", self.shell.before)

    def test_started_in_background_and_killed(self):
        # Started with &, it waits stopped without touching the terminal, and
        # `kill %1` (SIGTERM, then SIGCONT) ends it there.
        self.shell.sendline("%s &" % shlex.quote(ZORVIK))
        self.shell.expect_exact("$ ")
        pid = self.program_pid()
        self.wait_stopped(pid)
        self.command("kill %1")
        said = self.shell.before
        self.assertTrue(wait_for(lambda: not os.path.exists("/proc/%d" % pid)), "still running")
        # The shell's report of the job, at one prompt or the next, and the
        # terminal as it was.
        self.command("jobs; stty -g > " + self.dir + "/after")
        self.assertIn(b"Terminated", said + self.shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))

    # Continued in the background by the kill, the program must not take the
    # terminal back (that would stop it again with SIGTTOU) but end at once.
    def test_terminated_while_stopped(self):
        self.start_and_stop()
        self.command("kill -TERM %1; kill -CONT %1; wait %1; echo rc=$?; stty -g > " +
                     self.dir + "/after")
        self.assertIn(b"rc=%d" % (128 + signal.SIGTERM), self.shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))


@unittest.skipUnless(shutil.which("dash"), "dash is not installed")
class ForegroundRightAfterTheCheck(unittest.TestCase):
    """An fg that lands after the program found itself in the background and
    before it stopped to wait must bring it back at once, not leave it
    stopped for a second fg. The shim holds the program for a second after
    each answer "in the background"; the test brings the job back then.

    The shell is dash, whose fg hands the terminal over and then sends
    SIGCONT, which cancels a stop the program has made pending. bash and zsh
    send no SIGCONT to a job they believe running: a program that stops
    after such an fg stays stopped until the next one, as any program does
    that the terminal itself stops at a change of settings from the
    background, and no order of the check and the stop can help that."""

    def setUp(self):
        if not SHIM:
            self.skipTest("no shim to hold the program after its foreground check")
        self.dir = tempfile.mkdtemp(prefix="zorvik-signals-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.mark = os.path.join(self.dir, "asked")
        self.shell = Spawn("dash", ["-i"], dimensions=(25, 80), timeout=10,
                           env=dict(os.environ, PS1="$ ", TERM="xterm"))
        self.addCleanup(self.shell.close, True)
        self.shell.expect_exact("$ ")
        self.command("stty -g > %s/before" % self.dir)
        # ASan insists on coming first among the libraries; the shim asks
        # nothing of it.
        self.run_line = ("ZORVIK_TEST_BACKGROUND_MARK=%s LD_PRELOAD=%s "
                         "ASAN_OPTIONS=verify_asan_link_order=0 %s" % (
                             shlex.quote(self.mark), shlex.quote(SHIM), shlex.quote(ZORVIK)))

    def command(self, line):
        self.shell.sendline(line)
        self.shell.expect_exact("$ ")

    def fg_once_asked(self, shown):
        self.assertTrue(wait_for(lambda: os.path.exists(self.mark)), "the program never asked")
        self.shell.sendline("fg")
        self.assertEqual(self.shell.expect(re.escape(shown) + "|Stopped"), shown.encode(),
                         "a second fg was needed")

    def finish(self):
        self.shell.send("x")
        self.shell.expect_exact("$ ")
        self.command("echo rc=$?; stty -g > %s/after" % self.dir)
        self.assertIn(b"rc=0", self.shell.before)
        with open(os.path.join(self.dir, "before"), "rb") as before, \
                open(os.path.join(self.dir, "after"), "rb") as after:
            self.assertEqual(before.read(), after.read())

    def test_started_in_background(self):
        self.command(self.run_line + " &")
        self.fg_once_asked(LEGEND_END)
        self.finish()

    def test_continued_in_background(self):
        self.shell.sendline(self.run_line)
        self.shell.expect_exact(LEGEND_END)
        self.shell.send("hu12")
        self.shell.expect_exact("12")
        self.assertFalse(os.path.exists(self.mark), "asked in the foreground")
        self.shell.send("\x1a")
        self.shell.expect("Stopped")
        self.shell.expect_exact("$ ")
        self.command("bg")
        self.fg_once_asked("Enter a number")
        self.shell.send("3\r")
        self.shell.expect_exact("291 U")
        self.finish()


if __name__ == "__main__":
    # The program keeps signals it was started with ignored, as under nohup;
    # a runner that starts this script with some ignored must not hide them
    # from the tests that send them.
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM, signal.SIGTSTP):
        signal.signal(number, signal.SIG_DFL)
    ZORVIK = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        SHIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
