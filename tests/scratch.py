"""The test processes' folders in the temporary directory, removed even when
the process that made one was killed before its clean-up could run (a
time-out's SIGKILL, `timeout` around a run, the machine going down).

Each folder is named for the process that made it, "zorvik-KIND-PID-" and
tempfile's random part; the first folder a process makes removes, before it,
those whose process is gone. Folders of live processes, of other users and
of other names are left alone.

A folder for a user of its own (a process run as an id no account or group
of this machine has, so that only what lets others through lets it in) is
made where that user can reach it: in the temporary directory when every
folder from / down to it lets others through, else in the first of
SHARED_TOPS that does (a private TMPDIR, mode 0700 as mktemp -d makes it, or
a temporary directory under /root, would shut that user out). The sweep
covers that place too.
"""

import os
import re
import shutil
import stat
import tempfile

_PREFIX = "zorvik-"
_OWNED = re.compile(r"^zorvik-(?:[a-z][a-z0-9]*-)?(\d+)-[a-z0-9_]+$")
_swept = False

# Where a folder for a user of its own goes when the temporary directory is
# closed to others: the system's own temporary directories, open to all.
SHARED_TOPS = ("/tmp", "/var/tmp", "/dev/shm")


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass  # another user's: alive
    return True


def open_to_others(path):
    """Whether a user of no group of this machine's can reach path: every folder from /
    down to it lets others through."""
    path = os.path.realpath(path)
    while True:
        try:
            if not os.stat(path).st_mode & stat.S_IXOTH:
                return False
        except OSError:
            return False
        if path == os.path.dirname(path):
            return True
        path = os.path.dirname(path)


def shared_top():
    """The folder in which folders for a user of its own are made (see above)."""
    top = tempfile.gettempdir()
    if open_to_others(top):
        return top
    for candidate in SHARED_TOPS:
        if os.path.isdir(candidate) and open_to_others(candidate) and os.access(
                candidate, os.W_OK | os.X_OK):
            return candidate
    raise AssertionError("no folder open to other users to make a folder for one in (the "
                         "temporary directory %s is closed to them, and so are %s)" % (
                             top, ", ".join(SHARED_TOPS)))


def remove_abandoned():
    """Removes the folders whose process is gone; returns their paths."""
    removed = []
    tops = [tempfile.gettempdir()]
    try:
        shared = shared_top()
        if shared != tops[0]:
            tops.append(shared)
    except AssertionError:
        pass
    for top in tops:
        removed += _remove_abandoned_in(top)
    return removed


def _remove_abandoned_in(top):
    removed = []
    try:
        names = os.listdir(top)
    except OSError:
        return removed
    for name in names:
        match = _OWNED.match(name)
        if match is None or int(match.group(1)) == os.getpid() or _alive(int(match.group(1))):
            continue
        path = os.path.join(top, name)
        try:
            if not os.path.isdir(path) or os.path.islink(path) or os.lstat(path).st_uid != os.getuid():
                continue
        except OSError:
            continue
        shutil.rmtree(path, ignore_errors=True)
        removed.append(path)
    return removed


def prefix(kind=""):
    """tempfile's prefix for a new folder of this process (of the given
    kind: lower-case letters and digits); the first call removes the
    abandoned folders."""
    global _swept  # pylint: disable=global-statement
    if not _swept:
        _swept = True
        remove_abandoned()
    return "%s%s%d-" % (_PREFIX, kind + "-" if kind else "", os.getpid())


def new_folder(kind="", shared=False):
    """A new folder in the temporary directory, for this process; shared: one a user
    of its own must reach (see above), its mode still 0700 until it is given to
    that user."""
    return tempfile.mkdtemp(prefix=prefix(kind), dir=shared_top() if shared else None)
