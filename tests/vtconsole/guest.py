"""A Linux kernel in QEMU, its first virtual console driven like a PC's.

Standard library only. A Guest is one QEMU machine (TCG, one CPU, 256 MiB,
the PC's VGA in text mode with no window, the PC's keyboard controller) that
boots Debian's kernel with an initramfs made here: busybox, the program and
vtprobe (all linked statically) and a few shell scripts. Its first console,
tty1, is the VGA text console, 80x25; the kernel's own console is the first
serial port, whose output is kept as the boot log. What the Guest offers:

- run(command): a sh command line run in the guest over the second serial
  port (a small control loop there), its exit status and output returned,
  with a deadline; check() and read_file() on top;
- key(name): one key typed as the PC keyboard sends it (QEMU's input
  events: scan codes into the keyboard controller), by QEMU's key names
  joined by "-" ("kp_decimal", "delete", "ctrl-alt-f2"); press()/release() and
  holding() for a modifier held over several keys; type_text() for plain
  text;
- screen(): the console's memory (/dev/vcsaN) as 25 rows of text and the
  cursor;
- start(): a command run on tty1 by the session there, a shell of ours that
  leads a session with tty1 as its controlling terminal, as a login shell
  does, and outlives its commands (a Run: the command's pid, its exit
  status, `stty -g` before and after, its output file), as root or as USER,
  an ordinary user who owns tty1 as after a login there; session() for the
  session itself (leave() hangs the console up);
- leds(), probe(), active_console(), console_state(): the keyboard's LEDs as
  the input device has them (/sys/class/leds), the console's keyboard mode,
  LEDs, lock states and unread input (vtprobe), the console shown, and all
  of them with `stty -g` at once; children() for the processes a process
  started; freeze() and thaw() to hold processes where they are (the cgroup
  freezer: unlike SIGSTOP, no SIGCONT wakes them);
- reset_console(): tty1 shown, its settings, keyboard mode, lock states and
  LEDs as at boot, its typed-ahead input dropped.

The kernel is Debian's linux-image-amd64 and busybox Debian's busybox-static,
each fetched with apt-get download and unpacked (only the one file) into a
cache folder on the first use; nothing is installed. Everything else lives
in a temporary folder removed at close(), which also ends QEMU (and QEMU
gets SIGKILL from the kernel should this process die first). Every wait has
a deadline and says what it waited for.
"""

import base64
import ctypes
import functools
import glob
import json
import os
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import scratch  # noqa: E402
import termharness  # noqa: E402

TIMEOUT = 10.0

# The commands the guest needs on this machine, with their Debian packages.
QEMU = "qemu-system-x86_64"
PACKAGE_OF = {QEMU: "qemu-system-x86", "apt-get": "apt", "dpkg-deb": "dpkg"}
KERNEL_PACKAGE = "linux-image-amd64"

# The kernel's command line: its messages to the first serial port only (so
# none lands on the console under test), no screen blanking, no reboot on a
# panic (QEMU runs with -no-reboot and ends).
KERNEL_ARGS = "console=ttyS0 loglevel=4 consoleblank=0 panic=-1"

# How long each key typed with key() is held, and the pause after it before
# the next key: the guest takes in every key as one press, and no key is
# held long enough to repeat.
HOLD_MS = 20
KEY_GAP = 0.01


class GuestError(AssertionError):
    """Something in the guest or QEMU failed; the message says what."""


# The tests' wait (termharness), failing with a GuestError; a try is often a
# round trip to the guest, hence the longer interval.
wait_until = functools.partial(termharness.wait_until, interval=0.02, failure=GuestError)


def missing_commands():
    """The commands the guest needs that this machine lacks, each with its package."""
    return ["%s (package %s)" % (c, p) for c, p in PACKAGE_OF.items() if shutil.which(c) is None]


# --- Files for the initramfs ---------------------------------------------------


def is_static_elf(path):
    """Whether path is an ELF executable without a program interpreter."""
    with open(path, "rb") as f:
        head = f.read(64)
        if len(head) < 64 or head[:4] != b"\x7fELF" or head[4] != 2:
            return False
        phoff, = struct.unpack_from("<Q", head, 0x20)
        phentsize, phnum = struct.unpack_from("<HH", head, 0x36)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    return all(struct.unpack_from("<I", table, i * phentsize)[0] != 3  # PT_INTERP
               for i in range(phnum))


def write_newc(path, entries):
    """Writes a cpio archive in the kernel's "newc" format: entries of
    (name, mode, data), each owned by root, in order."""
    with open(path, "wb") as out:
        def entry(number, name, mode, data):
            encoded = name.encode() + b"\0"
            fields = (number, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0)
            header = b"070701" + b"".join(b"%08X" % v for v in fields) + encoded
            out.write(header + b"\0" * (-len(header) % 4))
            out.write(data + b"\0" * (-len(data) % 4))

        for number, (name, mode, data) in enumerate(entries, 1):
            entry(number, name, mode, data)
        entry(0, "TRAILER!!!", 0, b"")


