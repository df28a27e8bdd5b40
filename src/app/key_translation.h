// Keys from the host's virtual-key numbering (the classic desktop numbering: 'A'..'Z',
// '0'..'9', 37..40 arrows, 96..111 numeric pad, 112.. F-keys, 186..222 punctuation) to
// player key events.
#pragma once

#include <optional>

#include "core/key_event.h"

namespace vesper {

struct ModifierState {
  bool shift = false;
  bool control = false;
  bool capsLock = false;
  bool numLock = false;
};

// Virtual-key numbers the host uses by name.
enum VirtualKey : int {
  kVkBack = 8, kVkTab = 9, kVkClear = 12, kVkReturn = 13, kVkShift = 16, kVkControl = 17,
  kVkMenu = 18, kVkPause = 19, kVkCapital = 20, kVkEscape = 27, kVkSpace = 32,
  kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38,
  kVkRight = 39, kVkDown = 40, kVkInsert = 45, kVkDelete = 46, kVkLWin = 91, kVkRWin = 92,
  kVkApps = 93, kVkNumPad0 = 96, kVkNumPad9 = 105, kVkMultiply = 106, kVkDivide = 111,
  kVkF1 = 112, kVkF15 = 126, kVkIgnored = 0x84, kVkNumLock = 144, kVkScroll = 145,
  kVkOemSemicolon = 186, kVkOemQuote = 222,
};

// The player event for a key going down or up; nothing for keys the player ignores
// (virtual key 0x84, keys that give no character). scriptKeyCode is filled in.
std::optional<KeyEvent> TranslateVirtualKey(int virtualKey, bool down, const ModifierState& mods);

}  // namespace vesper
