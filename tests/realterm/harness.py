"""Real terminal emulators on a virtual display, typed at like a real keyboard.

A Display is an Xvfb server of its own (a free display number above :0, an
authorization cookie, no TCP); keys are typed with xdotool into the focused
window, which sends them through the XTEST extension like a real keyboard
(no synthetic XSendEvent events, which several emulators ignore). A
WaylandDisplay is a headless sway compositor of its own, for the Wayland
terminals; keys are typed with wtype through the compositor's virtual
keyboard. sway refuses to run as root, so a test run as root runs the
compositor and its terminal as a user id of their own (see unprivileged_ids).

A Terminal is one emulator window on a display, 80x25, running a small
command loop: the test hands it shell commands through a FIFO and learns
their exit codes from files, so one window serves the whole run of a
terminal.

Everything started here is ended on every way out: the objects are context
managers and also register with the module's cleanup list, which runs at
exit, on SIGTERM and SIGHUP, and on the run's own deadline (SIGALRM); each
child also gets SIGTERM from the kernel should this process die without
cleaning up (PR_SET_PDEATHSIG).

Waiting is done on events (a file appearing, text in a view, a process
gone back to waiting for input) with time-outs, through the waits of
tests/termharness.py. The only fixed pauses are those that are the point of
a check (the time left after Escape so that the next key comes on its own)
and the steps of a typing or a drag that a terminal needs apart, as a
person makes them: xdotool's delay between keys, wtype's before its first
key (WTYPE_FIRST_KEY_MS), the steps of a mouse drag (terminals.py).
"""

import ctypes
import glob
import grp
import json
import os
import pwd
import secrets
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import scratch  # noqa: E402
from termharness import wait_line, wait_until  # noqa: E402

PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))
RECORDER = os.path.join(HERE, "recorder.py")

_cleanups = []  # callables, run last-in first-out


def _set_parent_death_signal():
    """Runs in each child before exec, after any change of user: SIGTERM when this
    process dies (a change of user id clears the setting, so it comes last)."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def spawn(argv, env=None, ids=None, **kwargs):
    """Starts argv with standard input from /dev/null; as (uid, gid) ids when given,
    with no supplementary groups, in / (the test's own folder, in a checkout under
    /root or a private temporary folder, may be closed to them)."""
    if ids is not None:
        kwargs.update(user=ids[0], group=ids[1], extra_groups=[])
        kwargs.setdefault("cwd", "/")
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


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


def unprivileged_ids():
    """The (uid, gid) a compositor and its terminals run as when this process is root:
    an id pair that no account or group of this machine uses, so nothing of theirs
    can be touched, and no account has to be made; None when not root (then they run
    as this user)."""
    if os.geteuid() != 0:
        return None
    start = 61000 + os.getpid() % 3000
    for n in list(range(start, 64000)) + list(range(61000, start)):
        try:
            pwd.getpwuid(n)
            continue
        except KeyError:
            pass
        try:
            grp.getgrgid(n)
            continue
        except KeyError:
            return n, n
    raise AssertionError("no free user id in 61000-63999 to run the compositor as")


def give_to(ids, *paths):
    """Makes paths (and what is below them) belong to ids, when given."""
    if ids is None:
        return
    for path in paths:
        os.chown(path, *ids)
        for root, dirs, files in os.walk(path):
            for name in dirs + files:
                os.chown(os.path.join(root, name), *ids, follow_symlinks=False)


def _clean_env(**extra):
    env = dict(os.environ)
    for var in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK", "TMUX", "STY",
                "KITTY_WINDOW_ID", "KITTY_LISTEN_ON", "DBUS_SESSION_BUS_ADDRESS", "COLUMNS",
                "LINES", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"):
        env.pop(var, None)
    env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.update(extra)
    return env


class Display:
    """An Xvfb server on a free display number (never :0), with its own cookie."""

    ids = None  # X terminals run as this process's user
    first_key_pause = 0.0  # seconds the typing tool waits before its first key

    def __init__(self, width=1024, height=768):
        self.dir = scratch.new_folder("x")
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
        try:
            answer = wait_line(read_end, "Xvfb to name its display", timeout=15,
                               alive=lambda: proc.poll() is None)
        except AssertionError:
            answer = None  # taken meanwhile, or Xvfb failed: the next number
        finally:
            os.close(read_end)
        if answer is not None and answer.strip() == str(number):
            self.proc, self.number = proc, number
            return True
        stop_process(proc)
        return False

    @property
    def name(self):
        return ":%d" % self.number

    def env(self, **extra):
        return _clean_env(DISPLAY=self.name, XAUTHORITY=self.auth, **extra)

    def xdotool(self, *args, check=True, timeout=15):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(),
                                capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                             result.stderr.strip()))
        return result.stdout

    def find_window(self, title=None, pid=None):
        """The last window with this title (or of this process), or None."""
        args = ["--pid", pid] if pid is not None else ["--name", "^%s$" % title]
        out = self.xdotool("search", *args, check=False)
        windows = [w for w in out.split() if w.strip()]
        return windows[-1] if windows else None

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("mousemove", "--window", window, 20, 20)

    def key(self, keys, delay):
        """Types key names (xdotool keysyms with + modifiers) into the focused window."""
        self.xdotool("key", "--delay", delay, *keys, timeout=15 + len(keys) * 4 * delay / 1000)

    def key_started(self, keys, delay):
        """As key, but returns at once with the typing process (finish_keys): the
        caller watches what its keys do meanwhile."""
        return spawn(["xdotool", "key", "--delay", str(delay)] + list(keys), env=self.env(),
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    @staticmethod
    def finish_keys(proc, timeout=15):
        try:
            _, err = proc.communicate(timeout=timeout)
        finally:
            stop_process(proc)
        if proc.returncode != 0:
            raise AssertionError("typing failed: %s" % err.decode(errors="replace").strip())

    def geometry(self, window):
        """The window's width and height in pixels."""
        out = self.xdotool("getwindowgeometry", "--shell", window)
        fields = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(fields["WIDTH"]), int(fields["HEIGHT"])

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


