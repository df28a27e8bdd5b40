// A script object that a LoadVars or XML load delivers to: progress properties while the
// bytes arrive, then its onData handler with the text (undefined for a failure), run
// nested under the object's origin. Holds the object until the load ends, or until the
// scripting side closes (Detach), whichever comes first.
#pragma once

#include <functional>

#include "core/url_load_hooks.h"
#include "script/script_value.h"

namespace vesper {

class DisplayScriptBridge;
class ScriptRuntime;

class ScriptLoadTarget final : public StreamTargetObject {
 public:
  ScriptLoadTarget(ScriptRuntime& runtime, DisplayScriptBridge& bridge, ScriptValue object);
  ~ScriptLoadTarget() override;

  void SetBytesLoaded(int64_t bytes) override;
  void SetBytesTotal(int64_t bytes) override;
  void OnData(const std::string* text) override;

  // The runtime is closing: the object is let go and later events do nothing.
  void Detach();
  bool attached() const { return object_.IsObject(); }

 private:
  void SetProgress(const char* name, int64_t bytes);

  ScriptRuntime* runtime_;
  DisplayScriptBridge* bridge_;
  ScriptValue object_;
};

// The response of a send without a window: read and dropped.
class DiscardLoadTarget final : public StreamTargetObject {
 public:
  void OnData(const std::string*) override {}
};

}  // namespace vesper
