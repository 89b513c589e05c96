#!/usr/bin/env python3
"""Writes doc/terminals.md from the findings of a run of the real-terminal suite.

Usage: make_terminals_doc.py RESULTS_DIR [--console CONSOLE_RESULTS_DIR]
                             [--windows WINDOWS_RESULTS_DIR] > doc/terminals.md

RESULTS_DIR holds one TERMINAL.json per terminal, as realterm_test.py
--results writes them (ctest puts them in build-test/realterm-results).
CONSOLE_RESULTS_DIR, the Linux console's: console-MODE.json for each way the
program reads its keyboard, as tests/vtconsole/vtconsole_test.py --results
writes them (build-test/vtconsole-results); they add the console's rows.
WINDOWS_RESULTS_DIR, the Windows console's under Wine: console-windows.json,
as windows/windows_test.py --results writes it (scripts/windows.sh check
puts it in build-test/windows-mingw/windows-results); it adds that row.
The page opens with how the program reads a terminal (READING below, fixed
prose); from "Keys by family" on nothing is written by hand: every cell
comes from the files.
"""

import datetime
import json
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import keymatrix  # noqa: E402
import limits  # noqa: E402
import terminals  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "vtconsole"))
import console_keys  # noqa: E402

# The Linux console's rows: each way the program reads its keyboard, and its label.
CONSOLE_MODES = [("raw", "Linux console, scan codes"), ("keymap", "Linux console, keymap")]

