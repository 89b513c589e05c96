// The terminal key decoder. Three layers: the generic parser of CSI and SS3
// sequences (csi_parser.cpp), the tables of what each sequence means, and
// the PC keystroke of each key with its modifiers, from the PC keyboard's
// table (pc_keys.h). KeyDecoder adds the buffer and what must outlive one
// step: a CR whose LF may follow, a string or over-long sequence being
// skipped, the key encoding the terminal has shown, and whether the kitty
// protocol is on.
//
// Each table notes the sequences of its terminal family and what they
// mean, and each step what it reads; whatever the terminal calls itself,
// all of them are accepted. Where a sequence carries modifiers, Alt wins
// over Ctrl and Ctrl over Shift, as on the PC; a Meta modifier counts as
// Alt and the other bits are ignored (csi::Modifiers). Every sequence not
// known is consumed whole with no keystroke: mouse reports, focus events,
// the bracketed-paste markers, anything with a private marker or an
// intermediate byte. Control sequences end as in a terminal's parser
// (csi_parser.h), at any length: one longer than kMaxSequenceLength bytes
// is skipped to its end as its bytes come, also across pushes (a long
// device attributes answer is still reported).
#include "keyboard/decoder.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "keyboard/internal/csi_parser.h"
#include "keyboard/internal/decoder_step.h"
#include "keyboard/internal/kitty_report.h"
#include "keyboard/pc_keys.h"

