"""Real terminal emulators on a virtual X display, typed at with XTEST key events.

A Display is an Xvfb server of its own (a free display number above :0, an
authorization cookie, no TCP). A Terminal is one emulator window on it,
80x25, running a small command loop: the test hands it shell commands through
a FIFO and learns their exit codes from files, so one window serves the whole
run of a terminal. Keys are typed with xdotool into the focused window, which
sends them through the XTEST extension like a real keyboard (no synthetic
XSendEvent events, which several emulators ignore).

Everything started here is ended on every way out: the objects are context
managers and also register with the module's cleanup list, which runs at
exit, on SIGTERM and SIGHUP, and on the run's own deadline (SIGALRM); each
child also gets SIGTERM from the kernel should this process die without
cleaning up (PR_SET_PDEATHSIG).

Waiting is done on events (a file appearing, text in a view) with time-outs;
the only fixed pauses are those that are the point of a check (the Escape
key's delay).
"""

import ctypes
import os
import secrets
import shlex
import shutil
import signal
import subprocess
import tempfile
import time

PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDER = os.path.join(HERE, "recorder.py")

_cleanups = []  # callables, run last-in first-out


def _set_parent_death_signal():
    """Runs in each child before exec: SIGTERM when this process dies."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def spawn(argv, env=None, **kwargs):
    return subprocess.Popen(argv, env=env, preexec_fn=_set_parent_death_signal,
                            stdin=subprocess.DEVNULL, **kwargs)


def register_cleanup(fn):
    _cleanups.append(fn)
    return fn


def run_cleanups():
    while _cleanups:
        fn = _cleanups.pop()
        try:
            fn()
        except Exception:  # cleanup goes on whatever one step did
            pass


class Deadline(Exception):
    """The run's own time limit passed (raised from SIGALRM)."""


_deadline = {"passed": False}


def deadline_passed():
    return _deadline["passed"]


def install_deadline(seconds):
    """Raises Deadline in the main thread after seconds; SIGTERM/SIGHUP clean up and exit."""

    def on_alarm(*_):
        _deadline["passed"] = True
        raise Deadline("the run's own time limit of %d s passed" % seconds)

    def on_term(signo, _):
        run_cleanups()
        os._exit(128 + signo)

    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGHUP, on_term)
    signal.alarm(seconds)


def stop_process(proc, timeout=5.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout)


def wait_for(predicate, what, timeout=10.0, interval=0.01):
    """Polls predicate until it returns something true; raises AssertionError after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Display:
    """An Xvfb server on a free display number (never :0), with its own cookie."""

    def __init__(self, width=1024, height=768):
        self.dir = tempfile.mkdtemp(prefix="zorvik-x-")
        register_cleanup(lambda: shutil.rmtree(self.dir, ignore_errors=True))
        self.auth = os.path.join(self.dir, "Xauthority")
        self.proc = None
        self.number = None
        start = 90 + os.getpid() % 400
        for number in list(range(start, 500)) + list(range(90, start)):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            if self._start(number, width, height):
                break
        else:
            raise AssertionError("no free X display number found for Xvfb")
        register_cleanup(self.close)

    def _start(self, number, width, height):
        cookie = secrets.token_hex(16)
        subprocess.run(["xauth", "-q", "-f", self.auth, "add", ":%d" % number, ".", cookie],
                       check=True, capture_output=True)
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.dir, "xvfb-%d.log" % number), "w")
        proc = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-auth", self.auth, "-nolisten", "tcp", "-noreset",
             "-screen", "0", "%dx%dx24" % (width, height), "-displayfd", str(write_end)],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,),
            preexec_fn=_set_parent_death_signal)
        os.close(write_end)
        log.close()
        answer = b""
        deadline = time.monotonic() + 15
        try:
            while not answer.endswith(b"\n") and time.monotonic() < deadline:
                import select
                ready, _, _ = select.select([read_end], [], [], 0.1)
                if ready:
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        break
                    answer += chunk
                if proc.poll() is not None:
                    break
        finally:
            os.close(read_end)
        if answer.strip() == str(number).encode():
            self.proc, self.number = proc, number
            return True
        stop_process(proc)
        return False

    @property
    def name(self):
        return ":%d" % self.number

    def env(self, **extra):
        env = dict(os.environ)
        for var in ("WAYLAND_DISPLAY", "TMUX", "STY", "KITTY_WINDOW_ID", "KITTY_LISTEN_ON",
                    "DBUS_SESSION_BUS_ADDRESS", "COLUMNS", "LINES"):
            env.pop(var, None)
        env.update(DISPLAY=self.name, XAUTHORITY=self.auth, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.update(extra)
        return env

    def xdotool(self, *args, check=True, timeout=15):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(),
                                capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                             result.stderr.strip()))
        return result.stdout

    def xdotool_started(self, *args):
        """xdotool started and not waited for: the caller watches what its keys do meanwhile,
        then calls finish_xdotool."""
        return spawn(["xdotool"] + [str(a) for a in args], env=self.env(),
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    @staticmethod
    def finish_xdotool(proc, timeout=15):
        try:
            _, err = proc.communicate(timeout=timeout)
        finally:
            stop_process(proc)
        if proc.returncode != 0:
            raise AssertionError("xdotool failed: %s" % err.decode(errors="replace").strip())

    def screenshot_png(self, window, path):
        """The window as a PNG file (xwd, then a small converter of our own)."""
        from xwd_png import xwd_to_png

        xwd = subprocess.run(["xwd", "-silent", "-id", str(window)], env=self.env(),
                             capture_output=True, timeout=30, check=True).stdout
        with open(path, "wb") as f:
            f.write(xwd_to_png(xwd))

    def close(self):
        stop_process(self.proc)
        self.proc = None


# The command loop run in each terminal. It reads one shell command per line
# from the FIFO, runs it with the terminal as its standard input and output,
# and writes the exit code to rc.N. INT and QUIT are caught (not ignored) so
# the commands it runs get their default actions.
LOOP = r"""
cd "$1" || exit 1
stty size > size.tmp && mv size.tmp size
exec 3<> ctl
trap : INT QUIT
n=0
while IFS= read -r line <&3; do
  n=$((n + 1))
  printf '\033[H\033[2J'
  sh -c "$line"
  echo $? > rc.$n.tmp && mv rc.$n.tmp rc.$n
