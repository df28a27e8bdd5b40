// Virtual keys to player key codes, and player key events to the numbers Key.getCode
// reports.
#include <gtest/gtest.h>

#include "app/key_translation.h"

namespace vesper {
namespace {

struct KeyCase {
  int vk;
  ModifierState mods;
  int code;
  int flags;  // without kKeyIsDown
  int scriptCode;
};

TEST(KeyTranslation, VirtualKeysToPlayerCodes) {
  const ModifierState none{}, shift{true}, caps{false, false, true}, num{false, false, false, true};
  const KeyCase cases[] = {
      {16, none, 101, kKeySpecial, 16},           // shift
      {17, none, 102, kKeySpecial, 17},           // control
      {37, none, 1, kKeySpecial, 37},             // left
      {39, none, 2, kKeySpecial, 39},             // right
      {38, none, 14, kKeySpecial, 38},            // up
      {40, none, 15, kKeySpecial, 40},            // down
      {36, none, 3, kKeySpecial, 36},             // home
      {35, none, 4, kKeySpecial, 35},             // end
      {45, none, 5, kKeySpecial, 45},             // insert
      {46, none, 6, kKeySpecial, 46},             // delete
      {33, none, 16, kKeySpecial, 33},            // page up
      {34, none, 17, kKeySpecial, 34},            // page down
      {8, none, 8, kKeySpecial, 8},               // backspace
      {9, none, 18, kKeySpecial, 9},              // tab
      {12, none, 7, kKeySpecial, 12},             // clear
      {13, none, 13, kKeySpecial, 13},            // enter
      {19, none, 22, kKeySpecial, 19},            // pause
      {20, none, 23, kKeySpecial, 20},            // caps lock
      {27, none, 19, kKeySpecial, 27},            // escape
      {32, none, 32, kKeySpecial, 32},            // space
      {91, none, 56, kKeySpecial, 91},            // left Windows key
      {92, none, 57, kKeySpecial, 92},
      {93, none, 58, kKeySpecial, 93},            // application key
      {144, none, 24, kKeySpecial, 144},          // num lock
      {145, none, 25, kKeySpecial, 145},          // scroll lock
      {112, none, 41, kKeySpecial, 112},          // F1
      {126, none, 55, kKeySpecial, 126},          // F15
      {96, num, '0', kKeyNumPad, 96},             // numeric pad 0
      {105, num, '9', kKeyNumPad, 105},           // numeric pad 9
      {106, none, 42, kKeyNumPad, 106},           // numeric pad *
      {111, none, 47, kKeyNumPad, 111},           // numeric pad /
      {'A', none, 'a', 0, 'A'},                   // letters keep their key code
      {'A', shift, 'A', kKeyShift, 'A'},
      {'A', caps, 'A', 0, 'A'},
      {'Q', ModifierState{true, false, true}, 'q', kKeyShift, 'Q'},  // shift undoes caps lock
      {'1', none, '1', 0, '1'},
      {'1', shift, '!', kKeyShift, '1'},          // reported as the key that typed it
      {'2', shift, '@', kKeyShift, '2'},
      {'0', shift, ')', kKeyShift, '0'},
      {186, none, ';', 0, 186},
      {186, shift, ':', kKeyShift, 186},
      {222, shift, '"', kKeyShift, 222},
      {219, shift, '{', kKeyShift, 219},
  };
  for (const KeyCase& c : cases) {
    std::optional<KeyEvent> e = TranslateVirtualKey(c.vk, true, c.mods);
    ASSERT_TRUE(e) << "vk " << c.vk;
    EXPECT_EQ(e->code, c.code) << "vk " << c.vk;
    EXPECT_EQ(e->flags, c.flags | kKeyIsDown) << "vk " << c.vk;
    EXPECT_EQ(e->scriptKeyCode, c.scriptCode) << "vk " << c.vk;
  }
}

TEST(KeyTranslation, IgnoredKeys) {
  EXPECT_FALSE(TranslateVirtualKey(0x84, true, {}));
  EXPECT_FALSE(TranslateVirtualKey(96, true, {}));  // numeric pad digits need num lock
  EXPECT_FALSE(TranslateVirtualKey(0xE5, true, {}));  // no character on the layout
}

// Key-up events and events that did not come from the layout go through the tables.
TEST(ScriptKeyCodes, FromPlayerCodes) {
  struct Case {
    int code, flags, expected;
  };
  const Case cases[] = {
      {1, kKeySpecial, 37},    {3, kKeySpecial, 36},    {7, kKeySpecial, 12},
      {18, kKeySpecial, 9},    {19, kKeySpecial, 27},   {22, kKeySpecial, 19},
      {23, kKeySpecial, 20},   {24, kKeySpecial, 144},  {25, kKeySpecial, 145},
      {41, kKeySpecial, 112},  {55, kKeySpecial, 126},  {56, kKeySpecial, 91},
      {58, kKeySpecial, 93},   {101, kKeySpecial, 16},  {102, kKeySpecial, 17},
      {104, kKeySpecial, 18},  {99, kKeySpecial, -1},   {9, kKeySpecial, -1},
      {'5', kKeyNumPad, 101},  {42, kKeyNumPad, 106},   {47, kKeyNumPad, 111},
      {'a', 0, 'A'},           {'Z', 0, 'Z'},           {'7', 0, '7'},
      {'!', 0, 49},            {'@', 0, 50},            {'#', 0, 51},
      {'$', 0, 52},            {'%', 0, 53},            {'^', 0, 54},
      {'&', 0, 55},            {'*', 0, 56},            {'(', 0, 57},
      {')', 0, 48},            {':', 0, 186},           {'+', 0, 187},
      {'<', 0, 188},           {'_', 0, 189},           {'>', 0, 190},
      {'?', 0, 191},           {'~', 0, 192},           {'{', 0, 219},
      {'|', 0, 220},           {'}', 0, 221},           {'"', 0, 222},
      {'\'', 0, 222},          {' ', 0, 32},            {200, 0, 200},
  };
  for (const Case& c : cases) {
    KeyEvent e;
    e.code = c.code;
    e.flags = c.flags;
    EXPECT_EQ(ScriptKeyCode(e), c.expected) << "code " << c.code << " flags " << c.flags;
  }
}

TEST(ScriptKeyCodes, KeyUpOfALayoutKeyUsesTheCharacterTable) {
  std::optional<KeyEvent> up = TranslateVirtualKey('1', false, ModifierState{true});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->code, '!');
  EXPECT_EQ(up->scriptKeyCode, 49);
  std::optional<KeyEvent> upSemicolon = TranslateVirtualKey(186, false, {});
  EXPECT_EQ(upSemicolon->scriptKeyCode, 186);
}

}  // namespace
}  // namespace vesper
