"""The web page in a real browser: headless Chromium, driven through its
DevTools protocol (devtools.py), loading the built site from a static server
on 127.0.0.1 and typing with trusted key events, as a keyboard sends them.

    browser_test.py --site DIR --zorvik BINARY --rows BINARY
                    [--screenshots DIR] [unittest arguments]

- PageTest: the first screen, the focus and the cursor; nothing fetched from
  elsewhere; the site under a sub-path; the screen scaled to a phone and to
  a large screen, its 80x25 layout kept.
- SessionTest: sessions typed into the page whose final screens must equal
  what the program itself (BINARY, with its input piped) leaves for the same
  keys: conversions, a scrolled history, editing, X (exit status 0), the
  break (255); a new run after the end, by a key or the button.
- InspectorTest: index.html?keys over every key of the PC keyboard (the rows
  of tests/support/expected_pc_pairs.h as the events of a US keyboard,
  printed by the --rows binary): each line's key and pair.

Screenshots of the page at the start, after a session and on a phone go to
--screenshots (looked at by whoever changes the page). Standard library only;
every wait has a time-out; the server, the browser and their files are gone
when a test ends, also when it fails.
"""

import argparse
import functools
import http.server
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import devtools  # noqa: E402
import screen_texts as texts  # noqa: E402
import termharness as th  # noqa: E402

ARGS = None

ROWS, COLUMNS = 25, 80


