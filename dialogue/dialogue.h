// The conversion dialogue: the program's main block.
//
// Screen layout (1-based): row 1 the title from column 4; rows 2 and 23 rules
// of 80 "="; rows 3 to 22 the history, one line per base choice or number,
// left field from column 7, right field from column 47; row 24 the prompt
// line; row 25 is never written.
//
// The loop: choose the two bases (one key each: B O H D/S U, X leaves), then
// numbers one per history line until an Enter on an empty entry goes back to
// the bases. Each number is shown with its from-base suffix and, at column
// 47, its value in the to-base with that base's suffix.
#ifndef ZORVIK_DIALOGUE_DIALOGUE_H_
#define ZORVIK_DIALOGUE_DIALOGUE_H_

#include <cstdint>

#include "keyboard/keyboard.h"
#include "shortstr/counted_string.h"

namespace zorvik {

using BaseCode = int16_t;

inline constexpr BaseCode kBinary = 2;
inline constexpr BaseCode kOctal = 8;
inline constexpr BaseCode kHexadecimal = 16;
inline constexpr BaseCode kUnsignedDecimal = 10;
inline constexpr BaseCode kSignedDecimal = -10;

// The most characters a typed number holds.
inline constexpr uint8_t kMaxNumberLength = 32;

enum DialogueState : uint8_t { StateConvert = 0, StateChooseBases = 1, StateExit = 2 };

// The program-wide variables, owned by the main block for the whole run.
extern BaseCode FromBase;
extern BaseCode ToBase;
extern int16_t CurrentRow;
extern DialogueState CurrentState;
extern CountedString NumberText;

// --- Screen routines shared by the dialogue ---------------------------------

// GotoColumnRow(column, row) with the low 8 bits of each: row first here.
void CursorAt(int16_t row, int16_t column);

// Writes the character count times at the cursor, one write each; a count of
// 0 or less writes nothing.
void RepeatChar(int16_t count, uint8_t character);

// Clears the screen and draws the title and the two rules.
void DrawFrame();

// Replaces the prompt line (row 24): the text, one blank, the rest cleared.
// The cursor stays just after the blank.
void ShowPrompt(CountedString text);

// Moves CurrentRow to the next history line; on row 22 it stays there and the
// history area scrolls up one line instead (delete row 3, insert row 22).
void AdvanceRow();

// --- Base selection -----------------------------------------------------------

// Reads keys with ReadKeyUpper until one is in keys; stores it in key and
// returns it. Keys outside the set are dropped without echo.
KeyCode ReadKeyFrom(KeyCode& key, CountedString keys);

// Shows question and the key legend, reads one of "BOHDSUX" and returns its
// BaseCode; X sets state to StateExit instead (the result then means nothing).
BaseCode AskBase(CountedString question, DialogueState& state);

// Writes the 12-character name of the base at the cursor; any other code
// writes nothing.
void WriteBaseName(BaseCode code);

// Opens a history line and asks for the from-base and the to-base, writing
// each name on the line; X at either question sets state to StateExit.
void SelectBases(DialogueState& state);

// --- Number entry -------------------------------------------------------------

// Shows the number prompt, opens a history line and reads up to 32 printable
// characters at column 7 with echo, Backspace / keypad Delete and Ctrl-X.
// Leaves state StateConvert (Enter after typing), StateChooseBases (Enter on
// an empty entry) or StateExit (X).
void EnterNumber(CountedString& text, DialogueState& state);

// --- Conversion display -------------------------------------------------------

// Writes the base's two-character suffix (" B", " Q", " H", " U", " D") at the
// cursor; any other code writes nothing.
void WriteBaseSuffix(BaseCode code);

// Replaces text by the rendering of its value: read in from (signed decimal
// by ParseSignedDecimal, any other code by ParseInBase with the code as the
// base), shown in to as the conversion line shows it (binary, octal and
// hexadecimal with 32, 11 and 8 digits, decimal with as many as needed). A
// to code that is none of the five bases leaves the text as it was.
void ConvertInPlace(CountedString& text, BaseCode from, BaseCode to);

// --- The main block -------------------------------------------------------------

// Start-up (variables zeroed, InitKeyboard, InitConsole, DrawFrame), the loop,
// and the exit sequence. Returns the exit code, 0. A Ctrl-Break ends the
// program from inside the console instead, with 255.
int RunProgram();

}  // namespace zorvik

#endif  // ZORVIK_DIALOGUE_DIALOGUE_H_