# The ordinary user the program runs as (start(user=USER)): what a user who
# logged in on tty1 is, the owner of the console, which is its controlling
# terminal. As root the program could change any console, whatever it is
# allowed as a user.
USER = "user"
PASSWD = "root:x:0:0:root:/:/bin/sh\n%s:x:1000:1000:%s:/tmp:/bin/sh\n" % (USER, USER)
GROUP = "root:x:0:\ntty:x:5:\n%s:x:1000:\n" % USER

# The guest's own scripts. init mounts what the console needs, gives tty1
# to USER as a login there would, gives the consoles 2 to 12 to the kernel
# (as a system with a getty on each has them, so that switching to them
# works), keeps tty1 open and keeps the control loop running on the second
# serial port.
INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin TERM=linux HOME=/
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
chown user:tty /dev/tty1
chmod 620 /dev/tty1
# A cgroup whose processes can be frozen (Guest.freeze).
mount -t cgroup2 cgroup2 /sys/fs/cgroup && mkdir /sys/fs/cgroup/held
# In a child, which is no session leader: opening a console must not make it
# the controlling terminal of init.
sh -c 'for n in 2 3 4 5 6 7 8 9 10 11 12; do : < /dev/tty$n; done
       stty -g < /dev/tty1 > /tmp/tty1.stty
       vtprobe /dev/tty1 > /tmp/tty1.probe'
# tty1 stays open, as a login shell there holds it: a console's settings go
# back to the defaults when the last process that has it open closes it, and
# a program's way out must not be judged by that.
sleep 999999999 < /dev/tty1 > /dev/null 2>&1 &
echo "zorvik-guest: up after $(cut -d" " -f1 /proc/uptime) s"
while :; do
  control < /dev/ttyS1 > /dev/ttyS1 2>&1
  echo "zorvik-guest: the control loop ended; restarting it"
  sleep 1
done
"""

# One command a line: "ID BASE64-OF-THE-COMMAND". Each runs in sh with its
# output and errors in one file; the answer is "@@BEGIN ID", the output in
# base64, "@@END ID STATUS".
CONTROL = r"""#!/bin/sh
stty raw -echo
echo "@@READY"
while read -r id code; do
  echo "$code" | base64 -d > /tmp/control.sh
  sh /tmp/control.sh < /dev/null > /tmp/control.out 2>&1
  rc=$?
  echo "@@BEGIN $id"
  base64 /tmp/control.out
  echo "@@END $id $rc"
done
"""

# A session on a console, as a login shell there is one: ontty N DIR starts
# ontty-session on console N (ttyN) as the leader of a session of its own
# with the console as its controlling terminal, standard input and output;
# it returns at once. openvt starts it, not "&": the shell would start a
# command of its own in the background with the keyboard's interrupt and
# quit ignored, for good.
#
# The leader then runs one command after another, each in the foreground
# of the console, as it reads "RUN OUT BASE64-OF-THE-COMMAND" lines from the
# FIFO DIR/commands ("leave" ends it: the console is hung up, as when a user
# logs out). It outlives every command, so a program that ends, however it
# ends, leaves the console to the session as it left it (the kernel resets
# a console's settings when its session's leader ends). For each command it
# keeps in DIR/RUN: "before" and "after" (stty -g), "pid" (the command's, which
# the command line replaces by exec), "err" (its standard error), "rc" (its
# exit status, written last); its standard output is the console (OUT "-")
# or the file OUT. It catches the keyboard's interrupt and quit (the command
# gets them with their default actions), so a Ctrl-C typed to the program
# leaves it in place.
ONTTY = r"""#!/bin/sh
vt=$1; dir=$2
mkdir -p "$dir"
mkfifo "$dir/commands"
exec openvt -c "$vt" -- ontty-session "$dir"
"""

ONTTY_SESSION = r"""#!/bin/sh
dir=$1
exec 2> "$dir/session-err"
trap : INT QUIT
echo $$ > "$dir/session"
while :; do
  read -r run out code < "$dir/commands" || continue
  [ "$run" = leave ] && exit 0
  r=$dir/$run
  mkdir -p "$r"
  echo "$code" | base64 -d > "$r/command"
  stty -g > "$r/before"
  if [ "$out" = - ]; then
    sh -c 'echo $$ > "$0/pid"; . "$0/command"' "$r" 2> "$r/err"
  else
    sh -c 'echo $$ > "$0/pid"; . "$0/command"' "$r" > "$out" 2> "$r/err"
  fi
  rc=$?
  stty -g > "$r/after"
  echo $rc > "$r/rc"
