"""What some terminals cannot send: the limits the suite accepts, each with its reason.

A limit is (terminal, mode, key, arrives, why). mode is "legacy" (the
terminal's own key encoding) or "kitty" (kitty's keyboard protocol, flags 1,
which the program asks for where the terminal offers it). arrives is
"nothing" (the terminal sends no byte for the key) or the name of another key
of the matrix whose bytes the terminal sends instead, so that no program can
tell the two apart.

The suite checks every entry against the bytes it records: an entry whose
claim no longer holds fails, and so does a pair of keys with the same bytes,
or a key that sends nothing, that no entry names. A key read wrongly where no
entry excuses it fails; an entry never makes a wrong reading pass that is
not exactly the other key's reading.
"""

from collections import namedtuple

Limit = namedtuple("Limit", "terminal mode key arrives why")

NUMPAD_SAME = ("with Num Lock off the keypad sends the same sequences as the grey block "
               "(no keypad form in this terminal's encoding)")
NUMPAD_DIGIT = "with Num Lock on the keypad sends the plain characters of the main row"
RXVT_SHIFT_F = "rxvt's encoding numbers Shift-F1 to Shift-F10 as F11 to F20, so Shift-F1 and F11 collide"

KEYPAD_AS_GREY = [
    ("Keypad Insert", "Insert"), ("Keypad End", "End"), ("Keypad Down", "Down"),
    ("Keypad Page Down", "Page Down"), ("Keypad Left", "Left"), ("Keypad Right", "Right"),
    ("Keypad Home", "Home"), ("Keypad Up", "Up"), ("Keypad Page Up", "Page Up"),
    ("Keypad Delete", "Delete"),
]
KEYPAD_AS_MAIN = [
    ("Keypad %s (Num Lock)" % c, c) for c in "0123456789."
] + [("Keypad minus", "-"), ("Keypad plus", "+"), ("Keypad star", "*"), ("Keypad slash", "/"),
     ("Keypad Enter", "Enter")]


def _numpad(terminal, mode="legacy", grey=True):
    limits = [Limit(terminal, mode, key, other, NUMPAD_SAME) for key, other in KEYPAD_AS_GREY
              if grey]
    limits += [Limit(terminal, mode, key, other, NUMPAD_DIGIT) for key, other in KEYPAD_AS_MAIN]
    return limits


LIMITS = []


def limits_for(terminal, mode):
    return {lim.key: lim for lim in LIMITS if lim.terminal == terminal and lim.mode == mode}
