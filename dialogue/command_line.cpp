/*
 * Turns the argument vector into a CommandLine and builds the texts the program answers with.
 * NextItem takes the arguments apart step by step, moving a NumberCursor. ReadCommandLine walks
 * the items to settle mode, bases and errors, and NextNumber repeats the walk afterwards to hand
 * out the NUMBERs, so both agree on what a NUMBER is. The NUMBERs themselves are not stored, and
 * the views in the results point into argv, which must outlive them. DescribeError then renders an
 * error into a Message of fixed size.
 */
#include "dialogue/command_line.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charclass/charclass.h"
#include "dialogue/bases.h"
#include "text/digits.h"

#ifndef ZORVIK_VERSION
#error "ZORVIK_VERSION, the project's version, comes from the build"
#endif

namespace zorvik {
namespace {

// --- The options ----------------------------------------------------------

enum class OptionKind : uint8_t {
  Mode,      // asks for a mode; takes no value
  From,      // takes a BASE
  To,        // takes a BASE
  Keyboard,  // takes KIND: console or terminal
};

struct OptionRow {
  char short_name;  // '\0': the long form only
  std::string_view long_name;
  OptionKind kind;
  ProgramMode mode;  // what a kMode row asks for
};

// ReadCommandLine reads the mode of Mode rows only; in the other rows the field just fills its
// place. A new row that takes a value also needs its kind handled there.
constexpr std::array<OptionRow, 6> kOptions = {{
    {'\0', "help", OptionKind::Mode, ProgramMode::Help},
    {'\0', "version", OptionKind::Mode, ProgramMode::Version},
    {'\0', "keys", OptionKind::Mode, ProgramMode::Keys},
    {'f', "from", OptionKind::From, ProgramMode::Convert},
    {'t', "to", OptionKind::To, ProgramMode::Convert},
    {'\0', "keyboard", OptionKind::Keyboard, ProgramMode::Dialogue},
}};

// Takes the name without its dashes and wants an exact match, so "--hel" is not taken as short for
// "--help".
const OptionRow* FindLongOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.long_name == name) {
      return &row;
    }
  }
  return nullptr;
}

const OptionRow* FindShortOption(char name) {
  for (const OptionRow& row : kOptions) {
    // Rows without a short form hold '\0', and the first test keeps them from matching a name of
    // '\0'.
    if (row.short_name != '\0' && row.short_name == name) {
      return &row;
    }
  }
  return nullptr;
}

// --- One step through the arguments ----------------------------------------

// What the next argument (or option and its separate value) is.
struct Item {
  // A default Item is End, which NextItem returns once the arguments run out. Number fills written
  // alone, Option also option and perhaps value, Error only error and culprit.
  enum class Kind : uint8_t { End, Number, Option, Error } kind = Kind::End;
  const OptionRow* option = nullptr;
  std::string_view written;  // the option as written, or the NUMBER
  std::string_view value;    // the option's value
  ArgumentError error = ArgumentError::None;
  std::string_view culprit;
};

Item Failed(ArgumentError error, std::string_view culprit) {
  Item item;
  item.kind = Item::Kind::Error;
  item.error = error;
  item.culprit = culprit;
  return item;
}

// "-" followed by something that is not a digit: an option. "-" alone and
// "-5" are numbers.
bool LooksLikeOption(std::string_view argument) {
  // The size is tested first so that argument[1] exists. "--" passes this test as well; NextItem
  // sorts it out.
  return argument.size() >= 2 && argument[0] == '-' && !IsDigit(static_cast<uint8_t>(argument[1]));
}

