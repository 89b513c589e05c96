#!/usr/bin/env python3
"""How long the console suite's guest takes to boot, and how reliably it does.

Usage: boot_bench.py ZORVIK VTPROBE [--cache DIR] [--boots N]

Boots the guest N times (10 by default), one after another; in each, starts
the dialogue on tty1, types h u f f Enter and X, and checks the screen and
the exit status. Prints per boot the seconds to the control loop's first
answer, to the dialogue's first screen and for the whole boot, then the
least, the median and the most of each and how many boots failed (the exit
status is 1 when any did). A benchmark: it prints figures and asserts no
time.
"""

import os
import statistics
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.dirname(HERE))

import guest as vm  # noqa: E402
import scratch  # noqa: E402
from screen_texts import FROM_PROMPT  # noqa: E402


def one_boot(kernel, busybox, programs):
    """(seconds to the control loop, to the first screen, in all); raises on a failure."""
    started = time.monotonic()
    with vm.Guest(kernel, busybox, programs) as g:
        g.boot()
        booted = time.monotonic() - started
        run = g.start(["zorvik"])
        g.wait_screen(lambda s: s.rows[23] == FROM_PROMPT, "the dialogue's first screen",
                      timeout=20)
        shown = time.monotonic() - started
        g.type_text("huff\r")
        g.wait_screen(lambda s: s.rows[3].split() == ["FF", "H", "255", "U"],
                      "the conversion of FF")
        g.type_text("x")
        rc = run.exit_status()
        if rc != 0:
            raise vm.GuestError("the dialogue ended with %d" % rc)
    return booted, shown, time.monotonic() - started


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    zorvik, vtprobe = os.path.abspath(args[0]), os.path.abspath(args[1])
    options = dict(zip(args[2::2], args[3::2]))
    cache = options.get("--cache") or scratch.new_folder("vtcache")
    boots = int(options.get("--boots", "10"))
    kernel, busybox = vm.debian_files(cache)
    programs = {"zorvik": zorvik, "vtprobe": vtprobe}
    figures, failures = [], []
    for n in range(1, boots + 1):
        try:
            figures.append(one_boot(kernel, busybox, programs))
            print("boot %2d: control loop %.2f s, first screen %.2f s, in all %.2f s"
                  % ((n,) + figures[-1]), flush=True)
        except AssertionError as e:
            failures.append(n)
            print("boot %2d: FAILED: %s" % (n, e), flush=True)
    for i, what in enumerate(("control loop", "first screen", "in all")):
        values = [f[i] for f in figures]
        if values:
            print("%-13s least %.2f s, median %.2f s, most %.2f s" % (
                what, min(values), statistics.median(values), max(values)))
    print("%d boots, %d failed%s" % (boots, len(failures),
                                     (": " + ", ".join(map(str, failures))) if failures else ""))
    if "--cache" not in options:
        import shutil
        shutil.rmtree(cache, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
