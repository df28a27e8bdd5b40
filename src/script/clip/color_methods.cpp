/*
 * Implements the four Color natives. The Color object's `target` member is resolved to a clip,
 * relative to the calling clip. The privileged-domain rule is then checked, and the method reads
 * or edits that node's ColorXform. The helper functions do the term arithmetic, and
 * CallColorMethod gathers script values into ChannelChange records for them. Each write sets the
 * node's scriptDetached flag and asks the stage host to invalidate the node.
 */
#include "script/clip/color_methods.h"

#include <cmath>
#include <string>

#include "movie/stage.h"
#include "script/clip/clip_stage.h"
#include "script/clip/display_script_bridge.h"
#include "script/conversions.h"
#include "script/native_table.h"
#include "script/script_runtime.h"
#include "script/security.h"

namespace vesper {

namespace {

enum ColorMinor : uint32_t { kSetRGB = 0, kSetTransform = 1, kGetRGB = 2, kGetTransform = 3 };

// Multipliers are stored in 1/256 units, so 256 is 100 percent; for example, a stored 128 reads
// back as 128 × 0.390625 = 50.
constexpr double kPercentPerMultiplierUnit = 0.390625;  // 100 / 256

// The low 16 bits as a signed term.
int16_t Low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF)); }

// Turns a percent into a 1/256 multiplier: 50 gives trunc(128.0) = 128, and 33.3 gives
// trunc(85.248) = 85. NaN becomes 0, and huge values clamp to the int64 range before Low16 keeps
// the low 16 bits.
int64_t TruncatedPercentTerm(double percent) {
  double v = std::trunc(percent * 2.56);
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// The clip a Color object is bound to: its `target`, as a path from the calling clip.
ScriptClip* ColorTarget(DisplayScriptBridge& bridge, NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  // Without an object as `this`, or without a calling clip, nothing can be resolved.
  if (!call.thisValue.IsObject() || !call.targetClip) return nullptr;
  ScriptValue target;
  // A missing or undefined target leaves the Color unbound, so every method does nothing.
  if (!rt.GetMember(call.thisValue.object(), "target", target) || target.IsUndefined()) return nullptr;
  return bridge.ResolveClipPath(call.targetClip, ToString(rt, target));
}

// A clip of the privileged domain is changed only by its own movie's code.
bool Refused(ScriptRuntime& rt, ScriptClip* clip) {
  SecurityOrigin* own = clip->Origin();
  SecurityOrigin* current = rt.currentOrigin();
  // Refuses only when the target's origin belongs to a privileged domain and a different, non-null
  // origin is running. A clip with no origin, or a call with no current origin, is never refused.
  return own && own->domain && own->domain->privileged && current && current != own;
}

}  // namespace

void RecomputeColorFlags(ColorXform& c) {
  c.flags = 0;
  // 256 is the identity multiplier, so an untouched transform keeps flags at 0.
  if (c.aMul != 256 || c.rMul != 256 || c.gMul != 256 || c.bMul != 256) c.flags |= ColorXform::kHasMul;
  if (c.aAdd != 0 || c.rAdd != 0 || c.gAdd != 0 || c.bAdd != 0) c.flags |= ColorXform::kHasAdd;
}

void ApplyColorRGB(ColorXform& c, int32_t rgb) {
  // With the multipliers at 0, each colour channel equals its add term; for example, 0xFF8000
  // gives rAdd 255, gAdd 128 and bAdd 0.
  c.rMul = c.gMul = c.bMul = 0;
  c.rAdd = int16_t((rgb >> 16) & 255);
  c.gAdd = int16_t((rgb >> 8) & 255);
  c.bAdd = int16_t(rgb & 255);
  RecomputeColorFlags(c);
}

