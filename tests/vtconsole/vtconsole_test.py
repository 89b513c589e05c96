#!/usr/bin/env python3
"""The real zorvik binary on a real Linux console: a kernel booted in QEMU.

Usage: vtconsole_test.py ZORVIK VTPROBE [--cache DIR] [--results DIR] [--mode MODE]
                         [unittest options]

ZORVIK and VTPROBE are statically linked builds (the guest has no C library).
One boot (guest.py) serves the whole run: the program runs on tty1, the VGA
text console, in a session of its own, as the ordinary user who owns tty1;
keys are typed as PC scan codes through QEMU's keyboard; the screen is read
back from the console's memory. MODE is how the program reads the console's
keyboard (console_keys.MODES: "raw", its scan codes, the program's default;
"keymap", the kernel's own keymap).

Wherever the program ends or stops, tty1 must be given back within
console_keys.GIVE_BACK_DEADLINE: its settings (stty -g) as before, its
keyboard mode as at boot, its LEDs showing the console's lock states, and
no byte left for the shell to read. In the raw mode that must be the
program's own doing: its guardian is frozen meanwhile (the cgroup freezer)
and, let go afterwards, must end and change nothing. In order:

- test_0_console: tty1 is the VGA text console, 80x25, in front; the
  kernel's console is elsewhere;
- test_1_dialogue: h u f f Enter, then X: the screen while it runs and
  after it ends is the program's piped screen for the same keys, exit
  status 0, the console given back;
- test_2_break: Ctrl-C ends the dialogue at its next output with "^C" and
  exit status 255, the console given back;
- test_3_key_matrix: `zorvik --keys` over every key of the matrix
  (console_keys.KEYS), each key's line compared with its PC pair; the
  mode's limits must hold as written (a limited key that reads exactly, or
  otherwise than the limit says, fails); keys that switch consoles in the
  mode are typed one at a time, the switch checked and undone; then a and
  b with Shift held over both;
- test_4_console_switch: away to console 2 and back, by the keys and by
  chvt, while the dialogue runs: its screen is there again and it goes on;
- test_5_kill: SIGKILL to the dialogue; what the console is left in (its
  settings, its keyboard mode, where the cursor is) must be what the mode
  says within KILL_DEADLINE, and keys typed on tty1 must reach a reader
  there;
- test_6_ending_signals: SIGTERM, SIGHUP and SIGSEGV sent with kill, and
  Ctrl-\ typed: the program ends by the signal (status 128 + its number),
  its screen left on tty1, the cursor where the screen's is (below the
  screen after the fault);
- test_7_lock_lights: Num Lock and Caps Lock typed in `zorvik --keys` light
  their LEDs and count (keypad 1, a); the console keeps the lock states,
  and the defaults a reset brings, when the program has ended, and its LEDs
  follow its own Num Lock again;
- test_8_suspend: `zorvik --keys` in a shell with job control: Ctrl-Z stops
  it (status 128 + SIGTSTP) with the console given back and the cursor
  below the screen; Num Lock and "fg" typed to the shell are the shell's;
  after fg the screen is repainted, the keyboard read as before (raw
  again), the lock state typed meanwhile taken over, and the break ends it;
- test_9_hang_up: the session's leader ends while the dialogue runs, and the
  kernel hangs tty1 up: the console must be given back all the same (in the
  raw mode by the guardian, the program's own descriptors being dead), and
  keys typed there must reach a reader in a new session.

With --results, the run's findings (times, every key's bytes and reading)
go to DIR/console-MODE.json, which make_console_doc.py turns into the key table
of README.md beside this file. --cache is where the kernel and busybox are
kept between runs (a temporary folder without it).
"""

import json
import os
import re
import shutil
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written beside the sources
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.dirname(HERE))

import console_keys  # noqa: E402
import guest as vm  # noqa: E402
import scratch  # noqa: E402
from console_keys import BY_NAME, KEYS, SENTINEL, SENTINEL_PAIR  # noqa: E402
from screen_texts import FROM_PROMPT, NUMBER_PROMPT, RULE  # noqa: E402
from termharness import RAW_MODE, piped_screen, screen_rows  # noqa: E402

ZORVIK = None
VTPROBE = None
CACHE = None
RESULTS_DIR = None
MODE = console_keys.MODES["raw"]

# The run's own deadline, below the ctest time-out, so that QEMU is always
# ended here.
RUN_SECONDS = 360

# The keys of the matrix typed before the suite waits for their lines (and
# checks that console 1 is still in front).
SETTLE_EVERY = 24

# The pause after Escape before the next key, beyond the program's own wait
# for a lone ESC: the next key must not join it.
ESCAPE_PAUSE = 0.3

FINDINGS = {}


class Deadline(Exception):
    pass


_deadline = {"passed": False}


def full(rows):
    return rows + [""] * (25 - len(rows))


def running_view(typed, prompt):
    """The screen of the running dialogue after typed, waiting at prompt: rows 1-22 as a
    piped run of the same keys leaves them (its end of input acts as X, which leaves rows
    1 to 22 as they stand while the entry line is empty), the rule, the prompt."""
    rows = full(screen_rows(piped_screen(ZORVIK, typed)))[:22]
    return rows + [RULE, prompt, ""]


# vtprobe's names of the locks, and the LEDs of the keyboard that show them.
LOCK_LEDS = {"num": "numlock", "caps": "capslock", "scroll": "scrolllock"}

PAIR = re.compile(r"\b([0-9A-F]{2})/([0-9A-F]{2})\b")


def inspector_lines(out):
    """The key inspector's lines as (bytes as hex, pair, line)."""
    lines = []
    for entry in out.split("\n"):
        m = PAIR.search(entry)
        if m:
            shown = entry[:m.start()].strip()
            lines.append(("" if shown == "(no bytes)" else shown,
                          (int(m.group(1), 16), int(m.group(2), 16)), entry))
    return lines


pair_text = console_keys.keymatrix.pair_text


