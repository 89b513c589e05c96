// A key source for tests: delivers the keystrokes of a caller's array in
// order, then reports the end of input for ever. No heap: the array belongs
// to the caller and must outlive the source.
#ifndef ZORVIK_KEYBOARD_SCRIPTED_SOURCE_H_
#define ZORVIK_KEYBOARD_SCRIPTED_SOURCE_H_

#include <cstddef>

#include "keyboard/keyboard.h"

namespace zorvik {

class ScriptedKeySource final : public KeySource {
 public:
  ScriptedKeySource(const Keystroke* keys, size_t count) : keys_(keys), count_(count) {}

  SourceResult NextKeystroke(Keystroke& key) override {
    if (delivered_ == count_) {
      return SourceResult::End;
    }
    key = keys_[delivered_++];
    return SourceResult::Key;
  }

  // How many keystrokes the service has taken so far.
  size_t delivered() const { return delivered_; }

 private:
  const Keystroke* keys_;
  size_t count_;
  size_t delivered_ = 0;
};

// Stores the keystrokes in the service's buffer as keys typed before
// start-up, for either kind of service. Returns how many were stored: fewer
// than count when the buffer filled up.
inline size_t TypeAhead(const Keystroke* keys, size_t count) {
  size_t stored = 0;
  while (stored < count && StoreKeystroke(keys[stored])) {
    ++stored;
  }
  return stored;
}

}  // namespace zorvik

#endif  // ZORVIK_KEYBOARD_SCRIPTED_SOURCE_H_