namespace zorvik {

namespace {

constexpr uint8_t kEsc = 0x1B, kCr = 0x0D, kLf = 0x0A, kBel = 0x07, kDel = 0x7F;

using csi::IsAbort;
using csi::IsDigit;
using csi::IsFinal;
using csi::IsIntermediate;
using csi::IsParameterByte;
using csi::kAlt;
using csi::kCtrl;
using csi::kShift;
using csi::Parse;
using csi::ParseResult;
using csi::Sequence;

// --- Keys and their PC keystrokes --------------------------------------------

enum class Key : uint8_t {
  // The grey cursor block, the function keys, Shift-Tab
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
  // The keypad in the order of the kitty protocol's codes (kKittyKeypad):
  // what it is labelled, then the cursor forms (Num Lock off), told apart
  // from the grey block.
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
  KpSlash,
  KpStar,
  KpMinus,
  KpPlus,
  KpEnter,
  KpEqual,
  KpComma,
  KpLeft,
  KpRight,
  KpUp,
  KpDown,
  KpPageUp,
  KpPageDown,
  KpHome,
  KpEnd,
  KpInsert,
  KpDelete,
  Centre,  // keypad 5 with Num Lock off
  kNamedCount,
  Char,    // an ASCII code with modifiers (CSI u forms)
  Ignore,  // known, but no keystroke
};

constexpr auto kFirstKeypadKey = static_cast<size_t>(Key::Kp0);
static_assert(static_cast<size_t>(Key::kNamedCount) - kFirstKeypadKey == kKittyKeypadSize);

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
  Key key;
  uint8_t make_code;
  uint8_t prefix;
  Forms forms;
};

// Every named key, in the order of Key: the keys before the keypad here,
// the keypad's from kKittyKeypad, its digit forms and '.' as their Shift
// forms, the separator as ',', the operators plain, the cursor forms with
// Shift ignored.
constexpr auto kNamedKeys = [] {
  std::array<NamedKey, static_cast<size_t>(Key::kNamedCount)> keys = {{
      {Key::Up, 0x48, kPrefixE0, Forms::ByModifiers},
      {Key::Down, 0x50, kPrefixE0, Forms::ByModifiers},
      {Key::Right, 0x4D, kPrefixE0, Forms::ByModifiers},
      {Key::Left, 0x4B, kPrefixE0, Forms::ByModifiers},
      {Key::Home, 0x47, kPrefixE0, Forms::ByModifiers},
      {Key::End, 0x4F, kPrefixE0, Forms::ByModifiers},
      {Key::Insert, 0x52, kPrefixE0, Forms::ByModifiers},
      {Key::Delete, 0x53, kPrefixE0, Forms::ByModifiers},
      {Key::PageUp, 0x49, kPrefixE0, Forms::ByModifiers},
      {Key::PageDown, 0x51, kPrefixE0, Forms::ByModifiers},
      {Key::F1, 0x3B, kPrefixNone, Forms::ByModifiers},
      {Key::F2, 0x3C, kPrefixNone, Forms::ByModifiers},
      {Key::F3, 0x3D, kPrefixNone, Forms::ByModifiers},
      {Key::F4, 0x3E, kPrefixNone, Forms::ByModifiers},
      {Key::F5, 0x3F, kPrefixNone, Forms::ByModifiers},
      {Key::F6, 0x40, kPrefixNone, Forms::ByModifiers},
      {Key::F7, 0x41, kPrefixNone, Forms::ByModifiers},
      {Key::F8, 0x42, kPrefixNone, Forms::ByModifiers},
      {Key::F9, 0x43, kPrefixNone, Forms::ByModifiers},
      {Key::F10, 0x44, kPrefixNone, Forms::ByModifiers},
      {Key::F11, 0x57, kPrefixNone, Forms::ByModifiers},
      {Key::F12, 0x58, kPrefixNone, Forms::ByModifiers},
      {Key::ShiftTab, 0x0F, kPrefixNone, Forms::Shifted},
  }};
  for (size_t i = 0; i < kKittyKeypadSize; ++i) {
    const KittyKeypadKey& pad = kKittyKeypad[i];
    const auto key = static_cast<Key>(kFirstKeypadKey + i);
    const Forms forms = key == Key::KpComma              ? Forms::Comma
                        : pad.form == KeypadForm::Digit  ? Forms::Shifted
                        : pad.form == KeypadForm::Cursor ? Forms::ShiftIgnored
                                                         : Forms::Plain;
    keys[kFirstKeypadKey + i] = {key, pad.make_code, pad.prefix, forms};
  }
  return keys;
}();
static_assert(
    [] {
      for (size_t i = 0; i < kNamedKeys.size(); ++i) {
        if (kNamedKeys[i].key != static_cast<Key>(i)) {
          return false;
        }
      }
      return true;
    }(),
    "kNamedKeys follows the order of Key, entry by entry");

// Where in the PC keyboard's table each named key stands. Indices, not
// pointers: a pointer comparison is no constant expression in every build.
constexpr auto kNamedPcKeys = [] {
  std::array<size_t, kNamedKeys.size()> at{};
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

// The keystroke of one byte typed on its own: printable ASCII as itself
// with its US-layout scan code; Ctrl-letters as their control codes with
// the letter's scan code; Tab 09h/0Fh; Backspace (7Fh or 08h) as 08h/0Eh;
// the NUL byte (Ctrl-Space, Ctrl-@) as 00h/03h; CR and LF as Enter
// (0Dh/1Ch: CR, LF and CR LF are each one Enter, KeyDecoder::NextInput).
// Bytes of 80h and above that are not part of a sequence are their own
// character codes with scan code 0 (the program works in single bytes;
// UTF-8 arrives as its separate bytes). 8-bit C1 controls are not taken as
// such: 9Bh and 9Ch are UTF-8 continuation bytes too.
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

// The keystroke of Alt with the key that sends byte, as ESC byte arrives;
// false for the combinations that give no keystroke. ESC with a letter
// (either case) is Alt-letter, character 0 with the letter's scan code;
// with a digit, '-' or '=' (or their shifted characters) character 0 with
// scan codes 78h-83h; with other printable characters character 0 with that
// key's scan code (they have no translation, so they read as 0 and the
// dialogue ignores them), but ESC space is Alt-Space, the blank with its
// scan code (20h/39h); ESC Backspace 00h/0Eh; ESC CR or ESC LF 00h/1Ch; ESC
// Tab is Shift-Tab (what Linux consoles send); ESC with another control
// byte gives no keystroke. Every caller has
// checked that the byte is below 80h (an ESC before a higher byte is
// Escape on its own).
bool AltByteKeystroke(uint8_t byte, Keystroke& key) {
  assert(byte < 0x80);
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
  // The Alt form of the key that types it: character 0 with the key's scan
  // code (the top row from 1 to = with Alt scan codes of their own), the
  // space bar keeping its blank.
  const TypingKey typing = FindTypingKey(byte);
  if (typing.key == nullptr || typing.key->alt == kNoKeystroke) {
    return false;
  }
  key = typing.key->alt;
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

// The break, the suspend or the quit a character code with modifiers is
// (CSI u and CSI 27;m;code~: a terminal the kitty protocol is on in sends
// these instead of the bytes its line discipline raises signals for), by
// StopKeyOf over the US key that types the code.
StopKey CharStopKey(uint8_t code, uint8_t mods) {
  const TypingKey typing = FindTypingKey(code);
  Keystroke pair;
  if (typing.key == nullptr || !CharKeystroke(code, mods, pair)) {
    return StopKey::None;
  }
  return StopKeyOf(*typing.key, {.ctrl = (mods & kCtrl) != 0, .alt = (mods & kAlt) != 0}, pair);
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
  if (pc_key.kind == PcKeyKind::Keypad && (meaning.mods & kAlt) != 0) {
    // The PC's Alt with a keypad key enters a character on Alt's release,
    // which these forms cannot tell: no keystroke, whatever the key typed.
    return false;
  }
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
//
// The application keypad (which the program never asks for, but which
// arrives anyway) reads as what the keys are labelled: digits, + - * / .
// and Enter, with the keypad's scan codes. The keypad Enter and '/' are
// what the PC's enhanced read gives for them, 0Dh/E0h and 2Fh/E0h, in
// every keypad form (SS3 M, SS3 o, the kitty protocol's codes, with any
// modifiers). SS3 Q R S are F2-F4 as xterm sends them (kFinals), not the
// Linux console's application-keypad / * -.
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
    // are output commands elsewhere, as the grey block, its Shift forms as
    // the plain keys (as Shift with the grey block reads elsewhere). Its
    // Delete, CSI P, depends on the encoding (kEncodedSequences). No X10
    // mouse report (CSI M and three raw bytes) can come for CSI M: mouse
    // reporting stays off.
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
// The Linux console's Pause key, which also sends CSI P, reads as the grey
// Delete (the dialogue ignores it either way).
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
// (xterm-like terminals, tmux, the Linux console, rxvt, and kitty's
// protocol, which sends F2 and F4 as CSI Q and S, and F1 as CSI P where
// kEncodedSequences says so; no terminal sends CSI Q or CSI S for anything
// else), with the xterm modifier parameter m. Terminology's modified F1-F4,
// CSI O m P to CSI O m S (the modifier as bare digits), are read as
// CSI 1;m P to S (csi_parser.h). The cursor keys are the grey block: E0h
// with the key's scan code, Ctrl forms with the Ctrl scan codes, Alt forms
// character 0 with scan codes 97h-A3h; the keypad centre (CSI E) 00h/4Ch,
// Ctrl 8Fh, nothing with Alt (the PC's Alt with a keypad key is its
// character entry, keyboard/alt_keypad.h).
struct FinalRecord {
  uint8_t final;
  Key key;
};

constexpr FinalRecord kFinals[] = {
    {'A', Key::Up},     {'B', Key::Down}, {'C', Key::Right}, {'D', Key::Left},
    {'E', Key::Centre}, {'F', Key::End},  {'H', Key::Home},  {'P', Key::F1},
    {'Q', Key::F2},     {'R', Key::F3},   {'S', Key::F4},
};

// Numbers of CSI n~ and CSI n;m~, with the xterm modifier parameter m
// (and rxvt's CSI n$, n^, n@: Shift, Ctrl, Ctrl+Shift).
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
    {kKittyKeypadBegin, Key::Centre},
};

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

// CSI code;m u and CSI 27;m;code ~ (kitty, modifyOtherKeys), sub-fields
// after ':' allowed (code:shifted:base, m:event), a third field (text)
// ignored. That is the reading while the kitty protocol is off or on with
// "disambiguate escape codes" alone (the full key report is KeyReportIn's):
// - codes below 80h as that character with the modifiers applied
//   (CharKeystroke; Escape is CSI 27 u, delivered at once);
// - the protocol's keypad codes (kKittyKeypad) as the keypad: with Num
//   Lock on what the key is labelled, as the application keypad ('=' with
//   the '=' key's scan code, the separator as ',' with the keypad '.'
//   key's; the digits, '.' and the separator give nothing with Alt); with
//   Num Lock off character 0 with scan codes 47h-53h (the PC keypad's cursor
//   keys, so keypad Delete reads FFh), Ctrl forms with the Ctrl scan codes
//   (Ctrl-Left 73h ... Ctrl-centre 8Fh), nothing with Alt, Shift alone
//   ignored; KP_BEGIN also as CSI 57427 ~;
// - other codes (the protocol's other functional keys, characters from
//   80h) give no keystroke.
// A release (event type 3) gives no keystroke (Interpret); a repeat is a
// keystroke as a press is.
Meaning CodeMeaning(uint32_t code, uint8_t mods) {
  if (code < 0x80) {
    return {Key::Char, mods, static_cast<uint8_t>(code)};
  }
  if (FindKittyKeypad(code) != nullptr) {
    return {static_cast<Key>(kFirstKeypadKey + (code - kKittyKeypadFirst)), mods};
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
  if (s.introducer == '[' && count >= 2 && s.second[1] == kKittyRelease) {
    meaning = {Key::Ignore};  // a key let go
    return true;
  }
  Key key;
  if (LookUpFinal(s.final, key)) {
    // CSI x, CSI 1;m x; SS3 also SS3 m x and SS3 1;m x.
    if (count == 0 || (count == 2 && p0 <= 1)) {
      meaning = {key, csi::Modifiers(p1, encoding)};
      return true;
    }
    if (count == 1 && s.introducer == 'O') {
      meaning = {key, csi::Modifiers(p0, encoding)};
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
        meaning = CodeMeaning(s.parameters[2], csi::Modifiers(p1, encoding));
        return true;
      }
      if ((count == 1 || count == 2) && LookUpNumber(p0, meaning)) {
        meaning.mods |= csi::Modifiers(p1, encoding);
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
        meaning = CodeMeaning(p0, csi::Modifiers(p1, encoding));
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The reports among the terminal's replies, each delivered in its place
// among the keystrokes: KeyProtocolFlags for CSI ? flags u, the kitty
// keyboard protocol's flags reply (so the terminal speaks the protocol;
// the report's value is the flags), DeviceAttributes for CSI ? ... c, a
// primary device attributes answer.
bool ReplyReport(const Sequence& s, TerminalReport& report, uint32_t& value) {
  if (s.introducer != '[' || s.marker != '?' || s.intermediates != 0 || s.malformed) {
    return false;
  }
  if (s.final == 'u') {
    report = TerminalReport::KeyProtocolFlags;
    value = s.parameters[0];
    return true;
  }
  if (s.final == 'c') {
    report = TerminalReport::DeviceAttributes;
    return true;
  }
  return false;
}

// The kitty protocol's key report of a key pressed, repeated or let go:
// CSI code[:shifted[:base]];m[:event];text u, and the keypad centre's
// CSI E form (KP_BEGIN in the legacy form CSI E, CSI 1;m[:event] E), which
// is the same key. False for any other sequence. It is read so while the
// program has the protocol on with more flags in force than "disambiguate"
// (KeyDecoder::SetKeyProtocolOn), and made into the PC keystroke by the
// rules of keyboard/internal/kitty_report.h; the legacy forms kitty keeps
// for the other keys then (CSI 1;m A to S, CSI n;m ~) are read as above,
// their lock bits ignored.
bool KeyReportIn(const Sequence& s, KittyKeyReport& report) {
  if (s.introducer != '[' || s.marker != 0 || s.intermediates != 0 || s.malformed) {
    return false;
  }
  const uint32_t m = s.parameters[1];
  const uint32_t event = s.second[1] != 0 ? s.second[1] : kKittyPress;
  if (s.final == 'u' && s.parameter_count >= 1 && s.parameter_count <= 3) {
    report = {.code = s.parameters[0],
              .base = s.third[0],
              .mods = csi::ModifierBits(m),
              .text = s.subfields[2] == 1 ? s.parameters[2] : 0,
              .event = event};
    return true;
  }
  if (s.final == 'E' &&
      (s.parameter_count == 0 || (s.parameter_count == 2 && s.parameters[0] <= 1))) {
    report = {.code = kKittyKeypadBegin, .mods = csi::ModifierBits(m), .event = event};
    return true;
  }
  return false;
}

// --- One step ------------------------------------------------------------------

DecodeStep KeyStep(Keystroke key, size_t length) {
  return {{InputKind::Key, key, TerminalReport::None}, static_cast<uint8_t>(length), Skip::None};
}
DecodeStep DropStep(size_t length, Skip skip = Skip::None) {
  return {{}, static_cast<uint8_t>(length), skip};
}
DecodeStep IncompleteStep() { return {}; }
DecodeStep ReportStep(TerminalReport report, size_t length, uint32_t value = 0) {
  return {{InputKind::Report, {}, report, value}, static_cast<uint8_t>(length), Skip::None};
}

constexpr Keystroke kEscape{kEsc, 0x01};

DecodeStep AltStep(uint8_t byte, size_t length) {
  Keystroke key;
  return AltByteKeystroke(byte, key) ? KeyStep(key, length) : DropStep(length);
}

// The step for a complete sequence that means a key, with the modifiers of
// an ESC before it added: a keystroke, a Stop report (only while the kitty
// protocol is on: elsewhere they are the keystrokes of 03h, 1Ah, 1Ch), or
// nothing.
DecodeStep MeaningStep(Meaning meaning, size_t length, DecodeMode mode) {
  if (mode.protocol_on && meaning.key == Key::Char) {
    if (const StopKey stop = CharStopKey(meaning.code, meaning.mods); stop != StopKey::None) {
      DecodeStep step = ReportStep(TerminalReport::Stop, length);
      step.input.stop = stop;
      return step;
    }
  }
  Keystroke key;
  return MeaningKeystroke(meaning, key) ? KeyStep(key, length) : DropStep(length);
}

// A sequence after ESC at bytes[0]. key_sequence tells a key read from a
// complete sequence from ESC [ and ESC O read as Alt keys.
DecodeStep DecodeSequence(const uint8_t* bytes, size_t length, bool at_end, DecodeMode mode,
                          uint8_t prefix_mods, bool& key_sequence) {
  key_sequence = false;
  Sequence sequence;
  const ParseResult parsed = csi::ParseSequence(bytes, length, sequence);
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
      const bool number = sequence.introducer == '[' && csi::IsRxvtNumber(sequence);
      return DropStep(parsed.length, reply    ? Skip::ReplySequence
                                     : number ? Skip::NumberSequence
                                              : Skip::Sequence);
    }
    case Parse::Complete:
      break;
  }
  const size_t used = parsed.length;
  TerminalReport report = TerminalReport::None;
  uint32_t value = 0;
  if (ReplyReport(sequence, report, value)) {
    return ReportStep(report, used, value);
  }
  KittyKeyReport key;
  if (mode.FullKeyReport() && KeyReportIn(sequence, key)) {
    if ((prefix_mods & kAlt) != 0) {
      key.mods |= kAlt;  // an ESC before it, as the other forms take it
    }
    // A release is no key; KeyDecoder reads it for the Alt-keypad entry.
    const DecodedInput input = key.event == kKittyRelease ? DecodedInput{} : KittyKeyInput(key);
    key_sequence = static_cast<bool>(input);
    DecodeStep step =
        input ? DecodeStep{input, static_cast<uint8_t>(used), Skip::None} : DropStep(used);
    step.key_report = true;
    step.report = key;
    return step;
  }
  Meaning meaning;
  if (!Interpret(bytes, used, sequence, mode.encoding, meaning)) {
    return DropStep(used);
  }
  key_sequence = meaning.key != Key::Ignore;  // a focus report, a release: no key
  meaning.mods |= prefix_mods;
  return MeaningStep(meaning, used, mode);
}

// The second byte of the introducers of the OSC, DCS and APC strings that
// terminals reply with. SOS (ESC X) and PM (ESC ^) are no reply to anything
// the program asks, and are Alt-X and Alt-^ in the ESC-prefix terminals.
bool IsStringIntroducer(uint8_t byte) { return byte == ']' || byte == 'P' || byte == '_'; }

// ESC and what follows: alone the Escape key (1Bh/01h), but only once the
// wait ran out or the input ended, since every sequence starts with ESC as
// well; with [ or O a sequence; with ], P or _ (OSC, DCS, APC) a string as
// soon as any byte follows, skipped whole up to ST or BEL (KeyDecoder::
// SkipBytes), or alone at the end Alt with ], P or _ (ESC X and ESC ^ are
// Alt-X and Alt-^ like any ESC and character: the strings they open in a
// terminal's parser, SOS and PM, are never part of a reply); with another
// character below 80h its Alt key (AltByteKeystroke). ESC ESC is Escape
// then what follows, except that ESC before a cursor or function key
// sequence adds Alt (rxvt's and tmux's Alt form).
DecodeStep DecodeEscape(const uint8_t* bytes, size_t length, bool at_end, DecodeMode mode) {
  if (length == 1) {
    return at_end ? KeyStep(kEscape, 1) : IncompleteStep();
  }
  const uint8_t next = bytes[1];
  bool key_sequence = false;
  if (next == '[' || next == 'O') {
    return DecodeSequence(bytes, length, at_end, mode, 0, key_sequence);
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
    DecodeStep inner = DecodeSequence(bytes + 1, length - 1, at_end, mode, kAlt, key_sequence);
    if (inner.Incomplete()) {
      return inner;
    }
    if (!key_sequence) {
      // Escape, then what follows on its own: ESC [ at the end (Alt-[), a
      // reply, or a sequence that is no key.
      return KeyStep(kEscape, 1);
    }
    if (inner.input.kind == InputKind::None) {
      return DropStep(inner.length + 1u);  // Alt with a key the PC gives nothing for
    }
    ++inner.length;
    return inner;
  }
  if (next >= 0x80) {
    return KeyStep(kEscape, 1);
  }
  return AltStep(next, 2);
}

}  // namespace

DecodeStep DecodeKeyBytes(const uint8_t* bytes, size_t length, bool at_end, DecodeMode mode) {
  const uint8_t byte = bytes[0];
  if (byte == kEsc) {
    return DecodeEscape(bytes, length, at_end, mode);
  }
  if (byte == kCr && length >= 2 && bytes[1] == kLf) {
    return KeyStep(ByteKeystroke(kCr), 2);
  }
  return KeyStep(ByteKeystroke(byte), 1);
}

KeyEncoding EncodingOf(const KeyDecoder& decoder) { return decoder.encoding_; }

size_t LastLengthOf(const KeyDecoder& decoder) { return decoder.last_length_; }

KeyDecoder::KeyDecoder() : encoding_(KeyEncoding::Legacy), skip_(Skip::None) {}

bool KeyDecoder::ReplyInProgress() const {
  return length_ >= 2 && bytes_[0] == kEsc && bytes_[1] == '[' &&
         (length_ == 2 || bytes_[2] == '?');
}

void KeyDecoder::DiscardPending() {
  length_ = 0;
  after_cr_ = false;
  skip_ = Skip::None;
}

size_t KeyDecoder::Push(const uint8_t* bytes, size_t length) {
  const size_t taken = length < FreeSpace() ? length : FreeSpace();
  std::memcpy(bytes_.data() + length_, bytes, taken);
  length_ += taken;
  return taken;
}

DecodedInput KeyDecoder::Next() { return NextInput(false); }

DecodedInput KeyDecoder::NextForced() { return NextInput(true); }

// A CR is delivered at once; a LF that arrives next, even in a later push,
// is swallowed; a time-out or the end of input forgets the CR.
DecodedInput KeyDecoder::NextInput(bool at_end) {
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
    DecodeStep step =
        DecodeKeyBytes(bytes_.data(), length_, at_end, {encoding_, protocol_on_, protocol_flags_});
    if (step.Incomplete()) {
      return input;
    }
    if (step.key_report) {
      step.input = ThroughAltKeypad(step.report, step.input);
    } else if (step.input.kind == InputKind::Key) {
      alt_entry_.Reset();  // another key ends the Alt-keypad entry
    }
    after_cr_ = step.input.kind == InputKind::Key && step.length == 1 && bytes_[0] == kCr;
    if (step.input.kind == InputKind::None) {
      skip_ = step.skip;
      CopyFront(skipped_, step.length);
      skipped_length_ = step.length;
      Remove(step.length);
      continue;
    }
    CopyFront(last_, step.length);
    last_length_ = step.length;
    Remove(step.length);
    if (step.input.kind == InputKind::Report) {
      NoteReport(step.input.report);
    }
    return step.input;
  }
  if (at_end) {
    after_cr_ = false;
  }
  return input;
}

DecodedInput KeyDecoder::ThroughAltKeypad(const KittyKeyReport& report, DecodedInput input) {
  if (!protocol_on_ || (protocol_flags_ & kReportEventTypes) == 0) {
    return input;  // no releases come: Alt with the keypad gives nothing
  }
  const KittyKeyPlace place = KittyKeyPlaceOf(report);
  if (report.event == kKittyRelease) {
    if (place.key != nullptr && place.key->kind == PcKeyKind::Alt) {
      if (const Keystroke entered = alt_entry_.AltReleased(); !(entered == kNoKeystroke)) {
        return {InputKind::Key, entered};
      }
    }
    return {};  // the other releases mean nothing here
  }
  if (place.key == nullptr) {
    if (!IsKittyModifierCode(report.code)) {
      alt_entry_.Reset();  // a key the PC does not have
    }
    return input;
  }
  const bool repeat = report.event == kKittyRepeat;
  return alt_entry_.KeyDown(*place.key, place.state, repeat) ? DecodedInput{} : input;
}

// A string (OSC, DCS, APC) is consumed, whatever its length, up to ST
// (ESC \) or BEL, and gives no keystroke. It never swallows input for ever:
// CAN or SUB ends it and is consumed; an ESC not followed by \ ends it and
// starts the next sequence; another control byte or DEL ends it and is
// read as the key it is (terminals' replies hold none, and Enter,
// Backspace and Escape keep working). A time-out does not end a string or a
// long sequence being skipped, since a terminal's reply may come in several
// reads; only an ESC that ends the bytes so far inside a string, which may
// begin ST, is the Escape key once the wait runs out.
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
      const bool field_byte = IsDigit(byte) || byte == ';' || byte == ':';
      if (skip_ == Skip::NumberSequence && byte == '$') {
        skip_ = Skip::None;  // rxvt's final after a number
      } else if (!field_byte || (skip_ == Skip::NumberSequence && !IsDigit(byte))) {
        // No longer a reply to report (a byte no reply has), nor an rxvt key
        // (more than one number).
        skip_ = Skip::Sequence;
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

void KeyDecoder::CopyFront(std::array<uint8_t, kLastBytesCapacity>& to, size_t count) const {
  std::memcpy(to.data(), bytes_.data(), count < to.size() ? count : to.size());
}

}  // namespace zorvik