# How the program reads a terminal: the page's fixed opening, written here
# and not generated, one paragraph (or code block) per entry.
READING = [
    "## The terminal",
    "The program needs a terminal of at least 80x24 that can move its cursor. With standard "
    "output a terminal and `TERM=dumb` the dialogue and the key inspector refuse to start "
    "(exit code 1), leaving the terminal as it was; an unset `TERM` is no reason to refuse, "
    "and behind a pipe `TERM` does not matter. `TERM` is the only thing read from the "
    "environment. A terminal smaller than 80x24 is refused with a message (exit code 1); a "
    "larger one shows the screen in its top left corner; the normal screen is used, so "
    "what the program leaves stays there after it ends.",
    "The terminal is sent only what changed, and each key's changes in one write, together "
    "with the cursor's move, when the program waits for the next key: the first screen "
    "comes in three writes (the cleared screen, the keyboard protocol's question, the "
    "frame), an echoed key is one byte in one write, and keys typed ahead are answered "
    "together.",
    "## The kitty keyboard protocol",
    "At start-up the program asks the terminal its keys come from whether it speaks the "
    "kitty keyboard protocol (7 bytes: `ESC [ ? u` and `ESC [ c`); it does not wait for the "
    "answer. Where the answer says yes (kitty, foot, and others that implement the "
    "protocol) it asks for the fullest report the protocol has (`ESC [ > 31 u`: "
    "disambiguate escape codes, the event types, alternate keys, every key as an escape "
    "code, and the text each key types) and asks again which of those the terminal took; "
    "kitty 0.26 and foot 1.13 take them all.",
    "Then every key arrives with its place on a US keyboard, the text it types and the lock "
    "states, and the program makes the PC's keystroke itself, as on the Linux console: the "
    "scan code from the key's place, the character from its text, so another keyboard "
    "layout still types its own characters (\u00e9 on a French keyboard's 2 key is 82h with the "
    "2 key's scan code). All the keys are read exactly: Escape acts at once instead of "
    "after a wait of about 40 ms, the keypad is the PC keypad with Num Lock on and off (its "
    "digits and its `+ - * /` as well; keypad Delete erases like Backspace), and Ctrl-C, "
    "Ctrl-Z and Ctrl-\\ arrive as keys and act as they always do. With the event types the "
    "program sees Alt let go where the terminal reports the modifier keys themselves "
    "(kitty; foot 1.13 does not), so Alt and a number typed on the keypad enter that "
    "character, as on the PC (Alt 6 5 types A; the value is kept in one byte, and 0 types "
    "nothing); elsewhere Alt with a keypad key types nothing.",
    "A terminal that takes only \"disambiguate escape codes\" has its keys read in that "
    "form: exactly but for the keypad's digits and operators, which then arrive as the "
    "main row's characters. The protocol is turned off again before a suspend (and on "
    "again after `fg`) and on every way out. It belongs to the keyboard, so it is used also "
    "when standard output goes to a file (`zorvik > out` typed in kitty); with standard "
    "input not a terminal, or a terminal too small, nothing is asked. A terminal without "
    "the protocol answers only the second question, and its keys are read as they always "
    "were.",
    "## The key inspector",
    "`zorvik --keys` shows what the program makes of each key pressed, one line per key, "
    "read through the same terminal layer, key decoder and keyboard reader as the dialogue "
    "(raw mode, and the kitty keyboard protocol where the terminal offers it). A real run "
    "in an 80x25 tmux pane, after a, A, Enter, Backspace, Tab, F1, Shift-F5, Ctrl-F12, Up, "
    "Ctrl-Left, Home, Alt-x, Alt-5, Shift-Tab, Escape and \u00e9:",
    "\n".join([
        "```",
        "   ZORVIK v1.1 key inspector",
        "=" * 80,
        "bytes received   pair    code  name",
        "61               61/1E   41h   a",
        "41               41/1E   41h   A",
        "0d               0D/1C   0Dh   Enter",
        "7f               08/0E   08h   Backspace",
        "09               09/0F   09h   Tab",
        "1b 4f 50         00/3B   F1h   F1",
        "1b 5b 31 35 3b 32 7e   00/58   A5h   Shift-F5",
        "1b 5b 32 34 3b 35 7e   00/8A   9Ch   Ctrl-F12",
        "1b 5b 41         E0/48   E0h   Grey Up",
        "1b 5b 31 3b 35 44   E0/73   E0h   Ctrl-Grey Left",
        "1b 5b 31 7e      E0/47   E0h   Grey Home",
        "1b 78            00/2D   D8h   Alt-X",
        "1b 35            00/7C   B5h   Alt-5",
        "1b 5b 5a         00/0F   8Ah   Shift-Tab",
        "1b               1B/01   1Bh   Escape",
        "c3               C3/00   C3h   Byte C3h",
        "a9               A9/00   A9h   Byte A9h",
        "",
        "",
        "=" * 80,
        "pair: character/scan code   code: the key code read   Ctrl-C ends",
        "```"]),
    "Each line holds, three blanks apart:",
    "\n".join([
        "- the bytes the terminal sent, in hex. The field is five bytes wide and widens for "
        "longer sequences; more than 12 bytes show as the first 11 and `...`. `(no bytes)` "
        "stands for a key that came as no bytes: Ctrl-C on a terminal that raises the "
        "interrupt itself;",
        "- the keystroke pair as the PC keyboard reports it, character code / scan code: a "
        "key without a character has character 00 (E0 for the grey cursor block) and is "
        "known by its scan code;",
        "- the key code the dialogue reads for it: the character, upper-cased for letters, "
        "or for a key without a character the translation of its scan code (F5h for F5; 00h "
        "where there is none);",
        "- the key's name: the character itself (`Space` for the blank), `Ctrl-A`, `Enter`, "
        "`Tab`, `Backspace`, `Escape`, `F1` to `F12` with `Shift-`, `Ctrl-` and `Alt-`, "
        "`Alt-X`, `Alt-5`, `Alt-minus`, `Shift-Tab`, `Grey Up` and `Ctrl-Grey Up` for the "
        "separate cursor block, `Keypad Left (4)`, `Keypad Delete (.)` and `Ctrl-Keypad "
        "Left (4)` for the keypad with Num Lock off, `Alt-Left` for Alt with a cursor key of "
        "either block, `Keypad 5`, `Keypad +` for what the keypad types with its own scan "
        "code, `Break`, `Byte C3h` for a byte of 80h and above that came on its own (UTF-8 "
        "arrives byte by byte), and `Unknown 12/34` for any other pair."]),
    "What brings no keystroke brings no line: the terminal's answers to the program's "
    "questions, mouse and focus reports, the bracketed-paste markers and sequences the "
    "program does not know. A key that shows no line at all was kept by the terminal, or "
    "sent nothing the program reads as a key.",
    "Ctrl-C ends the inspector after its `Break` line, with exit code 0 (in the dialogue it "
    "ends with `^C` and 255); so does the end of input, without a line for it. The lines "
    "stay on screen, and the terminal's settings are as they were. With standard output "
    "not a terminal nothing is drawn and each line is written as plain text as soon as its "
    "key comes, so the bytes of a terminal can be kept in a file (`zorvik --keys > "
    "keys.txt`, type, Ctrl-C) and a sequence can be tried without a terminal (`printf "
    "'\\033[15~' | zorvik --keys | cat`).",
    "## Every way out",
    "The terminal's settings are given back on every way out: X, the break, the end of "
    "input, a suspend (raw again after `fg`, the screen repainted), and every signal whose "
    "default action ends a process (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, "
    "the real-time signals, the faults SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and the "
    "rest): the settings restored, the keyboard protocol off and, with standard output not "
    "a terminal, the final screen written; the program then ends by that very signal, so a "
    "shell reports 128 plus its number. A signal the program was started with ignored "
    "(`nohup`) stays ignored.",
    "This holds also when the terminal has stopped reading (its output does not move): the "
    "program waits a second more for it, then gives up on what the terminal has not taken. "
    "Where the program has the terminal in the foreground, that output is discarded "
    "(`tcflush`) and what gives the terminal back is written in its place, the keyboard "
    "protocol's pop first, so a terminal that reads again has the protocol off, scrolls its "
    "whole height and shows its cursor (the screen's last changes may be missing). What "
    "cannot be written so: from the background (stopped from elsewhere and ended there) the "
    "program never discards another job's output, so a terminal already full then keeps "
    "the protocol on; and after `kill -9` nothing is written at all. Then the keys reach "
    "the shell in the protocol's form until the terminal's own reset, or `printf "
    "'\\033[<u' > /dev/pts/N` from elsewhere (N the terminal's number), turns it off.",
]

