"""The program built for Windows, in a Wine console window, typed at like a
real keyboard.

    windows_test.py --build BUILD-WINDOWS --unix ZORVIK [--unit-tests] [--results DIR]
                    [SUITE...]

BUILD-WINDOWS is the cross build with its tests (scripts/windows.sh build
DIR --tests): zorvik.exe, and tests/console_reader.exe and tests/key_rows.exe
beside the unit tests. ZORVIK is the Unix program, whose screen the Windows
one must match. The Wine prefix and its server are the caller's
(scripts/windows.sh check: WINEPREFIX, with one wineserver -p for the run).

Each console is a wineconsole window on an Xvfb display of the suite's own
(tests/realterm/harness.py's Display), its keys X key events sent with
xdotool through XTEST, as a keyboard sends them. Its screen is read back by
a second process that attaches to the console (console_reader.exe:
AttachConsole, ReadConsoleOutputCharacterW), which also tells the console's
modes: the program is reading once processed input is off. Every wait is for
a state (the console's mode, a line in a file, the screen's rows, a process
gone) with a time-out; the windows and the display are closed on every way
out.

With --unit-tests the unit tests of the cross build (its ctest, under
Wine) run first, on the same display and server. Before anything else the
suite starts Wine's own services (services.exe, explorer.exe ...) with a
program of no consequence: the first program of a server starts them, they
live as long as the server, keep the standard output they inherited (a test
whose output is read would never end) and take the display in force (a
service started without one leaves every later window unseen).

Suites: UnitTests, KeysTest (every key of the PC table through --keys), DialogueTest
(a session's screen against the Unix program's, row for row), BreakTest
(Ctrl-C and Ctrl-Break as keys, exit status 255, the console's modes and
screen after every way out), TooSmallTest (a console that cannot show 80x24,
in a Wine desktop too small for it), PipeTest (the program with
standard input or output not a console: the Unix program's output with CR LF
line ends).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

TESTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests")
sys.path.insert(1, TESTS)
sys.path.insert(1, os.path.join(TESTS, "realterm"))

import scratch  # noqa: E402
from harness import Display, install_deadline, register_cleanup, run_cleanups  # noqa: E402
from termharness import wait_until  # noqa: E402
import keymatrix  # noqa: E402

# The names of the terminals' matrix's keys among the table's rows.
MATRIX_PREFIX = "matrix: "
WINE_VERSION = subprocess.run(["wine", "--version"], capture_output=True, text=True,
                              check=False).stdout.strip()

ARGS = None
DISPLAY = None
ENABLE_PROCESSED_INPUT = 0x1


def exe(name):
    return os.path.join(ARGS.build, name)


def windows_path(path):
    """A Unix path as Wine's drive Z: names it, for a cmd.exe command line:
    Wine passes quotes in an argument on escaped with backslashes, which
    cmd.exe does not take, so the paths must do without."""
    path = os.path.abspath(path)
    if any(c in path for c in ' &|<>^"%'):
        raise unittest.SkipTest("a path cmd.exe would need quotes for: %s" % path)
    return "Z:" + path.replace("/", "\\")


def wine_env():
    env = DISPLAY.env()
    for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.setdefault("WINEDEBUG", "-all")
    return env


def wine(*args, timeout=30, **kwargs):
    return subprocess.run(["wine"] + list(args), env=wine_env(), timeout=timeout,
                          capture_output=True, **kwargs)


def read_console(target="zorvik.exe"):
    """The console of the process, as console_reader.exe reports it, or None."""
    result = wine(exe("tests/console_reader.exe"), target, timeout=15)
    if result.returncode != 0:
        return None
    return parse_report(result.stdout.decode("utf-8", errors="replace"))


def parse_report(text):
    view = {"rows": []}
    for line in text.split("\n"):
        line = line.rstrip("\r")
        if line.startswith("row "):
            view["rows"].append(line[4:])
        elif line == "row":
            view["rows"].append("")
        elif line:
            name, _, value = line.partition(" ")
            if name in ("input-mode", "output-mode"):
                view[name] = int(value, 16)
            else:
                view[name] = tuple(int(n) for n in value.split())
    return view


def end_windows_programs():
    """Ends what a failed test left in the prefix: the program, its console."""
    wine("taskkill", "/f", "/im", "zorvik.exe", timeout=15)


class Console:
    """One wineconsole window running a command line, closed on the way out."""

    def __init__(self, test, *command):
        self.before = set(self._windows())
        self.proc = subprocess.Popen(["wineconsole"] + list(command), env=wine_env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        test.addCleanup(self.close)
        self.window = wait_until(self._focused, "the console window", timeout=30)

    @staticmethod
    def _windows():
        # The console window is the console host's, named for the command;
        # Wine's input method windows beside it are not.
        out = DISPLAY.xdotool("search", "--name", r"\.exe", check=False)
        return [w for w in out.split() if "IME" not in
                DISPLAY.xdotool("getwindowname", w, check=False)]

    def _focused(self):
        """The console's new window, focused, or None while there is none."""
        new = [w for w in self._windows() if w not in self.before]
        if not new:
            return None
        try:
            DISPLAY.focus(new[-1])
        except AssertionError:
            return None  # gone meanwhile (a console of an earlier test closing)
        return new[-1]

    def wait_reading(self, target="zorvik.exe"):
        """Waits until the program reads the console's keys: processed input off."""
        def reading():
            view = read_console(target)
            return view if view and not view["input-mode"] & ENABLE_PROCESSED_INPUT else None
        return wait_until(reading, "the program to read the console's keys", timeout=30)

    def keys(self, *keys, delay=12):
        DISPLAY.key(list(keys), delay)

    def status(self, timeout=30):
        """The exit status wineconsole reports for its program, once it ends."""
        return self.proc.wait(timeout)

    def close(self):
        if self.proc.poll() is None:
            end_windows_programs()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)