def judge(readings):
    """Each key's lines against its pair and the mode's limits.

    readings: {key name: [(bytes, pair, line)]}. Returns ({key name: result},
    failures); a result is "exact", "limit: ..." or "reads ...".
    """
    results, failures = {}, []

    def bytes_of(name):
        return " ".join(b for b, _, _ in readings.get(name, []))

    for key in KEYS:
        group = readings[key.name]
        got = [p for _, p, _ in group]
        sent = bytes_of(key.name)
        lim = MODE.limits.get(key.name)
        read = "; ".join(e for _, _, e in group) or "nothing"
        # The raw keyboard shows Alt let go: the Alt-keypad entry's character.
        expected = console_keys.keymatrix.expected_pairs(key, MODE.raw_keyboard)
        if lim is None:
            if got == expected:
                results[key.name] = "exact"
                continue
            results[key.name] = "reads " + (" ".join(pair_text(p) for p in got) or "nothing")
            failures.append("%s: expected %s, read %s" % (
                key.name, " ".join(pair_text(p) for p in expected) or "nothing", read))
            continue
        if lim.arrives == "nothing":
            holds, claim = not group, "nothing arrives"
        elif lim.arrives.startswith("bytes "):
            other = BY_NAME[console_keys.limits.reads_as(lim)]
            wanted = console_keys.limits.sent_bytes(lim)
            holds = sent == wanted and got == [other.pair]
            claim = "%s arrives, read as %s" % (wanted, pair_text(other.pair))
        else:
            other = BY_NAME[lim.arrives]
            holds = sent == bytes_of(other.name) and got == [other.pair]
            claim = "the bytes of %s (%s) arrive" % (other.name, bytes_of(other.name))
        if holds:
            results[key.name] = "limit: " + lim.arrives
        else:
            results[key.name] = "reads " + (" ".join(pair_text(p) for p in got) or "nothing")
            failures.append("%s: the limit says %s, but %s%s" % (
                key.name, claim, read, " (exact: the limit no longer holds)"
                if got == expected else ""))
    return results, failures


