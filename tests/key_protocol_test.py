#!/usr/bin/env python3
"""The kitty keyboard protocol, with the real zorvik in pseudo-terminals that
answer its queries as terminals do (termharness.AnsweringTerminal): as kitty
and foot (the protocol's flags in force, then the device attributes, to
every query; every flag pushed taken), as a terminal that takes only
"disambiguate escape codes", as one that answers the first query only, the
device attributes alone (a terminal without the protocol), or nothing.

- Every way out of signals_test.WAYS_OUT, and where the protocol is on
  Ctrl-C and Ctrl-\\ in its forms, with standard output in a file, so that what the
  terminal receives is only what the program writes to the terminal its
  keys come from: the query; where the terminal answered with the flags,
  the push of the fullest report (CSI > 31 u), the query again, and one
  pop; the query alone where it did not. Settings and exit codes as always.
- The keys in the full report's forms, read through `zorvik --keys`: as the
  PC's pairs where the terminal took the flags pushed (and where it did not
  answer the query after the push), as with flags 1 where it took only
  those.
- The protocol's forms of Ctrl-C, Ctrl-Z and Ctrl-\\ from a terminal it is
  not on in: keys, no signal.
- The keys in the protocol's forms: keypad Delete erases in a number,
  Escape and the keypad cursor keys are ignored; Ctrl-Z suspends, popping
  first, and fg pushes again.
- With standard output on the same terminal, the display's bytes are the
  same as without the protocol: the protocol's bytes only come between them.
- An answer still on its way when the program ends, or stops, is read by
  the program, not left for the shell.
- Stopped from elsewhere (SIGSTOP): popped once continued in the
  background, and also when ended there (`kill %1` while stopped).
- Nothing is asked when standard input is not a terminal or the terminal is
  too small; standard input open for reading only is answered through
  /dev/tty.

Usage: key_protocol_test.py PATH_TO_ZORVIK [unittest arguments]
"""
import os
import re
import shlex
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import signals_test as ways  # noqa: E402  pylint: disable=wrong-import-position
import termharness as th  # noqa: E402  pylint: disable=wrong-import-position

ZORVIK = None
ENV = dict(os.environ, TERM="xterm-kitty")

QUERY = [b"\x1b[?u", b"\x1b[c"]
PUSH = th.PUSH
POP = th.POP
# What a terminal with the protocol receives once the program has it on:
# the query, the push, and the query again.
PUSHED = QUERY + [PUSH] + QUERY

# Keys as kitty sends them under "disambiguate escape codes".
KITTY_CTRL_C = "\x1b[99;5u"
KITTY_CTRL_Z = "\x1b[122;5u"
KITTY_CTRL_BACKSLASH = "\x1b[92;5u"
KITTY_ESCAPE = "\x1b[27u"
KITTY_KEYPAD_DELETE = "\x1b[57426u"
KITTY_KEYPAD_LEFT = "\x1b[57417u"
# And as it sends them with every key as an escape code and the text.
KITTY_ENTER = "\x1b[13u"
KITTY_KEYPAD_7_NUM_LOCK = "\x1b[57406;129;55u"
KITTY_KEYPAD_PLUS = "\x1b[57413;;43u"


def KITTY_TEXT(c):  # pylint: disable=invalid-name
    """A letter or digit key pressed alone, with its text."""
    return "\x1b[%d;;%du" % (ord(c), ord(c))


