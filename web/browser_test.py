"""The web page in a real browser: headless Chromium, driven through its
DevTools protocol (devtools.py), loading the built site from a static server
on 127.0.0.1 and typing with trusted key events, as a keyboard sends them.

    browser_test.py --site DIR --zorvik BINARY --rows BINARY [--single FILE]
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
- PhoneTest: a touch screen upright and sideways: the on-screen PC keyboard,
  the screen's size, a session typed by taps against the pipe, every key form
  by taps in the inspector, the phone's own keyboard.
- ClipboardTest: the copy keys with a selection (and the break without),
  Copy screen, Ctrl+V, Shift+Insert and the browser's paste, with Chromium's
  clipboard.
- AccessTest: the live region in the accessibility tree, the key that moves
  the focus to the page's buttons, 200% zoom as device pixels, reduced
  motion and the colour schemes, the page without JavaScript.
- OfflineTest: the one-file page from file://, the site again with its
  server gone (the service worker) and installable, a failed load of the
  program (the Fetch domain) and its Retry.

Screenshots of the page at the start, after a session and on a phone go to
--screenshots (looked at by whoever changes the page). Standard library only;
every wait has a time-out; the server, the browser and their files are gone
when a test ends, also when it fails.
"""

import argparse
import base64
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
    return serve_stoppable(test, directory)[0]


def serve_stoppable(test, directory):
    """The same, and a function that stops the server before the clean-up
    (the port closed: a request finds no server)."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    stopped = []

    def stop():
        if not stopped:
            stopped.append(True)
            server.shutdown()
            server.server_close()
            thread.join(10)

    test.addCleanup(stop)
    return "http://127.0.0.1:%d/" % server.server_address[1], stop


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
        # The page's files; the browser may also take the manifest and an
        # icon, or the worker's copies, as it sees fit: files of the site.
        self.assertLessEqual({"DejaVuSansMono.woff2", "index.html", "page.js", "zorvik.css",
                              "zorvik.js", "zorvik.wasm"}, set(names))
        self.assertLessEqual(set(names), set(os.listdir(ARGS.site)))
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


def assert_same_as_piped(test, page, expected):
    """The page's run ended as the program behind a pipe did: expected is
    piped()'s (final text, exit status)."""
    text, status = expected
    test.assertEqual(wait_exit(page), str(status))
    test.assertEqual(as_final_text(screen_rows(page)), text)


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.base = serve(self, ARGS.site)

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
                assert_same_as_piped(self, page, piped(keys))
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
        assert_same_as_piped(self, page, expected)
        self.assertEqual(screen_rows(page)[3].rstrip(), "      42^C")
        screenshot(page, "after-break.png")

    def test_text_without_keys(self):
        # An on-screen keyboard, an input method or a paste gives text: each
        # character is typed as the key that types it, a line end as Enter.
        page = open_page(self, self.base + "index.html")
        page.insert_text("hu")
        page.insert_text("ff\n1")
        page.insert_text("0\r\nx")
        assert_same_as_piped(self, page, piped("huff\r10\rx"))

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

# --- The page for everyone: a phone, the clipboard, a screen reader, zoom,
# one file, offline, and what it says when it cannot run --------------------


