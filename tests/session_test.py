#!/usr/bin/env python3
"""The real zorvik binary in real terminals: tmux panes of several sizes, and pipes.

Usage: session_test.py PATH_TO_ZORVIK [unittest arguments]

Each test starts its own tmux server (its socket in the test's temporary
directory), runs the program in a pane through the wrapper of termharness
that records the terminal settings before and after and the exit code, types
keys with send-keys and reads the screen with capture-pane. The ways out and
job control, with the terminal's settings, are in signals_test.py; here is
what the screen shows.
"""

import os
import shlex
import signal
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import termharness as th  # noqa: E402  pylint: disable=wrong-import-position
from screen_texts import (  # noqa: E402  pylint: disable=wrong-import-position
    FROM_PROMPT, NUMBER_PROMPT, RULE, TITLE, TO_PROMPT)

ZORVIK = None


def line(left="", right=""):
    """A history line: left field at column 7, right field at column 47."""
    row = " " * 6 + left
    if right:
        row = row.ljust(46) + right
    return row.rstrip()


class Pane(th.RecordedPane):
    """A recorded pane running zorvik, or the sh command line command (or
    what command(directory) returns)."""

    def __init__(self, test, width, height, command=None):
        super().__init__(test, command or shlex.quote(ZORVIK), width, height)

    def program(self):
        """The pid of the zorvik running in the pane."""
        return th.find_process(self.pane_pid(), ZORVIK)


# The whole session typed in every size: keys, then the screen expected after them.
SESSION = [
    ("h", {3: line("hexadecimal"), 24: TO_PROMPT}),
    ("u", {3: line("hexadecimal", "unsigned dec"), 24: NUMBER_PROMPT}),
    ("ff\r", {4: line("FF H", "255 U")}),
    ("10\r", {5: line("10 H", "16 U")}),
    ("\r", {6: "", 24: FROM_PROMPT}),
    ("dh", {7: line("signed dec", "hexadecimal"), 24: NUMBER_PROMPT}),
    ("-1\r", {8: line("-1 D", "FFFFFFFF H")}),
]