# Keys in the full report's forms (as kitty sends them with the flags the
# program pushes), each with the pair it must read as where the terminal
# took those flags, and where it took "disambiguate escape codes" alone:
# then the code the sequence carries is read with its Shift, Ctrl and Alt,
# as before, and its text, lock bits and place mean nothing (None: no
# keystroke).
FULL_REPORT_KEYS = [
    ("a", "\x1b[97;;97u", (0x61, 0x1E), (0x61, 0x1E)),
    ("#, Shift with 3", "\x1b[57441u\x1b[51:35;2;35u", (0x23, 0x04), (0x33, 0x04)),
    ("a with Caps Lock", "\x1b[97;65;65u", (0x41, 0x1E), (0x61, 0x1E)),
    ("Keypad 7 with Num Lock", "\x1b[57360u\x1b[57406;129;55u", (0x37, 0x47), (0x37, 0x47)),
    ("Keypad + with Num Lock", "\x1b[57413;129;43u", (0x2B, 0x4E), (0x2B, 0x4E)),
    ("Keypad minus", "\x1b[57412;;45u", (0x2D, 0x4A), (0x2D, 0x4A)),
    ("Shift-Keypad Home with Num Lock", "\x1b[57441;129u\x1b[57423;130u", (0x00, 0x47),
     (0x00, 0x47)),
    ("the 2 key of a French keyboard", "\x1b[233::50;;233u", (0x82, 0x03), None),
    ("Ctrl-minus", "\x1b[57442u\x1b[45;5u", (0x1F, 0x0C), (0x2D, 0x0C)),
    ("Enter", "\x1b[13u", (0x0D, 0x1C), (0x0D, 0x1C)),
    ("Shift-Tab", "\x1b[57441u\x1b[9;2u", (0x00, 0x0F), (0x00, 0x0F)),
]
INSPECTOR_PAIR = re.compile(r"\b([0-9A-F]{2})/([0-9A-F]{2})\b")

# The ways out the protocol adds to those of signals_test, on a terminal
# the program turned it on in.
PROTOCOL_WAYS_OUT = [
    ("kitty Ctrl-C", ways.then_break_key(ways.key(KITTY_CTRL_C)), 255),
    ("kitty Ctrl-\\", ways.key(KITTY_CTRL_BACKSLASH), 128 + signal.SIGQUIT),
]

# Each kind of terminal: its answer, what the program then writes to it,
# and its ways out.
TERMINALS = [
    ("kitty", th.KITTY, PUSHED + [POP], ways.WAYS_OUT + PROTOCOL_WAYS_OUT),
    ("no protocol", th.ANSWER_WITHOUT_PROTOCOL, QUERY, ways.WAYS_OUT),
    ("no answer", None, QUERY, ways.WAYS_OUT),
]


def setUpModule():  # pylint: disable=invalid-name
    ways.ZORVIK = ZORVIK


def speaks_protocol(answer):
    return isinstance(answer, th.ProtocolAnswers) or answer == th.ANSWER_WITH_PROTOCOL