def open_phone(test, url, width=390, height=844):
    """The page on a phone: a touch screen (pointer: coarse), that size."""
    browser = devtools.Browser()
    test.addCleanup(browser.close)
    page = browser.new_page()
    page.send("Emulation.setDeviceMetricsOverride",
              {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    page.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    page.navigate(url)
    wait_first_screen(page)
    return page


def box_of(page, selector):
    """The element's box in the viewport (brought into view first), or None."""
    return page.evaluate("""(() => {
        const e = document.querySelector(%s);
        if (!e) return null;
        e.scrollIntoView({block: 'nearest', inline: 'nearest'});
        const r = e.getBoundingClientRect();
        return {left: r.left, right: r.right, top: r.top, bottom: r.bottom,
                width: r.width, height: r.height,
                shown: r.width > 0 && r.height > 0 && !e.closest('[hidden]')};
    })()""" % json.dumps(selector))


def centre(box):
    return (box["left"] + box["right"]) / 2, (box["top"] + box["bottom"]) / 2


PAD_KEY = '#pc-keyboard button[data-code="%s"]'


def tap_key(page, code):
    """Taps the on-screen key for code, on its layer: the layer's switch is
    tapped first where the key is on another."""
    where = page.evaluate("""(() => {
        const all = [...document.querySelectorAll(%s)];
        if (all.length === 0) return null;
        if (all.some((b) => !b.closest('[hidden]'))) return '';
        return all[0].closest('.layer').dataset.name;
    })()""" % json.dumps(PAD_KEY % code))
    if where is None:
        raise AssertionError("no key %s on the on-screen keyboard" % code)
    if where:
        current = page.evaluate("document.getElementById('pc-keyboard').dataset.layer")
        switch = current if where == "main" else where
        page.tap(*centre(box_of(page, '#pc-keyboard button[data-layer="%s"]' % switch)))
        page.wait_for("document.getElementById('pc-keyboard').dataset.layer === %s"
                      % json.dumps(where))
    selector = PAD_KEY % code + ":not([hidden] *)"
    page.tap(*centre(box_of(page, selector)))


def pressed(page, code):
    return page.evaluate("document.querySelector(%s).getAttribute('aria-pressed')"
                         % json.dumps(PAD_KEY % code))


TAPPED = {"\r": "Enter", "\x7f": "Backspace", " ": "Space", "-": "Minus"}


def type_by_taps(page, text):
    """Each character of text as taps on the on-screen keys: a capital with
    Shift latched, CAN as Ctrl latched and X, CR Enter, DEL Backspace."""
    for c in text:
        if c in TAPPED:
            tap_key(page, TAPPED[c])
        elif c == "\x18":
            tap_key(page, "ControlLeft")
            tap_key(page, "KeyX")
        elif c.isdigit():
            tap_key(page, "Digit" + c)
        else:
            if c.isupper():
                tap_key(page, "ShiftLeft")
            tap_key(page, "Key" + c.upper())


# The keys a tap must reach in each layer of the on-screen keyboard.
REQUIRED_KEYS = (["Key" + chr(c) for c in range(ord("A"), ord("Z") + 1)] +
                 ["Digit%d" % d for d in range(10)] + ["Numpad%d" % d for d in range(10)] +
                 ["F%d" % n for n in range(1, 13)] +
                 ["Minus", "Enter", "Backspace", "Escape", "ArrowUp", "ArrowDown", "ArrowLeft",
                  "ArrowRight", "ShiftLeft", "ControlLeft", "AltLeft"])
# What the dialogue reads most: within a thumb's reach, on the first layer.
THUMB_KEYS = (["Key" + c for c in "BOHDSUXACEF"] + ["Digit%d" % d for d in range(10)] +
              ["Enter", "Backspace"])


class PhoneTest(unittest.TestCase):
    def setUp(self):
        self.base = serve(self, ARGS.site)

    def test_keyboard_and_screen_upright_and_sideways(self):
        for width, height, name in ((390, 844, "phone-portrait.png"),
                                    (844, 390, "phone-landscape.png")):
            with self.subTest(width=width, height=height):
                page = open_phone(self, self.base + "index.html", width, height)
                self.assertTrue(page.evaluate("matchMedia('(pointer: coarse)').matches"))
                self.assertTrue(box_of(page, "#pc-keyboard")["shown"])
                screen = box_of(page, "#screen")
                pad = box_of(page, "#pc-keyboard")
                if width < height:
                    self.assertGreaterEqual(screen["width"] / width, 0.98, screen)
                    self.assertGreaterEqual(screen["left"], 0, screen)
                    self.assertLessEqual(screen["right"], width, screen)
                    self.assertLessEqual(screen["bottom"], pad["top"], "the keys under the screen")
                    for code in THUMB_KEYS:
                        key = box_of(page, PAD_KEY % code)
                        self.assertTrue(key["shown"], code)
                        self.assertGreaterEqual(key["top"], height / 2, code)
                        self.assertLessEqual(key["bottom"], height, code)
                        self.assertGreaterEqual(min(key["width"], key["height"]), 30, code)
                else:
                    font = page.evaluate(
                        "parseFloat(getComputedStyle(document.getElementById('terminal')).fontSize)")
                    self.assertGreaterEqual(font, 10)
                    self.assertLessEqual(screen["right"], pad["left"], "the keys beside the screen")
                    self.assertLessEqual(screen["bottom"], height, screen)
                self.assertEqual([len(row) for row in screen_rows(page)], [COLUMNS] * ROWS)
                screenshot(page, name)
                # Every key on some layer, inside the viewport once shown.
                for code in REQUIRED_KEYS:
                    tap_layer = page.evaluate("""(() => {
                        const b = document.querySelector(%s);
                        return b ? (b.closest('.layer') || {dataset: {name: ''}}).dataset.name : null;
                    })()""" % json.dumps(PAD_KEY % code))
                    self.assertIsNotNone(tap_layer, code)
                if width < height:
                    # A modifier latches, and a second tap lets it go.
                    tap_key(page, "ShiftLeft")
                    page.wait_for("document.querySelector(%s).getAttribute('aria-pressed')"
                                  " === 'true'" % json.dumps(PAD_KEY % "ShiftLeft"))
                    tap_key(page, "ShiftLeft")
                    page.wait_for("document.querySelector(%s).getAttribute('aria-pressed')"
                                  " === 'false'" % json.dumps(PAD_KEY % "ShiftLeft"))
                    page.tap(*centre(box_of(page, '#pc-keyboard button[data-layer="fn"]')))
                    page.wait_for("document.getElementById('pc-keyboard').dataset.layer === 'fn'")
                    screenshot(page, "phone-portrait-fn.png")
                    for code in ("F1", "F12", "Escape", "ArrowUp", "ArrowLeft"):
                        key = box_of(page, PAD_KEY % code + ":not([hidden] *)")
                        self.assertTrue(key["shown"] and 0 <= key["left"] and key["right"] <= width
                                        and key["bottom"] <= height, (code, key))

    def test_a_session_typed_by_taps_ends_as_behind_a_pipe(self):
        keys = "hUFF\r7fffffff\r\rdb-1\r100\rbh10112\x7f0\r111\x181\rx"
        page = open_phone(self, self.base + "index.html")
        type_by_taps(page, keys)
        assert_same_as_piped(self, page, piped(keys))
        screenshot(page, "phone-after-session.png")

    def test_every_key_form_by_taps_in_the_inspector(self):
        # Latched modifiers and the page's Num Lock give each of the PC
        # keyboard's forms, through the translation a real key takes, also
        # those a browser keeps for itself when they are real keys.
        rows = key_rows()
        breaks = [row for row in rows if row["name"] == "Ctrl-C"]
        keys = [row for row in rows if row["name"] != "Ctrl-C"]
        page = open_phone(self, self.base + "index.html?keys")
        self.assertEqual(pressed(page, "NumLock"), "true", "Num Lock starts on")
        self.assertEqual(pressed(page, "CapsLock"), "false", "Caps Lock starts off")
        locks = {"NumLock": True, "CapsLock": False}
        for row in keys + breaks:
            # The row's lock states, by its name; Num Lock matters to the
            # keypad's digit keys only.
            wanted = {"CapsLock": "(Caps Lock)" in row["name"],
                      "NumLock": "(Num Lock)" in row["name"] or not re.fullmatch(
                          r"Numpad\d|NumpadDecimal", row["code"]) and locks["NumLock"]}
            for lock, on in wanted.items():
                if on != locks[lock]:
                    tap_key(page, lock)
                    locks[lock] = on
                    page.wait_for("document.querySelector(%s).getAttribute('aria-pressed') === %s"
                                  % (json.dumps(PAD_KEY % lock), json.dumps(str(on).lower())))
            for held, code in (("shift", "ShiftLeft"), ("ctrl", "ControlLeft"), ("alt", "AltLeft")):
                if row[held]:
                    tap_key(page, code)
            tap_key(page, row["code"])
        self.assertEqual(wait_exit(page, timeout=60), "0", "the tapped break ends the inspector")
        lines = inspector_lines(page)
        self.assertEqual(len(lines), len(keys) + 1, "one line per key; latches and locks give none")
        wrong = wrong_lines(keys + breaks, lines,
                            lambda row: "00/00" if row in breaks else row["pair"])
        print("\n%d of %d key forms exact by taps" % (len(rows) - len(wrong), len(rows)))
        self.assertEqual(wrong, [])
        for code in ("ShiftLeft", "ControlLeft", "AltLeft"):
            self.assertEqual(pressed(page, code), "false", "%s latches for one key" % code)
        screenshot(page, "phone-inspector.png")

    def test_the_phones_own_keyboard(self):
        # Its keys come as text and edits of the field (keyCode 229): an
        # erase with nothing in the field is the PC's Backspace.
        page = open_phone(self, self.base + "index.html")
        page.insert_text("hu")
        page.insert_text("12")
        page.wait_for("document.getElementById('screen').textContent.split('\\n')[3].trim() === '12'")
        page.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Unidentified", "code": "",
                                             "windowsVirtualKeyCode": 229,
                                             "commands": ["deleteBackward"]})
        page.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Unidentified", "code": "",
                                             "windowsVirtualKeyCode": 229})
        page.wait_for("document.getElementById('screen').textContent.split('\\n')[3].trim() === '1'")
        # What an input method composes shows before it is typed.
        page.send("Input.imeSetComposition", {"text": "3", "selectionStart": 1, "selectionEnd": 1})
        page.wait_for("""(() => { const c = document.getElementById('composing');
            return !c.hidden && c.textContent === '3'; })()""")
        page.insert_text("3")
        page.wait_for("document.getElementById('composing').hidden")
        page.insert_text("\nx")
        assert_same_as_piped(self, page, piped("hu13\rx"))


