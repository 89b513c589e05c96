"""A window dump in X's XWD format (what xwd writes) as a PNG file.

Only the form Xvfb gives at depth 24: ZPixmap, 32 bits per pixel, true
colour with 8-bit masks. Usage: xwd_png.py IN.xwd OUT.png
"""

import struct
import sys
import zlib


def _mask_shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def xwd_to_png(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, pixmap_format, _depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel != 32:
        raise ValueError("only 32-bit ZPixmap dumps are handled, not format %d at %d bits" % (
            pixmap_format, bits_per_pixel))
    start = header_size + 12 * ncolors
    order = "<" if byte_order == 0 else ">"
    shifts = [_mask_shift(m) for m in (red_mask, green_mask, blue_mask)]
    raw = bytearray()
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        raw.append(0)  # no filter
        for (pixel,) in struct.iter_unpack(order + "I", line):
            raw += bytes((pixel >> shifts[0] & 255, pixel >> shifts[1] & 255, pixel >> shifts[2] & 255))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        png = xwd_to_png(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(png)
