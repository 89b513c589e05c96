#!/usr/bin/env python3
"""Writes the measured part of README.md beside this file from a run's findings.

Usage: make_console_doc.py RESULTS_DIR [README.md]

RESULTS_DIR holds console-MODE.json for each mode (console_keys.MODES: raw,
keymap), as vtconsole_test.py --results writes them (ctest puts them in
build-test/vtconsole-results). Replaces what stands between the lines
"<!-- measured: begin -->" and "<!-- measured: end -->" of the README
(beside this file unless named) with, for every mode found: the run's
figures (boot, suite), what each way out or stop left the console in, what
kill -9 leaves; then per family how many keys read exactly in each mode, and
every key with the bytes that arrived in each mode, what the program read
and why it differs. Standard library only.
"""

import json
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import console_keys  # noqa: E402

BEGIN = "<!-- measured: begin -->"
END = "<!-- measured: end -->"

# How each mode is named on the page, in the page's order.
MODE_TITLES = {"raw": "scan codes (the default)", "keymap": "keymap (`--keyboard=terminal`)"}

# The ways out in the order the suite takes them (vtconsole_test.py's names).
WAY_ORDER = ["X", "Ctrl-C, the break", "SIGTERM (kill)", "SIGHUP (kill)", "SIGSEGV (kill)",
             "Ctrl-\\", "Ctrl-Z, while stopped", "fg, then Ctrl-C", "SIGSTOP (kill), while stopped",
             "kill -9", "a hang-up"]


def cell(text):
    return text.replace("|", "\\|")


def outcome(entry):
    """A key's result as the page says it: exact, or what it reads as instead."""
    result = entry["result"]
    if result == "exact":
        return "exact"
    if result == "limit: nothing":
        if entry.get("switched_to") == 1:
            return "nothing (console 1 stays in front)"
        if entry.get("switched_to"):
            return "nothing (console %d comes to the front)" % entry["switched_to"]
        return "nothing"
    if result.startswith("limit: bytes "):
        return "as " + result.split("=", 1)[1].strip()
    if result.startswith("limit: "):
        return "as " + result[len("limit: "):]
    return "**" + result + "** (not a known limit)"


def load(results_dir):
    """{mode: findings} for the modes whose results are there, in MODES order."""
    found = {}
    for mode in list(MODE_TITLES) + [m for m in console_keys.MODES if m not in MODE_TITLES]:
        path = os.path.join(results_dir, "console-%s.json" % mode)
        if os.path.exists(path):
            with open(path) as f:
                found[mode] = json.load(f)
    return found


def figures(mode, found):
    return ("Mode %s, measured by `vtconsole_test.py --mode %s --results` (%s, busybox %s): "
            "the suite %s s, boot %s s, boot to a running program %s s%s." % (
                MODE_TITLES.get(mode, mode), mode, found.get("kernel", "?"),
                found.get("busybox", "?").split("_", 1)[-1], found.get("suite_seconds"),
                found.get("boot_seconds"), found.get("boot_to_program_seconds"),
                "" if found.get("passed") else " (the run failed)"))


def ways_out(results):
    """One table of the ways out, a column group per mode."""
    modes = [m for m in results if results[m].get("ways_out")]
    if not modes:
        return []
    names = []
    for mode in modes:
        names += [n for n in results[mode]["ways_out"] if n not in names]
    names.sort(key=lambda n: WAY_ORDER.index(n) if n in WAY_ORDER else len(WAY_ORDER))
    lines = ["| way out | " + " | ".join("%s: status | %s: keyboard, LEDs, settings | "
                                         "%s: cursor" % (m, m, m) for m in modes) + " |",
             "|---|" + "---|---|---|" * len(modes)]
    for name in names:
        cells = [cell(name)]
        for mode in modes:
            way = results[mode]["ways_out"].get(name)
            if way is None:
                cells += ["not run"] * 3
                continue
            cells += ["none (no one is left to see it)" if way["status"] is None else
                      str(way["status"]),
                      "%s; %s (locks %s); %s" % (way["keyboard"], way["leds"], way["locks"],
                                                 way["settings"]),
                      "row %d, column %d" % (way["cursor"][1], way["cursor"][0])]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def section(results):
    lines = [BEGIN, ""]
    for mode, found in results.items():
        lines += [figures(mode, found), ""]
    way_lines = ways_out(results)
    if way_lines:
        lines += ["What each way out (or stop) left tty1 in, checked within %.0f s: the exit "
                  "status the shell sees, the keyboard's mode, the LEDs lit (and the console's "
                  "lock states), the settings (`stty -g`) against those before, and where the "
                  "cursor was left. In the raw mode the program's guardian is held meanwhile, "
                  "so all of it is the program's own doing; only after kill -9, a SIGSTOP and a "
                  "hang-up does the guardian act." % console_keys.GIVE_BACK_DEADLINE, ""]
        lines += way_lines + [""]
    for mode, found in results.items():
        kill = found.get("after_kill")
        if kill:
            lines += ["After `kill -9` of the dialogue (%s): the settings %s, the keyboard mode "
                      "%s (at boot: %s); a b c Enter typed on tty1 then reach a reader there "
                      "as `%s`." % (mode, kill["settings"], kill["keyboard"],
                                    kill["keyboard_at_boot"],
                                    kill.get("typed", "?").encode("unicode_escape").decode()),
                      ""]
    modes = [m for m in results if results[m].get("keys")]
    lines += ["| family | keys | " + " | ".join("exact, %s" % m for m in modes) + " |",
              "|---|---|" + "---|" * len(modes)]

    def row(title, families):
        counts = []
        total = 0
        for mode in modes:
            members = [e for e in results[mode]["keys"].values() if e["family"] in families]
            total = len(members)
            counts.append(str(sum(1 for e in members if e["result"] == "exact")))
        if total:
            lines.append("| %s | %d | %s |" % (title, total, " | ".join(counts)))

    special = [family for family, _ in console_keys.keymatrix.FAMILIES]
    for family, title in console_keys.FAMILIES:
        row(title, [family])
        if family == special[-1]:
            row("**the PC keyboard's special keys (above)**", special)
    row("**all**", [family for family, _ in console_keys.FAMILIES])
    lines.append("")
    head = ["key", "typed", "PC pair"]
    for mode in modes:
        head += ["%s: bytes" % mode, "%s: read" % mode, "%s: result" % mode]
    lines += ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for key in console_keys.KEYS:
        entries = [results[m]["keys"].get(key.name) for m in modes]
        known = [e for e in entries if e]
        if not known:
            continue
        cells = [cell(key.name), "`%s`" % known[0]["typed"], known[0]["pair"]]
        for entry in entries:
            if entry is None:
                cells += ["not run"] * 3
                continue
            cells += [" / ".join(entry["bytes"]) or "none", " ".join(entry["read"]) or "nothing",
                      cell(outcome(entry))]
        lines.append("| " + " | ".join(cells) + " |")
    reasons = sorted({e["why"] for m in modes for e in results[m]["keys"].values()
                      if e.get("why")})
    if reasons:
        lines += ["", "Why:", ""] + ["- " + r for r in reasons]
    return "\n".join(lines + ["", END])


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    results = load(sys.argv[1])
    if not results:
        sys.exit("no console-MODE.json in %s" % sys.argv[1])
    readme = sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, "README.md")
    with open(readme) as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        sys.exit("%s has no %s ... %s part" % (readme, BEGIN, END))
    head, rest = text.split(BEGIN, 1)
    tail = rest.split(END, 1)[1]
    with open(readme, "w") as f:
        f.write(head + section(results) + tail)


if __name__ == "__main__":
    main()
