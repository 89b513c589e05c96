#!/usr/bin/env python3
"""The real zorvik binary on a real Linux console: a kernel booted in QEMU.

Usage: vtconsole_test.py ZORVIK VTPROBE [--cache DIR] [--results DIR] [--mode MODE]
                         [unittest options]

ZORVIK and VTPROBE are statically linked builds (the guest has no C library).
One boot (guest.py) serves the whole run: the program runs on tty1, the VGA
text console, in a session of its own; keys are typed as PC scan codes
through QEMU's keyboard; the screen is read back from the console's memory.
MODE is how the program reads the console's keyboard (console_keys.MODES;
today "keymap", the kernel's own keymap). In order:

- test_0_console: tty1 is the VGA text console, 80x25, in front; the
  kernel's console is elsewhere;
- test_1_dialogue: h u f f Enter, then X: the screen while it runs and
  after it ends is the program's piped screen for the same keys, exit
  status 0, the console's settings as before;
- test_2_break: Ctrl-C ends the dialogue at its next output with "^C" and
  exit status 255, the settings as before;
- test_3_key_matrix: `zorvik --keys` over every key of the matrix
  (console_keys.KEYS), each key's line compared with its PC pair; the
  mode's limits must hold as written (a limited key that reads exactly, or
  otherwise than the limit says, fails); keys that switch consoles in the
  mode are typed one at a time, the switch checked and undone; then a and
  b with Shift held over both;
- test_4_console_switch: away to console 2 and back, by the keys and by
  chvt, while the dialogue runs: its screen is there again and it goes on;
- test_5_kill: SIGKILL to the dialogue; what the console is left in (its
  settings, its keyboard mode) must be what the mode says within
  KILL_DEADLINE, and keys typed on tty1 must reach a reader there.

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
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written beside the sources
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.dirname(HERE))

import console_keys  # noqa: E402
import guest as vm  # noqa: E402
from console_keys import BY_NAME, KEYS, SENTINEL, SENTINEL_PAIR  # noqa: E402
from screen_texts import FROM_PROMPT, NUMBER_PROMPT, RULE  # noqa: E402
from termharness import RAW_MODE  # noqa: E402

ZORVIK = None
VTPROBE = None
CACHE = None
RESULTS_DIR = None
MODE = console_keys.MODES["keymap"]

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


def piped_screen(keys):
    """The final screen of the program fed these bytes through a pipe, as rows."""
    result = subprocess.run([ZORVIK], input=keys.encode("latin-1"), capture_output=True,
                            timeout=30)
    if result.returncode != 0:
        raise AssertionError("piped run of %r ended with %d" % (keys, result.returncode))
    return result.stdout.decode("utf-8").split("\n")[:-1]


def full(rows):
    return rows + [""] * (25 - len(rows))


def running_view(typed, prompt):
    """The screen of the running dialogue after typed, waiting at prompt: rows 1-22 as a
    piped run of the same keys leaves them (its end of input acts as X, which leaves rows
    1 to 22 as they stand while the entry line is empty), the rule, the prompt."""
    rows = full(piped_screen(typed))[:22]
    return rows + [RULE, prompt, ""]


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


def pair_text(pair):
    return "%02X/%02X" % pair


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
        if lim is None:
            if got == [key.pair]:
                results[key.name] = "exact"
                continue
            results[key.name] = "reads " + (" ".join(pair_text(p) for p in got) or "nothing")
            failures.append("%s: expected %s, read %s" % (key.name, pair_text(key.pair), read))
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
                if got == [key.pair] else ""))
    return results, failures


class VirtualConsole(unittest.TestCase):
    guest = None

    @classmethod
    def setUpClass(cls):
        missing = vm.missing_commands()
        if missing:
            raise AssertionError("cannot boot the guest: not installed: %s (scripts/setup.sh "
                                 "vtconsole installs them)" % ", ".join(missing))
        cache = CACHE or tempfile.mkdtemp(prefix="zorvik-vt-cache-")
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
        self.guest.reset_console()

    def tearDown(self):
        FINDINGS.setdefault("test_seconds", {})[self.id().rsplit(".", 1)[1]] = round(
            time.monotonic() - self.started, 1)

    # -- helpers -----------------------------------------------------------

    def start_program(self, args=(), out=None):
        """Starts the program on tty1 and waits until it reads keys (the console raw)."""
        run = self.guest.start(["zorvik"] + MODE.args + list(args), out=out)
        self.addCleanup(run.end)

        def reading():
            if run.finished():
                raise AssertionError("the program ended at once: %s" % run.errors())
            return not self.guest.stty_flags()["icanon"]

        vm.wait_until(reading, "the program to put tty1 in raw mode", detail=run.describe)
        return run

    def start_dialogue(self):
        run = self.start_program()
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

    def finish(self, run, expect=0):
        """Waits for the run's end; checks its exit status and the settings restored."""
        rc = run.exit_status()
        self.assertEqual(rc, expect, "exit status; standard error: %r" % run.errors())
        before, after = run.settings()
        self.assertIsNotNone(before, "no settings recorded before the run")
        self.assertEqual(before, after, "tty1's settings (stty -g) changed")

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
        self.finish(run)
        self.wait_rows(full(piped_screen("huff\rx")), "the screen the program leaves")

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
        self.finish(run, expect=255)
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
                       "pair": pair_text(key.pair),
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
        self.wait_rows(full(piped_screen("hu7f\rff\rx")), "the screen the program leaves")

    # -- 5. kill -9 --------------------------------------------------------

    def test_5_kill(self):
        g = self.guest
        expected = MODE.after_kill
        _, boot_state = g.boot_state()
        run = self.start_dialogue()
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
        FINDINGS["after_kill"] = {
            "settings": "restored" if found["settings"] == before else
                        "left raw" if not differences else "changed: " + " ".join(differences),
            "keyboard": found["keyboard"], "keyboard_at_boot": boot_state["keyboard"]}
        # The keyboard still types on tty1: a reader there gets the keys.
        reader = g.start(["head", "-c", "4"], out="typed")
        self.addCleanup(reader.end)
        reader.pid()
        g.type_text("abc\r")
        vm.wait_until(reader.finished, "a reader on tty1 to get the keys a b c Enter",
                      detail=lambda: "it got %r" % reader.output())
        got = reader.output()
        FINDINGS["after_kill"]["typed"] = got.decode("latin-1")
        self.assertIn(got, (b"abc\r", b"abc\n"), "the keys a b c Enter as read on tty1")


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
