"""The test processes' folders in the temporary directory, removed even when
the process that made one was killed before its clean-up could run (a
time-out's SIGKILL, `timeout` around a run, the machine going down).

Each folder is named for the process that made it, "zorvik-KIND-PID-" and
tempfile's random part; the first folder a process makes removes, before it,
those whose process is gone. Folders of live processes, of other users and
of other names are left alone.
"""

import os
import re
import shutil
import tempfile

_PREFIX = "zorvik-"
_OWNED = re.compile(r"^zorvik-(?:[a-z][a-z0-9]*-)?(\d+)-[a-z0-9_]+$")
_swept = False


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass  # another user's: alive
    return True


def remove_abandoned():
    """Removes the folders whose process is gone; returns their paths."""
    top = tempfile.gettempdir()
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


def new_folder(kind=""):
    """A new folder in the temporary directory, for this process."""
    return tempfile.mkdtemp(prefix=prefix(kind))
