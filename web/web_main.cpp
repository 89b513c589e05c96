// The program in a web page, compiled to WebAssembly: the dialogue, or the
// key inspector, over keys from the page and the console's screen drawn by
// the page. This file is the platform layer the terminal layer is on a
// terminal: a key source, the console's mirror and host, and the few entry
// points the page calls. The page's side is web/site/page.js, reached
// through Module.zorvikPage:
//   nextKey()        a promise of the next key the page queued: a keystroke
//                    pair (character | scan code << 8) or kBreakKey, with the
//                    label the inspector shows for it;
//   showScreen(text, column, row, moves)   the 25 rows of 80 glyphs joined
//                    by "\n", the cursor, and the lines inserted (row r) and
//                    deleted (-r) since the last screen, in order, so that
//                    the page can follow rows as they scroll;
//   discardKeys()    the break drops the keys typed ahead;
//   ended(status)    the program's end, with its exit status.
//
// The waits are the dialogue's own blocking reads: Asyncify unwinds the
// program at nextKey and winds it back when the promise resolves, so the
// dialogue's code runs as it does on a terminal. The screen is drawn each
// time the program waits for a key and when it ends: between two waits the
// page could not draw anyway.
//
// A run ends in ConsoleHost::End, which must not return: it tells the page,
// then waits for a key that never comes. The page starts each run in a new
// instance of the module, so nothing of an ended run is left to reset.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/glyphs.h"
#include "console/mirror.h"
#include "dialogue/dialogue.h"
#include "dialogue/key_inspector.h"
#include "keyboard/keyboard.h"
#include "shortstr/shortstr.h"
#include "web/browser_keys.h"

namespace {

// What nextKey and zorvik_translate give besides pairs.
constexpr int kNoKey = -1;
constexpr int kBreakKey = -2;
constexpr int kTakenKey = -3;  // the program's key, delivering nothing yet

constexpr std::size_t kLabelCapacity = 64;

// clang-format off
EM_ASYNC_JS(int, PageNextKey, (char* label, int capacity), {
  const next = await Module.zorvikPage.nextKey();
  stringToUTF8(next.label, label, capacity);
  return next.value;
});

EM_JS(void, PageShowScreen, (const uint8_t* cells, int columns, int rows, int column, int row,
                             const int8_t* moves, int move_count), {
  const glyphs = Module.zorvikPage.glyphs;
  const lines = [];
  for (let r = 0; r < rows; ++r) {
    let line = "";
    for (let c = 0; c < columns; ++c) {
      line += glyphs[HEAPU8[cells + r * columns + c]];
    }
    lines.push(line);
  }
  const moved = Array.from(HEAP8.subarray(moves, moves + move_count));
  Module.zorvikPage.showScreen(lines.join("\n"), column, row, moved);
});

EM_JS(void, PageDiscardKeys, (), { Module.zorvikPage.discardKeys(); });

EM_JS(void, PageEnded, (int status), { Module.zorvikPage.ended(status); });

// A promise that never resolves: the run stays wound down here for good.
EM_ASYNC_JS(void, PageHalt, (), { await new Promise(() => {}); });
// clang-format on

// The console's line inserts (row) and deletes (-row) since the last
// screen. Between two waits for a key the dialogue moves a few lines at
// most; should more come, the page hears of the last ones only.
class LineMoves {
 public:
  void Add(int move) {
    if (count_ == moves_.size()) {
      std::copy(moves_.begin() + 1, moves_.end(), moves_.begin());
      --count_;
    }
    moves_[count_++] = static_cast<int8_t>(move);
  }
  const int8_t* data() const { return moves_.data(); }
  int size() const { return static_cast<int>(count_); }
  void Clear() { count_ = 0; }

 private:
  std::array<int8_t, 32> moves_{};
  std::size_t count_ = 0;
};

LineMoves line_moves;

void ShowScreen() {
  const zorvik::Screen& screen = zorvik::ConsoleScreen();
  PageShowScreen(screen.cells[0].data(), zorvik::kScreenColumns, zorvik::kScreenRows,
                 screen.cursor_column, screen.cursor_row, line_moves.data(), line_moves.size());
  line_moves.Clear();
}

// The page's keys, and what each was for the inspector's first field.
class PageKeys final : public zorvik::KeySource, public zorvik::KeystrokeOrigins {
 public:
  zorvik::SourceResult NextKeystroke(zorvik::Keystroke& key) override {
    ShowScreen();
    label_.fill(0);
    const int next = PageNextKey(label_.data(), kLabelCapacity);
    if (next == kBreakKey) {
      // What SIGINT does on a terminal; the service then reads the break.
      last_was_break_ = true;
      zorvik::NoteBreak();
      zorvik::NoteBreakKeystroke();
      return zorvik::SourceResult::Interrupted;
    }
    last_was_break_ = false;
    last_ = {static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>((next >> 8) & 0xFF)};
    key = last_;
    return zorvik::SourceResult::Key;
  }

  std::string_view FieldHead() const override { return "key pressed"; }

