// What Key.getAscii, getCode, isDown and isToggled read: the last key event and the keys
// held down or toggled.

#include <gtest/gtest.h>

#include "core/keyboard_state.h"

namespace vesper {
namespace {

KeyEvent Key(int code, int flags, bool down = true) {
  KeyEvent e;
  e.code = code;
  e.flags = flags | (down ? kKeyIsDown : 0);
  return WithScriptKeyCode(e);
}

TEST(KeyboardStateTest, AsciiAndCodeOfTheLastEvent) {
  struct Case {
    KeyEvent event;
    int ascii;
    int code;
  };
  const Case cases[] = {
      {Key(kPlayerKeyTab, kKeySpecial), 9, 9},
      {Key(kPlayerKeyDelete, kKeySpecial), 127, 46},
      {Key(kPlayerKeyBackspace, kKeySpecial), 8, 8},
      {Key(kPlayerKeyEnter, kKeySpecial), 13, 13},
      {Key(kPlayerKeyEscape, kKeySpecial), 27, 27},
      {Key(kPlayerKeySpace, kKeySpecial), 32, 32},
      {Key(kPlayerKeyLeft, kKeySpecial), 0, 37},
      {Key(kPlayerKeyShift, kKeySpecial), 0, 16},
      {Key('a', 0), 'a', 'A'},
      {Key('?', 0, false), '?', 191},
  };
  for (const Case& c : cases) {
    KeyboardState k;
    k.Record(c.event);
    EXPECT_EQ(k.LastAscii(), c.ascii) << c.event.code;
    EXPECT_EQ(k.LastCode(), c.code) << c.event.code;
  }
  KeyboardState none;
  EXPECT_EQ(none.LastAscii(), 0);
  EXPECT_EQ(none.LastCode(), 0);
}

TEST(KeyboardStateTest, HeldKeysAndLockToggles) {
  KeyboardState k;
  k.Record(Key(kPlayerKeyTab, kKeySpecial));
  EXPECT_TRUE(k.IsDown(9));
  k.Record(Key(kPlayerKeyTab, kKeySpecial, false));
  EXPECT_FALSE(k.IsDown(9));
  // Caps lock toggles on each press; auto-repeat of a held key does not count.
  k.Record(Key(kPlayerKeyCapsLock, kKeySpecial));
  k.Record(Key(kPlayerKeyCapsLock, kKeySpecial));
  EXPECT_TRUE(k.IsToggled(20));
  k.Record(Key(kPlayerKeyCapsLock, kKeySpecial, false));
  k.Record(Key(kPlayerKeyCapsLock, kKeySpecial));
  EXPECT_FALSE(k.IsToggled(20));
  // Codes outside the table are never down.
  EXPECT_FALSE(k.IsDown(-1));
  EXPECT_FALSE(k.IsDown(100000));
  k.Reset();
  EXPECT_FALSE(k.last().has_value());
}

}  // namespace
}  // namespace vesper