class VirtualConsole(unittest.TestCase):
    guest = None

    @classmethod
    def setUpClass(cls):
        missing = vm.missing_commands()
        if missing:
            raise AssertionError("cannot boot the guest: not installed: %s (scripts/setup.sh "
                                 "vtconsole installs them)" % ", ".join(missing))
        cache = CACHE or scratch.new_folder("vtcache")
        if CACHE is None:
            cls.temporary_cache = cache
        try:
            kernel, busybox = vm.debian_files(cache)
            FINDINGS["kernel"] = os.path.basename(os.path.dirname(kernel))
            FINDINGS["busybox"] = os.path.basename(os.path.dirname(busybox))
            cls.guest = vm.Guest(kernel, busybox, {"zorvik": ZORVIK, "vtprobe": VTPROBE})
            started = time.monotonic()
            cls.guest.boot()
            FINDINGS["boot_seconds"] = round(cls.guest.boot_seconds, 2)
            # Boot to a running program: the dialogue's first screen on tty1.
            run = cls.guest.start(["zorvik"] + MODE.args)
            cls.guest.wait_screen(lambda s: s.rows[23] == FROM_PROMPT,
                                  "the dialogue's first screen", timeout=20)
            FINDINGS["boot_to_program_seconds"] = round(time.monotonic() - started, 2)
            run.end()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.guest is not None:
            cls.guest.close()
            cls.guest = None
        folder = getattr(cls, "temporary_cache", None)
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
            cls.temporary_cache = None

    def setUp(self):
        if _deadline["passed"]:
            self.fail("the run's own time limit passed in an earlier step")
        self.started = time.monotonic()
        self.thaw_at_end = False
        self.guest.reset_console()

    def tearDown(self):
        FINDINGS.setdefault("test_seconds", {})[self.id().rsplit(".", 1)[1]] = round(
            time.monotonic() - self.started, 1)

    # -- helpers -----------------------------------------------------------

    def start_program(self, args=(), out=None, hold_guardian=True):
        """Starts the program on tty1, as the user who owns it, and waits until it reads
        keys (tty1's settings raw, and in a raw keyboard mode its keyboard too).

        hold_guardian: in a raw keyboard mode the program's guardian is frozen
        (Guest.freeze) until the test ends or release_guardian(run), so that what
        the console is left in after the program ends is the program's own doing.
        """
        run = self.guest.start(["zorvik"] + MODE.args + list(args), out=out, user=vm.USER)
        self.addCleanup(run.end)
        self.wait_reading(run.finished, run.errors, run.describe)
        run.guardian = self.hold_guardian(run.pid()) if hold_guardian else None
        return run

    def wait_reading(self, ended, errors, detail, what="the program to take tty1"):
        """Waits until tty1 is the program's: its settings raw, and its keyboard in a raw
        keyboard mode; ended() says the program has ended."""
        g = self.guest

        def reading():
            raw, keyboard = g.taken()
            if raw and (not MODE.raw_keyboard or keyboard == "raw"):
                return True
            if ended():
                raise AssertionError("the program ended at once: %s" % errors())
            return False

        vm.wait_until(reading, what, detail=detail)

    def hold_guardian(self, pid):
        """In a raw keyboard mode, the program's guardian (its one child) found and frozen
        until the test ends; its pid. None in a mode without one."""
        if not MODE.raw_keyboard:
            return None
        g = self.guest
        found = vm.wait_until(lambda: g.children(pid, "zorvik"), "the program's guardian")
        self.assertEqual(len(found), 1, "the program's children: %s" % found)
        g.freeze(found[0])
        if not self.thaw_at_end:
            self.thaw_at_end = True
            self.addCleanup(g.thaw)
        return found[0]

    def release_guardian(self, run, left):
        """The program has ended, leaving the console as left (console_state()), and its
        guardian, frozen meanwhile, runs on: it must end and change nothing."""
        if run.guardian is None:
            return
        g = self.guest
        g.thaw(wait_for_end=run.guardian)
        state = g.console_state()
        self.assertEqual({k: state[k] for k in ("settings", "probe", "leds")},
                         {k: left[k] for k in ("settings", "probe", "leds")},
                         "the guardian changed the console")

    def note_way_out(self, way, status, found, before, settings=None):
        """Keeps what a way out (or stop) left tty1 in, for the console's page; settings
        says how they differ, if they do."""
        probe = found["probe"]
        FINDINGS.setdefault("ways_out", {})[way] = {
            "status": status, "keyboard": probe["keyboard"], "leds": probe["leds"],
            "locks": probe["locks"], "settings": "as before" if found["settings"] == before
            else settings or "changed", "cursor": list(self.guest.screen().cursor)}

    def given_back(self, before, what):
        """Waits until tty1 is given back: its settings before, the keyboard mode as at boot,
        the LEDs showing the console's lock states, no input waiting (no scan code left for
        the shell). Returns the console's state."""
        g = self.guest
        wanted = g.boot_state()[1]["keyboard"]
        found = {}

        def differences():
            found.update(g.console_state())
            probe, leds = found["probe"], found["leds"]
            locks = set(probe["locks"].split(",")) - {"-"}
            lit = {name for name, led in LOCK_LEDS.items() if leds.get(led)}
            wrong = []
            if found["settings"] != before:
                wrong.append("the settings are %s, before %s" % (found["settings"], before))
            if probe["keyboard"] != wanted:
                wrong.append("the keyboard mode is %s, not %s" % (probe["keyboard"], wanted))
            if probe["leds"] != probe["locks"] or lit != locks:
                wrong.append("the LEDs (%s, lit on the keyboard: %s) are not the lock states "
                             "(%s)" % (probe["leds"], ",".join(sorted(lit)) or "-",
                                       probe["locks"]))
            if probe["input"] != "0":
                wrong.append("%s bytes wait to be read" % probe["input"])
            found["wrong"] = wrong
            return not wrong

        vm.wait_until(differences, "tty1 to be given back %s" % what,
                      timeout=console_keys.GIVE_BACK_DEADLINE,
                      detail=lambda: "; ".join(found.get("wrong", [])))
        return found

    def start_dialogue(self, **kwargs):
        run = self.start_program(**kwargs)
        self.wait_rows(running_view("", FROM_PROMPT), "the dialogue's first screen")
        return run

    def wait_rows(self, rows, what, timeout=vm.TIMEOUT):
        """Waits until tty1 shows exactly rows; fails with the rows that differ."""
        last = []

        def shown():
            last[:] = [self.guest.screen()]
            return last[0].rows == rows

        try:
            vm.wait_until(shown, what, timeout)
        except AssertionError:
            if not last:
                raise
            diff = ["row %2d expected %r\n       got      %r" % (i + 1, e, g)
                    for i, (e, g) in enumerate(zip(rows, last[0].rows)) if e != g]
            self.fail("%s: tty1 differs from the program's screen:\n%s" % (what, "\n".join(diff)))
        return last[0]

    def finish(self, run, expect=0, what="at the end", way=None):
        """Waits for the run's end; checks its exit status and tty1 given back (the settings,
        the keyboard mode, the LEDs) by the program itself, then by its guardian too.
        way: the name under which the findings keep what it left."""
        rc = run.exit_status()
        if rc != expect:
            self.fail("exit status %d, not %d; standard error: %r" % (rc, expect, run.errors()))
        before, after = run.settings()
        self.assertIsNotNone(before, "no settings recorded before the run")
        self.assertEqual(before, after, "tty1's settings (stty -g) changed")
        found = self.given_back(before, what)
        if way:
            self.note_way_out(way, rc, found, before)
        self.release_guardian(run, found)

    def check_locks(self, locks, what):
        """Waits until the console's lock states are locks ({"num", "caps"}) and its LEDs,
        as it says and as the keyboard shows them, are lit alike."""
        g = self.guest
        found = {}

        def shown():
            found.update(g.console_state())
            probe, leds = found["probe"], found["leds"]
            lit = {name for name, led in LOCK_LEDS.items() if leds.get(led)}
            return (set(probe["locks"].split(",")) - {"-"} == locks and
                    probe["leds"] == probe["locks"] and lit == locks)

        vm.wait_until(shown, "the lock states and LEDs %s to be %s" % (
            what, ",".join(sorted(locks)) or "none"), timeout=console_keys.GIVE_BACK_DEADLINE,
            detail=lambda: "vtprobe: %s; the keyboard's LEDs: %s" % (
                found.get("probe"), found.get("leds")))

    def end_process(self, pid):
        """Ends a process of the guest if it still runs (stopped or not)."""
        for signo in (signal.SIGTERM, signal.SIGKILL):
            if not self.guest.alive(pid):
                return
            self.guest.run("kill -%d %d; kill -CONT %d" % (signo, pid, pid))
            try:
                vm.wait_until(lambda: not self.guest.alive(pid), "process %d to end" % pid, 3)
            except AssertionError:
                if signo == signal.SIGKILL:
                    raise

    def keys_reach_tty1(self):
        """Types a b c Enter on tty1 and checks that a reader started there
        gets them, as the console's keyboard gives them; returns what it read."""
        g = self.guest
        reader = g.start(["head", "-c", "4"], out="typed")
        self.addCleanup(reader.end)
        reader.pid()
        g.type_text("abc\r")
        vm.wait_until(reader.finished, "a reader on tty1 to get the keys a b c Enter",
                      detail=lambda: "it got %r" % reader.output())
        got = reader.output()
        self.assertIn(got, (b"abc\r", b"abc\n"), "the keys a b c Enter as read on tty1")
        return got

    def keypad_1_after_fg(self, shell, record, pid, shown):
        """fg typed to the job shell: the line it read, the program taking tty1
        again with its screen repainted, then keypad 1; the last two lines
        (keypad 1 before the stop, and now)."""
        g = self.guest
        vm.wait_until(lambda: record("typed"), "the shell to read fg", detail=shell.describe)
        self.assertEqual(record("typed"), "fg\n", "the line the shell read")
        self.wait_reading(lambda: not g.alive(pid), shell.errors, shell.describe,
                          what="the program to take tty1 again after fg")
        self.wait_rows(shown, "the screen repainted after fg")
        g.key("kp_1")
        _, lines = self.key_lines(2, "the line of keypad 1 after fg", shell.describe)
        return lines

    def end_job_with_break(self, shell, record, what):
        """Ctrl-C ends the job in front with status 0, and the shell after it."""
        self.guest.key("ctrl-c")
        vm.wait_until(lambda: record("resumed"), "the job to end", detail=shell.describe)
        self.assertEqual(record("resumed"), "0\n", "the job's status after fg and the break")
        self.finish(shell, what=what)

    def key_lines(self, count, what, detail=None):
        """Waits for count lines of keys on the inspector's screen (rows 4 to 22); the
        screen's rows and the pairs of the lines."""
        g = self.guest
        seen = []

        def enough():
            seen[:] = [g.screen().rows]
            return len(inspector_lines("\n".join(seen[0][3:22]))) >= count

        vm.wait_until(enough, what, detail=detail)
        return seen[0], [pair_text(p) for _, p, _ in inspector_lines("\n".join(
            seen[0][3:22]))]

    def start_jobs(self, script, folder):
        """Starts a shell with job control (script, given folder and the command of
        `zorvik --keys` as the user) on tty1; the shell's Run and a reader of the files
        it writes in folder."""
        g = self.guest
        g.check("rm -rf %s && mkdir %s" % (folder, folder))
        program = ["zorvik"] + MODE.args + ["--keys"]
        shell = g.start(["sh", "-c", script, "job", folder, "su", vm.USER, "-c",
                         "exec " + " ".join(vm.quote(a) for a in program)])
        self.addCleanup(shell.end)

        def record(name):
            return (g.read_file("%s/%s" % (folder, name)) or b"").decode("latin-1")

        return shell, record

    def job_started(self, shell, record, name, what):
        """The pid the job shell wrote to its file name, once the program has taken tty1."""
        g = self.guest
        pid = int(vm.wait_until(lambda: record(name).strip(), "the %s to start" % what,
                                detail=shell.describe))
        self.addCleanup(self.end_process, pid)
        self.wait_reading(lambda: not g.alive(pid), shell.errors, shell.describe,
                          what="the %s to take tty1" % what)
        return pid

    def raw_differences(self):
        """The flags of tty1 that are not as raw mode has them (termharness.RAW_MODE)."""
        flags = self.guest.stty_flags()
        return [("" if flags.get(name) else "-") + name for name, on in RAW_MODE.items()
                if flags.get(name) != on]

    # -- 0. the console under test -----------------------------------------

    def test_0_console(self):
        g = self.guest
        self.assertEqual(g.active_console(), 1)
        self.assertEqual(g.check("cat /sys/class/tty/console/active").split(), ["ttyS0"],
                         "the kernel's messages go to the first serial port only")
        drivers = g.check("cat /sys/class/vtconsole/vtcon*/name")
        self.assertRegex(drivers, r"\(S\) VGA\+", "tty1 on the VGA text console")
        self.assertEqual(g.check("stty size < /dev/tty1").split(), ["25", "80"])
        screen = g.screen()
        self.assertEqual((screen.width, screen.height), (80, 25))
        FINDINGS["console"] = {"driver": drivers.strip(), "kernel": g.check("uname -r").strip(),
                               "probe": g.probe(), "leds": g.leds()}

    # -- 1. the dialogue ---------------------------------------------------

    def test_1_dialogue(self):
        run = self.start_dialogue()
        self.guest.type_text("huff\r")
        self.wait_rows(running_view("huff\r", NUMBER_PROMPT), "after h u f f Enter")
        self.guest.type_text("x")
        self.finish(run, way="X")
        self.wait_rows(full(screen_rows(piped_screen(ZORVIK, "huff\rx"))),
                       "the screen the program leaves")

    # -- 2. the break ------------------------------------------------------

    def test_2_break(self):
        run = self.start_dialogue()
        self.guest.type_text("hu1")
        typed = running_view("hu", NUMBER_PROMPT)
        typed[3] = " " * 6 + "1"
        self.wait_rows(typed, "the 1 typed")
        self.guest.key("ctrl-c")
        # The break acts at the next output, the echo of the next key.
        self.guest.type_text("2")
        self.finish(run, expect=255, way="Ctrl-C, the break")
        rows = self.guest.screen().rows
        self.assertEqual(rows[3], " " * 6 + "12^C")
        self.assertEqual(rows[:3], typed[:3])
        self.assertEqual(rows[22:24], [RULE, NUMBER_PROMPT])

    # -- 3. the key matrix -------------------------------------------------

    def test_3_key_matrix(self):
        g = self.guest
        run = self.start_program(["--keys"], out="keys")
        typed = []  # the keys typed so far, each followed by the sentinel
        switched = {}

        def sentinels():
            return sum(1 for _, p, _ in inspector_lines(run.output().decode("latin-1"))
                       if p == SENTINEL_PAIR)

        def settle(what):
            """Waits until every key typed so far has its sentinel's line."""
            shown = g.active_console()
            if shown != 1:
                g.check("chvt 1")
                self.fail("console %d came to the front while typing %s" % (shown, what))
            vm.wait_until(lambda: sentinels() >= len(typed),
                          "the lines of %s (%d keys typed)" % (what, len(typed)),
                          timeout=10 + 0.2 * len(typed),
                          detail=lambda: "the inspector wrote:\n%s" % run.output().decode(
                              "latin-1")[-1500:])

        numlock = False
        for key in KEYS:
            if typed and len(typed) % SETTLE_EVERY == 0:
                settle("the keys up to %s" % typed[-1])
            if key.numlock != numlock:
                g.key("num_lock")
                numlock = key.numlock
                self.check_num_lock(numlock)
            name = console_keys.qemu_key(key.keys)
            if key.name in MODE.switches:
                # The console it brings up is checked, then console 1 brought back
                # (chvt waits for it) before the sentinel. The keys before it have
                # gone to console 1 already: the kernel takes keys in order.
                target = MODE.switches[key.name]
                g.key(name)
                g.wait_console(target, timeout=3)
                switched[key.name] = target
                g.check("chvt 1")
            else:
                g.key(name)
                if key.name == "Escape":
                    time.sleep(ESCAPE_PAUSE)
            g.key(SENTINEL)
            typed.append(key.name)
        settle("the last keys")
        if numlock:
            g.key("num_lock")
            self.check_num_lock(False)
        # A modifier held down over several keys.
        with g.holding("shift"):
            g.keys("a", "b")
        g.key("ctrl-c")
        self.finish(run)

        readings, current = [], []
        for entry in inspector_lines(run.output().decode("latin-1")):
            if entry[1] == SENTINEL_PAIR:
                readings.append(current)
                current = []
            else:
                current.append(entry)
        self.assertEqual(len(readings), len(typed), "one group of lines per key")
        self.assertEqual([p for _, p, _ in current], [(0x41, 0x1E), (0x42, 0x30), (0, 0)],
                         "a and b with Shift held over both, then the break: %s" % current)
        readings = dict(zip(typed, readings))
        results, failures = judge(readings)
        FINDINGS["mode"] = MODE.name
        FINDINGS["keys"] = {
            key.name: {"family": key.family, "typed": console_keys.qemu_key(key.keys),
                       "pair": " ".join(pair_text(p) for p in console_keys.keymatrix.expected_pairs(
                           key, MODE.raw_keyboard)) or "-",
                       "bytes": [b for b, _, _ in readings[key.name]],
                       "read": [pair_text(p) for _, p, _ in readings[key.name]],
                       "result": results[key.name],
                       "why": MODE.limits[key.name].why if key.name in MODE.limits else None,
                       "switched_to": switched.get(key.name)}
            for key in KEYS}
        self.assertEqual(failures, [], "\n".join(failures))

    def check_num_lock(self, on):
        """Num Lock's state as the console keeps it and its LED as the keyboard shows it."""
        g = self.guest
        vm.wait_until(lambda: ("num" in g.probe()["locks"].split(",")) == on,
                      "the console's Num Lock to be %s" % ("on" if on else "off"))
        vm.wait_until(lambda: g.leds().get("numlock") == on,
                      "the keyboard's Num Lock LED to be %s" % ("lit" if on else "dark"),
                      detail=lambda: "the LEDs: %s" % g.leds())

    # -- 4. a console switch -----------------------------------------------

    def test_4_console_switch(self):
        g = self.guest
        run = self.start_dialogue()
        g.type_text("hu7f\r")
        shown = running_view("hu7f\r", NUMBER_PROMPT)
        self.wait_rows(shown, "after h u 7 f Enter")
        ways = [("the keys", lambda: g.key("ctrl-alt-f2"), lambda: g.key("ctrl-alt-f1")),
                ("chvt", lambda: g.check("chvt 2"), lambda: g.check("chvt 1"))]
        for how, away, back in ways:
            with self.subTest(switched_by=how):
                away()
                g.wait_console(2)
                # Keys typed on console 2 are not the program's.
                g.type_text("1\r")
                self.assertFalse(run.finished(), "the program ended on the switch away")
                back()
                g.wait_console(1)
                self.wait_rows(shown, "tty1 back in front (switched by %s)" % how)
        g.type_text("ff\r")
        self.wait_rows(running_view("hu7f\rff\r", NUMBER_PROMPT), "keys after the switches")
        g.type_text("x")
        self.finish(run)
        self.wait_rows(full(screen_rows(piped_screen(ZORVIK, "hu7f\rff\rx"))),
                       "the screen the program leaves")

    # -- 5. kill -9 --------------------------------------------------------

    def test_5_kill(self):
        g = self.guest
        expected = MODE.after_kill
        _, boot_state = g.boot_state()
        run = self.start_dialogue(hold_guardian=False)
        g.type_text("hu1")
        typed = running_view("hu", NUMBER_PROMPT)
        typed[3] = " " * 6 + "1"
        self.wait_rows(typed, "the 1 typed")
        before = run.settings()[0]
        run.signal(signal.SIGKILL)
        self.assertEqual(run.exit_status(), 128 + signal.SIGKILL)
        killed = time.monotonic()
        found = {}

        def state():
            found.update(settings=g.check("stty -g < /dev/tty1").strip(),
                         keyboard=g.probe()["keyboard"])
            return found

        if expected["settings"] == "restored":
            vm.wait_until(lambda: state()["settings"] == before,
                          "tty1's settings to be restored", timeout=console_keys.KILL_DEADLINE,
                          detail=lambda: "tty1's settings: %s, before: %s" % (
                              found.get("settings"), before))
        else:
            # Whatever is to give the settings back has had its time.
            time.sleep(max(0.0, killed + console_keys.KILL_DEADLINE - time.monotonic()))
            state()
            self.assertEqual(self.raw_differences(), [],
                             "tty1 no longer raw after the kill (the mode says it stays raw)")
        vm.wait_until(lambda: state()["keyboard"] == expected["keyboard"],
                      "tty1's keyboard mode to be %s" % expected["keyboard"],
                      timeout=max(0.1, killed + console_keys.KILL_DEADLINE - time.monotonic()),
                      detail=lambda: "its keyboard mode: %s" % found.get("keyboard"))
        differences = self.raw_differences()
        if MODE.raw_keyboard:
            # The guardian leaves the cursor below the screen, as a fault's handler does,
            # where the shell's report of the killed job goes.
            self.assertEqual(g.screen().cursor, (1, 25), "the cursor after the guardian")
        FINDINGS["after_kill"] = {
            "settings": "restored" if found["settings"] == before else
                        "left raw" if not differences else "changed: " + " ".join(differences),
            "keyboard": found["keyboard"], "keyboard_at_boot": boot_state["keyboard"]}
        self.note_way_out("kill -9", 128 + signal.SIGKILL, g.console_state(), before,
                          FINDINGS["after_kill"]["settings"])
        # The keyboard still types on tty1: a reader there gets the keys.
        FINDINGS["after_kill"]["typed"] = self.keys_reach_tty1().decode("latin-1")

    # -- 6. the ending signals ---------------------------------------------

    def test_6_ending_signals(self):
        g = self.guest
        typed = running_view("hu", NUMBER_PROMPT)
        typed[3] = " " * 6 + "1"
        for how, signo, key in ENDINGS:
            with self.subTest(ended_by=how):
                g.reset_console()
                run = self.start_dialogue()
                g.type_text("hu1")
                self.wait_rows(typed, "the 1 typed")
                if key:
                    g.key(key)
                else:
                    run.signal(signo)
                # Ended by the signal itself (the shell sees 128 + its number), the
                # console given back by the program, not by its guardian.
                self.finish(run, expect=128 + signo, what="after %s" % how,
                            way=how + ("" if key else " (kill)"))
                screen = g.screen()
                self.assertEqual(screen.rows, typed, "the screen the program leaves")
                # The cursor where the screen has it; a fault's handler puts it below
                # the screen (its bytes made at the start).
                self.assertEqual(screen.cursor, (1, 25) if signo == signal.SIGSEGV else (8, 4),
                                 "the cursor the program leaves")

    # -- 7. the Alt-keypad entry --------------------------------------------

    def test_7_alt_keypad_entry(self):
        # The PC's character entry on the raw keyboard: Alt held, a number typed
        # on the keypad, Alt let go gives that character with scan code 0; one
        # byte (321 is 41h), 0 gives nothing, Num Lock does not matter, another
        # key ends the entry.
        if not MODE.raw_keyboard:
            self.skipTest("the console's keymap composes the character itself")
        g = self.guest
        run = self.start_program(["--keys"], out="keys")
        for digits in ("130", "65", "321", "256"):
            with g.holding("alt"):
                g.keys(*["kp_" + d for d in digits])
        g.key("num_lock")
        with g.holding("alt"):
            g.keys("kp_6", "kp_5")
        g.key("num_lock")
        with g.holding("alt"):
            g.keys("kp_6", "a", "kp_5")
        g.key("ctrl-c")
        self.finish(run)
        got = [pair_text(p) for _, p, _ in inspector_lines(run.output().decode("latin-1"))]
        self.assertEqual(got, ["82/00", "41/00", "41/00", "41/00", "00/1E", "05/00", "00/00"],
                         "Alt 130, 65, 321, 256, 65 with Num Lock, 6 a 5, the break")

    # -- 7. the lock lights ------------------------------------------------

    def test_7_lock_lights(self):
        g = self.guest
        # Lock states a reset of the console brings (setleds -D): the program keeps them.
        g.check("vtprobe /dev/tty1 defaults=num")
        run = self.start_program(["--keys"], out="keys")
        g.key("num_lock")
        self.check_locks({"num"}, "after Num Lock in the program")
        g.key("kp_1")
        g.key("caps_lock")
        self.check_locks({"num", "caps"}, "after Caps Lock in the program")
        g.key("a")
        g.key("ctrl-c")
        self.finish(run)
        got = [p for _, p, _ in inspector_lines(run.output().decode("latin-1"))]
        wanted = [MODE.reading("Keypad 1 (Num Lock)").pair, (0x41, 0x1E), (0, 0)]
        self.assertEqual([pair_text(p) for p in got], [pair_text(p) for p in wanted],
                         "keypad 1 with Num Lock, a with Caps Lock, the break")
        # The console's own lock states are the program's: they stay, with the defaults.
        self.check_locks({"num", "caps"}, "after the program")
        self.assertEqual(g.probe()["defaults"], "num", "the lock states a reset brings")
        # The LEDs show the console's lock states again: Num Lock typed now is the
        # kernel's, and its LED follows.
        g.key("num_lock")
        self.check_locks({"caps"}, "after Num Lock on the console")

    # -- 8. suspend and fg -------------------------------------------------

    def test_8_suspend(self):
        g = self.guest
        shell, record = self.start_jobs(JOB_SHELL, "/tmp/job")
        pid = self.job_started(shell, record, "program", "job")
        shell.guardian = self.hold_guardian(pid)
        before = shell.settings()[0]

        g.key("num_lock")
        self.check_locks({"num"}, "after Num Lock in the program")
        g.key("kp_1")
        shown, _ = self.key_lines(1, "the line of keypad 1", shell.describe)
        g.key("ctrl-z")
        stopped = vm.wait_until(lambda: record("stopped"), "the job to stop",
                                detail=shell.describe)
        self.assertEqual(stopped, "%d\n" % (128 + signal.SIGTSTP), "the stopped job's status")
        # Stopped: the console given back, its Num Lock on as the program left it, the
        # cursor below the screen for the shell.
        self.note_way_out("Ctrl-Z, while stopped", int(stopped), self.given_back(
            before, "while the program is stopped"), before)
        self.check_locks({"num"}, "while the program is stopped")
        self.assertEqual(g.screen().cursor, (1, 25), "the cursor while the program is stopped")
        # A lock key typed meanwhile is the console's, and stays so after fg.
        g.key("num_lock")
        self.check_locks(set(), "after Num Lock typed to the shell")
        # What is typed reaches the shell as text: fg, and the job in front again.
        g.type_text("fg\r")
        lines = self.keypad_1_after_fg(shell, record, pid, shown)
        self.assertEqual(lines, [pair_text(MODE.reading(name).pair) for name in (
            "Keypad 1 (Num Lock)", "Keypad End")], "keypad 1 before the suspend (Num Lock on) "
            "and after fg (Num Lock off)")
        self.check_locks(set(), "after fg")
        self.end_job_with_break(shell, record, "after fg and the break")
        self.note_way_out("fg, then Ctrl-C", int(record("resumed")), g.console_state(), before)

    # -- 9. a hang-up ------------------------------------------------------

    def test_9_hang_up(self):
        g = self.guest
        run = self.start_dialogue(hold_guardian=False)
        g.type_text("hu1")
        typed = running_view("hu", NUMBER_PROMPT)
        typed[3] = " " * 6 + "1"
        self.wait_rows(typed, "the 1 typed")
        pid, before = run.pid(), run.settings()[0]
        guardians = g.children(pid, "zorvik")
        # The session's leader ends, as a login shell killed or logged out: the kernel
        # hangs tty1 up, and the program gets SIGHUP and a terminal it can no longer use.
        g.check("kill -HUP %d" % g.session().leader())
        vm.wait_until(lambda: not g.alive(pid), "the program to end at the hang-up")
        found = self.given_back(before, "after the hang-up")
        self.note_way_out("a hang-up", None, found, before)
        for guardian in guardians:
            vm.wait_until(lambda: not g.alive(guardian), "the guardian to end")
        FINDINGS["after_hang_up"] = {"keyboard": found["probe"]["keyboard"],
                                     "cursor": g.screen().cursor}
        if MODE.raw_keyboard:
            self.assertEqual(g.screen().cursor, (1, 25), "the cursor after the guardian")
        # A new session on tty1 reads the keys typed there.
        self.keys_reach_tty1()


    # -- 10. lock states and lights set from outside -----------------------

    def test_10_locks_from_outside(self):
        g = self.guest
        # Caps Lock on before the program: it reads the console's three lock states, and
        # keeps this one and its LED.
        g.check("vtprobe /dev/tty1 locks=caps")
        self.check_locks({"caps"}, "before the program")
        run = self.start_program(["--keys"], out="keys")
        self.check_locks({"caps"}, "as the program starts")
        g.key("a")
        if MODE.raw_keyboard:
            # Another process lights an LED of its own (KDSETLED, as setleds -L does):
            # the program, which has the lights, gives them back showing the lock states.
            g.check("vtprobe /dev/tty1 leds=num")
            vm.wait_until(lambda: g.probe()["leds"] == "num", "the Num Lock LED lit from "
                          "outside", detail=lambda: "vtprobe: %s" % g.probe())
        g.key("ctrl-c")
        self.finish(run)
        got = [p for _, p, _ in inspector_lines(run.output().decode("latin-1"))]
        self.assertEqual([pair_text(p) for p in got], [pair_text(p) for p in (
            (0x41, 0x1E), (0, 0))], "a with Caps Lock on from the start, the break")
        self.check_locks({"caps"}, "after the program")

    # -- 11. SIGSTOP from elsewhere ----------------------------------------

    def test_11_stop_from_elsewhere(self):
        g = self.guest
        shell, record = self.start_jobs(JOB_SHELL, "/tmp/stop")
        pid = self.job_started(shell, record, "program", "job")
        shell.guardian = None  # left to act: the program cannot catch SIGSTOP
        before = shell.settings()[0]
        g.key("num_lock")
        self.check_locks({"num"}, "after Num Lock in the program")
        g.key("kp_1")
        shown, _ = self.key_lines(1, "the line of keypad 1", shell.describe)
        g.check("kill -STOP %d" % pid)
        stopped = vm.wait_until(lambda: record("stopped"), "the job to stop",
                                detail=shell.describe)
        self.assertEqual(stopped, "%d\n" % (128 + signal.SIGSTOP), "the stopped job's status")
        way = "SIGSTOP (kill), while stopped"
        if MODE.raw_keyboard:
            # The guardian sees its program stopped and gives tty1 back as a Ctrl-Z would:
            # the keyboard's mode, Num Lock still on, the settings, the cursor below the
            # screen; what the shell reads is text again, not scan codes.
            self.note_way_out(way, int(stopped), self.given_back(
                before, "while the program is stopped by SIGSTOP"), before)
            self.check_locks({"num"}, "while the program is stopped")
            self.assertEqual(g.screen().cursor, (1, 25),
                             "the cursor while the program is stopped")
            g.type_text("fg\r")
        else:
            # Through the keymap nothing is to be given back but the settings, which no
            # one is left to restore: they stay raw, and Enter is CR for the shell.
            found = g.console_state()
            self.assertEqual(found["probe"]["keyboard"], g.boot_state()[1]["keyboard"])
            self.note_way_out(way, int(stopped), found, before,
                              "left raw" if not self.raw_differences() else None)
            g.type_text("fg")
            g.key("ctrl-j")
        # Continued by fg: the program takes tty1 again, as after a suspend.
        lines = self.keypad_1_after_fg(shell, record, pid, shown)
        self.assertEqual(lines, [pair_text(MODE.reading("Keypad 1 (Num Lock)").pair)] * 2,
                         "keypad 1 before the stop and after fg (Num Lock on)")
        self.end_job_with_break(shell, record, "after SIGSTOP, fg and the break")

    # -- 12. a second program while the first is stopped -------------------

    def test_12_two_programs(self):
        ways = [("kill %1", "kill -TERM {0}; kill -CONT {0}"), ("kill -9", "kill -KILL {0}")]
        for how, command in ways:
            with self.subTest(first_ended_by=how):
                self.guest.reset_console()
                shell, record = self.start_jobs(TWO_JOBS_SHELL, "/tmp/jobs")
                try:
                    self.second_program_kept(shell, record, command)
                finally:
                    # Whatever failed, nothing of this run is left for the next one.
                    for name in ("second", "first"):
                        if record(name).strip():
                            self.end_process(int(record(name)))
                    shell.end()

    def second_program_kept(self, shell, record, command):
        """test_12 with the first program ended by command ({0}: its pid)."""
        g = self.guest
        shell.guardian = None
        first = self.job_started(shell, record, "first", "first program")
        guardians = [] if not MODE.raw_keyboard else vm.wait_until(
            lambda: g.children(first, "zorvik"), "the first program's guardian")
        g.key("ctrl-z")
        vm.wait_until(lambda: record("stopped"), "the first program to stop",
                      detail=shell.describe)
        self.job_started(shell, record, "second", "second program")
        g.key("a")
        shown, _ = self.key_lines(1, "the second program's line of a", shell.describe)
        screen = g.screen()
        settings = g.check("stty -g < /dev/tty1").strip()
        # The first one ends from elsewhere, its guardian with it: they undo
        # nothing of the console, which is the second one's since.
        g.check(command.format(first))
        vm.wait_until(lambda: not g.alive(first), "the first program to end")
        for guardian in guardians:
            vm.wait_until(lambda: not g.alive(guardian),
                          "the first program's guardian to end")
        if MODE.raw_keyboard:
            self.assertEqual(g.probe()["keyboard"], "raw",
                             "the second program's keyboard mode")
        self.assertEqual(g.check("stty -g < /dev/tty1").strip(), settings,
                         "tty1's settings, the second program's")
        now = g.screen()
        self.assertEqual((now.rows, now.cursor), (shown, screen.cursor),
                         "the second program's screen")
        # The second one reads its keys as before: a, and Ctrl-C as its break.
        g.key("a")
        _, lines = self.key_lines(2, "the second program's second line of a",
                                  shell.describe)
        self.assertEqual(lines, [pair_text((0x61, 0x1E))] * 2, "a, twice")
        g.key("ctrl-c")
        vm.wait_until(lambda: record("second_ended"), "the second program to end",
                      detail=shell.describe)
        self.assertEqual(record("second_ended"), "0\n",
                         "the second program's status after the break")
        self.finish(shell, what="after both programs")