# --- The server and the browser -----------------------------------------------


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(test, directory):
    """A static server of the folder on 127.0.0.1, stopped at clean-up;
    returns its base URL."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()

    def stop():
        server.shutdown()
        server.server_close()
        thread.join(10)

    test.addCleanup(stop)
    return "http://127.0.0.1:%d/" % server.server_address[1]


def open_page(test, url, width=1280, height=900):
    browser = devtools.Browser(width, height)
    test.addCleanup(browser.close)
    page = browser.new_page()
    page.navigate(url)
    wait_first_screen(page)
    return page


def wait_first_screen(page):
    page.wait_for("document.getElementById('screen').dataset.firstScreenMs", timeout=20)


def screen_rows(page):
    text = page.evaluate("document.getElementById('screen').textContent")
    return text.split("\n")


def exit_status(page):
    return page.evaluate("document.getElementById('screen').dataset.exit ?? null")


def wait_exit(page, timeout=10):
    return page.wait_for("document.getElementById('screen').dataset.exit", timeout=timeout)


def as_final_text(rows):
    """The screen as the program leaves it behind a pipe: rows up to the last
    non-blank one, without trailing blanks, each ended by a line feed."""
    rows = [row.rstrip(" ") for row in rows]
    while rows and not rows[-1]:
        rows.pop()
    return "".join(row + "\n" for row in rows)


def screenshot(page, name):
    if ARGS.screenshots:
        os.makedirs(ARGS.screenshots, exist_ok=True)
        page.screenshot(os.path.join(ARGS.screenshots, name))


# --- Keys: the events a US keyboard sends, and the bytes a pipe carries ------------

PUNCTUATION = {" ": ("Space", 32), "-": ("Minus", 189), ".": ("Period", 190)}
CONTROLS = {"\r": ("Enter", "Enter", 13, 0), "\x7f": ("Backspace", "Backspace", 8, 0),
            "\x1b": ("Escape", "Escape", 27, 0), "\x18": ("KeyX", "x", 88, devtools.CTRL)}


def type_text(page, text):
    """Types each character of text as its key: printable ASCII on its US
    key (Shift for capitals), CR as Enter, DEL as Backspace, ESC as Escape,
    CAN as Ctrl-X: the keys whose bytes text holds."""
    for c in text:
        if c in CONTROLS:
            code, key, key_code, modifiers = CONTROLS[c]
            page.key(code, key, key_code, modifiers, text="\r" if c == "\r" else "")
        elif c.isascii() and c.isalpha():
            shift = devtools.SHIFT if c.isupper() else 0
            page.key("Key" + c.upper(), c, ord(c.upper()), shift, text=c)
        elif c.isdigit():
            page.key("Digit" + c, c, ord(c), text=c)
        else:
            code, key_code = PUNCTUATION[c]
            page.key(code, c, key_code, text=c)


def press_break(page):
    page.key("KeyC", "c", 67, devtools.CTRL)


def piped(text):
    """What the program leaves behind a pipe for the keys of text, and its
    exit status."""
    result = subprocess.run([ARGS.zorvik], input=text.encode(), capture_output=True, timeout=10)
    return result.stdout.decode(), result.returncode


def piped_with_break(before, after):
    """The same with the break (SIGINT) once the keys of before are read and
    acted on, then the keys of after."""
    proc = subprocess.Popen([ARGS.zorvik], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        th.wait_catching(proc.pid, (signal.SIGINT,))
        read_before = th.bytes_read(proc.pid)
        proc.stdin.write(before.encode())
        proc.stdin.flush()
        th.wait_input_taken(proc.pid, read_before, len(before))
        proc.send_signal(signal.SIGINT)
        proc.stdin.write(after.encode())
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=10)
        return out.decode(), proc.returncode
    finally:
        proc.kill()
        proc.wait(10)
        proc.stdin.close()
        proc.stdout.close()


# --- The suites -----------------------------------------------------------------


class PageTest(unittest.TestCase):
    def setUp(self):
        self.base = serve(self, ARGS.site)

    def test_first_screen_focus_and_cursor(self):
        page = open_page(self, self.base + "index.html")
        rows = screen_rows(page)
        self.assertEqual(len(rows), ROWS)
        for i, row in enumerate(rows):
            self.assertEqual(len(row), COLUMNS, "row %d: %r" % (i + 1, row))
        self.assertEqual(rows[0].rstrip(), texts.TITLE)
        self.assertEqual(rows[1], texts.RULE)
        self.assertEqual(rows[22], texts.RULE)
        self.assertEqual(rows[23].rstrip(), texts.FROM_PROMPT)
        self.assertIsNone(exit_status(page))
        self.assertEqual(page.evaluate("document.activeElement.id"), "keyboard",
                         "the keys go to the page from the start")
        # The cursor waits after the prompt and its blank, over that cell.
        column, row = len(texts.FROM_PROMPT) + 2, 24
        where = page.evaluate("""(() => {
            const s = document.getElementById('screen').getBoundingClientRect();
            const c = document.getElementById('cursor').getBoundingClientRect();
            return {x: (c.left - s.left) / (s.width / 80), y: (c.bottom - s.top) / (s.height / 25),
                    w: c.width / (s.width / 80), shown: getComputedStyle(
                        document.getElementById('cursor')).display !== 'none'};
        })()""")
        self.assertTrue(where["shown"])
        self.assertAlmostEqual(where["x"], column - 1, delta=0.05)
        self.assertTrue(row - 0.5 < where["y"] <= row, where)
        self.assertAlmostEqual(where["w"], 1, delta=0.05)
        print("\nfirst screen %s ms after the page was asked for"
              % page.evaluate("document.getElementById('screen').dataset.firstScreenMs"))
        screenshot(page, "start.png")

    def test_nothing_fetched_from_elsewhere(self):
        browser = devtools.Browser()
        self.addCleanup(browser.close)
        page = browser.new_page()
        page.send("Network.enable")
        page.navigate(self.base + "index.html")
        wait_first_screen(page)
        page.wait_for("document.fonts.status === 'loaded'")
        urls = [e["params"]["request"]["url"] for e in page.events("Network.requestWillBeSent")]
        urls = [url for url in urls if not url.startswith("data:")]  # the icon, in the page
        names = sorted({url[len(self.base):] for url in urls if url.startswith(self.base)})
        self.assertEqual([url for url in urls if not url.startswith(self.base)], [])
        self.assertEqual(names, ["DejaVuSansMono.woff2", "index.html", "page.js", "zorvik.css",
                                 "zorvik.js", "zorvik.wasm"])
        self.assertTrue(page.evaluate("document.fonts.check('16px \"ZORVIK Mono\"')"),
                        "the page's own font is in use")

    def test_under_a_sub_path(self):
        top = th.temporary_directory(self)
        os.makedirs(os.path.join(top, "tools"))
        os.symlink(ARGS.site, os.path.join(top, "tools", "zorvik"))
        base = serve(self, top)
        for path in ("tools/zorvik/", "tools/zorvik/index.html?keys"):
            with self.subTest(path=path):
                page = open_page(self, base + path)
                self.assertEqual(screen_rows(page)[0].rstrip(),
                                 texts.INSPECTOR_TITLE if "keys" in path else texts.TITLE)

    def test_scaled_to_a_phone_and_a_large_screen(self):
        for width, height, mobile, name in ((390, 844, True, "phone.png"),
                                            (2560, 1440, False, "large.png")):
            with self.subTest(width=width):
                browser = devtools.Browser()
                self.addCleanup(browser.close)
                page = browser.new_page()
                page.send("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": 1,
                           "mobile": mobile})
                page.navigate(self.base + "index.html")
                wait_first_screen(page)
                rows = screen_rows(page)
                self.assertEqual([len(row) for row in rows], [COLUMNS] * ROWS)
                box = page.evaluate("""(() => {
                    const r = document.getElementById('terminal').getBoundingClientRect();
                    return {left: r.left, right: r.right, top: r.top, bottom: r.bottom,
                            width: r.width, height: r.height};
                })()""")
                self.assertGreaterEqual(box["left"], 0, box)
                self.assertLessEqual(box["right"], width, box)
                self.assertLessEqual(box["bottom"], height, box)
                # Scaled to what the window allows: its width or its height.
                self.assertGreater(max(box["width"] / width, box["height"] / height), 0.85, box)
                screenshot(page, name)


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.base = serve(self, ARGS.site)

    def assert_same_as_piped(self, page, expected):
        text, status = expected
        self.assertEqual(wait_exit(page), str(status))
        self.assertEqual(as_final_text(screen_rows(page)), text)

    def test_sessions_end_as_behind_a_pipe(self):
        history = "ho" + "".join("%d\r" % (n * n * n) for n in range(1, 31)) + "\rbU101\rx"
        sessions = {
            "conversions": "hUFF\r7fffffff\r\rdb-1\r100\rx",
            "scrolled history": history,
            "editing": "bh10112\x7f0\r111\x181\rx",
            "x at once": "x",
        }
        for name, keys in sessions.items():
            with self.subTest(session=name):
                page = open_page(self, self.base + "index.html")
                type_text(page, keys)
                self.assert_same_as_piped(page, piped(keys))
                if name == "scrolled history":
                    screenshot(page, "after-session.png")

    def test_the_break_ends_with_255(self):
        page = open_page(self, self.base + "index.html")
        type_text(page, "hu4")
        page.wait_for("document.getElementById('screen').textContent.split('\\n')[3]"
                      ".startsWith('      4 ')")
        press_break(page)
        type_text(page, "2")
        expected = piped_with_break("hu4", "2")
        self.assert_same_as_piped(page, expected)
        self.assertEqual(screen_rows(page)[3].rstrip(), "      42^C")
        screenshot(page, "after-break.png")

    def test_text_without_keys(self):
        # An on-screen keyboard, an input method or a paste gives text: each
        # character is typed as the key that types it, a line end as Enter.
        page = open_page(self, self.base + "index.html")
        page.insert_text("hu")
        page.insert_text("ff\n1")
        page.insert_text("0\r\nx")
        self.assert_same_as_piped(page, piped("huff\r10\rx"))

    def test_a_key_or_the_button_starts_a_new_run(self):
        page = open_page(self, self.base + "index.html")
        first = screen_rows(page)
        type_text(page, "hu1\rx")
        self.assertEqual(wait_exit(page), "0")
        self.assertIn("exit status 0", page.evaluate("document.getElementById('status').textContent"))
        # Shift alone is no key of the program's: the end stays.
        page.key("ShiftLeft", "Shift", 16, devtools.SHIFT)
        time.sleep(0.2)
        self.assertEqual(exit_status(page), "0")
        page.key("Space", " ", 32, text=" ")
        page.wait_for("document.getElementById('screen').dataset.exit === undefined")
        th.wait_until(lambda: screen_rows(page) == first, "the first screen of a new run")
        # The key that started the run is not one of its keys; the next are.
        type_text(page, "ou7\r")
        page.wait_for("document.getElementById('screen').textContent.includes('7 Q')")
        press_break(page)
        type_text(page, "1")
        self.assertEqual(wait_exit(page), "255")
        page.evaluate("document.getElementById('again').click()")
        page.wait_for("document.getElementById('screen').dataset.exit === undefined")
        th.wait_until(lambda: screen_rows(page) == first, "the first screen of a new run")
        self.assertEqual(page.evaluate("document.activeElement.id"), "keyboard")


# The keys Chromium keeps for itself outside full screen: closing the tab or
# the window (Ctrl-W, Ctrl-F4, Alt-F4), a new tab or window (Ctrl-T,
# Ctrl-N), the next or previous tab (Ctrl-Page Up and Down, on either block).
# In full screen with the keyboard locked the page gets them too.
KEPT_BY_THE_BROWSER = ["Ctrl-W", "Ctrl-T", "Ctrl-N", "Ctrl-F4", "Alt-F4",
                       "Ctrl-Grey Page Up", "Ctrl-Grey Page Down",
                       "Ctrl-Keypad Page Up", "Ctrl-Keypad Page Down"]


def key_rows():
    """The rows printed by --rows: every key of the PC keyboard as the event
    a US keyboard sends, with the pair it must give."""
    out = subprocess.run([ARGS.rows], capture_output=True, check=True, timeout=10, text=True)
    return [json.loads(line) for line in out.stdout.splitlines()]


def type_row(page, row):
    modifiers = ((devtools.SHIFT if row["shift"] else 0) | (devtools.CTRL if row["ctrl"] else 0) |
                 (devtools.ALT if row["alt"] else 0))
    page.key(row["code"], row["key"], row["keyCode"], modifiers, row["text"], row["keypad"])


def inspector_lines(page):
    return page.evaluate("document.getElementById('keys').textContent").splitlines()


def wrong_lines(rows, lines, pair_of=lambda row: row["pair"]):
    """The rows whose line does not show the key's code and its pair."""
    wrong = []
    for row, line in zip(rows, lines):
        label = (("Ctrl+" if row["ctrl"] else "") + ("Shift+" if row["shift"] else "") +
                 ("Alt+" if row["alt"] else "") + row["code"])
        fields = re.split(" {3,}", line)
        if (fields[:2] != [label, pair_of(row)] or len(fields) != 4 or
                fields[3].startswith("Unknown")):
            wrong.append("%s: %r, not %s %s" % (row["name"], line, label, pair_of(row)))
    return wrong


