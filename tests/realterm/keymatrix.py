"""The keys the suite types, and the keystroke pair each must read as.

Each key is typed with xdotool (X keysym names, + between modifiers) and
must reach the program as the PC keystroke pair of the keyboard reader's
tables: (character code, scan code). Keypad keys are typed by the keysyms of
their first level (KP_Home, not KP_7) with Num Lock set as the family says;
xdotool would toggle Num Lock by itself to reach a second-level keysym.

The reference keys are typed too but belong to no family of the report: they
are the main-row keys whose bytes the keypad keys with Num Lock on share.
"""

import re
from collections import namedtuple

# pair: the PC's keystroke pair for the key, None where the PC gives none.
Key = namedtuple("Key", "name family keys pair numlock")

FAMILIES = [
    ("fkeys", "F1-F12"),
    ("shift_fkeys", "Shift-F1-F12"),
    ("ctrl_fkeys", "Ctrl-F1-F12"),
    ("alt_fkeys", "Alt-F1-F12"),
    ("grey", "grey block"),
    ("ctrl_grey", "Ctrl grey block"),
    ("alt_grey", "Alt grey block"),
    ("keypad", "keypad, Num Lock off"),
    ("keypad_numlock", "keypad, Num Lock on"),
    ("alt_letters", "Alt-letters"),
    ("alt_digits", "Alt-digits, Alt-minus, Alt-equals"),
    ("other", "Shift-Tab, Escape, Enter, Tab, Backspace"),
]

FAMILY_NAMES = dict(FAMILIES)


def _fkeys():
    keys = []
    for n in range(1, 13):
        i = n - 1
        plain = 0x3B + i if n <= 10 else 0x85 + n - 11
        shift = 0x54 + i if n <= 10 else 0x87 + n - 11
        ctrl = 0x5E + i if n <= 10 else 0x89 + n - 11
        alt = 0x68 + i if n <= 10 else 0x8B + n - 11
        keys += [
            Key("F%d" % n, "fkeys", "F%d" % n, (0x00, plain), False),
            Key("Shift-F%d" % n, "shift_fkeys", "shift+F%d" % n, (0x00, shift), False),
            Key("Ctrl-F%d" % n, "ctrl_fkeys", "ctrl+F%d" % n, (0x00, ctrl), False),
            Key("Alt-F%d" % n, "alt_fkeys", "alt+F%d" % n, (0x00, alt), False),
        ]
    return keys


# The grey cursor block: name, keysym, plain scan code, Ctrl scan code, Alt scan code.
GREY = [
    ("Insert", "Insert", 0x52, 0x92, 0xA2),
    ("Home", "Home", 0x47, 0x77, 0x97),
    ("Page Up", "Prior", 0x49, 0x84, 0x99),
    ("Delete", "Delete", 0x53, 0x93, 0xA3),
    ("End", "End", 0x4F, 0x75, 0x9F),
    ("Page Down", "Next", 0x51, 0x76, 0xA1),
    ("Up", "Up", 0x48, 0x8D, 0x98),
    ("Left", "Left", 0x4B, 0x73, 0x9B),
    ("Down", "Down", 0x50, 0x91, 0xA0),
    ("Right", "Right", 0x4D, 0x74, 0x9D),
]


def _grey():
    keys = []
    for name, sym, plain, ctrl, alt in GREY:
        keys += [
            Key(name, "grey", sym, (0xE0, plain), False),
            Key("Ctrl-" + name, "ctrl_grey", "ctrl+" + sym, (0xE0, ctrl), False),
            Key("Alt-" + name, "alt_grey", "alt+" + sym, (0x00, alt), False),
        ]
    return keys


# The keypad: name, first-level keysym, scan code, the character with Num Lock on.
KEYPAD = [
    ("Keypad Insert", "KP_Insert", 0x52, "0"),
    ("Keypad End", "KP_End", 0x4F, "1"),
    ("Keypad Down", "KP_Down", 0x50, "2"),
    ("Keypad Page Down", "KP_Next", 0x51, "3"),
    ("Keypad Left", "KP_Left", 0x4B, "4"),
    ("Keypad centre", "KP_Begin", 0x4C, "5"),
    ("Keypad Right", "KP_Right", 0x4D, "6"),
    ("Keypad Home", "KP_Home", 0x47, "7"),
    ("Keypad Up", "KP_Up", 0x48, "8"),
    ("Keypad Page Up", "KP_Prior", 0x49, "9"),
    ("Keypad Delete", "KP_Delete", 0x53, "."),
]


def _keypad():
    keys = [Key(name, "keypad", sym, (0x00, scan), False) for name, sym, scan, _ in KEYPAD]
    keys += [
        Key("Ctrl-Keypad centre", "keypad", "ctrl+KP_Begin", (0x00, 0x8F), False),
        # The PC has no key here: Alt with the keypad's digits is its
        # character entry (ENTERED).
        Key("Alt-Keypad centre", "keypad", "alt+KP_Begin", None, False),
        Key("Keypad minus", "keypad", "KP_Subtract", (0x2D, 0x4A), False),
        Key("Keypad plus", "keypad", "KP_Add", (0x2B, 0x4E), False),
        Key("Keypad star", "keypad", "KP_Multiply", (0x2A, 0x37), False),
        Key("Keypad slash", "keypad", "KP_Divide", (0x2F, 0xE0), False),
        Key("Keypad Enter", "keypad", "KP_Enter", (0x0D, 0xE0), False),
    ]
    keys += [Key("Keypad %s (Num Lock)" % char, "keypad_numlock", sym, (ord(char), scan), True)
             for _, sym, scan, char in KEYPAD]
    return keys