def folder(test):
    path = scratch.new_folder("windows")
    test.addCleanup(shutil.rmtree, path, ignore_errors=True)
    return path


def read_lines(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    return [line for line in data.decode("utf-8", errors="replace").split("\r\n")][:-1]


class UnitTests(unittest.TestCase):
    def test_unit_tests_under_wine(self):
        result = subprocess.run(["ctest", "--test-dir", ARGS.build, "-j", str(os.cpu_count()),
                                 "--output-on-failure"], env=wine_env(), capture_output=True,
                                text=True, timeout=600)
        print(result.stdout[-3000:], file=sys.stderr)
        self.assertEqual(result.returncode, 0, "the unit tests under Wine failed")


class KeysTest(unittest.TestCase):
    """Every key of the PC table, typed as X key events into the Wine console,
    through zorvik.exe --keys with its lines going to a file as each key comes."""

    def test_every_key_reads_as_its_pc_pair(self):
        rows_out = wine(exe("tests/key_rows.exe"))
        self.assertEqual(rows_out.returncode, 0, rows_out.stderr)
        rows = []
        for line in rows_out.stdout.decode().splitlines():
            name, keys, num_lock, caps_lock, pair = line.split("\t")
            if name == "Ctrl-C":
                continue  # the break, which ends the inspector: typed last
            if "102nd key" in name:
                # The X server's US keymap has no 102nd key: xdotool would
                # type < and > with the comma key (the unit tests read it).
                continue
            rows.append((name, keys, num_lock == "1", caps_lock == "1", pair))
        # The real-terminal suite's key matrix too, for doc/terminals.md's
        # row of the Windows console.
        # The console reports Alt let go, so the Alt-keypad entry's
        # character is what Alt with a keypad digit key gives.
        matrix = [(MATRIX_PREFIX + key.name, key.keys, key.numlock, False,
                   keymatrix.pair_text(keymatrix.expected_pairs(key, True)[0]))
                  for key in keymatrix.KEYS if key.family != "reference"]
        rows += matrix
        # Fewest lock changes: by the locks' state.
        rows.sort(key=lambda row: (row[2], row[3]))
        here = folder(self)
        lines_file = os.path.join(here, "keys.txt")
        console = Console(self, "cmd", "/c", "%s --keys > %s"
                          % (windows_path(exe("zorvik.exe")), windows_path(lines_file)))
        console.wait_reading()
        num_lock = caps_lock = False
        results = []  # (name, expected, line)
        batch = 16
        for start in range(0, len(rows), batch):
            group = rows[start:start + batch]
            keys = []
            for name, key, want_num, want_caps, pair in group:
                if want_num != num_lock:
                    keys.append("Num_Lock")
                    num_lock = want_num
                if want_caps != caps_lock:
                    keys.append("Caps_Lock")
                    caps_lock = want_caps
                keys.append(key)
            console.keys(*keys)
            count = len(results) + len(group)
            lines = wait_until(lambda: (lambda got: got if len(got) >= count else None)(
                read_lines(lines_file)), "%d lines from the inspector" % count, timeout=20,
                detail=lambda: "\n".join(read_lines(lines_file)[len(results):]))
            for (name, _, _, _, pair), line in zip(group, lines[len(results):count]):
                results.append((name, pair, line))
        if caps_lock:
            console.keys("Caps_Lock")
        # The Alt-keypad entry, delivered as Alt goes up: Alt 6 5 with Num
        # Lock off, Alt 1 3 0 with it on (the keypad's first-level keysyms).
        entries = [(False, ["KP_Right", "KP_Begin"], "41/00"),
                   (True, ["KP_End", "KP_Next", "KP_Insert"], "82/00")]
        for want_num, digits, pair in entries:
            if want_num != num_lock:
                console.keys("Num_Lock")
                num_lock = want_num
            DISPLAY.xdotool("keydown", "alt")
            console.keys(*digits)
            DISPLAY.xdotool("keyup", "alt")
            count = len(results) + 1
            lines = wait_until(lambda: (lambda got: got if len(got) >= count else None)(
                read_lines(lines_file)), "the Alt-keypad entry's line", timeout=20)
            results.append(("Alt-keypad " + " ".join(digits), pair, lines[count - 1]))
        if num_lock:
            console.keys("Num_Lock")
        console.keys("ctrl+c")
        self.assertEqual(console.status(), 0, "the inspector ends at the break with 0")
        lines = read_lines(lines_file)
        self.assertEqual(len(lines), len(results) + 1, "one line a key and the break's")
        fields = lines[-1].split()
        self.assertIn("00/00", fields, "the break's line: %r" % lines[-1])
        self.assertTrue(lines[-1].startswith("vk 43 sc 2E"), lines[-1])

        wrong = []
        findings = {}
        table = 0
        for name, pair, line in results:
            fields = [field for field in line.split("   ") if field]
            read = fields[1].strip() if len(fields) >= 2 else line
            exact = line.startswith("vk ") and read == pair
            if name.startswith(MATRIX_PREFIX):
                findings[name[len(MATRIX_PREFIX):]] = {
                    "result": "exact" if exact else "reads %s" % read, "line": line}
            else:
                table += 1
            if not exact:
                wrong.append("%s: wanted %s, read %r" % (name, pair, line))
        if ARGS.results:
            os.makedirs(ARGS.results, exist_ok=True)
            with open(os.path.join(ARGS.results, "console-windows.json"), "w") as f:
                json.dump({"keys": findings, "wine": WINE_VERSION}, f, indent=1)
        table_wrong = sum(1 for w in wrong if not w.startswith(MATRIX_PREFIX))
        print("windows keys: %d of %d keys of the PC table exact, %d of %d of the terminals' "
              "matrix" % (table - table_wrong, table, len(findings) - (len(wrong) - table_wrong),
                          len(findings)), file=sys.stderr)
        self.assertEqual(wrong, [], "%d of %d keys wrong" % (len(wrong), len(results)))


# The README's session: hexadecimal to unsigned decimal, two numbers, an
# empty Enter, signed decimal to binary with two more numbers.
SESSION = ["h", "u", "f", "f", "Return", "7", "f", "f", "f", "f", "f", "f", "f", "Return",
           "Return", "s", "b", "minus", "1", "Return", "1", "0", "0", "Return"]


def unix_screen(test, keys, last):
    """The Unix program's screen in an 80x25 tmux pane after the keys, and its cursor."""
    socket = os.path.join(folder(test), "tmux")
    tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", ARGS.unix], check=True,
                   timeout=15, env=dict(os.environ, TERM="xterm"))
    test.addCleanup(subprocess.run, tmux + ["kill-server"], capture_output=True, timeout=15)

    def capture():
        out = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True,
                             timeout=15).stdout
        return [line.rstrip() for line in out.split("\n")[:25]]

    wait_until(lambda: any(row.startswith("From:") for row in capture()), "the Unix prompt")
    names = {"Return": "Enter", "minus": "-"}
    for key in keys:
        subprocess.run(tmux + ["send-keys", names.get(key, key)], check=True, timeout=15)
    wait_until(lambda: last in "\n".join(capture()), "the Unix program's last conversion")
    cursor = subprocess.run(tmux + ["display", "-p", "#{cursor_x} #{cursor_y}"],
                            capture_output=True, text=True, timeout=15).stdout.split()
    return capture(), (int(cursor[0]) + 1, int(cursor[1]) + 1)


