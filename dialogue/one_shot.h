// One-shot conversions for scripts: zorvik -f BASE -t BASE [NUMBER...].
//
// Each NUMBER argument, or without one each line of standard input, is read
// as the dialogue reads a typed number and printed alone on a line as the
// conversion line shows it from column 47, without the suffix: ConvertInPlace
// does the work, so both always agree.
//
// A NUMBER written "-" stands for the lines of standard input, read there
// to its end, as most Unix tools take it: zorvik -f h -t u 1 - 2 converts 1,
// each line of input, then 2. A second "-" finds the input ended.
//
// Lines of input: a line ends with LF, and a CR just before the LF belongs to
// the line's end; a last line without LF counts as a line; an input that
// ends with LF has no further, empty line. A line must hold 1 to 32
// characters (any bytes; blanks count): an empty line or a longer one ends
// the run at once. The lines before it are already printed; standard error
// gets "zorvik: line N: ..." and the exit status is 2. An empty line is an
// error rather than skipped or read as 0, so that output line N is always
// the conversion of input line N.
//
// The terminal is never touched: no settings changed, no escape sequence
// written, whatever standard input and output are. Output is written after
// each read of input, so on a terminal each typed line is answered at once.
// No heap; nothing is kept per number.
#ifndef ZORVIK_DIALOGUE_ONE_SHOT_H_
#define ZORVIK_DIALOGUE_ONE_SHOT_H_

#include <cstdint>
#include <string_view>

#include "dialogue/command_line.h"
#include "dialogue/platform.h"
#include "shortstr/counted_string.h"

namespace zorvik {

// --- Lines of input, pure ---------------------------------------------------

enum class LineResult : uint8_t {
  Pending,  // no line ended yet
  Number,   // a line of 1 to 32 characters ended: it is in LineReader::text
  Empty,    // an empty line ended
  TooLong,  // a line of more than 32 characters ended
};

// Gathers the bytes of one line at a time. Only the first 255 bytes of a
// line are kept: a longer one is too long anyway.
struct LineReader {
  CountedString text;     // the current line, without its end
  bool overflow = false;  // the line has more than 255 bytes
  bool ended = false;     // the line is complete; the next byte starts a new one
  uint64_t line = 0;      // the number of the current line, from 1
};

// Takes the next byte of input. Returns kPending, or at a LF what the line it
// ends holds (line says which one it was).
LineResult PushByte(LineReader& reader, uint8_t byte);

// At the end of input: what the last line, one without LF, holds; kPending
// when there is none.
LineResult EndOfInput(LineReader& reader);

// --- The run ------------------------------------------------------------------

// Converts the NUMBERs of a command line that ReadCommandLine read as
// ProgramMode::Convert, or without NUMBERs the lines read from input, and
// writes the results to output and any message to error. Returns the exit
// status: 0, kExitUsage for a bad line, kExitFailure when reading or
// writing failed.
int RunConversions(const CommandLine& line, int argc, const char* const* argv, int input,
                   int output, int error);

// Whether the command line is answered without a screen: an error, the
// usage, the version or conversions (everything but the dialogue and the
// key inspector).
bool AnsweredWithoutScreen(const CommandLine& line);

// Answers such a command line, the same on every platform: an error's
// message to error (exit status kExitUsage), the usage or the version to
// output (0, or kExitFailure with the failure reported when the write
// fails), or the conversions (RunConversions). Returns 0 for a line that
// asks for the dialogue or the inspector, without doing anything.
int AnswerCommandLine(const CommandLine& line, int argc, const char* const* argv, int input,
                      int output, int error);

}  // namespace zorvik

#endif  // ZORVIK_DIALOGUE_ONE_SHOT_H_