# The ways the program is ended from outside in test_6, each a signal (sent with kill,
# or raised by the key named).
ENDINGS = [
    ("SIGTERM", signal.SIGTERM, None),
    ("SIGHUP", signal.SIGHUP, None),
    ("SIGSEGV", signal.SIGSEGV, None),  # a fault: its handler gives the console back
    ("Ctrl-\\", signal.SIGQUIT, "ctrl-backslash"),
]

# The shell with job control of test_8, as a login shell on tty1 is one:
# busybox sh with job control turned on (set -m), non-interactive so that it
# changes no setting of the console itself. JOB DIR COMMAND...: runs
# COMMAND (writing its pid to DIR/program) as a job in the foreground; once
# the job has stopped it writes the job's status to DIR/stopped, reads a
# line from the console (what is typed there), writes it to DIR/typed and,
# if it is "fg", brings the job back to the foreground; its status then
# goes to DIR/resumed.
JOB_SHELL = r"""dir=$1; shift
set -m
sh -c 'echo $$ > "$0/program"; exec "$@"' "$dir" "$@"
echo $? > "$dir/stopped"
IFS= read -r line
printf '%s\n' "$line" > "$dir/typed"
[ "$line" = fg ] && fg
echo $? > "$dir/resumed"
"""


# The shell of test_12, with job control as JOB_SHELL: JOB DIR COMMAND... runs
# COMMAND as a job in the foreground (its pid to DIR/first); once it has
# stopped (its status to DIR/stopped), runs COMMAND again as a second job in
# the foreground (its pid to DIR/second, its status to DIR/second_ended).
TWO_JOBS_SHELL = r"""dir=$1; shift
set -m
sh -c 'echo $$ > "$0/first"; exec "$@"' "$dir" "$@"
echo $? > "$dir/stopped"
sh -c 'echo $$ > "$0/second"; exec "$@"' "$dir" "$@"
echo $? > "$dir/second_ended"
"""

