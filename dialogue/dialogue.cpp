// The conversion dialogue: start-up, the frame, base selection, number entry,
// the conversion display and the exit sequence.
#include "dialogue/dialogue.h"

#include "charclass/charclass.h"
#include "console/console.h"
#include "dialogue/bases.h"
#include "radix/radix.h"
#include "shortstr/shortstr.h"

namespace zorvik {

BaseCode FromBase = 0;
BaseCode ToBase = 0;
int16_t CurrentRow = 0;
DialogueState CurrentState = StateConvert;
CountedString NumberText;

namespace {

// Screen layout.
constexpr int16_t kTitleRow = 1;
constexpr int16_t kTitleColumn = 4;
constexpr int16_t kUpperRuleRow = 2;
constexpr int16_t kFirstHistoryRow = 3;
constexpr int16_t kLastHistoryRow = 22;
constexpr int16_t kLowerRuleRow = 23;
constexpr int16_t kPromptRow = 24;
constexpr int16_t kLeftFieldColumn = 7;
constexpr int16_t kRightFieldColumn = 47;
constexpr int16_t kRuleLength = 80;
constexpr uint8_t kRuleChar = '=';

constexpr CountedString kTitle = Literal("ZORVIK v1.1 (32 bit integer)");

// Base selection: the keys of the five bases in the order of their rows,
// then X.
constexpr KeyCode kExitKey = 'X';
constexpr CountedString kBaseKeys = [] {
  CountedString keys;
  for (const BaseRow& base : kBases) {
    for (uint8_t i = 0; i < base.keys.length; ++i) {
      keys.chars[keys.length++] = base.keys.chars[i];
    }
  }
  keys.chars[keys.length++] = kExitKey;
  return keys;
}();
constexpr CountedString kKeyLegend =
    Literal(" <B>=bin <O>=oct <H>=hex <D>=<S>=dec <U>=uns <X>=exit");
constexpr CountedString kFromQuestion = Literal("From:");
constexpr CountedString kToQuestion = Literal("To  :");

// Number entry.
constexpr CountedString kNumberPrompt =
    Literal("Enter a number  or  <CR>=new base numbers  or  <X>=exit");
constexpr CountedString kEraseSequence = Literal("\b \b");
constexpr int8_t kMaxTyped = kMaxNumberLength;

constexpr KeyCode kBackspaceKey = 8;
constexpr KeyCode kDeleteKey = 255;  // the keypad Delete, translated by the reader
constexpr KeyCode kEnterKey = 13;
constexpr KeyCode kClearKey = 24;  // Ctrl-X

// The number being typed and how many characters it holds. The count always
// equals the text's length.
struct NumberEntry {
  CountedString& text;
  int8_t TypedCount;
};

void AddChar(NumberEntry& entry, KeyCode key) {
  WriteText(key);
  AppendChar(entry.text, key);
  ++entry.TypedCount;
}

// Blanks the last echoed character and steps back onto its column.
void RemoveLastChar(NumberEntry& entry) {
  WriteText(kEraseSequence);
  DeleteChars(entry.text, StrLength(entry.text), 1);
  --entry.TypedCount;
}

// Erases from the end, so the characters disappear one by one.
void ClearEntry(NumberEntry& entry) {
  while (entry.TypedCount > 0) {
    RemoveLastChar(entry);
  }
}

}  // namespace

void CursorAt(int16_t row, int16_t column) {
  GotoColumnRow(static_cast<uint8_t>(column & 0xFF), static_cast<uint8_t>(row & 0xFF));
}

void RepeatChar(int16_t count, uint8_t character) {
  for (int16_t i = 0; i < count; ++i) {
    WriteText(character);
  }
}

void DrawFrame() {
  ClearScreen();
  CursorAt(kTitleRow, kTitleColumn);
  WriteText(kTitle);
  CursorAt(kUpperRuleRow, 1);
  RepeatChar(kRuleLength, kRuleChar);
  CursorAt(kLowerRuleRow, 1);
  RepeatChar(kRuleLength, kRuleChar);
}

void ShowPrompt(CountedString text) {
  CursorAt(kPromptRow, 1);
  WriteText(text);
  WriteText(' ');
  ClearToLineEnd();
}

void AdvanceRow() {
  if (CurrentRow < kLastHistoryRow) {
    ++CurrentRow;
    return;
  }
  // The history is full: drop its first line and open a blank one at the
  // bottom. Between the two steps the lower rule and the prompt line stand one
  // row higher; the insert puts them back.
  CursorAt(kFirstHistoryRow, 1);
  DeleteLine();
  CursorAt(kLastHistoryRow, 1);
  InsertLine();
}

KeyCode ReadKeyFrom(KeyCode& key, CountedString keys) {
  do {
    key = ReadKeyUpper();
  } while (CharPosition(keys, key) == 0);
  return key;
}

BaseCode AskBase(CountedString question, DialogueState& state) {
  CountedString prompt = question;
  Concatenate(prompt, kKeyLegend);
  ShowPrompt(prompt);
  KeyCode key = 0;
  if (const BaseRow* base = FindBaseByKey(ReadKeyFrom(key, kBaseKeys))) {
    return base->code;
  }
  state = StateExit;  // X, the only other key in the set
  return 0;
}

void WriteBaseName(BaseCode code) {
  if (const BaseRow* base = FindBase(code)) {
    WriteText(base->name);
  }
}

void SelectBases(DialogueState& state) {
  AdvanceRow();
  FromBase = AskBase(kFromQuestion, state);
  if (state == StateExit) {
    return;
  }
  CursorAt(CurrentRow, kLeftFieldColumn);
  WriteBaseName(FromBase);
  ToBase = AskBase(kToQuestion, state);
  if (state != StateExit) {
    CursorAt(CurrentRow, kRightFieldColumn);
    WriteBaseName(ToBase);
  }
}

void EnterNumber(CountedString& text, DialogueState& state) {
  ShowPrompt(kNumberPrompt);
  AdvanceRow();
  CursorAt(CurrentRow, kLeftFieldColumn);
  ClearToLineEnd();
  NumberEntry entry{text, 0};
  SetEmpty(text);
  state = StateConvert;
  KeyCode key = 0;
  do {
    key = ReadKeyUpper();
    if (key == kBackspaceKey || key == kDeleteKey) {
      if (entry.TypedCount > 0) {
        RemoveLastChar(entry);
      }
    } else if (key == kEnterKey) {
      if (entry.TypedCount == 0) {
        state = StateChooseBases;
      }
    } else if (key == kClearKey) {
      ClearEntry(entry);
    } else if (key == kExitKey) {
      ClearEntry(entry);
      state = StateExit;
    } else if (IsPrintable(key) && entry.TypedCount < kMaxTyped) {
      AddChar(entry, key);
    }
  } while (key != kEnterKey && state != StateExit);
}

void WriteBaseSuffix(BaseCode code) {
  if (const BaseRow* base = FindBase(code)) {
    WriteText(base->suffix);
  }
}

void ConvertInPlace(CountedString& text, BaseCode from, BaseCode to) {
  // Signed decimal has a parser of its own; every other code is the radix
  // itself. Either result is the same 32 bits from here on.
  const int32_t value = from == kSignedDecimal ? ParseSignedDecimal(text) : ParseInBase(text, from);
  const BaseRow* base = FindBase(to);
  if (base == nullptr) {
    return;
  }
  switch (base->formatter) {
    case Formatter::FixedWidth:
      FormatFixedWidth(value, text, base->radix, base->width);
      break;
    case Formatter::Unsigned:
      FormatUnsigned(value, text, base->radix);
      break;
    case Formatter::Signed:
      FormatSigned(value, text);
      break;
  }
}

int RunProgram() {
  FromBase = 0;
  ToBase = 0;
  CurrentRow = 0;
  CurrentState = StateConvert;
  SetEmpty(NumberText);

  InitKeyboard();  // before the console is touched
  InitConsole();
  DrawFrame();
  CurrentRow = kUpperRuleRow;
  CurrentState = StateChooseBases;

  while (CurrentState != StateExit) {
    if (CurrentState == StateChooseBases) {
      SelectBases(CurrentState);
    } else if (CurrentState == StateConvert) {
      // The cursor stands just after the typed number.
      WriteBaseSuffix(FromBase);
      ConvertInPlace(NumberText, FromBase, ToBase);
      CursorAt(CurrentRow, kRightFieldColumn);
      WriteText(NumberText);
      WriteBaseSuffix(ToBase);
    }
    if (CurrentState != StateExit) {
      EnterNumber(NumberText, CurrentState);
    }
  }

  // Leave the title, the upper rule and the history on screen.
  ShowPrompt(CountedString{});
  CursorAt(kLowerRuleRow, 1);
  ClearToLineEnd();
  return 0;
}

}  // namespace zorvik
