/*
 * Converts script values between kinds, computes typeof, and implements the loose equality and
 * less-than comparisons. Objects become primitives by calling their valueOf or toString through
 * the runtime, so a conversion can run script code. Clip references are resolved to live clips
 * first and otherwise fall back to their stored target path. Version-4 mode changes results:
 * failed numeric conversions give 0 instead of NaN, and booleans print as 1 and 0.
 */
#include "script/conversions.h"

#include <cmath>
#include <limits>

#include "script/number_format.h"
#include "script/script_object.h"
#include "script/script_runtime.h"
#include "script/script_string.h"

namespace vesper {

const ScriptValue* BoxedValueOf(const ScriptObject* object) {
  if (!object) return nullptr;
  auto* boxed = dynamic_cast<const BoxedPrimitive*>(object->nativeData.get());
  return boxed ? &boxed->value : nullptr;
}

double ToNumber(ScriptRuntime& rt, const ScriptValue& v, bool raw) {
  bool v4 = rt.Version4Mode();
  // start is what a failed conversion gives: 0 in version-4 mode unless raw is set, NaN otherwise.
  const double start = (v4 && !raw) ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  switch (v.kind()) {
    case ValueKind::Number: return v.number();
    case ValueKind::Boolean: return v.boolean() ? 1 : 0;
    case ValueKind::String: {
      auto n = StringToNumber(v.text(), !v4);
      return n ? *n : start;
    }
    case ValueKind::Object: {
      ScriptValue prim;
      // Only a primitive result is converted further; if no method ran or it gave back an object,
      // the result is start.
      if (ToPrimitive(rt, v, PrimitiveHint::Number, prim) && !prim.IsObject()) return ToNumber(rt, prim, raw);
      return start;
    }
    case ValueKind::Null:
    // Null and Undefined give 0 unless raw is set, in which case they give start.
    case ValueKind::Undefined: return raw ? start : 0.0;
    case ValueKind::MovieClip: return start;
  }
  return start;
}

std::string ToString(ScriptRuntime& rt, const ScriptValue& v) {
  switch (v.kind()) {
    case ValueKind::Number: return NumberToString(v.number());
    case ValueKind::Boolean:
      if (rt.Version4Mode()) return v.boolean() ? "1" : "0";
      return v.boolean() ? "true" : "false";
    case ValueKind::String: return std::string(v.text());
    case ValueKind::MovieClip: {
      ScriptClip* clip = rt.ResolveHandleClip(v.clip());
      // A reference whose clip no longer resolves prints as the empty string.
      return clip ? rt.TargetPathOf(clip) : std::string();
    }
    case ValueKind::Object: {
      ScriptObject* o = v.object();
      // String objects print their boxed text directly, without calling toString.
      if (o->objectClass == ObjectClass::String) {
        if (const ScriptValue* boxed = BoxedValueOf(o); boxed && boxed->IsString())
          return std::string(boxed->text());
      }
      ScriptValue result;
      if (rt.CallMethod(o, "toString", {}, result) && result.IsString()) return std::string(result.text());
      // When toString is missing or returns a non-string, a fixed type tag is used instead.
      return o->IsFunction() ? "[type Function]" : "[type Object]";
    }
    case ValueKind::Null: return "null";
    case ValueKind::Undefined: return "";
  }
  return "";
}

bool ToBoolean(ScriptRuntime& rt, const ScriptValue& v) {
  switch (v.kind()) {
    case ValueKind::Number: return !std::isnan(v.number()) && v.number() != 0;
    case ValueKind::Boolean: return v.boolean();
    case ValueKind::String: {
      // Strings are true only when they convert to a nonzero number, so "0" is false.
      double n = ToNumber(rt, v, false);
      return !std::isnan(n) && n != 0;
    }
    case ValueKind::Object:
    case ValueKind::MovieClip: return true;
    case ValueKind::Null:
    case ValueKind::Undefined: return false;
  }
  return false;
}

bool ToPrimitive(ScriptRuntime& rt, const ScriptValue& v, PrimitiveHint hint, ScriptValue& out) {
  if (!v.IsObject()) {
    out = v;
    return true;
  }
  ScriptObject* o = v.object();
  if (hint == PrimitiveHint::Default)
    hint = o->objectClass == ObjectClass::Date ? PrimitiveHint::String : PrimitiveHint::Number;
  // hold keeps the object alive while its method runs.
  ScriptValue hold = v;
  ScriptValue result;
  bool ran = rt.CallMethod(o, hint == PrimitiveHint::String ? "toString" : "valueOf", {}, result);
  if (!ran || result.IsObject()) {
    // On failure out gets the object the method returned, or the original value when no method
    // ran.
    out = ran ? result : v;
    return false;
  }
  out = result;
  return true;
}

ScriptValue ToObject(ScriptRuntime& rt, const ScriptValue& v) {
  const char* ctor = nullptr;
  switch (v.kind()) {
    case ValueKind::Object: return v;
    case ValueKind::MovieClip: return ScriptValue::Object(rt.ResolveHandle(v.clip()));
    case ValueKind::Number: ctor = "Number"; break;
    case ValueKind::Boolean: ctor = "Boolean"; break;
    case ValueKind::String: ctor = "String"; break;
    case ValueKind::Null:
    case ValueKind::Undefined: return ScriptValue::Null();
  }
  ScriptObject* global = rt.GlobalObject();
  ScriptValue fn;
  if (!global || !rt.GetMember(global, ctor, fn)) return ScriptValue::Null();
  ScriptValue result;
  if (!rt.CallFunction(fn, ScriptValue(), std::span<const ScriptValue>(&v, 1), result, true) ||
      !result.IsObject())
    return ScriptValue::Null();
  return result;
}

uint32_t ToInt32(double x) {
  if (std::isnan(x) || std::isinf(x)) return 0;
  double t = std::trunc(x);
  // Magnitudes above 2^32-1 are reduced modulo 2^32 and negatives are shifted up, so -1 gives
  // 4294967295 and 4294967296 gives 0.
  if (std::fabs(t) > 4294967295.0) t = std::fmod(t, 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return uint32_t(t);
}

const char* TypeOf(ScriptRuntime& rt, const ScriptValue& v) {
  switch (v.kind()) {
    case ValueKind::Number: return "number";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::String: return "string";
    case ValueKind::Object: return v.object()->IsFunction() ? "function" : "object";
    case ValueKind::MovieClip: {
      ScriptClip* clip = rt.ResolveHandleClip(v.clip());
      // Only references to non-sprite clips report "object"; a reference that no longer resolves
      // still reports "movieclip".
      if (clip && clip->Kind() != ClipKind::Sprite) return "object";
      return "movieclip";
    }
    case ValueKind::Null: return "null";
    case ValueKind::Undefined: return "undefined";
  }
  return "undefined";
}

bool AbstractEquals(ScriptRuntime& rt, const ScriptValue& a, const ScriptValue& b) {
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case ValueKind::Number: {
        double x = a.number(), y = b.number();
        return !std::isnan(x) && !std::isnan(y) && x == y;
      }
      case ValueKind::Boolean: return a.boolean() == b.boolean();
      case ValueKind::Object: return a.object() == b.object();
      case ValueKind::String: return a.text() == b.text();
      case ValueKind::MovieClip: {
        // Two references are equal when they share a handle, resolve to the same clip, or have the
        // same target path; an unresolved reference compares by its stored path.
        if (a.clip() == b.clip()) return true;
        ScriptClip* ca = rt.ResolveHandleClip(a.clip());
        ScriptClip* cb = rt.ResolveHandleClip(b.clip());
        if (ca && ca == cb) return true;
        std::string pa = ca ? rt.TargetPathOf(ca) : a.clip()->path;
        std::string pb = cb ? rt.TargetPathOf(cb) : b.clip()->path;
        return pa == pb;
      }
      case ValueKind::Null:
      case ValueKind::Undefined: return true;
    }
  }
  // Mixed kinds follow: Null and Undefined equal each other, and every later branch returns false
  // for them.
  if (a.IsNullOrUndefined() && b.IsNullOrUndefined()) return true;
  if ((a.IsNumber() && b.IsString()) || (a.IsString() && b.IsNumber())) {
    double x = ToNumber(rt, a, false), y = ToNumber(rt, b, false);
    return !std::isnan(x) && !std::isnan(y) && x == y;
  }
  // A boolean becomes 1 or 0 and the comparison restarts, so true == "1" becomes 1 == "1" and then
  // compares numerically.
  if (a.IsBoolean()) return AbstractEquals(rt, ScriptValue::Number(a.boolean() ? 1 : 0), b);
  if (b.IsBoolean()) return AbstractEquals(rt, a, ScriptValue::Number(b.boolean() ? 1 : 0));
  if (a.IsObject() || b.IsObject()) {
    ScriptValue pa, pb;
    // Both sides are converted with the number hint; if either conversion fails or stays an
    // object, the values are unequal.
    if (!ToPrimitive(rt, a, PrimitiveHint::Number, pa) || !ToPrimitive(rt, b, PrimitiveHint::Number, pb))
      return false;
    if (pa.IsObject() || pb.IsObject()) return false;
    return AbstractEquals(rt, pa, pb);
  }
  return false;
}

CompareResult CompareLess(ScriptRuntime& rt, const ScriptValue& a, const ScriptValue& b) {
  ScriptValue pa, pb;
  // The success flags are ignored: an operand that stays an object goes through ToNumber below.
  ToPrimitive(rt, a, PrimitiveHint::Number, pa);
  ToPrimitive(rt, b, PrimitiveHint::Number, pb);
  // Only two strings compare bytewise; a string against any other kind compares as numbers.
  if (pa.IsString() && pb.IsString())
    return pa.text() < pb.text() ? CompareResult::Less : CompareResult::NotLess;
  double x = ToNumber(rt, pa, false), y = ToNumber(rt, pb, false);
  if (std::isnan(x) || std::isnan(y)) return CompareResult::Undefined;
  return x < y ? CompareResult::Less : CompareResult::NotLess;
}

}  // namespace vesper
