// Number (major 106) and Boolean (major 107): constructors and their two methods.

#include <cmath>
#include <string>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/number_format.h"
#include "script/script_runtime.h"

namespace vesper {

std::string NumberToRadixString(double value, int radix) {
  if (radix < 2 || radix > 36 || radix == 10 || std::isnan(value) || std::isinf(value))
    return NumberToString(value);
  double v = std::trunc(value);
  bool negative = v < 0;
  v = std::fabs(v);
  std::string digits;
  // Repeated division on doubles: exact for integers below 2^53, and for larger values
  // the digits are those of the double's integer value.
  do {
    double q = std::floor(v / radix);
    int d = int(v - q * radix);
    if (d < 0 || d >= radix) d = 0;
    digits.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[d]);
    v = q;
  } while (v >= 1 && digits.size() < 1100);
  if (negative) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}

namespace {

// Boxes a primitive into the constructor's new object.
void Box(NativeCall& call, ScriptValue primitive, ObjectClass cls) {
  ScriptObject* o = ThisObject(call);
  if (!o) return;
  o->objectClass = cls;
  o->nativeData = std::make_unique<BoxedPrimitive>(std::move(primitive));
}

// The primitive of a receiver of class `cls`, or the receiver itself when it is already
// that kind of primitive.
const ScriptValue* ReceiverPrimitive(const NativeCall& call, ValueKind kind, ObjectClass cls) {
  if (call.thisValue.kind() == kind) return &call.thisValue;
  ScriptObject* o = ThisObject(call);
  if (!o || o->objectClass != cls) return nullptr;
  return BoxedValueOf(o);
}

}  // namespace

void NumberNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  switch (call.minor) {
    case 2: {  // constructor
      double v = call.argc > 0 ? ToNumber(rt, call.args[0]) : 0;
      if (call.isConstructor)
        Box(call, ScriptValue::Number(v), ObjectClass::Number);
      else
        call.result = ScriptValue::Number(v);
      break;
    }
    case 0:  // valueOf
    case 1: {  // toString
      const ScriptValue* p = ReceiverPrimitive(call, ValueKind::Number, ObjectClass::Number);
      if (!p || !p->IsNumber()) return;
      if (call.minor == 0) {
        call.result = *p;
        return;
      }
      int radix = 10;
      if (call.argc > 0 && !call.args[0].IsUndefined()) radix = int(ToInt32(ToNumber(rt, call.args[0])));
      call.result = ScriptValue::String(NumberToRadixString(p->number(), radix));
      break;
    }
    default: break;
  }
}

void BooleanNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  switch (call.minor) {
    case 2: {  // constructor; called without an argument as a function it gives Undefined
      if (call.isConstructor) {
        Box(call, ScriptValue::Boolean(call.argc > 0 && ToBoolean(rt, call.args[0])), ObjectClass::Boolean);
      } else if (call.argc > 0) {
        call.result = ScriptValue::Boolean(ToBoolean(rt, call.args[0]));
      }
      break;
    }
    case 0:
    case 1: {
      const ScriptValue* p = ReceiverPrimitive(call, ValueKind::Boolean, ObjectClass::Boolean);
      if (!p || !p->IsBoolean()) return;
      if (call.minor == 0)
        call.result = *p;
      else
        call.result = ScriptValue::String(p->boolean() ? "true" : "false");
      break;
    }
    default: break;
  }
}

}  // namespace vesper