class InspectorTest(unittest.TestCase):
    def setUp(self):
        self.rows = key_rows()
        self.kept = [row for row in self.rows if row["name"] in KEPT_BY_THE_BROWSER]
        self.assertEqual(len(self.kept), len(KEPT_BY_THE_BROWSER))
        self.base = serve(self, ARGS.site)

    def test_every_key_of_the_pc_keyboard(self):
        breaks = [row for row in self.rows if row["name"] == "Ctrl-C"]
        self.assertEqual(len(breaks), 1)
        keys = [row for row in self.rows
                if row["name"] != "Ctrl-C" and row["name"] not in KEPT_BY_THE_BROWSER]
        page = open_page(self, self.base + "index.html?keys")
        self.assertEqual(screen_rows(page)[2].rstrip(), "key pressed      pair    code  name")
        for row in keys + breaks:
            type_row(page, row)
        self.assertEqual(wait_exit(page, timeout=30), "0", "the break ends the inspector")
        lines = inspector_lines(page)
        self.assertEqual(len(lines), len(keys) + 1, "one line per key")
        wrong = wrong_lines(keys + breaks, lines,
                            lambda row: "00/00" if row in breaks else row["pair"])
        self.assertEqual(lines[-1].split()[-1], "Break")
        print("\n%d of %d keys exact in Chromium; %d kept by the browser outside full screen"
              % (len(keys) + 1 - len(wrong), len(self.rows), len(self.kept)))
        self.assertEqual(wrong, [])
        # The screen shows the last lines, as zorvik --keys does.
        screen = [row.rstrip() for row in screen_rows(page)]
        self.assertIn(lines[-1], screen)
        screenshot(page, "inspector.png")

    def test_other_layouts_and_text_without_keys(self):
        # What a key types comes from the event's key, its scan code from
        # its position; text without keys is typed on the keys that type it.
        page = open_page(self, self.base + "index.html?keys")
        page.key("KeyQ", "a", 65, text="a")  # a French keyboard's A
        page.key("Digit2", "\u00e9", 50, text="\u00e9")  # and its e acute
        page.key("NumpadDecimal", ",", 110, text=",", keypad=True)  # a German keypad's comma
        page.insert_text("a<\u00e9")
        press_break(page)
        self.assertEqual(wait_exit(page), "0")
        # The names are the US keyboard's: other pairs are named by their codes.
        self.assertEqual([re.split(" {3,}", line) for line in inspector_lines(page)], [
            ["KeyQ", "61/10", "41h", "Unknown 61/10"],
            ["Digit2", "82/03", "82h", "Unknown 82/03"],
            ["NumpadDecimal", "2C/53", "2Ch", "Keypad ,"],
            ['"a"', "61/1E", "41h", "a"],
            ['"<"', "3C/33", "3Ch", "<"],
            ["U+00E9", "82/00", "82h", "Byte 82h"],
            ["Ctrl+KeyC", "00/00", "FEh", "Break"],
        ])

    def test_alt_with_the_keypad_enters_a_character(self):
        # Alt held, a number typed on the keypad, Alt let go: the character
        # with scan code 0, as on the PC; the value is kept in one byte, 0
        # gives nothing, and the grey block keeps its Alt codes.
        page = open_page(self, self.base + "index.html?keys")

        def event(kind, code, key, key_code, modifiers, keypad=False):
            params = {"type": kind, "code": code, "key": key, "modifiers": modifiers,
                      "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
            if keypad:
                params.update(location=3, isKeypad=True)
            page.send("Input.dispatchKeyEvent", params)

        def alt_entry(digits, key_of=lambda digit: digit):
            event("rawKeyDown", "AltLeft", "Alt", 18, devtools.ALT)
            for digit in digits:
                code, key = "Numpad" + digit, key_of(digit)
                event("rawKeyDown", code, key, 96 + int(digit), devtools.ALT, keypad=True)
                event("keyUp", code, key, 96 + int(digit), devtools.ALT, keypad=True)
            event("keyUp", "AltLeft", "Alt", 18, 0)

        alt_entry("130")
        alt_entry("65", key_of=lambda digit: {"6": "ArrowRight", "5": "Clear"}[digit])
        alt_entry("321")
        alt_entry("256")  # 0: nothing
        page.key("Home", "Home", 36, devtools.ALT)
        press_break(page)
        self.assertEqual(wait_exit(page), "0")
        self.assertEqual([re.split(" {3,}", line) for line in inspector_lines(page)], [
            ["Alt+keypad", "82/00", "82h", "Byte 82h"],
            ["Alt+keypad", "41/00", "41h", "Character 41h"],
            ["Alt+keypad", "41/00", "41h", "Character 41h"],
            ["Alt+Home", "00/97", "EDh", "Alt-Home"],
            ["Ctrl+KeyC", "00/00", "FEh", "Break"],
        ])

    def test_keys_kept_by_the_browser(self):
        # Each in a page of its own, since some close it. A key the browser
        # lets through after all must still read right.
        browser = devtools.Browser()
        self.addCleanup(browser.close)
        through = []
        for row in self.kept:
            page = browser.new_page()
            page.navigate(self.base + "index.html?keys")
            wait_first_screen(page)
            try:
                type_row(page, row)
                type_row(page, self.rows[0])  # a key every browser passes on: F1
                page.wait_for("document.getElementById('keys').textContent.includes('F1')",
                              timeout=5)
                lines = inspector_lines(page)
            except devtools.PageClosed:
                continue  # the key closed the page
            if len(lines) > 1:
                through.append(row)
                self.assertEqual(wrong_lines([row], lines), [])
        print("\nkept by Chromium outside full screen: %s" % ", ".join(
            row["name"] for row in self.kept if row not in through))

    def test_full_screen_gets_the_keys_the_browser_keeps(self):
        page = open_page(self, self.base + "index.html?keys")
        # The page's button, clicked as a user does: full screen, keyboard locked.
        page.send("Runtime.evaluate", {"expression": "document.getElementById('fullscreen').click()",
                                       "userGesture": True})
        page.wait_for("document.fullscreenElement !== null")
        for row in self.kept:
            type_row(page, row)
        page.wait_for("document.getElementById('keys').textContent.split('\\n').length > %d"
                      % len(self.kept))
        self.assertEqual(wrong_lines(self.kept, inspector_lines(page)), [])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True, help="the built site (index.html and its files)")
    parser.add_argument("--zorvik", required=True, help="the program, for the piped sessions")
    parser.add_argument("--rows", required=True, help="the binary that prints the key rows")
    parser.add_argument("--screenshots", help="a folder for the screenshots")
    ARGS, rest = parser.parse_known_args()
    for name in ("site", "zorvik", "rows", "screenshots"):
        if getattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    th.reset_signals()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