done
"""


def initramfs_entries(busybox, programs):
    """The initramfs: the folders, busybox, programs ({name in /bin: path}) and the scripts."""
    entries = [(d, stat.S_IFDIR | 0o755, b"") for d in ("bin", "dev", "etc", "proc", "sys", "tmp")]
    entries += [("etc/passwd", stat.S_IFREG | 0o644, PASSWD.encode()),
                ("etc/group", stat.S_IFREG | 0o644, GROUP.encode())]

    def executable(name, data):
        entries.append((name, stat.S_IFREG | 0o755, data))

    def binary(name, path):
        if not is_static_elf(path):
            raise GuestError("%s is not a statically linked executable; the guest has no "
                             "C library to run it" % path)
        with open(path, "rb") as f:
            executable(name, f.read())

    binary("bin/busybox", busybox)
    for name, path in programs.items():
        binary("bin/" + name, path)
    executable("init", INIT.encode())
    executable("bin/control", CONTROL.encode())
    executable("bin/ontty", ONTTY.encode())
    executable("bin/ontty-session", ONTTY_SESSION.encode())
    return entries


# --- Debian's files: the kernel and busybox ------------------------------------------


def _run(argv, timeout=120, **kwargs):
    env = dict(os.environ, LC_ALL="C")
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=env,
                          **kwargs)


BUSYBOX_PACKAGE = "busybox-static"


def _candidates():
    """{package: version} of the kernel linux-image-amd64 stands for and of busybox-static,
    as apt would take them now; {} without apt's lists. One look-up for both: apt-cache
    takes a second or more for each."""
    shown = _run(["apt-cache", "show", "--no-all-versions", KERNEL_PACKAGE, BUSYBOX_PACKAGE])
    found = {}
    for record in shown.stdout.split("\n\n"):
        fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", record, re.M))
        if fields.get("Package") == KERNEL_PACKAGE:
            m = re.match(r"(linux-image-\S+) \(= (\S+)\)", fields.get("Depends", ""))
            if m:
                found[m.group(1)] = m.group(2)
        elif fields.get("Package") == BUSYBOX_PACKAGE and "Version" in fields:
            found[BUSYBOX_PACKAGE] = fields["Version"]
    return found


def file_from_package(cache, package, version, member, name):
    """One file of a Debian package, unpacked (not installed) into the folder cache.

    member: a pattern of the file's path in the package; name: what to call
    it in cache/PACKAGE_VERSION/. A file already in the cache for that
    version is used as it is, else the package is fetched with apt-get
    download, the file taken out of it (dpkg-deb --fsys-tarfile) and the
    package and the folders of other versions removed. version None (apt
    knows none): a version already in the cache serves.
    """
    os.makedirs(cache, exist_ok=True)
    if version is None:
        cached = sorted(glob.glob(os.path.join(cache, "%s_*" % package, name)))
        if cached:
            return cached[-1]
        raise GuestError("apt knows no %s here (apt-get update first?) and %s holds none"
                         % (package, cache))
    folder = os.path.join(cache, "%s_%s" % (package, version))
    path = os.path.join(folder, name)
    if os.path.exists(path):
        return path
    work = tempfile.mkdtemp(prefix="download-", dir=cache)
    try:
        got = _run(["apt-get", "download", "%s=%s" % (package, version)], cwd=work, timeout=600)
        debs = glob.glob(os.path.join(work, "*.deb"))
        if got.returncode != 0 or not debs:
            raise GuestError("apt-get download %s=%s failed (apt-get update first?):\n%s"
                             % (package, version, got.stderr.strip()))
        unpacked = os.path.join(work, name)
        with subprocess.Popen(["dpkg-deb", "--fsys-tarfile", debs[0]],
                              stdout=subprocess.PIPE) as deb:
            with tarfile.open(fileobj=deb.stdout, mode="r|") as archive:
                for entry in archive:
                    if re.fullmatch(r"(\./)?" + member, entry.name) and entry.isfile():
                        with open(unpacked, "wb") as out:
                            shutil.copyfileobj(archive.extractfile(entry), out)
                        os.chmod(unpacked, entry.mode & 0o755)
                        break
            with open(os.devnull, "wb") as rest:
                shutil.copyfileobj(deb.stdout, rest)
        if deb.returncode != 0 or not os.path.exists(unpacked):
            raise GuestError("no %s in %s" % (member, debs[0]))
        os.makedirs(folder, exist_ok=True)
        os.replace(unpacked, path)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for old in glob.glob(os.path.join(cache, "%s_*" % package)):
        if old != folder:
            shutil.rmtree(old, ignore_errors=True)
    return path


def debian_files(cache):
    """(kernel image, busybox) from Debian's packages, unpacked into the folder cache:
    vmlinuz of the kernel linux-image-amd64 stands for, and the statically linked
    busybox of busybox-static. busybox is unpacked rather than installed: installing
    busybox-static would remove the ordinary busybox package many systems have (the
    two conflict)."""
    candidates = _candidates()
    kernels = [p for p in candidates if p != BUSYBOX_PACKAGE]
    if kernels:
        kernel = file_from_package(cache, kernels[0], candidates[kernels[0]],
                                   r"boot/vmlinuz-[^/]+", "vmlinuz")
    else:
        kernel = file_from_package(cache, "linux-image-*", None, "", "vmlinuz")
    busybox = file_from_package(cache, BUSYBOX_PACKAGE, candidates.get(BUSYBOX_PACKAGE),
                                r"bin/busybox", "busybox")
    return kernel, busybox


# --- QEMU's machine protocol -------------------------------------------------------


class Qmp:
    """A QMP connection: commands sent one at a time, their answers read with
    a deadline, events in between set aside."""

    def __init__(self, path, timeout=TIMEOUT):
        self.sock = wait_until(lambda: self._connect(path), "QEMU's QMP socket", timeout)
        self.buffer = b""
        self.events = []
        greeting = self._message(timeout)
        if "QMP" not in greeting:
            raise GuestError("not a QMP greeting: %r" % greeting)
        self.command("qmp_capabilities")

    @staticmethod
    def _connect(path):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(path)
            return sock
        except (FileNotFoundError, ConnectionRefusedError):
            sock.close()
            return None

    def _message(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError("QMP: no answer within %.0fs" % timeout)
            ready, _, _ = select.select([self.sock], [], [], left)
            if ready:
                data = self.sock.recv(65536)
                if not data:
                    raise GuestError("QMP: QEMU closed the connection")
                self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, timeout=TIMEOUT, **arguments):
        """Runs one command; its "return" value."""
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            answer = self._message(timeout)
            if "event" in answer:
                self.events.append(answer)
            elif "error" in answer:
                raise GuestError("QMP %s: %s" % (name, answer["error"].get("desc")))
            elif "return" in answer:
                return answer["return"]

    def close(self):
        self.sock.close()


def qcodes(name):
    """QEMU's key names of one key with its modifiers: "ctrl-alt-f2" -> [ctrl, alt, f2]."""
    keys = name.split("-")
    if not all(re.fullmatch(r"[a-z0-9_]+", k) for k in keys):
        raise ValueError("not a QEMU key name: %r" % name)
    return keys


