#include "console/testing/vterm_model.h"

#include <vterm.h>

#include <cstdint>
#include <cstdio>

namespace zorvik::vt {
namespace {

void AppendUtf8(std::string& to, uint32_t code_point) {
  if (code_point < 0x80) {
    to += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    to += static_cast<char>(0xC0 | (code_point >> 6));
    to += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    to += static_cast<char>(0xE0 | (code_point >> 12));
    to += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x110000) {
    to += static_cast<char>(0xF0 | (code_point >> 18));
    to += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    to += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // libvterm marks the right half of a wide glyph so.
    char hex[16];
    std::snprintf(hex, sizeof hex, "<%X>", static_cast<unsigned>(code_point));
    to += hex;
  }
}

// What the screen hands back as unrecognised goes to the list of unknowns.
std::vector<std::string>& Unknown(void* user) {
  return *static_cast<std::vector<std::string>*>(user);
}

int UnknownControl(unsigned char control, void* user) {
  Unknown(user).push_back("byte " + std::to_string(control));
  return 1;
}

int UnknownEscape(const char* bytes, size_t length, void* user) {
  Unknown(user).push_back("ESC " + std::string(bytes, length));
  return 1;
}

int UnknownCsi(const char* leader, const long args[], int count, const char* intermediates,
               char command, void* user) {
  std::string text = "CSI ";
  if (leader != nullptr) {
    text += leader;
  }
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      text += ';';
    }
    if (!CSI_ARG_IS_MISSING(args[i])) {
      text += std::to_string(CSI_ARG(args[i]));
    }
  }
  if (intermediates != nullptr) {
    text += intermediates;
  }
  text += command;
  Unknown(user).push_back(text);
  return 1;
}

int UnknownOsc(const char* command, size_t length, void* user) {
  Unknown(user).push_back("OSC " + std::string(command, length));
  return 1;
}

int UnknownDcs(const char* command, size_t length, void* user) {
  Unknown(user).push_back("DCS " + std::string(command, length));
  return 1;
}

const VTermParserCallbacks kUnknown = {
    .text = nullptr,
    .control = UnknownControl,
    .escape = UnknownEscape,
    .csi = UnknownCsi,
    .osc = UnknownOsc,
    .dcs = UnknownDcs,
    .resize = nullptr,
};

// Answers to queries go nowhere: the display sends none, and the project's
// model lists any it would get as unknown.
void DropOutput(const char* /*bytes*/, size_t /*length*/, void* /*user*/) {}

VTerm* NewTerminal(int columns, int rows) {
  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, DropOutput, nullptr);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  return vt;
}

VTermPos CursorOf(VTerm* vt) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  return pos;
}

}  // namespace

VtermTerminal::VtermTerminal(int columns, int rows, const std::string& fill)
    : columns_(columns),
      rows_(rows),
      vt_(NewTerminal(columns, rows)),
      screen_(vterm_obtain_screen(vt_)) {
  vterm_screen_set_unrecognised_fallbacks(screen_, &kUnknown, &unknown_);
  if (fill != " ") {
    for (int r = 1; r <= rows; ++r) {
      FillRow(r, fill);
    }
  }
}

VtermTerminal::~VtermTerminal() { vterm_free(vt_); }

void VtermTerminal::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  fed_ += bytes;
}

void VtermTerminal::FillRow(int row, const std::string& glyph) {
  const bool wrap = pending_wrap();
  // Save the cursor, autowrap off (the last column's glyph sets no pending
  // wrap), the row, autowrap on, the cursor back.
  std::string bytes =
      "\x1b"
      "7\x1b[?7l\x1b[" +
      std::to_string(row) + "H";
  for (int c = 0; c < columns_; ++c) {
    bytes += glyph;
  }
  bytes +=
      "\x1b[?7h\x1b"
      "8";
  Feed(bytes);
  if (wrap) {
    // The last column's own glyph again: the wrap pends as before.
    Feed(Cell(cursor_row(), columns_));
  }
}

std::string VtermTerminal::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{.row = row - 1, .col = column - 1}, &cell);
  std::string glyph;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    AppendUtf8(glyph, cell.chars[i]);
  }
  if (glyph.empty()) {
    glyph = " ";  // never written, or erased
  }
  if (cell.width != 1) {
    return "[" + glyph + " " + std::to_string(cell.width) + " columns wide]";
  }
  return glyph;
}

int VtermTerminal::cursor_row() const { return CursorOf(vt_).row + 1; }

int VtermTerminal::cursor_column() const { return CursorOf(vt_).col + 1; }

bool VtermTerminal::pending_wrap() const {
  // Only a glyph written into the last column makes a wrap pend, and the
  // cursor stays there until the wrap or a move: elsewhere none can pend.
  if (cursor_column() != columns_) {
    return false;
  }
  VTerm* probe = NewTerminal(columns_, rows_);
  std::vector<std::string> ignored;
  vterm_screen_set_unrecognised_fallbacks(vterm_obtain_screen(probe), &kUnknown, &ignored);
  vterm_input_write(probe, fed_.data(), fed_.size());
  const VTermPos before = CursorOf(probe);
  vterm_input_write(probe, "x", 1);
  const VTermPos after = CursorOf(probe);
  vterm_free(probe);
  return after.row != before.row || after.col != before.col;
}

}  // namespace zorvik::vt
