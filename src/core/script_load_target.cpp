/*
 * Delivers a LoadVars or XML load to its script object: progress goes in as number properties that
 * do not enumerate and cannot be deleted, and the final text goes to onData in a nested script run
 * under the object's origin.
 */
#include "core/script_load_target.h"

#include "script/clip/display_script_bridge.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

ScriptLoadTarget::ScriptLoadTarget(ScriptRuntime& runtime, DisplayScriptBridge& bridge, ScriptValue object)
    : runtime_(&runtime), bridge_(&bridge), object_(std::move(object)) {}

ScriptLoadTarget::~ScriptLoadTarget() = default;

void ScriptLoadTarget::Detach() { object_.Clear(); }

void ScriptLoadTarget::SetProgress(const char* name, int64_t bytes) {
  if (!object_.IsObject()) return;
  // A copy holds the object for the duration of SetMember.
  ScriptValue hold = object_;
  runtime_->SetMember(hold.object(), name, ScriptValue::Number(double(bytes)), false, DontEnum | DontDelete);
}

void ScriptLoadTarget::SetBytesLoaded(int64_t bytes) { SetProgress("_bytesLoaded", bytes); }
// A negative total shows as 0.
void ScriptLoadTarget::SetBytesTotal(int64_t bytes) { SetProgress("_bytesTotal", bytes < 0 ? 0 : bytes); }

void ScriptLoadTarget::OnData(const std::string* text) {
  if (!object_.IsObject()) return;
  // The load's hold ends here, whatever the handler does.
  ScriptValue target = std::move(object_);
  ScriptObject* o = target.object();
  bridge_->EnterScript();
  {
    ScriptRuntime::OriginScope scope(*runtime_, o->origin);
    // A null text reaches the handler as undefined.
    ScriptValue arg = text ? ScriptValue::String(*text) : ScriptValue();
    ScriptValue ignored;
    runtime_->CallMethod(o, "onData", {&arg, 1}, ignored);
  }
  bridge_->LeaveScript();
}

}  // namespace vesper