# A history that scrolls: 24 conversions on rows 3 to 22.
SCROLLED = ["o", "h"] + [k for n in range(1, 25) for k in list(str(n)) + ["Return"]]


class DialogueTest(unittest.TestCase):
    def check_session(self, keys, last):
        expected_rows, expected_cursor = unix_screen(self, keys, last)
        console = Console(self, exe("zorvik.exe"))
        view = console.wait_reading()
        self.assertEqual(view["buffer"], (80, 25), "a screen buffer of 80x25")
        self.assertEqual(view["window"], (0, 0, 79, 24), "its window 80x25")
        console.keys(*keys)

        def same():
            view = read_console()
            return view if view and view["rows"] == expected_rows else None

        def differences():
            view = read_console() or {"rows": []}
            return "\n".join("row %d: windows %r, unix %r" % (n + 1, w, u) for n, (w, u) in
                             enumerate(zip(view["rows"], expected_rows)) if w != u)

        view = wait_until(same, "the Windows screen to match the Unix one", detail=differences)
        self.assertEqual(view["cursor"], expected_cursor)
        console.keys("x")
        self.assertEqual(console.status(), 0)

    def test_session_screen_matches_the_unix_program_row_for_row(self):
        self.check_session(SESSION, "00000000000000000000000001100100 B")

    def test_scrolled_history_matches_the_unix_program_row_for_row(self):
        self.check_session(SCROLLED, "24 Q                                    00000014 H")


