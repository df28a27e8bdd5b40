// A key event as the player sees it: the player key code with its flags, and the number
// scripts read from Key.getCode, worked out once when the event is made.
#pragma once

namespace vesper {

enum KeyFlags : int {
  kKeyShift = 1,
  kKeyControl = 2,
  kKeyNumPad = 4,    // the code came from the numeric pad
  kKeySpecial = 8,   // a named key (arrows, F-keys, ...), not a character
  kKeyIsDown = 16,
};

// Player key codes of the named keys (kKeySpecial set).
enum PlayerKey : int {
  kPlayerKeyLeft = 1, kPlayerKeyRight = 2, kPlayerKeyHome = 3, kPlayerKeyEnd = 4,
  kPlayerKeyInsert = 5, kPlayerKeyDelete = 6, kPlayerKeyClear = 7, kPlayerKeyBackspace = 8,
  kPlayerKeyEnter = 13, kPlayerKeyUp = 14, kPlayerKeyDown = 15, kPlayerKeyPageUp = 16,
  kPlayerKeyPageDown = 17, kPlayerKeyTab = 18, kPlayerKeyEscape = 19, kPlayerKeyPause = 22,
  kPlayerKeyCapsLock = 23, kPlayerKeyNumLock = 24, kPlayerKeyScrollLock = 25,
  kPlayerKeySpace = 32, kPlayerKeyF1 = 41, kPlayerKeyF15 = 55, kPlayerKeyLeftMeta = 56,
  kPlayerKeyRightMeta = 57, kPlayerKeyMenu = 58, kPlayerKeyShift = 101,
  kPlayerKeyControl = 102, kPlayerKeyAlt = 104,
};

struct KeyEvent {
  int code = 0;   // player key code
  int flags = 0;  // KeyFlags
  // The host's virtual key (Windows numbering, 0 for none) and whether the code was taken
  // from the keyboard layout rather than from the table of named keys.
  int virtualKey = 0;
  bool fromLayout = false;
  int scriptKeyCode = -1;  // Key.getCode; -1 for none

  bool down() const { return (flags & kKeyIsDown) != 0; }
};

// The Key.getCode number for an event; -1 when the key has none.
int ScriptKeyCode(const KeyEvent& event);

// Fills in scriptKeyCode and returns the event.
inline KeyEvent WithScriptKeyCode(KeyEvent event) {
  event.scriptKeyCode = ScriptKeyCode(event);
  return event;
}

}  // namespace vesper
