#!/usr/bin/env python3
"""The terminal's settings after every way out, for zorvik and console_demo.

Each case runs the binary in its own pseudo-terminal through the shell
wrapper of termharness (stty -g before and after, the exit code) and
compares the two settings. Ways out, from the table WAYS_OUT: the quit key,
Ctrl-C and kill -INT (the break, acted on at the next screen write), every
signal of ENDING_SIGNALS, and Ctrl-\\; each right after start-up and in the
middle of a number, with standard output on the terminal and redirected to
a file. Then the end of piped input, standard output into a pipe closed
early (SIGPIPE), and job control in an interactive bash: Ctrl-Z and fg
(settings restored while stopped, raw again after fg), bg, a stop from
elsewhere, SIGTERM to the stopped job, a start in the background, SIGTTOU
ignored, a hang-up ignored at start; and Ctrl-Z once more under dash, which
leaves a stopped job's settings as the job left them. Last, EverySignal:
each signal of EVERY_ENDING_SIGNAL once, in a terminal that speaks the kitty
keyboard protocol (the binary ended by that very signal, the settings as
before, the protocol popped), and the signals that must leave it working.

A further signal that must end the binary with the terminal restored is one
more entry in EVERY_ENDING_SIGNAL, and in ENDING_SIGNALS if every way-out
case is to cover it.

Every case runs against both binaries: the terminal layer is theirs in
common, and the two use it differently (the program through its key
source, the demo with a read loop of its own). Each step waits for an event
(text on the terminal, raw mode, a handler installed, bytes read, a process
asleep, stopped or gone), never for a fixed time.

Usage: signals_test.py PATH_TO_ZORVIK PATH_TO_CONSOLE_DEMO [unittest arguments]
"""
import os
import shlex
import shutil
import signal
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import termharness as th  # noqa: E402  pylint: disable=wrong-import-position
from screen_texts import TITLE  # noqa: E402  pylint: disable=wrong-import-position

ZORVIK = None
DEMO = None

ENV = dict(os.environ, TERM="xterm")


def _signals(*names):
    """The signals of these names that this system has."""
    return tuple(getattr(signal, name) for name in names if hasattr(signal, name))


# Every signal whose default action ends the process (on Linux), but SIGKILL,
# which no program can catch, and SIGINT, the break, a way out of its own:
# after each the terminal must be as it was, and the binary must have ended
# by the signal itself. The faults come first; SIGIO is SIGPOLL.
FAULTS = _signals("SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT", "SIGTRAP", "SIGSYS")
EVERY_ENDING_SIGNAL = FAULTS + _signals(
    "SIGTERM", "SIGHUP", "SIGQUIT", "SIGALRM", "SIGUSR1", "SIGUSR2", "SIGPIPE", "SIGPROF",
    "SIGVTALRM", "SIGXCPU", "SIGXFSZ", "SIGIO", "SIGPWR", "SIGSTKFLT") + tuple(
        range(signal.SIGRTMIN, signal.SIGRTMAX + 1))

# The signals sent in every way-out case, in every place and with standard
# output on the terminal and in a file: one of each kind (EverySignal sends
# each of EVERY_ENDING_SIGNAL once); the exit status is 128 + the signal's
# number.
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGPIPE,
                  signal.SIGRTMIN, signal.SIGSEGV)

# Signals that must leave the binaries working: those whose default action is
# to be ignored, a continue that follows no stop, and a resize.
HARMLESS_SIGNALS = (signal.SIGCHLD, signal.SIGURG, signal.SIGCONT, signal.SIGWINCH)

# What the binaries must catch before a test may send anything.
HANDLED = (signal.SIGINT, signal.SIGTSTP) + ENDING_SIGNALS


# --- The two binaries --------------------------------------------------------