def clipboard(page):
    return page.evaluate_async("navigator.clipboard.readText()")


def set_clipboard(page, text):
    page.evaluate_async("navigator.clipboard.writeText(%s)" % json.dumps(text))


def open_with_clipboard(test, url):
    browser = devtools.Browser()
    test.addCleanup(browser.close)
    origin = re.match(r"https?://[^/]+", url).group(0)
    browser.send("Browser.grantPermissions",
                 {"origin": origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    page = browser.new_page()
    page.navigate(url)
    wait_first_screen(page)
    return page


def select_cells(page, row, first, last):
    """Drags the mouse over the cells first to last (1-based) of the row."""
    box = box_of(page, "#screen")
    width, height = box["width"] / COLUMNS, box["height"] / ROWS
    y = box["top"] + (row - 0.5) * height
    page.drag((box["left"] + (first - 0.8) * width, y), (box["left"] + (last - 0.1) * width, y))


COPY_KEYS = [("Ctrl+C", ("KeyC", "c", 67, devtools.CTRL)),
             ("Ctrl+Insert", ("Insert", "Insert", 45, devtools.CTRL)),
             ("Ctrl+Shift+C", ("KeyC", "C", 67, devtools.CTRL | devtools.SHIFT))]


class ClipboardTest(unittest.TestCase):
    def setUp(self):
        self.base = serve(self, ARGS.site)

    def test_copy_keys_copy_a_selection_and_reach_no_program(self):
        # In the inspector, where any key the program got would show.
        page = open_with_clipboard(self, self.base + "index.html?keys")
        type_text(page, "ab")
        page.wait_for("document.getElementById('keys').textContent.split('\\n').length > 2")
        lines = inspector_lines(page)
        row = [r.rstrip() for r in screen_rows(page)].index(lines[0]) + 1
        for name, key in COPY_KEYS:
            with self.subTest(key=name):
                set_clipboard(page, "")
                select_cells(page, row, 1, 40)
                self.assertEqual(page.evaluate("window.getSelection().toString()"),
                                 screen_rows(page)[row - 1][:40])
                page.key(*key)
                th.wait_until(lambda: clipboard(page) != "", "the copy")
                self.assertEqual(clipboard(page), screen_rows(page)[row - 1][:40].rstrip())
                self.assertEqual(inspector_lines(page), lines, "no key for the program")
                self.assertIsNone(exit_status(page))
        # With nothing selected the keys are the program's: Ctrl+Insert is a
        # key, Ctrl+C the break.
        box = box_of(page, "#screen")
        page.click(box["left"] + 5, box["bottom"] - 5)
        self.assertTrue(page.evaluate("window.getSelection().isCollapsed"))
        page.key("Insert", "Insert", 45, devtools.CTRL)
        press_break(page)
        self.assertEqual(wait_exit(page), "0")
        self.assertEqual([re.split(" {3,}", line)[:2] for line in inspector_lines(page)[2:]],
                         [["Ctrl+Insert", "E0/92"], ["Ctrl+KeyC", "00/00"]])

    def test_the_break_without_a_selection(self):
        page = open_with_clipboard(self, self.base + "index.html")
        type_text(page, "hu4")
        page.wait_for("document.getElementById('screen').textContent.split('\\n')[3]"
                      ".startsWith('      4 ')")
        select_cells(page, 1, 4, 9)
        box = box_of(page, "#screen")
        page.click(box["left"] + 5, box["bottom"] - 5)  # the selection gone
        press_break(page)
        type_text(page, "2")
        self.assertEqual(wait_exit(page), "255")

    def test_copy_screen(self):
        page = open_with_clipboard(self, self.base + "index.html")
        type_text(page, "hu1f\r")
        page.wait_for("document.getElementById('screen').textContent.includes('31 U')")
        set_clipboard(page, "")
        page.click(*centre(box_of(page, "#copy")))
        th.wait_until(lambda: clipboard(page) != "", "the copy")
        self.assertEqual(clipboard(page), "".join(row.rstrip() + "\n" for row in screen_rows(page)))
        self.assertEqual(clipboard(page).count("\n"), ROWS)

    def test_paste_types_key_by_key(self):
        # Ctrl+V, Shift+Insert, and a paste of the browser's own (its menu's
        # Paste): a line end is Enter, what code page 437 lacks is dropped.
        page = open_with_clipboard(self, self.base + "index.html")
        set_clipboard(page, "hu1\u0444f\r\nff\n")
        page.key("KeyV", "v", 86, devtools.CTRL)
        page.wait_for("document.getElementById('screen').textContent.includes('255 U')")
        set_clipboard(page, "7\u20ac\r")
        page.key("Insert", "Insert", 45, devtools.SHIFT)
        page.wait_for("document.getElementById('screen').textContent.includes('7 U')")
        set_clipboard(page, "10\u2603\u00e9\r\u0007x")
        page.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Unidentified",
                                             "code": "", "commands": ["paste"]})
        assert_same_as_piped(self, page, piped("hu1f\rff\r7\r10\rx"))

    def test_paste_keys_are_keys_in_the_inspector(self):
        page = open_with_clipboard(self, self.base + "index.html?keys")
        set_clipboard(page, "q")
        rows = {row["name"]: row for row in key_rows()}
        chosen = [rows["Ctrl-V"], rows["Shift-Grey Insert"]]
        for row in chosen:
            type_row(page, row)
        # The browser's own paste still types, each character as its key.
        set_clipboard(page, "a\u0444\u00e9\r\n\u2603\tb")
        page.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Unidentified",
                                             "code": "", "commands": ["paste"]})
        page.wait_for("document.getElementById('keys').textContent.split('\\n').length > 7")
        press_break(page)
        self.assertEqual(wait_exit(page), "0")
        lines = inspector_lines(page)
        self.assertEqual(wrong_lines(chosen, lines[:2]), [])
        self.assertEqual([re.split(" {3,}", line)[:2] for line in lines[2:]],
                         [['"a"', "61/1E"], ["U+00E9", "82/00"], ["Enter", "0D/1C"],
                          ["Tab", "09/0F"], ['"b"', "62/30"], ["Ctrl+KeyC", "00/00"]])


