#!/usr/bin/env python3
"""The real zorvik binary in real terminal emulators on a virtual X display.

Usage: realterm_test.py PATH_TO_ZORVIK TERMINAL [--results DIR] [--screenshots DIR]
                        [unittest options]

TERMINAL is one of terminals.EMULATORS (xterm, urxvt, st, kitty, xfce4-terminal,
mlterm, gnome-terminal, konsole, alacritty, qterminal, terminology, foot,
screen, tmux). One display (Xvfb, or a headless sway for foot) and one window
of the terminal serve all the tests of a run, in this order:

- test_1_key_bytes: a raw recorder in the terminal learns the bytes each key
  of the matrix (keymatrix.py) gives, and the time a lone Escape takes to
  arrive. Keys with the same bytes and keys that send nothing must be the
  documented limits of limits.py, and every limit must still hold.
- test_2_inspector: `zorvik --keys` in the terminal, every key typed, each
  line's keystroke pair compared with the expected pair; for the terminal's
  other key mode (kitty and foot without the keyboard protocol, which the
  program always turns on there) the bytes test_1 recorded in it, each key's
  fed to `zorvik --keys` through a pipe and judged the same way. Keys the
  terminal takes for itself (limits.py) are not typed, here or below. Skipped
  while the program has no key inspector.
- test_3_dialogue: sessions mixing special keys between typed digits, with
  standard output to a file; the final screen must equal a piped run of the
  same typing without the special keys (keypad Delete erases where the
  terminal reports it).
- test_4_rendering: the terminal's own view of its screen (its own dump, or
  its selection) equals the program's screen row by row after start-up,
  conversions and scrolling, and after the program ends; where the terminal's
  screen cannot be read at all (terminology under Xvfb), the program's own
  screen, as it writes it to its output file at its end, after each step.
- test_5_escape_wait: the program's own wait from reading the Escape key's
  bytes to acting on them, in each key mode, recorded and not asserted.

With --results, the run's findings go to DIR/TERMINAL.json, which
make_terminals_doc.py turns into doc/terminals.md.
"""

import fcntl
import json
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import harness  # noqa: E402
import keymatrix  # noqa: E402
import limits  # noqa: E402
import terminals  # noqa: E402
from harness import PYTHON, quote, read_text  # noqa: E402
from screen_texts import FROM_PROMPT, NUMBER_PROMPT, RULE  # noqa: E402
from termharness import (bytes_read, input_waiting, piped_screen, process_state,  # noqa: E402
                         screen_rows, wait_input_taken, wait_until)

ZORVIK = None
RECORDER = harness.RECORDER
ANSWERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "answers.py")
TERMINAL = None
RESULTS_DIR = None
SCREENSHOT_DIR = None

# The run's own deadline, below the ctest time-out, so clean-up always runs.
RUN_SECONDS = 240

# The milliseconds xdotool leaves between the keys of the matrix as it types
# them in one run (each followed by the sentinel): every key still reaches the
# terminal as an event of its own, and a run of all the keys stays short.
MATRIX_KEY_DELAY = 6

# Characters to the xdotool key names that type them.
KEY_OF_CHAR = {"\r": "Return", "\b": "BackSpace", " ": "space", "-": "minus", ".": "period",
               "+": "plus", "*": "asterisk", "/": "slash", "#": "numbersign"}

FINDINGS = {}


def key_names(text):
    return [KEY_OF_CHAR.get(c, c) for c in text]


def effect(pair):
    """What a keystroke leaves in a typed number: the characters the rules give it."""
    if pair is None:
        return ""  # no keystroke
    char, scan = pair
    if char in (0x00, 0xE0):
        return "\b" if pair == (0x00, 0x53) else ""  # only keypad Delete (FFh) erases
    if char == 0x08 or char == 0x0D or 0x20 <= char <= 0x7E:
        return chr(char)
    return ""  # Tab, Escape and other controls are ignored


def hexbytes(text):
    return bytes.fromhex(text.replace(" ", ""))


class Recording:
    """The recorder's file: reads as (time, bytes) pairs, the keys of a mode."""

    def __init__(self, path, mode):
        self.path = path
        self.mode = mode
        self.seen = 0  # reads taken in
        self.rest = b""  # bytes taken in after the last sentinel handed out

    def reads(self):
        text = read_text(self.path) or ""
        out = []
        for entry in text.split("\n"):
            parts = entry.split(" ", 1)
            if len(parts) == 2:
                out.append((float(parts[0]), bytes.fromhex(parts[1])))
        return out

    def take_until_sentinel(self, what, timeout=5.0, last=True):
        """The bytes from where the last call stopped up to the next sentinel, waited for, and
        the reads taken in meanwhile. last: the sentinel is the last key typed so far, so that
        nothing may follow it."""

        def arrived():
            reads = self.reads()[self.seen:]
            data = self.rest + b"".join(d for _, d in reads)
            found = keymatrix.find_sentinel(data, self.mode)
            return (reads, data, found) if found else None

        reads, data, (start, end) = wait_until(arrived, "the bytes of %s" % what,
                                               timeout=timeout)
        self.seen += len(reads)
        self.rest = data[end:]
        if last and keymatrix.without_releases(self.rest, self.mode):
            raise AssertionError("bytes after the sentinel of %s: %s" % (what, data.hex(" ")))
        # Releases left in rest (those of the sentinel that came late) go with the next key's.
        return keymatrix.without_releases(data[:start], self.mode), reads


