/*
 * Keeps the keyboard state behind the Key natives: Record updates it from each event, and the
 * query methods read it, with every key indexed by its script key code.
 */
#include "core/keyboard_state.h"

namespace vesper {

void KeyboardState::Record(const KeyEvent& event) {
  last_ = event;
  const int code = event.scriptKeyCode;
  // The last event is kept even when its code is -1 or above 255; only the held and toggled
  // bitsets skip such a code.
  if (code < 0 || code >= kCodes) return;
  if (event.down()) {
    // A lock key toggles on its press, not on the auto-repeat of a held key.
    if ((code == kCapsLock || code == kNumLock || code == kScrollLock) && !down_[code])
      toggled_.flip(code);
    down_.set(code);
  } else {
    down_.reset(code);
  }
}

void KeyboardState::Reset() {
  last_.reset();
  down_.reset();
  toggled_.reset();
}

bool KeyboardState::IsDown(int code) const { return code >= 0 && code < kCodes && down_[code]; }

bool KeyboardState::IsToggled(int code) const {
  return code >= 0 && code < kCodes && toggled_[code];
}

int KeyboardState::LastAscii() const {
  if (!last_) return 0;
  // A character key reports its player code as its character.
  if (!(last_->flags & kKeySpecial)) return last_->code;
  switch (last_->code) {
    case kPlayerKeyDelete: return 127;
    case kPlayerKeyBackspace: return 8;
    case kPlayerKeyEnter: return 13;
    case kPlayerKeyTab: return 9;
    case kPlayerKeyEscape: return 27;
    case kPlayerKeySpace: return 32;
    default: return 0;
  }
}

int KeyboardState::LastCode() const { return last_ ? last_->scriptKeyCode : 0; }

}  // namespace vesper
