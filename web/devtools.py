"""A small client of Chromium's DevTools protocol, for the browser suite.

Chromium runs headless with --remote-debugging-pipe: the protocol's JSON
messages, each ended by a NUL byte, go to the browser on its fd 3 and come
back on its fd 4. No websocket, nothing beyond the standard library.

    with Browser() as browser:
        page = browser.new_page()
        page.navigate("http://127.0.0.1:8000/")
        page.wait_for("document.getElementById('screen').textContent !== ''")

Every wait has a time-out and raises TimeoutError when it runs out. Closing
the browser (the with block's end) ends its whole process group and removes
its profile folder, also when a test fails.
"""

import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import time

import scratch  # tests/, which browser_test.py puts on the path

CHROMIUM = "/usr/bin/chromium"

# Headless, and quiet on a machine without a network: no first-run work,
# no background connections, no component updates.
FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--no-default-browser-check", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-extensions",
    "--disable-default-apps", "--mute-audio", "--hide-scrollbars",
    "--disable-features=Translate,MediaRouter,OptimizationHints",
    "--remote-debugging-pipe",
]

# Modifier bits of Input.dispatchKeyEvent.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8


class ProtocolError(Exception):
    pass


class PageClosed(ProtocolError):
    """The page went away (a key closed it) while a command waited."""


class Browser:
    def __init__(self, width=1280, height=900, timeout=30):
        self.timeout = timeout
        # The profile, and the browser's messages for when it fails.
        self.folder = scratch.new_folder("chromium")
        self.profile = os.path.join(self.folder, "profile")
        self.log = os.path.join(self.folder, "stderr")
        flags = FLAGS + ["--user-data-dir=" + self.profile,
                         "--window-size=%d,%d" % (width, height)]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses root
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        # The browser's ends, above any fd the shell or the browser uses,
        # become its fds 3 and 4.
        ends = [fcntl.fcntl(fd, fcntl.F_DUPFD, 100) for fd in (to_browser_read, from_browser_write)]
        os.close(to_browser_read)
        os.close(from_browser_write)
        script = 'exec "$0" "$@" 3<&{0} 4>&{1} {0}<&- {1}>&-'.format(*ends)
        try:
            # Its temporary files go into the folder too.
            temporary = os.path.join(self.folder, "tmp")
            os.mkdir(temporary)
            environment = dict(os.environ, TMPDIR=temporary)
            with open(self.log, "wb") as log:
                self.process = subprocess.Popen(
                    ["bash", "-c", script, CHROMIUM] + flags + ["about:blank"],
                    pass_fds=ends, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    env=environment, start_new_session=True)
        except BaseException:
            os.close(self._to_browser)
            os.close(self._from_browser)
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        finally:
            for fd in ends:
                os.close(fd)
        self._buffer = b""
        self._next_id = 0
        self._events = []
        self._closed_sessions = set()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process is None:
            return
        # Asked to close, the browser ends its own processes; whatever is
        # left of its process group then is killed.
        try:
            self.send("Browser.close", timeout=5)
            self.process.wait(timeout=5)
        except (OSError, ProtocolError, TimeoutError, subprocess.TimeoutExpired):
            pass
        group = self.process.pid
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                break  # the whole group is gone
            time.sleep(0.02)
        self.process = None
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        # The renderers may still be writing the profile as they go.
        deadline = time.monotonic() + 10
        while os.path.exists(self.folder) and time.monotonic() < deadline:
            shutil.rmtree(self.folder, ignore_errors=True)
            time.sleep(0.05)

    def messages(self):
        """The last lines the browser wrote to its standard error."""
        try:
            with open(self.log, errors="replace") as f:
                return "".join(f.readlines()[-15:])
        except OSError:
            return ""

    # --- The protocol ---------------------------------------------------

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no message from the browser in time")
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if ready:
                chunk = os.read(self._from_browser, 1 << 20)
                if not chunk:
                    raise ProtocolError("the browser closed its pipe; it said:\n"
                                        + self.messages())
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=None):
        """Sends one command and returns its result; events met on the way
        are kept for wait_event."""
        if session in self._closed_sessions:
            raise PageClosed("%s: the page is closed" % method)
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise ProtocolError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if reply.get("method") == "Target.detachedFromTarget":
                self._closed_sessions.add(reply["params"]["sessionId"])
                if reply["params"]["sessionId"] == session:
                    raise PageClosed("%s: the page closed" % method)
            if "method" in reply:
                self._events.append(reply)

    def wait_event(self, method, session=None, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            for i, event in enumerate(self._events):
                if event["method"] == method and (session is None or
                                                  event.get("sessionId") == session):
                    return self._events.pop(i)
            reply = self._read_message(deadline)
            if "method" in reply:
                self._events.append(reply)

    def new_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, session)


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.console = []

    def send(self, method, params=None, timeout=None):
        return self.browser.send(method, params, self.session, timeout)

    def navigate(self, url, timeout=None):
        self.browser._events.clear()
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise ProtocolError("navigate %s: %s" % (url, result["errorText"]))
        self.browser.wait_event("Page.loadEventFired", self.session, timeout)

    def events(self, method):
        """The events of this page with that method received so far,
        taken out of the browser's store."""
        store = self.browser._events
        mine = [e for e in store if e["method"] == method and e.get("sessionId") == self.session]
        store[:] = [e for e in store if e not in mine]
        return mine

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=10, interval=0.01):
        """Waits until the expression is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("waited %gs for %s" % (timeout, expression))
            time.sleep(interval)

    def key(self, code, key, key_code, modifiers=0, text="", keypad=False):
        """One key pressed and let go, as a keyboard sends it: keyDown with
        the text it types (rawKeyDown without), then keyUp."""
        params = {"code": code, "key": key, "windowsVirtualKeyCode": key_code,
                  "nativeVirtualKeyCode": key_code, "modifiers": modifiers}
        if keypad:
            params["location"] = 3
            params["isKeypad"] = True
        down = dict(params, type="keyDown" if text else "rawKeyDown")
        if text:
            down["text"] = down["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", dict(params, type="keyUp"))

    def tap(self, x, y):
        """A finger's tap at (x, y) in CSS pixels, as a touch screen sends
        it (the page needs Emulation.setTouchEmulationEnabled)."""
        self.send("Input.dispatchTouchEvent",
                  {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def click(self, x, y):
        """A left mouse click at (x, y) in CSS pixels."""
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, clickCount=1)
        self.mouse("mouseReleased", x, y, clickCount=1)

    def mouse(self, kind, x, y, **more):
        params = {"type": kind, "x": x, "y": y, "button": "left",
                  "buttons": 1 if kind == "mousePressed" else 0}
        params.update(more)
        self.send("Input.dispatchMouseEvent", params)

    def drag(self, start, end):
        """The left button pressed at start, moved to end and let go there,
        as a mouse selects text."""
        self.mouse("mouseMoved", *start)
        self.mouse("mousePressed", *start, clickCount=1)
        self.mouse("mouseMoved", *end, buttons=1)
        self.mouse("mouseReleased", *end, clickCount=1)

    def evaluate_async(self, expression, timeout=None):
        """The value of an expression that gives a promise, once it settles."""
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True,
                            "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def insert_text(self, text):
        """Text that comes without key events, as from an on-screen keyboard
        or an input method."""
        self.send("Input.insertText", {"text": text})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