// Moves the cursor past what it returns: one argument, or two when an option finds its value in
// the next one. For -f hex ff the first call returns the option with the value hex and leaves next
// at 3, the second returns the NUMBER ff, the third End.
Item NextItem(int argc, const char* const* argv, NumberCursor& cursor) {
  while (cursor.next < argc) {
    const std::string_view argument = argv[cursor.next++];
    // This comes before the test for "--", so once the options have ended a second "--" is a
    // NUMBER like any other argument.
    if (cursor.options_ended || !LooksLikeOption(argument)) {
      Item item;
      item.kind = Item::Kind::Number;
      item.written = argument;
      return item;
    }
    if (argument == "--") {
      cursor.options_ended = true;
      continue;
    }

    Item item;
    item.kind = Item::Kind::Option;
    bool has_value = false;
    if (argument[1] == '-') {
      // "--from=hex" splits at 6 into "--from" and "hex". Without an '=' find gives npos, and
      // substr(0, npos) keeps the whole argument. In "--from=" the value is empty but counts as
      // given, so the next argument is not consumed.
      const std::size_t equals = argument.find('=');
      item.written = argument.substr(0, equals);
      item.option = FindLongOption(item.written.substr(2));
      if (equals != std::string_view::npos) {
        has_value = true;
        item.value = argument.substr(equals + 1);
      }
    } else {
      // A short option is two characters, and whatever follows is its value, an '=' included:
      // "-fhex" gives hex, "-f=h" gives =h.
      item.written = argument.substr(0, 2);
      item.option = FindShortOption(argument[1]);
      if (argument.size() > 2) {
        has_value = true;
        item.value = argument.substr(2);
      }
    }
    if (item.option == nullptr) {
      return Failed(ArgumentError::UnknownOption, argument);
    }
    // Settled before a value is fetched, so that a mode option does not swallow the argument after
    // it.
    if (item.option->kind == OptionKind::Mode) {
      if (has_value) {
        return Failed(ArgumentError::NeedlessValue, item.written);
      }
      return item;
    }
    if (!has_value) {
      if (cursor.next >= argc) {
        return Failed(ArgumentError::MissingValue, item.written);
      }
      // Taken unexamined, even when it looks like an option or is "--": in -f -t u the BASE is
      // "-t", which ReadCommandLine then rejects.
      item.value = argv[cursor.next++];
    }
    return item;
  }
  return {};
}

// --- Texts -----------------------------------------------------------------

constexpr std::string_view kVersionText = "zorvik " ZORVIK_VERSION "\n";

// In a raw string the backslashes of the printf examples reach the user as typed. The text starts
// right behind the parenthesis, as a line break there would print an empty first line. Options and
// bases are listed by hand, so a new row in kOptions or kBases needs an edit here too.
constexpr std::string_view kUsageText =
    R"(Usage: zorvik
       zorvik -f BASE -t BASE [NUMBER...]
       zorvik --keys
       zorvik --help | --version

Converts 32-bit integers between binary, octal, hexadecimal, signed decimal
and unsigned decimal.

Without arguments zorvik is a full-screen dialogue on a terminal of at least
80x24. Choose the base to convert from, then the base to convert to, with one
key each, in either case:
  B binary   O octal   H hexadecimal   D or S signed decimal
  U unsigned decimal   X leave
Then type numbers, one per line, of at most 32 characters:
  Enter      convert; on an empty entry, choose new bases
  Backspace  erase the last character
  Ctrl-X     erase everything typed
  X          erase what was typed and leave
  Ctrl-C     break off (exit status 255)
Keys may come from a pipe, the end of input acting as X. With standard output
not a terminal the final screen is written as text when the program ends:
  printf 'huff\n' | zorvik | cat

Options:
  -f, --from BASE  convert from BASE
  -t, --to BASE    convert to BASE
      --keys       show each key pressed as the dialogue reads it
      --keyboard=terminal
                   on the Linux console, read the keys through the console's
                   keymap, not its scan codes (--keyboard=console, the default)
      --help       show this help and exit
      --version    show the version and exit
      --           end the options: every argument after it is a NUMBER

With -f and -t, each NUMBER, or without one each line of standard input, is
converted and printed on a line of its own as the dialogue shows it, without
the suffix: binary with 32 digits, octal with 11, hexadecimal with 8, decimal
with as many as needed; a NUMBER written - stands for the lines of standard
input. Nothing touches the terminal.
  zorvik -f hex -t udec ff 7FFFFFFF      prints 255 and 2147483647
  zorvik -f s -t h -1                    prints FFFFFFFF
BASE is b, o, h, d or s, u, or bin, oct, hex, sdec, udec, or binary, octal,
hexadecimal, signed, unsigned. A number is read as the dialogue reads a typed
one: blanks in front are skipped, reading stops at the first character that
is not a digit of the base, and values wrap modulo 2^32. A line ends with LF
or CR LF. An empty line, or a number of more than 32 characters, is an error:
the lines before it are printed, and it is named on standard error.

With --keys each key pressed gets a line, the way to check what a terminal
sends: on the screen or, with standard output not a terminal, as plain text:
  $ printf '\033[15~x' | zorvik --keys
  1b 5b 31 35 7e   00/3F   F5h   F5
  78               78/2D   58h   x
