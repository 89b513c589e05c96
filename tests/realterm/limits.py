"""What some terminals cannot send: the limits the suite accepts, each with its reason.

A limit is (terminal, mode, key, arrives, why). mode is "legacy" (the
terminal's own key encoding) or "kitty" (kitty's keyboard protocol with the
flags the program pushes where the terminal offers it: every key as an
escape code, with its place, its text and the lock states; kitty and foot
take them all and have no limit there). arrives is one of:
- "nothing": the terminal sends no byte for the key;
- "taken": the terminal acts on the key itself (opens a menu or a command
  box) and sends nothing; the suite does not type such a key, since what it
  opens would take the keys typed after it;
- the name of another key of the matrix whose bytes the terminal sends
  instead, so that no program can tell the two apart;
- "bytes HEX = KEY": the terminal sends these bytes, which are also another
  key's that is not in the matrix, and they read as KEY of the matrix.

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
NUMPAD_OPS = ("the keypad's + - * / and Enter send the main-row characters and CR "
              "(no keypad form in this terminal's encoding)")

# How the generated page sums up a reason shared by many keys of a family.
SUMMARY = {NUMPAD_SAME: "as the grey block", NUMPAD_DIGIT: "as the main-row keys",
           NUMPAD_OPS: "as the main-row keys"}
RXVT_SHIFT_F = "rxvt's encoding numbers Shift-F1 to Shift-F10 as F11 to F20, so Shift-F1 and F11 collide"

KEYPAD_AS_GREY = [
    ("Keypad Insert", "Insert"), ("Keypad End", "End"), ("Keypad Down", "Down"),
    ("Keypad Page Down", "Page Down"), ("Keypad Left", "Left"), ("Keypad Right", "Right"),
    ("Keypad Home", "Home"), ("Keypad Up", "Up"), ("Keypad Page Up", "Page Up"),
    ("Keypad Delete", "Delete"),
]
KEYPAD_AS_MAIN = [("Keypad %s (Num Lock)" % c, c) for c in "0123456789."]
KEYPAD_OPS_AS_MAIN = [("Keypad minus", "-"), ("Keypad plus", "+"), ("Keypad star", "*"),
                      ("Keypad slash", "/"), ("Keypad Enter", "Enter")]


def _numpad(terminal):
    """A terminal's legacy keypad: its keys send what the grey block and the main row send."""
    limits = [Limit(terminal, "legacy", key, other, NUMPAD_SAME) for key, other in KEYPAD_AS_GREY]
    limits += [Limit(terminal, "legacy", key, other, NUMPAD_DIGIT)
               for key, other in KEYPAD_AS_MAIN]
    limits += [Limit(terminal, "legacy", key, other, NUMPAD_OPS)
               for key, other in KEYPAD_OPS_AS_MAIN]
    return limits


VTE_CTRL_INSERT = "VTE copies the selection on Ctrl-Insert and sends nothing"
ST_NO_MODIFIERS = ("st's key table has no Ctrl or Alt form for this key and sends the plain "
                   "key's sequence")
URXVT_CENTRE = "rxvt sends nothing for the keypad centre with Num Lock off"
MLTERM_KP_DELETE = "mlterm sends nothing for the keypad Delete with Num Lock off"
TMUX_KP_ENTER = ("tmux turns the keypad Enter into LF (the byte of Ctrl-J) for a program "
                 "that has not set the application keypad")

ALACRITTY_CENTRE = "alacritty sends nothing for the keypad centre with Num Lock off"
ALACRITTY_KP_ENTER = "alacritty sends LF (the byte of Ctrl-J) for the keypad Enter"

KONSOLE_CENTRE = ("konsole's key table has no Ctrl or Alt form of the keypad centre and sends "
                  "the plain key's sequence")
QTERMINAL_CENTRE = "qterminal sends nothing for the keypad centre with Num Lock off"
TERMINOLOGY_TAKEN = {
    "Alt-Home": "terminology opens its command box on Alt-Home",
    "Alt-G": "terminology takes Alt-G for itself (grouped input)",
}
TERMINOLOGY_CTRL_PAGE = ("terminology takes Ctrl-Page Up and Ctrl-Page Down for its tabs and "
                         "sends nothing")
TERMINOLOGY_ALT_ARROWS = ("terminology takes Alt with the arrows to move between split terminals "
                          "and sends nothing")
TERMINOLOGY_F11 = ("terminology takes F11 to make its window full-screen and sends nothing (under "
                   "Xvfb, without a window manager, the window stays as it is)")
TERMINOLOGY_CENTRE = ("terminology's key table has no Ctrl or Alt form of the keypad centre and "
                      "sends the plain key's sequence")