def ax_tree(page):
    nodes = page.send("Accessibility.getFullAXTree")["nodes"]
    return {node["nodeId"]: node for node in nodes}


def ax_value(node, field):
    return (node.get(field) or {}).get("value")


def ax_property(node, name):
    for prop in node.get("properties", []):
        if prop["name"] == name:
            return prop["value"].get("value")
    return None


def ax_texts(tree, node):
    """The text of the node's descendants, each text node's once."""
    texts = []
    for child in node.get("childIds", []):
        child = tree.get(child)
        if child is None:
            continue
        if ax_value(child, "role") in ("StaticText", "text"):
            texts.append(" ".join(str(ax_value(child, "name")).split()))
        else:
            texts.extend(ax_texts(tree, child))
    return texts


def heard(page):
    """What the live region holds, line by line, as the accessibility tree
    gives it to a screen reader."""
    tree = ax_tree(page)
    regions = [node for node in tree.values() if ax_property(node, "live") == "polite"
               and ax_value(node, "role") in ("log", "status")]
    if len(regions) != 1:
        raise AssertionError("live regions: %r" % regions)
    return ax_texts(tree, regions[0])


class AccessTest(unittest.TestCase):
    def setUp(self):
        self.base = serve(self, ARGS.site)

    def test_a_screen_reader_hears_rows_and_prompts(self):
        page = open_page(self, self.base + "index.html")
        self.assertTrue(page.evaluate("""(() => {
            const s = document.getElementById('screen'), l = document.getElementById('spoken');
            return !s.contains(l) && !l.contains(s); })()"""), "the live region is not the screen")
        screen = [node for node in ax_tree(page).values()
                  if ax_value(node, "role") == "region" and "screen" in str(ax_value(node, "name"))]
        self.assertEqual(len(screen), 1, "the screen is a named region")
        self.assertEqual(ax_property(screen[0], "roledescription"), "text screen")
        first = [texts.TITLE.strip(), " ".join(texts.FROM_PROMPT.split())]
        th.wait_until(lambda: heard(page) == first, "the title and the first prompt heard",
                      detail=lambda: heard(page))
        # Enough numbers to scroll the history: each row is heard once.
        numbers = ["%x" % (n * 37) for n in range(1, 26)]
        type_text(page, "hu" + "".join(n + "\r" for n in numbers))
        last = "%s H %d U" % (numbers[-1].upper(), int(numbers[-1], 16))
        th.wait_until(lambda: last in heard(page), "the last conversion heard",
                      detail=lambda: heard(page))
        lines = heard(page)
        for n in numbers:
            line = "%s H %d U" % (n.upper(), int(n, 16))
            self.assertEqual(lines.count(line), 1, (line, lines))
        self.assertEqual(lines.count("hexadecimal"), 1, lines)
        self.assertEqual(lines.count("unsigned dec"), 1, lines)
        self.assertEqual(lines.count(" ".join(texts.NUMBER_PROMPT.split())), 1, lines)
        # The end, said too.
        type_text(page, "\rx")
        self.assertEqual(wait_exit(page), "0")
        th.wait_until(lambda: any("exit status 0" in line for line in heard(page)), "the end heard")

    def test_a_key_moves_the_focus_to_the_page_and_back(self):
        # In the inspector, where a key given to the program would show.
        page = open_page(self, self.base + "index.html?keys")
        self.assertIn("Ctrl+1", page.evaluate("document.getElementById('hint').innerText"))
        self.assertTrue(box_of(page, "#hint")["shown"])
        page.key("Digit1", "1", 49, devtools.CTRL, text="")
        self.assertEqual(page.evaluate("document.activeElement.id"), "copy")
        page.key("Tab", "Tab", 9)
        self.assertEqual(page.evaluate("document.activeElement.id"), "fullscreen")
        page.key("Tab", "Tab", 9, devtools.SHIFT)
        self.assertEqual(page.evaluate("document.activeElement.id"), "copy")
        self.assertEqual(inspector_lines(page), [], "the keys were the browser's")
        page.key("Digit1", "1", 49, devtools.CTRL, text="")
        self.assertEqual(page.evaluate("document.activeElement.id"), "keyboard")
        page.key("Tab", "Tab", 9)
        page.wait_for("document.getElementById('keys').textContent !== ''")
        self.assertEqual(re.split(" {3,}", inspector_lines(page)[0])[:2], ["Tab", "09/0F"])

    def test_zoom_never_makes_the_text_smaller(self):
        browser = devtools.Browser()
        self.addCleanup(browser.close)
        page = browser.new_page()
        page.navigate(self.base + "index.html")
        wait_first_screen(page)

        def device_pixels(width, height, scale):
            page.send("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": scale,
                       "mobile": False})
            return [scale * page.evaluate(
                "parseFloat(getComputedStyle(document.getElementById('%s')).fontSize)" % element)
                for element in ("terminal", "status")]

        # 200% as a browser zooms: half the CSS pixels, each of two device pixels.
        for width, height in ((1280, 800), (1920, 1080), (1366, 768), (1024, 600)):
            with self.subTest(width=width, height=height):
                screen, bar = device_pixels(width, height, 1)
                zoomed_screen, zoomed_bar = device_pixels(width // 2, height // 2, 2)
                self.assertEqual(zoomed_bar, 2 * bar, "the rest of the page zooms")
                self.assertGreaterEqual(zoomed_screen, screen - 0.01)

    def test_reduced_motion_and_the_colour_schemes(self):
        page = open_page(self, self.base + "index.html")

        def media(name, value):
            page.send("Emulation.setEmulatedMedia", {"features": [{"name": name, "value": value}]})

        def style(selector, name):
            return page.evaluate("getComputedStyle(document.querySelector('%s')).%s"
                                 % (selector, name))

        media("prefers-reduced-motion", "no-preference")
        self.assertEqual(style("#cursor", "animationName"), "blink")
        media("prefers-reduced-motion", "reduce")
        self.assertEqual(style("#cursor", "animationName"), "none")

        def luminance(colour):
            r, g, b = [int(v) for v in re.findall(r"\d+", colour)[:3]]
            return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255

        for scheme in ("light", "dark"):
            with self.subTest(scheme=scheme):
                media("prefers-color-scheme", scheme)
                page_colour = luminance(style("body", "backgroundColor"))
                text_colour = luminance(style("#status", "color"))
                if scheme == "light":
                    self.assertGreater(page_colour, 0.8)
                    self.assertLess(text_colour, 0.3)
                else:
                    self.assertLess(page_colour, 0.2)
                    self.assertGreater(text_colour, 0.6)
                # The screen keeps the console's own colours.
                self.assertEqual(style("#terminal", "backgroundColor"), "rgb(0, 0, 0)")
                self.assertEqual(style("#terminal", "color"), "rgb(170, 170, 170)")

    def test_without_javascript(self):
        for width, height in ((1280, 900), (390, 844)):
            with self.subTest(width=width):
                browser = devtools.Browser()
                self.addCleanup(browser.close)
                page = browser.new_page()
                page.send("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": 1,
                           "mobile": width < height})
                page.send("Emulation.setScriptExecutionDisabled", {"value": True})
                page.navigate(self.base + "index.html")
                message = box_of(page, "#no-script")
                terminal = box_of(page, "#terminal")
                self.assertIsNotNone(message)
                self.assertIn("JavaScript", page.evaluate(
                    "document.getElementById('no-script').innerText"))
                for side in ("left", "top"):
                    self.assertGreaterEqual(message[side], max(terminal[side], 0), side)
                self.assertLessEqual(message["right"], min(terminal["right"], width))
                self.assertLessEqual(message["bottom"], min(terminal["bottom"], height))
                self.assertEqual(page.evaluate(
                    "getComputedStyle(document.getElementById('status')).visibility"), "hidden")


