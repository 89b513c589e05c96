#!/usr/bin/env python3
"""Whole-program figures for zorvik, measured in one run on this machine.

    python3 bench/session_bench.py PATH_TO_ZORVIK [--quick]

1. Start-up to exit of a piped session with one conversion (hexadecimal FF to
   unsigned decimal), beside /bin/true and beside bc doing the same
   conversion: wall time of many runs, each a fresh process.
2. A piped session of 10,000 conversions beside bc converting the same
   10,000 numbers (8 hexadecimal digits each, well inside the 32-character
   entry; zorvik's history scrolls on every line after the 20th).

The programs compared in 1 and 2 run in interleaved rounds (A B, then B A,
...), so that the machine's load, which changes from one second to the
next, weighs on both alike; each ratio is taken within a round and printed
as its median with its spread over the rounds (the middle half, and all of
them). A verdict is given where the middle half lies on one side of the
goal; where it straddles the goal the figures cannot tell on this machine
now, and the bench says so instead of guessing.
3. Bytes written to a real pseudo-terminal (80x25): per echoed key, per
   conversion line with and without a history scroll, for a whole session
   of 100 numbers, each beside the number of screen cells that changed (a
   small VT model replays the bytes), and the write calls they took.
4. Peak memory (max RSS) of the 10,000-number session.

Goals printed beside the figures: an echoed key 1 byte; a scroll at most
16 bytes more than the same line without one; a line without a scroll at
most 2 bytes per changed cell; start-up within 2x /bin/true; the
10,000-number session faster than bc.
"""
import fcntl
import os
import random
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import termios
import time

ZORVIK = None


# --- timing -----------------------------------------------------------------

