/*
 * Builds ScriptValues and keeps their reference counts. Each factory takes one reference on the
 * payload, and ReleasePayload drops it. Objects carry two counts, valueRefs from values and
 * otherRefs from other holders, and go back to their runtime only when both reach zero.
 */
#include "script/script_value.h"

#include "script/script_object.h"
#include "script/script_runtime.h"
#include "script/script_string.h"

namespace vesper {

ScriptValue ScriptValue::String(std::string_view text) { return AdoptString(ScriptString::Make(text)); }

ScriptValue ScriptValue::StringFromC(const char* text, int runningVersion) {
  // A null pointer gives Undefined for running version 5 and below, and the empty string for
  // version 6 and up.
  if (!text) return runningVersion < 6 ? ScriptValue() : String("");
  return String(text);
}

ScriptValue ScriptValue::AdoptString(ScriptString* s) {
  ScriptValue v;
  if (!s) return v;
  v.kind_ = ValueKind::String;
  v.u_.string = s;
  return v;
}

ScriptValue ScriptValue::Object(ScriptObject* object) {
  ScriptValue v;
  // A null object pointer gives the Null kind, not Undefined, so script sees null.
  if (!object) {
    v.kind_ = ValueKind::Null;
    return v;
  }
  v.kind_ = ValueKind::Object;
  v.u_.object = object;
  ++object->valueRefs;
  return v;
}

ScriptValue ScriptValue::Clip(ClipHandle* handle) {
  ScriptValue v;
  if (!handle) return v;
  v.kind_ = ValueKind::MovieClip;
  v.u_.clip = handle;
  handle->Retain();
  return v;
}

// Reads the payload as a string without checking the kind, so callers must test IsString first.
std::string_view ScriptValue::text() const { return u_.string->view(); }

void ScriptValue::RetainPayload() {
  switch (kind_) {
    case ValueKind::String: u_.string->Retain(); break;
    case ValueKind::Object: ++u_.object->valueRefs; break;
    case ValueKind::MovieClip: u_.clip->Retain(); break;
    default: break;
  }
}

void ScriptValue::ReleasePayload(ValueKind kind, Payload u_) {
  switch (kind) {
    case ValueKind::String: u_.string->Release(); break;
    case ValueKind::Object: {
      ScriptObject* o = u_.object;
      // The runtime is told only when this was the last value reference and no other reference
      // remains; ReleaseOtherRef below applies the same test from the other side.
      if (--o->valueRefs == 0 && o->otherRefs == 0) o->runtime->ObjectUnreferenced(o);
      break;
    }
    case ValueKind::MovieClip: u_.clip->Release(); break;
    default: break;
  }
}

void ScriptObject::ReleaseOtherRef() {
  if (--otherRefs == 0 && valueRefs == 0) runtime->ObjectUnreferenced(this);
}

}  // namespace vesper