ORDER = list(terminals.EMULATORS)
FAMILY_ORDER = [f for f, _ in keymatrix.FAMILIES]


def program_mode(name):
    return "kitty" if terminals.EMULATORS[name].key_protocol else "legacy"


def short(name):
    return name.replace("Keypad ", "KP ").replace(" (Num Lock)", "")


def readings(result, mode):
    """The inspector's verdict per key in this mode: typed in the terminal for the mode the
    program sets there, the recorded bytes through a pipe for the other; None if not run."""
    if mode == program_mode(result["terminal"]):
        found = result.get("inspector")
    else:
        found = (result.get("inspector_piped") or {}).get(mode)
    return found if isinstance(found, dict) else None


def family_cell(result, mode, family):
    """What the family gives: exact, or what arrives instead."""
    matrix = result["bytes"][mode]["keys"]
    known = limits.limits_for(result["terminal"], mode)
    keys = [k for k in keymatrix.KEYS if k.family == family]
    inspector = readings(result, mode)
    notes, shared, odd = [], {}, 0
    for key in keys:
        lim = known.get(key.name)
        reading = inspector.get(key.name) if isinstance(inspector, dict) else None
        if reading and reading.startswith("reads"):
            notes.append("%s %s" % (short(key.name), reading))
        elif lim and lim.why in limits.SUMMARY:
            shared.setdefault(lim.why, []).append(key)
        elif lim:
            notes.append("%s: %s" % (short(key.name), lim.arrives if lim.arrives in (
                "nothing", "taken") else "as " + short(lim.arrives)))
        elif not matrix.get(key.name):
            notes.append("%s: nothing" % short(key.name))
    odd = len(notes) + sum(len(v) for v in shared.values())
    notes = ["%s %s" % (", ".join(short(k.name) for k in v) if len(v) < 3 else
                        "%d keys" % len(v), limits.SUMMARY[why]) for why, v in shared.items()] + notes
    if isinstance(inspector, dict):
        head = "exact" if not notes else "%d of %d exact" % (len(keys) - odd, len(keys))
    else:
        head = "%d of %d distinct" % (len(keys) - odd, len(keys)) if notes else "distinct"
    return head + ("; " + ", ".join(notes) if notes else "")