def run_time(argv, data):
    """Wall time of one run with data on standard input, output discarded,
    and the run's max RSS in KiB."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    proc.stdin.write(data)
    proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit("%s exited with %d" % (argv[0], proc.returncode))
    return elapsed, usage.ru_maxrss


def peak_memory(argv, data):
    """VmHWM of the program in KiB, read while it waits for more input after
    handling data (the rusage of a child would count the parent's pages
    from before exec)."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    proc.stdin.write(data)
    proc.stdin.flush()
    last, steady = None, 0
    while steady < 5:
        time.sleep(0.02)
        with open("/proc/%d/stat" % proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        now = (fields[0], fields[11], fields[12])  # state, utime, stime
        steady = steady + 1 if now == last and now[0] == "S" else 0
        last = now
    with open("/proc/%d/status" % proc.pid) as f:
        status = dict(line.split(":", 1) for line in f if ":" in line)
    proc.stdin.close()
    proc.wait(timeout=10)
    return int(status["VmHWM"].split()[0]), int(status["VmRSS"].split()[0])


def interleaved(runs, rounds, per_round=1):
    """Times each of `runs` ((argv, data) pairs) in rounds, one after the
    other within a round and in turned order every other round (A B, B A,
    ...), so that a change of the machine's load falls on all of them alike:
    per run the median of its per-round times (each the median of per_round
    runs), and per round the times, for ratios taken within a round."""
    per_round_times = []
    for r in range(rounds):
        order = list(range(len(runs)))
        if r % 2 == 1:
            order.reverse()
        times = [0.0] * len(runs)
        for i in order:
            argv, data = runs[i]
            times[i] = statistics.median(run_time(argv, data)[0] for _ in range(per_round))
        per_round_times.append(times)
    medians = [statistics.median(t[i] for t in per_round_times) for i in range(len(runs))]
    return medians, per_round_times


def ratio_figures(per_round_times, a, b):
    """The ratio of run a to run b within each round: median, and the spread
    as the quartiles and the extremes."""
    ratios = sorted(t[a] / t[b] for t in per_round_times)
    if len(ratios) >= 4:
        q1, _, q3 = statistics.quantiles(ratios, n=4)
    else:
        q1, q3 = ratios[0], ratios[-1]
    return statistics.median(ratios), q1, q3, ratios[0], ratios[-1]


def ratio_verdict(figures, goal, below=True):
    """Meets where the ratio's middle half lies on the goal's side, misses
    where it lies on the other, else too close to call on this machine now."""
    _, q1, q3, _, _ = figures
    if below:
        inside, outside = q3 <= goal, q1 > goal
    else:
        inside, outside = q1 >= goal, q3 < goal
    if inside:
        return "meets the goal"
    if outside:
        return "MISSES the goal"
    return "too close to call (the spread straddles the goal)"


def ratio_text(figures):
    median, q1, q3, low, high = figures
    return "%.2f (middle half %.2f to %.2f, all rounds %.2f to %.2f)" % (median, q1, q3, low, high)


def check_output(argv, data, want):
    out = subprocess.run(argv, input=data, capture_output=True, check=True).stdout.decode()
    if want not in out:
        raise SystemExit("%s did not print %r:\n%s" % (argv[0], want, out[-400:]))
    return out


# --- a small VT model ---------------------------------------------------------

class Vt:
    """80x25 cells fed with the bytes the display sends (the sequences it uses:
    CUP, CUU/CUD/CUF/CUB, CHA, VPA, EL, ED, IL, DL, DECSTBM, cursor
    visibility; CR, LF, BS; UTF-8 text with pending wrap at the last column)."""

    def __init__(self, columns=80, rows=25):
        self.columns, self.rows = columns, rows
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.wrap = False
        self.top, self.bottom = 0, rows - 1
        self.unknown = []
        self.pending = b""

    def snapshot(self):
        return [list(r) for r in self.cells]

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = re.compile(rb"\x1b\[([?0-9;]*)([@-~])").match(data, i)
                if m is None:
                    if len(data) - i < 16:
                        self.pending = data[i:]
                        return
                    self.unknown.append(data[i:i + 4])
                    i += 1
                    continue
                self.csi(m.group(1).decode(), chr(m.group(2)[0]))
                i = m.end()
            elif b == 0x0D:
                self.column, self.wrap = 0, False
                i += 1
            elif b == 0x0A:
                self.line_feed()
                i += 1
            elif b == 0x08:
                if self.column > 0:
                    self.column -= 1
                self.wrap = False
                i += 1
            elif b < 0x20 or b == 0x7F:
                self.unknown.append(bytes([b]))
                i += 1
            else:
                length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + length > len(data):
                    self.pending = data[i:]
                    return
                self.put(data[i:i + length].decode("utf-8", "replace"))
                i += length

    def put(self, glyph):
        if self.wrap:
            self.column, self.wrap = 0, False
            self.line_feed()
        self.cells[self.row][self.column] = glyph
        if self.column == self.columns - 1:
            self.wrap = True
        else:
            self.column += 1

    def line_feed(self):
        if self.row == self.bottom:
            del self.cells[self.top]
            self.cells.insert(self.bottom, [" "] * self.columns)
        elif self.row < self.rows - 1:
            self.row += 1

    def csi(self, params, final):
        if final in "uc" and params[:1] in ("?", ">", "<", ""):
            return  # the keyboard protocol's query, push and pop, the attributes request
        private = params.startswith("?")
        numbers = [int(p) if p else 0 for p in params.lstrip("?").split(";")] if params else []

        def n(index, default=1):
            value = numbers[index] if index < len(numbers) else 0
            return value if value else default

        if final in "hl":  # modes (cursor visibility, insert, new-line): no cell changes
            return
        if final != "m":
            self.wrap = False
        if final in "Hf":
            self.row = min(n(0), self.rows) - 1
            self.column = min(n(1), self.columns) - 1
        elif final == "A":
            self.row = max(self.row - n(0), 0)
        elif final == "B":
            self.row = min(self.row + n(0), self.rows - 1)
        elif final == "C":
            self.column = min(self.column + n(0), self.columns - 1)
        elif final == "D":
            self.column = max(self.column - n(0), 0)
        elif final == "G":
            self.column = min(n(0), self.columns) - 1
        elif final == "d":
            self.row = min(n(0), self.rows) - 1
        elif final == "K":
            mode = n(0, 0)
            lo, hi = {0: (self.column, self.columns), 1: (0, self.column + 1),
                      2: (0, self.columns)}[mode]
            for c in range(lo, hi):
                self.cells[self.row][c] = " "
        elif final == "J":
            mode = n(0, 0)
            rows = {0: range(self.row + 1, self.rows), 1: range(0, self.row),
                    2: range(self.rows)}[mode]
            for r in rows:
                self.cells[r] = [" "] * self.columns
            if mode == 0:
                for c in range(self.column, self.columns):
                    self.cells[self.row][c] = " "
        elif final in "LM":
            if self.top <= self.row <= self.bottom:
                for _ in range(n(0)):
                    if final == "L":
                        del self.cells[self.bottom]
                        self.cells.insert(self.row, [" "] * self.columns)
                    else:
                        del self.cells[self.row]
                        self.cells.insert(self.bottom, [" "] * self.columns)
                self.column = 0
        elif final == "r":
            self.top = n(0) - 1
            self.bottom = min(n(1, self.rows), self.rows) - 1
            self.row = self.column = 0
        elif final == "m":
            pass
        else:
            self.unknown.append((params, final))


def changed_cells(before, after):
    return sum(1 for r in range(len(before)) for c in range(len(before[r]))
               if before[r][c] != after[r][c])


# --- a pseudo-terminal session ------------------------------------------------

class PtySession:
    def __init__(self, columns=80, rows=25):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.proc = subprocess.Popen([ZORVIK], stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, env=dict(os.environ, TERM="xterm"))
        os.close(slave)
        self.master = master
        self.vt = Vt(columns, rows)
        self.total = 0

    def read_quiet(self, quiet=0.05, first=2.0):
        """Bytes until the program has been silent for `quiet` seconds."""
        out = b""
        timeout = first
        while True:
            ready, _, _ = select.select([self.master], [], [], timeout)
            if not ready:
                break
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
            timeout = quiet
        self.vt.feed(out)
        self.total += len(out)
        return out

    def writes(self):
        """The write calls the program has made so far (syscw of /proc/PID/io)."""
        with open("/proc/%d/io" % self.proc.pid) as f:
            for line in f:
                if line.startswith("syscw:"):
                    return int(line.split()[1])
        return 0

    def step(self, keys, quiet=0.05):
        """Sends keys, returns (bytes written back, cells changed); the write
        calls they took in last_writes."""
        before = self.vt.snapshot()
        writes_before = self.writes()
        os.write(self.master, keys)
        out = self.read_quiet(quiet)
        self.last_writes = self.writes() - writes_before
        return len(out), changed_cells(before, self.vt.snapshot())

    def finish(self):
        try:
            os.write(self.master, b"x")
        except OSError:
            pass
        self.read_quiet(0.2)
        self.proc.wait(timeout=10)
        os.close(self.master)


# --- the measurements ---------------------------------------------------------

def verdict(ok):
    return "meets the goal" if ok else "MISSES the goal"


def main():
    global ZORVIK
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    if not args:
        raise SystemExit(__doc__)
    ZORVIK = os.path.abspath(args[0])
    bc = shutil.which("bc")
    true = shutil.which("true") or "/bin/true"
    repetitions = 30 if quick else 200
    print("zorvik: %s" % ZORVIK)

    # 1. start-up, the three programs in interleaved rounds
    one_zorvik = b"huff\r"
    one_bc = b"ibase=16\nFF\n"
    check_output([ZORVIK], one_zorvik, "255 U")
    runs = [([ZORVIK], one_zorvik), ([true], b"")]
    if bc:
        check_output([bc], one_bc, "255")
        runs.append(([bc], one_bc))
    rounds = repetitions // 5
    print("\n== Start-up to exit, piped, one conversion (%d interleaved rounds of 5 runs each;"
          " times: medians, ratios: within each round) ==" % rounds)
    medians, per_round = interleaved(runs, rounds, per_round=5)
    to_true = ratio_figures(per_round, 0, 1)
    print("  /bin/true          %8.3f ms" % (medians[1] * 1e3))
    print("  zorvik             %8.3f ms   zorvik / true = %s" % (medians[0] * 1e3,
                                                                 ratio_text(to_true)))
    print("                                goal <= 2: %s" % ratio_verdict(to_true, 2.0))
    if bc:
        print("  bc                 %8.3f ms   zorvik / bc = %s" %
              (medians[2] * 1e3, ratio_text(ratio_figures(per_round, 0, 2))))

    # 2. 10,000 conversions
    count = 10000
    rng = random.Random(1)
    numbers = ["%08X" % rng.getrandbits(32) for _ in range(count)]
    session = b"hu" + b"".join(n.encode() + b"\r" for n in numbers)
    bc_input = b"ibase=16\n" + b"".join(n.encode() + b"\n" for n in numbers)
    last = numbers[-1]
    check_output([ZORVIK], session, "%s H" % last)
    rounds = 6 if quick else 20
    runs = [([ZORVIK], session)]
    if bc:
        check_output([bc], bc_input, str(int(last, 16)))
        runs.append(([bc], bc_input))
    print("\n== %d conversions in one piped session (%d interleaved rounds with bc;"
          " times: medians, ratio: within each round) ==" % (count, rounds))
    medians, per_round = interleaved(runs, rounds)
    print("  zorvik             %8.2f ms   %.2f us per conversion" %
          (medians[0] * 1e3, medians[0] / count * 1e6))
    if bc:
        to_bc = ratio_figures(per_round, 0, 1)
        print("  bc                 %8.2f ms   zorvik / bc = %s" % (medians[1] * 1e3,
                                                              ratio_text(to_bc)))
        print("                                goal < 1: %s" % ratio_verdict(to_bc, 1.0))

    # 4. peak memory
    print("\n== Peak memory ==")
    for what, data in (("one conversion", one_zorvik), ("%d conversions" % count, session)):
        hwm, rss = peak_memory([ZORVIK], data)
        print("  zorvik, %-18s peak RSS (VmHWM) %5d KiB, RSS at the end %5d KiB" %
              (what, hwm, rss))
    if bc:
        hwm, _ = peak_memory([bc], bc_input)
        print("  bc, %d conversions     peak RSS (VmHWM) %5d KiB" % (count, hwm))

    # 3. bytes to a pseudo-terminal
    print("\n== Bytes written to an 80x25 pseudo-terminal ==")
    pty = PtySession()
    start = pty.read_quiet(0.2)
    print("  start-up repaint           %5d bytes, %4d cells drawn, in %d write calls" %
          (len(start), changed_cells(Vt().snapshot(), pty.vt.snapshot()), pty.writes()))
    pty.step(b"h")
    pty.step(b"u")
    echoes = []
    echo_writes = []
    for k in b"1234ABCD":
        echoes.append(pty.step(bytes([k])))
        echo_writes.append(pty.last_writes)
    echo_bytes = statistics.mean(b for b, _ in echoes)
    print("  echoed key                 %5.2f bytes per key (%d keys), %d cell each, %s write"
          " calls each   goal 1 byte: %s" % (echo_bytes, len(echoes), echoes[0][1],
                                             "/".join(str(w) for w in sorted(set(echo_writes))),
                                             verdict(all(b == 1 for b, _ in echoes))))
    first_line = pty.step(b"\r")
    print("  conversion line, no scroll %5d bytes, %4d cells changed (%.2f bytes per cell),"
          " %d write calls   goal <= 2: %s" %
          (first_line[0], first_line[1], first_line[0] / first_line[1], pty.last_writes,
           verdict(first_line[0] <= 2 * first_line[1])))
    # History row 3 holds the bases and row 4 the first line; rows 5 to 20
    # are typed and converted next, then row 21, all without a scroll.
    lines = []
    for i in range(16):
        pty.step(b"%X" % (i * 977 + 1))
        lines.append(pty.step(b"\r"))
    pty.step(b"FFFF")
    row_21 = pty.step(b"\r")  # row 21: the line after it opens on row 22, no scroll
    worst = max(b / c for b, c in lines + [row_21])
    print("  rows 5 to 21 (no scroll)   %5.1f bytes, %5.1f cells on average; worst %.2f bytes"
          " per cell   goal <= 2: %s" % (statistics.mean(b for b, _ in lines + [row_21]),
                                       statistics.mean(c for _, c in lines + [row_21]), worst,
                                       verdict(worst <= 2)))
    pty.step(b"FFFF")
    scroll = pty.step(b"\r")  # on row 22: the next entry scrolls the history
    pty.step(b"FFFF")
    scroll2 = pty.step(b"\r")
    extra = scroll[0] - row_21[0]
    print("  conversion line + scroll   %5d bytes, %4d cells changed; the same line without a"
          " scroll %d bytes: %+d   goal <= +16: %s" %
          (scroll[0], scroll[1], row_21[0], extra, verdict(extra <= 16)))
    print("  next line + scroll         %5d bytes, %4d cells changed" % scroll2)
    pty.finish()
    if pty.vt.unknown:
        print("  (bytes the VT model did not know: %r)" % pty.vt.unknown[:5])

    # Lines with a long result: hexadecimal to binary, 34 cells on the right.
    pty = PtySession()
    pty.read_quiet(0.2)
    pty.step(b"h")
    pty.step(b"b")
    binary = []
    for i in range(10):
        pty.step(b"%X" % (i * 0x1234567 + 0x89))
        binary.append(pty.step(b"\r"))
    worst = max(b / c for b, c in binary)
    print("  lines to binary (no scroll) %5.1f bytes, %5.1f cells on average; worst %.2f bytes"
          " per cell   goal <= 2: %s" % (statistics.mean(b for b, _ in binary),
                                       statistics.mean(c for _, c in binary), worst,
                                       verdict(worst <= 2)))
    pty.finish()

    # A whole session of 100 numbers, all keys sent at once.
    pty = PtySession()
    pty.read_quiet(0.2)
    after_start = pty.total
    writes_at_start = pty.writes()
    hundred = numbers[:100]
    before = pty.vt.snapshot()
    os.write(pty.master, b"hu" + b"".join(n.encode() + b"\r" for n in hundred))
    pty.read_quiet(0.3)
    session_bytes = pty.total - after_start
    session_cells = changed_cells(before, pty.vt.snapshot())
    typed = sum(len(n) + 1 for n in hundred) + 2
    print("  session of 100 numbers     %5d bytes after the start-up repaint (%.1f per number,"
          " %d keys typed) in %d write calls; %d cells differ from the first screen" %
          (session_bytes, session_bytes / 100, typed, pty.writes() - writes_at_start,
           session_cells))
    pty.finish()


if __name__ == "__main__":
    main()
