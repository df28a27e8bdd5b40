// Mouse (major 5), Key (800), Stage (666) and Button (105): the global listener objects'
// natives and the Button class, over the player facts.
#include <array>
#include <string>

#include "base/ascii.h"
#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/player_facts.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// Null when there is no environment or it has no facts. Each dispatcher below then returns without
// a result.
PlayerFacts* FactsOf(const NativeCall& call) {
  NativeEnvironment* env = EnvOf(call);
  return env ? env->facts : nullptr;
}

// The index is the scale mode number exchanged with ScaleMode and SetScaleMode.
constexpr std::array<std::string_view, 4> kScaleModeNames = {"showAll", "noBorder", "exactFit", "noScale"};
constexpr int kAlignLeft = 16, kAlignRight = 32, kAlignTop = 64, kAlignBottom = 128;
constexpr int kFirstScriptDepth = 16384;

// Letters always come out in the order T, B, L, R, e.g. kAlignTop | kAlignLeft (80) gives "TL".
std::string AlignText(int bits) {
  std::string s;
  if (bits & kAlignTop) s += 'T';
  if (bits & kAlignBottom) s += 'B';
  if (bits & kAlignLeft) s += 'L';
  if (bits & kAlignRight) s += 'R';
  return s;
}

// Case-insensitive. Other characters are ignored and repeats are harmless, so "lt", "TL" and "tll"
// all give 80, and empty text gives 0.
int AlignBitsOf(std::string_view text) {
  int bits = 0;
  for (char c : text) {
    switch (AsciiToLower(c)) {
      case 'l': bits |= kAlignLeft; break;
      case 'r': bits |= kAlignRight; break;
      case 't': bits |= kAlignTop; break;
      case 'b': bits |= kAlignBottom; break;
      default: break;
    }
  }
  return bits;
}

}  // namespace

// ---- major 5: Mouse.show (0), Mouse.hide (1)
void MouseNatives(NativeCall& call) {
  PlayerFacts* facts = FactsOf(call);
  if (!facts || call.minor > 1) return;
  // Minor 0 shows the pointer and minor 1 hides it. The result is 1 when the pointer was visible
  // before the call.
  bool wasVisible = facts->SetPointerVisible(call.minor == 0);
  call.result = ScriptValue::Number(wasVisible ? 1 : 0);
}

// ---- major 800: Key.getAscii (0), getCode (1), isDown (2), isToggled (3)
void KeyNatives(NativeCall& call) {
  PlayerFacts* facts = FactsOf(call);
  if (!facts) return;
  ScriptRuntime& rt = *call.runtime;
  switch (call.minor) {
    case 0: call.result = ScriptValue::Number(facts->LastKeyAscii()); break;
    case 1: call.result = ScriptValue::Number(facts->LastKeyCode()); break;
    case 2:
    case 3: {
      if (call.argc < 1) return;
      double code = ToNumber(rt, call.args[0]);
      // Codes outside 0..255, and NaN, become -1 before reaching the facts. Fractions are
      // truncated, e.g. 65.9 gives 65.
      int key = code >= 0 && code < 256 ? int(code) : -1;
      bool on = call.minor == 2 ? facts->KeyIsDown(key) : facts->KeyIsToggled(key);
      call.result = ScriptValue::Boolean(on);
      break;
    }
    default: break;
  }
}

// ---- major 666: Stage accessors, getter on odd minors, setter on even minors:
// scaleMode 1/2, align 3/4, width 5/6, height 7/8, showMenu 9/10.
void StageNatives(NativeCall& call) {
  PlayerFacts* facts = FactsOf(call);
  if (!facts) return;
  ScriptRuntime& rt = *call.runtime;
  // Even minors, including 0, count as setters and need an argument. Minors 0, 6 and 8 then reach
  // default and change nothing.
  const bool set = call.minor % 2 == 0;
  if (set && call.argc < 1) return;
  switch (call.minor) {
    case 1: {
      // Only the low four bits select the mode. Values 4..15 leave the result unset.
      int mode = facts->ScaleMode() & 0x0F;
      if (mode >= 0 && mode < int(kScaleModeNames.size()))
        call.result = ScriptValue::String(kScaleModeNames[size_t(mode)]);
      break;
    }
    case 2: {
      std::string name = ToString(rt, call.args[0]);
      for (size_t i = 0; i < kScaleModeNames.size(); ++i)
        if (AsciiEqualsIgnoreCase(name, kScaleModeNames[i])) facts->SetScaleMode(int(i));
      break;
    }
    case 3: call.result = ScriptValue::String(AlignText(facts->AlignBits())); break;
    case 4: facts->SetAlignBits(AlignBitsOf(ToString(rt, call.args[0]))); break;
    case 5: call.result = ScriptValue::Number(facts->StageWidth()); break;
    case 7: call.result = ScriptValue::Number(facts->StageHeight()); break;
    case 9: call.result = ScriptValue::Boolean(facts->ShowMenu()); break;
    case 10: facts->SetShowMenu(ToBoolean(rt, call.args[0])); break;
    default: break;  // width and height are read-only
  }
}

// ---- major 105: the Button constructor (0) and getDepth (3)
void ButtonNatives(NativeCall& call) {
  switch (call.minor) {
    case 0:
      // Only sets the object's class; a call made without a constructor changes nothing.
      if (call.isConstructor && call.thisValue.IsObject())
        call.thisValue.object()->objectClass = ObjectClass::Button;
      break;
    case 3: {
      PlayerFacts* facts = FactsOf(call);
      ScriptObject* self = ThisObject(call);
      if (!facts || !self || !self->clip) return;
      if (std::optional<int> depth = facts->DepthOf(self->clip))
        call.result = ScriptValue::Number(*depth - kFirstScriptDepth);
      break;
    }
    default: break;
  }
}

}  // namespace vesper