class SessionTest(unittest.TestCase):
    def run_session(self, width, height):
        pane = Pane(self, width, height)
        rows = pane.wait_row(24, FROM_PROMPT)
        self.assertEqual(rows[0], TITLE)
        self.assertEqual(rows[1], RULE)
        self.assertEqual(rows[22], RULE)
        self.assertEqual(pane.cursor(), (len(FROM_PROMPT) + 2, 24))
        for keys, expected in SESSION:
            pane.keys(keys)
            for row, text in expected.items():
                pane.wait_row(row, text)
        # An entry typed and erased, then the cursor back at column 7.
        pane.keys("12")
        pane.wait_row(9, line("12"))
        pane.keys("BSpace", literal=False)
        pane.wait_row(9, line("1"))
        self.assertEqual(pane.cursor(), (8, 9))
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)
        rows = pane.screen()
        expected = [TITLE, RULE, line("hexadecimal", "unsigned dec"), line("FF H", "255 U"),
                    line("10 H", "16 U"), "", line("signed dec", "hexadecimal"),
                    line("-1 D", "FFFFFFFF H")]
        expected += [""] * (height - len(expected))
        self.assertEqual(rows, expected)
        self.assertEqual(pane.cursor(), (1, 23))
        before, after = pane.settings()
        self.assertEqual(before, after)

    def test_session_80x25(self):
        self.run_session(80, 25)

    def test_session_80x24(self):
        self.run_session(80, 24)

    def test_session_larger_terminal(self):
        self.run_session(100, 30)

    def test_history_scrolls_in_the_terminal(self):
        for height in (25, 24):
            with self.subTest(height=height):
                pane = Pane(self, 80, height)
                pane.wait_row(24, FROM_PROMPT)
                pane.keys("uu")
                for n in range(1, 26):
                    pane.keys("%d\r" % n)
                pane.wait_row(21, line("25 U", "25 U"))
                rows = pane.screen()
                for n in range(7, 26):
                    self.assertEqual(rows[n - 5], line("%d U" % n, "%d U" % n), "number %d" % n)
                self.assertEqual(rows[21], "")
                self.assertEqual(rows[22], RULE)
                self.assertEqual(rows[23], NUMBER_PROMPT)
                self.assertEqual(pane.cursor(), (7, 22))
                pane.keys("x")
                self.assertEqual(pane.exit_code(), 0)

    def test_resize_while_running(self):
        pane = Pane(self, 80, 25)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("hu", "1f")
        pane.wait_row(4, line("1F"))
        pane.resize(60, 20)
        rows = pane.wait_for(lambda rows: "80x24" in rows[0] + rows[1], "the size notice")
        self.assertIn("60x20", "".join(rows[:2]))
        pane.keys("2")  # the dialogue goes on behind the notice
        pane.resize(90, 30)
        rows = pane.wait_row(4, line("1F2"))
        self.assertEqual(rows[:3], [TITLE, RULE, line("hexadecimal", "unsigned dec")])
        self.assertEqual(rows[22:], [RULE, NUMBER_PROMPT] + [""] * 6)
        self.assertEqual(pane.cursor(), (10, 4))
        pane.keys("\r")
        pane.wait_row(4, line("1F2 H", "498 U"))
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)

    def test_keys_without_meaning_change_nothing(self):
        pane = Pane(self, 80, 25)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("ho", "7")
        before = pane.wait_row(4, line("7"))
        pane.keys("Escape", "M-x", "M-b", "Up", "Left", "Home", "End", "PageUp", "DC", "IC",
                  "F1", "F5", "F12", "S-F3", "C-F4", "BTab", "Tab", "C-a", literal=False)
        # A key that echoes shows that every key before it has been read.
        pane.keys("1")
        rows = pane.wait_row(4, line("71"))
        self.assertEqual(rows[:3] + rows[4:], before[:3] + before[4:])
        self.assertEqual(pane.cursor(), (9, 4))

    def test_suspend_and_resume(self):
        for height in (25, 30):
            with self.subTest(height=height):
                self.suspend_and_resume(height)

    def suspend_and_resume(self, height):
        pane = Pane(self, 80, height, command="exec env HISTFILE= bash --norc --noprofile -i")
        pane.wait_for(lambda rows: any(r.endswith("#") or r.endswith("$") for r in rows), "a shell")
        # The program alone on its command line: bash would run what follows
        # it on the line as soon as it stops.
        pane.keys("clear; stty -g > %s/before; %s\r" % (pane.dir, shlex.quote(ZORVIK)))
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("du", "7\r", "-5")
        frame = pane.wait_row(5, line("-5"))[:24]
        pane.keys("C-z", literal=False)

        def report_and_prompt(rows):
            """The row of the shell's report of the stopped job and the row of
            the prompt after it, or None. The report names the program by its
            path, which may take more than one row."""
            report = [i for i, r in enumerate(rows) if "Stopped" in r]
            if not report:
                return None
            prompts = [i for i in range(report[-1] + 1, len(rows)) if rows[i][-1:] in ("#", "$")]
            return (report[-1], prompts[0]) if prompts else None

        rows = pane.wait_for(report_and_prompt, "the job stopped, and the prompt")
        stopped, prompt = report_and_prompt(rows)
        # The shell's report stands under the frame, which is all there
        # still: the cursor was left on row 25, below everything drawn. Where
        # the report and the prompt after it go past the terminal's last row
        # they scroll the frame up by as many rows.
        scrolled = max(0, 25 + (prompt - stopped) + 1 - height)
        self.assertEqual(stopped, 25 - scrolled, "\n".join(rows))
        self.assertEqual(rows[:24 - scrolled], frame[scrolled:],
                         "the frame under the shell's report")
        self.assertEqual(rows[24 - scrolled], "")
        pane.keys("stty -g > %s/stopped; fg\r" % pane.dir)
        # The repaint: the frame again, the shell's lines below it cleared.
        rows = pane.wait_for(lambda rows: rows[23] == NUMBER_PROMPT and not any(rows[24:]),
                             "the repaint after fg")
        self.assertEqual(rows[:5], [TITLE, RULE, line("signed dec", "unsigned dec"),
                                    line("7 D", "7 U"), line("-5")])
        self.assertEqual(pane.cursor(), (9, 5))
        pane.keys("\r")
        pane.wait_row(5, line("-5 D", "4294967291 U"))
        pid = pane.program()
        pane.keys("x")
        th.wait_gone(pid)
        pane.keys("rc=$?; stty -g > %s/after; echo $rc > %s/rc\r" % (pane.dir, pane.dir))
        self.assertEqual(pane.exit_code(), 0)
        before, after = pane.settings()
        self.assertEqual(before, after)
        self.assertEqual(th.read_file(os.path.join(pane.dir, "stopped")), before,
                         "settings while stopped")

    def test_modes_left_on_by_an_earlier_program(self):
        # Insert mode on and the cursor hidden, as a crashed program may leave them.
        pane = Pane(self, 80, 25, command="printf '\\033[4h\\033[?25l'; " + shlex.quote(ZORVIK))
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("hu")
        rows = pane.wait_row(24, NUMBER_PROMPT)
        self.assertEqual(rows[2], line("hexadecimal", "unsigned dec"))
        flags = pane.tmux("display-message", "-p", "-t", "t", "#{insert_flag} #{cursor_flag}")
        self.assertEqual(flags.split(), ["0", "1"])
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)

    def test_binary_line_ends_at_column_80(self):
        pane = Pane(self, 80, 25)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("bb", "0\r")
        rows = pane.wait_row(4, line("0 B", "0" * 32 + " B"))
        self.assertEqual(len(rows[3]), 80)
        self.assertEqual(rows[22], RULE)
        self.assertEqual(pane.cursor(), (7, 5))
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 0)

    def test_ctrl_c_ends_at_the_next_output_with_255(self):
        pane = Pane(self, 80, 25)
        pane.wait_row(24, FROM_PROMPT)
        pane.keys("hu", "1")
        pane.wait_row(4, line("1"))
        pid = pane.program()
        asleep = th.wait_asleep(pid)
        pane.keys("C-c", literal=False)
        th.wait_signal_taken(pid, signal.SIGINT, asleep)
        self.assertEqual(pane.screen()[3], line("1"), "nothing happens before the next output")
        pane.keys("2")
        self.assertEqual(pane.exit_code(), 255)
        rows = pane.screen()
        self.assertEqual(rows[3], line("12^C"))
        self.assertEqual(rows[22], RULE)
        self.assertEqual(rows[23], NUMBER_PROMPT)
        self.assertEqual(pane.cursor(), (1, 5))
        before, after = pane.settings()
        self.assertEqual(before, after)

    def test_piped_input_drawn_on_the_terminal(self):
        cmd = "printf 'hu7f\\rx' | %s" % shlex.quote(ZORVIK)
        pane = Pane(self, 80, 25, command=cmd)
        self.assertEqual(pane.exit_code(), 0)
        rows = pane.screen()
        self.assertEqual(rows[:5], [TITLE, RULE, line("hexadecimal", "unsigned dec"),
                                    line("7F H", "127 U"), ""])
        self.assertEqual(rows[22:25], ["", "", ""])


