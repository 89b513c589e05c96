"""The program's own screen texts, as the whole-program suites expect them.

One place for the rows the dialogue and the key inspector draw, so that a
suite compares what the program shows with these and never with a copy of
its own. Standard library only; nothing runs on import.
"""

# The dialogue: the title row, the rule above and below the history, and the
# prompts of row 24.
TITLE = "   ZORVIK v1.1 (32 bit integer)"
RULE = "=" * 80
LEGEND = " <B>=bin <O>=oct <H>=hex <D>=<S>=dec <U>=uns <X>=exit"
FROM_PROMPT = "From:" + LEGEND
TO_PROMPT = "To  :" + LEGEND
NUMBER_PROMPT = "Enter a number  or  <CR>=new base numbers  or  <X>=exit"

# The key inspector (zorvik --keys): its title, the heads of its columns and
# its legend row; the rules are the dialogue's.
INSPECTOR_TITLE = "   ZORVIK v1.1 key inspector"
INSPECTOR_HEADS = "bytes received   pair    code  name"
INSPECTOR_LEGEND = "pair: character/scan code   code: the key code read   Ctrl-C ends"