def modes_of(name):
    return ["legacy", "kitty"] if terminals.EMULATORS[name].key_protocol else ["legacy"]


def program_mode(name):
    """The key encoding the program gets: kitty's protocol where the terminal offers it."""
    return "kitty" if terminals.EMULATORS[name].key_protocol else "legacy"


def typed_keys():
    """The keys of the matrix typed into the terminal: all but those it takes for itself."""
    return [k for k in keymatrix.KEYS if not limits.is_taken(TERMINAL, k.name)]


def has_inspector():
    try:
        result = subprocess.run([ZORVIK, "--keys"], input=b"1", capture_output=True, timeout=10)
    except subprocess.TimeoutExpired:
        return False
    first = result.stdout.decode("latin-1").split("\n")[0]
    return re.match(r"^31\b.*\b31/02\b", first) is not None


PAIR = re.compile(r"\b([0-9A-Fa-f]{2})/([0-9A-Fa-f]{2})\b")


def inspector_lines(out):
    """The key inspector's lines that carry a keystroke pair, as (pair, line)."""
    lines = []
    for entry in out.split("\n"):
        m = PAIR.search(entry)
        if m:
            lines.append(((int(m.group(1), 16), int(m.group(2), 16)), entry))
    return lines


def piped_readings(matrix):
    """Each key's recorded bytes (hex, as test_1 keeps them) fed alone to `zorvik --keys`
    through a pipe: (key, its lines). The end of the input settles what a terminal's wait
    would settle, a lone ESC above all."""
    readings = []
    for key in keymatrix.KEYS:
        result = subprocess.run([ZORVIK, "--keys"], input=hexbytes(matrix[key.name]),
                                capture_output=True, timeout=10)
        if result.returncode != 0:
            raise AssertionError("zorvik --keys fed the bytes of %s ended with %d: %s" % (
                key.name, result.returncode, result.stderr.decode(errors="replace")))
        readings.append((key, inspector_lines(result.stdout.decode("latin-1"))))
    return readings


def judge_readings(mode, readings):
    """Each key's lines against its pair: "exact", "limit: ..." where a limit of the mode
    names what the key reads as, else "reads ..." and a failure. (results, failures)."""
    known = limits.limits_for(TERMINAL, mode)
    releases = limits.sees_alt_release(TERMINAL, mode)
    results, failures = {}, []
    for key, group in readings:
        got = [p for p, _ in group]
        lim = known.get(key.name)
        expected = keymatrix.expected_pairs(key, releases)
        if got == expected:
            results[key.name] = "exact"
        elif lim and got == ([keymatrix.BY_NAME[limits.reads_as(lim)].pair]
                             if limits.reads_as(lim) else []):
            results[key.name] = "limit: " + lim.arrives
        else:
            results[key.name] = "reads " + (" ".join(keymatrix.pair_text(p) for p in got) or
                                            "nothing")
            failures.append("[%s] %s: expected %s, read %s" % (
                mode, key.name,
                " ".join(keymatrix.pair_text(p) for p in expected) or "nothing",
                "; ".join(e for _, e in group) or "nothing"))
    return results, failures