# Keys the kernel's default keymap takes for rebooting, whatever console is
# in front: never typed unless a test asks for them by name.
REBOOT_KEYS = {("ctrl", "alt", "delete"), ("ctrl", "alt", "kp_decimal")}

# Characters to the QEMU keys that type them on a US keyboard.
_SHIFTED = dict(zip('!@#$%^&*()_+{}|:"<>?~', "1234567890-=[]\\;',./`"))
_NAMED = {" ": "spc", "\r": "ret", "\n": "ret", "\t": "tab", "\b": "backspace", "\x1b": "esc",
          "-": "minus", "=": "equal", "[": "bracket_left", "]": "bracket_right",
          "\\": "backslash", ";": "semicolon", "'": "apostrophe", ",": "comma", ".": "dot",
          "/": "slash", "`": "grave_accent"}


def key_of_char(c):
    """The QEMU key name that types the character c (US layout)."""
    if c.isascii() and (c.islower() or c.isdigit()):
        return c
    if c.isascii() and c.isupper():
        return "shift-" + c.lower()
    if c in _SHIFTED:
        return "shift-" + key_of_char(_SHIFTED[c])
    if c in _NAMED:
        return _NAMED[c]
    raise ValueError("no key types %r" % c)


# The cgroup of frozen processes.
FROZEN = "/sys/fs/cgroup/held"

# The keyboard's LEDs as its input device has them, a line for each: PATH:VALUE.
LEDS_COMMAND = "grep -H . /sys/class/leds/input*::*/brightness"


def _leds(lines):
    lit = {}
    for line in lines:
        if not line.strip():
            continue
        path, value = line.rsplit(":", 1)
        name = path.split("::", 1)[1].split("/", 1)[0]
        lit[name] = lit.get(name, False) or value != "0"
    return lit


# --- The screen -----------------------------------------------------------------------


class Screen:
    """A console's memory as /dev/vcsaN gives it: rows of text (cells as the
    PC character set, each row without trailing blanks), the attribute of
    each cell, the cursor (column, row) counted from 1."""

    def __init__(self, data):
        if len(data) < 4:
            raise GuestError("a console memory dump of %d bytes" % len(data))
        self.height, self.width, x, y = data[0], data[1], data[2], data[3]
        cells = data[4:]
        if len(cells) != 2 * self.width * self.height:
            raise GuestError("a console memory dump of %d bytes for %dx%d"
                             % (len(data), self.width, self.height))
        self.cursor = (x + 1, y + 1)
        chars = cells[0::2].decode("cp437")
        self.attributes = cells[1::2]
        self.rows = [chars[r * self.width:(r + 1) * self.width].rstrip()
                     for r in range(self.height)]

    def text(self):
        return "\n".join("%2d|%s" % (i + 1, r) for i, r in enumerate(self.rows))


# --- A run on the console --------------------------------------------------------------


