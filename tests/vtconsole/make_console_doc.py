#!/usr/bin/env python3
"""Writes the measured part of README.md beside this file from a run's findings.

Usage: make_console_doc.py RESULTS_DIR/console.json [README.md]

Replaces what stands between the lines "<!-- measured: begin -->" and
"<!-- measured: end -->" of the README (beside this file unless named) with
the run's figures (boot, suite, what kill -9 leaves) and the key matrix:
per family how many keys read exactly, then every key with the bytes that
arrived, what the program read and why it differs. Standard library only.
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


def cell(text):
    return text.replace("|", "\\|")


def outcome(entry):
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


def section(found):
    keys = found.get("keys", {})
    lines = [BEGIN, "",
             "Measured by `vtconsole_test.py --results` (%s, busybox %s, mode `%s`): "
             "the suite %s s, boot %s s, boot to a running program %s s%s." % (
                 found.get("kernel", "?"), found.get("busybox", "?").split("_", 1)[-1],
                 found.get("mode", "?"), found.get("suite_seconds"), found.get("boot_seconds"),
                 found.get("boot_to_program_seconds"),
                 "" if found.get("passed") else " (the run failed)"),
             ""]
    kill = found.get("after_kill")
    if kill:
        lines += ["After `kill -9` of the dialogue: the settings %s, the keyboard mode %s "
                  "(at boot: %s); a b c Enter typed on tty1 then reach a reader there as "
                  "`%s`." % (kill["settings"], kill["keyboard"], kill["keyboard_at_boot"],
                             kill.get("typed", "?").encode("unicode_escape").decode()), ""]
    lines += ["| family | keys | exact | otherwise |", "|---|---|---|---|"]

    def row(title, families):
        members = [e for e in keys.values() if e["family"] in families]
        good = sum(1 for e in members if e["result"] == "exact")
        if members:
            lines.append("| %s | %d | %d | %d |" % (title, len(members), good,
                                                   len(members) - good))

    special = [family for family, _ in console_keys.keymatrix.FAMILIES]
    for family, title in console_keys.FAMILIES:
        row(title, [family])
        if family == special[-1]:
            row("**the PC keyboard's special keys (above)**", special)
    row("**all**", [family for family, _ in console_keys.FAMILIES])
    lines.append("")
    lines += ["| key | typed | PC pair | bytes that arrived | read | through the keymap |",
              "|---|---|---|---|---|---|"]
    for key in console_keys.KEYS:
        entry = keys.get(key.name)
        if entry is None:
            continue
        lines.append("| %s | `%s` | %s | %s | %s | %s |" % (
            cell(key.name), entry["typed"], entry["pair"],
            " / ".join(entry["bytes"]) or "none", " ".join(entry["read"]) or "nothing",
            cell(outcome(entry))))
    reasons = sorted({e["why"] for e in keys.values() if e.get("why")})
    if reasons:
        lines += ["", "Why:", ""] + ["- " + r for r in reasons]
    return "\n".join(lines + ["", END])


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        found = json.load(f)
    readme = sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, "README.md")
    with open(readme) as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        sys.exit("%s has no %s ... %s part" % (readme, BEGIN, END))
    head, rest = text.split(BEGIN, 1)
    tail = rest.split(END, 1)[1]
    with open(readme, "w") as f:
        f.write(head + section(found) + tail)


if __name__ == "__main__":
    main()