class KeyProtocol(unittest.TestCase):
    profile = ways.Zorvik()

    def start(self, answer, stdout="out", run=None, delay=0.0, rows=25, columns=80):
        """zorvik in the recording wrapper under a terminal answering `answer`."""
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        if run is None:
            run = shlex.quote(ZORVIK)
            if stdout is not None:
                run += " > " + shlex.quote(record.path(stdout))
        session = th.AnsweringTerminal.start(self, ["sh", "-c", record.script(run)],
                                             answer=answer, delay=delay, rows=rows,
                                             columns=columns, env=ENV, name="zorvik")
        session.drawn = stdout is None
        return session, record

    def ready(self, session, answer):
        """Waits until zorvik has the terminal (and, where it can, the protocol on)."""
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        session.wait_until(lambda: not session.raw_mode_differences(session.drawn), "raw mode")
        th.wait_catching(pid, ways.HANDLED, pump=session.pump)
        session.wait_until(lambda: session.queries >= 1, "the query")
        if speaks_protocol(answer):
            th.wait_pushed(session, answer)
        elif answer is not None:
            session.wait_until(lambda: session.answered == 1, "the answer sent")
        # The query goes out before the dialogue has put its title on the
        # screen; once the program sleeps it waits for a key, title shown
        # (a fault, taken at once, must find it there).
        th.wait_asleep(pid, pump=session.pump)
        return pid

    def test_every_way_out(self):
        for terminal, answer, written, ways_out in TERMINALS:
            for name, action, want_rc in ways_out:
                with self.subTest(terminal=terminal, way=name):
                    session, record = self.start(answer)
                    pid = self.ready(session, answer)
                    action(self, session, pid)
                    th.wait_gone(pid, pump=session.pump)
                    self.assertEqual(record.finish(self, session), want_rc)
                    self.assertEqual(session.protocol(), written)
                    text = th.read_file(record.path("out"))
                    self.assertTrue(text.startswith(ways.TITLE + "\n"), text[:200])
                    if want_rc == 255:
                        self.assertIn("^C", text)

    def test_keys_in_the_protocol_forms(self):
        # Every key as kitty reports it with the flags pushed: the letters,
        # the digits and Enter too. Keypad Delete erases; Escape and the
        # keypad's Left are ignored in a number; the keypad's digits with
        # Num Lock on and its + are what they are labelled.
        session, record = self.start(th.KITTY)
        pid = self.ready(session, th.KITTY)
        for keys in (KITTY_TEXT("h") + KITTY_TEXT("u") + KITTY_TEXT("1") + KITTY_TEXT("2"),
                     KITTY_KEYPAD_DELETE, KITTY_TEXT("3"), KITTY_ESCAPE, KITTY_KEYPAD_LEFT,
                     KITTY_KEYPAD_7_NUM_LOCK, KITTY_ENTER, KITTY_KEYPAD_PLUS, KITTY_ENTER,
                     KITTY_TEXT("x")):
            read_before = th.bytes_read(pid)
            session.send(keys)
            if keys != KITTY_TEXT("x"):
                th.wait_input_taken(pid, read_before, len(keys), pump=session.pump)
        self.assertEqual(record.finish(self, session), 0)
        self.assertEqual(th.read_file(record.path("out")), th.piped_screen(ZORVIK, "hu137\r+\rx"))
        self.assertEqual(session.protocol(), PUSHED + [POP])

    def test_the_full_report_by_the_flags_the_terminal_took(self):
        # The keys are read by the flags the answer to the query after the
        # push gives: the PC's pairs where the terminal took those pushed, as
        # with flags 1 where it took only those; without that answer, by the
        # flags pushed.
        for terminal, answer, full in (("kitty", th.KITTY, True),
                                       ("disambiguate only", th.DISAMBIGUATE_ONLY, False),
                                       ("first query only", th.FIRST_QUERY_ONLY, True)):
            with self.subTest(terminal=terminal):
                out = os.path.join(th.temporary_directory(self), "keys")
                session, record = self.start(
                    answer, run="%s --keys > %s" % (shlex.quote(ZORVIK), shlex.quote(out)))
                pid = self.ready(session, answer)
                for _, keys, _, _ in FULL_REPORT_KEYS:
                    read_before = th.bytes_read(pid)
                    session.send(keys)
                    th.wait_input_taken(pid, read_before, len(keys), pump=session.pump)
                session.send(KITTY_CTRL_C)
                th.wait_gone(pid, pump=session.pump)
                self.assertEqual(record.finish(self, session), 0)
                self.assertEqual(session.protocol(), PUSHED + [POP])
                got = [(int(m.group(1), 16), int(m.group(2), 16))
                       for m in map(INSPECTOR_PAIR.search, th.read_file(out).split("\n")) if m]
                want = [pair for _, _, pair_full, pair_1 in FULL_REPORT_KEYS
                        for pair in [pair_full if full else pair_1] if pair is not None]
                self.assertEqual(got[:-1], want, "\n".join(
                    "%s: %s" % (name, (pair_full if full else pair_1))
                    for name, _, pair_full, pair_1 in FULL_REPORT_KEYS))
                self.assertEqual(got[-1], (0, 0), "the break ends it")

    def test_protocol_forms_are_keys_where_the_protocol_is_off(self):
        # A terminal that did not say it speaks the protocol never had it
        # turned on: Ctrl-C, Ctrl-Z and Ctrl-\ in the protocol's forms from
        # there are the plain keys, which the number entry ignores.
        for terminal, answer in (("no protocol", th.ANSWER_WITHOUT_PROTOCOL),
                                 ("no answer", None)):
            with self.subTest(terminal=terminal):
                session, record = self.start(answer)
                pid = self.ready(session, answer)
                for keys in ("hu1", KITTY_CTRL_C, "2", KITTY_CTRL_Z, KITTY_CTRL_BACKSLASH,
                             "\x1b[27;5;99~", "3\r"):
                    read_before = th.bytes_read(pid)
                    session.send(keys)
                    th.wait_input_taken(pid, read_before, len(keys), pump=session.pump)
                self.assertEqual(th.process_state(pid), "S", "still running, not stopped")
                session.send("x")
                self.assertEqual(record.finish(self, session), 0)
                self.assertEqual(th.read_file(record.path("out")),
                                 th.piped_screen(ZORVIK, "hu123\rx"))
                self.assertEqual(session.protocol(), QUERY)

    def test_unasked_flags_push_nothing(self):
        # Flags that come when no answer is due (after the device attributes
        # that end the answer, or any time later) say nothing: only the
        # answer to the program's own question turns the protocol on.
        session, record = self.start(th.ANSWER_WITHOUT_PROTOCOL)
        pid = self.ready(session, th.ANSWER_WITHOUT_PROTOCOL)
        for keys in ("\x1b[?0u", "hu1", "\x1b[?1u", "2\r"):
            read_before = th.bytes_read(pid)
            session.send(keys)
            th.wait_input_taken(pid, read_before, len(keys), pump=session.pump)
        session.send("x")
        self.assertEqual(record.finish(self, session), 0)
        self.assertEqual(session.protocol(), QUERY)
        self.assertEqual(th.read_file(record.path("out")), th.piped_screen(ZORVIK, "hu12\rx"))

    def test_an_answer_split_by_a_pause(self):
        # The answer's pieces come further apart than the Escape wait: the
        # beginning of a reply waits for its rest while the answer is due,
        # so none of it is read as keys (its u would choose a base).
        session, record = self.start(None)
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        th.wait_catching(pid, ways.HANDLED, pump=session.pump)
        session.wait_until(lambda: session.queries == 1, "the query")
        session.send("\x1b[?")
        pause_end = time.monotonic() + 0.07  # well past the 40 ms Escape wait
        while time.monotonic() < pause_end:
            session.pump(pause_end - time.monotonic())
        session.send("0u\x1b[?62;c")
        session.wait_until(lambda: PUSH in session.output, "the push")
        for keys in ("hu1", "2\r"):
            read_before = th.bytes_read(pid)
            session.send(keys)
            th.wait_input_taken(pid, read_before, len(keys), pump=session.pump)
        session.send("x")
        self.assertEqual(record.finish(self, session), 0)
        self.assertEqual(th.read_file(record.path("out")), th.piped_screen(ZORVIK, "hu12\rx"))
        self.assertEqual(session.protocol(), PUSHED + [POP])

    def typed_session(self, answer):
        """A session on the terminal itself; everything the terminal received."""
        session, record = self.start(answer, stdout=None)
        session.expect("<X>=exit", what="the first question")
        self.ready(session, answer)
        for keys, shown in (("h", "hexadecimal"), ("u", "unsigned dec"), ("1", "1"),
                            ("2", "2"), ("\x7f", "\b"), ("3", "3"), ("\r", "19 U")):
            session.send(keys)
            session.expect(shown)
        session.send("x")
        self.assertEqual(record.finish(self, session), 0)
        return bytes(session.output)

    def test_display_bytes_unchanged_by_the_protocol(self):
        # The protocol's bytes come between the display's, never inside
        # them, and change nothing else: take them out and the two sessions
        # drew the very same bytes.
        with_protocol = self.typed_session(th.KITTY)
        without = self.typed_session(th.ANSWER_WITHOUT_PROTOCOL)
        self.assertEqual(th.key_protocol_bytes(with_protocol), PUSHED + [POP])
        self.assertEqual(th.key_protocol_bytes(without), QUERY)
        strip = th.KEY_PROTOCOL_SEQUENCE.sub
        self.assertEqual(strip(b"", with_protocol), strip(b"", without))
        # Popped before the display leaves: the cursor shown comes last.
        self.assertLess(with_protocol.rindex(POP), with_protocol.rindex(b"\x1b[r"))
        self.assertTrue(with_protocol.endswith(b"\x1b[?25h"), with_protocol[-60:])

    def test_answer_on_its_way_at_the_end(self):
        # The answer comes 0.1 s after the query, the program is told to end
        # before that: it reads the answer itself (no push then, as it is
        # leaving), and the shell after it finds no input waiting.
        directory = th.temporary_directory(self)
        d = shlex.quote(directory)
        script = ("stty -g > {d}/before; {z} > {d}/out; rc=$?; stty -g > {d}/after; "
                  "stty -icanon min 0 time 3; head -c 64 > {d}/leftover; echo $rc > {d}/rc"
                  ).format(d=d, z=shlex.quote(ZORVIK))
        for name, end, want_rc in (("X", lambda session, pid: session.send("x"), 0),
                                   ("SIGTERM", lambda session, pid: os.kill(pid, signal.SIGTERM),
                                    128 + signal.SIGTERM)):
            with self.subTest(way=name):
                for stale in ("rc", "leftover"):
                    if os.path.exists(os.path.join(directory, stale)):
                        os.remove(os.path.join(directory, stale))
                session = th.AnsweringTerminal.start(
                    self, ["sh", "-c", script], answer=th.ANSWER_WITH_PROTOCOL, delay=0.1,
                    env=ENV, name="zorvik")
                pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
                session.wait_until(lambda: session.queries == 1, "the query")
                self.assertEqual(session.answered, 0)
                end(session, pid)
                record = th.Record(directory)
                self.assertEqual(record.finish(self, session), want_rc)
                self.assertEqual(session.answered, 1)
                self.assertEqual(th.read_file(os.path.join(directory, "leftover")), "")
                self.assertEqual(session.protocol(), QUERY)

    def test_ctrl_z_and_fg(self):
        # Suspended by kitty's Ctrl-Z: popped before the shell has the
        # terminal, the cursor below the screen, pushed again after fg.
        shell = self.bash(th.KITTY)
        shell.sendline(shlex.quote(ZORVIK))
        shell.expect("<X>=exit")
        th.wait_pushed(shell, th.KITTY)
        shell.send("hu12")
        shell.expect("12")
        shell.send(KITTY_CTRL_Z)
        shell.expect("Stopped")
        shell.expect("$ ")
        self.assertEqual(shell.protocol(), PUSHED + [POP])
        suspended = bytes(shell.output[shell.output.rindex(POP):])
        self.assertTrue(suspended.startswith(POP + b"\x1b[r"), suspended[:40])
        shell.sendline("stty -g > %s/during" % shlex.quote(self.dir))
        shell.expect("$ ")
        self.assertEqual(self.saved("during"), self.saved("before"), "settings while stopped")
        # Pushed again after fg, with the flags the answer gave: not asked again.
        self.finish_in_bash(shell, PUSHED + [POP, PUSH, POP])

    def test_answer_on_its_way_at_a_suspend(self):
        # Ctrl-Z before the answer came: the program waits for it before it
        # stops, so the shell does not read it as typed; fg then turns the
        # protocol on, as the answer said the terminal has it.
        shell = self.bash(th.ANSWER_WITH_PROTOCOL, delay=0.1)
        shell.sendline(shlex.quote(ZORVIK))
        shell.wait_until(lambda: shell.queries == 1, "the query")
        shell.send("\x1a")
        shell.expect("Stopped")
        shell.expect("$ ")
        self.assertEqual(shell.answered, 1)
        shell.sendline("echo ok")
        shell.expect("\rok\r\n")
        self.assertNotIn(b"not found", shell.before)
        shell.expect("$ ")
        self.assertEqual(shell.protocol(), QUERY)
        # The first push, after fg, is followed by the query again.
        self.finish_in_bash(shell, PUSHED + [POP], typed=False)

    def stopped_from_elsewhere(self):
        """The program under bash with the protocol pushed, then SIGSTOP from
        outside; the shell and the program's pid. The answers come a moment
        after each query, so that the program is seen to read the one to the
        query after the push before it is stopped: the shell would read it
        otherwise."""
        shell = self.bash(th.KITTY, tostop=True, delay=0.2)
        shell.sendline(shlex.quote(ZORVIK))
        shell.expect("<X>=exit")
        pid = th.find_process(shell.pid, ZORVIK, pump=shell.pump)
        # No pump between the push seen and the count: the answer goes out
        # in a later one.
        shell.wait_until(lambda: PUSH in shell.output, "the push")
        read_before = th.bytes_read(pid)
        shell.wait_until(lambda: shell.answered == 2, "the answer to the query after the push")
        th.wait_input_taken(pid, read_before, len(b"\x1b[?31u") + len(th.DEVICE_ATTRIBUTES),
                            pump=shell.pump)
        os.kill(pid, signal.SIGSTOP)
        shell.expect("Stopped")
        shell.expect("$ ")
        self.assertEqual(shell.protocol(), PUSHED)
        return shell, pid

    def test_stopped_from_elsewhere_then_bg(self):
        # SIGSTOP cannot be caught, so the protocol stays on while stopped;
        # continued in the background, the program pops it at once (through
        # a terminal that stops background writers), and fg pushes it again.
        shell, pid = self.stopped_from_elsewhere()
        shell.sendline("bg")
        shell.wait_until(lambda: shell.protocol() == PUSHED + [POP], "the pop")
        th.wait_stopped(pid, pump=shell.pump)
        self.finish_in_bash(shell, PUSHED + [POP, PUSH, POP], typed=False)

    def test_stopped_from_elsewhere_then_ended(self):
        # Stopped from elsewhere, then ended from the shell while stopped
        # (`kill %1`: SIGTERM, then SIGCONT): the program ends in the
        # background, through a terminal that stops background writers, and
        # still pops the protocol on its way out. The settings are the
        # shell's, restored at the stop.
        shell, pid = self.stopped_from_elsewhere()
        shell.sendline("kill %1")
        th.wait_gone(pid, pump=shell.pump)
        shell.expect("$ ")
        # bash reports the job's end before its next prompt.
        shell.sendline("stty -g > %s/after" % shlex.quote(self.dir))
        shell.expect("$ ")
        self.assertIn(b"Terminated", shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))
        self.assertEqual(shell.protocol(), PUSHED + [POP])
        self.assertEqual(shell.stack, [], "the terminal's pushed flags")

    def bash(self, answer, delay=0.0, tostop=False):
        self.dir = th.temporary_directory(self)
        shell = th.AnsweringTerminal.start(self, ["bash", "--norc", "--noprofile", "-i"],
                                           answer=answer, delay=delay,
                                           env=dict(ENV, PS1="$ ", HISTFILE=""), name="bash")
        shell.expect("$ ")
        shell.sendline("%sstty -g > %s/before" % ("stty tostop; " if tostop else "",
                                                  shlex.quote(self.dir)))
        shell.expect("$ ")
        return shell

    def saved(self, name):
        return th.read_file(os.path.join(self.dir, name))

    def finish_in_bash(self, shell, written, typed=True):
        shell.sendline("fg")
        shell.expect("<X>=exit" if not typed else "Enter a number", what="the repaint")
        # Everything but the last pop: the push after fg, and the query after
        # it where that push is the first.
        shell.wait_until(lambda: shell.protocol() == written[:-1], "the push after fg")
        shell.wait_until(lambda: not shell.raw_mode_differences(), "raw mode after fg")
        if typed:
            shell.send("3\r")
            shell.expect("291 U")
        shell.send("x")
        shell.expect("$ ")
        shell.sendline("echo rc=$?; stty -g > %s/after" % shlex.quote(self.dir))
        shell.expect("$ ")
        self.assertIn(b"rc=0", shell.before)
        self.assertEqual(self.saved("before"), self.saved("after"))
        self.assertEqual(shell.protocol(), written)

    def test_nothing_asked(self):
        # Keys from a pipe, and a terminal refused as too small: not a byte of
        # the protocol, whatever the terminal would answer.
        session, record = self.start(th.ANSWER_WITH_PROTOCOL, run="printf 'hu7f\\r' | " +
                                     shlex.quote(ZORVIK))
        self.assertEqual(record.finish(self, session), 0)
        self.assertIn(b"127 U", bytes(session.output))
        self.assertEqual(session.protocol(), [])
        session, record = self.start(th.ANSWER_WITH_PROTOCOL, stdout=None, rows=20, columns=70)
        self.assertEqual(record.finish(self, session), 1)
        self.assertEqual(session.protocol(), [])

    def test_input_open_for_reading_only(self):
        # The protocol's bytes then go through /dev/tty, the same terminal.
        session, record = self.start(
            th.KITTY,
            run="%s < /dev/tty > %s" % (shlex.quote(ZORVIK), shlex.quote(
                os.path.join(th.temporary_directory(self), "out"))))
        pid = self.ready(session, th.KITTY)
        session.send("x")
        th.wait_gone(pid, pump=session.pump)
        self.assertEqual(record.finish(self, session), 0)
        self.assertEqual(session.protocol(), PUSHED + [POP])


if __name__ == "__main__":
    th.main("ZORVIK")
