/*
 * Linear searches of kBases by code, by key or by word, each returning a pointer into that
 * constant table, so the caller owns nothing, or nullptr when no row matches.
 */
#include "dialogue/bases.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shortstr/shortstr.h"

namespace zorvik {
namespace {

// ASCII letters folded to upper case; every other byte stays.
uint8_t Upper(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - ('a' - 'A')) : byte;
}

bool SameWordNoCase(std::string_view a, std::string_view b) {
  // Unequal lengths end it here, so b[i] stays in range and "hex" does not match "hexadecimal".
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

const BaseRow* FindBase(BaseCode code) {
  for (const BaseRow& base : kBases) {
    if (base.code == code) {
      return &base;
    }
  }
  return nullptr;
}

const BaseRow* FindBaseByKey(KeyCode key) {
  for (const BaseRow& base : kBases) {
    if (CharPosition(base.keys, key) != 0) {
      return &base;
    }
  }
  return nullptr;
}

const BaseRow* FindBaseByWord(std::string_view word) {
  // The table's names are longer than one character, so a single one can only be a key: "h"
  // becomes H and finds hexadecimal.
  if (word.size() == 1) {
    return FindBaseByKey(Upper(word[0]));
  }
  for (const BaseRow& base : kBases) {
    for (std::string_view name : base.words) {
      if (SameWordNoCase(word, name)) {
        return &base;
      }
    }
  }
  return nullptr;
}

}  // namespace zorvik