class Zorvik:
    """The program: a dialogue that asks for bases, then numbers."""

    name = "zorvik"
    asks_key_protocol = True
    quit_key = "x"
    quit_keeps_entry = False  # X erases the entry before it leaves
    entry_keys = "hu12"  # 12 in hexadecimal, being typed
    break_key = "h"  # writes at either place: a base, and a hexadecimal digit
    piped = ("hu7f\r", b"127 U")  # keys from a pipe, and what the terminal then shows

    @staticmethod
    def binary():
        return ZORVIK

    def command(self, directory):
        del directory
        return shlex.quote(ZORVIK)

    def wait_drawn(self, session, directory):
        session.expect("<X>=exit", what="the first question")

    def wait_entry_drawn(self, session, directory):
        session.expect("12", what="the typed number")

    def wait_repaint(self, session, directory):
        session.expect("Enter a number", what="the repaint")

    def finish_resumed(self, session, directory):
        """Finishes the number typed across the stop."""
        session.send("3\r")
        session.expect("291 U", what="123 hexadecimal converted")

    def probe(self, session, directory):
        """A key whose effect shows that the program goes on."""
        session.send("h")
        session.expect("hexadecimal")

    def probe_again(self, session, directory, n):
        """The n-th of probes that can follow each other from the start: a
        conversion, then back to the base questions."""
        session.send("hu%x\r\r" % (100 + n))
        session.expect("%d U" % (100 + n))


class ConsoleDemo:
    """console_demo: a scripted screen, then typed keys echoed until q."""

    name = "console_demo"
    asks_key_protocol = False  # it reads bytes, not keys: nothing is asked
    quit_key = "q"
    quit_keeps_entry = True
    entry_keys = "12"
    break_key = "a"
    piped = ("ab", b"ab")

    @staticmethod
    def binary():
        return DEMO

    def command(self, directory):
        return "%s %s" % (shlex.quote(DEMO), shlex.quote(os.path.join(directory, "screen")))

    @staticmethod
    def row(directory, number):
        """Row number of the in-memory screen as the demo last saved it."""
        text = th.read_file(os.path.join(directory, "screen"))
        rows = (text or "").split("\n")
        return rows[number - 1] if len(rows) >= number else None

    def wait_drawn(self, session, directory):
        session.wait_until(lambda: th.read_file(os.path.join(directory, "screen")),
                           "the demo's first screen")

    def wait_typed_row(self, session, directory, text):
        session.wait_until(lambda: self.row(directory, 22) == text, "row 22 = %r" % text)

    def wait_entry_drawn(self, session, directory):
        self.wait_typed_row(session, directory, "      12")

    def wait_repaint(self, session, directory):
        session.expect("\x1b[1;25r", what="the full repaint")

    def finish_resumed(self, session, directory):
        session.send("3")
        self.wait_typed_row(session, directory, "      123")

    def probe(self, session, directory):
        session.send("7")
        self.wait_typed_row(session, directory, "      7")

    def probe_again(self, session, directory, n):
        session.send("7")
        self.wait_typed_row(session, directory, "      " + "7" * (n + 1))


PROFILES = (Zorvik(), ConsoleDemo())


# --- Ways out ----------------------------------------------------------------


def key(name):
    return lambda test, session, pid: session.send(name)


def kill(signo):
    return lambda test, session, pid: os.kill(pid, signo)


def then_break_key(action):
    """The break ends the program at its next screen write: once the handler
    has run, a key that writes."""
    def act(test, session, pid):
        asleep = th.wait_asleep(pid, pump=session.pump)
        action(test, session, pid)
        th.wait_signal_taken(pid, signal.SIGINT, asleep, pump=session.pump)
        session.send(test.profile.break_key)
    return act


# (name, action, exit code); the quit key is the binary's own.
WAYS_OUT = [
    ("quit key", lambda test, session, pid: session.send(test.profile.quit_key), 0),
    ("Ctrl-C", then_break_key(key("\x03")), 255),
    ("kill -INT", then_break_key(kill(signal.SIGINT)), 255),
    *((th.signal_name(s), kill(s), 128 + s) for s in ENDING_SIGNALS),
    ("Ctrl-\\", key("\x1c"), 128 + signal.SIGQUIT),
]


