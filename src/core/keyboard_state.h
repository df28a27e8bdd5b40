// The keyboard as scripts see it: the last key event (Key.getCode, Key.getAscii), which
// keys are held down and which lock keys are toggled on (Key.isDown, Key.isToggled). Keys
// are identified by their script key codes.
#pragma once

#include <bitset>
#include <optional>

#include "core/key_event.h"

namespace vesper {

class KeyboardState {
 public:
  // Script key codes of the lock keys.
  static constexpr int kCapsLock = 20;
  static constexpr int kNumLock = 144;
  static constexpr int kScrollLock = 145;

  void Record(const KeyEvent& event);
  void Reset();

  const std::optional<KeyEvent>& last() const { return last_; }
  bool IsDown(int scriptKeyCode) const;
  bool IsToggled(int scriptKeyCode) const;
  // Key.getAscii: the character of the last event; the named keys Delete, Backspace,
  // Enter, Tab, Escape and Space give 127, 8, 13, 9, 27, 32, other named keys 0.
  int LastAscii() const;
  // Key.getCode: the script key code of the last event (0 before any).
  int LastCode() const;

 private:
  static constexpr int kCodes = 256;
  std::optional<KeyEvent> last_;
  std::bitset<kCodes> down_;
  std::bitset<kCodes> toggled_;
};

}  // namespace vesper
