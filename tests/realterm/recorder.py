#!/usr/bin/env python3
"""Records what a terminal sends: raw mode, one line per read, in hex.

Usage: recorder.py OUTPUT [--kitty-flags N]

Each line of OUTPUT is "SECONDS HEX HEX ...": the monotonic clock at the
read, then the bytes read. A file OUTPUT.ready appears once the terminal is in
raw mode. With --kitty-flags the terminal is asked to push those keyboard
protocol flags first and to pop them on the way out, and then which flags
are in force (CSI ? u): OUTPUT.flags holds the number it answered, or
"none" when no answer came within two seconds; the answer is not recorded
as keys. The recorder runs until it is killed or its input ends; the
terminal's settings are put back on the way out.
"""

import os
import re
import select
import signal
import sys
import termios
import time
import tty

FLAGS_ANSWER = re.compile(rb"\x1b\[\?([0-9]*)u")


def read_flags_answer(fd, seconds=2.0):
    """The flags of the terminal's answer to CSI ? u, or None."""
    data = b""
    deadline = time.monotonic() + seconds
    while True:
        found = FLAGS_ANSWER.search(data)
        if found:
            return int(found.group(1) or b"0")
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        data += os.read(fd, 4096)


def main():
    out_path = sys.argv[1]
    flags = None
    if len(sys.argv) > 3 and sys.argv[2] == "--kitty-flags":
        flags = int(sys.argv[3])
    fd = sys.stdin.fileno()
    saved = termios.tcgetattr(fd)

    def leave(*_):
        if flags is not None:
            os.write(sys.stdout.fileno(), b"\x1b[<u")
        termios.tcsetattr(fd, termios.TCSANOW, saved)
        os._exit(0)

    for signo in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signo, leave)
    tty.setraw(fd, termios.TCSANOW)
    answered = None
    if flags is not None:
        os.write(sys.stdout.fileno(), b"\x1b[>%du\x1b[?u" % flags)
        answered = read_flags_answer(fd)
        with open(out_path + ".flags", "w") as f:
            f.write("none\n" if answered is None else "%d\n" % answered)
    os.write(sys.stdout.fileno(), b"recording\r\n")
    with open(out_path, "w") as out:
        with open(out_path + ".ready", "w") as ready:
            ready.write("%d\n" % os.getpid())
        while True:
            data = os.read(fd, 4096)
            if not data:
                break
            out.write("%.6f %s\n" % (time.monotonic(), data.hex(" ")))
            out.flush()
    leave()


if __name__ == "__main__":
    main()
