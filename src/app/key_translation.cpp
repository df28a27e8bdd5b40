/*
 * Builds player key events from virtual-key numbers and modifier state. TranslateVirtualKey tries
 * numeric pad digits, then pad operators, then named keys, then US-layout characters, in that
 * order, so a key matched earlier never reaches a later branch. A key the last branch does not
 * know yields nothing. The event goes through WithScriptKeyCode before it is returned.
 */
#include "app/key_translation.h"

namespace vesper {

namespace {

// Named keys: virtual key -> player code (always with the special flag).
int NamedKeyCode(int vk) {
  // F1 (112) to F15 (126) become 41 to 55.
  if (vk >= kVkF1 && vk <= kVkF15) return vk - 71;
  switch (vk) {
    case kVkShift: return kPlayerKeyShift;
    case kVkControl: return kPlayerKeyControl;
    case kVkLeft: return kPlayerKeyLeft;
    case kVkRight: return kPlayerKeyRight;
    case kVkUp: return kPlayerKeyUp;
    case kVkDown: return kPlayerKeyDown;
    case kVkHome: return kPlayerKeyHome;
    case kVkEnd: return kPlayerKeyEnd;
    case kVkInsert: return kPlayerKeyInsert;
    case kVkDelete: return kPlayerKeyDelete;
    case kVkPrior: return kPlayerKeyPageUp;
    case kVkNext: return kPlayerKeyPageDown;
    case kVkBack: return kPlayerKeyBackspace;
    case kVkTab: return kPlayerKeyTab;
    case kVkClear: return kPlayerKeyClear;
    case kVkReturn: return kPlayerKeyEnter;
    case kVkPause: return kPlayerKeyPause;
    case kVkCapital: return kPlayerKeyCapsLock;
    case kVkEscape: return kPlayerKeyEscape;
    case kVkSpace: return kPlayerKeySpace;
    case kVkLWin: return kPlayerKeyLeftMeta;
    case kVkRWin: return kPlayerKeyRightMeta;
    case kVkApps: return kPlayerKeyMenu;
    case kVkNumLock: return kPlayerKeyNumLock;
    case kVkScroll: return kPlayerKeyScrollLock;
    default: return 0;
  }
}

// The character a US keyboard types for a virtual key, before shift; 0 for none.
int LayoutCharacter(int vk) {
  // Letters come back in upper case, and the caller decides whether to lower them.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
  switch (vk) {
    case 186: return ';';
    case 187: return '=';
    case 188: return ',';
    case 189: return '-';
    case 190: return '.';
    case 191: return '/';
    case 192: return '`';
    case 219: return '[';
    case 220: return '\\';
    case 221: return ']';
    case 222: return '\'';
    default: return 0;
  }
}

int ShiftedSymbol(int c) {
  static const char kDigits[] = ")!@#$%^&*(";
  // Indexed by digit: '1' gives '!' and '0' gives ')'.
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  switch (c) {
    case ';': return ':';
    case '=': return '+';
    case ',': return '<';
    case '-': return '_';
    case '.': return '>';
    case '/': return '?';
    case '`': return '~';
    case '[': return '{';
    case '\\': return '|';
    case ']': return '}';
    case '\'': return '"';
    default: return c;
  }
}

}  // namespace

std::optional<KeyEvent> TranslateVirtualKey(int vk, bool down, const ModifierState& mods) {
  if (vk == kVkIgnored) return std::nullopt;
  KeyEvent e;
  e.virtualKey = vk;
  e.flags = (mods.shift ? kKeyShift : 0) | (mods.control ? kKeyControl : 0) |
            (down ? kKeyIsDown : 0);
  if (vk >= kVkNumPad0 && vk <= kVkNumPad9) {
    // With num lock off, a pad digit gives no event at all.
    if (!mods.numLock) return std::nullopt;
    e.code = '0' + (vk - kVkNumPad0);
    e.flags |= kKeyNumPad;
  } else if (vk >= kVkMultiply && vk <= kVkDivide) {
    // Pad operators 106 to 111 become codes 42 to 47 with the pad flag; unlike pad digits, they
    // ignore num lock.
    e.code = vk - 64;
    e.flags |= kKeyNumPad;
  } else if (int named = NamedKeyCode(vk)) {
    e.code = named;
    e.flags |= kKeySpecial;
  } else {
    int c = LayoutCharacter(vk);
    if (c == 0) return std::nullopt;
    if (c >= 'A' && c <= 'Z') {
      // Lower case when shift and caps lock agree: both off or both on give 'a', and either one
      // alone gives 'A'.
      if (mods.shift == mods.capsLock) c = c - 'A' + 'a';
    } else if (mods.shift) {
      c = ShiftedSymbol(c);
    }
    e.code = c;
    // Marks codes taken from the US character table rather than from a named or pad key.
    e.fromLayout = true;
  }
  return WithScriptKeyCode(e);
}

}  // namespace vesper
