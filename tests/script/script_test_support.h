#pragma once
// Helpers for object-model tests: native functions made from plain C++ functions.

#include "script/conversions.h"
#include "script/script_runtime.h"

namespace vesper::testing {

// A native function object held by a value (so it survives collections).
inline ScriptValue MakeNative(ScriptRuntime& rt, NativeEntry entry, uint32_t minor = 0) {
  return ScriptValue::Object(rt.NewNativeFunction(entry, minor));
}

inline ScriptValue MakeObject(ScriptRuntime& rt) { return ScriptValue::Object(rt.NewObject()); }

inline std::string Str(ScriptRuntime& rt, const ScriptValue& v) { return ToString(rt, v); }

inline ScriptValue Get(ScriptRuntime& rt, const ScriptValue& object, std::string_view name) {
  ScriptValue out;
  rt.GetMember(object.object(), name, out);
  return out;
}

}  // namespace vesper::testing