the bytes received, the character/scan code pair, the key code the dialogue
reads and the key's name. Ctrl-C or the end of input ends it.

Exit status: 0 done, also after Ctrl-C in --keys; 1 the terminal cannot show
the dialogue, or standard input or output failed; 2 a wrong argument or
number; 255 after Ctrl-C in the dialogue.
)";

constexpr std::string_view kTryHelp = "; try 'zorvik --help'\n";

}  // namespace

// A problem within one option ends the walk at once. Whatever depends on the whole command line,
// such as a missing -t or a bad NUMBER, waits until the walk is over, because a later argument may
// still settle or overrule it.
CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  const OptionRow* mode_option = nullptr;  // --keys, once met
  std::string_view from_written;
  std::string_view to_written;
  std::string_view first_number;
  ArgumentError number_error = ArgumentError::None;
  std::string_view bad_number;

  NumberCursor cursor;
  for (Item item = NextItem(argc, argv, cursor); item.kind != Item::Kind::End;
       item = NextItem(argc, argv, cursor)) {
    if (item.kind == Item::Kind::Error) {
      line.error = item.error;
      line.culprit = item.culprit;
      return line;
    }
    if (item.kind == Item::Kind::Number) {
      if (line.number_count++ == 0) {
        first_number = item.written;
      }
      // Only noted here, since a --help or --keys further on still wins. bad_number follows the
      // good NUMBERs too, but stays put once number_error is set, and is read only in that case.
      if (number_error == ArgumentError::None) {
        if (item.written.empty()) {
          number_error = ArgumentError::EmptyNumber;
        } else if (item.written.size() > kMaxNumberLength) {
          number_error = ArgumentError::LongNumber;
        }
        bad_number = item.written;
      }
      continue;
    }
    if (item.option->kind == OptionKind::Mode) {
      if (item.option->mode != ProgramMode::Keys) {
        line.mode = item.option->mode;  // --help and --version answer at once
        return line;
      }
      // The walk goes on after --keys, so that a later --help, --version or faulty option can
      // overrule it.
      mode_option = item.option;
      continue;
    }
    if (item.option->kind == OptionKind::Keyboard) {
      // KIND must match exactly, letter case included, unlike a BASE, which FindBaseByWord takes
      // in either case. The last --keyboard counts.
      if (item.value == "console" || item.value == "terminal") {
        line.console_keyboard = item.value == "console";
        continue;
      }
      line.error = ArgumentError::UnknownKeyboard;
      line.culprit = item.value;
      return line;
    }
    const BaseRow* base = FindBaseByWord(item.value);
    if (base == nullptr) {
      line.error = ArgumentError::UnknownBase;
      line.culprit = item.value;
      return line;
    }
    if (item.option->kind == OptionKind::From) {
      line.from = base->code;
      // The spelling used, "-f" or "--from", is kept for the error message. It is at least two
      // characters long, so an empty from_written means below that the option was not given.
      from_written = item.written;
    } else {
      line.to = base->code;
      to_written = item.written;
    }
  }

  if (mode_option != nullptr) {
    line.mode = mode_option->mode;
    return line;
  }
  if (from_written.empty() && to_written.empty()) {
    // The count decides and not first_number, because the first NUMBER may itself be empty.
    if (line.number_count > 0) {
      line.error = ArgumentError::StrayArgument;
      line.culprit = first_number;
    }
    return line;
  }
  // A missing base is reported ahead of a bad NUMBER: -f h followed by an empty argument names
  // "-f", not the empty one.
  if (to_written.empty()) {
    line.error = ArgumentError::MissingTo;
    line.culprit = from_written;
  } else if (from_written.empty()) {
    line.error = ArgumentError::MissingFrom;
    line.culprit = to_written;
  } else if (number_error != ArgumentError::None) {
    line.error = number_error;
    line.culprit = bad_number;
  } else {
    line.mode = ProgramMode::Convert;
  }
  return line;
}

