#!/usr/bin/env python3
"""The key inspector, zorvik --keys, as a user runs it.

- PipeTest: byte strings fed through a pipe, the lines read from another:
  each keystroke's line exactly, the terminal's reports giving none, the
  break and the end of input ending with status 0, a file as the output, an
  output that cannot be written.
- ScreenTest: in an 80x25 tmux pane through the recording wrapper of
  termharness: the frame, the lines of typed keys, the history scrolling,
  a resize, Ctrl-C and kill -INT ending with status 0 and the settings as
  they were, the screen left behind.
- TerminalInputTest: keys typed on a pseudo-terminal with standard output a
  file: raw mode while it runs, the lines in the file, the settings
  restored.
- RefusedTest: a terminal too small, or TERM=dumb, refuse the screen as the
  dialogue does; behind a pipe TERM does not matter.

Usage: inspector_test.py PATH_TO_ZORVIK [unittest arguments]
"""
import os
import shlex
import signal
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import termharness as th  # noqa: E402  pylint: disable=wrong-import-position
from screen_texts import RULE  # noqa: E402  pylint: disable=wrong-import-position
from screen_texts import INSPECTOR_HEADS as HEADS  # noqa: E402  pylint: disable=wrong-import-position
from screen_texts import INSPECTOR_LEGEND as LEGEND  # noqa: E402  pylint: disable=wrong-import-position
from screen_texts import INSPECTOR_TITLE as TITLE  # noqa: E402  pylint: disable=wrong-import-position

ZORVIK = None

ENV = dict(os.environ, TERM="xterm")


def inspect(data, env=None):
    return subprocess.run([ZORVIK, "--keys"], input=data, capture_output=True, timeout=10,
                          env=env)


def lines(*rows):
    return "".join(row + "\n" for row in rows).encode()