class BreakTest(unittest.TestCase):
    """Each way out, run by cmd.exe between two looks at its console: the
    modes and the screen the user had come back, whatever the way."""

    def run_between_looks(self, keys, reading=True):
        here = folder(self)
        before, after, status = (os.path.join(here, name)
                                 for name in ("before.txt", "after.txt", "status.txt"))
        reader = windows_path(exe("tests/console_reader.exe"))
        line = ("{r} --self > {b} & {z} & call echo %errorlevel% > {s} & "
                "{r} --self > {a}").format(r=reader, b=windows_path(before),
                                               z=windows_path(exe("zorvik.exe")),
                                               s=windows_path(status), a=windows_path(after))
        console = Console(self, "cmd", "/c", line)
        if reading:
            console.wait_reading()
        for key in keys:
            if callable(key):
                key()
            else:
                console.keys(key)
        self.assertEqual(console.status(), 0)
        with open(status, "rb") as f:
            code = int(f.read().split()[0])
        with open(before, "rb") as f:
            seen_before = parse_report(f.read().decode("utf-8", errors="replace"))
        with open(after, "rb") as f:
            seen_after = parse_report(f.read().decode("utf-8", errors="replace"))
        for item in ("input-mode", "output-mode", "buffer", "window", "rows"):
            self.assertEqual(seen_after[item], seen_before[item],
                             "the console's %s after the program" % item)
        return code

    def test_x_ends_with_0(self):
        self.assertEqual(self.run_between_looks(["u", "h", "x"]), 0)

    def test_ctrl_c_key_is_the_break(self):
        # The break acts at the next screen output: the 1 echoed.
        self.assertEqual(self.run_between_looks(["u", "h", "ctrl+c", "1"]), 255)

    def test_ctrl_break_key_is_the_break(self):
        self.assertEqual(self.run_between_looks(["u", "h", "ctrl+Pause", "1"]), 255)

    # The break as a console control event (CTRL_C_EVENT, CTRL_BREAK_EVENT)
    # is not tested here: Wine 8's GenerateConsoleCtrlEvent fails with
    # ERROR_INVALID_HANDLE, from a process attached to the console as from
    # one started in it, and with processed input off Wine raises none.