// Goes through NextItem so that option values are skipped just as in the first walk: in -f 1 2
// only 2 is a NUMBER. Whatever is not a NUMBER is passed over, errors too, hence the need for a
// command line already read without one. At the end number keeps its old content.
bool NextNumber(int argc, const char* const* argv, NumberCursor& cursor, std::string_view& number) {
  for (Item item = NextItem(argc, argv, cursor); item.kind != Item::Kind::End;
       item = NextItem(argc, argv, cursor)) {
    if (item.kind == Item::Kind::Number) {
      number = item.written;
      return true;
    }
  }
  return false;
}

std::string_view UsageText() { return kUsageText; }

std::string_view VersionText() { return kVersionText; }

void Message::Append(std::string_view text) {
  for (char c : text) {
    // A full buffer drops the rest of the text silently, and everything appended later, so a line
    // feed put last would be the first thing lost.
    if (length_ == chars_.size()) {
      return;
    }
    chars_[length_++] = c;
  }
}

// The limit counts bytes of text, not characters written, where an escaped byte takes four. With
// the default of 40 the result is at most 160 + 3 + 2 = 165 characters, so DescribeError's
// messages fit the 512 of the buffer.
void Message::AppendQuoted(std::string_view text, std::size_t max_bytes) {
  Append("'");
  for (std::size_t i = 0; i < text.size() && i < max_bytes; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (IsPrintable(byte)) {
      Append(text.substr(i, 1));
    } else {
      Append("\\x");
      // The temporary HexByte lives until the end of this statement, and Append has copied its
      // characters by then. AppendNumber relies on the same.
      Append(HexByte(byte).View());
    }
  }
  if (text.size() > max_bytes) {
    Append("...");
  }
  Append("'");
}

void Message::AppendNumber(uint64_t value) { Append(DecimalNumber(value).View()); }

void DescribeError(const CommandLine& line, Message& message) {
  message.Append("zorvik: ");
  switch (line.error) {
    case ArgumentError::None:
      // Leaves the bare prefix without a line feed, so callers check for an error first.
      return;
    case ArgumentError::UnknownOption:
      message.Append("unknown option ");
      message.AppendQuoted(line.culprit);
      break;
    case ArgumentError::NeedlessValue:
      message.Append("option ");
      message.AppendQuoted(line.culprit);
      message.Append(" takes no value");
      break;
    case ArgumentError::MissingValue:
      message.Append("option ");
      message.AppendQuoted(line.culprit);
      // --keyboard has no short form, so one comparison tells it from the spellings of -f and -t.
      message.Append(line.culprit == "--keyboard" ? " needs a KIND" : " needs a BASE");
      break;
    case ArgumentError::UnknownKeyboard:
      message.Append("unknown keyboard ");
      message.AppendQuoted(line.culprit);
      message.Append(" (console or terminal)");
      break;
    case ArgumentError::UnknownBase:
      message.Append("unknown base ");
      message.AppendQuoted(line.culprit);
      // The short word and the keys of every base, from the base table.
      message.Append(" (");
      for (const BaseRow& base : kBases) {
        message.Append(base.words[0]);
        message.Append(", ");
      }
      message.Append("or a key:");
      for (const BaseRow& base : kBases) {
        for (uint8_t i = 0; i < base.keys.length; ++i) {
          // The table's keys are upper-case letters and are shown in lower case: 'D' - 'A' + 'a'
          // is 'd'. The array has no terminating zero, so its size is passed along.
          const std::array<char, 2> key = {' ', static_cast<char>(base.keys.chars[i] - 'A' + 'a')};
          message.Append({key.data(), key.size()});
        }
      }
      message.Append(")");
      break;
    case ArgumentError::StrayArgument:
      message.Append("unexpected argument ");
      message.AppendQuoted(line.culprit);
      message.Append(" (numbers to convert need -f BASE and -t BASE)");
      break;
    case ArgumentError::MissingFrom:
      message.AppendQuoted(line.culprit);
      message.Append(" needs -f BASE as well, the base to convert from");
      break;
    case ArgumentError::MissingTo:
      message.AppendQuoted(line.culprit);
      message.Append(" needs -t BASE as well, the base to convert to");
      break;
    case ArgumentError::EmptyNumber:
      message.Append("an empty argument is no number");
      break;
    case ArgumentError::LongNumber:
      message.Append("number longer than 32 characters: ");
      // Cut at the longest NUMBER allowed. A culprit of this error is longer than that, so "..."
      // follows every time.
      message.AppendQuoted(line.culprit, kMaxNumberLength);
      break;
  }
  message.Append(kTryHelp);
}

}  // namespace zorvik
