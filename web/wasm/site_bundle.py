"""The site's generated files, made from the built site (CMakeLists.txt runs it):

    site_bundle.py --site DIR --worker SW_TEMPLATE --single OUT.html

- DIR/icon-192.png and DIR/icon-512.png, the icons the manifest names;
- DIR/sw.js, the service worker with the list of the site's files and a
  digest of them, so that each build with other files is a new worker;
- OUT.html, the whole page in one file: the style with the font in it, the
  loader, the program (base64) and the page's script, nothing fetched, so it
  runs from file:// and can be mailed or copied. The font's licence goes in
  as a comment.

Standard library only. Fails (exit 1, a line on stderr) when index.html no
longer has what it replaces, instead of writing a page that fetches.
"""

import argparse
import base64
import hashlib
import json
import os
import re
import struct
import sys
import zlib


def png(size):
    """The icon: the PC's underline cursor, light grey on black, in the
    middle (inside the safe zone of a maskable icon)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    black, grey = b"\x00\x00\x00", b"\xaa\xaa\xaa"
    left, right = size * 30 // 100, size * 70 // 100
    top, bottom = size * 58 // 100, size * 66 // 100
    rows = []
    for y in range(size):
        if top <= y < bottom:
            line = black * left + grey * (right - left) + black * (size - right)
        else:
            line = black * size
        rows.append(b"\x00" + line)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def write(path, data):
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def replace_once(text, old, new, where):
    if text.count(old) != 1:
        sys.exit("site_bundle: %s no longer has %r once" % (where, old))
    return text.replace(old, new)


def script_text(source, name):
    """JavaScript as the content of a script element."""
    if "<!--" in source:
        sys.exit("site_bundle: %s holds '<!--', which a script element cannot" % name)
    return re.sub(r"</(script)", r"<\\/\1", source, flags=re.IGNORECASE)


def single_file(site):
    page = read(os.path.join(site, "index.html"))
    style = read(os.path.join(site, "zorvik.css"))
    font = base64.b64encode(read(os.path.join(site, "DejaVuSansMono.woff2"), "rb")).decode()
    style = replace_once(style, 'url("DejaVuSansMono.woff2")',
                         'url("data:font/woff2;base64,%s")' % font, "zorvik.css")
    program = base64.b64encode(read(os.path.join(site, "zorvik.wasm"), "rb")).decode()
    loader = script_text(read(os.path.join(site, "zorvik.js")), "zorvik.js")
    script = script_text(read(os.path.join(site, "page.js")), "page.js")
    licence = read(os.path.join(site, "DejaVuSansMono-LICENSE.txt")).replace("--", "- -")

    # The links to other files go: the preloads, the manifest, the icon file.
    for line in re.findall(r'^<link rel="(?:preload|manifest|apple-touch-icon)".*\n', page,
                           flags=re.MULTILINE):
        page = page.replace(line, "")
    page = replace_once(page, '<link rel="stylesheet" href="zorvik.css">',
                        "<style>\n" + style + "</style>", "index.html")
    page = replace_once(page, '<script src="zorvik.js"></script>',
                        '<script>window.zorvikWasmBase64 = "%s";</script>\n<script>\n%s\n</script>'
                        % (program, loader), "index.html")
    page = replace_once(page, '<script src="page.js"></script>',
                        "<script>\n" + script + "</script>", "index.html")
    page = replace_once(page, "</html>\n",
                        "</html>\n<!-- The font in this page, DejaVu Sans Mono (cut down to the "
                        "screen's glyphs):\n" + licence + "-->\n", "index.html")
    if re.search(r'(?:src|href)="(?!data:|\?|#)', page) or "url(\"Dej" in page:
        sys.exit("site_bundle: the one-file page still refers to another file")
    return page


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--worker", required=True, help="sw.js with @VERSION@ and @FILES@")
    parser.add_argument("--single", required=True, help="where the one-file page goes")
    args = parser.parse_args()

    for size in (192, 512):
        write(os.path.join(args.site, "icon-%d.png" % size), png(size))
    files = sorted(name for name in os.listdir(args.site) if name != "sw.js")
    digest = hashlib.sha256()
    for name in files:
        digest.update(name.encode() + b"\0" + read(os.path.join(args.site, name), "rb"))
    worker = read(args.worker)
    worker = replace_once(worker, "@VERSION@", digest.hexdigest()[:16], "sw.js")
    worker = replace_once(worker, '["@FILES@"]', json.dumps(["./"] + files), "sw.js")
    write(os.path.join(args.site, "sw.js"), worker)
    write(args.single, single_file(args.site))


if __name__ == "__main__":
    main()
