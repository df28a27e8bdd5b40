#pragma once
// Conversions between value kinds, typeof, and the comparisons actions use.

#include <cstdint>
#include <string>

#include "script/script_value.h"

namespace vesper {

class ScriptRuntime;
class ScriptObject;

// raw: Null/Undefined keep the start value instead of giving 0, and version-4 mode does
// not turn failures into 0.
double ToNumber(ScriptRuntime& rt, const ScriptValue& v, bool raw = false);
std::string ToString(ScriptRuntime& rt, const ScriptValue& v);
bool ToBoolean(ScriptRuntime& rt, const ScriptValue& v);

enum class PrimitiveHint { Default = 0, Number = 1, String = 2 };
// Objects call valueOf (number hint) or toString (string hint); the default hint is the
// string hint for Date objects and the number hint for all others. False when the
// result is still an object.
bool ToPrimitive(ScriptRuntime& rt, const ScriptValue& v, PrimitiveHint hint, ScriptValue& out);
// Boxes primitives through the global Number, Boolean and String constructors; clip
// references give the clip's object. The object comes back held by the returned value
// (a boxed primitive has no other holder); Null for Null, Undefined and dead references.
ScriptValue ToObject(ScriptRuntime& rt, const ScriptValue& v);
uint32_t ToInt32(double x);
const char* TypeOf(ScriptRuntime& rt, const ScriptValue& v);

// The boxed primitive of a Number, Boolean or String object, if any.
const ScriptValue* BoxedValueOf(const ScriptObject* object);

bool AbstractEquals(ScriptRuntime& rt, const ScriptValue& a, const ScriptValue& b);

enum class CompareResult { Less, NotLess, Undefined };
// a < b after primitive conversion: strings compare bytewise, everything else as numbers;
// Undefined when either number is NaN.
CompareResult CompareLess(ScriptRuntime& rt, const ScriptValue& a, const ScriptValue& b);

}  // namespace vesper