class WaysOut:
    """Every way out against one binary (self.profile)."""

    profile = None

    def start(self, stdin=None, stdout=None):
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        run = self.profile.command(directory)
        if stdin is not None:
            run = "printf %s | %s" % (shlex.quote(stdin), run)
        if stdout is not None:
            run += " > " + shlex.quote(record.path(stdout))
        session = th.PtySession.start(self, ["sh", "-c", record.script(run)], env=ENV,
                                      name="%s in the recording wrapper" % self.profile.name)
        return session, record, directory

    def ready(self, session, directory, drawn):
        """Waits until the binary has taken the terminal over; its pid."""
        if drawn:
            self.profile.wait_drawn(session, directory)
        pid = th.find_process(session.pid, self.profile.binary(), pump=session.pump)
        if not drawn:
            session.wait_until(lambda: not session.raw_mode_differences(drawn=False), "raw mode")
        th.wait_catching(pid, HANDLED, pump=session.pump)
        return pid

    def test_every_way_out(self):
        for where, typed in (("right after start", ""), ("in a number", self.profile.entry_keys)):
            for stdout in (None, "screen.txt"):
                for name, action, want_rc in WAYS_OUT:
                    with self.subTest(way=name, where=where, stdout=stdout or "terminal"):
                        self.one_way_out(name, action, want_rc, typed, stdout)

    def one_way_out(self, name, action, want_rc, typed, stdout):
        session, record, directory = self.start(stdout=stdout)
        drawn = stdout is None
        pid = self.ready(session, directory, drawn)
        if typed:
            read_before = th.bytes_read(pid)
            session.send(typed)
            th.wait_input_taken(pid, read_before, len(typed), pump=session.pump)
            if drawn:
                self.profile.wait_entry_drawn(session, directory)
        action(self, session, pid)
        th.wait_gone(pid, pump=session.pump,
                     what="%s to end after the way out %r" % (self.profile.name, name))
        self.assertEqual(record.finish(self, session), want_rc)
        if drawn:
            # The scrolling region reset and the cursor shown on the way
            # out, and nothing after that.
            output = bytes(session.output)
            self.assertIn(b"\x1b[r", output)
            self.assertIn(b"\x1b[?25h", output)
            self.assertNotIn(b"\x1b", output.rsplit(b"\x1b[?25h", 1)[1], output[-40:])
            if want_rc == 255:
                self.assertIn(b"^C", output)
        else:
            text = th.read_file(record.path(stdout))
            self.assertIsNotNone(text, "no final screen written")
            self.assertTrue(text.startswith(TITLE + "\n"), text[:200])
            self.assertNotIn("\x1b", text)
            if typed and (self.profile.quit_keeps_entry or name != "quit key"):
                self.assertIn("      12", text)

    def test_end_of_piped_input(self):
        keys, shown = self.profile.piped
        session, record, _ = self.start(stdin=keys)
        self.assertEqual(record.finish(self, session), 0)
        self.assertIn(shown, bytes(session.output), "the piped keys acted on the terminal")

    def test_output_pipe_closed_early(self):
        # Keys from the terminal, the screen into a pipe whose reader has
        # gone: writing the final text raises SIGPIPE once the terminal is
        # given back, and the binary ends by it.
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        run = "{ %s; echo $? > %s; } | true" % (self.profile.command(directory),
                                                 shlex.quote(record.path("status")))
        session = th.PtySession.start(self, ["sh", "-c", record.script(run)], env=ENV,
                                      name="%s into a closed pipe" % self.profile.name)
        pid = self.ready(session, directory, drawn=False)
        session.send(self.profile.quit_key)
        th.wait_gone(pid, pump=session.pump)
        self.assertEqual(record.finish(self, session), 0, "the status of the pipeline's reader")
        self.assertEqual(th.read_file(record.path("status")), "%d\n" % (128 + signal.SIGPIPE))