class PipeTest(unittest.TestCase):
    # Bytes as a terminal or a script sends them, and the lines they give.
    CASES = [
        ("F5 and a letter", b"\x1b[15~x",
         lines("1b 5b 31 35 7e   00/3F   F5h   F5",
               "78               78/2D   58h   x")),
        ("no input, no line", b"", b""),
        ("characters, controls and the keys that send them",
         b"A ~\t\x7f\x08\r\x01\x1a\x1c",
         lines("41               41/1E   41h   A",
               "20               20/39   20h   Space",
               "7e               7E/29   7Eh   ~",
               "09               09/0F   09h   Tab",
               "7f               08/0E   08h   Backspace",
               "08               08/0E   08h   Backspace",
               "0d               0D/1C   0Dh   Enter",
               "01               01/1E   01h   Ctrl-A",
               "1a               1A/2C   1Ah   Ctrl-Z",
               "1c               1C/2B   1Ch   Ctrl-\\")),
        ("CR LF and LF are Enter", b"\r\n\n",
         lines("0d 0a            0D/1C   0Dh   Enter",
               "0a               0D/1C   0Dh   Enter")),
        ("function keys of several families", b"\x1bOP\x1b[[B\x1b[13~\x1b[1;2R\x1b[24;5~\x1b[23;3~",
         lines("1b 4f 50         00/3B   F1h   F1",
               "1b 5b 5b 42      00/3C   F2h   F2",
               "1b 5b 31 33 7e   00/3D   F3h   F3",
               "1b 5b 31 3b 32 52   00/56   A3h   Shift-F3",
               "1b 5b 32 34 3b 35 7e   00/8A   9Ch   Ctrl-F12",
               "1b 5b 32 33 3b 33 7e   00/8B   EBh   Alt-F11")),
        ("the grey block and the keypad centre",
         b"\x1b[A\x1bOD\x1b[3~\x1b[1~\x1b[8^\x1b[5;3~\x1b[E\x1b[Z",
         lines("1b 5b 41         E0/48   E0h   Grey Up",
               "1b 4f 44         E0/4B   E0h   Grey Left",
               "1b 5b 33 7e      E0/53   E0h   Grey Delete",
               "1b 5b 31 7e      E0/47   E0h   Grey Home",
               "1b 5b 38 5e      E0/75   E0h   Ctrl-Grey End",
               "1b 5b 35 3b 33 7e   00/99   EFh   Alt-Page Up",
               "1b 5b 45         00/4C   85h   Keypad Centre (5)",
               "1b 5b 5a         00/0F   8Ah   Shift-Tab")),
        ("Alt with letters, digits and more", b"\x1bx\x1bA\x1b1\x1b-\x1b=\x1b;\x1b\x7f",
         lines("1b 78            00/2D   D8h   Alt-X",
               "1b 41            00/1E   C1h   Alt-A",
               "1b 31            00/78   B1h   Alt-1",
               "1b 2d            00/82   ADh   Alt-minus",
               "1b 3d            00/83   BDh   Alt-equals",
               "1b 3b            00/27   00h   Alt-;",
               "1b 7f            00/0E   00h   Alt-Backspace")),
        ("the application keypad", b"\x1bOp\x1bOu\x1bOn\x1bOM\x1bOo\x1bOk\x1bOj",
         lines("1b 4f 70         30/52   30h   Keypad 0",
               "1b 4f 75         35/4C   35h   Keypad 5",
               "1b 4f 6e         2E/53   2Eh   Keypad .",
               "1b 4f 4d         0D/E0   0Dh   Keypad Enter",
               "1b 4f 6f         2F/E0   2Fh   Keypad /",
               "1b 4f 6b         2B/4E   2Bh   Keypad +",
               "1b 4f 6a         2A/37   2Ah   Keypad *")),
        ("the kitty keyboard protocol's forms",
         b"\x1b[57426u\x1b[27u\x1b[57417u\x1b[57427u\x1b[57403;5u\x1b[120;3u\x1b[97;1:3u",
         lines("1b 5b 35 37 34 32 36 75   00/53   FFh   Keypad Delete (.)",
               "1b 5b 32 37 75   1B/01   1Bh   Escape",
               "1b 5b 35 37 34 31 37 75   00/4B   84h   Keypad Left (4)",
               "1b 5b 35 37 34 32 37 75   00/4C   85h   Keypad Centre (5)",
               "1b 5b 35 37 34 30 33 3b 35 75   34/4B   34h   Keypad 4",
               "1b 5b 31 32 30 3b 33 75   00/2D   D8h   Alt-X")),
        ("reports and strings give no line",
         b"\x1b[?1u\x1b[?62;22c\x1b[<0;12;5M\x1b[<0;12;5m\x1b[I\x1b[O\x1b[200~b\x1b[201~"
         b"\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\\x1b[99999z",
         lines("62               62/30   42h   b")),
        ("bytes of 80h and above, one by one", "é€".encode(),
         lines("c3               C3/00   C3h   Byte C3h",
               "a9               A9/00   A9h   Byte A9h",
               "e2               E2/00   E2h   Byte E2h",
               "82               82/00   82h   Byte 82h",
               "ac               AC/00   ACh   Byte ACh")),
        ("a lone Escape at the end of input", b"q\x1b",
         lines("71               71/10   51h   q",
               "1b               1B/01   1Bh   Escape")),
        ("the longest key is cut", b"\x1b\x1b[" + b"0" * 26 + b"1;3A",
         lines("1b 1b 5b 30 30 30 30 30 30 30 30 ...   00/98   EEh   Alt-Up")),
        # The kitty protocol's forms of Ctrl-C, Ctrl-Z and Ctrl-\ raise their
        # signals only from a terminal the program turned the protocol on in;
        # from a pipe they are the keys the plain bytes are.
        ("Ctrl-C, Ctrl-Z and Ctrl-\\ sent as keys from a pipe are keys",
         b"1\x1b[99;5u\x1b[122;5u\x1b[92;5u\x1b[27;5;99~2",
         lines("31               31/02   31h   1",
               "1b 5b 39 39 3b 35 75   03/2E   03h   Ctrl-C",
               "1b 5b 31 32 32 3b 35 75   1A/2C   1Ah   Ctrl-Z",
               "1b 5b 39 32 3b 35 75   1C/2B   1Ch   Ctrl-\\",
               "1b 5b 32 37 3b 35 3b 39 39 7e   03/2E   03h   Ctrl-C",
               "32               32/03   32h   2")),
    ]

    def test_each_line(self):
        for what, data, expected in self.CASES:
            with self.subTest(what):
                result = inspect(data)
                self.assertEqual(result.stdout.decode("latin-1"), expected.decode("latin-1"))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")

    def test_through_a_shell_pipeline_and_into_a_file(self):
        run = "printf '\\033[15~x' | %s --keys | cat" % shlex.quote(ZORVIK)
        result = subprocess.run(["sh", "-c", run], capture_output=True, timeout=10)
        self.assertEqual(result.stdout, lines("1b 5b 31 35 7e   00/3F   F5h   F5",
                                              "78               78/2D   58h   x"))
        self.assertEqual(result.returncode, 0)
        directory = th.temporary_directory(self)
        path = os.path.join(directory, "keys.txt")
        with open(path, "wb") as out:
            result = subprocess.run([ZORVIK, "--keys"], input=b"\x1b[A", stdout=out,
                                    stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(result.returncode, 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), lines("1b 5b 41         E0/48   E0h   Grey Up"))

    def test_every_line_as_it_comes(self):
        # One key at a time into the pipe: each line must arrive before the
        # next key is sent, not when the input ends.
        proc = subprocess.Popen([ZORVIK, "--keys"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.kill)
        os.set_blocking(proc.stdout.fileno(), False)
        received = bytearray()

        def read():
            try:
                received.extend(os.read(proc.stdout.fileno(), 4096) or b"")
            except BlockingIOError:
                pass
            return received

        for data, line in ((b"a", b"61               61/1E   41h   a\n"),
                           (b"\x1b[24~", b"1b 5b 32 34 7e   00/86   FCh   F12\n")):
            proc.stdin.write(data)
            proc.stdin.flush()
            th.wait_until(lambda: read().endswith(line), "the line of %r" % data,
                          detail=lambda: "received: %r" % bytes(received))
        proc.stdin.close()
        self.assertEqual(proc.wait(10), 0)
        os.set_blocking(proc.stdout.fileno(), True)
        self.assertEqual(bytes(read()), b"61               61/1E   41h   a\n"
                         b"1b 5b 32 34 7e   00/86   FCh   F12\n")

    def test_output_that_cannot_be_written(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([ZORVIK, "--keys"], input=b"ab", stdout=full,
                                    stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"zorvik: cannot write to standard output", result.stderr)


class ScreenTest(unittest.TestCase):
    def start(self, width=80, height=25):
        pane = th.RecordedPane(self, "%s --keys" % shlex.quote(ZORVIK), width, height)
        rows = pane.wait_row(24, LEGEND)
        self.assertEqual(rows[:3], [TITLE, RULE, HEADS])
        self.assertEqual(rows[22], RULE)
        self.assertEqual(pane.cursor(), (len(LEGEND) + 2, 24))
        return pane

    def finish(self, pane, last_row):
        self.assertEqual(pane.exit_code(), 0)
        self.record_restored(pane)
        rows = pane.screen()
        self.assertEqual(rows[last_row - 1], "(no bytes)       00/00   FEh   Break")
        self.assertEqual(rows[last_row:], [""] * (25 - last_row),
                         "the rule and the legend go, no ^C")
        self.assertEqual(pane.cursor(), (1, last_row + 1))
        return rows

    def record_restored(self, pane):
        pane.record.assert_restored(self)

    def test_typed_keys_then_ctrl_c(self):
        pane = self.start()
        typed = [("a", True, "61               61/1E   41h   a"),
                 ("F5", False, "1b 5b 31 35 7e   00/3F   F5h   F5"),
                 ("Up", False, "1b 5b 41         E0/48   E0h   Grey Up"),
                 ("C-Left", False, "1b 5b 31 3b 35 44   E0/73   E0h   Ctrl-Grey Left"),
                 ("M-x", False, "1b 78            00/2D   D8h   Alt-X"),
                 ("BTab", False, "1b 5b 5a         00/0F   8Ah   Shift-Tab")]
        for row, (keys, literal, line) in enumerate(typed, start=4):
            pane.keys(keys, literal=literal)
            pane.wait_row(row, line)
            self.assertEqual(pane.cursor(), (len(LEGEND) + 2, 24))
        pane.keys("C-c", literal=False)
        rows = self.finish(pane, 10)
        self.assertEqual(rows[:9], [TITLE, RULE, HEADS] + [line for _, _, line in typed])

    def test_history_scrolls_under_the_heads(self):
        pane = self.start()
        letters = "abcdefghijklmnopqrstuvwxyz"
        pane.keys(letters)
        pane.wait_row(22, "7a               7A/2C   5Ah   z")
        rows = pane.screen()
        self.assertEqual(rows[:3], [TITLE, RULE, HEADS])
        self.assertEqual(rows[3][:17], "68               ", "h, the 8th of 26, on row 4")
        self.assertEqual(rows[22:24], [RULE, LEGEND])
        kill_int = th.find_process(pane.pane_pid(), ZORVIK)
        os.kill(kill_int, signal.SIGINT)
        rows = self.finish(pane, 22)
        self.assertEqual(rows[20], "7a               7A/2C   5Ah   z")

    def test_resize_repaints(self):
        pane = self.start()
        pane.keys("q")
        pane.wait_row(4, "71               71/10   51h   q")
        pane.resize(60, 20)
        pane.wait_for(lambda rows: any("80x24" in row for row in rows), "the size notice")
        pane.resize(80, 25)
        rows = pane.wait_row(24, LEGEND)
        self.assertEqual(rows[:4], [TITLE, RULE, HEADS, "71               71/10   51h   q"])
        pane.keys("C-c", literal=False)
        self.finish(pane, 5)


class TerminalInputTest(unittest.TestCase):
    """Keys typed on a terminal, lines written to a file: what realterm does."""

    def test_typed_keys_into_a_file(self):
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        out = record.path("out")
        run = "%s --keys > %s" % (shlex.quote(ZORVIK), shlex.quote(out))
        session = th.PtySession.start(self, ["sh", "-c", record.script(run)], env=ENV,
                                      name="zorvik --keys > file")
        pid = th.find_process(session.pid, ZORVIK, pump=session.pump)
        # Raw for its keys, but the terminal's output processing left on:
        # what else writes there (zorvik --keys | tee) keeps its line ends.
        session.wait_until(lambda: not session.raw_mode_differences(drawn=False), "raw mode")
        th.wait_catching(pid, (signal.SIGINT,), pump=session.pump)
        for data, line in ((b"1", "31               31/02   31h   1"),
                           (b"\x1b[6~", "1b 5b 36 7e      E0/51   E0h   Grey Page Down"),
                           (b"\x1b", "1b               1B/01   1Bh   Escape"),
                           (b"#", "23               23/04   23h   #")):
            session.send(data)
            session.wait_until(lambda: line + "\n" in (th.read_file(out) or ""),
                               "the line %r in the file" % line)
        session.send(b"\x03")  # the terminal's interrupt character: SIGINT
        session.expect_eof()
        self.assertEqual(record.exit_code(pump=session.pump), 0)
        record.assert_restored(self)
        self.assertEqual(th.read_file(out).split("\n")[-2],
                         "(no bytes)       00/00   FEh   Break")


class RefusedTest(unittest.TestCase):
    def test_too_small_and_dumb_terminals(self):
        for what, size, term, message in (
                ("60x20", (20, 60), "xterm", "needs a terminal of at least 80x24, this one is 60x20"),
                ("TERM=dumb", (25, 80), "dumb", "TERM=dumb")):
            with self.subTest(what):
                directory = th.temporary_directory(self)
                record = th.Record(directory)
                run = "%s --keys" % shlex.quote(ZORVIK)
                session = th.PtySession.start(self, ["sh", "-c", record.script(run)],
                                              rows=size[0], columns=size[1],
                                              env=dict(ENV, TERM=term))
                session.expect(message)
                session.expect_eof()
                self.assertEqual(record.exit_code(pump=session.pump), 1)
                record.assert_restored(self)
                self.assertNotIn(b"\x1b", session.output, "no byte of the screen")

    def test_dumb_terminal_behind_a_pipe(self):
        result = inspect(b"z", env=dict(ENV, TERM="dumb"))
        self.assertEqual(result.stdout, lines("7a               7A/2C   5Ah   z"))
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    th.main("ZORVIK")