# sway's configuration: no Xwayland, no borders or bar, every window floating
# at the top left in the size its terminal asks for (tiled, it would fill the
# output), and the keyboard's repeat off (wtype holds no key down, but a
# compositor under load must not repeat one either).
SWAY_CONFIG = """xwayland disable
swaynag_command -
output * resolution 1024x768 position 0 0
default_border none
default_floating_border none
focus_on_window_activation focus
for_window [app_id=".*"] floating enable, move position 0 0
input type:keyboard repeat_rate 0
"""

# wtype makes a new virtual keyboard for each run, and the compositor may not
# have taken in its keymap when the first key comes: that key can be lost
# without a short wait first.
WTYPE_FIRST_KEY_MS = 30

# The keypad's keysyms with Num Lock on, by their first-level keysym. wtype's
# keyboard has no Num Lock, so the second level is typed by its own keysym.
KEYPAD_NUMLOCK = {"KP_Insert": "KP_0", "KP_End": "KP_1", "KP_Down": "KP_2", "KP_Next": "KP_3",
                  "KP_Left": "KP_4", "KP_Begin": "KP_5", "KP_Right": "KP_6", "KP_Home": "KP_7",
                  "KP_Up": "KP_8", "KP_Prior": "KP_9", "KP_Delete": "KP_Decimal"}


