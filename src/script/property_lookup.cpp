// Property lookup: own records, clip names, prototype chains and __resolve.

#include "script/script_runtime.h"

#include "base/ascii.h"
#include "script/clip_names.h"
#include "script/name_parsing.h"

namespace vesper {

bool ScriptRuntime::Visible(const PropertyRecord* r) const {
  if (!(r->flags & (V6Only | PreV6Only))) return true;
  bool v6 = RunningVersion() >= 6;
  if ((r->flags & V6Only) && !v6) return false;
  if ((r->flags & PreV6Only) && v6) return false;
  return true;
}

PropertyRecord* ScriptRuntime::FindOwnRaw(ScriptObject* o, std::string_view name) {
  if (o->lookupCache && AsciiEqualsIgnoreCase(o->lookupCache->name, name)) return o->lookupCache;
  PropertyRecord* r = o->properties.Find(name);
  if (r) o->lookupCache = r;
  return r;
}

PropertyRecord* ScriptRuntime::FindOwn(ScriptObject* o, std::string_view name) {
  if (!o) return nullptr;
  if (!CanAccess(o, AccessMode::ReadWrite)) {
    DenyTrace(name);
    return nullptr;
  }
  return FindOwnRaw(o, name);
}

void ScriptRuntime::DenyTrace(std::string_view what) {
  if (trace) trace("SECURITY: access to " + std::string(what) + " denied\n");
}

ScriptObject* ScriptRuntime::GetPrototype(ScriptObject* o) {
  if (!o) return nullptr;
  PropertyRecord* r = o->protoCache;
  if (!r || !r->value.IsObject()) return nullptr;
  if ((r->flags & V6Only) && RunningVersion() < 6) return nullptr;
  return r->value.object();
}

std::string ScriptRuntime::BindingPathOf(ScriptObject* o, std::string_view name) const {
  return TargetPathOf(o->clip) + "." + std::string(name);
}

bool ScriptRuntime::CallAccessor(PropertyRecord* record, const ScriptValue& function,
                                 ScriptObject* thisObject, std::span<const ScriptValue> args,
                                 ScriptValue& result) {
  // The callback may delete or replace the property, or drop the last reference to the
  // object: the pin and the held values keep everything touched afterwards alive.
  RecordPin pin(record);
  ScriptValue fn = function;
  ScriptValue self = ScriptValue::Object(thisObject);
  record->flags |= InAccessor;
  bool ran = CallFunction(fn, self, args, result);
  record->flags &= uint16_t(~InAccessor);
  return ran;
}

bool ScriptRuntime::GetClipSpecial(ScriptObject* o, std::string_view name, ScriptValue& out) {
  ScriptClip* clip = o->clip;
  if (!name.empty() && name[0] == '_') {
    if (AsciiEqualsIgnoreCase(name, "_global")) {
      if (RunningVersion() >= 6) {
        out = ScriptValue::Object(GlobalObject());
        return true;
      }
    } else if (AsciiEqualsIgnoreCase(name, "_parent")) {
      ScriptClip* parent = clip->Parent();
      out = parent ? ClipValue(parent->Object()) : ScriptValue();
      return true;
    } else if (AsciiEqualsIgnoreCase(name, "_root")) {
      ScriptClip* root = clip;
      for (int steps = 0; root->Parent() && steps < kMaxPrototypeSteps; ++steps) root = root->Parent();
      out = ClipValue(root->Object());
      return true;
    } else if (int level = 0; LevelNumberOf(name, level)) {
      ScriptClip* root = host_ ? host_->LevelRoot(level) : nullptr;
      if (root) {
        out = ClipValue(root->Object());
        return true;
      }
    }
  }
  if (ScriptClip* child = clip->FindChild(name)) {
    out = ClipValue(child->Object());
    return true;
  }
  if (int index = ClipPropertyIndex(name); index >= 0) {
    if (clip->GetClipProperty(index, out)) return true;
  }
  return false;
}

ScriptObject* ScriptRuntime::SuperHome(ScriptObject* wrapper) {
  if (!wrapper || !wrapper->IsSuperWrapper()) return nullptr;
  ScriptObject* self = wrapper->superTarget.object();
  if (!wrapper->superCallee.IsObject()) return GetPrototype(self);
  ScriptObject* fn = wrapper->superCallee.object();
  // The constructor entries name the class, not where a method lives: skip them.
  int steps = 0;
  for (ScriptObject* cur = self; cur && steps < kMaxPrototypeSteps; cur = GetPrototype(cur), ++steps) {
    for (PropertyRecord* r = cur->properties.first(); r; r = r->next) {
      if (r->value.IsObject() && r->value.object() == fn &&
          !AsciiEqualsIgnoreCase(r->name, "constructor") && !AsciiEqualsIgnoreCase(r->name, "__constructor__"))
        return cur;
    }
  }
  PropertyRecord* proto = FindOwnRaw(fn, "prototype");
  if (proto && proto->value.IsObject()) return proto->value.object();
  return GetPrototype(self);
}

bool ScriptRuntime::GetMember(ScriptObject* object, std::string_view name, ScriptValue& out,
                              bool allowResolve) {
  out.Clear();
  if (!object) return false;
  // No script runs while the chain is walked except where noted below, so the objects
  // walked need no holds of their own until then. Where script may run (a getter, the
  // class lookup, __resolve) what is used afterwards is held first.
  ScriptObject* self = object;
  ScriptObject* cur = object;
  ScriptValue holdSelf;
  if (object->IsSuperWrapper()) {
    // super.x: start above the prototype the running function belongs to, keep the
    // wrapped object as `this`.
    self = object->superTarget.object();
    holdSelf = object->superTarget;
    ScriptObject* home = SuperHome(object);
    cur = home ? GetPrototype(home) : nullptr;
  }
  bool v4 = Version4Mode();
  ScriptValue resolveFn;
  bool haveResolve = false;
  ScriptValue holdNext;  // the prototype found after the class lookup
  for (int steps = 0; cur; ++steps) {
    if (steps >= kMaxPrototypeSteps) {
      abortFlag = true;
      return false;
    }
    if (!CanAccess(cur, AccessMode::ReadWrite)) {
      DenyTrace(name);
      break;
    }
    PropertyRecord* r = FindOwnRaw(cur, name);
    if (r && Visible(r)) {
      if (cur->clip && !r->bindingPath) r->bindingPath = std::make_unique<std::string>(BindingPathOf(cur, r->name));
      if (r->accessor && !(r->flags & InAccessor)) {
        // CallAccessor holds the record, the getter and `self`; nothing else is touched
        // after the getter ran.
        ScriptValue getter = r->accessor->getter;
        CallAccessor(r, getter, self, {}, out);
      } else {
        out = r->value;
      }
      return true;
    }
    if (cur->clip && !v4 && GetClipSpecial(cur, name, out)) return true;
    if (!cur->boundVariable.empty() && host_) {
      bool scroll = AsciiEqualsIgnoreCase(name, "scroll");
      if (scroll || AsciiEqualsIgnoreCase(name, "maxscroll")) {
        if (auto v = host_->HolderScroll(*cur, !scroll)) {
          out = ScriptValue::Number(*v);
          return true;
        }
      }
    }
    if (v4) break;
    if (allowResolve && !haveResolve && cur->resolveCache && Visible(cur->resolveCache)) {
      resolveFn = cur->resolveCache->value;
      haveResolve = true;
    }
    ScriptObject* next = GetPrototype(cur);
    if (!next && cur->clip) {
      // The class lookup may run a getter on the global object.
      ScriptValue holdCur = ScriptValue::Object(cur);
      if (holdSelf.IsUndefined()) holdSelf = ScriptValue::Object(self);
      AttachClass(cur, "MovieClip");
      next = GetPrototype(cur);
      if (!next) break;
      holdNext = ScriptValue::Object(next);
    }
    if (next && RunningVersion() >= 6 && AsciiEqualsIgnoreCase(name, "__proto__")) {
      out = ScriptValue::Object(next);
      return true;
    }
    cur = next;
  }
  if (haveResolve && resolveFn.IsObject() && resolveFn.object()->IsFunction()) {
    ScriptValue arg = ScriptValue::String(name);
    if (holdSelf.IsUndefined()) holdSelf = ScriptValue::Object(self);
    CallFunction(resolveFn, holdSelf, std::span<const ScriptValue>(&arg, 1), out);
    return true;
  }
  return false;
}

}  // namespace vesper
