#include "script/globals_initializer.h"

#include <limits>

#include "script/bootstrap_timeline.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

void InstallInitialGlobals(ScriptRuntime& rt, ScriptObject& global) {
  const uint16_t hidden = DontEnum | DontDelete | NoInheritedSetter;
  rt.SetMember(&global, "ZXnative", ScriptValue::Object(rt.NewNativeFunction(&NativeFactory, 0)));
  rt.SetMember(&global, "ZXconstructor", ScriptValue::Object(rt.NewNativeFunction(&NativeFactory, 1)));

  // Object.prototype has no __proto__; Function.prototype's is Object.prototype.
  ScriptValue object = ScriptValue::Object(rt.NewNativeFunction(FindNativeDispatcher(101), 9));
  ScriptValue objectProto = ScriptValue::Object(rt.NewObject());
  rt.SetMember(objectProto.object(), "constructor", object, false, hidden);
  rt.SetMember(object.object(), "prototype", objectProto, false, hidden);
  rt.SetMember(&global, "Object", object);

  ScriptValue function = ScriptValue::Object(rt.NewNativeFunction(FindNativeDispatcher(101), 9));
  ScriptValue functionProto = ScriptValue::Object(rt.NewObject());
  rt.SetPrototype(functionProto.object(), objectProto);
  rt.SetMember(functionProto.object(), "constructor", function, false, hidden);
  rt.SetMember(function.object(), "prototype", functionProto, false, hidden);
  rt.SetMember(&global, "Function", function, false, V6Only);

  rt.SetPrototype(object.object(), functionProto);
  rt.SetPrototype(function.object(), functionProto);
  for (const char* name : {"ZXnative", "ZXconstructor"})
    if (PropertyRecord* r = global.properties.Find(name); r && r->value.IsObject())
      rt.SetPrototype(r->value.object(), functionProto);

  rt.SetNumber(&global, "NaN", std::numeric_limits<double>::quiet_NaN());
  rt.SetNumber(&global, "Infinity", std::numeric_limits<double>::infinity());
}

void InitializeGlobals(ScriptRuntime& rt, ScriptObject& global,
                       std::span<const std::vector<uint8_t>> bootstrapActions) {
  ScriptValue holdGlobal = ScriptValue::Object(&global);
  ScriptRuntime::OriginScope origin(rt, global.origin);
  // The clip property names need no per-player index: ClipPropertyIndex reads a fixed
  // table. The bootstrap's own timeline lives until this function returns.
  BootstrapTimeline timeline(rt, global.origin);
  ScriptClip* outerBootstrap = rt.bootstrapClip;  // a domain made while another boots
  rt.bootstrapClip = &timeline;
  InstallInitialGlobals(rt, global);

  if (!bootstrapActions.empty()) {
    int savedVersion = rt.RunningVersion();
    ++rt.bootstrapRuns;
    for (const std::vector<uint8_t>& body : bootstrapActions) {
      // Each body runs as a call on the bootstrap timeline whose scope chain is global,
      // global, activation and whose `this` is the global object.
      ScriptObject* fn = rt.NewObject();
      ScriptValue fnValue = ScriptValue::Object(fn);
      fn->code = body;
      fn->code.push_back(0);
      fn->scope = {holdGlobal, holdGlobal};
      rt.SetRunningVersion(6);
      ScriptValue discarded;
      rt.CallFunction(fnValue, holdGlobal, {}, discarded, false, &timeline);
      if (rt.abortFlag) break;
    }
    --rt.bootstrapRuns;
    rt.SetRunningVersion(savedVersion);
  }
  rt.bootstrapClip = outerBootstrap;

  for (PropertyRecord* r = global.properties.first(); r; r = r->next) r->flags |= DontEnum;
}

}  // namespace vesper