def reads_before_input(env):
    """The bytes (rchar of /proc/PID/io) zorvik has read when it first waits for its
    terminal, started as start_program starts it (a shell that execs it): what the
    shell's and the program's loaders read, the same at every start. Measured once, on
    a pseudo-terminal of our own (its controlling terminal, as the terminal's is) that
    answers nothing: started, the program reads nothing more there than that."""
    if "before_input" not in _MEASURED:
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        proc = subprocess.Popen(["/bin/sh", "-c", 'exec "$0" --keys', ZORVIK], stdin=slave,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=env, cwd="/", start_new_session=True,
                                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        try:
            # The query is the last thing the program does before it waits.
            written = [b""]

            def asked():
                if select.select([master], [], [], 0)[0]:
                    written[0] += os.read(master, 4096)
                return b"\x1b[c" in written[0]

            wait_until(asked, "zorvik to ask its own pseudo-terminal about the key protocol",
                       detail=lambda: "it wrote %r" % written[0])
            wait_until(lambda: process_state(proc.pid) == "S", "zorvik to wait for its input")
            _MEASURED["before_input"] = bytes_read(proc.pid)
        finally:
            harness.stop_process(proc)
            os.close(master)
    return _MEASURED["before_input"]


_MEASURED = {}


def tty_is_raw(path):
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return False
    try:
        return not termios.tcgetattr(fd)[3] & termios.ICANON
    finally:
        os.close(fd)


class RealTerminal(unittest.TestCase):
    display = None
    term = None
    escape_delay = 0.6  # until test_1 has measured it

    @classmethod
    def setUpClass(cls):
        cls.emulator = terminals.EMULATORS[TERMINAL]
        missing = terminals.missing_commands(cls.emulator, screenshots=bool(SCREENSHOT_DIR))
        if missing:
            raise AssertionError("cannot run %s: not installed: %s (scripts/setup.sh realterm "
                                 "installs them)" % (TERMINAL, ", ".join(missing)))
        global ZORVIK, RECORDER
        cls.display = (harness.WaylandDisplay() if cls.emulator.display == "wayland" else
                       harness.Display())
        cls.term = harness.Terminal(cls.display, cls.emulator)
        # Where the terminal runs as a user of its own, it runs copies it can read.
        ZORVIK = cls.term.share(ZORVIK)
        RECORDER = cls.term.share(RECORDER)
        cls.answers = cls.terminal_answers()
        FINDINGS.update(terminal=TERMINAL, package=cls.emulator.package, version=package_version(cls.emulator),
                        settings=cls.emulator.settings, size=list(cls.term.size),
                        view=cls.emulator.view_name or (
                            "the program's own output file: %s" % cls.emulator.screen_from_output
                            if cls.emulator.screen_from_output else None), argv=cls.term.argv)

    def setUp(self):
        self.check_deadline()

    def check_deadline(self):
        """Fails once the run's own time limit has passed: at the start of each test and of
        each part of one, so that what is left ends quickly and the clean-up still runs."""
        if harness.deadline_passed():
            self.fail("the run's own time limit passed in an earlier step")

    @classmethod
    def tearDownClass(cls):
        harness.run_cleanups()

    # -- helpers -----------------------------------------------------------

    @classmethod
    def terminal_answers(cls):
        """The bytes the terminal answers to the program's start-up queries (answers.py)."""
        t = cls.term
        path = t.path("answers")
        n = t.run(quote(PYTHON, t.share(ANSWERS), str(keymatrix.KITTY_FLAGS), path))
        rc = t.wait_done(n, timeout=30)
        text = read_text(path)
        if rc != 0 or text is None:
            raise AssertionError("answers.py ended with %s in %s" % (rc, TERMINAL))
        return bytes.fromhex(text.strip())

    def run_in_terminal(self, command):
        """Runs a command in the terminal; returns its number."""
        return self.term.run(command)

    def start_program(self, args="", stdout=None, unasked=False):
        """Starts zorvik in the terminal and waits until it reads keys: the terminal raw,
        and the terminal's answers to the program's queries read, so that the key
        protocol the program pushes (before its last query) is in force for what is
        typed next, and no answer still on its way comes among the keys.

        unasked: the program runs in a session of its own, with the terminal
        as its standard input opened for reading only, so that it has no way
        to ask the terminal for the key protocol and reads the terminal's own
        keys; Ctrl-C does not reach it there (end it with end_program).
        """
        t = self.term
        # A program an earlier step left running would hold up the command
        # loop, and this one would never start.
        if getattr(self, "running", None) is not None:
            self.end_program(self.running)
        for name in ("tty", "before", "after", "zrc", "zpid", "out", "err"):
            if os.path.exists(t.path(name)):
                os.remove(t.path(name))
        redirect = " > %s" % quote(t.path(stdout)) if stdout else ""
        d = quote(t.dir)
        # The inner sh writes its pid and becomes the program, so that a test
        # that fails half-way can end the program it left running. Not a
        # group leader, it stays the same process through setsid. The outer
        # one catches the terminal's interrupt and quit (the program gets
        # them with their default actions) so that it outlives a Ctrl-C
        # typed to the program and records the exit code and the settings.
        run = "exec setsid \"$@\" < \"$(cat \"$0\"/tty)\"" if unasked else "exec \"$@\""
        n = self.run_in_terminal(
            "trap : INT QUIT; tty > {d}/tty; stty -g > {d}/before; "
            "sh -c 'echo $$ > \"$0\"/zpid; {run}' {d} {z} {args}{redirect} 2> {d}/err; "
            "echo $? > {d}/zrc; stty -g > {d}/after".format(
                d=d, run=run, z=quote(ZORVIK), args=args, redirect=redirect))
        self.running = n
        self.addCleanup(self.end_program, n)
        try:
            tty = wait_until(lambda: (read_text(t.path("tty")) or "").strip(), "the tty name")
            wait_until(lambda: tty_is_raw(tty) or os.path.exists(t.path("zrc")),
                       "zorvik to put the terminal in raw mode")
            if not unasked and not os.path.exists(t.path("zrc")):
                self.wait_answers_read(tty)
        except AssertionError:
            try:
                self.end_program(n)
            except AssertionError:
                pass  # the error that matters is the one on its way
            raise
        self.assertFalse(os.path.exists(t.path("zrc")),
                         "zorvik ended at once: %s" % read_text(t.path("err")))
        return n

    def wait_answers_read(self, tty):
        """Waits until the program started last has read exactly the terminal's answers to
        its queries (self.answers) and waits for input with nothing more to read."""
        pid = self.program_pid()
        expected = reads_before_input(self.term.env) + len(self.answers)
        seen = [None]

        def read_all():
            seen[0] = done = bytes_read(pid)
            if done is None or os.path.exists(self.term.path("zrc")):
                raise AssertionError("zorvik ended at start: %s" % read_text(self.term.path("err")))
            if done < expected or process_state(pid) != "S" or input_waiting(tty):
                return False
            if done > expected:
                raise AssertionError(
                    "zorvik read %d bytes at start, more than its loader's %d and the %d of "
                    "the terminal's answers (%s)" % (done, expected - len(self.answers),
                                                     len(self.answers), self.answers.hex(" ")))
            return True

        wait_until(read_all, "zorvik to read the terminal's answers to its queries",
                   detail=lambda: "read %s bytes of %d (answers: %s)" % (
                       seen[0], expected, self.answers.hex(" ")))

    def program_pid(self):
        """The pid of the zorvik the last start_program started."""
        pid = int(wait_until(lambda: (read_text(self.term.path("zpid")) or "").strip(),
                             "the program's pid"))
        self.assertEqual(os.path.realpath("/proc/%d/exe" % pid), os.path.realpath(ZORVIK),
                         "process %d is not the program" % pid)
        return pid

    def end_program(self, n):
        """A program still running as command n is ended with SIGTERM, or SIGKILL if it stays."""
        t = self.term
        if t.done(n) is not None:
            return
        pid = (read_text(t.path("zpid")) or "").strip()
        for signo, timeout in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
            if pid:
                try:
                    os.kill(int(pid), signo)
                except ProcessLookupError:
                    pass
            try:
                t.wait_done(n, timeout=timeout)
                return
            except AssertionError:
                if signo == signal.SIGKILL:
                    raise

    def finish_program(self, n, expect_rc=0):
        t = self.term
        t.wait_done(n, timeout=15)
        rc = int(read_text(t.path("zrc")))
        self.assertEqual(rc, expect_rc, "exit code; stderr: %s" % read_text(t.path("err")))
        self.assertEqual(read_text(t.path("before")), read_text(t.path("after")),
                         "terminal settings not restored")

    def press(self, keys, delay=12):
        """Types xdotool key names in order, one xdotool run up to each Escape; a pause after
        Escape, so that the key after it comes on its own and cannot join it."""
        run = []
        for k in keys:
            run.append(k)
            if k == "Escape":
                self.term.key(*run, delay=delay)
                run = []
                time.sleep(self.escape_delay + 0.15)
        if run:
            self.term.key(*run, delay=delay)

    # -- 1. bytes per key --------------------------------------------------

    def record_matrix(self, mode):
        t = self.term
        rec_path = t.path("rec-%s" % mode)
        flags = "--kitty-flags %d" % keymatrix.KITTY_FLAGS if mode == "kitty" else ""
        n = self.run_in_terminal("%s %s" % (quote(PYTHON, RECORDER, rec_path), flags))
        wait_until(lambda: os.path.exists(rec_path + ".ready"), "the recorder to start")
        answered = (read_text(rec_path + ".flags") or "").strip() if mode == "kitty" else None

        def stop_recorder():
            if t.done(n) is None:
                os.kill(int(read_text(rec_path + ".ready")), signal.SIGTERM)
                t.wait_done(n)

        self.addCleanup(stop_recorder)
        rec = Recording(rec_path, mode)
        # Events reach the terminal at all: a plain key first, in the
        # protocol's report of every key its escape code.
        t.key("a", keymatrix.SENTINEL_KEY)
        data, _ = rec.take_until_sentinel("a")
        if mode == "kitty":
            self.assertTrue(data.startswith(b"\x1b[97") and data.endswith(b"u"),
                            "the plain key a: %s" % data.hex(" "))
        else:
            self.assertEqual(data, b"a", "the plain key a")
        matrix = {}
        escape_delay = None
        numlock = False
        # The keys go in batches, each key followed by the sentinel, one
        # xdotool run a batch; Escape on its own, timed.
        batch, names = [], []

        def type_batch():
            if batch:
                t.key(*batch, delay=MATRIX_KEY_DELAY)
                for i, name in enumerate(names):
                    data, _ = rec.take_until_sentinel(name, last=i == len(names) - 1)
                    matrix[name] = data.hex(" ")
                batch.clear()
                names.clear()

        for key in keymatrix.KEYS:
            if limits.is_taken(TERMINAL, key.name):
                matrix[key.name] = ""
                continue
            if key.numlock != numlock:
                batch.append("Num_Lock")
                numlock = key.numlock
            if key.keys == "Escape":
                type_batch()
                # From the key event: the typing tool's own pause before it is not counted.
                start = time.monotonic() + t.display.first_key_pause
                t.key("Escape")
                wait_until(lambda: rec.reads()[rec.seen:], "Escape to arrive", timeout=5)
                escape_delay = rec.reads()[rec.seen][0] - start
                t.key(keymatrix.SENTINEL_KEY)
                data, _ = rec.take_until_sentinel(key.name)
                matrix[key.name] = data.hex(" ")
            else:
                batch += [key.keys, keymatrix.SENTINEL_KEY]
                names.append(key.name)
        if numlock:
            batch.append("Num_Lock")
        type_batch()
        # Escape and a key typed 12 ms later: does the terminal pass them on
        # as one Alt-key (one read), or as typed?
        t.key("Escape", keymatrix.SENTINEL_KEY)
        data, reads = rec.take_until_sentinel("Escape then #")
        joined = len(reads) == 1 and reads[0][1] == b"\x1b#"
        stop_recorder()
        return matrix, escape_delay, joined, answered

    def check_matrix(self, mode, matrix):
        """Problems: collisions and silent keys no limit names, limits that do not hold."""
        known = limits.limits_for(TERMINAL, mode)
        problems = []
        for name, lim in known.items():
            got = matrix.get(name)
            if lim.arrives in ("nothing", "taken"):
                if got:
                    problems.append("limit %s: sends nothing, but %s arrives" % (name, got))
            elif lim.arrives.startswith("bytes "):
                if got != limits.sent_bytes(lim):
                    problems.append("limit %s: %s, but %s arrives" % (name, lim.arrives, got))
            elif got != matrix.get(lim.arrives):
                problems.append("limit %s: the same bytes as %s, but %s against %s" % (
                    name, lim.arrives, got, matrix.get(lim.arrives)))

        def resolved(key):
            lim = known.get(key.name)
            return limits.reads_as(lim) if lim else key.name

        by_bytes = {}
        for key in keymatrix.KEYS:
            data = matrix[key.name]
            if not data:
                if key.name not in known:
                    problems.append("%s sends nothing" % key.name)
                continue
            by_bytes.setdefault(data, []).append(key)
        for data, keys in by_bytes.items():
            for i, a in enumerate(keys):
                for b in keys[i + 1:]:
                    if a.pair != b.pair and resolved(a) != resolved(b):
                        problems.append("%s and %s both send %s" % (a.name, b.name, data))
        return problems

    def test_1_key_bytes(self):
        recorded = {}
        problems = []
        for mode in modes_of(TERMINAL):
            matrix, escape_delay, joined, answered = self.record_matrix(mode)
            recorded[mode] = {"keys": matrix, "escape_delay_ms": round(escape_delay * 1000),
                              "escape_joins_next_key": joined}
            if mode == "kitty":
                # The flags the terminal took of those the recorder pushes.
                recorded[mode]["flags_pushed"] = keymatrix.KITTY_FLAGS
                recorded[mode]["flags_answered"] = answered
            problems += ["[%s] %s" % (mode, p) for p in self.check_matrix(mode, matrix)]
            if mode == program_mode(TERMINAL):
                type(self).escape_delay = escape_delay
        FINDINGS["bytes"] = recorded
        self.assertEqual(problems, [], "\n".join(problems))

    # -- 2. the key inspector ----------------------------------------------

    def test_2_inspector(self):
        """Every key as the program reads it, in each key mode of the terminal.

        Typed into the terminal in the mode the program sets there; for the
        terminal's other mode (kitty and foot without the protocol) the bytes test_1
        recorded in it, each key's fed to `zorvik --keys` through a pipe.
        """
        if not has_inspector():
            FINDINGS["inspector"] = "skipped: no --keys"
            self.skipTest("skipped: no --keys (the program has no key inspector yet)")
        with self.subTest(mode=program_mode(TERMINAL), keys="typed in the terminal"):
            self.check_deadline()
            results, failures = judge_readings(program_mode(TERMINAL), self.typed_readings())
            FINDINGS["inspector"] = results
            self.assertEqual(failures, [], "\n".join(failures))
        for mode in modes_of(TERMINAL):
            if mode == program_mode(TERMINAL):
                continue
            with self.subTest(mode=mode, keys="recorded bytes through a pipe"):
                self.check_deadline()
                recorded = FINDINGS.get("bytes", {}).get(mode)
                self.assertIsNotNone(recorded, "test_1 recorded no bytes in %s mode" % mode)
                results, failures = judge_readings(mode, piped_readings(recorded["keys"]))
                FINDINGS.setdefault("inspector_piped", {})[mode] = results
                self.assertEqual(failures, [], "\n".join(failures))

    def typed_readings(self):
        """Every key of the matrix typed into `zorvik --keys`: (key, its lines)."""
        t = self.term
        n = self.start_program("--keys", stdout="out")
        keys = []
        numlock = False
        typed = typed_keys()
        for key in typed:
            if key.numlock != numlock:
                keys.append("Num_Lock")
                numlock = key.numlock
            keys += [key.keys, keymatrix.SENTINEL_KEY]
        if numlock:
            keys.append("Num_Lock")
        self.press(keys, delay=MATRIX_KEY_DELAY)
        t.key("ctrl+c")
        self.finish_program(n)
        out = read_text(t.path("out")) or ""
        groups, current = [], []
        for pair, entry in inspector_lines(out):
            if pair == keymatrix.SENTINEL_PAIR:
                groups.append(current)
                current = []
            else:
                current.append((pair, entry))
        self.assertEqual(len(groups), len(typed),
                         "one group of lines per key; the inspector wrote:\n" + out)
        # The keys the terminal takes for itself read as nothing: they were not typed.
        return list(zip(typed, groups)) + [(k, []) for k in keymatrix.KEYS if k not in typed]

    # -- 3. the dialogue ---------------------------------------------------

    # Each session: a list of steps, text typed as it is or a key of the matrix.
    SESSIONS = {
        "function keys and the grey block": [
            "h", "F1", "Alt-F4", "u", "1", "F5", "2", "Shift-F3", "3", "Ctrl-F8", "4", "Alt-F10",
            "5", "F11", "6", "Shift-F12", "7", "Up", "8", "Ctrl-Left", "9", "Alt-Home", "a",
            "Home", "b", "End", "c", "Insert", "d", "Delete", "e", "Page Up", "f",
            "Ctrl-Page Down", "\r", "7", "Alt-Delete", "f", "Ctrl-F12", "\r", "x"],
        "Alt-letters, Escape and Tab": [
            "Alt-X", "Alt-H", "Escape", "d", "Alt-B", "Shift-Tab", "h", "1", "Alt-X", "2",
            "Alt-A", "3", "Escape", "4", "Shift-Tab", "5", "Tab", "6", "Alt-1", "7", "Alt-minus",
            "8", "\r", "9", "Backspace", "7", "Alt-D", "\r", "x"],
        "the keypad": [
            "u", "d", "1", "Keypad Home", "2", "Keypad centre", "3", "Keypad Up", "4",
            "Keypad Delete", "5", "Keypad Insert", "6", "Ctrl-Keypad centre", "7", "Keypad Enter",
            "Keypad minus", "9", "Keypad End", "\r", "Keypad 1 (Num Lock)", "Keypad 2 (Num Lock)",
            "Keypad . (Num Lock)", "Keypad 0 (Num Lock)", "Keypad plus", "3", "\r", "x"],
    }

    def test_3_dialogue(self):
        mode = program_mode(TERMINAL)
        known = limits.limits_for(TERMINAL, mode)
        outcomes, failures = {}, []
        for title, steps in self.SESSIONS.items():
            with self.subTest(session=title):
                self.check_deadline()
                ideal, limited, used, untyped = "", "", [], []
                keys = []
                numlock = False
                for step in steps:
                    key = keymatrix.BY_NAME.get(step) if len(step) > 1 else None
                    if key is None:
                        self.assertRegex(step, r"^[0-9a-z\r\b.+-]+$", "a key not in the matrix")
                        ideal += step
                        limited += step
                        names = key_names(step)
                        if numlock:
                            keys.append("Num_Lock")
                            numlock = False
                        keys += names
                        continue
                    if limits.is_taken(TERMINAL, key.name):
                        # Not typed: it would open what the terminal opens on it.
                        untyped.append(key.name)
                        ideal += effect(key.pair)
                        continue
                    if key.numlock != numlock:
                        keys.append("Num_Lock")
                        numlock = key.numlock
                    keys.append(key.keys)
                    ideal += effect(key.pair)
                    lim = known.get(key.name)
                    trace = effect(key.pair)
                    if lim:
                        other = limits.reads_as(lim)
                        trace = effect(keymatrix.BY_NAME[other].pair) if other else ""
                        if trace != effect(key.pair):
                            used.append("%s as %s" % (key.name, lim.arrives))
                    limited += trace
                if numlock:
                    keys.append("Num_Lock")
                n = self.start_program(stdout="out")
                self.press(keys)
                self.finish_program(n)
                got = screen_rows(read_text(self.term.path("out")) or "")
                expected = screen_rows(piped_screen(ZORVIK, ideal))
                if got == expected:
                    outcomes[title] = "exact"
                elif limited != ideal and got == screen_rows(piped_screen(ZORVIK, limited)):
                    outcomes[title] = "limit: " + ", ".join(used)
                else:
                    outcomes[title] = "differs"
                    failures.append(title)
                    traced = [step for step in steps if step in keymatrix.BY_NAME and len(step) > 1
                              and effect(keymatrix.BY_NAME[step].pair)]
                    self.fail("session %r (keys read in %s mode): the final screen differs\n"
                              "special keys that should leave a trace: %s\n"
                              "expected:\n%s\ngot:\n%s" % (
                                  title, mode, ", ".join(traced) or "none",
                                  "\n".join(expected), "\n".join(got)))
                if untyped:
                    outcomes[title] += " (not typed: %s, taken by the terminal)" % (
                        ", ".join(untyped))
        FINDINGS["dialogue"] = outcomes

    # -- 4. the terminal's own view of the screen --------------------------

    def expect_view(self, typed, prompt):
        """Rows 1-22 of a piped run of what was typed, the rule, the prompt, a blank row 25.

        A piped run ends at the end of input, which acts as X: that leaves
        rows 1 to 22 as they stand (the entry line is empty whenever this is
        called) and clears rows 23 and 24, which the running program shows
        as the lower rule and the prompt of the question it waits at.
        """
        rows = screen_rows(piped_screen(ZORVIK, typed))[:22]
        rows += [""] * (22 - len(rows))
        return rows + [RULE, prompt, ""]

    def wait_view(self, expected, what):
        last = [None]

        def matches():
            last[0] = self.term.view()
            return last[0] == expected

        try:
            wait_until(matches, what, timeout=10, interval=0.1)
        except AssertionError:
            if last[0] is None:
                raise
            diff = ["row %2d expected %r\n       got      %r" % (i + 1, e, g)
                    for i, (e, g) in enumerate(zip(expected, last[0])) if e != g]
            self.fail("%s: the terminal's view differs from the program's screen:\n%s" % (
                what, "\n".join(diff)))

    def screenshot(self, name):
        if SCREENSHOT_DIR:
            os.makedirs(SCREENSHOT_DIR, exist_ok=True)
            self.term.screenshot(os.path.join(SCREENSHOT_DIR, "%s-%s.png" % (TERMINAL, name)))

    # The typing of the screen check, each step with the prompt it ends at.
    RENDERING_STEPS = [
        ("huff\r7fffffff\r0\r\rdb-1\r100\r\rbo1010\r\rud4294967295\r", NUMBER_PROMPT,
         "after conversions"),
        ("\r", FROM_PROMPT, "at the base question"),
        ("uh" + "".join("%d\r" % i for i in range(1, 26)), NUMBER_PROMPT,
         "after the history scrolled"),
    ]

    def test_4_rendering(self):
        if self.emulator.view:
            self.rendering_in_view()
        elif self.emulator.screen_from_output:
            self.rendering_from_output()
        else:
            FINDINGS["rendering"] = "skipped: no text view of its screen"
            if SCREENSHOT_DIR:  # still worth a look
                n = self.start_program()
                self.press_and_wait(key_names("huff\r7fffffff\r"))
                self.screenshot("running")
                self.press(["x"])
                self.finish_program(n)
            self.skipTest("%s offers no text view of its screen" % TERMINAL)

    def rendering_in_view(self):
        """The terminal's own view, row by row, after each step and after the end."""
        n = self.start_program()
        typed = ""
        self.wait_view(self.expect_view(typed, FROM_PROMPT), "after start-up")
        for keys, prompt, what in self.RENDERING_STEPS:
            self.press(key_names(keys))
            typed += keys
            self.wait_view(self.expect_view(typed, prompt), what)
            if what == "after conversions":
                self.screenshot("running")
        self.press(["x"])
        self.finish_program(n)
        final = screen_rows(piped_screen(ZORVIK, typed))
        self.wait_view(final + [""] * (25 - len(final)), "the screen the program leaves behind")
        FINDINGS["rendering"] = "exact"

    def rendering_from_output(self):
        """Where the terminal's screen cannot be read: the program's own screen, as it
        writes it to its output file when it ends, after the same steps typed in the
        terminal; each step in a run of its own, ended with SIGTERM once the program
        has read every key and waits for the next."""
        typed = ""
        checks = [("", FROM_PROMPT, "after start-up")] + self.RENDERING_STEPS
        for keys, prompt, what in checks:
            self.check_deadline()
            typed += keys
            n = self.start_program(stdout="out")
            self.press_and_wait(key_names(typed))
            self.end_program(n)
            self.finish_program(n, expect_rc=128 + signal.SIGTERM)
            got = screen_rows(read_text(self.term.path("out")) or "")
            expected = self.expect_view(typed, prompt)
            while expected and not expected[-1]:
                expected.pop()
            self.assertEqual(got, expected, "the program's screen %s" % what)
        n = self.start_program(stdout="out")
        self.press(key_names(typed + "x"))
        self.finish_program(n)
        self.assertEqual(screen_rows(read_text(self.term.path("out")) or ""),
                         screen_rows(piped_screen(ZORVIK, typed)),
                         "the screen the program leaves behind")
        FINDINGS["rendering"] = "exact"

    def press_and_wait(self, keys):
        """Types keys of one byte each into the program started last; returns once it has
        read them all and waits for the next (start_program has seen it read the
        terminal's answers before)."""
        pid = self.program_pid()
        before = bytes_read(pid)
        self.press(keys)
        wait_input_taken(pid, before, len(keys))

    # -- 5. the program's own wait after Escape ----------------------------

    ESCAPE_PRESSES = 5

    def test_5_escape_wait(self):
        """The program's own wait from reading the Escape key's bytes to acting on them.

        In the inspector, in each mode of the terminal: the program's own
        (the key protocol where the terminal has it), and for kitty and foot
        also their legacy keys, with the program started unasked (see
        start_program).
        The figures go to the page; the only check is that each press is
        read as Escape, from the bytes test_1 recorded in that mode.
        """
        if not has_inspector():
            FINDINGS["escape_wait_ms"] = "skipped: no --keys"
            self.skipTest("skipped: no --keys (the program has no key inspector yet)")
        waits = {}
        for mode in modes_of(TERMINAL):
            with self.subTest(mode=mode):
                self.check_deadline()
                unasked = mode != program_mode(TERMINAL)
                n = self.start_program("--keys", stdout="out", unasked=unasked)
                pid = self.program_pid()
                recorded = FINDINGS.get("bytes", {}).get(mode, {}).get("keys", {}).get("Escape")
                waits[mode] = [self.escape_wait(pid, recorded)
                               for _ in range(self.ESCAPE_PRESSES)]
                if unasked:
                    self.end_program(n)
                    self.finish_program(n, expect_rc=128 + signal.SIGTERM)
                else:
                    self.term.key("ctrl+c")
                    self.finish_program(n)
        FINDINGS["escape_wait_ms"] = waits

    def escape_wait(self, pid, recorded):
        """Types Escape into the inspector running as pid; the milliseconds from the program's
        read of its bytes (its read count, /proc/PID/io) to its line in the output file.

        Both are looked at in turns a fraction of a millisecond apart, and the
        time of a turn counts for what it saw first: the figure is within one
        turn of the truth, and 0 when both came within the same turn.
        """
        out = self.term.path("out")
        read_before = bytes_read(pid)
        written_before = os.path.getsize(out)
        typing = self.term.key_started("Escape")
        read_at = None
        try:
            deadline = time.monotonic() + 5
            while True:
                done = bytes_read(pid)
                written = os.path.getsize(out)
                now = time.monotonic()
                if done is None:
                    raise AssertionError("the program ended while Escape was typed")
                if read_at is None and done > read_before:
                    read_at = now
                if written > written_before:
                    read_at = now if read_at is None else read_at
                    break
                if now > deadline:
                    raise AssertionError("no line for Escape within 5 s (%s)" % (
                        "its bytes not read" if read_at is None else "its bytes read"))
                time.sleep(0.0002)
        finally:
            self.term.finish_keys(typing)

        def line():
            with open(out, "rb") as f:
                f.seek(written_before)
                text = f.read().decode("latin-1")
            return text if text.endswith("\n") else None

        lines = inspector_lines(wait_until(line, "the Escape key's line"))
        self.assertEqual([p for p, _ in lines], [keymatrix.BY_NAME["Escape"].pair],
                         "the inspector's lines for one Escape: %s" % lines)
        if recorded is not None:
            self.assertTrue(lines[0][1].startswith(recorded + " "),
                            "Escape as %s, not as recorded (%s)" % (lines[0][1], recorded))
        return round((now - read_at) * 1000, 1)


def package_version(emulator):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", emulator.package],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "unknown"


def main():
    global ZORVIK, TERMINAL, RESULTS_DIR, SCREENSHOT_DIR
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    ZORVIK, TERMINAL = os.path.abspath(args[0]), args[1]
    rest = args[2:]
    while rest and rest[0] in ("--results", "--screenshots"):
        if rest[0] == "--results":
            RESULTS_DIR = rest[1]
        else:
            SCREENSHOT_DIR = rest[1]
        rest = rest[2:]
    if TERMINAL not in terminals.EMULATORS:
        sys.exit("unknown terminal %r (%s)" % (TERMINAL, ", ".join(terminals.EMULATORS)))
    harness.install_deadline(RUN_SECONDS)
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    finally:
        harness.run_cleanups()
    if RESULTS_DIR:
        os.makedirs(RESULTS_DIR, exist_ok=True)
        FINDINGS["passed"] = program.result.wasSuccessful()
        with open(os.path.join(RESULTS_DIR, TERMINAL + ".json"), "w") as f:
            json.dump(FINDINGS, f, indent=1, sort_keys=True)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