class Run:
    """A command run by a console's session (Guest.start): its record folder in the guest."""

    def __init__(self, guest, folder, out):
        self.guest = guest
        self.dir = folder
        self.out = out  # the guest's path of its standard output, or None for the console
        self._pid = None

    def path(self, name):
        return "%s/%s" % (self.dir, name)

    def pid(self, timeout=TIMEOUT):
        """The pid of the command, once it has started."""
        if self._pid is None:
            self._pid = int(wait_until(
                lambda: (self.guest.read_file(self.path("pid")) or b"").strip(),
                "the pid of the command in %s" % self.dir, timeout))
        return self._pid

    def finished(self):
        rc = self.guest.read_file(self.path("rc"))
        return rc is not None and rc.endswith(b"\n")

    def exit_status(self, timeout=TIMEOUT):
        """Waits for the record of the exit status; returns it (128+N for signal N)."""
        wait_until(self.finished, "the command in %s to end" % self.dir, timeout,
                   detail=self.describe)
        return int(self.guest.read_file(self.path("rc")))

    def settings(self):
        """`stty -g` of the console before and after the command (None where not yet written)."""
        rc, out = self.guest.run("for f in before after; do cat %s/$f 2>/dev/null || echo -; done"
                                 % self.dir)
        words = out.decode().split()
        return tuple(None if w == "-" else w for w in (words + ["-", "-"])[:2])

    def errors(self):
        return (self.guest.read_file(self.path("err")) or b"").decode("latin-1")

    def output(self):
        """What the command has written to its output file so far (b"" before it has)."""
        return self.guest.read_file(self.out) or b"" if self.out else b""

    def signal(self, signo):
        """Sends the signal to the command."""
        self.guest.check("kill -%d %d" % (signo, self.pid()))

    def end(self, timeout=5.0):
        """Ends the command if it still runs: SIGTERM, then SIGKILL. A command that ended
        without its status recorded (its session ended first) is left as it is."""
        for signo in (signal.SIGTERM, signal.SIGKILL):
            if self.finished():
                return
            pid = (self.guest.read_file(self.path("pid")) or b"").strip()
            if pid and not self.guest.alive(int(pid)):
                try:  # its status, unless no session is left to record it
                    wait_until(self.finished, "the status of the command in %s" % self.dir, 1.0)
                except GuestError:
                    pass
                return
            if pid:
                self.guest.run("kill -%d %s; kill -CONT %s" % (signo, pid.decode(), pid.decode()))
            try:
                wait_until(self.finished, "the command in %s to end" % self.dir, timeout)
                return
            except GuestError:
                if signo == signal.SIGKILL:
                    raise

    def describe(self):
        return "its standard error: %r\nthe console:\n%s" % (
            self.errors()[-400:], self.guest.screen().text())


# --- The machine ------------------------------------------------------------------------


