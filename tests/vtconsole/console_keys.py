"""The key matrix typed on the console, and what the console's modes make of it.

The keys and the pair each must read as are the real-terminal suite's
(realterm/keymatrix.py), with the letters of the main row besides; here each
is typed as QEMU's key names (PC scan codes) instead of X keysyms. Keypad
keys are the keypad's own scan codes, with Num Lock set as the key says.

A mode is the way the program reads the console's keyboard. Each mode has
its limits (realterm/limits.py's Limit, with the console as the terminal and
the mode's name as the mode) and the keys that switch consoles in it, which
are typed only with a guard (see vtconsole_test.py). There are two: "raw",
the program's default, in which the console hands it the PC keyboard's scan
codes, and "keymap" (--keyboard=terminal), in which the kernel's default
keymap turns keys into bytes that the program decodes as on any terminal.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "realterm"))

import keymatrix  # noqa: E402
from keymatrix import Key  # noqa: E402
import limits  # noqa: E402
from limits import Limit  # noqa: E402

TERMINAL = "linux console"

# X keysym (keymatrix's names) to the QEMU key that is that key of a US PC
# keyboard; keysyms that need Shift there carry it.
QEMU_KEY = {
    "Insert": "insert", "Home": "home", "Prior": "pgup", "Delete": "delete", "End": "end",
    "Next": "pgdn", "Up": "up", "Left": "left", "Down": "down", "Right": "right",
    "KP_Insert": "kp_0", "KP_End": "kp_1", "KP_Down": "kp_2", "KP_Next": "kp_3",
    "KP_Left": "kp_4", "KP_Begin": "kp_5", "KP_Right": "kp_6", "KP_Home": "kp_7",
    "KP_Up": "kp_8", "KP_Prior": "kp_9", "KP_Delete": "kp_decimal",
    "KP_Subtract": "kp_subtract", "KP_Add": "kp_add", "KP_Multiply": "kp_multiply",
    "KP_Divide": "kp_divide", "KP_Enter": "kp_enter",
    "Tab": "tab", "Escape": "esc", "Return": "ret", "BackSpace": "backspace",
    "minus": "minus", "equal": "equal", "period": "dot", "slash": "slash",
    "plus": "shift-equal", "asterisk": "shift-8", "numbersign": "shift-3",
    "Num_Lock": "num_lock",
}
QEMU_KEY.update(("F%d" % n, "f%d" % n) for n in range(1, 13))
QEMU_KEY.update((c, c) for c in "abcdefghijklmnopqrstuvwxyz0123456789")


def qemu_key(keys):
    """keymatrix's "ctrl+F5" as QEMU's "ctrl-f5"."""
    *modifiers, last = keys.split("+")
    return "-".join(modifiers + [QEMU_KEY[last]])


# The letters, which the terminals' matrix leaves out (they are the same on
# every terminal); their scan codes are keymatrix's.
LETTERS = [Key(c, "letters", c.lower(), (ord(c.lower()), keymatrix.LETTER_SCANS[c]), False)
           for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"]

# Keys of no family that others read as on the console.
REFERENCE = [Key("Ctrl-E", "reference", "ctrl+e", (0x05, 0x12), False)]

FAMILIES = keymatrix.FAMILIES + [("letters", "letters"),
                                 ("reference", "main-row digits and signs, Ctrl-E")]
KEYS = keymatrix.KEYS + LETTERS + REFERENCE
BY_NAME = {k.name: k for k in KEYS}
SENTINEL = qemu_key(keymatrix.SENTINEL_KEY)
SENTINEL_PAIR = keymatrix.SENTINEL_PAIR


# --- The modes ----------------------------------------------------------------------

class Mode:
    """One way of reading the console's keyboard, and what the suite expects of it.

    args: the program's arguments that choose the mode.
    limits: {key name: Limit}, as realterm/limits.py has them ("nothing", the
      name of the key whose reading it gets, or "bytes HEX = KEY").
    switches: {key name: the console it brings to the front from console 1}
      for the keys that switch consoles; they are typed with a guard and
      must read as nothing.
    after_kill: what console 1 is left in once the program was killed with
      SIGKILL: "settings" is "raw" (left as the program had them) or
      "restored" (as before it started, within KILL_DEADLINE seconds);
      "keyboard" the keyboard mode (vtprobe's name) it must have then.
    raw_keyboard: whether the program puts the console's keyboard into raw
      mode while it runs (and starts a guardian for it); else the keyboard
      keeps the mode it had.
    """

    def __init__(self, name, args, limits_list, switches, after_kill, raw_keyboard):
        self.name = name
        self.args = args
        self.limits = {lim.key: lim for lim in limits_list}
        self.switches = switches
        self.after_kill = after_kill
        self.raw_keyboard = raw_keyboard

    def reading(self, name):
        """The key whose pair the program reads for the key called name in this mode: the key
        itself, or the one a limit says it arrives as."""
        lim = self.limits.get(name)
        if lim is None:
            return BY_NAME[name]
        if lim.arrives.startswith("bytes "):
            return BY_NAME[limits.reads_as(lim)]
        return BY_NAME[lim.arrives]


# Seconds within which console 1 must be as "after_kill" says.
KILL_DEADLINE = 2.0

# Seconds within which, after the program has ended (or stopped), console 1
# must have its keyboard mode, LEDs and settings back.
GIVE_BACK_DEADLINE = 2.0

KEYMAP_SHIFT_F = ("the default keymap sends the strings of F11 and F12 for Shift-F1 and "
                  "Shift-F2, and for Shift-F11 and Shift-F12")
KEYMAP_CTRL_F = "the default keymap sends the plain F keys' strings for Ctrl-F1 to Ctrl-F12"
KEYMAP_ALT_F = ("the default keymap switches to console n on Alt-Fn (Alt-F1 on console 1 "
                "does nothing); nothing reaches the program")
KEYMAP_ALT_ARROW = ("the default keymap switches to the previous console on Alt-Left and to "
                    "the next on Alt-Right; nothing reaches the program")
KEYMAP_GREY = ("the default keymap has no Ctrl or Alt form of the grey keys: they send the "
               "plain key's sequence")
KEYMAP_CTRL_CENTRE = "Ctrl with the keypad centre sends the plain centre's sequence"
KEYMAP_ALT_CENTRE = ("Alt with keypad digits composes a character code, sent when Alt is "
                     "released: Alt with the centre (5) gives 05, the byte of Ctrl-E")
KEYMAP_SHIFT_TAB = "the default keymap sends Tab for Shift-Tab"


# What the keys of a limit's reason read as, in a word, for the rows of
# doc/terminals.md (realterm/limits.py's SUMMARY has the keypad's).
SUMMARY = dict(limits.SUMMARY)
SUMMARY.update({
    KEYMAP_CTRL_F: "as the plain F keys",
    KEYMAP_ALT_F: "switch consoles, nothing arrives",
    KEYMAP_GREY: "as the plain keys",
})


def _keymap_limits():
    lims = [Limit(TERMINAL, "keymap", key, other, KEYMAP_SHIFT_F) for key, other in [
        ("Shift-F1", "F11"), ("Shift-F2", "F12"), ("Shift-F11", "F11"), ("Shift-F12", "F12")]]
    lims += [Limit(TERMINAL, "keymap", "Ctrl-F%d" % n, "F%d" % n, KEYMAP_CTRL_F)
             for n in range(1, 13)]
    lims += [Limit(TERMINAL, "keymap", "Alt-F%d" % n, "nothing", KEYMAP_ALT_F)
             for n in range(1, 13)]
    for name, _, _, _, _ in keymatrix.GREY:
        for modifier in ("Ctrl-", "Alt-"):
            if modifier + name in ("Alt-Left", "Alt-Right"):
                lims.append(Limit(TERMINAL, "keymap", modifier + name, "nothing",
                                  KEYMAP_ALT_ARROW))
            else:
                lims.append(Limit(TERMINAL, "keymap", modifier + name, name, KEYMAP_GREY))
    lims += [Limit(TERMINAL, "keymap", key, other, limits.NUMPAD_SAME)
             for key, other in limits.KEYPAD_AS_GREY]
    lims += [Limit(TERMINAL, "keymap", key, other, limits.NUMPAD_DIGIT)
             for key, other in limits.KEYPAD_AS_MAIN]
    lims += [Limit(TERMINAL, "keymap", key, other, limits.NUMPAD_OPS)
             for key, other in limits.KEYPAD_OPS_AS_MAIN]
    lims += [
        Limit(TERMINAL, "keymap", "Ctrl-Keypad centre", "Keypad centre", KEYMAP_CTRL_CENTRE),
        Limit(TERMINAL, "keymap", "Alt-Keypad centre", "bytes 05 = Ctrl-E", KEYMAP_ALT_CENTRE),
        Limit(TERMINAL, "keymap", "Shift-Tab", "Tab", KEYMAP_SHIFT_TAB),
    ]
    return lims


# With consoles 1 to 12 in use, as the guest has them.
KEYMAP_SWITCHES = dict(("Alt-F%d" % n, n) for n in range(1, 13))
KEYMAP_SWITCHES.update({"Alt-Left": 12, "Alt-Right": 2})

MODES = {
    # The console's keymap (the kernel's default one), as the program reads
    # it when told to: the bytes it makes, as from any terminal. A program
    # killed outright leaves the settings raw; the keyboard itself is the
    # kernel's and stays as it was.
    "keymap": Mode("keymap", ["--keyboard=terminal"], _keymap_limits(), KEYMAP_SWITCHES,
                   {"settings": "raw", "keyboard": "unicode"}, raw_keyboard=False),
    # The console's raw keyboard, the program's own reading: the PC's scan
    # codes, every key its pair; Alt with an F key is the PC's Alt-F key
    # (consoles switch with Ctrl-Alt-Fn). Killed outright, the program's
    # guardian gives the settings and the keyboard back.
    "raw": Mode("raw", [], [], {}, {"settings": "restored", "keyboard": "unicode"},
                raw_keyboard=True),
}