def flags_cell(result, field):
    """The kitty protocol's flags the run pushed or the terminal answered."""
    value = (result.get("bytes", {}).get("kitty") or {}).get(field)
    return "no answer" if value in (None, "none", "") else value


def console_family_cell(found, family):
    """What the family gives on the console in one mode (its findings), as family_cell says
    it for a terminal."""
    keys = [k for k in keymatrix.KEYS if k.family == family]
    entries = found.get("keys", {})
    notes, shared = [], {}
    for key in keys:
        entry = entries.get(key.name)
        if entry is None:
            notes.append("%s: not typed" % short(key.name))
        elif entry["result"] == "exact":
            continue
        elif entry.get("why") in console_keys.SUMMARY:
            shared.setdefault(entry["why"], []).append(key)
        elif entry["result"].startswith("limit: "):
            arrives = entry["result"][len("limit: "):]
            notes.append("%s: %s" % (short(key.name), arrives if arrives == "nothing" else
                                     "as " + short(arrives)))
        else:
            notes.append("%s %s" % (short(key.name), entry["result"]))
    odd = len(notes) + sum(len(v) for v in shared.values())
    notes = ["%s %s" % (", ".join(short(k.name) for k in v) if len(v) < 3 else
                        "%d keys" % len(v), console_keys.SUMMARY[why])
             for why, v in shared.items()] + notes
    head = "exact" if not notes else "%d of %d exact" % (len(keys) - odd, len(keys))
    return head + ("; " + ", ".join(notes) if notes else "")


def load_console(console_dir):
    """[(label, mode, findings)] of the console's modes found in console_dir."""
    rows = []
    for mode, label in CONSOLE_MODES:
        path = os.path.join(console_dir, "console-%s.json" % mode) if console_dir else None
        if path and os.path.exists(path):
            with open(path) as f:
                found = json.load(f)
            if found.get("keys"):
                rows.append((label, mode, found))
    return rows


def load_windows(windows_dir):
    """The Windows console's findings in windows_dir, or None."""
    path = os.path.join(windows_dir, "console-windows.json") if windows_dir else None
    if not path or not os.path.exists(path):
        return None
    with open(path) as f:
        found = json.load(f)
    return found if found.get("keys") else None


def escape_cell(result, mode):
    recorded = result["bytes"][mode]
    ms = recorded["escape_delay_ms"]
    cell = "at once (%d ms)" % ms if ms < 50 else "held %d ms" % ms
    if recorded.get("escape_joins_next_key"):
        cell += "; a key typed 12 ms after it arrives with it in one read, as an Alt-key"
    return cell