done
"""


class Terminal:
    """One emulator window on a Display running the command loop in dir."""

    def __init__(self, display, emulator):
        self.display = display
        self.emulator = emulator
        self.dir = tempfile.mkdtemp(prefix="zorvik-%s-" % emulator.name, dir=display.dir)
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        os.mkfifo(os.path.join(self.dir, "ctl"))
        with open(os.path.join(self.dir, "loop.sh"), "w") as f:
            f.write(LOOP)
        self.commands = 0
        self.title = "zorvik-realterm-%s-%d" % (emulator.name, os.getpid())
        self.env = display.env(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                               XDG_RUNTIME_DIR=self.dir, SHELL="/bin/sh", TERM=emulator.term)
        self.helpers = []  # processes the emulator starts beside the terminal (D-Bus)
        loop = ["/bin/sh", os.path.join(self.dir, "loop.sh"), self.dir]
        argv = emulator.argv(self, loop)
        self.argv = argv
        self.log = open(os.path.join(self.dir, "terminal.log"), "w")
        self.proc = spawn(argv, env=self.env, stdout=self.log, stderr=self.log)
        register_cleanup(self.close)
        self.window = None
        self.window = wait_for(self._find_window, "the %s window" % emulator.name, timeout=30,
                               interval=0.05)
        size = wait_for(lambda: read_text(os.path.join(self.dir, "size")),
                        "the command loop to start in %s" % emulator.name, timeout=30)
        self.size = tuple(int(n) for n in size.split())  # rows, columns
        self.focus()

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError("%s ended at start with code %s; its log:\n%s" % (
                self.emulator.name, self.proc.returncode, read_text(self.log.name)))
        out = self.display.xdotool("search", "--name", "^%s$" % self.title, check=False)
        windows = [w for w in out.split() if w.strip()]
        return windows[-1] if windows else None

    def focus(self):
        self.display.xdotool("windowfocus", "--sync", self.window)
        self.display.xdotool("mousemove", "--window", self.window, 20, 20)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, command):
        """Starts a shell command in the terminal; returns its number for wait_done."""
        self.commands += 1
        with open(self.path("ctl"), "w") as f:
            f.write(command.replace("\n", " ") + "\n")
        return self.commands

    def done(self, n):
        text = read_text(self.path("rc.%d" % n))
        return None if text is None else int(text)

    def wait_done(self, n, timeout=10.0):
        return wait_for(lambda: read_text(self.path("rc.%d" % n)), "command %d to end in %s" % (
            n, self.emulator.name), timeout=timeout) and self.done(n)

    def key(self, *keys, delay=12):
        """Types key names (xdotool keysyms with + modifiers) into the focused window."""
        self.display.xdotool("key", "--delay", delay, *keys,
                             timeout=15 + len(keys) * 4 * delay / 1000)

    def key_started(self, *keys, delay=12):
        """As key, but returns at once with the xdotool process (Display.finish_xdotool)."""
        return self.display.xdotool_started("key", "--delay", delay, *keys)

    def type(self, text, delay=12):
        self.display.xdotool("type", "--delay", delay, text)

    def tty(self):
        """The tty of the command running now, as the test's command wrote it."""
        return (read_text(self.path("tty")) or "").strip()

    def view(self):
        """The terminal's own view of its screen, rows without trailing blanks, or None."""
        return self.emulator.view(self) if self.emulator.view else None

    def screenshot(self, path):
        self.display.screenshot_png(self.window, path)

    def close(self):
        if self.emulator.stop:
            try:
                self.emulator.stop(self)
            except Exception:
                pass
        stop_process(self.proc)
        for helper in self.helpers:
            stop_process(helper)
        if not self.log.closed:
            self.log.close()


def quote(*words):
    return " ".join(shlex.quote(str(w)) for w in words)
