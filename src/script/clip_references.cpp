// Clip objects and the weak references MovieClip values hold.

#include "script/script_runtime.h"

#include "script/name_parsing.h"

namespace vesper {

ScriptObject* ScriptRuntime::NewClipObject(ScriptClip* clip) {
  ScriptObject* o = AllocateObject(nullptr);
  // A clip's object belongs to the clip's movie whatever code is running.
  if (SecurityOrigin* own = clip ? clip->Origin() : nullptr; own && own != o->origin) {
    own->Retain();
    if (o->origin) o->origin->Release();
    o->origin = own;
  }
  o->clip = clip;
  // The clip's link counts as an outside reference, so the collector treats the object as a root
  // until DetachClipObject releases it.
  o->AddOtherRef();
  return o;
}

void ScriptRuntime::DetachClipObject(ScriptObject* object) {
  if (!object || !object->clip) return;
  object->clip = nullptr;
  // Handles stop pointing at the object, so resolving them later falls back to their stored target
  // path.
  if (object->handle) object->handle->target = nullptr;
  object->lookupCache = object->resolveCache = object->lengthCache = object->protoCache = nullptr;
  object->eventMask = 0;
  // hold keeps the object alive while its properties are cleared and its outside reference is
  // dropped.
  ScriptValue hold = ScriptValue::Object(object);
  object->properties.Clear();
  object->watches.reset();
  object->ReleaseOtherRef();
}

ScriptValue ScriptRuntime::ClipValue(ScriptObject* clipObject) {
  if (!clipObject) return ScriptValue();
  if (!clipObject->clip) return ScriptValue::Object(clipObject);
  if (!clipObject->handle) {
    auto* h = new ClipHandle;
    h->runtime = this;
    h->target = clipObject;
    h->path = TargetPathOf(clipObject->clip);
    // The handle is made lazily, once per object; every later clip value of this object shares it.
    clipObject->handle = h;  // the object's own reference
  }
  return ScriptValue::Clip(clipObject->handle);
}

std::string ScriptRuntime::TargetPathOf(ScriptClip* clip) const {
  if (clip && clip == bootstrapClip) return "_global";
  std::vector<std::string_view> names;
  ScriptClip* c = clip;
  // The root adds no name, and unnamed clips show "?"; the step cap stops a cyclic parent chain.
  // Example: clip "b" inside "a" on level 0 gives "_level0.a.b".
  for (int steps = 0; c && c->Parent() && steps < kMaxPrototypeSteps; ++steps) {
    names.push_back(c->Name().empty() ? std::string_view("?") : c->Name());
    c = c->Parent();
  }
  std::string path = "_level" + std::to_string(clip ? clip->LevelNumber() : 0);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += '.';
    path += *it;
  }
  return path;
}

ScriptClip* ScriptRuntime::ResolveAbsolutePath(std::string_view path) {
  if (!host_) return nullptr;
  size_t dot = path.find('.');
  int level = 0;
  // The first dot-separated segment must name a level; each later segment is a child name, and a
  // missing child ends the walk with null.
  if (!LevelNumberOf(path.substr(0, dot), level)) return nullptr;
  ScriptClip* clip = host_->LevelRoot(level);
  while (clip && dot != std::string_view::npos) {
    path = path.substr(dot + 1);
    dot = path.find('.');
    clip = clip->FindChild(path.substr(0, dot));
  }
  return clip;
}

ScriptObject* ScriptRuntime::HandleTarget(const ClipHandle* handle) {
  ScriptObject* o = handle ? handle->target : nullptr;
  // A clip that has left the tree is no target, even before its object is detached.
  if (o && o->clip && o->clip->LeftTree()) return nullptr;
  return o;
}

ScriptClip* ScriptRuntime::ResolveHandleClip(const ClipHandle* handle) {
  if (!handle) return nullptr;
  // A live target wins; otherwise the stored path is resolved again.
  if (ScriptObject* o = HandleTarget(handle)) return o->clip;
  return ResolveAbsolutePath(handle->path);
}

ScriptObject* ScriptRuntime::ResolveHandle(const ClipHandle* handle, bool checkAccess) {
  if (!handle) return nullptr;
  ScriptObject* o = HandleTarget(handle);
  if (!o) {
    ScriptClip* clip = ResolveAbsolutePath(handle->path);
    o = clip ? clip->Object() : nullptr;
  }
  // Access is checked only after resolution; a refusal is traced with the path and gives null.
  if (o && checkAccess && !CanAccess(o, AccessMode::Reference)) {
    DenyTrace(handle->path);
    return nullptr;
  }
  return o;
}

}  // namespace vesper