double ColorRGBOf(const ColorXform& c) {
  // The terms are combined as signed values, so negative terms left by setTransform carry through.
  // For example, rAdd -1 with gAdd and bAdd at 0 gives 0xFFFF0000, which is -65536.
  return double(int32_t(uint32_t(int32_t(c.rAdd)) << 16 | uint32_t(int32_t(c.gAdd)) << 8) | int32_t(c.bAdd));
}

void ApplyColorTransform(ColorXform& c, const ChannelChange (&rgba)[4]) {
  int16_t* muls[] = {&c.rMul, &c.gMul, &c.bMul, &c.aMul};
  int16_t* adds[] = {&c.rAdd, &c.gAdd, &c.bAdd, &c.aAdd};
  for (int i = 0; i < 4; ++i) {
    // Only channels whose member was present are changed. Offsets go through ToInt32 and then keep
    // their low 16 bits, so 70000 is stored as 4464.
    if (rgba[i].percent) *muls[i] = Low16(TruncatedPercentTerm(*rgba[i].percent));
    if (rgba[i].offset) *adds[i] = Low16(int32_t(ToInt32(*rgba[i].offset)));
  }
  RecomputeColorFlags(c);
}

void CallColorMethod(DisplayScriptBridge& bridge, NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  ScriptClip* clip = ColorTarget(bridge, call);
  DisplayNode* node = clip ? bridge.NodeOf(clip) : nullptr;
  // For an unresolved target, a gone clip or a refused origin, call.result is left as the caller
  // set it.
  if (!node || Refused(rt, clip)) return;
  ColorXform& cx = node->colorXform;
  bool changed = false;
  switch (call.minor) {
    case kSetRGB:
      // Both setters change nothing when called without an argument.
      if (call.argc < 1) return;
      ApplyColorRGB(cx, int32_t(ToInt32(ToNumber(rt, call.args[0]))));
      changed = true;
      break;
    case kSetTransform: {
      if (call.argc < 1) return;
      ScriptValue o = ToObject(rt, call.args[0]);
      // A value that does not convert to an object leaves the transform untouched.
      if (!o.IsObject()) return;
      static constexpr const char* kNames[4][2] = {{"ra", "rb"}, {"ga", "gb"}, {"ba", "bb"}, {"aa", "ab"}};
      ChannelChange change[4];
      for (int i = 0; i < 4; ++i) {
        ScriptValue v;
        // When GetMember reports no property, the optional stays empty and that term is kept. A
        // member that is present is converted through ToNumber whatever its value.
        if (rt.GetMember(o.object(), kNames[i][0], v)) change[i].percent = ToNumber(rt, v);
        if (rt.GetMember(o.object(), kNames[i][1], v)) change[i].offset = ToNumber(rt, v);
      }
      ApplyColorTransform(cx, change);
      changed = true;
      break;
    }
    case kGetRGB: call.result = ScriptValue::Number(ColorRGBOf(cx)); break;
    case kGetTransform: {
      ScriptObject* out = rt.NewObject();
      call.result = ScriptValue::Object(out);
      rt.AttachClass(out, "Object");
      // Multipliers are reported in percent (256 becomes 100) and add terms as stored.
      const std::pair<const char*, double> members[] = {
          {"ra", cx.rMul * kPercentPerMultiplierUnit}, {"rb", double(cx.rAdd)},
          {"ga", cx.gMul * kPercentPerMultiplierUnit}, {"gb", double(cx.gAdd)},
          {"ba", cx.bMul * kPercentPerMultiplierUnit}, {"bb", double(cx.bAdd)},
          {"aa", cx.aMul * kPercentPerMultiplierUnit}, {"ab", double(cx.aAdd)}};
      for (const auto& [name, value] : members) rt.SetMember(out, name, ScriptValue::Number(value));
      break;
    }
    default: break;
  }
  // Reads leave the node alone. A write hands the transform to script control and asks for a
  // redraw.
  if (changed) {
    node->scriptDetached = true;
    bridge.player().stage().host().InvalidateNode(*node);
  }
}

}  // namespace vesper
