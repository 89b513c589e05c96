#!/usr/bin/env python3
"""Asks the terminal what zorvik asks it at start-up and keeps its exact answers.

Usage: answers.py FLAGS OUTPUT

In raw mode, as the program does: the key protocol's flags and the device
attributes (CSI ? u, CSI c); where a flags answer comes before the device
attributes, the push of FLAGS, the flags the program pushes (CSI > FLAGS u),
and the same query again, then the pop (CSI < u). OUTPUT gets every byte the
terminal answered, in hex, on one line (an empty line: it answered
nothing), written once the answers are complete; each answer is waited
for up to 5 seconds. The terminal's settings are put back on the way out.

A test that has this knows exactly what the program reads before the first
key: once the program has read that many bytes after its own start, the
terminal has answered its last query, so a push it made before that query
is in force.
"""

import os
import re
import select
import sys
import termios
import time
import tty

QUERY = b"\x1b[?u\x1b[c"
POP = b"\x1b[<u"
FLAGS = re.compile(rb"\x1b\[\?[0-9]*u")
DEVICE_ATTRIBUTES = re.compile(rb"\x1b\[\?[0-9;]*c")
ANSWER_SECONDS = 5.0


def ask(fd, out_fd, query):
    """Writes query and reads up to the end of the device attributes (or for 5 s):
    (the bytes read, whether a flags answer came before the device attributes)."""
    os.write(out_fd, query)
    data = b""
    deadline = time.monotonic() + ANSWER_SECONDS
    while True:
        end = DEVICE_ATTRIBUTES.search(data)
        if end:
            flags = FLAGS.search(data, 0, end.start())
            return data, flags is not None
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return data, False
        data += os.read(fd, 4096)


def main():
    push = b"\x1b[>%du" % int(sys.argv[1])
    out_path = sys.argv[2]
    fd = sys.stdin.fileno()
    out_fd = sys.stdout.fileno()
    saved = termios.tcgetattr(fd)
    try:
        tty.setraw(fd, termios.TCSANOW)
        answers, protocol = ask(fd, out_fd, QUERY)
        if protocol:
            more, _ = ask(fd, out_fd, push + QUERY)
            answers += more
            os.write(out_fd, POP)
    finally:
        termios.tcsetattr(fd, termios.TCSAFLUSH, saved)
    with open(out_path + ".tmp", "w") as f:
        f.write(answers.hex(" ") + "\n")
    os.rename(out_path + ".tmp", out_path)


if __name__ == "__main__":
    main()