# --- Job control -------------------------------------------------------------


class JobControl:
    """Ctrl-Z, fg, bg and kill in an interactive bash, against self.profile."""

    profile = None

    def setUp(self):
        self.dir = th.temporary_directory(self)
        # No history file: bash would write one into the home directory.
        self.open_shell(["bash", "--norc", "--noprofile", "-i"], HISTFILE="")

    def open_shell(self, argv, **env):
        if not shutil.which(argv[0]):
            self.skipTest("%s is not installed" % argv[0])
        self.shell = th.PtySession.start(self, argv, env=dict(ENV, PS1="$ ", **env))
        self.shell.expect("$ ", what="the shell's prompt")
        self.command("stty -g > %s/before" % shlex.quote(self.dir))

    def command(self, line):
        self.shell.sendline(line)
        self.shell.expect("$ ", what="the prompt after %r" % line)

    def saved(self, name):
        return th.read_file(os.path.join(self.dir, name))

    def start_typed(self):
        """Starts the binary from the shell and types the start of a number."""
        self.shell.sendline(self.profile.command(self.dir))
        self.profile.wait_drawn(self.shell, self.dir)
        pid = self.program_pid()
        th.wait_catching(pid, HANDLED, pump=self.shell.pump)
        self.shell.send(self.profile.entry_keys)
        self.profile.wait_entry_drawn(self.shell, self.dir)
        return pid

    def program_pid(self):
        # The shell's descendant: other tests may run the same binary meanwhile.
        return th.find_process(self.shell.pid, self.profile.binary(), pump=self.shell.pump)

    def assert_raw(self):
        self.assertEqual(self.shell.raw_mode_differences(), [], "raw mode")

    def start_and_stop(self):
        pid = self.start_typed()
        self.assert_raw()
        self.shell.send("\x1a")
        self.shell.expect("Stopped")
        self.shell.expect("$ ")
        self.command("stty -g > %s/during" % self.dir)
        self.assertEqual(self.saved("before"), self.saved("during"), "settings while stopped")
        return pid

    def fg_and_finish(self, check_settings=True):
        """Brings the job back, finishes the typed number and leaves."""
        self.shell.sendline("fg")
        self.profile.wait_repaint(self.shell, self.dir)
        self.shell.wait_until(lambda: not self.shell.raw_mode_differences(), "raw mode after fg")
        self.profile.finish_resumed(self.shell, self.dir)
        self.shell.send(self.profile.quit_key)
        self.shell.expect("$ ")
        if check_settings:
            self.command("echo rc=$?; stty -g > %s/after" % self.dir)
        else:
            self.command("echo rc=$?")
        self.assertIn(b"rc=0", self.shell.before)
        if check_settings:
            self.assertEqual(self.saved("before"), self.saved("after"))

    def assert_ended_by_sigterm(self, pid, said):
        """The job ended by SIGTERM: its status while the shell has not reaped
        it yet, or else the shell's report, at the prompt after the kill or
        at the next one."""
        status = th.end_status(pid, pump=self.shell.pump)
        if status is not None:
            self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM,
                            "wait status %#x" % status)
        else:
            self.command("jobs")
            self.assertIn(b"Terminated", said + self.shell.before)

    def stop_from_elsewhere_then_bg(self, pid):
        """SIGSTOP from outside the shell, then bg: the job waits stopped."""
        os.kill(pid, signal.SIGSTOP)
        self.shell.expect("Stopped")
        self.shell.expect("$ ")
        self.command("bg")
        th.wait_stopped(pid, pump=self.shell.pump)

    def test_ctrl_z_and_fg(self):
        self.start_and_stop()
        self.fg_and_finish()

    def test_keys_typed_with_ctrl_z_are_dropped(self):
        # Keys that come together with Ctrl-Z, before the program has read
        # them, belong to neither: they are not left waiting for whoever
        # reads the terminal while the job is stopped (a shell with job
        # control that reads nothing meanwhile, so that what waits can be
        # counted), and they do not come back after fg.
        session = th.PtySession.start(
            self, ["bash", "-c", "set -m; %s; sleep 0.5; fg" % self.profile.command(self.dir)],
            env=ENV, name="%s as a job" % self.profile.name)
        self.profile.wait_drawn(session, self.dir)
        pid = th.find_process(session.pid, self.profile.binary(), pump=session.pump)
        th.wait_catching(pid, HANDLED, pump=session.pump)
        session.send(self.profile.entry_keys)
        self.profile.wait_entry_drawn(session, self.dir)
        th.wait_asleep(pid, pump=session.pump)
        session.send("45\x1a67")
        th.wait_stopped(pid, pump=session.pump)
        self.assertEqual(th.input_waiting(session.tty), 0, "keys left for the shell")
        self.profile.wait_repaint(session, self.dir)
        self.profile.finish_resumed(session, self.dir)
        session.send(self.profile.quit_key)
        session.expect_eof()
        self.assertEqual(session.wait_exit(), 0)

    def test_ctrl_z_restores_the_terminal_itself(self):
        # bash puts its own settings back when a job stops, whatever the job
        # left; dash does not, so there the settings while stopped are the
        # ones the binary restored.
        self.open_shell(["dash", "-i"], ENV="")
        self.start_typed()
        self.assert_raw()
        self.shell.send("\x1a")
        self.shell.expect("Stopped")
        self.shell.expect("$ ")
        self.assertEqual(self.shell.stty(), self.saved("before"), "settings while stopped")
        self.fg_and_finish()

    def test_bg_then_fg(self):
        # Continued in the background, it waits there, stopped, and takes the
        # terminal back (raw mode, a repaint) only when brought to the front.
        pid = self.start_and_stop()
        self.command("bg")
        th.wait_stopped(pid, pump=self.shell.pump)
        self.command("stty -g > %s/during" % self.dir)
        self.assertEqual(self.saved("before"), self.saved("during"), "settings while in bg")
        self.fg_and_finish()

    def test_stopped_from_elsewhere_then_bg_and_fg(self):
        pid = self.start_typed()
        self.stop_from_elsewhere_then_bg(pid)
        self.fg_and_finish(check_settings=False)

    def test_stopped_from_elsewhere_then_bg_and_killed(self):
        # Stopped from outside, nothing was given back; ended from the
        # background it must neither write nor change settings (that would
        # stop it again) but end.
        pid = self.start_typed()
        self.stop_from_elsewhere_then_bg(pid)
        self.command("kill %1")
        self.assert_ended_by_sigterm(pid, self.shell.before)

    def test_cannot_wait_for_the_foreground(self):
        # With SIGTTOU ignored the binary cannot wait to be brought to the
        # front: it refuses with a message and leaves the terminal alone.
        self.command("(trap '' TTOU; exec %s) 2> %s/err & wait $!; echo rc=$?; stty -g > %s/after"
                     % (self.profile.command(self.dir), self.dir, self.dir))
        self.assertIn(b"rc=1", self.shell.before)
        self.assertIn("background", self.saved("err"))
        self.assertNotIn(b"ZORVIK", self.shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))

    def test_hang_up_ignored_at_start_stays_ignored(self):
        # As under nohup: a hang-up the binary was started with ignored does
        # not end it.
        self.shell.sendline("(trap '' HUP; exec %s)" % self.profile.command(self.dir))
        self.profile.wait_drawn(self.shell, self.dir)
        pid = self.program_pid()
        th.wait_catching(pid, (signal.SIGTERM,), pump=self.shell.pump)
        os.kill(pid, signal.SIGHUP)
        self.profile.probe(self.shell, self.dir)
        self.shell.send(self.profile.quit_key)
        self.shell.expect("$ ")
        self.command("echo rc=$?")
        self.assertIn(b"rc=0", self.shell.before)

    def test_started_in_background_and_killed(self):
        # Started with &, it waits stopped without touching the terminal, and
        # `kill %1` (SIGTERM, then SIGCONT) ends it there.
        self.command("%s &" % self.profile.command(self.dir))
        pid = self.program_pid()
        th.wait_stopped(pid, pump=self.shell.pump)
        self.command("kill %1")
        self.assert_ended_by_sigterm(pid, self.shell.before)
        # The terminal as it was.
        self.command("stty -g > %s/after" % self.dir)
        self.assertEqual(self.saved("before"), self.saved("after"))

    # Continued in the background by the kill, the binary must not take the
    # terminal back (that would stop it again with SIGTTOU) but end at once.
    def test_terminated_while_stopped(self):
        self.start_and_stop()
        self.command("kill -TERM %%1; kill -CONT %%1; wait %%1; echo rc=$?; stty -g > %s/after"
                     % self.dir)
        self.assertIn(b"rc=%d" % (128 + signal.SIGTERM), self.shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))


    # An fg that lands after the binary found itself in the background and
    # before it stopped to wait must bring it back at once, not leave it
    # stopped for a second fg. The shim (tests/slow_foreground_check.cpp,
    # named by ZORVIK_TEST_SHIM) holds the binary for a second after each
    # answer "in the background"; the test brings the job back then. The
    # shell is dash, whose fg hands the terminal over and then sends SIGCONT,
    # which cancels a stop the binary has made pending. bash and zsh send no
    # SIGCONT to a job they believe running: a program that stops after such
    # an fg stays stopped until the next one, as any program does that the
    # terminal itself stops at a change of settings from the background.
    def held_command(self):
        shim = os.environ.get("ZORVIK_TEST_SHIM")
        if not shim:
            self.skipTest("no shim to hold the binary after its foreground check")
        self.open_shell(["dash", "-i"], ENV="")
        self.mark = os.path.join(self.dir, "asked")
        # ASan insists on coming first among the libraries; the shim asks
        # nothing of it.
        return ("ZORVIK_TEST_BACKGROUND_MARK=%s LD_PRELOAD=%s ASAN_OPTIONS=verify_asan_link_order=0 %s"
                % (shlex.quote(self.mark), shlex.quote(shim), self.profile.command(self.dir)))

    def fg_once_asked(self, wait_shown):
        self.shell.wait_until(lambda: os.path.exists(self.mark),
                              "the binary to ask from the background")
        self.shell.sendline("fg")
        wait_shown(self.shell, self.dir)
        self.assertNotIn(b"Stopped", self.shell.before, "a second fg was needed")
        self.shell.wait_until(lambda: not self.shell.raw_mode_differences(), "raw mode after fg")

    def finish_held(self):
        self.profile.finish_resumed(self.shell, self.dir)
        self.shell.send(self.profile.quit_key)
        self.shell.expect("$ ")
        self.command("echo rc=$?; stty -g > %s/after" % self.dir)
        self.assertIn(b"rc=0", self.shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))

    def test_fg_right_after_the_check_when_started_in_background(self):
        self.command(self.held_command() + " &")
        self.fg_once_asked(self.profile.wait_drawn)
        self.shell.send(self.profile.entry_keys)
        self.profile.wait_entry_drawn(self.shell, self.dir)
        self.finish_held()

    def test_fg_right_after_the_check_when_continued_in_background(self):
        line = self.held_command()
        self.shell.sendline(line)
        self.profile.wait_drawn(self.shell, self.dir)
        pid = self.program_pid()
        th.wait_catching(pid, HANDLED, pump=self.shell.pump)
        self.shell.send(self.profile.entry_keys)
        self.profile.wait_entry_drawn(self.shell, self.dir)
        self.assertFalse(os.path.exists(self.mark), "asked in the foreground")
        self.shell.send("\x1a")
        self.shell.expect("Stopped")
        self.shell.expect("$ ")
        self.command("bg")
        self.fg_once_asked(self.profile.wait_repaint)
        self.finish_held()