class TooSmallTest(unittest.TestCase):
    def test_a_console_that_cannot_show_80x24_is_refused(self):
        """In a Wine desktop of 320x200 pixels the console's largest window
        has fewer than 80x24 cells: the message and the status of a terminal
        too small."""
        here = folder(self)
        error, status = os.path.join(here, "error.txt"), os.path.join(here, "status.txt")
        line = "%s 2> %s & call echo %%errorlevel%% > %s" % (
            windows_path(exe("zorvik.exe")), windows_path(error), windows_path(status))
        self.addCleanup(end_windows_programs)
        result = subprocess.run(["wine", "explorer", "/desktop=zorvik-small,320x200",
                                 "wineconsole", "cmd", "/c", line], env=wine_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=60)
        self.assertEqual(result.returncode, 0)
        with open(status, "rb") as f:
            self.assertEqual(int(f.read().split()[0]), 1)
        with open(error, "rb") as f:
            message = f.read().decode()
        self.assertRegex(message, r"^zorvik: needs a terminal of at least 80x24, "
                                  r"this one is \d+x\d+\r\n$")


def run_unix(args, data):
    return subprocess.run([ARGS.unix] + args, input=data, capture_output=True, timeout=30)


def run_windows(args, data):
    return wine(exe("zorvik.exe"), *args, input=data, timeout=30)


def crlf(data):
    return data.replace(b"\n", b"\r\n")


class PipeTest(unittest.TestCase):
    def test_one_shot(self):
        result = run_windows(["-f", "hex", "-t", "udec", "ff"], b"")
        self.assertEqual((result.returncode, result.stdout), (0, b"255\r\n"))
        result = run_windows(["-f", "hex", "-t", "udec"], b"ff\r\n10\n")
        self.assertEqual((result.returncode, result.stdout), (0, b"255\r\n16\r\n"))

    def test_piped_sessions_print_the_unix_final_screen(self):
        for keys in (b"huff\r", b"huff\n", b"hu7fffffff\r\rsb-1\r100\r", b"ub\x1b9\r", b""):
            unix = run_unix([], keys)
            windows = run_windows([], keys)
            self.assertEqual((windows.returncode, windows.stdout),
                             (unix.returncode, crlf(unix.stdout)), keys)

    def test_piped_inspector_prints_the_unix_lines(self):
        for keys in (b"ab\x1b[A\x1bOP\r", b"\x1b[15;5~\x7f\t", b"x"):
            unix = run_unix(["--keys"], keys)
            windows = run_windows(["--keys"], keys)
            self.assertEqual((windows.returncode, windows.stdout),
                             (unix.returncode, crlf(unix.stdout)), keys)

    def test_a_failed_read_of_standard_input_is_reported(self):
        """Standard input a file open for writing only: its ReadFile fails,
        in the dialogue as in the key inspector."""
        path = os.path.join(folder(self), "write-only")
        for args in ([], ["--keys"]):
            with open(path, "wb") as write_only:
                result = wine(exe("zorvik.exe"), *args, stdin=write_only)
            self.assertEqual(result.returncode, 1, args)
            self.assertIn(b"zorvik: cannot read standard input: ", result.stderr, args)


def main():
    global ARGS, DISPLAY  # pylint: disable=global-statement
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--unix", required=True)
    parser.add_argument("--unit-tests", action="store_true")
    parser.add_argument("--results", help="where the key matrix's findings go, for doc/terminals.md")
    parser.add_argument("suites", nargs="*")
    ARGS, rest = parser.parse_known_args()
    if "WINEPREFIX" not in os.environ:
        parser.error("run by scripts/windows.sh check, which sets WINEPREFIX")
    install_deadline(600)
    started = time.monotonic()
    try:
        DISPLAY = Display(1280, 1024)
        register_cleanup(end_windows_programs)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        names = ARGS.suites or ((["UnitTests"] if ARGS.unit_tests else []) +
                                ["KeysTest", "DialogueTest", "BreakTest", "TooSmallTest",
                                 "PipeTest"])
        suite = unittest.defaultTestLoader.loadTestsFromNames(names, sys.modules[__name__])
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        run_cleanups()
    print("windows suite: %.1f s" % (time.monotonic() - started), file=sys.stderr)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