class WaylandDisplay:
    """A headless sway compositor of its own, with software rendering and no input
    devices but wtype's virtual keyboard. Run as root, it runs as unprivileged_ids(),
    and so do the terminals started on it; its folder belongs to them."""

    first_key_pause = WTYPE_FIRST_KEY_MS / 1000

    def __init__(self):
        self.ids = unprivileged_ids()
        # Its user must reach the folder, its runtime directory and the
        # terminals' folders in it: not under a temporary directory closed
        # to others.
        self.dir = scratch.new_folder("wl", shared=self.ids is not None)
        register_cleanup(lambda: shutil.rmtree(self.dir, ignore_errors=True))
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        give_to(self.ids, self.dir)
        self.numlock = False
        self.log = open(os.path.join(self.dir, "sway.log"), "w")
        env = _clean_env(HOME=self.dir, XDG_RUNTIME_DIR=self.runtime, WLR_BACKENDS="headless",
                         WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        self.proc = spawn(["sway", "--config", config], env=env, ids=self.ids, stdout=self.log,
                          stderr=self.log)
        register_cleanup(self.close)
        self.ipc = wait_until(self._ipc_socket, "sway to start", timeout=15,
                              detail=lambda: read_text(self.log.name) or "")
        self.socket = wait_until(self._wayland_socket, "sway's Wayland socket", timeout=15)
        wait_until(lambda: self._outputs(), "sway's output", timeout=15)

    def _ipc_socket(self):
        if self.proc.poll() is not None:
            raise AssertionError("sway ended at start with code %s; its log:\n%s" % (
                self.proc.returncode, read_text(self.log.name)))
        found = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        return found[0] if found else None

    def _wayland_socket(self):
        found = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                 if not p.endswith(".lock")]
        return found[0] if found else None

    def swaymsg(self, *args, check=True):
        result = subprocess.run(["swaymsg", "--socket", self.ipc] + list(args), env=self.env(),
                                capture_output=True, text=True, timeout=15)
        if check and result.returncode != 0:
            raise AssertionError("swaymsg %s failed: %s" % (" ".join(args),
                                                             (result.stdout + result.stderr).strip()))
        return result.stdout

    def _outputs(self):
        return json.loads(self.swaymsg("--raw", "-t", "get_outputs", check=False) or "[]")

    def env(self, **extra):
        return _clean_env(WAYLAND_DISPLAY=self.socket, **extra)

    def _views(self):
        """Every window of the compositor, as sway's tree gives them."""
        tree = json.loads(self.swaymsg("--raw", "-t", "get_tree"))
        views, nodes = [], [tree]
        while nodes:
            node = nodes.pop()
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                views.append(node)
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return views

    def find_window(self, title=None, pid=None):
        for view in self._views():
            if (pid is not None and view["pid"] == pid) or (title is not None and
                                                            view.get("name") == title):
                return view["id"]
        return None

    def focus(self, window):
        self.swaymsg("[con_id=%s]" % window, "focus")
        wait_until(lambda: any(v["id"] == window and v.get("focused") for v in self._views()),
                   "the window to have the focus", timeout=10)

    def _wtype_args(self, keys, delay):
        """xdotool key names as wtype's options: modifiers held around each key, Num
        Lock kept here (wtype's keyboard has no lock keys)."""
        args = ["-s", str(WTYPE_FIRST_KEY_MS)]
        for key in keys:
            *mods, sym = key.split("+")
            if sym == "Num_Lock" and not mods:
                self.numlock = not self.numlock
                continue
            if self.numlock:
                sym = KEYPAD_NUMLOCK.get(sym, sym)
            for mod in mods:
                args += ["-M", mod]
            args += ["-k", sym]
            for mod in reversed(mods):
                args += ["-m", mod]
            args += ["-s", str(delay)]
        return args

    def key(self, keys, delay):
        result = subprocess.run(["wtype"] + self._wtype_args(keys, delay), env=self.env(),
                                capture_output=True, text=True,
                                timeout=15 + len(keys) * 4 * delay / 1000)
        if result.returncode != 0:
            raise AssertionError("wtype failed: %s" % result.stderr.strip())

    def key_started(self, keys, delay):
        return spawn(["wtype"] + self._wtype_args(keys, delay), env=self.env(),
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    finish_keys = staticmethod(Display.finish_keys)

    def screenshot_png(self, window, path):
        rect = next(v["rect"] for v in self._views() if v["id"] == window)
        subprocess.run(["grim", "-g", "%d,%d %dx%d" % (rect["x"], rect["y"], rect["width"],
                                                       rect["height"]), path],
                       env=self.env(), capture_output=True, timeout=30, check=True)

    def close(self):
        stop_process(self.proc)
        self.proc = None
        if not self.log.closed:
            self.log.close()


# The command loop run in each terminal: $1 its folder, $2 the size it waits
# for ("ROWS COLUMNS", as stty size prints it), $3 the window title it sets.
# Some terminals start the command at one size and resize the window after,
# so the loop waits for the size (5 s at most) before it reports the size it
# has. Then it reads one shell command per line from the FIFO, runs it with
# the terminal as its standard input and output, and writes the exit code to
# rc.N. INT and QUIT are caught (not ignored) so the commands it runs get
# their default actions.
LOOP = r"""
cd "$1" || exit 1
printf '\033]2;%s\007' "$3"
n=0
while [ "$(stty size)" != "$2" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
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
    """One emulator window on a display running the command loop in dir."""

    def __init__(self, display, emulator):
        self.display = display
        self.emulator = emulator
        self.ids = display.ids
        self.dir = tempfile.mkdtemp(prefix="zorvik-%s-" % emulator.name, dir=display.dir)
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        os.mkfifo(os.path.join(self.dir, "ctl"))
        with open(os.path.join(self.dir, "loop.sh"), "w") as f:
            f.write(LOOP)
        self.commands = 0
        self.title = "zorvik-realterm-%s-%d" % (emulator.name, os.getpid())
        # A temporary directory of its own: what the terminal and its helpers leave
        # there (terminology's efreetd its log) goes with the terminal's folder.
        os.mkdir(os.path.join(self.dir, "tmp"))
        self.env = display.env(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                               XDG_RUNTIME_DIR=self.dir, TMPDIR=os.path.join(self.dir, "tmp"),
                               SHELL="/bin/sh", TERM=emulator.term)
        self.helpers = []  # processes the emulator starts beside the terminal (D-Bus)
        loop = ["/bin/sh", os.path.join(self.dir, "loop.sh"), self.dir,
                "%d 80" % emulator.rows, self.title]
        argv = emulator.argv(self, loop)
        self.argv = argv
        give_to(self.ids, self.dir)
        self.log = open(os.path.join(self.dir, "terminal.log"), "w")
        self.proc = spawn(argv, env=self.env, ids=self.ids, stdout=self.log, stderr=self.log)
        register_cleanup(self.close)
        self.window = None
        wait_until(self._find_window, "the %s window" % emulator.name, timeout=30, interval=0.05)
        size = wait_until(lambda: read_text(os.path.join(self.dir, "size")),
                          "the command loop to start in %s" % emulator.name, timeout=30)
        self.size = tuple(int(n) for n in size.split())  # rows, columns
        # A terminal may replace its first window right after mapping it.
        self.window = wait_until(self._find_window, "the %s window" % emulator.name, timeout=10)
        self.focus()

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError("%s ended at start with code %s; its log:\n%s" % (
                self.emulator.name, self.proc.returncode, read_text(self.log.name)))
        if self.emulator.window_by_pid:
            return self.display.find_window(pid=self.proc.pid)
        return self.display.find_window(title=self.title)

    def focus(self):
        self.display.focus(self.window)

    def path(self, name):
        return os.path.join(self.dir, name)

    def share(self, path):
        """path as the terminal's user can run or read it: a copy in the terminal's
        folder when that user is not this process's, else path itself."""
        if self.ids is None:
            return path
        shared = os.path.join(self.dir, "shared")
        os.makedirs(shared, exist_ok=True)
        copy = shutil.copy(path, os.path.join(shared, os.path.basename(path)))
        os.chmod(shared, 0o755)
        os.chmod(copy, 0o755)
        return copy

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
        return wait_until(lambda: read_text(self.path("rc.%d" % n)), "command %d to end in %s" % (
            n, self.emulator.name), timeout=timeout) and self.done(n)

    def key(self, *keys, delay=12):
        """Types key names (xdotool keysyms with + modifiers) into the focused window."""
        self.display.key(keys, delay)

    def key_started(self, *keys, delay=12):
        """As key, but returns at once with the typing process (finish_keys)."""
        return self.display.key_started(keys, delay)

    def finish_keys(self, proc):
        self.display.finish_keys(proc)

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