  void DescribeLast(zorvik::Keystroke pair, zorvik::KeystrokeOrigin origin,
                    zorvik::CountedString& field) const override {
    const bool delivered =
        origin == zorvik::KeystrokeOrigin::Source && !last_was_break_ && pair == last_;
    const bool broke = origin == zorvik::KeystrokeOrigin::Buffer && last_was_break_ &&
                       pair == zorvik::kBreakKeystroke;
    if (!delivered && !broke) {
      return;
    }
    for (std::size_t i = 0; i < kLabelCapacity && label_[i] != 0; ++i) {
      zorvik::AppendChar(field, static_cast<uint8_t>(label_[i]));
    }
  }

 private:
  std::array<char, kLabelCapacity + 1> label_{};
  zorvik::Keystroke last_{};
  bool last_was_break_ = false;
};

class PageScreen final : public zorvik::ScreenMirror, public zorvik::ConsoleHost {
 public:
  void Changed(const zorvik::Screen& /*screen*/, bool /*operation_done*/) override {}
  void LineDeleted(uint8_t row) override { line_moves.Add(-row); }
  void LineInserted(uint8_t row) override { line_moves.Add(row); }
  void DiscardPendingInput() override { PageDiscardKeys(); }

  void Start() override {}

  void End(int exit_code) override {
    ShowScreen();
    PageEnded(exit_code);
    PageHalt();
  }
};

PageKeys keys;
PageScreen page_screen;
// The page's keyboard: the translation, with the Alt-keypad entry it keeps.
zorvik::BrowserKeyboard keyboard;

// The two strings of a key event, written by the page before it calls
// zorvik_translate.
std::array<std::array<char, kLabelCapacity>, 2> event_text{};

std::array<std::array<char, 4>, 256> glyph_text{};

std::string_view EventText(int which) {
  const auto& text = event_text[which];
  return {text.data(), strnlen(text.data(), text.size())};
}

// The event the page wrote, with these flags: 1 Shift, 2 Ctrl, 4 Alt,
// 8 Meta, 16 AltGraph, 32 Caps Lock, 64 Num Lock, 128 a repeat.
zorvik::BrowserKeyEvent PageEvent(int flags) {
  return {.code = EventText(0),
          .key = EventText(1),
          .shift = (flags & 1) != 0,
          .ctrl = (flags & 2) != 0,
          .alt = (flags & 4) != 0,
          .meta = (flags & 8) != 0,
          .alt_graph = (flags & 16) != 0,
          .caps_lock = (flags & 32) != 0,
          .num_lock = (flags & 64) != 0,
          .repeat = (flags & 128) != 0};
}

int PageValue(zorvik::BrowserKey key) {
  switch (key.action) {
    case zorvik::BrowserKeyAction::None:
      return kNoKey;
    case zorvik::BrowserKeyAction::Stop:  // the break, the only stop the page acts on
      return kBreakKey;
    case zorvik::BrowserKeyAction::Taken:
      return kTakenKey;
    case zorvik::BrowserKeyAction::Keystroke:
      break;
  }
  return key.pair.character | key.pair.scan_code << 8;
}

}  // namespace

extern "C" {

// Runs the dialogue (inspector 0) or the key inspector (inspector 1) until
// it ends; returns to the page at each wait for a key.
EMSCRIPTEN_KEEPALIVE void zorvik_run(int inspector) {
  zorvik::AttachKeySource(&keys);
  zorvik::SetScreenMirror(&page_screen);
  zorvik::SetConsoleHost(&page_screen);
  // The inspector's lines go to standard output too: the page's list.
  const int status = inspector != 0 ? zorvik::RunKeyInspectorWith(
                                          &keys, zorvik::InspectorOutput::ScreenAndLines, 1, 2)
                                    : zorvik::RunProgram();
  page_screen.End(status);
}

// Where the page writes a key event's code (which 0) and key (which 1),
// NUL-terminated, in UTF-8, in kLabelCapacity bytes at most.
EMSCRIPTEN_KEEPALIVE char* zorvik_event_text(int which) {
  return event_text[which == 0 ? 0 : 1].data();
}

// The keystroke for the keydown the page wrote: a pair (character | scan
// code << 8), kBreakKey, kTakenKey (a digit of the Alt-keypad entry: the
// page keeps it from the browser and queues nothing), or kNoKey (the
// browser keeps the key). flags as PageEvent reads them.
EMSCRIPTEN_KEEPALIVE int zorvik_translate(int flags) {
  return PageValue(keyboard.KeyDown(PageEvent(flags)));
}

// The same for a keyup: the character the Alt-keypad entry delivers when
// it is Alt's, else kNoKey.
EMSCRIPTEN_KEEPALIVE int zorvik_translate_up(int flags) {
  return PageValue(keyboard.KeyUp(PageEvent(flags)));
}

// The page lost the keyboard's focus: the keys held are forgotten.
EMSCRIPTEN_KEEPALIVE void zorvik_forget_keys() { keyboard.Forget(); }

// The glyph a cell holding c shows (console/glyphs.h), NUL-terminated UTF-8.
EMSCRIPTEN_KEEPALIVE const char* zorvik_glyph(int c) {
  auto& text = glyph_text[static_cast<uint8_t>(c)];
  const std::string_view glyph = zorvik::CellGlyph(static_cast<uint8_t>(c));
  std::memcpy(text.data(), glyph.data(), glyph.size());
  text[glyph.size()] = 0;
  return text.data();
}

}  // extern "C"