LIMITS = (
    _numpad("xterm")
    + _numpad("urxvt")
    + [Limit("urxvt", "legacy", "Shift-F1", "F11", RXVT_SHIFT_F),
       Limit("urxvt", "legacy", "Shift-F2", "F12", RXVT_SHIFT_F)]
    + [Limit("urxvt", "legacy", key, "nothing", URXVT_CENTRE)
       for key in ("Keypad centre", "Ctrl-Keypad centre", "Alt-Keypad centre")]
    + _numpad("st")
    + [Limit("st", "legacy", key, other, ST_NO_MODIFIERS) for key, other in [
        ("Ctrl-Home", "Home"), ("Alt-Home", "Home"), ("Alt-Insert", "Insert"),
        ("Alt-Page Up", "Page Up"), ("Alt-Delete", "Delete"), ("Alt-End", "End"),
        ("Alt-Page Down", "Page Down"), ("Ctrl-Keypad centre", "Keypad centre"),
        ("Alt-Keypad centre", "Keypad centre")]]
    + _numpad("kitty")
    + _numpad("xfce4-terminal")
    + [Limit("xfce4-terminal", "legacy", "Ctrl-Insert", "nothing", VTE_CTRL_INSERT)]
    + [lim for lim in _numpad("mlterm") if lim.key != "Keypad Delete"]
    + [Limit("mlterm", "legacy", "Keypad Delete", "nothing", MLTERM_KP_DELETE)]
    + [lim for lim in _numpad("alacritty") if lim.key != "Keypad Enter"]
    + [Limit("alacritty", "legacy", key, "nothing", ALACRITTY_CENTRE)
       for key in ("Keypad centre", "Ctrl-Keypad centre", "Alt-Keypad centre")]
    + [Limit("alacritty", "legacy", "Keypad Enter", "bytes 0a = Enter", ALACRITTY_KP_ENTER)]
    + _numpad("gnome-terminal")
    + [Limit("gnome-terminal", "legacy", "Ctrl-Insert", "nothing", VTE_CTRL_INSERT)]
    + _numpad("konsole")
    + [Limit("konsole", "legacy", key, "Keypad centre", KONSOLE_CENTRE)
       for key in ("Ctrl-Keypad centre", "Alt-Keypad centre")]
    + _numpad("qterminal")
    + [Limit("qterminal", "legacy", key, "nothing", QTERMINAL_CENTRE)
       for key in ("Keypad centre", "Ctrl-Keypad centre", "Alt-Keypad centre")]
    + _numpad("terminology")
    + [Limit("terminology", "legacy", key, "taken", why) for key, why in TERMINOLOGY_TAKEN.items()]
    + [Limit("terminology", "legacy", key, "nothing", TERMINOLOGY_CTRL_PAGE)
       for key in ("Ctrl-Page Up", "Ctrl-Page Down")]
    + [Limit("terminology", "legacy", key, "nothing", TERMINOLOGY_ALT_ARROWS)
       for key in ("Alt-Up", "Alt-Left", "Alt-Down", "Alt-Right")]
    + [Limit("terminology", "legacy", "F11", "nothing", TERMINOLOGY_F11)]
    + [Limit("terminology", "legacy", key, "Keypad centre", TERMINOLOGY_CENTRE)
       for key in ("Ctrl-Keypad centre", "Alt-Keypad centre")]
    + _numpad("foot")
    + _numpad("screen")
    + [lim for lim in _numpad("tmux") if lim.key != "Keypad Enter"]
    + [Limit("tmux", "legacy", "Keypad Enter", "bytes 0a = Enter", TMUX_KP_ENTER)]
)


# Terminals that speak the kitty protocol but report no key event for a
# modifier key alone: the program never sees Alt let go there, so Alt with a
# keypad digit (the PC's Alt-keypad entry) gives nothing.
NO_MODIFIER_EVENTS = {
    "foot": "foot 1.13 sends no report for a modifier key alone, even with every key as an "
            "escape code and the event types",
}


def sees_alt_release(terminal, mode):
    """Whether the program sees Alt let go in the terminal's mode."""
    return mode == "kitty" and terminal not in NO_MODIFIER_EVENTS


def limits_for(terminal, mode):
    return {lim.key: lim for lim in LIMITS if lim.terminal == terminal and lim.mode == mode}


def is_taken(terminal, key_name):
    """Whether the terminal takes the key for itself in every mode, so that it is never typed."""
    return any(lim.terminal == terminal and lim.key == key_name and lim.arrives == "taken"
               for lim in LIMITS)


def reads_as(lim):
    """The key of the matrix whose reading the limited key gets, or None for nothing."""
    if lim.arrives in ("nothing", "taken"):
        return None
    if lim.arrives.startswith("bytes "):
        return lim.arrives.split("=", 1)[1].strip()
    return lim.arrives


def sent_bytes(lim):
    """The bytes an entry of the "bytes HEX = KEY" form says arrive, as recorded (hex)."""
    return lim.arrives[len("bytes "):].split("=", 1)[0].strip()