# --- Every signal -------------------------------------------------------------


class EverySignal:
    """Each signal of EVERY_ENDING_SIGNAL, once, against self.profile, in a
    terminal that speaks the kitty keyboard protocol: the binary ends by the
    signal itself, the settings are as before, and the protocol, pushed, is
    popped before the display's way out (for zorvik; the demo asks nothing).
    The binary is the terminal's session leader, so its own end status is
    seen; the settings after it are read from the terminal it left."""

    profile = None

    def start(self, script_prefix=""):
        directory = th.temporary_directory(self)
        before = os.path.join(directory, "before")
        script = "ulimit -c 0; stty -g > %s; %sexec %s" % (
            shlex.quote(before), script_prefix, self.profile.command(directory))
        session = th.AnsweringTerminal.start(self, ["sh", "-c", script],
                                             answer=th.ANSWER_WITH_PROTOCOL, env=ENV,
                                             name=self.profile.name)
        self.profile.wait_drawn(session, directory)
        pid = th.find_process(session.pid, self.profile.binary(), pump=session.pump)
        self.assertEqual(pid, session.pid)
        if self.profile.asks_key_protocol:
            session.wait_until(lambda: th.PUSH in session.output, "the push")
        return session, directory, before

    def expected_protocol(self, popped=True):
        if not self.profile.asks_key_protocol:
            return []
        query = [b"\x1b[?u", b"\x1b[c"]
        return query + [th.PUSH] + query + ([th.POP] if popped else [])

    def test_each_ending_signal(self):
        for signo in EVERY_ENDING_SIGNAL:
            with self.subTest(signal=th.signal_name(signo)):
                session, _, before = self.start()
                th.wait_catching(session.pid, (signo,), pump=session.pump)
                os.kill(session.pid, signo)
                self.assertEqual(session.wait_exit(), -signo, "ended by the signal")
                session.expect_eof()
                self.assertEqual(session.stty(), th.read_file(before), "terminal settings")
                self.assertEqual(session.protocol(), self.expected_protocol())
                output = bytes(session.output)
                # The display's way out last: scrolling region, cursor shown.
                leave = output.rfind(b"\x1b[r")
                self.assertGreaterEqual(leave, 0, output[-80:])
                self.assertTrue(output.endswith(b"\x1b[?25h"), output[-80:])
                if self.profile.asks_key_protocol:
                    self.assertLess(output.rfind(th.POP), leave, "popped before the way out")

    def test_signals_that_leave_it_working(self):
        # Signals whose default is to be ignored, and ending signals the
        # binary was started with ignored (as under nohup): none ends it,
        # none changes the key protocol.
        ignored = (signal.SIGUSR1, signal.SIGALRM, signal.SIGPIPE, signal.SIGRTMIN)
        trap = "trap '' %s; " % " ".join(str(s) for s in ignored)
        session, directory, before = self.start(trap)
        th.wait_catching(session.pid, (signal.SIGTERM,), pump=session.pump)
        for n, signo in enumerate(HARMLESS_SIGNALS + ignored):
            with self.subTest(signal=th.signal_name(signo)):
                os.kill(session.pid, signo)
                self.profile.probe_again(session, directory, n)
        session.send(self.profile.quit_key)
        self.assertEqual(session.wait_exit(), 0)
        # The pop may still be in the terminal when the binary has ended.
        session.expect_eof()
        self.assertEqual(session.stty(), th.read_file(before), "terminal settings")
        self.assertEqual(session.protocol(), self.expected_protocol())


# One test class per suite and binary: WaysOutZorvik, JobControlConsoleDemo, ...
for _profile in PROFILES:
    _suffix = "".join(part.capitalize() for part in _profile.name.split("_"))
    for _suite in (WaysOut, JobControl, EverySignal):
        _name = _suite.__name__ + _suffix
        globals()[_name] = type(_name, (_suite, unittest.TestCase), {"profile": _profile})


if __name__ == "__main__":
    th.main("ZORVIK", "DEMO")
