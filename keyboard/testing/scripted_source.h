// Key sources for tests. ScriptedKeySource delivers the keystrokes of a
// caller's array in order, then reports the end of input for ever; it can
// also answer a request with an interruption, as a signal arriving during the
// wait would. WatchedKeySource hands each request on to another source and
// runs a test's check first, at the moments the program waits for a key. No
// heap: the array belongs to the caller and must outlive the source.
#ifndef ZORVIK_KEYBOARD_TESTING_SCRIPTED_SOURCE_H_
#define ZORVIK_KEYBOARD_TESTING_SCRIPTED_SOURCE_H_

#include <cstddef>
#include <utility>

#include "keyboard/keyboard.h"

namespace zorvik {

class ScriptedKeySource final : public KeySource {
 public:
  ScriptedKeySource(const Keystroke* keys, size_t count) : keys_(keys), count_(count) {}

  // The request for the keystroke at `index` (`count`: the request that
  // would report the end) first answers Interrupted once, after calling
  // `signal` when it is not null, as the signal's handler would run.
  void InterruptBefore(size_t index, void (*signal)()) {
    plan_ = Plan::Once;
    at_ = index;
    signal_ = signal;
  }

  // Every request first answers Interrupted once, after calling `signal`
  // when it is not null; the request after it answers as usual.
  void InterruptBeforeEach(void (*signal)()) {
    plan_ = Plan::Each;
    signal_ = signal;
  }

  SourceResult NextKeystroke(Keystroke& key) override {
    const bool interrupt =
        plan_ == Plan::Each ? !interrupted_ : plan_ == Plan::Once && delivered_ == at_;
    if (interrupt) {
      interrupted_ = true;
      if (plan_ == Plan::Once) {
        plan_ = Plan::None;
      }
      if (signal_ != nullptr) {
        signal_();
      }
      return SourceResult::Interrupted;
    }
    interrupted_ = false;
    if (delivered_ == count_) {
      return SourceResult::End;
    }
    key = keys_[delivered_++];
    return SourceResult::Key;
  }

  // How many keystrokes the service has taken so far.
  size_t delivered() const { return delivered_; }

 private:
  enum class Plan { None, Once, Each };

  const Keystroke* keys_;
  size_t count_;
  size_t delivered_ = 0;
  Plan plan_ = Plan::None;
  size_t at_ = 0;
  void (*signal_)() = nullptr;
  bool interrupted_ = false;
};

// Calls `watch()` at each request, then lets `inner` answer it.
template <typename Watch>
class WatchedKeySource final : public KeySource {
 public:
  WatchedKeySource(KeySource& inner, Watch watch) : inner_(inner), watch_(std::move(watch)) {}

  SourceResult NextKeystroke(Keystroke& key) override {
    watch_();
    return inner_.NextKeystroke(key);
  }

 private:
  KeySource& inner_;
  Watch watch_;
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

#endif  // ZORVIK_KEYBOARD_TESTING_SCRIPTED_SOURCE_H_
