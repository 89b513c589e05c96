/*
 * Answers the command lines that need no screen, above all by converting numbers from arguments or
 * from lines of input. Arguments go straight to ConvertInPlace; input goes byte by byte through a
 * LineReader, whose finished line TakeLine converts inside the reader's own text. Both paths add
 * their results to the one Output of the run, so the order of the arguments is kept where "-"
 * mixes the two. Output holds results back until Flush, which therefore has to come before a bad
 * line's message, before the next read and before a successful return.
 */
#include "dialogue/one_shot.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dialogue/dialogue.h"
#include "shortstr/shortstr.h"

namespace zorvik {
namespace {

constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kCarriageReturn = '\r';

// The CR goes before the length is checked, so 32 characters with CR LF are 33 bytes here and
// still a number. Only one CR is removed: 32 characters and two CRs remain too long.
LineResult Classify(LineReader& reader) {
  reader.ended = true;
  // After an overflow the last byte kept is not the last byte of the line, so a CR there would
  // mean nothing.
  if (!reader.overflow && reader.text.length > 0 &&
      reader.text.chars[reader.text.length - 1] == kCarriageReturn) {
    DeleteChars(reader.text, reader.text.length, 1);
  }
  if (reader.overflow || reader.text.length > kMaxNumberLength) {
    return LineResult::TooLong;
  }
  return reader.text.length == 0 ? LineResult::Empty : LineResult::Number;
}

// The results, gathered and written once per read of input.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}

  // Adds one result and its line feed; false when an earlier write failed.
  bool AddLine(const CountedString& text) {
    // Room is made for the longest possible string and its line feed, 255 + 1 bytes, whatever text
    // holds. The copying below relies on this and checks no bounds.
    if (length_ + kMaxStringLength + 1 > buffer_.size() && !Flush()) {
      return false;
    }
    for (uint8_t i = 0; i < text.length; ++i) {
      buffer_[length_++] = static_cast<char>(text.chars[i]);
    }
    buffer_[length_++] = '\n';
    return true;
  }

  bool Flush() {
    // WriteResult::Closed counts as a failure here too. The buffer is emptied either way, so bytes
    // that failed are not tried again.
    const bool written = WriteAll(fd_, {buffer_.data(), length_}) == WriteResult::Written;
    length_ = 0;
    return written;
  }

 private:
  int fd_;
  std::array<char, 4096> buffer_{};
  std::size_t length_ = 0;
};

// Converts the line the reader holds, or reports why it cannot be; 0 when
// the run goes on.
int TakeLine(LineResult result, LineReader& reader, const CommandLine& line, Output& output,
             int error) {
  if (result == LineResult::Number) {
    // The original text is overwritten, which is fine because PushByte empties it for the next
    // line.
    ConvertInPlace(reader.text, line.from, line.to);
    return output.AddLine(reader.text) ? 0 : ReportWriteFailure(error);
  }
  // The good lines before the bad one go out first. If that fails, the write failure is reported
  // instead of the bad line.
  if (!output.Flush()) {
    return ReportWriteFailure(error);
  }
  Message message;
  message.Append("zorvik: line ");
  message.AppendNumber(reader.line);
  message.Append(result == LineResult::Empty ? ": empty line, no number to convert\n"
                                             : ": number longer than 32 characters\n");
  WriteAll(error, message.View());
  return kExitUsage;
}

int ConvertInput(const CommandLine& line, int input, Output& output, int error) {
  // The reader outlives each read, so a line may be spread over several of them. Line numbers
  // start at 1 for each call.
  LineReader reader;
  std::array<uint8_t, 4096> bytes{};
  for (;;) {
    const ssize_t count = read(input, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      // The write in Flush can change errno, so the reason for the failed read is kept first. Only
      // results of NUMBERs ahead of a "-" can still be waiting here; earlier reads have flushed
      // theirs.
      const int saved_errno = errno;
      output.Flush();
      return ReportFailure(error, "cannot read standard input", saved_errno);
    }
    if (count == 0) {
      const LineResult last = EndOfInput(reader);
      if (last != LineResult::Pending) {
        if (const int status = TakeLine(last, reader, line, output, error); status != 0) {
          return status;
        }
      }
      return output.Flush() ? 0 : ReportWriteFailure(error);
    }
    for (ssize_t i = 0; i < count; ++i) {
      const LineResult result = PushByte(reader, bytes[static_cast<std::size_t>(i)]);
      if (result != LineResult::Pending) {
        if (const int status = TakeLine(result, reader, line, output, error); status != 0) {
          return status;
        }
      }
    }
    // What this read answered is out before the next read waits.
    if (!output.Flush()) {
      return ReportWriteFailure(error);
    }
  }
}

}  // namespace

LineResult PushByte(LineReader& reader, uint8_t byte) {
  if (reader.ended || reader.line == 0) {
    SetEmpty(reader.text);
    reader.overflow = false;
    reader.ended = false;
    ++reader.line;
  }
  if (byte == kLineFeed) {
    return Classify(reader);
  }
  if (reader.text.length == kMaxStringLength) {
    reader.overflow = true;
  } else {
    AppendChar(reader.text, byte);
  }
  return LineResult::Pending;
}

LineResult EndOfInput(LineReader& reader) {
  // Classify sets ended, so input that ends with LF has no extra line and a second call finds
  // nothing.
  if (reader.ended || reader.line == 0) {
    return LineResult::Pending;
  }
  return Classify(reader);
}

int RunConversions(const CommandLine& line, int argc, const char* const* argv, int input,
                   int output, int error) {
  Output results(output);
  if (line.number_count == 0) {
    return ConvertInput(line, input, results, error);
  }
  NumberCursor cursor;
  std::string_view number;
  while (NextNumber(argc, argv, cursor, number)) {
    if (number == "-") {
      if (const int status = ConvertInput(line, input, results, error); status != 0) {
        return status;
      }
      continue;
    }
    CountedString text = FromView(number);
    ConvertInPlace(text, line.from, line.to);
    if (!results.AddLine(text)) {
      return ReportWriteFailure(error);
    }
  }
  // Output has no destructor that flushes, so results still in the buffer would be lost without
  // this.
  return results.Flush() ? 0 : ReportWriteFailure(error);
}

bool AnsweredWithoutScreen(const CommandLine& line) {
  return line.error != ArgumentError::None ||
         (line.mode != ProgramMode::Dialogue && line.mode != ProgramMode::Keys);
}

int AnswerCommandLine(const CommandLine& line, int argc, const char* const* argv, int input,
                      int output, int error) {
  if (line.error != ArgumentError::None) {
    Message message;
    DescribeError(line, message);
    WriteAll(error, message.View());
    return kExitUsage;
  }
  switch (line.mode) {
    case ProgramMode::Help:
      return WriteAll(output, UsageText()) == WriteResult::Written ? 0 : ReportWriteFailure(error);
    case ProgramMode::Version:
      return WriteAll(output, VersionText()) == WriteResult::Written ? 0
                                                                     : ReportWriteFailure(error);
    case ProgramMode::Convert:
      return RunConversions(line, argc, argv, input, output, error);
    case ProgramMode::Dialogue:
    case ProgramMode::Keys:
      // This 0 looks like success, so a caller asks AnsweredWithoutScreen first to tell the two
      // apart.
      break;
  }
  return 0;
}

}  // namespace zorvik
