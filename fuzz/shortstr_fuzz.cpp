// Fuzz target for the counted-string library: a little program of string
// operations read from the fuzz bytes, run on two CountedStrings and on two
// std::string models side by side. After every operation both strings must
// equal their models; every returned position must be 0 or name a character
// of the string; the forms where one string is both operands are reached
// whenever the program names the same string twice.
//
// Each step: an operation byte (bits 0-4 the operation, bit 5 the string
// acted on, bit 6 the second operand), then the operation's parameters.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shortstr/counted_string.h"
#include "shortstr/shortstr.h"
#include "tests/support/oracles.h"

namespace zorvik::fuzz {
namespace {

using Model = std::string;

// A length is one byte, so 255 characters is the most a string can hold; the models are cut to
// this wherever an operation could overflow.
constexpr size_t kMax = 255;

// Plain char may be signed, so the cast keeps bytes from 0x80 up positive in range tests, masks
// and subtractions.
uint8_t At(const Model& s, size_t i) { return static_cast<uint8_t>(s[i]); }

// The two white-space sets differ only in carriage return (13), which Narrow leaves out. Trimming
// and the search for a word's start use Narrow; removing white space and finding a word's end use
// Wide.
bool Narrow(uint8_t c) { return (c >= 9 && c <= 12) || c == ' '; }
bool Wide(uint8_t c) { return (c >= 9 && c <= 13) || c == ' '; }
uint8_t Up(uint8_t c) { return static_cast<uint8_t>(oracle::RefUpper(c)); }
uint8_t Down(uint8_t c) { return static_cast<uint8_t>(oracle::RefLower(c)); }

// Turns a 0-based index into a 1-based position, with 0 for "not found". Models have at most 255
// characters, so the largest index, 254, still fits the byte as 255.
uint8_t Position(size_t index) {
  return index == Model::npos ? 0 : static_cast<uint8_t>(index + 1);
}

// Both lengths are cut to max first. The first pair that differs after prepare decides through
// difference; otherwise the cut lengths are subtracted. "ab" against "abcd" gives -1 with max 3 (2
// - 3) and 0 with max 2.
template <typename Prepare, typename Difference>
int Compare(const Model& a, const Model& b, uint8_t max, Prepare prepare, Difference difference) {
  const size_t la = std::min<size_t>(a.size(), max);
  const size_t lb = std::min<size_t>(b.size(), max);
  for (size_t i = 0; i < std::min(la, lb); ++i) {
    const int x = prepare(At(a, i));
    const int y = prepare(At(b, i));
    if (x != y) {
      return difference(x, y);
    }
  }
  return static_cast<int>(la) - static_cast<int>(lb);
}

// A differing character gives just -1 or 1, but a common prefix still gives the full length
// difference: "a" against "abc" is -2.
int RefCompare(const Model& a, const Model& b, uint8_t max) {
  return Compare(
      a, b, max, [](uint8_t c) { return c; }, [](int x, int y) { return x < y ? -1 : 1; });
}
int RefCompareNoCase(const Model& a, const Model& b, uint8_t max) {
  return Compare(a, b, max, Up, [](int x, int y) { return x - y; });
}
// The top bit is dropped before folding case, so 0xC1 equals 'A' (0x41). RefKey7 plays no part in
// deciding equality; it only sets the size of the result once two characters differ.
int RefCompareNoCase7(const Model& a, const Model& b, uint8_t max) {
  return Compare(
      a, b, max, [](uint8_t c) { return Up(static_cast<uint8_t>(c & 0x7F)); },
      [](int x, int y) { return oracle::RefKey7(x) - oracle::RefKey7(y); });
}

class Program {
 public:
  explicit Program(FuzzInput& input) : in_(input) {}

  // The cap of 200 steps bounds the time of one input. A step that starts on the last bytes still
  // completes, because missing parameters read as 0.
  void Run() {
    for (int step = 0; step < 200 && !in_.empty(); ++step) {
      Step();
      Verify();
    }
  }