# Alt with a letter: scan codes in keyboard order.
LETTER_SCANS = dict(zip("QWERTYUIOP", range(0x10, 0x1A)))
LETTER_SCANS.update(zip("ASDFGHJKL", range(0x1E, 0x27)))
LETTER_SCANS.update(zip("ZXCVBNM", range(0x2C, 0x33)))


def _alt():
    keys = [Key("Alt-" + c, "alt_letters", "alt+" + c.lower(), (0x00, LETTER_SCANS[c]), False)
            for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"]
    keys += [Key("Alt-%d" % d, "alt_digits", "alt+%d" % d, (0x00, 0x78 + (d - 1) % 10), False)
             for d in (1, 2, 3, 4, 5, 6, 7, 8, 9, 0)]
    keys += [
        Key("Alt-minus", "alt_digits", "alt+minus", (0x00, 0x82), False),
        Key("Alt-equals", "alt_digits", "alt+equal", (0x00, 0x83), False),
    ]
    return keys


OTHER = [
    Key("Shift-Tab", "other", "shift+Tab", (0x00, 0x0F), False),
    Key("Escape", "other", "Escape", (0x1B, 0x01), False),
    Key("Enter", "other", "Return", (0x0D, 0x1C), False),
    Key("Tab", "other", "Tab", (0x09, 0x0F), False),
    Key("Backspace", "other", "BackSpace", (0x08, 0x0E), False),
]

# Main-row keys the keypad shares bytes with (scan codes of the US layout).
REFERENCE = [Key(c, "reference", sym, (ord(c), scan), False) for c, sym, scan in [
    ("0", "0", 0x0B), ("1", "1", 0x02), ("2", "2", 0x03), ("3", "3", 0x04), ("4", "4", 0x05),
    ("5", "5", 0x06), ("6", "6", 0x07), ("7", "7", 0x08), ("8", "8", 0x09), ("9", "9", 0x0A),
    (".", "period", 0x34), ("-", "minus", 0x0C), ("+", "plus", 0x0D), ("*", "asterisk", 0x09),
    ("/", "slash", 0x35)]]

KEYS = _fkeys() + _grey() + _keypad() + _alt() + OTHER + REFERENCE
BY_NAME = {k.name: k for k in KEYS}

# Alt with a keypad digit key, Alt let go: the PC's Alt-keypad entry types the
# character of that number (5: 05h) with scan code 0. The program sees Alt let
# go only where the keyboard reports it (the kitty protocol with its event
# types, which the program pushes, where the terminal reports the modifier
# keys; the console's scan codes); elsewhere the key reads as nothing.
ENTERED = {"Alt-Keypad centre": (0x05, 0x00)}


def expected_pairs(key, releases):
    """What the program must read for the key: its pair, or where releases
    are seen (releases true) the character its Alt-keypad entry makes; an
    empty list for nothing."""
    if releases and key.name in ENTERED:
        return [ENTERED[key.name]]
    return [] if key.pair is None else [key.pair]

# The key typed after each key of the matrix so that the bytes of one key
# end where its bytes appear: "#", a byte no key sequence contains. Under
# the kitty protocol's full report (every key as an escape code) it is the
# '#' key's report, the only one whose text is 35, with the Shift press the
# terminal may report before it.
SENTINEL_KEY = "numbersign"
SENTINEL_BYTE = 0x23
SENTINEL_PAIR = (0x23, 0x04)
SENTINEL_REPORT = re.compile(rb"(?:\x1b\[5744[17](?:;[0-9:]+)?u)?\x1b\[[0-9:]*;[0-9:]*;35u")
# A key let go, under the protocol's event types: CSI code;mods:3 u (or the
# legacy final), with no text. The recorder's bytes of a key leave them out:
# the program reads none of them but Alt's.
RELEASE_REPORT = re.compile(rb"\x1b\[[0-9:]*;[0-9]+:3(?:;[0-9:]*)?[u~A-Z]")


def without_releases(data, mode):
    return RELEASE_REPORT.sub(b"", data) if mode == "kitty" else data

# The kitty keyboard protocol's flags the program pushes where a terminal
# speaks it, and so the recorder: disambiguate escape codes, the event types,
# alternate keys, all keys as escape codes, the text.
KITTY_FLAGS = 1 | 2 | 4 | 8 | 16


def find_sentinel(data, mode):
    """Where the first sentinel in data begins and ends, or None."""
    if mode == "kitty":
        found = SENTINEL_REPORT.search(data)
        if not found:
            return None
        end = found.end()
        while True:  # the sentinel's own releases, where they came with it
            release = RELEASE_REPORT.match(data, end)
            if not release:
                return found.start(), end
            end = release.end()
    at = data.find(bytes([SENTINEL_BYTE]))
    return (at, at + 1) if at >= 0 else None


def pair_text(pair):
    return "-" if pair is None else "%02X/%02X" % pair