class OfflineTest(unittest.TestCase):
    def test_one_file_from_disk(self):
        folder = th.temporary_directory(self)
        path = os.path.join(folder, "zorvik.html")
        with open(ARGS.single, "rb") as source, open(path, "wb") as copy:
            copy.write(source.read())
        print("\none file: %d bytes" % os.path.getsize(path))
        browser = devtools.Browser()
        self.addCleanup(browser.close)
        page = browser.new_page()
        page.send("Network.enable")
        url = "file://" + path
        page.navigate(url)
        wait_first_screen(page)
        keys = "hUFF\r7fffffff\r\rdb-1\r100\rx"
        type_text(page, keys)
        assert_same_as_piped(self, page, piped(keys))
        urls = [e["params"]["request"]["url"] for e in page.events("Network.requestWillBeSent")]
        page.navigate(url + "?keys")
        wait_first_screen(page)
        self.assertEqual(screen_rows(page)[0].rstrip(), texts.INSPECTOR_TITLE)
        urls += [e["params"]["request"]["url"] for e in page.events("Network.requestWillBeSent")]
        self.assertEqual(sorted({u for u in urls if not u.startswith("data:")}),
                         [url, url + "?keys"], "nothing but the file")

    def test_offline_after_one_load(self):
        base, stop = serve_stoppable(self, ARGS.site)
        browser = devtools.Browser()
        self.addCleanup(browser.close)
        page = browser.new_page()
        page.navigate(base + "index.html")
        wait_first_screen(page)
        page.wait_for("navigator.serviceWorker.controller !== null", timeout=20)
        # Installable: a manifest with its icons, the worker in control.
        self.assertEqual(page.send("Page.getInstallabilityErrors")["installabilityErrors"], [])
        manifest = page.send("Page.getAppManifest")
        self.assertEqual(manifest["errors"], [])
        icons = json.loads(manifest["data"])["icons"]
        for icon in icons:
            with open(os.path.join(ARGS.site, icon["src"]), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            size = int.from_bytes(head[16:20], "big")
            self.assertEqual(icon["sizes"], "%dx%d" % (size, size))
        stop()
        for path, title in (("index.html", texts.TITLE), ("index.html?keys", texts.INSPECTOR_TITLE)):
            page.navigate(base + path)
            wait_first_screen(page)
            self.assertEqual(screen_rows(page)[0].rstrip(), title)
        page.navigate(base + "index.html")
        wait_first_screen(page)
        keys = "hu1\r10\rx"
        type_text(page, keys)
        assert_same_as_piped(self, page, piped(keys))

    def test_a_failed_load_says_why_and_retries(self):
        base = serve(self, ARGS.site)
        browser = devtools.Browser()
        self.addCleanup(browser.close)
        page = browser.new_page()
        page.send("Fetch.enable", {"patterns": [{"urlPattern": "*zorvik.wasm*"}]})

        def answer(request_id, how):
            if how == "refused":
                page.send("Fetch.failRequest", {"requestId": request_id,
                                                "errorReason": "ConnectionRefused"})
            else:
                code, body = how
                page.send("Fetch.fulfillRequest", {
                    "requestId": request_id, "responseCode": code,
                    "responseHeaders": [{"name": "Content-Type", "value": "application/wasm"}],
                    "body": base64.b64encode(body).decode()})

        def shown_notice(how):
            deadline = time.monotonic() + 20
            while True:
                for event in page.events("Fetch.requestPaused"):
                    answer(event["params"]["requestId"], how)
                # Null until the new page has its notice, and while it is hidden.
                notice = page.evaluate("""(() => { const n = document.getElementById('notice');
                    return n && !n.hidden ? n.innerText : null; })()""")
                if notice:
                    return notice
                if time.monotonic() > deadline:
                    raise TimeoutError("no notice for %r" % (how,))
                time.sleep(0.02)

        cases = [("refused", "server did not answer"),
                 ((404, b"no such file"), "404"),
                 ((200, b"not a program"), "damaged")]
        for how, words in cases:
            with self.subTest(how=how):
                page.send("Page.navigate", {"url": base + "index.html"})
                notice = shown_notice(how)
                self.assertIn(words, notice)
                for raw in ("TypeError", "net::", "Error", "CompileError"):
                    self.assertNotIn(raw, notice)
                retry = box_of(page, "#retry")
                self.assertTrue(retry["shown"])
                self.assertLessEqual(retry["bottom"], 900)
                self.assertIsNone(page.evaluate("document.getElementById('screen')"
                                                ".dataset.firstScreenMs ?? null"))
        screenshot(page, "failed-load.png")
        page.send("Fetch.disable")
        page.click(*centre(box_of(page, "#retry")))
        wait_first_screen(page)
        self.assertTrue(page.evaluate("document.getElementById('notice').hidden"))
        keys = "hu1\rx"
        type_text(page, keys)
        assert_same_as_piped(self, page, piped(keys))



def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True, help="the built site (index.html and its files)")
    parser.add_argument("--zorvik", required=True, help="the program, for the piped sessions")
    parser.add_argument("--rows", required=True, help="the binary that prints the key rows")
    parser.add_argument("--single", help="the page in one file (zorvik.html); beside the site"
                        " unless given")
    parser.add_argument("--screenshots", help="a folder for the screenshots")
    ARGS, rest = parser.parse_known_args()
    for name in ("site", "zorvik", "rows", "single", "screenshots"):
        if getattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    if not ARGS.single:
        ARGS.single = os.path.join(os.path.dirname(ARGS.site), "zorvik.html")
    th.reset_signals()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