 private:
  void Step() {
    // Example: 0x36 has 22 in its low five bits, bit 5 set and bit 6 clear, so string 0 is
    // concatenated onto string 1.
    const uint8_t op = in_.Byte();
    const int t = (op >> 5) & 1;  // the string acted on
    const int o = (op >> 6) & 1;  // the second operand; o == t is the aliasing form
    CountedString& s = strings_[t];
    Model& m = models_[t];
    const CountedString& other = strings_[o];
    const Model other_model = models_[o];  // taken before s changes (they may be one)
    // Set before the operation runs, so that a failure in its own checks or in Verify names the
    // right step.
    name_ = "op " + std::to_string(op & 31) + " on " + std::to_string(t) + "," + std::to_string(o);

    switch (op & 31) {
      case 0: {  // load bytes
        m = in_.Text();
        s = FromView(m);
        break;
      }
      case 1: {  // scribble behind the length: never part of any result
        const uint8_t fill = in_.Byte();
        // Length and model stay as they are, so a later operation that takes in bytes past the
        // length will differ from the model.
        std::fill(s.chars.begin() + s.length, s.chars.end(), fill);
        break;
      }
      case 2: {
        // Separate declarators are evaluated left to right, which fixes which byte is the
        // position. As arguments of one call their order would be unspecified, and saved inputs
        // could change meaning.
        const uint8_t position = in_.Byte(), count = in_.Byte();
        DeleteChars(s, position, count);
        // Position 0 counts as 1. On "abcde", position 4 with count 5 reaches past the end and
        // leaves "abc"; position 2 with count 2 leaves "ade".
        const size_t p = position == 0 ? 1 : position;
        if (count != 0 && p <= m.size()) {
          if (p + count - 1 >= m.size()) {
            m.resize(p - 1);
          } else {
            m.erase(p - 1, count);
          }
        }
        break;
      }
      case 3: {
        const uint8_t c = in_.Byte();
        CheckPosition(CharPosition(s, c), Position(m.find(static_cast<char>(c))), m);
        CheckPosition(LastCharPosition(s, c), Position(m.rfind(static_cast<char>(c))), m);
        const uint8_t fc = Up(c);
        size_t found = Model::npos;
        // The model has no caseless search, so both sides are folded by hand and the first match
        // wins.
        for (size_t i = 0; i < m.size(); ++i) {
          if (Up(At(m, i)) == fc) {
            found = i;
            break;
          }
        }
        CheckPosition(CharPositionNoCase(s, c), Position(found), m);
        break;
      }
      case 4: {
        const uint8_t position = in_.Byte();
        const size_t p = position == 0 ? 1 : position;
        const uint8_t want = p > m.size() ? 0 : At(m, p - 1);
        FUZZ_CHECK(CharAt(s, position) == want, name_ + " CharAt " + std::to_string(position));
        FUZZ_CHECK(StrLength(s) == m.size(), name_ + " StrLength");
        break;
      }
      case 5: {
        const uint8_t c = in_.Byte(), position = in_.Byte();
        SetCharAt(s, c, position);
        // Unlike CharAt, position 0 is not taken as 1 here: it writes nothing, as does a position
        // past the end, so the length never changes.
        if (position != 0 && position <= m.size()) {
          m[position - 1] = static_cast<char>(c);
        }
        break;
      }
      case 6: {
        const uint8_t c = in_.Byte();
        AppendChar(s, c);
        // On a full string the new character is dropped and the old text stays.
        if (m.size() < kMax) {
          m += static_cast<char>(c);
        }
        break;
      }
      case 7: {
        const uint8_t got = TakeFirstChar(s);
        uint8_t want = 0;
        if (!m.empty()) {
          want = At(m, 0);
          m.erase(0, 1);
        }
        FUZZ_CHECK(got == want, name_ + " TakeFirstChar");
        break;
      }
      case 8: {
        size_t want = Model::npos;
        // An empty search text must give 0, whereas rfind would report a match at the end of the
        // string; hence the guard.
        if (!other_model.empty() && !m.empty() && other_model.size() <= m.size()) {
          want = m.rfind(other_model);
        }
        const uint8_t got = LastSubstringPosition(s, other);
        CheckPosition(got, Position(want), m);
        if (got != 0) {
          FUZZ_CHECK(m.compare(got - 1, other_model.size(), other_model) == 0, name_);
        }
        break;
      }
      case 9: {
        const uint8_t max = in_.Byte();
        CheckCompare("CompareStringsN", CompareStringsN(s, other, max),
                     RefCompare(m, other_model, max));
        CheckCompare("CompareStringsNoCaseN", CompareStringsNoCaseN(s, other, max),
                     RefCompareNoCase(m, other_model, max));
        CheckCompare("CompareStringsNoCase7N", CompareStringsNoCase7N(s, other, max),
                     RefCompareNoCase7(m, other_model, max));
        // The forms without a limit are held to the same references with max 255, which cuts
        // nothing.
        CheckCompare("CompareStrings", CompareStrings(s, other), RefCompare(m, other_model, 255));
        CheckCompare("CompareStringsNoCase", CompareStringsNoCase(s, other),
                     RefCompareNoCase(m, other_model, 255));
        CheckCompare("CompareStringsNoCase7", CompareStringsNoCase7(s, other),
                     RefCompareNoCase7(m, other_model, 255));
        break;
      }
      case 10:
        UpperCaseStr(s);
        for (char& c : m) {
          c = static_cast<char>(Up(static_cast<uint8_t>(c)));
        }
        break;
      case 11:
        LowerCaseStr(s);
        for (char& c : m) {
          c = static_cast<char>(Down(static_cast<uint8_t>(c)));
        }
        break;
      case 12: {
        TrimLeft(s);
        size_t i = 0;
        // A carriage return stops the trimming, even with more blanks behind it.
        while (i < m.size() && Narrow(At(m, i))) {
          ++i;
        }
        m.erase(0, i);
        break;
      }
      case 13: {
        TrimRight(s);
        while (!m.empty() && Narrow(At(m, m.size() - 1))) {
          m.pop_back();
        }
        break;
      }
      case 14: {
        RemoveWhiteSpace(s);
        std::erase_if(m, [](char c) { return Wide(static_cast<uint8_t>(c)); });
        break;
      }
      case 15: {  // TakeFirstWord(word = strings_[t], s = strings_[o])
        TakeFirstWord(strings_[t], strings_[o]);
        const Model& source = other_model;
        size_t i = 0;
        while (i < source.size() && Narrow(At(source, i))) {
          ++i;
        }
        Model word, rest;
        if (i < source.size()) {
          // The character at i belongs to the word unconditionally, even a carriage return, which
          // Narrow does not skip but Wide would end on. "  ab cd" gives the word "ab" and leaves "
          // cd", with its blank; a string of blanks leaves both empty.
          size_t j = i + 1;
          while (j < source.size() && !Wide(At(source, j))) {
            ++j;
          }
          word = source.substr(i, j - i);
          rest = source.substr(j);
        }
        models_[o] = rest;
        models_[t] = word;  // one string for both: it holds the word
        break;
      }
      case 16: {
        const uint8_t fill = in_.Byte(), width = in_.Byte();
        PadLeft(s, fill, width);
        // A width at or below the current length changes nothing; padding never shortens.
        if (m.size() < width) {
          m.insert(0, width - m.size(), static_cast<char>(fill));
        }
        break;
      }
      case 17: {
        const uint8_t fill = in_.Byte(), width = in_.Byte();
        PadRight(s, fill, width);
        if (m.size() < width) {
          m.append(width - m.size(), static_cast<char>(fill));
        }
        break;
      }
      case 18: {
        const uint8_t max = in_.Byte();
        AppendChars(s, other, max);
        const size_t n = std::min<size_t>(other_model.size(), max);
        // Only what fits is appended: 250 characters plus 10 grow to 255, so 5 are taken. Using
        // the earlier copy keeps this right when a string is appended to itself.
        const size_t grown = std::min(m.size() + n, kMax);
        m += other_model.substr(0, grown - m.size());
        break;
      }
      case 19: {
        const uint8_t position = in_.Byte(), count = in_.Byte();
        CopyChars(s, other, position, count);
        const size_t p = position == 0 ? 1 : position;
        // Counts the characters from p to the end of the source, or 0 when p lies beyond it.
        // "abcde" from position 4 has 2, so a count of 5 yields "de".
        const size_t available = other_model.size() + 1 > p ? other_model.size() + 1 - p : 0;
        const size_t n = std::min<size_t>(count, available);
        // With n equal to 0, p - 1 may lie past the end, where substr would throw.
        m = n == 0 ? Model() : other_model.substr(p - 1, n);
        break;
      }
      case 20: {
        // A zero-terminated text; one without a NUL among its first 255
        // bytes is given exactly 255 bytes of storage, so a read past them
        // is caught by the address sanitizer.
        const uint8_t kind = in_.Byte();
        if (kind == 0) {
          StrFromZeroTerminated(s, nullptr);
          m.clear();
          break;
        }
        std::string bytes = in_.Bytes(kind == 1 ? 255 : in_.Byte());
        const size_t nul = bytes.find('\0');
        std::vector<char> storage(bytes.begin(), bytes.end());
        // Shorter texts without a NUL get one, so the read has a place to stop. This also gives an
        // empty text one byte of storage, so data() points at a real terminator.
        if (nul == std::string::npos && bytes.size() < 255) {
          storage.push_back('\0');
        }
        if (nul == std::string::npos && bytes.size() == 255) {
          m = bytes;
        } else {
          // Without a NUL, find returns npos, and the minimum then keeps the whole text.
          m = bytes.substr(0, std::min(nul, bytes.size()));
        }
        StrFromZeroTerminated(s, storage.data());
        break;
      }
      case 21:
        ReverseStr(s);
        std::reverse(m.begin(), m.end());
        break;
      case 22:
        Concatenate(s, other);
        // The overflow is lost from the end: 200 characters plus 100 keep the first 55 of the
        // second string.
        m = (m + other_model).substr(0, kMax);
        break;
      case 23: {
        const uint8_t c = in_.Byte();
        InsertFront(s, c);
        m.insert(m.begin(), static_cast<char>(c));
        // The new character always gets in; on a full string the last one falls off, the reverse
        // of AppendChar.
        if (m.size() > kMax) {
          m.pop_back();
        }
        break;
      }
      case 24:
        SetEmpty(s);
        m.clear();
        break;
      case 25:  // plain copy
        s = other;
        m = other_model;
        break;
      default: {  // a long string quickly: fill to a fuzz-chosen width
        // Operations 26 to 31 all land here and fill the string to 255 characters, so later steps
        // often meet the capacity limit. The subtraction below cannot wrap, since Verify has held
        // the model to kMax.
        const uint8_t fill = in_.Byte();
        PadRight(s, fill, 255);
        m.append(kMax - m.size(), static_cast<char>(fill));
        break;
      }
    }
  }

