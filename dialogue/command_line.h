// The command line: what the program is asked to do, read from its
// arguments with no input or output of its own, and the texts it answers
// with (usage, version, one-line error messages).
//
//   zorvik                              the dialogue
//   zorvik --help                       usage on standard output
//   zorvik --version                    "zorvik 1.1"
//   zorvik --keys                       the key inspector (dialogue/key_inspector.h)
//   zorvik [--keys] --keyboard=KIND     on the Linux console, the keys read as its
//                                       scan codes (console) or its keymap (terminal)
//   zorvik -f BASE -t BASE [NUMBER...]  one-shot conversions
//
// -f and -t are also written --from and --to, and take their BASE as the
// next argument or attached: -fhex, --from=hex; --keyboard takes its KIND
// either way too, and means nothing to the other modes. A BASE is a key of the base
// questions (b, o, h, d, s, u) or a name of the base (bin, binary, oct,
// octal, hex, hexadecimal, sdec, signed, udec, unsigned), in either case.
//
// How the arguments are read:
// - Options may stand anywhere; "--" ends them, and every argument after it
//   is a NUMBER. "-" alone (standard input's lines, see one_shot.h) and a "-"
//   followed by a digit are NUMBERs too, so that "-1" needs no "--". A later
//   -f or -t replaces an earlier one.
// - The arguments are read from left to right, and the first of these met
//   decides, leaving the rest unlooked at: --help, --version, or an unknown
//   option, an option without its BASE or KIND, a value given to an option
//   that takes none, or an unknown BASE or KIND (that error).
// - Otherwise --keys wins over the rest.
// - Otherwise: NUMBERs without -f and -t are stray arguments (the first one
//   is named); -f without -t, or -t without -f, is an error; each NUMBER
//   must hold 1 to 32 characters (the first one that does not is named).
//   Without any of these the dialogue runs, "zorvik --" included.
// Every error means exit status 2.
//
// A mode is one row of the option table in command_line.cpp and one value
// of ProgramMode.
#ifndef ZORVIK_DIALOGUE_COMMAND_LINE_H_
#define ZORVIK_DIALOGUE_COMMAND_LINE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dialogue/dialogue.h"

namespace zorvik {

enum class ProgramMode : uint8_t {
  Dialogue,
  Convert,  // one-shot conversions from -f to -t
  Help,
  Version,
  Keys,  // the key inspector
};

enum class ArgumentError : uint8_t {
  None,
  UnknownOption,    // culprit: the argument
  NeedlessValue,    // culprit: the option, without its "=value"
  MissingValue,     // culprit: the option as written
  UnknownBase,      // culprit: the BASE
  StrayArgument,    // culprit: the first NUMBER
  MissingFrom,      // culprit: the -t option as written
  MissingTo,        // culprit: the -f option as written
  EmptyNumber,      // culprit: the empty NUMBER
  LongNumber,       // culprit: the NUMBER
  UnknownKeyboard,  // culprit: the KIND
};

struct CommandLine {
  ProgramMode mode = ProgramMode::Dialogue;
  ArgumentError error = ArgumentError::None;
  std::string_view culprit;  // points into argv
  BaseCode from = 0;         // set for Convert
  BaseCode to = 0;
  int number_count = 0;  // NUMBER arguments, for Convert
  // The Linux console's keys read as its scan codes (--keyboard=console,
  // the default) or through its keymap (--keyboard=terminal).
  bool console_keyboard = true;
};

// Reads argv[1] to argv[argc - 1]. With an error, mode is meaningless.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// Where the walk through the NUMBER arguments stands.
struct NumberCursor {
  int next = 1;
  bool options_ended = false;
};

// The next NUMBER argument of a command line that ReadCommandLine read
// without an error, in their order; false once there is none left.
bool NextNumber(int argc, const char* const* argv, NumberCursor& cursor, std::string_view& number);

// Standard output's texts, each ending in a line feed.
std::string_view UsageText();
std::string_view VersionText();

// One line of text built without the heap; what would not fit is dropped.
class Message {
 public:
  void Append(std::string_view text);
  // The text between single quotes, as a user can read it on a terminal:
  // bytes outside 20h to 7Eh as \xHH, and no more than max_bytes of it,
  // followed by "..." when cut.
  void AppendQuoted(std::string_view text, std::size_t max_bytes = 40);
  void AppendNumber(uint64_t value);
  std::string_view View() const { return {chars_.data(), length_}; }

 private:
  std::array<char, 512> chars_{};
  std::size_t length_ = 0;
};

// The line standard error gets for the command line's error, with its line
// feed: "zorvik: ...; try 'zorvik --help'".
void DescribeError(const CommandLine& line, Message& message);

}  // namespace zorvik

#endif  // ZORVIK_DIALOGUE_COMMAND_LINE_H_