def _die_with_parent():
    """In QEMU's process before exec: SIGKILL when the test process dies."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class Guest:
    """One QEMU machine running the guest; close() ends it and removes its folder.

    kernel: the path of a kernel image; busybox, of a static busybox;
    programs: {name in the guest's /bin: path of a static executable}. boot() starts the machine;
    boot_seconds then holds the time from QEMU's start to the control loop's
    first answer.
    """

    def __init__(self, kernel, busybox, programs, memory=256):
        self.dir = scratch.new_folder("vt")
        self.qemu = None
        self.qmp = None
        self.control = None
        self.buffer = b""
        self.serial = 0
        self.sessions = {}
        self.sessions_started = 0
        self.boot_seconds = None
        self._boot_state = None
        self.kernel = kernel
        self.memory = memory
        self.busybox = busybox
        self.programs = programs
        for name in ("qmp", "control"):
            if len(self.path(name)) > 100:
                raise GuestError("the temporary folder's name is too long for a socket: "
                                 + self.path(name))

    def path(self, name):
        return os.path.join(self.dir, name)

    # -- start and end ---------------------------------------------------------

    def boot(self, timeout=60.0):
        started = time.monotonic()
        write_newc(self.path("initramfs"), initramfs_entries(self.busybox, self.programs))
        argv = [QEMU, "-nodefaults", "-no-user-config", "-machine", "pc", "-accel", "tcg",
                "-smp", "1", "-m", str(self.memory), "-vga", "std", "-display", "none",
                "-kernel", self.kernel, "-initrd", self.path("initramfs"),
                "-append", KERNEL_ARGS, "-no-reboot",
                "-chardev", "file,id=log,path=%s" % self.path("boot.log"),
                "-serial", "chardev:log",
                "-chardev", "socket,id=control,path=%s,server=on,wait=off" % self.path("control"),
                "-serial", "chardev:control",
                "-qmp", "unix:%s,server=on,wait=off" % self.path("qmp")]
        with open(self.path("qemu.log"), "wb") as log:
            self.qemu = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        try:
            self.qmp = Qmp(self.path("qmp"))
            self.control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.control.connect(self.path("control"))
            self._wait_ready(started + timeout)
        except GuestError as e:
            raise GuestError("%s\n%s" % (e, self.log_tail()))
        self.boot_seconds = time.monotonic() - started
        return self

    def _wait_ready(self, deadline):
        # The loop's greeting may be gone before the connection was made: ask
        # until an answer comes.
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError("the guest's control loop did not answer in time")
            if self.qemu.poll() is not None:
                raise GuestError("QEMU ended with status %d while booting" % self.qemu.returncode)
            try:
                rc, out = self.run("echo ready", timeout=min(left, 1.0))
            except GuestError:
                continue
            if rc == 0 and out == b"ready\n":
                return

    def log_tail(self, count=1500):
        parts = []
        for name in ("qemu.log", "boot.log"):
            try:
                with open(self.path(name), "rb") as f:
                    text = f.read().decode("latin-1")
            except FileNotFoundError:
                continue
            parts.append("%s (last part):\n%s" % (name, text[-count:]))
        return "\n".join(parts)

    def close(self):
        try:
            if self.qemu is not None and self.qemu.poll() is None:
                try:
                    if self.qmp is not None:
                        self.qmp.command("quit", timeout=3)
                except (GuestError, OSError):
                    pass
                try:
                    self.qemu.wait(5)
                except subprocess.TimeoutExpired:
                    self.qemu.kill()
                    self.qemu.wait(5)
        finally:
            for connection in (self.qmp, self.control):
                if connection is not None:
                    try:
                        connection.close()
                    except OSError:
                        pass
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # -- commands in the guest ----------------------------------------------------

    def run(self, command, timeout=TIMEOUT):
        """Runs the sh command line in the guest; (exit status, output and errors as bytes)."""
        self.serial += 1
        tag = str(self.serial)
        code = base64.b64encode(command.encode()).decode()
        self.control.sendall(("%s %s\n" % (tag, code)).encode())
        end = re.compile(rb"@@END %s (\d+)\n" % tag.encode())
        deadline = time.monotonic() + timeout
        while True:
            m = end.search(self.buffer)
            if m:
                break
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError("timed out after %.1fs waiting for the guest to run %r"
                                 % (timeout, command))
            ready, _, _ = select.select([self.control], [], [], left)
            if ready:
                data = self.control.recv(65536)
                if not data:
                    raise GuestError("the guest's control channel closed (QEMU ended?)\n%s"
                                     % self.log_tail())
                self.buffer += data
        begin = self.buffer.rfind(b"@@BEGIN %s\n" % tag.encode(), 0, m.start())
        if begin < 0:
            raise GuestError("an answer without its start for %r" % command)
        body = self.buffer[begin + len(b"@@BEGIN %s\n" % tag.encode()):m.start()]
        self.buffer = self.buffer[m.end():]
        return int(m.group(1)), base64.b64decode(body.replace(b"\n", b""))

    def check(self, command, timeout=TIMEOUT):
        """Runs the command; its output as text, or a failure when its status is not 0."""
        rc, out = self.run(command, timeout)
        if rc != 0:
            raise GuestError("%r in the guest ended with %d: %s"
                             % (command, rc, out.decode("latin-1").strip()))
        return out.decode("latin-1")

    def read_file(self, path):
        """The bytes of a file in the guest, or None when it does not exist."""
        rc, out = self.run("cat %s" % quote(path))
        return out if rc == 0 else None

    # -- keys --------------------------------------------------------------------------

    def key(self, name, hold_ms=HOLD_MS, allow_reboot=False):
        """Types one key with its modifiers, by QEMU's key names joined by "-":
        each pressed in order, held hold_ms, released in the opposite order."""
        keys = qcodes(name)
        if tuple(keys) in REBOOT_KEYS and not allow_reboot:
            raise ValueError("%s reboots the guest; pass allow_reboot to type it" % name)
        # Each event goes to the keyboard at once (QEMU's send-key would queue
        # the releases on a timer of its own behind the keys still to come).
        self._events(keys, True)
        time.sleep(hold_ms / 1000)
        self._events(reversed(keys), False)
        time.sleep(KEY_GAP)

    def keys(self, *names, **kwargs):
        for name in names:
            self.key(name, **kwargs)

    def type_text(self, text):
        """Types the characters of text (US layout; "\\r" is Enter)."""
        self.keys(*[key_of_char(c) for c in text])

    def _events(self, keys, down):
        self.qmp.command("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": k}}}
            for k in keys])

    def press(self, key):
        """Presses one key (a modifier, say) and leaves it down."""
        self._events(qcodes(key), True)
        time.sleep(KEY_GAP)

    def release(self, key):
        self._events(qcodes(key), False)
        time.sleep(KEY_GAP)

    def holding(self, *modifiers):
        """A context in which the modifiers are held down: with guest.holding("alt"): ..."""
        guest = self

        class Held:
            def __enter__(self):
                for m in modifiers:
                    guest.press(m)

            def __exit__(self, *_):
                for m in reversed(modifiers):
                    guest.release(m)

        return Held()

    # -- the console ------------------------------------------------------------------

    def screen(self, console=1):
        rc, out = self.run("cat /dev/vcsa%d" % console)
        if rc != 0:
            raise GuestError("cannot read /dev/vcsa%d: %s" % (console, out))
        return Screen(out)

    def wait_screen(self, predicate, what, console=1, timeout=TIMEOUT):
        """Waits until predicate(screen) holds; returns the screen."""
        seen = []

        def check():
            seen[:] = [self.screen(console)]
            return predicate(seen[0])

        wait_until(check, what, timeout, detail=lambda: "the console:\n" + seen[0].text()
                   if seen else "")
        return seen[0]

    def active_console(self):
        """The number of the console shown."""
        text = self.check("cat /sys/class/tty/tty0/active").strip()
        return int(text[len("tty"):])

    def wait_console(self, number, timeout=TIMEOUT, first=""):
        """Waits until the console is shown. The guest itself looks, every 20 ms, after
        running the command line first."""
        tries = max(1, int(timeout / 0.02))
        shown = self.check(
            "%sn=0; while [ \"$(cat /sys/class/tty/tty0/active)\" != tty%d ] && [ $n -lt %d ]; "
            "do n=$((n + 1)); usleep 20000; done; cat /sys/class/tty/tty0/active"
            % (first + "; " if first else "", number, tries), timeout=timeout + TIMEOUT).strip()
        if shown != "tty%d" % number:
            raise GuestError("timed out after %.1fs waiting for console %d to be shown: "
                             "console %s is" % (timeout, number, shown[len("tty"):]))

    def leds(self):
        """The keyboard's LEDs as its input device has them: {"numlock": True, ...}."""
        return _leds(self.check(LEDS_COMMAND).splitlines())

    def probe(self, tty="/dev/tty1"):
        """vtprobe's view of a console: {"keyboard": "unicode", "leds": "num", ...}."""
        out = self.check("vtprobe %s" % quote(tty))
        return dict(field.split("=", 1) for field in out.split())

    def console_state(self):
        """tty1 at one look: {"settings": its `stty -g`, "probe": probe(), "leds": leds()}."""
        out = self.check("stty -g < /dev/tty1; vtprobe /dev/tty1; " + LEDS_COMMAND).split("\n")
        return {"settings": out[0].strip(),
                "probe": dict(field.split("=", 1) for field in out[1].split()),
                "leds": _leds(out[2:])}

    def children(self, pid, name):
        """The pids of the processes whose parent is pid and whose command is name (which,
        as the kernel keeps it, has no blank)."""
        out = self.check("cat /proc/[0-9]*/stat 2>/dev/null | awk '$4 == %d && $2 == \"(%s)\" "
                         "{ print $1 }'" % (pid, name))
        return [int(word) for word in out.split()]

    def freeze(self, pid):
        """Holds the process where it is until thaw(): nothing it is sent acts meanwhile,
        not even the SIGCONT the kernel sends to a stopped group that its parent's end
        leaves orphaned (SIGSTOP would be undone by that)."""
        self.check("echo %d > %s/cgroup.procs && echo 1 > %s/cgroup.freeze && "
                   "n=0; until grep -q 'frozen 1' %s/cgroup.events || [ $n -gt 200 ]; do "
                   "n=$((n + 1)); usleep 10000; done; grep -q 'frozen 1' %s/cgroup.events"
                   % ((pid,) + (FROZEN,) * 4))

    def thaw(self, wait_for_end=None, timeout=TIMEOUT):
        """The frozen processes run on; with wait_for_end, a pid, waits until that one has
        ended (the guest itself looks, every 10 ms)."""
        if wait_for_end is None:
            self.check("echo 0 > %s/cgroup.freeze" % FROZEN)
            return
        tries = max(1, int(timeout / 0.01))
        rc, _ = self.run("echo 0 > %s/cgroup.freeze; n=0; while [ -e /proc/%d ] && [ $n -lt %d ]; "
                         "do n=$((n + 1)); usleep 10000; done; [ ! -e /proc/%d ]" % (
                             FROZEN, wait_for_end, tries, wait_for_end), timeout=timeout + TIMEOUT)
        if rc != 0:
            raise GuestError("timed out after %.1fs waiting for process %d to end once thawed"
                             % (timeout, wait_for_end))

    def alive(self, pid):
        """Whether the process runs (or is stopped), not ended or a zombie."""
        state = self.run("cut -d' ' -f3 /proc/%d/stat 2>/dev/null" % pid)[1].strip()
        return state not in (b"", b"Z")

    def taken(self):
        """(tty1's settings without ICANON, its keyboard mode) at one look: whether a
        program has put it into raw mode, and its keyboard too."""
        out = self.check("stty -a < /dev/tty1 | grep -c -- ' -icanon'; vtprobe /dev/tty1; true")
        count, probe = out.split("\n", 1)
        fields = dict(f.split("=", 1) for f in probe.split())
        return count.strip() != "0", fields.get("keyboard")

    def stty_flags(self, tty="/dev/tty1"):
        """The flags `stty -a` lists for the console: {"icanon": True, "echo": False, ...}."""
        out = self.check("stty -a < %s" % quote(tty))
        flags = {}
        for word in out.replace(";", " ").split():
            m = re.fullmatch(r"(-?)([a-z][a-z0-9]*)", word)
            if m:
                flags[m.group(2)] = not m.group(1)
        return flags

    def boot_state(self):
        """tty1's `stty -g` and vtprobe line as they were at boot (read once)."""
        if self._boot_state is None:
            settings, probe = self.check("cat /tmp/tty1.stty /tmp/tty1.probe").split("\n", 1)
            self._boot_state = (settings.strip(),
                                dict(f.split("=", 1) for f in probe.split()))
        return self._boot_state[0], dict(self._boot_state[1])

    def reset_console(self):
        """tty1 in front, its terminal settings, keyboard mode, display mode, console
        switching, lock states and LEDs as at boot, whatever a test left behind."""
        settings, state = self.boot_state()
        self.wait_console(1, first="chvt 1 && stty %s < /dev/tty1 && vtprobe /dev/tty1 "
                          "keyboard=%s display=%s switching=auto locks=%s defaults=%s leds=locks "
                          "flush=input" % (settings, state["keyboard"], state["display"],
                                           state["locks"], state["defaults"]))

    def session(self, console=1):
        """The session on the console (see ONTTY), started when there is none yet."""
        current = self.sessions.get(console)
        if current is not None and current.alive():
            return current
        self.sessions_started += 1
        folder = "/tmp/session%d" % self.sessions_started
        self.check("ontty %d %s" % (console, folder))
        session = Session(self, folder, console)
        session.leader()
        self.sessions[console] = session
        return session

    def start(self, argv, out=None, console=1, user=None):
        """Starts argv (a list of words) in the session on the console; a Run.

        out: a file name in the run's folder for its standard output, or None
        for the console itself; user: the user it runs as (USER), root when
        None. A command of the session still running is ended first.
        """
        return self.session(console).start(argv, out, user)


class Session:
    """The session on a console (see ONTTY): its leader runs the commands given."""

    def __init__(self, guest, folder, console):
        self.guest = guest
        self.dir = folder
        self.console = console
        self.runs = 0
        self.last = None
        self._leader = None

    def leader(self, timeout=TIMEOUT):
        """The pid of the session's leader, once it has started."""
        if self._leader is None:
            self._leader = int(wait_until(
                lambda: (self.guest.read_file(self.dir + "/session") or b"").strip(),
                "the session on console %d to start" % self.console, timeout,
                detail=lambda: "its errors: %r" % self.guest.read_file(self.dir + "/session-err")))
        return self._leader

    def alive(self):
        """Whether the leader still runs (and waits for commands or runs one)."""
        return self.guest.alive(self.leader())

    def _send(self, line):
        # The leader opens the FIFO again for each line; writing waits for it.
        self.guest.check("echo %s > %s/commands" % (quote(line), self.dir))

    def start(self, argv, out=None, user=None):
        if self.last is not None:
            self.last.end()
        self.runs += 1
        name = "run%d" % self.runs
        folder = "%s/%s" % (self.dir, name)
        out_path = "%s/%s" % (folder, out) if out else None
        command = user_command(argv, user)
        self._send("%s %s %s" % (name, out_path or "-",
                                 base64.b64encode(command.encode()).decode()))
        self.last = Run(self.guest, folder, out_path)
        return self.last

    def leave(self, timeout=TIMEOUT):
        """Ends the session (its command first, if one still runs): the console is hung up."""
        if self.last is not None:
            self.last.end()
        if self.alive():
            self._send("leave - -")
            wait_until(lambda: not self.alive(), "the session on console %d to end"
                       % self.console, timeout)


def user_command(argv, user=None):
    """The sh command line that runs argv in place of the shell (exec), as user if given:
    su changes the user and execs the user's shell, which execs argv, so the pid stays."""
    command = "exec " + " ".join(quote(a) for a in argv)
    return "exec su %s -c %s" % (quote(user), quote(command)) if user else command


def quote(word):
    """The word quoted for the guest's sh."""
    if re.fullmatch(r"[A-Za-z0-9_./=:,+-]+", word):
        return word
    return "'" + word.replace("'", "'\\''") + "'"


def main(argv):
    """guest.py --fetch CACHE: Debian's kernel and busybox unpacked into CACHE (kept there
    for the suite), their paths printed; what the suite's runs share, fetched once."""
    import sys
    if len(argv) != 2 or argv[0] != "--fetch":
        sys.exit("usage: guest.py --fetch CACHE")
    for path in debian_files(argv[1]):
        print(path)


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True
    main(sys.argv[1:])