class TooSmallTest(unittest.TestCase):
    def test_refuses_a_small_terminal_untouched(self):
        for width, height in ((79, 30), (100, 23), (40, 10)):
            with self.subTest(size="%dx%d" % (width, height)):
                pane = Pane(self, width, height, command=lambda d: "%s 2> %s/err" % (
                    shlex.quote(ZORVIK), shlex.quote(d)))
                self.assertEqual(pane.exit_code(), 1)
                message = th.read_file(os.path.join(pane.dir, "err"))
                self.assertEqual(message.count("\n"), 1, message)
                self.assertIn("80x24", message)
                self.assertIn("%dx%d" % (width, height), message)
                self.assertEqual(pane.screen(), [""] * height)
                before, after = pane.settings()
                self.assertEqual(before, after)

    def test_widest_terminals_get_the_whole_message(self):
        # Sizes of five digits give the longest message; tmux makes no pane
        # that wide, a pseudo-terminal does.
        for columns, rows in ((10000, 20), (65535, 23), (65535, 1)):
            with self.subTest(size="%dx%d" % (columns, rows)):
                session = th.PtySession.start(self, [ZORVIK], rows=rows, columns=columns)
                session.expect_eof()
                self.assertEqual(session.wait_exit(), 1)
                self.assertEqual(
                    bytes(session.output).decode(),
                    "zorvik: needs a terminal of at least 80x24, this one is %dx%d\r\n"
                    % (columns, rows))


class PipeTest(unittest.TestCase):
    def run_piped(self, data):
        return subprocess.run([ZORVIK], input=data, capture_output=True, timeout=10)

    def test_final_screen_as_text(self):
        result = self.run_piped(b"huff\r")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().split("\n"),
                         [TITLE, RULE, line("hexadecimal", "unsigned dec"),
                          line("FF H", "255 U"), ""])

    def test_line_feeds_and_crlf_end_numbers(self):
        result = self.run_piped(b"hu1\n2\r\n3\r\rdo-1\nx")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().split("\n"),
                         [TITLE, RULE, line("hexadecimal", "unsigned dec"), line("1 H", "1 U"),
                          line("2 H", "2 U"), line("3 H", "3 U"), "",
                          line("signed dec", "octal"), line("-1 D", "37777777777 Q"), ""])

    def test_empty_input_ends_at_the_first_question(self):
        result = self.run_piped(b"")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), TITLE + "\n" + RULE + "\n")

    def test_interrupt_gives_255_with_the_screen(self):
        # With input still open, SIGINT then one more echoed key ends the run.
        proc = subprocess.Popen([ZORVIK], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.kill)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.stdin.close)
        th.wait_catching(proc.pid, (signal.SIGINT,))
        # The break must come once the 4 is typed: a break noted earlier acts
        # at the first write after it, the base name or the 4's echo.
        read_before = th.bytes_read(proc.pid)
        proc.stdin.write(b"hu4")
        proc.stdin.flush()
        th.wait_input_taken(proc.pid, read_before, 3)
        proc.send_signal(signal.SIGINT)
        proc.stdin.write(b"2")
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(out.decode().split("\n")[3], line("42^C"))

    def test_protocol_forms_of_signal_keys_are_keys_from_a_pipe(self):
        # Only a terminal the program turned the kitty protocol on in sends
        # Ctrl-C, Ctrl-Z and Ctrl-\ as these sequences; from a pipe they are
        # the keys, which the dialogue ignores: no break, stop or quit.
        result = self.run_piped(b"hu1\r\x1b[27;5;99~2\x1b[99;5u\x1b[122;5u3\x1b[92;5u\rx")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().split("\n")[3:5],
                         [line("1 H", "1 U"), line("23 H", "35 U")])


if __name__ == "__main__":
    th.main("ZORVIK")