def wait_cell(result, mode):
    """The program's own wait after Escape: the median of the presses, and their range."""
    waits = (result.get("escape_wait_ms") or {})
    waits = waits.get(mode) if isinstance(waits, dict) else None
    if not waits:
        return "not measured"
    ordered = sorted(waits)
    median = ordered[len(ordered) // 2]
    low, high = round(ordered[0]), round(ordered[-1])
    if low == high:
        return "%d ms in each of %d presses" % (low, len(ordered))
    return "%.0f ms (median of %d presses, %d to %d ms)" % (median, len(ordered), low, high)


def rows_for(results):
    for name in ORDER:
        result = results.get(name)
        if not result or "bytes" not in result:
            continue
        modes = [program_mode(name)] + [m for m in result["bytes"] if m != program_mode(name)]
        for mode in modes:
            label = name
            if terminals.EMULATORS[name].key_protocol:
                label = name + (", keyboard protocol" if mode == "kitty" else ", legacy keys")
            yield name, label, mode, result


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2 != 1:
        sys.exit(__doc__)
    options = dict(zip(args[1::2], args[2::2]))
    if set(options) - {"--console", "--windows"}:
        sys.exit(__doc__)
    console_dir = options.get("--console")
    windows = load_windows(options.get("--windows"))
    results_dir = args[0]
    results = {}
    for name in ORDER:
        path = os.path.join(results_dir, name + ".json")
        if os.path.exists(path):
            with open(path) as f:
                results[name] = json.load(f)
    if not results:
        sys.exit("no results in %s" % results_dir)
    have_inspector = any(readings(r, program_mode(r["terminal"])) for r in results.values())
    console = load_console(console_dir)
    stamp = max(os.path.getmtime(os.path.join(results_dir, n + ".json")) for n in results)
    day = datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")
    out = []
    w = out.append
    w("# ZORVIK in terminals")
    w("")
    for paragraph in READING:
        w(paragraph)
        w("")
    w("## What each terminal sends")
    w("")
    w("From here on the page is generated by `tests/realterm/make_terminals_doc.py` from a "
      "run of the real-terminal suite on %s; not written by hand. To regenerate:" % day)
    w("")
    if console and windows:
        w("    scripts/test.sh -L 'realterm|vtconsole|windows'")
        w("    python3 tests/realterm/make_terminals_doc.py build-test/realterm-results \\")
        w("        --console build-test/vtconsole-results \\")
        w("        --windows build-test/windows-mingw/windows-results > doc/terminals.md")
    elif console:
        w("    scripts/test.sh -L 'realterm|vtconsole'")
        w("    python3 tests/realterm/make_terminals_doc.py build-test/realterm-results \\")
        w("        --console build-test/vtconsole-results > doc/terminals.md")
    else:
        w("    scripts/test.sh -L realterm")
        w("    python3 tests/realterm/make_terminals_doc.py build-test/realterm-results > "
          "doc/terminals.md")
    w("")
    w("Each terminal runs under Xvfb at 80x25 with DejaVu Sans Mono; keys are typed with "
      "xdotool as XTEST events, like a real keyboard. foot, a Wayland terminal, runs under a "
      "headless sway of its own instead, its keys typed with wtype through the compositor's "
      "virtual keyboard. A key is *exact* when the program reads "
      "the keystroke pair of the PC keyboard for it. A *limit* is a key the terminal cannot "
      "send apart from another (\"as Home\": the same bytes as Home), does not send at all "
      "(\"nothing\"), or takes for itself to open something of its own (\"taken\": the suite "
      "does not type it, since what opens would take the keys after it); the suite checks "
      "every limit against the bytes it records.")
    w("")
    if not have_inspector:
        w("**Awaiting the key inspector.** This run had no `zorvik --keys`, so no column but "
          "the Escape delay says *exact* yet: \"distinct\" means the terminal sends bytes of "
          "its own for each key of the family (what the program reads from them waits for the "
          "inspector), and the limits are what no program can tell apart. The dialogue and "
          "rendering results below are complete.")
        w("")
    w("## Keys by family")
    w("")
    header = ["terminal"] + [keymatrix.FAMILY_NAMES[f] for f in FAMILY_ORDER] + [
        "Escape from the terminal", "the program's Escape wait"]
    w("| " + " | ".join(header) + " |")
    w("|" + "---|" * len(header))
    for name, label, mode, result in rows_for(results):
        cells = [label] + [family_cell(result, mode, f) for f in FAMILY_ORDER]
        cells += [escape_cell(result, mode), wait_cell(result, mode)]
        w("| " + " | ".join(cells) + " |")
    for label, mode, found in console:
        cells = [label] + [console_family_cell(found, f) for f in FAMILY_ORDER]
        cells += ["not measured", "not measured"]
        w("| " + " | ".join(cells) + " |")
    if windows:
        label = "Windows console (%s, wineconsole)" % (windows.get("wine") or "Wine")
        cells = [label] + [console_family_cell(windows, f) for f in FAMILY_ORDER]
        cells += ["not measured", "none: key records"]
        w("| " + " | ".join(cells) + " |")
    w("")
    if windows:
        w("The Windows console's row comes from `windows/windows_test.py`: `zorvik.exe`, "
          "cross-built with mingw-w64, in a Wine console window (wineconsole) under Xvfb, "
          "the keys typed with xdotool as XTEST events. The console hands the program key "
          "records with the PC's make code, the enhanced flag, the modifier and lock states "
          "and the character, from which it makes the PC pair; Escape is a key record of its "
          "own and needs no wait. What Windows Terminal and the console host of Windows itself "
          "add or change is in [windows.md](windows.md), from their documentation, not "
          "measured here.")
        w("")
    if console:
        w("The Linux console's rows come from `tests/vtconsole/` (its own page, "
          "[tests/vtconsole/README.md](../tests/vtconsole/README.md), has every key and the "
          "figures): Debian's kernel booted in QEMU, the program on its first virtual console "
          "(the VGA text console, 80x25), keys typed as the PC keyboard's scan codes. By "
          "default the program puts the console's keyboard into raw mode and reads those scan "
          "codes itself (*scan codes*); `--keyboard=terminal` keeps the console's keymap, whose "
          "bytes it decodes as on any terminal (*keymap*). The console's own functions are "
          "typed there one at a time and undone: in the keymap, Alt-F1 to Alt-F12 and "
          "Alt-Left/Right switch consoles; with scan codes, Ctrl-Alt-F1 to F12 and "
          "Ctrl-Alt-Left/Right do, which the matrix does not type.")
        w("")
    protocol = [n for n in ORDER if terminals.EMULATORS[n].key_protocol and n in results]
    w("Where a terminal speaks the kitty keyboard protocol the program pushes its fullest "
      "report, flags %s (1 disambiguate escape codes, 2 the event types, 4 alternate keys, 8 "
      "every key as an escape code, 16 the text it types), and asks which of them the terminal "
      "took; it reads the keys by the flags the answer gives. %s. With them every key arrives "
      "as an escape code (its release too, which the bytes below leave out: the program reads "
      "none but Alt's, which ends the PC's Alt-keypad entry, so that Alt-Keypad centre reads "
      "05/00 where the terminal reports Alt let go) with its place on the US keyboard, the "
      "text it types and the lock states (Num Lock "
      "and Caps Lock), and the program makes the PC pair from those, as on the console. The "
      "keys typed into the program there are read in that form. Their legacy rows are the "
      "terminals without the protocol: the bytes each sends for each key without it, as "
      "recorded in it, fed one key at a time to `zorvik --keys` through a pipe (`printf BYTES "
      "| zorvik --keys | cat`), whose end of input settles a lone ESC as a terminal's wait "
      "does; each pair comes from the program."
      % (" and ".join(sorted({str(flags_cell(results[n], "flags_pushed")) for n in protocol})),
         "; ".join("%s %s answered %s" % (n, results[n].get("version", "?"),
                                          flags_cell(results[n], "flags_answered"))
                   for n in protocol)))
    w("")
    w("*Escape from the terminal* is the time from the key event to the first byte reaching a "
      "raw reader, as the terminal delivers it. *The program's Escape wait* is the time from "
      "the program's read of the Escape key's bytes (its read count in /proc) to its line in "
      "the key inspector's output file, each figure within a fraction of a millisecond. A lone ESC may begin a key's sequence, so the "
      "program waits a moment for more before it takes it as Escape; in the key protocol's form "
      "Escape is a sequence of its own and needs no wait. For the legacy rows of %s the program "
      "runs there in a session of its own with the terminal as its standard input opened "
      "for reading only, so that it cannot ask for the protocol and the terminal sends its "
      "legacy keys. The figures are recorded, not checked." % " and ".join(protocol))
    w("")
    w("## Dialogue and screen")
    w("")
    sessions = sorted({s for r in results.values() for s in (r.get("dialogue") or {})})
    header = ["terminal"] + ["dialogue: %s" % s for s in sessions] + ["screen as the terminal "
                                                                      "shows it", "view used"]
    w("| " + " | ".join(header) + " |")
    w("|" + "---|" * len(header))
    for name in ORDER:
        result = results.get(name)
        if not result:
            continue
        dialogue = result.get("dialogue") or {}
        cells = [name] + [dialogue.get(s, "not run") for s in sessions]
        cells += [result.get("rendering", "not run"), result.get("view") or "none"]
        w("| " + " | ".join(cells) + " |")
    w("")
    w("A dialogue session types digits with special keys between them and ends with x; its "
      "final screen must equal that of the same digits typed without the special keys, except "
      "that the keypad Delete erases where the terminal reports it. The screen check compares "
      "the terminal's own record of its screen with the program's screen row by row after "
      "start-up, conversions and a scrolled history, and after the program ends. Where a "
      "terminal has no text view of its own, its selection stands in (the whole window "
      "dragged over with the mouse, the text read with `xclip -o`); where even that cannot be "
      "had, the program's own screen as it writes it to its output file when it ends, after "
      "the same keys typed in the terminal, each step in a run of its own. Keys a terminal "
      "takes for itself are left out of the dialogue sessions, as the cell says.")
    w("")
    w("## Terminals and settings")
    w("")
    w("| terminal | package version | size | settings beside the defaults |")
    w("|---|---|---|---|")
    for name in ORDER:
        result = results.get(name)
        if not result:
            continue
        settings = "; ".join("`%s`%s" % (s, ": " + why if why else "")
                             for s, why in result.get("settings", [])) or "none"
        w("| %s | %s | %s | %s |" % (name, result.get("version", "?"),
                                     "x".join(str(n) for n in reversed(result.get("size", []))),
                                     settings.replace("|", "\\|")))
    for label, mode, found in console:
        args = console_keys.MODES[mode].args
        w("| %s | %s, busybox %s | 80x25 | %s |" % (
            label, found.get("kernel", "?"), found.get("busybox", "?").split("_", 1)[-1],
            "; ".join("`%s`: the console's keymap, not its scan codes" % a for a in args) or
            "none: the program reads the console's scan codes by default"))
    w("")
    w("## Bytes each key sends")
    w("")
    w("As recorded in raw mode (hex; \"-\" for nothing; \"not typed\" for a key the terminal "
      "takes for itself).")
    w("")
    columns = list(rows_for(results))
    labels = [label for _, label, _, _ in columns] + [label for label, _, _ in console]
    w("| key | expected pair | " + " | ".join(labels) + " |")
    w("|" + "---|" * (len(labels) + 2))
    for key in keymatrix.KEYS:
        if key.family == "reference":
            continue
        cells = [key.name, keymatrix.pair_text(key.pair)]
        cells += ["`%s`" % r["bytes"][m]["keys"].get(key.name) if r["bytes"][m]["keys"].get(
            key.name) else "not typed" if limits.is_taken(r["terminal"], key.name) else "-"
            for _, _, m, r in columns]
        for _, _, found in console:
            entry = found["keys"].get(key.name)
            sent = " ".join(entry["bytes"]) if entry else ""
            cells.append("`%s`" % sent if sent else "-" if entry else "not typed")
        w("| " + " | ".join(cells) + " |")
    w("")
    if console:
        w("The console's bytes are those the program read for the key: with scan codes, the "
          "make code of the key itself (its modifiers and the release codes make no "
          "keystroke), with the keymap the bytes the keymap sent.")
        w("")
    w("## Limits and their reasons")
    w("")
    w("| terminal | keys, and what arrives instead | why |")
    w("|---|---|---|")
    groups = {}
    for lim in limits.LIMITS:
        label = lim.terminal + (", keyboard protocol" if lim.mode == "kitty" else "")
        groups.setdefault((label, lim.why), []).append(lim)
    if console:
        for lim in console_keys.MODES["keymap"].limits.values():
            groups.setdefault(("Linux console, keymap", lim.why), []).append(lim)
    for (label, why), lims in groups.items():
        keys = ", ".join("%s: %s" % (short(lim.key), lim.arrives) if lim.arrives in (
            "nothing", "taken") else "%s as %s" % (short(lim.key), short(lim.arrives))
            for lim in lims)
        w("| %s | %s | %s |" % (label, keys, why))
    print("\n".join(out))


if __name__ == "__main__":
    main()