  // The range test comes first and does not depend on the expected value, so a position outside
  // the string is reported as such rather than as a plain mismatch.
  void CheckPosition(uint8_t got, uint8_t want, const Model& m) {
    FUZZ_CHECK(got == 0 || got <= m.size(), name_ + " position " + std::to_string(got) +
                                                " outside a string of " + std::to_string(m.size()));
    FUZZ_CHECK(got == want, name_ + " position " + std::to_string(got) + ", want " +
                                std::to_string(want) + " in \"" + Printable(m) + "\"");
  }

  // The exact number must match, not just its sign.
  void CheckCompare(const char* what, int got, int want) {
    FUZZ_CHECK(got == want,
               name_ + " " + what + " = " + std::to_string(got) + ", want " + std::to_string(want));
  }

  // Both strings are compared after every step, so a change to an operand that should only be read
  // is caught too.
  void Verify() {
    for (int i = 0; i < 2; ++i) {
      FUZZ_CHECK(models_[i].size() <= kMax, name_ + ": model too long");
      FUZZ_CHECK(View(strings_[i]) == models_[i], name_ + ": string " + std::to_string(i) +
                                                      " is \"" + Printable(strings_[i]) +
                                                      "\", want \"" + Printable(models_[i]) + "\"");
    }
  }

  // Held by reference, so the input must outlive the Program; the bytes consumed here advance the
  // caller's reader.
  FuzzInput& in_;
  std::array<CountedString, 2> strings_{};
  std::array<Model, 2> models_{};
  std::string name_;
};

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorvik::fuzz::FuzzInput input(data, size);
  // A failed check aborts the process, so returning from Run means that every step agreed with its
  // model.
  zorvik::fuzz::Program(input).Run();
  return 0;
}
