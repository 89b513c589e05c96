"""The web page's figures, measured in headless Chromium (web/devtools.py):
the site's size (each file gzip -9 compressed, as a server sends it), the
one-file page's size, the first screen's time after the page was asked for
(over several loads from a local server) and the time from a key's keydown to
the screen that shows it.

    python3 bench/page_bench.py BUILD_DIR [--loads N] [--keys N]

BUILD_DIR is what scripts/web.sh builds (build-web, or build-test/web-wasm):
its site/ folder and, where it is there, zorvik.html. Prints figures beside
their goals; measures, asserts nothing.
"""

import argparse
import functools
import gzip
import http.server
import os
import statistics
import sys
import threading

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests"))
sys.path.insert(0, os.path.join(here, "..", "web"))
import devtools  # noqa: E402


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def compressed_size(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


# The keydown's time stamp, and when the screen that follows it was drawn:
# set up before the page's own listeners, as the first script to run.
KEY_PROBE = """
window.__keyTimes = [];
window.addEventListener('keydown', (e) => { window.__keyDown = e.timeStamp; }, true);
document.addEventListener('DOMContentLoaded', () => {
  new MutationObserver(() => {
    if (window.__keyDown !== undefined) {
      window.__keyTimes.push(performance.now() - window.__keyDown);
      window.__keyDown = undefined;
    }
  }).observe(document.getElementById('screen'), {childList: true, characterData: true,
                                                  subtree: true});
});
"""


def measure_loads(browser, url, loads):
    times = []
    for _ in range(loads):
        page = browser.new_page()
        page.navigate(url)
        times.append(float(page.wait_for(
            "document.getElementById('screen').dataset.firstScreenMs", timeout=20)))
        page.send("Page.close")
    return times


def measure_keys(browser, url, keys):
    page = browser.new_page()
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": KEY_PROBE})
    page.navigate(url)
    page.wait_for("document.getElementById('screen').dataset.firstScreenMs", timeout=20)
    page.key("KeyH", "h", 72, text="h")
    page.key("KeyU", "u", 85, text="u")
    page.wait_for("window.__keyTimes.length >= 2")
    for i in range(keys):
        digit = str(i % 10)
        before = page.evaluate("window.__keyTimes.length")
        page.key("Digit" + digit, digit, ord(digit), text=digit)
        page.wait_for("window.__keyTimes.length > %d" % before)
        if i % 8 == 7:
            page.key("Enter", "Enter", 13, text="\r")
            page.wait_for("window.__keyTimes.length > %d" % (before + 1))
    return page.evaluate("window.__keyTimes")[2:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the web build folder (its site/ and zorvik.html)")
    parser.add_argument("--loads", type=int, default=15)
    parser.add_argument("--keys", type=int, default=60)
    args = parser.parse_args()
    site = os.path.join(args.build, "site")
    files = sorted(os.listdir(site))
    raw = sum(os.path.getsize(os.path.join(site, f)) for f in files)
    packed = sum(compressed_size(os.path.join(site, f)) for f in files)
    print("site: %d files, %d bytes, %d compressed (goal: under 150 KB compressed)"
          % (len(files), raw, packed))
    single = os.path.join(args.build, "zorvik.html")
    if os.path.exists(single):
        print("one file: %d bytes, %d compressed (goal: under 200 KB)"
              % (os.path.getsize(single), compressed_size(single)))
    else:
        print("one file: none")

    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    try:
        with devtools.Browser() as browser:
            loads = measure_loads(browser, url, args.loads)
            keys = measure_keys(browser, url, args.keys)
    finally:
        server.shutdown()
        server.server_close()
    print("first screen: median %.0f ms, slowest %.0f ms after the page was asked for,"
          " over %d loads (goal: within 100 ms)"
          % (statistics.median(loads), max(loads), len(loads)))
    print("key to screen: median %.2f ms, slowest %.2f ms after the keydown, over %d keys"
          % (statistics.median(keys), max(keys), len(keys)))


if __name__ == "__main__":
    main()
