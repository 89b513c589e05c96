// The VT control sequences and control characters the display sends.
//
// Every control sequence is built by one formatter into a small fixed
// buffer, so what a sequence costs is the length of the very bytes that
// would be sent: the display measures a choice with the code that sends it
// and never counts bytes on its own.
//
// A control sequence is ESC [, a private marker where it has one, its
// parameters in decimal separated by ';', and its final byte. Trailing
// parameters equal to the value a terminal assumes for a missing one are
// left out: one row up is ESC [ A, the home cell ESC [ H, column 1 of row 5
// ESC [ 5 H, but column 5 of row 1 ESC [ 1 ; 5 H.
#ifndef ZORVIK_CONSOLE_CONTROL_SEQUENCE_H_
#define ZORVIK_CONSOLE_CONTROL_SEQUENCE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace zorvik::vt {

inline constexpr std::string_view kBackspace = "\b";
inline constexpr std::string_view kLineFeed = "\n";
inline constexpr std::string_view kCarriageReturn = "\r";

class ControlSequence {
 public:
  // For a sequence whose parameters all have to be sent.
  static constexpr int kNoneImplied = -1;

  // ESC [, `marker` unless it is 0, `parameters` (at most two; any more are
  // not sent), `final_byte`. Trailing parameters equal to `implied` are left
  // out.
  ControlSequence(char marker, std::initializer_list<uint16_t> parameters, int implied,
                  char final_byte);

  std::string_view bytes() const { return {bytes_.data(), length_}; }
  std::size_t size() const { return length_; }

 private:
  // ESC [ ? 65535 ; 65535 and the final byte.
  std::array<char, 15> bytes_{};
  uint8_t length_ = 0;
};

// Cursor moves, stopped by the margins (CUU, CUD, CUF, CUB); `count` at
// least 1.
ControlSequence CursorUp(uint16_t count);
ControlSequence CursorDown(uint16_t count);
ControlSequence CursorForward(uint16_t count);
ControlSequence CursorBack(uint16_t count);

// The cursor to a cell, 1-based (CUP).
ControlSequence CursorPosition(uint16_t row, uint16_t column);

// Blanks from the cursor to the end of its line (EL), or to the end of the
// screen (ED); the whole screen (ED 2). The cursor stays.
ControlSequence EraseToLineEnd();
ControlSequence EraseToScreenEnd();
ControlSequence EraseScreen();

// `count` lines inserted or deleted at the cursor's row, inside the
// scrolling region (IL, DL).
ControlSequence InsertLines(uint16_t count);
ControlSequence DeleteLines(uint16_t count);

// The scrolling region: rows `top` to `bottom`, or the whole screen (DECSTBM).
// Both home the cursor.
ControlSequence SetScrollRegion(uint16_t top, uint16_t bottom);
ControlSequence ResetScrollRegion();

// An ANSI mode reset (RM); a DEC private mode set or reset (DECSET, DECRST).
ControlSequence ResetMode(uint16_t mode);
ControlSequence SetPrivateMode(uint16_t mode);
ControlSequence ResetPrivateMode(uint16_t mode);

// The kitty keyboard protocol: the query of its flags (answered CSI ? flags
// u by a terminal that speaks it), flags pushed onto the terminal's stack,
// and the last push taken back.
ControlSequence KeyProtocolQuery();
ControlSequence PushKeyProtocol(uint16_t flags);
ControlSequence PopKeyProtocol();

// The primary device attributes request: every terminal in use answers it
// (CSI ? ... c), so it marks the end of the answers to the queries before it.
ControlSequence DeviceAttributesQuery();

}  // namespace zorvik::vt

#endif  // ZORVIK_CONSOLE_CONTROL_SEQUENCE_H_