def main():
    global ZORVIK, VTPROBE, CACHE, RESULTS_DIR, MODE
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    ZORVIK, VTPROBE = os.path.abspath(args[0]), os.path.abspath(args[1])
    rest = args[2:]
    while rest and rest[0] in ("--cache", "--results", "--mode"):
        if len(rest) < 2:
            sys.exit(__doc__)
        if rest[0] == "--cache":
            CACHE = rest[1]
        elif rest[0] == "--results":
            RESULTS_DIR = rest[1]
        else:
            if rest[1] not in console_keys.MODES:
                sys.exit("unknown mode %r (%s)" % (rest[1], ", ".join(console_keys.MODES)))
            MODE = console_keys.MODES[rest[1]]
        rest = rest[2:]
    for path in (ZORVIK, VTPROBE):
        if not os.access(path, os.X_OK):
            sys.exit("%s is not an executable" % path)

    def on_alarm(*_):
        _deadline["passed"] = True
        raise Deadline("the run's own time limit of %d s passed" % RUN_SECONDS)

    def on_term(signo, _):
        VirtualConsole.tearDownClass()
        os._exit(128 + signo)

    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGHUP, on_term)
    signal.alarm(RUN_SECONDS)
    started = time.monotonic()
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    finally:
        VirtualConsole.tearDownClass()
    FINDINGS["suite_seconds"] = round(time.monotonic() - started, 1)
    print("vtconsole: boot %s s, boot to a running program %s s, the suite %s s" % (
        FINDINGS.get("boot_seconds"), FINDINGS.get("boot_to_program_seconds"),
        FINDINGS["suite_seconds"]))
    if RESULTS_DIR:
        os.makedirs(RESULTS_DIR, exist_ok=True)
        FINDINGS["passed"] = program.result.wasSuccessful()
        with open(os.path.join(RESULTS_DIR, "console-%s.json" % MODE.name), "w") as f:
            json.dump(FINDINGS, f, indent=1, sort_keys=True)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
