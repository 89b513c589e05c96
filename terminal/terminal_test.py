#!/usr/bin/env python3
"""The console on real terminals, driven through console_demo.

- tmux panes of 80x25, 80x24 and a larger size: the pane must show what the
  in-memory screen holds (the demo writes it to a file), clear what was on
  the terminal below row 25, follow typed keys, show a size notice when
  shrunk below 80x24 and repaint when large again;
- a pseudo-terminal that is too small: refused with a message and left
  untouched;
- standard output not a terminal: the final screen as plain text.

The terminal's settings after every way out and around Ctrl-Z / fg are
checked for the demo and the program alike in tests/signals_test.py.

Usage: terminal_test.py PATH_TO_CONSOLE_DEMO [unittest arguments]
"""
import os
import shlex
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import termharness as th  # noqa: E402  pylint: disable=wrong-import-position

DEMO = None
NOTICE = "zorvik: needs a terminal of at least 80x24, this one is {}x{}"


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TmuxPaneShowsTheScreen(unittest.TestCase):
    def start(self, columns, rows, fill_lines=0):
        """The demo in a new pane; lines printed before it starts, to see what
        happens to them."""
        directory = th.temporary_directory(self)
        self.screen = os.path.join(directory, "screen")
        fill = "i=1; while [ $i -le %d ]; do echo fill$i; i=$((i+1)); done; " % fill_lines
        command = "%sexec %s %s" % (fill, shlex.quote(DEMO), shlex.quote(self.screen))
        self.pane = th.TmuxPane(self, directory, command, columns, rows)
        self.pane.tmux("set-option", "-t", "t", "remain-on-exit", "on")
        th.wait_until(lambda: th.read_file(self.screen), "the demo's first screen")

    def screen_row(self, row):
        return th.read_file(self.screen).split("\n")[row - 1]

    def pane_rows(self):
        return self.pane.tmux("capture-pane", "-p", "-t", "t").split("\n")

    def expect_pane_shows_screen(self, rows):
        """Rows 1 to min(25, rows) of the pane equal the in-memory screen."""
        seen = {}

        def compare():
            screen = th.read_file(self.screen).split("\n")[:-1]
            screen += [""] * (25 - len(screen))
            shown = [line.rstrip() for line in self.pane_rows()[:min(25, rows)]]
            seen.update(shown=shown, screen=screen)
            return shown == screen[:min(25, rows)]

        th.wait_until(compare, "the pane to show the in-memory screen",
                      detail=lambda: "pane:\n%s\nscreen:\n%s" % ("\n".join(seen["shown"]),
                                                                 "\n".join(seen["screen"])))

    def test_sizes(self):
        for columns, rows, fill in ((80, 25, 0), (80, 24, 0), (100, 40, 35)):
            with self.subTest(size="%dx%d" % (columns, rows)):
                self.start(columns, rows, fill)
                self.expect_pane_shows_screen(rows)
                self.assertEqual(self.pane.cursor(), (7, 22))
                if fill:
                    # The program owns the whole terminal: what was printed
                    # before, below row 25 and right of column 80, is cleared.
                    pane = self.pane_rows()
                    for row in range(26, fill + 1):
                        self.assertEqual(pane[row - 1].rstrip(), "", "row %d" % row)
                    self.assertTrue(all(len(line.rstrip()) <= 80 for line in pane[:25]))
                # Typed keys and an erase.
                self.pane.keys("FF")
                self.pane.keys("BSpace", literal=False)
                th.wait_until(lambda: self.screen_row(22).rstrip() == "      F",
                              "row 22 of the screen = '      F'")
                self.expect_pane_shows_screen(rows)
                self.assertEqual(self.pane.cursor(), (8, 22))
                self.pane.close()

    def test_resize_notice_and_repaint(self):
        self.start(80, 25)
        self.expect_pane_shows_screen(25)
        self.pane.resize(70, 20)
        self.pane.wait_for(lambda rows: rows[0] == NOTICE.format(70, 20), "the size notice")
        # The dialogue goes on while the notice is shown.
        self.pane.keys("7")
        th.wait_until(lambda: self.screen_row(22).startswith("      7"),
                      "row 22 of the screen to start with '      7'")
        self.assertEqual([line.strip() for line in self.pane_rows()[1:20]], [""] * 19)
        self.pane.resize(90, 30)
        self.expect_pane_shows_screen(30)
        self.assertEqual(self.pane.cursor(), (8, 22))
        self.pane.resize(80, 24)
        self.expect_pane_shows_screen(24)


class PseudoTerminalAndPipes(unittest.TestCase):
    def test_too_small_terminal_is_left_untouched(self):
        directory = th.temporary_directory(self)
        record = th.Record(directory)
        run = "%s %s" % (shlex.quote(DEMO), shlex.quote(os.path.join(directory, "screen")))
        session = th.PtySession.start(self, ["sh", "-c", record.script(run)], rows=20,
                                      columns=70)
        session.expect_eof()
        self.assertEqual(record.exit_code(), 1)
        session.wait_exit()
        record.assert_restored(self)
        self.assertEqual(session.before, (NOTICE.format(70, 20) + "\r\n").encode())

    def test_stdout_not_a_terminal_prints_the_final_screen(self):
        result = subprocess.run([DEMO], input=b"xy", capture_output=True, timeout=th.TIMEOUT)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().split("\n")
        self.assertEqual(lines[0], "   ZORVIK v1.1 (32 bit integer)")
        self.assertEqual(lines[1], "=" * 80)
        self.assertEqual(lines[20], "      98376 U" + " " * 33 + format(24 * 4099, "032b") + " B")
        self.assertEqual(lines[21], "      xy", "typed on the row after the last line")
        self.assertEqual(lines[22:], ["=" * 80, "Number (Enter: new bases, X: exit):", ""])
        self.assertNotIn(b"\x1b", result.stdout)


if __name__ == "__main__":
    th.main("DEMO")
