/*
 * Works out the Key.getCode number for a key event, in the same numbering as the host's virtual
 * keys. A layout-derived press passes the host's virtual key straight through. Named keys go
 * through a table, numeric-pad codes are shifted, and printable characters map to the unshifted US
 * key that types them. Any other code comes back unchanged.
 */
#include "core/key_event.h"

namespace vesper {

namespace {

int SpecialKeyCode(int code) {
  // F1..F15 are contiguous (41..55), so one offset covers them: F1 41 gives 112, F15 55 gives 126.
  if (code >= kPlayerKeyF1 && code <= kPlayerKeyF15) return code + 71;
  switch (code) {
    case kPlayerKeyLeft: return 37;
    case kPlayerKeyRight: return 39;
    case kPlayerKeyHome: return 36;
    case kPlayerKeyEnd: return 35;
    case kPlayerKeyInsert: return 45;
    case kPlayerKeyDelete: return 46;
    case kPlayerKeyClear: return 12;
    case kPlayerKeyBackspace: return 8;
    case kPlayerKeyEnter: return 13;
    case kPlayerKeyUp: return 38;
    case kPlayerKeyDown: return 40;
    case kPlayerKeyPageUp: return 33;
    case kPlayerKeyPageDown: return 34;
    case kPlayerKeyTab: return 9;
    case kPlayerKeyEscape: return 27;
    case kPlayerKeyPause: return 19;
    case kPlayerKeyCapsLock: return 20;
    case kPlayerKeyNumLock: return 144;
    case kPlayerKeyScrollLock: return 145;
    case kPlayerKeySpace: return 32;
    case kPlayerKeyLeftMeta: return 91;
    case kPlayerKeyRightMeta: return 92;
    case kPlayerKeyMenu: return 93;
    case kPlayerKeyShift: return 16;
    case kPlayerKeyControl: return 17;
    case kPlayerKeyAlt: return 18;
    // A named key with no entry gives -1, which the event carries as having no script key code.
    default: return -1;
  }
}

// Characters 33..126 to the key that types them on a US keyboard.
int UsLayoutKeyCode(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  switch (c) {
    case '!': return '1';
    case '@': return '2';
    case '#': return '3';
    case '$': return '4';
    case '%': return '5';
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ')': return '0';
    // Both characters on one key give the same code; for example, ';' and ':' both give 186.
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    default: return c;
  }
}

}  // namespace

int ScriptKeyCode(const KeyEvent& e) {
  // Only a press uses the host's virtual key; the release of a layout key falls through to the
  // code-based rules.
  if (e.fromLayout && e.down()) return e.virtualKey;
  if (e.flags & kKeySpecial) return SpecialKeyCode(e.code);
  // Numeric-pad codes shift by block: '0' (48) gives 96, and '*' (42) gives 42+64 = 106.
  if (e.flags & kKeyNumPad) return e.code > 47 ? e.code + 48 : e.code + 64;
  if (e.code >= 33 && e.code <= 126) return UsLayoutKeyCode(e.code);
  return e.code;
}

}  // namespace vesper
