// The terminal key decoder. Three layers: a generic parser of CSI and SS3
// sequences (parameters and their sub-fields, private marker, intermediates,
// final byte), tables of what each sequence means, and the PC keystroke of
// each key with its modifiers. KeyDecoder adds the buffer and what must
// outlive one step: a CR whose LF may follow, a string or over-long
// sequence being skipped, and the key encoding the terminal has shown.
#include "keyboard/decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "keyboard/pc_keys.h"

namespace zorvik {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kDel = 0x7F;

bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
bool IsParameterByte(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsAbort(uint8_t byte) { return byte == kCan || byte == kSub; }

// --- Keys and their PC keystrokes --------------------------------------------

enum class Key : uint8_t {
  // The grey cursor block
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  Centre,  // keypad 5 with Num Lock off
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  ShiftTab,
  // The keypad with Num Lock off, told apart from the grey block
  KpHome,
  KpUp,
  KpPageUp,
  KpLeft,
  KpRight,
  KpEnd,
  KpDown,
  KpPageDown,
  KpInsert,
  KpDelete,
  // The keypad as what it is labelled
  Kp0,
  Kp1,
  Kp2,
  Kp3,
  Kp4,
  Kp5,
  Kp6,
  Kp7,
  Kp8,
  Kp9,
  KpDot,
  KpEnter,
  KpPlus,
  KpMinus,
  KpStar,
  KpSlash,
  KpEqual,
  KpComma,
  kNamedCount,
  Char,    // an ASCII code with modifiers (CSI u forms)
  Ignore,  // known, but no keystroke
};

constexpr uint8_t kShift = 1;
constexpr uint8_t kAlt = 2;
constexpr uint8_t kCtrl = 4;

// What a sequence stands for.
struct Meaning {
  Key key = Key::Ignore;
  uint8_t mods = 0;
  uint8_t code = 0;  // with Key::Char
};

// Where the PC keystrokes of each named key come from: its key on the PC
// keyboard (keyboard/pc_keys.h) and how a terminal's modifiers apply.
enum class Forms : uint8_t {
  ByModifiers,   // the key with the modifiers the sequence carries
  ShiftIgnored,  // the keypad's cursor keys: Shift alone is no other key
  Shifted,       // always the Shift form: Shift-Tab, the keypad's digits
  Plain,         // always the plain form: what the keypad's operators type
  Comma,         // the keypad '.' key typing ',' where that is the decimal sign
};

struct NamedKey {
  uint8_t make_code;
  uint8_t prefix;
  Forms forms;
};

// In the order of Key.
constexpr NamedKey kNamedKeys[] = {
    {0x48, kPrefixE0, Forms::ByModifiers},     // Up
    {0x50, kPrefixE0, Forms::ByModifiers},     // Down
    {0x4D, kPrefixE0, Forms::ByModifiers},     // Right
    {0x4B, kPrefixE0, Forms::ByModifiers},     // Left
    {0x47, kPrefixE0, Forms::ByModifiers},     // Home
    {0x4F, kPrefixE0, Forms::ByModifiers},     // End
    {0x52, kPrefixE0, Forms::ByModifiers},     // Insert
    {0x53, kPrefixE0, Forms::ByModifiers},     // Delete
    {0x49, kPrefixE0, Forms::ByModifiers},     // PageUp
    {0x51, kPrefixE0, Forms::ByModifiers},     // PageDown
    {0x4C, kPrefixNone, Forms::ShiftIgnored},  // Centre
    {0x3B, kPrefixNone, Forms::ByModifiers},   // F1
    {0x3C, kPrefixNone, Forms::ByModifiers},   // F2
    {0x3D, kPrefixNone, Forms::ByModifiers},   // F3
    {0x3E, kPrefixNone, Forms::ByModifiers},   // F4
    {0x3F, kPrefixNone, Forms::ByModifiers},   // F5
    {0x40, kPrefixNone, Forms::ByModifiers},   // F6
    {0x41, kPrefixNone, Forms::ByModifiers},   // F7
    {0x42, kPrefixNone, Forms::ByModifiers},   // F8
    {0x43, kPrefixNone, Forms::ByModifiers},   // F9
    {0x44, kPrefixNone, Forms::ByModifiers},   // F10
    {0x57, kPrefixNone, Forms::ByModifiers},   // F11
    {0x58, kPrefixNone, Forms::ByModifiers},   // F12
    {0x0F, kPrefixNone, Forms::Shifted},       // ShiftTab
    {0x47, kPrefixNone, Forms::ShiftIgnored},  // KpHome
    {0x48, kPrefixNone, Forms::ShiftIgnored},  // KpUp
    {0x49, kPrefixNone, Forms::ShiftIgnored},  // KpPageUp
    {0x4B, kPrefixNone, Forms::ShiftIgnored},  // KpLeft
    {0x4D, kPrefixNone, Forms::ShiftIgnored},  // KpRight
    {0x4F, kPrefixNone, Forms::ShiftIgnored},  // KpEnd
    {0x50, kPrefixNone, Forms::ShiftIgnored},  // KpDown
    {0x51, kPrefixNone, Forms::ShiftIgnored},  // KpPageDown
    {0x52, kPrefixNone, Forms::ShiftIgnored},  // KpInsert
    {0x53, kPrefixNone, Forms::ShiftIgnored},  // KpDelete
    {0x52, kPrefixNone, Forms::Shifted},       // Kp0
    {0x4F, kPrefixNone, Forms::Shifted},       // Kp1
    {0x50, kPrefixNone, Forms::Shifted},       // Kp2
    {0x51, kPrefixNone, Forms::Shifted},       // Kp3
    {0x4B, kPrefixNone, Forms::Shifted},       // Kp4
    {0x4C, kPrefixNone, Forms::Shifted},       // Kp5
    {0x4D, kPrefixNone, Forms::Shifted},       // Kp6
    {0x47, kPrefixNone, Forms::Shifted},       // Kp7
    {0x48, kPrefixNone, Forms::Shifted},       // Kp8
    {0x49, kPrefixNone, Forms::Shifted},       // Kp9
    {0x53, kPrefixNone, Forms::Shifted},       // KpDot
    {0x1C, kPrefixE0, Forms::Plain},           // KpEnter
    {0x4E, kPrefixNone, Forms::Plain},         // KpPlus
    {0x4A, kPrefixNone, Forms::Plain},         // KpMinus
    {0x37, kPrefixNone, Forms::Plain},         // KpStar
    {0x35, kPrefixE0, Forms::Plain},           // KpSlash
    // The PC keypad has no '=': the main '=' key.
    {0x0D, kPrefixNone, Forms::Plain},  // KpEqual
    {0x53, kPrefixNone, Forms::Comma},  // KpComma
};
static_assert(std::size(kNamedKeys) == static_cast<size_t>(Key::kNamedCount));

// Where in the PC keyboard's table each named key stands. Indices, not
// pointers: a pointer comparison is no constant expression in every build.
constexpr auto kNamedPcKeys = [] {
  std::array<size_t, std::size(kNamedKeys)> at{};
  for (size_t i = 0; i < at.size(); ++i) {
    at[i] = kPcKeys.size();
    for (size_t k = 0; k < kPcKeys.size(); ++k) {
      if (kPcKeys[k].make_code == kNamedKeys[i].make_code &&
          kPcKeys[k].prefix == kNamedKeys[i].prefix) {
        at[i] = k;
      }
    }
  }
  return at;
}();
static_assert(std::find(kNamedPcKeys.begin(), kNamedPcKeys.end(), kPcKeys.size()) ==
                  kNamedPcKeys.end(),
              "every named key is a key of the PC keyboard");

// The US-layout PC scan code of the key that sends each byte 00h-7Fh: the
// first key of the main block that types it plain, else with Shift, else
// with Ctrl (so 08h is Backspace, not Ctrl-H, and 0Ah Ctrl-Enter, not
// Ctrl-J). The NUL byte is Ctrl-@ on the 2 key.
constexpr auto kByteScanCodes = [] {
  std::array<uint8_t, 128> scan{};
  std::array<bool, 128> found{};
  for (int pass = 0; pass < 3; ++pass) {
    for (const PcKey& key : kPcKeys) {
      if (key.kind != PcKeyKind::Character && key.kind != PcKeyKind::Named) {
        continue;
      }
      const Keystroke form = pass == 0 ? key.plain : pass == 1 ? key.shift : key.ctrl;
      const bool types =
          form.character != 0 || (key.kind == PcKeyKind::Character && form.scan_code != 0);
      if (types && form.character < scan.size() && !found[form.character]) {
        found[form.character] = true;
        scan[form.character] = form.scan_code;
      }
    }
  }
  return scan;
}();

// The keystroke of one byte typed on its own.
Keystroke ByteKeystroke(uint8_t byte) {
  if (byte >= 0x80) {
    return {byte, 0};
  }
  uint8_t character = byte;
  if (byte == kDel) {
    character = 0x08;  // Backspace, whichever byte the terminal sends for it
  } else if (byte == kLf) {
    character = kCr;
  }
  return {character, kByteScanCodes[byte]};
}

// The keystroke of Alt with the key that sends byte (below 80h), as ESC
// byte arrives; false for the combinations that give no keystroke.
bool AltByteKeystroke(uint8_t byte, Keystroke& key) {
  if (byte >= 0x80) {
    return false;
  }
  const uint8_t scan = kByteScanCodes[byte];
  switch (byte) {
    case 0x08:
    case kDel:
    case kCr:
    case kLf:
      key = {0, scan};  // Alt-Backspace, Alt-Enter
      return true;
    case 0x09:
      key = {0, 0x0F};  // ESC Tab: Shift-Tab on Linux consoles
      return true;
    default:
      break;
  }
  if (byte < 0x20) {
    return false;
  }
  // The top row from 1 to = has Alt scan codes of its own.
  key = {0, static_cast<uint8_t>(scan >= 0x02 && scan <= 0x0D ? scan + 0x76 : scan)};
  return true;
}

// Character code with modifiers applied as a terminal would (Ctrl to the
// control code, Shift to the capital letter), Alt winning over Ctrl as on the
// PC: Alt with the key, as ESC and the key's character would arrive.
bool CharKeystroke(uint8_t code, uint8_t mods, Keystroke& key) {
  if (code >= 0x80) {
    return false;
  }
  uint8_t byte = code;
  if ((mods & kShift) != 0 && byte >= 'a' && byte <= 'z') {
    byte = static_cast<uint8_t>(byte - 0x20);
  }
  if ((mods & kAlt) != 0) {
    if (byte == 0x09) {
      key = {0, 0xA5};  // Alt-Tab, which ESC Tab cannot mean
      return true;
    }
    return AltByteKeystroke(byte, key);
  }
  if (code == 0x09 && (mods & kShift) != 0) {
    key = {0, 0x0F};
    return true;
  }
  // Ctrl turns a key into its control code but keeps the key's scan code,
  // as on the PC: Ctrl-M is 0Dh/32h and Ctrl-J 0Ah/24h, neither of them
  // Enter (the control code stays as it is: LF is no CR here).
  const uint8_t scan = kByteScanCodes[byte];
  if ((mods & kCtrl) != 0) {
    if (byte == ' ' || (byte >= '@' && byte <= '_') || (byte >= 'a' && byte <= 'z')) {
      byte &= 0x1F;
      key = byte == 0 ? ByteKeystroke(0) : Keystroke{byte, scan};
      return true;
    }
    if (byte == '?') {
      byte = kDel;
    }
  }
  key = ByteKeystroke(byte);
  return true;
}

// The keys a terminal sends as CSI u or CSI 27;m;code~ where, typed as plain
// control bytes, the terminal's line discipline would raise a signal.
struct SignalKeyRecord {
  uint8_t code;  // the unshifted key
  TerminalReport report;
};

constexpr SignalKeyRecord kSignalKeys[] = {
    {'c', TerminalReport::Break},
    {'z', TerminalReport::Suspend},
    {'\\', TerminalReport::Quit},
};

// Ctrl-C, Ctrl-Z and Ctrl-\ (Shift allowed, not Alt) as their reports.
bool SignalReport(Meaning meaning, TerminalReport& report) {
  if (meaning.key != Key::Char || (meaning.mods & kCtrl) == 0 || (meaning.mods & kAlt) != 0) {
    return false;
  }
  const uint8_t code =
      meaning.code >= 'A' && meaning.code <= 'Z' ? meaning.code | 0x20 : meaning.code;
  for (const SignalKeyRecord& record : kSignalKeys) {
    if (record.code == code) {
      report = record.report;
      return true;
    }
  }
  return false;
}

bool MeaningKeystroke(Meaning meaning, Keystroke& key) {
  if (meaning.key == Key::Char) {
    return CharKeystroke(meaning.code, meaning.mods, key);
  }
  if (meaning.key >= Key::kNamedCount) {
    return false;
  }
  const auto index = static_cast<size_t>(meaning.key);
  const PcKey& pc_key = kPcKeys[kNamedPcKeys[index]];
  PcKeyState state{.shift = (meaning.mods & kShift) != 0,
                   .ctrl = (meaning.mods & kCtrl) != 0,
                   .alt = (meaning.mods & kAlt) != 0};
  switch (kNamedKeys[index].forms) {
    case Forms::ByModifiers:
      break;
    case Forms::ShiftIgnored:
      state.shift = false;
      break;
    case Forms::Shifted:
      state = {.shift = true};
      break;
    case Forms::Plain:
      state = {};
      break;
    case Forms::Comma:
      key = {',', pc_key.shift.scan_code};
      return true;
  }
  key = PcKeystroke(pc_key, state);
  return true;
}

// --- What the sequences mean -----------------------------------------------

// Whole sequences (the bytes after ESC) whose meaning the parametric tables
// below do not give, by terminal family. Matched before them.
struct SequenceRecord {
  const char* bytes;
  Meaning meaning;
};

constexpr SequenceRecord kSequences[] = {
    // xterm-like terminals and tmux: the keypad in application mode, Shift-Tab, focus events
    {"Op", {Key::Kp0}},
    {"Oq", {Key::Kp1}},
    {"Or", {Key::Kp2}},
    {"Os", {Key::Kp3}},
    {"Ot", {Key::Kp4}},
    {"Ou", {Key::Kp5}},  // GNU screen's keypad 5; xterm sends SS3 E or 5 instead
    {"Ov", {Key::Kp6}},
    {"Ow", {Key::Kp7}},
    {"Ox", {Key::Kp8}},
    {"Oy", {Key::Kp9}},
    {"On", {Key::KpDot}},
    {"O3~", {Key::KpDot}},  // VTE's keypad '.' in application mode
    {"OM", {Key::KpEnter}},
    {"Ok", {Key::KpPlus}},
    {"Om", {Key::KpMinus}},
    {"Oj", {Key::KpStar}},
    {"Oo", {Key::KpSlash}},
    {"[Z", {Key::ShiftTab}},
    {"[I", {Key::Ignore}},  // focus in
    {"[O", {Key::Ignore}},  // focus out
    // st in its default (numeric keypad) mode: editing keys as sequences that
    // are output commands elsewhere. Its Delete, CSI P, depends on the
    // encoding (kEncodedSequences). No X10 mouse report can come for CSI M:
    // mouse reporting stays off.
    {"[4h", {Key::Insert}},
    {"[4l", {Key::Insert, kShift}},
    {"[L", {Key::Insert, kCtrl}},
    {"[M", {Key::Delete, kCtrl}},
    {"[2K", {Key::Delete, kShift}},
    {"[J", {Key::End, kCtrl}},
    {"[K", {Key::End, kShift}},
    {"[2J", {Key::Home, kShift}},
    // Linux console
    {"[[A", {Key::F1}},
    {"[[B", {Key::F2}},
    {"[[C", {Key::F3}},
    {"[[D", {Key::F4}},
    {"[[E", {Key::F5}},
    {"[G", {Key::Centre}},
    // The Linux console's keypad '+' in application mode; xterm's VT-keypad
    // comma sends the same bytes and is taken as '+' too.
    {"Ol", {Key::KpPlus}},
    // rxvt: Shift and Ctrl arrows
    {"[a", {Key::Up, kShift}},
    {"[b", {Key::Down, kShift}},
    {"[c", {Key::Right, kShift}},
    {"[d", {Key::Left, kShift}},
    {"Oa", {Key::Up, kCtrl}},
    {"Ob", {Key::Down, kCtrl}},
    {"Oc", {Key::Right, kCtrl}},
    {"Od", {Key::Left, kCtrl}},
};

// Whole sequences that mean one key in the legacy encoding and another
// under the kitty protocol (see KeyEncoding). Matched before kSequences.
struct EncodedSequenceRecord {
  const char* bytes;
  Meaning legacy;
  Meaning kitty;
};

constexpr EncodedSequenceRecord kEncodedSequences[] = {
    // st's Delete (and the Linux console's Pause); kitty's F1 under its protocol
    {"[P", {Key::Delete}, {Key::F1}},
};

// Final letters of CSI x, SS3 x, CSI 1;m x, SS3 m x and SS3 1;m x
// (xterm-like terminals, tmux, and kitty's protocol, which sends F2 and F4
// as CSI Q and S, and F1 as CSI P where kEncodedSequences says so).
struct FinalRecord {
  uint8_t final;
  Key key;
};

constexpr FinalRecord kFinals[] = {
    {'A', Key::Up},     {'B', Key::Down}, {'C', Key::Right}, {'D', Key::Left},
    {'E', Key::Centre}, {'F', Key::End},  {'H', Key::Home},  {'P', Key::F1},
    {'Q', Key::F2},     {'R', Key::F3},   {'S', Key::F4},
};

// Numbers of CSI n~ and CSI n;m~ (and rxvt's CSI n$, n^, n@).
struct NumberRecord {
  uint32_t number;
  Key key;
  uint8_t mods = 0;
};

constexpr NumberRecord kNumbers[] = {
    // xterm-like terminals
    {2, Key::Insert},
    {3, Key::Delete},
    {5, Key::PageUp},
    {6, Key::PageDown},
    {15, Key::F5},
    {17, Key::F6},
    {18, Key::F7},
    {19, Key::F8},
    {20, Key::F9},
    {21, Key::F10},
    {23, Key::F11},
    {24, Key::F12},
    {200, Key::Ignore},
    {201, Key::Ignore},  // bracketed-paste markers
    // tmux and the Linux console
    {1, Key::Home},
    {4, Key::End},
    // rxvt
    {7, Key::Home},
    {8, Key::End},
    {11, Key::F1},
    {12, Key::F2},
    {13, Key::F3},  // also kitty's F3 under its protocol
    {14, Key::F4},
    // Linux console and rxvt: Shift-F3 to Shift-F10 (Shift-F1 and Shift-F2
    // share 23 and 24 with F11 and F12, which win)
    {25, Key::F3, kShift},
    {26, Key::F4, kShift},
    {28, Key::F5, kShift},
    {29, Key::F6, kShift},
    {31, Key::F7, kShift},
    {32, Key::F8, kShift},
    {33, Key::F9, kShift},
    {34, Key::F10, kShift},
    // kitty's protocol: the keypad centre (KP_BEGIN)
    {57427, Key::Centre},
};

// The kitty keyboard protocol's keypad codes, CSI code u from 57399 on.
constexpr uint32_t kKittyKeypadFirst = 57399;
constexpr Key kKittyKeypad[] = {
    Key::Kp0,    Key::Kp1,     Key::Kp2,      Key::Kp3,      Key::Kp4,      Key::Kp5,
    Key::Kp6,    Key::Kp7,     Key::Kp8,      Key::Kp9,      Key::KpDot,    Key::KpSlash,
    Key::KpStar, Key::KpMinus, Key::KpPlus,   Key::KpEnter,  Key::KpEqual,  Key::KpComma,
    Key::KpLeft, Key::KpRight, Key::KpUp,     Key::KpDown,   Key::KpPageUp, Key::KpPageDown,
    Key::KpHome, Key::KpEnd,   Key::KpInsert, Key::KpDelete, Key::Centre,
};

// --- The generic parser --------------------------------------------------------

constexpr size_t kMaxParameters = 4;
constexpr uint32_t kReleaseEvent = 3;  // kitty's event type sub-field

struct Sequence {
  uint8_t introducer = 0;  // '[' for CSI, 'O' for SS3
  uint8_t marker = 0;      // private marker < = > ?, or 0
  uint8_t intermediates = 0;
  uint8_t final = 0;
  uint8_t parameter_count = 0;
  bool malformed = false;  // parameter bytes out of place: consumed, but meaning nothing
  // The first and second sub-fields of each parameter (kitty: code:shifted,
  // modifiers:event); absent ones are 0.
  std::array<uint32_t, kMaxParameters> parameters{};
  std::array<uint32_t, kMaxParameters> second{};
};

enum class Parse : uint8_t {
  Complete,      // length: the whole sequence
  Incomplete,    // more bytes are needed
  Malformed,     // length: the bytes to drop
  TooLong,       // length: the bytes to drop, the rest to be skipped
  NotASequence,  // the introducer is followed by a byte no sequence continues with
};

struct ParseResult {
  Parse parse;
  size_t length;
};

void AddDigit(uint32_t& value, uint8_t digit) {
  if (value < 100000000u) {
    value = value * 10u + (digit - '0');  // larger numbers mean nothing anyway
  }
}

// Parses the sequence that starts with ESC [ or ESC O at bytes[0].
// NotASequence: the two bytes are Alt with [ or O.
ParseResult ParseSequence(const uint8_t* bytes, size_t length, Sequence& sequence) {
  sequence = Sequence{};
  sequence.introducer = bytes[1];
  const bool csi = sequence.introducer == '[';
  size_t i = 2;
  if (i == length) {
    return {Parse::Incomplete, 0};
  }
  if (csi && bytes[i] == '[') {
    // Linux F1-F5: CSI [ and one letter, where a strict parser stops at [.
    if (length < 4) {
      return {Parse::Incomplete, 0};
    }
    if (IsAbort(bytes[3])) {
      return {Parse::Malformed, 4};
    }
    if (!IsFinal(bytes[3])) {
      return {Parse::Malformed, 3};
    }
    sequence.intermediates = 1;
    sequence.final = bytes[3];
    return {Parse::Complete, 4};
  }
  if (csi && bytes[i] == 'O') {
    // CSI O is a focus-out report, but terminology sends its modified F1-F4
    // as CSI O, the modifier as bare digits, and an SS3 final: CSI O 3 P is
    // Alt-F1. Only the next byte tells the two apart.
    if (length < 4) {
      return {Parse::Incomplete, 0};
    }
    if (!IsDigit(bytes[3])) {
      sequence.final = 'O';
      return {Parse::Complete, 3};
    }
    for (i = 3; i < length && IsDigit(bytes[i]); ++i) {
      if (i == kMaxSequenceLength) {
        return {Parse::TooLong, i};
      }
      AddDigit(sequence.parameters[1], bytes[i]);
    }
    if (i == length) {
      return {Parse::Incomplete, 0};
    }
    if (bytes[i] < 'P' || bytes[i] > 'S') {
      return IsFinal(bytes[i]) || IsAbort(bytes[i]) ? ParseResult{Parse::Malformed, i + 1}
                                                    : ParseResult{Parse::Malformed, i};
    }
    // As CSI 1;m P to CSI 1;m S.
    sequence.parameters[0] = 1;
    sequence.parameter_count = 2;
    sequence.final = bytes[i];
    return {Parse::Complete, i + 1};
  }
  if (csi && bytes[i] >= 0x3C && bytes[i] <= 0x3F) {
    sequence.marker = bytes[i++];
  }
  size_t field = 0;     // which parameter the digits go to
  size_t subfield = 0;  // which sub-field of it, after ':'
  bool any_parameter = false;
  for (; i < length; ++i) {
    if (i == kMaxSequenceLength) {
      return {Parse::TooLong, i};
    }
    const uint8_t byte = bytes[i];
    // rxvt ends modified keys with $, an intermediate byte elsewhere.
    const bool rxvt_final =
        csi && byte == '$' && sequence.marker == 0 && sequence.intermediates == 0;
    if (IsFinal(byte) || rxvt_final) {
      sequence.final = byte;
      if (any_parameter) {
        sequence.parameter_count = static_cast<uint8_t>(field < 254 ? field + 1 : 255);
      }
      return {Parse::Complete, i + 1};
    }
    if (IsDigit(byte) || byte == ';' || (csi && IsParameterByte(byte))) {
      if (sequence.intermediates != 0 || (!IsDigit(byte) && byte != ';' && byte != ':')) {
        sequence.malformed = true;  // after an intermediate, or a marker after the start
      } else if (byte == ';') {
        ++field;
        subfield = 0;
      } else if (byte == ':') {
        ++subfield;  // sub-fields: kitty's alternate keys and event types
      } else if (field < kMaxParameters && subfield < 2) {
        AddDigit(subfield == 0 ? sequence.parameters[field] : sequence.second[field], byte);
      }
      any_parameter = true;
      continue;
    }
    if (csi && IsIntermediate(byte)) {
      ++sequence.intermediates;
      continue;
    }
    if (IsAbort(byte)) {
      return {Parse::Malformed, i + 1};  // CAN and SUB go with what they abort
    }
    // ESC, another control, DEL or a high byte ends the sequence unfinished
    // and is read anew.
    return i == 2 ? ParseResult{Parse::NotASequence, 2} : ParseResult{Parse::Malformed, i};
  }
  if (i >= kMaxSequenceLength) {
    return {Parse::TooLong, i};
  }
  return {Parse::Incomplete, 0};
}

// The modifier bits of the parameter m = 1 + bits: Shift 1, Alt 2, Ctrl 4
// in both encodings. A Meta modifier counts as Alt: bit 8 in xterm's
// encoding (and tmux's), bit 32 in the kitty protocol's, where 8 is Super
// and 16 Hyper, which the PC has no keys for and which are left out, as
// are the lock bits (Caps Lock 64, Num Lock 128) a terminal may add.
uint8_t Modifiers(uint32_t m, KeyEncoding encoding) {
  if (m < 2) {
    return 0;
  }
  const uint32_t bits = m - 1u;
  const uint32_t meta = encoding == KeyEncoding::KittyProtocol ? 32u : 8u | 32u;
  return static_cast<uint8_t>((bits & (kShift | kAlt | kCtrl)) | ((bits & meta) != 0 ? kAlt : 0));
}

bool LookUpFinal(uint8_t final, Key& key) {
  for (const FinalRecord& record : kFinals) {
    if (record.final == final) {
      key = record.key;
      return true;
    }
  }
  return false;
}

bool LookUpNumber(uint32_t number, Meaning& meaning) {
  for (const NumberRecord& record : kNumbers) {
    if (record.number == number) {
      meaning = {record.key, record.mods};
      return true;
    }
  }
  return false;
}

// CSI code;m u: a character, a keypad key of kitty's protocol, or nothing.
Meaning CodeMeaning(uint32_t code, uint8_t mods) {
  if (code < 0x80) {
    return {Key::Char, mods, static_cast<uint8_t>(code)};
  }
  if (code >= kKittyKeypadFirst && code - kKittyKeypadFirst < std::size(kKittyKeypad)) {
    return {kKittyKeypad[code - kKittyKeypadFirst], mods};
  }
  return {Key::Ignore};
}

// Whether bytes[0..length) are ESC and then record_bytes.
bool IsSequence(const uint8_t* bytes, size_t length, const char* record_bytes) {
  const size_t size = std::strlen(record_bytes);
  return size + 1 == length && std::memcmp(record_bytes, bytes + 1, size) == 0;
}

// The meaning of a complete sequence; false when it is not known.
bool Interpret(const uint8_t* bytes, size_t length, const Sequence& s, KeyEncoding encoding,
               Meaning& meaning) {
  for (const EncodedSequenceRecord& record : kEncodedSequences) {
    if (IsSequence(bytes, length, record.bytes)) {
      meaning = encoding == KeyEncoding::KittyProtocol ? record.kitty : record.legacy;
      return true;
    }
  }
  for (const SequenceRecord& record : kSequences) {
    if (IsSequence(bytes, length, record.bytes)) {
      meaning = record.meaning;
      return true;
    }
  }
  if (s.marker != 0 || s.intermediates != 0 || s.malformed) {
    return false;  // mouse reports, query replies
  }
  const uint32_t p0 = s.parameters[0];
  const uint32_t p1 = s.parameters[1];
  const uint8_t count = s.parameter_count;
  if (s.introducer == '[' && count >= 2 && s.second[1] == kReleaseEvent) {
    meaning = {Key::Ignore};  // a key let go
    return true;
  }
  Key key;
  if (LookUpFinal(s.final, key)) {
    // CSI x, CSI 1;m x; SS3 also SS3 m x and SS3 1;m x.
    if (count == 0 || (count == 2 && p0 <= 1)) {
      meaning = {key, Modifiers(p1, encoding)};
      return true;
    }
    if (count == 1 && s.introducer == 'O') {
      meaning = {key, Modifiers(p0, encoding)};
      return true;
    }
    return false;
  }
  if (s.introducer != '[') {
    return false;
  }
  switch (s.final) {
    case '~':
      if (count == 3 && p0 == 27) {  // modifyOtherKeys: CSI 27;m;code~
        meaning = CodeMeaning(s.parameters[2], Modifiers(p1, encoding));
        return true;
      }
      if ((count == 1 || count == 2) && LookUpNumber(p0, meaning)) {
        meaning.mods |= Modifiers(p1, encoding);
        return true;
      }
      return false;
    case '$':
    case '^':
    case '@':
      if (count == 1 && LookUpNumber(p0, meaning)) {
        meaning.mods |= s.final == '$' ? kShift : s.final == '^' ? kCtrl : kCtrl | kShift;
        return true;
      }
      return false;
    case 'u':
      // CSI code;m u, and a third field (the text of the key) left out.
      if (count >= 1 && count <= 3) {
        meaning = CodeMeaning(p0, Modifiers(p1, encoding));
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The reports among the terminal's replies.
bool ReplyReport(const Sequence& s, TerminalReport& report) {
  if (s.introducer != '[' || s.marker != '?' || s.intermediates != 0 || s.malformed) {
    return false;
  }
  if (s.final == 'u') {
    report = TerminalReport::KeyProtocolFlags;
    return true;
  }
  if (s.final == 'c') {
    report = TerminalReport::DeviceAttributes;
    return true;
  }
  return false;
}

// --- One step ------------------------------------------------------------------

struct Step {
  DecodeOutcome outcome;
  size_t length;
  Meaning meaning;      // with a key from a sequence
  Keystroke keystroke;  // with a key from single bytes
  bool from_sequence;
  TerminalReport report;
  Skip skip;
};

Step KeyStep(Keystroke key, size_t length) {
  return {DecodeOutcome::Key, length, {}, key, false, {}, Skip::None};
}
Step DropStep(size_t length, Skip skip = Skip::None) {
  return {DecodeOutcome::Drop, length, {}, {}, false, {}, skip};
}
Step IncompleteStep() { return {DecodeOutcome::Incomplete, 0, {}, {}, false, {}, Skip::None}; }
Step ReportStep(TerminalReport report, size_t length) {
  return {DecodeOutcome::Report, length, {}, {}, false, report, Skip::None};
}

constexpr Keystroke kEscape{kEsc, 0x01};

Step AltStep(uint8_t byte, size_t length) {
  Keystroke key;
  return AltByteKeystroke(byte, key) ? KeyStep(key, length) : DropStep(length);
}

Step DecodeSequence(const uint8_t* bytes, size_t length, bool at_end, KeyEncoding encoding) {
  Sequence sequence;
  const ParseResult parsed = ParseSequence(bytes, length, sequence);
  switch (parsed.parse) {
    case Parse::Incomplete:
      if (!at_end) {
        return IncompleteStep();
      }
      // ESC [ or ESC O alone is Alt with that key; a longer prefix goes,
      // but for a focus-out report (CSI O) that digits followed, which are
      // then read as typed.
      if (length == 2) {
        return AltStep(bytes[1], 2);
      }
      return length > 3 && bytes[1] == '[' && bytes[2] == 'O' ? DropStep(3) : DropStep(length);
    case Parse::NotASequence:
      return AltStep(bytes[1], 2);
    case Parse::Malformed:
      return DropStep(parsed.length);
    case Parse::TooLong: {
      const bool reply = sequence.introducer == '[' && sequence.marker == '?' &&
                         sequence.intermediates == 0 && !sequence.malformed;
      return DropStep(parsed.length, reply ? Skip::ReplySequence : Skip::Sequence);
    }
    case Parse::Complete:
      break;
  }
  const size_t used = parsed.length;
  TerminalReport report;
  if (ReplyReport(sequence, report)) {
    return ReportStep(report, used);
  }
  Meaning meaning;
  if (!Interpret(bytes, used, sequence, encoding, meaning)) {
    return DropStep(used);
  }
  return {DecodeOutcome::Key, used, meaning, {}, true, {}, Skip::None};
}

// The second byte of the introducers of the OSC, DCS and APC strings that
// terminals reply with. SOS (ESC X) and PM (ESC ^) are no reply to anything
// the program asks, and are Alt-X and Alt-^ in the ESC-prefix terminals.
bool IsStringIntroducer(uint8_t byte) { return byte == ']' || byte == 'P' || byte == '_'; }

Step DecodeEscape(const uint8_t* bytes, size_t length, bool at_end, KeyEncoding encoding) {
  if (length == 1) {
    return at_end ? KeyStep(kEscape, 1) : IncompleteStep();
  }
  const uint8_t next = bytes[1];
  if (next == '[' || next == 'O') {
    return DecodeSequence(bytes, length, at_end, encoding);
  }
  if (IsStringIntroducer(next)) {
    // Alone, the pair is Alt with that key; with anything after it, a string.
    if (length == 2) {
      return at_end ? AltStep(next, 2) : IncompleteStep();
    }
    return DropStep(2, Skip::String);
  }
  if (next == kEsc) {
    // ESC before a key sequence is that key with Alt; otherwise the first
    // ESC is Escape on its own.
    if (length == 2) {
      return at_end ? KeyStep(kEscape, 1) : IncompleteStep();
    }
    if (bytes[2] != '[' && bytes[2] != 'O') {
      return KeyStep(kEscape, 1);
    }
    Step inner = DecodeSequence(bytes + 1, length - 1, at_end, encoding);
    if (inner.outcome == DecodeOutcome::Incomplete) {
      return inner;
    }
    if (inner.outcome != DecodeOutcome::Key || !inner.from_sequence) {
      // Escape, then what follows on its own: ESC [ at the end (Alt-[), a
      // reply, or a sequence that is no key.
      return KeyStep(kEscape, 1);
    }
    inner.length += 1;
    inner.meaning.mods |= kAlt;
    return inner;
  }
  if (next >= 0x80) {
    return KeyStep(kEscape, 1);
  }
  return AltStep(next, 2);
}

Step DecodeFront(const uint8_t* bytes, size_t length, bool at_end, KeyEncoding encoding) {
  const uint8_t byte = bytes[0];
  if (byte == kEsc) {
    return DecodeEscape(bytes, length, at_end, encoding);
  }
  if (byte == kCr && length >= 2 && bytes[1] == kLf) {
    return KeyStep(ByteKeystroke(kCr), 2);
  }
  return KeyStep(ByteKeystroke(byte), 1);
}

}  // namespace

DecodeStep DecodeKeyBytes(const uint8_t* bytes, size_t length, bool at_end, KeyEncoding encoding) {
  const Step step = DecodeFront(bytes, length, at_end, encoding);
  DecodeStep result;
  result.outcome = step.outcome;
  result.length = static_cast<uint8_t>(step.length);
  result.report = step.report;
  result.skip = step.skip;
  if (step.outcome == DecodeOutcome::Key) {
    if (!step.from_sequence) {
      result.key = step.keystroke;
    } else if (SignalReport(step.meaning, result.report)) {
      result.outcome = DecodeOutcome::Report;
    } else if (!MeaningKeystroke(step.meaning, result.key)) {
      result.outcome = DecodeOutcome::Drop;
    }
  }
  return result;
}

size_t KeyDecoder::Push(const uint8_t* bytes, size_t length) {
  const size_t taken = length < FreeSpace() ? length : FreeSpace();
  std::memcpy(bytes_.data() + length_, bytes, taken);
  length_ += taken;
  return taken;
}

DecodedInput KeyDecoder::Next() { return Take(false); }

DecodedInput KeyDecoder::NextForced() { return Take(true); }

DecodedInput KeyDecoder::Take(bool at_end) {
  DecodedInput input;
  for (;;) {
    if (skip_ != Skip::None) {
      if (SkipBytes(at_end, input.report)) {
        input.kind = InputKind::Report;
        last_ = skipped_;
        last_length_ = skipped_length_;
        NoteReport(input.report);
        return input;
      }
      if (skip_ != Skip::None) {
        return input;  // the rest is still to come
      }
    }
    if (length_ == 0) {
      break;
    }
    if (after_cr_) {
      after_cr_ = false;
      if (bytes_[0] == kLf) {
        Remove(1);  // the LF of a CR LF that came in two reads
        continue;
      }
    }
    const DecodeStep step = DecodeKeyBytes(bytes_.data(), length_, at_end, encoding_);
    if (step.outcome == DecodeOutcome::Incomplete) {
      return input;
    }
    after_cr_ = step.outcome == DecodeOutcome::Key && step.length == 1 && bytes_[0] == kCr;
    if (step.outcome == DecodeOutcome::Drop) {
      skip_ = step.skip;
      Keep(skipped_, step.length);
      skipped_length_ = step.length;
      Remove(step.length);
      continue;
    }
    Keep(last_, step.length);
    last_length_ = step.length;
    Remove(step.length);
    if (step.outcome == DecodeOutcome::Key) {
      input.kind = InputKind::Key;
      input.key = step.key;
    } else {
      input.kind = InputKind::Report;
      input.report = step.report;
      NoteReport(step.report);
    }
    return input;
  }
  if (at_end) {
    after_cr_ = false;
  }
  return input;
}

bool KeyDecoder::SkipBytes(bool at_end, TerminalReport& report) {
  size_t used = 0;
  bool reported = false;
  while (skip_ != Skip::None && used < length_) {
    const uint8_t byte = bytes_[used];
    if (skip_ == Skip::String) {
      if (byte == kEsc) {
        if (used + 1 == length_) {
          if (at_end) {
            skip_ = Skip::None;  // the ESC is read anew, as Escape
          }
          break;  // else wait: it may be the start of ST
        }
        if (bytes_[used + 1] == '\\') {
          used += 2;  // ST
        }
        skip_ = Skip::None;  // otherwise the ESC starts the next sequence
      } else if (byte == kBel || IsAbort(byte)) {
        ++used;
        skip_ = Skip::None;
      } else if (byte < 0x20 || byte == kDel) {
        skip_ = Skip::None;  // a key: read anew
      } else {
        ++used;
      }
      continue;
    }
    // A control sequence longer than the buffer: skip to its final byte.
    const bool inside = IsParameterByte(byte) || IsIntermediate(byte);
    if (inside || IsFinal(byte)) {
      if (skipped_length_ < skipped_.size()) {
        skipped_[skipped_length_] = byte;  // the start, for LastBytes
      }
      ++skipped_length_;
      ++used;
    }
    if (inside) {
      if (!IsDigit(byte) && byte != ';' && byte != ':') {
        skip_ = Skip::Sequence;  // no longer a reply to report
      }
    } else if (IsFinal(byte)) {
      if (skip_ == Skip::ReplySequence && (byte == 'c' || byte == 'u')) {
        report = byte == 'c' ? TerminalReport::DeviceAttributes : TerminalReport::KeyProtocolFlags;
        reported = true;
      }
      skip_ = Skip::None;
    } else if (IsAbort(byte)) {
      ++used;
      skip_ = Skip::None;
    } else {
      skip_ = Skip::None;  // ESC, a control, DEL or a high byte: read anew
    }
  }
  Remove(used);
  return reported;
}

void KeyDecoder::NoteReport(TerminalReport report) {
  if (report == TerminalReport::KeyProtocolFlags) {
    encoding_ = KeyEncoding::KittyProtocol;  // the terminal speaks the protocol
  }
}

void KeyDecoder::Remove(size_t count) {
  std::memmove(bytes_.data(), bytes_.data() + count, length_ - count);
  length_ -= count;
}

void KeyDecoder::Keep(std::array<uint8_t, kLastBytesCapacity>& to, size_t count) const {
  std::memcpy(to.data(), bytes_.data(), count < to.size() ? count : to.size());
}

}  // namespace zorvik
