#include "script/script_runtime.h"

#include <algorithm>
#include <cmath>

#include "script/ascii_text.h"
#include "script/clip_names.h"
#include "script/conversions.h"
#include "script/number_format.h"

namespace vesper {

namespace {

// "123" -> 123 for canonical array indices (no sign, no leading zero), below 2^32 - 1 so
// that index + 1 always fits a length.
bool ArrayIndexOf(std::string_view name, uint32_t& index) {
  if (name.empty() || name.size() > 10) return false;
  if (name.size() > 1 && name[0] == '0') return false;
  uint64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v >= 0xFFFFFFFFull) return false;
  index = uint32_t(v);
  return true;
}

// "_level7" / "_vesper7" -> 7.
bool LevelNumberOf(std::string_view name, int& level) {
  std::string_view digits;
  if (StartsWithIgnoreCase(name, "_level")) digits = name.substr(6);
  else if (StartsWithIgnoreCase(name, "_vesper")) digits = name.substr(7);
  else return false;
  if (digits.empty() || digits.size() > 9) return false;
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  level = v;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- construction

ScriptRuntime::ScriptRuntime(ScriptHost* host) : host_(host) {
  security_.onDomainFreed = [](SecurityDomain& d) {
    if (d.globalObject) {
      ScriptObject* g = d.globalObject;
      d.globalObject = nullptr;
      g->ReleaseOtherRef();
    }
  };
}

ScriptRuntime::~ScriptRuntime() {
  // Tear every object down in two passes, with no recursion: first every held value is
  // let go (no object is freed while doomed), then the memory goes.
  tearingDown_ = true;
  security_.onDomainFreed = nullptr;
  for (SecurityDomain* d : security_.domains()) d->globalObject = nullptr;
  std::vector<ScriptObject*> all(registry_.begin(), registry_.end());
  for (ScriptObject* o : all) o->doomed = true;
  for (ScriptObject* o : all) ReleaseContents(o);
  for (ScriptObject* o : all) FreeObject(o);
  registry_.clear();
  SetCurrentOrigin(nullptr);
}

void ScriptRuntime::AddRootProvider(RootProvider* provider) { rootProviders_.push_back(provider); }

void ScriptRuntime::RemoveRootProvider(RootProvider* provider) {
  rootProviders_.erase(std::remove(rootProviders_.begin(), rootProviders_.end(), provider),
                       rootProviders_.end());
}

int ScriptRuntime::RunningVersion() const {
  if (runningVersion_ > 0) return runningVersion_;
  return host_ ? host_->Level0Version() : 6;
}

// ---------------------------------------------------------------- objects

ScriptObject* ScriptRuntime::AllocateObject(SecurityOrigin* creator) {
  auto* o = new ScriptObject(this);
  o->origin = currentOrigin_ ? currentOrigin_ : creator;
  if (o->origin) o->origin->Retain();
  registry_.insert(o);
  return o;
}

ScriptObject* ScriptRuntime::NewObject(SecurityOrigin* creator) { return AllocateObject(creator); }

ScriptObject* ScriptRuntime::NewArray(SecurityOrigin* creator) {
  ScriptObject* a = AllocateObject(creator);
  a->objectClass = ObjectClass::Array;
  PropertyRecord* r = a->properties.Insert("length", DontEnum | DontDelete);
  r->value = ScriptValue::Number(0);
  a->lengthCache = r;
  return a;
}

ScriptObject* ScriptRuntime::NewNativeFunction(NativeEntry entry, uint32_t minor, SecurityOrigin* creator) {
  ScriptObject* f = AllocateObject(creator);
  f->native = entry;
  f->nativeMinor = minor;
  return f;
}

ScriptObject* ScriptRuntime::NewClipObject(ScriptClip* clip) {
  ScriptObject* o = AllocateObject(nullptr);
  // A clip's object belongs to the clip's movie whatever code is running.
  if (SecurityOrigin* own = clip ? clip->Origin() : nullptr; own && own != o->origin) {
    own->Retain();
    if (o->origin) o->origin->Release();
    o->origin = own;
  }
  o->clip = clip;
  o->AddOtherRef();
  return o;
}

void ScriptRuntime::DetachClipObject(ScriptObject* object) {
  if (!object || !object->clip) return;
  object->clip = nullptr;
  if (object->handle) object->handle->target = nullptr;
  object->lookupCache = object->resolveCache = object->lengthCache = object->protoCache = nullptr;
  object->eventMask = 0;
  ScriptValue hold = ScriptValue::Object(object);
  object->properties.Clear();
  object->watches.reset();
  object->ReleaseOtherRef();
}

void ScriptRuntime::ObjectUnreferenced(ScriptObject* object) {
  if (object->doomed) return;
  object->doomed = true;
  pendingDestroy_.push_back(object);
  if (!draining_) DrainPendingDestroys();
}

// Destroys objects whose counts reached zero. Releasing one object's values may free
// others; they queue here instead of recursing, so long chains cannot exhaust the stack.
void ScriptRuntime::DrainPendingDestroys() {
  draining_ = true;
  while (!pendingDestroy_.empty()) {
    ScriptObject* o = pendingDestroy_.back();
    pendingDestroy_.pop_back();
    ReleaseContents(o);
    if (o->valueRefs || o->otherRefs) {
      o->doomed = false;  // taken again while its contents went
      continue;
    }
    FreeObject(o);
  }
  draining_ = false;
}

void ScriptRuntime::ReleaseContents(ScriptObject* o) {
  if (o->nativeData) {
    OriginScope scope(*this, o->origin);
    auto payload = std::move(o->nativeData);
    payload.reset();
  }
  o->lookupCache = o->resolveCache = o->lengthCache = o->protoCache = nullptr;
  o->properties.Clear();
  o->watches.reset();
  std::vector<ScriptValue> scope;
  scope.swap(o->scope);
  scope.clear();
  o->superTarget.Clear();
  o->constantPool.reset();
  if (o->handle) o->handle->target = nullptr;
}

void ScriptRuntime::FreeObject(ScriptObject* o) {
  registry_.erase(o);
  if (o->handle) {
    o->handle->target = nullptr;
    o->handle->Release();
    o->handle = nullptr;
  }
  SecurityOrigin* origin = o->origin;
  o->origin = nullptr;
  delete o;
  if (origin) origin->Release();
}

// ---------------------------------------------------------------- clip references

ScriptValue ScriptRuntime::ClipValue(ScriptObject* clipObject) {
  if (!clipObject) return ScriptValue();
  if (!clipObject->clip) return ScriptValue::Object(clipObject);
  if (!clipObject->handle) {
    auto* h = new ClipHandle;
    h->runtime = this;
    h->target = clipObject;
    h->path = TargetPathOf(clipObject->clip);
    clipObject->handle = h;  // the object's own reference
  }
  return ScriptValue::Clip(clipObject->handle);
}

std::string ScriptRuntime::TargetPathOf(ScriptClip* clip) const {
  std::vector<std::string_view> names;
  ScriptClip* c = clip;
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
  if (!LevelNumberOf(path.substr(0, dot), level)) return nullptr;
  ScriptClip* clip = host_->LevelRoot(level);
  while (clip && dot != std::string_view::npos) {
    path = path.substr(dot + 1);
    dot = path.find('.');
    clip = clip->FindChild(path.substr(0, dot));
  }
  return clip;
}

ScriptClip* ScriptRuntime::ResolveHandleClip(const ClipHandle* handle) {
  if (!handle) return nullptr;
  if (handle->target) return handle->target->clip;
  return ResolveAbsolutePath(handle->path);
}

ScriptObject* ScriptRuntime::ResolveHandle(const ClipHandle* handle, bool checkAccess) {
  if (!handle) return nullptr;
  ScriptObject* o = handle->target;
  if (!o) {
    ScriptClip* clip = ResolveAbsolutePath(handle->path);
    o = clip ? clip->Object() : nullptr;
  }
  if (o && checkAccess && !CanAccess(o, AccessMode::Reference)) {
    DenyTrace(handle->path);
    return nullptr;
  }
  return o;
}

// ---------------------------------------------------------------- lookups

bool ScriptRuntime::Visible(const PropertyRecord* r) const {
  if (!(r->flags & (V6Only | PreV6Only))) return true;
  bool v6 = RunningVersion() >= 6;
  if ((r->flags & V6Only) && !v6) return false;
  if ((r->flags & PreV6Only) && v6) return false;
  return true;
}

PropertyRecord* ScriptRuntime::FindOwnRaw(ScriptObject* o, std::string_view name) {
  if (o->lookupCache && EqualsIgnoreCase(o->lookupCache->name, name)) return o->lookupCache;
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
    if (EqualsIgnoreCase(name, "_global")) {
      if (RunningVersion() >= 6) {
        out = ScriptValue::Object(GlobalObject());
        return true;
      }
    } else if (EqualsIgnoreCase(name, "_parent")) {
      ScriptClip* parent = clip->Parent();
      out = parent ? ClipValue(parent->Object()) : ScriptValue();
      return true;
    } else if (EqualsIgnoreCase(name, "_root")) {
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

bool ScriptRuntime::GetMember(ScriptObject* object, std::string_view name, ScriptValue& out,
                              bool allowResolve) {
  out.Clear();
  if (!object) return false;
  ScriptValue holdStart = ScriptValue::Object(object);
  ScriptObject* self = object;
  ScriptObject* cur = object;
  if (object->IsSuperWrapper()) {
    // super.x: start two levels up from the wrapped object, keep it as `this`.
    self = object->superTarget.object();
    cur = GetPrototype(GetPrototype(self));
  }
  ScriptValue holdSelf = ScriptValue::Object(self);
  bool v4 = Version4Mode();
  ScriptValue resolveFn;
  bool haveResolve = false;
  ScriptValue holdCur;
  for (int steps = 0; cur; ++steps) {
    if (steps >= kMaxPrototypeSteps) {
      abortFlag = true;
      return false;
    }
    holdCur = ScriptValue::Object(cur);
    if (!CanAccess(cur, AccessMode::ReadWrite)) {
      DenyTrace(name);
      break;
    }
    PropertyRecord* r = FindOwnRaw(cur, name);
    if (r && Visible(r)) {
      if (cur->clip && r->bindingPath.empty()) r->bindingPath = BindingPathOf(cur, r->name);
      if (r->accessor && !(r->flags & InAccessor)) {
        ScriptValue getter = r->accessor->getter;
        CallAccessor(r, getter, self, {}, out);
      } else {
        out = r->value;
      }
      return true;
    }
    if (cur->clip && !v4 && GetClipSpecial(cur, name, out)) return true;
    if (!cur->boundVariable.empty() && host_) {
      bool scroll = EqualsIgnoreCase(name, "scroll");
      if (scroll || EqualsIgnoreCase(name, "maxscroll")) {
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
      AttachClass(cur, "MovieClip");
      next = GetPrototype(cur);
    }
    if (next && RunningVersion() >= 6 && EqualsIgnoreCase(name, "__proto__")) {
      out = ScriptValue::Object(next);
      return true;
    }
    cur = next;
  }
  if (haveResolve && resolveFn.IsObject() && resolveFn.object()->IsFunction()) {
    ScriptValue arg = ScriptValue::String(name);
    CallFunction(resolveFn, holdSelf, std::span<const ScriptValue>(&arg, 1), out);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- assignment

void ScriptRuntime::NoteRecordName(ScriptObject* o, PropertyRecord* r) {
  if (EqualsIgnoreCase(r->name, "__resolve")) o->resolveCache = r;
  else if (EqualsIgnoreCase(r->name, "__proto__")) o->protoCache = r;
  else if (EqualsIgnoreCase(r->name, "length")) o->lengthCache = r;
}

void ScriptRuntime::NoteChangedVariable(const std::string& path, bool bind) {
  auto it = changedIndex_.find(path);
  if (it != changedIndex_.end()) {
    changed_[it->second].bind |= bind;
    return;
  }
  changedIndex_.emplace(path, changed_.size());
  changed_.push_back({path, bind});
}

std::vector<ScriptRuntime::ChangedVariable> ScriptRuntime::TakeChangedVariables() {
  std::vector<ChangedVariable> out;
  out.swap(changed_);
  changedIndex_.clear();
  return out;
}

PropertyRecord* ScriptRuntime::SetMember(ScriptObject* object, std::string_view name,
                                         const ScriptValue& value, bool bind, uint16_t flags) {
  if (!object || name.empty()) return nullptr;
  if (!CanAccess(object, AccessMode::ReadWrite)) {
    DenyTrace(name);
    return nullptr;
  }
  ScriptValue holdObject = ScriptValue::Object(object);
  ScriptValue incoming = value;  // `value` may live in a record this call replaces

  if (object->objectClass == ObjectClass::Array) {
    if (EqualsIgnoreCase(name, "length")) {
      SetArrayLength(object, double(ToInt32(ToNumber(*this, incoming, false))));
      return object->lengthCache;
    }
    uint32_t index = 0;
    if (ArrayIndexOf(name, index) && double(index) >= ArrayLength(object))
      SetArrayLength(object, double(index) + 1);
  }

  PropertyRecord* rec = FindOwnRaw(object, name);
  if (rec && (rec->flags & ReadOnly) && !(flags & ForceWrite)) return nullptr;

  PropertyRecord* inherited = nullptr;
  if (!rec && !(flags & NoInheritedSetter) && !Version4Mode()) {
    int steps = 0;
    for (ScriptObject* p = GetPrototype(object); p; p = GetPrototype(p)) {
      if (++steps > kMaxPrototypeSteps) {
        abortFlag = true;
        return nullptr;
      }
      if (!(p->flags & kHoldsAccessors)) continue;
      PropertyRecord* r = FindOwnRaw(p, name);
      if (r && r->accessor) {
        inherited = r;
        break;
      }
    }
  }

  bool created = false;
  if (!rec && !inherited) {
    rec = object->properties.Insert(name, flags & kStoredPropertyFlags);
    NoteRecordName(object, rec);
    created = true;
  }
  PropertyRecord* target = inherited ? inherited : rec;
  RecordPin pinTarget(target);

  // Watchpoint: the callback decides the value stored.
  if (object->watches && !(target->flags & InAccessor)) {
    const WatchRecord* watch = nullptr;
    for (const WatchRecord& w : *object->watches)
      if (EqualsIgnoreCase(w.name, name)) watch = &w;
    if (watch) {
      ScriptValue callback = watch->callback;
      ScriptValue userData = watch->userData;
      ScriptValue oldValue;
      if (rec && !(created && rec->value.IsUndefined())) {
        oldValue = rec->value;
      } else {
        int steps = 0;
        for (ScriptObject* p = GetPrototype(object); p; p = GetPrototype(p)) {
          if (++steps > kMaxPrototypeSteps) {
            abortFlag = true;
            break;
          }
          if (PropertyRecord* r = FindOwnRaw(p, name)) {
            oldValue = r->value;
            break;
          }
        }
      }
      ScriptValue args[4] = {ScriptValue::String(name), oldValue, incoming, userData};
      ScriptValue stored;
      CallAccessor(target, callback, object, args, stored);
      incoming = stored;
      // The callback deleted the property: the deletion stands.
      if (!pinTarget.alive()) return nullptr;
    }
  }

  if (target->accessor && !(target->flags & InAccessor)) {
    ScriptValue setter = target->accessor->setter;
    ScriptValue ignored;
    if (setter.IsObject()) CallAccessor(target, setter, object, std::span<const ScriptValue>(&incoming, 1), ignored);
    if (!pinTarget.alive()) return nullptr;
  }

  if (RunningVersion() < 6 && !(flags & V6Only)) target->flags &= uint16_t(~V6Only);

  if (!inherited) {
    rec->value = incoming;
    rec->spare.Clear();
    if (!(flags & PreV6Only)) rec->flags &= uint16_t(~PreV6Only);
    if (int event = MaskedClipEventIndex(name); event >= 0) object->eventMask |= 1u << event;
    if (object->clip) {
      if (rec->bindingPath.empty()) rec->bindingPath = BindingPathOf(object, rec->name);
      NoteChangedVariable(rec->bindingPath, bind);
      if (bind) rec->flags |= BoundVariable;
    }
  }
  return target;
}

void ScriptRuntime::RemoveRecord(ScriptObject* o, PropertyRecord* r) {
  if (o->lookupCache == r) o->lookupCache = nullptr;
  if (o->resolveCache == r) o->resolveCache = nullptr;
  if (o->lengthCache == r) o->lengthCache = nullptr;
  if (o->protoCache == r) o->protoCache = nullptr;
  o->properties.Remove(r);
}

bool ScriptRuntime::DeleteMember(ScriptObject* object, std::string_view name) {
  if (!object || name.empty()) return false;
  if (!CanAccess(object, AccessMode::ReadWrite)) {
    DenyTrace(name);
    return false;
  }
  PropertyRecord* r = FindOwnRaw(object, name);
  if (!r || (r->flags & DontDelete)) return false;
  std::string path = r->bindingPath;
  if (object->clip && path.empty()) path = BindingPathOf(object, r->name);
  if (int event = MaskedClipEventIndex(name); event >= 0) object->eventMask &= ~(1u << event);
  ScriptValue holdObject = ScriptValue::Object(object);
  RemoveRecord(object, r);
  if (object->clip) {
    if (auto it = changedIndex_.find(path); it != changedIndex_.end()) {
      size_t i = it->second;
      changedIndex_.erase(it);
      if (i + 1 != changed_.size()) {
        changed_[i] = std::move(changed_.back());
        changedIndex_[changed_[i].path] = i;
      }
      changed_.pop_back();
    }
    if (host_) host_->ClearBoundFields(path);
  }
  return true;
}

void ScriptRuntime::SetPrototype(ScriptObject* object, const ScriptValue& proto, uint16_t flags) {
  if (!object) return;
  PropertyRecord* r = SetMember(object, "__proto__", proto, false,
                                uint16_t(DontEnum | DontDelete | flags | ForceWrite | NoInheritedSetter));
  if (r) r->flags |= uint16_t((DontEnum | DontDelete | flags) & kStoredPropertyFlags);
}

void ScriptRuntime::AttachClass(ScriptObject* object, std::string_view className) {
  ScriptObject* global = GlobalObject();
  if (!object || !global) return;
  ScriptValue cls;
  if (!GetMember(global, className, cls, false) || !cls.IsObject()) return;
  ScriptValue proto;
  if (!GetMember(cls.object(), "prototype", proto, false) || !proto.IsObject()) return;
  if (proto.object() == object) return;
  SetPrototype(object, proto);
}

// ---------------------------------------------------------------- accessors and watches

bool ScriptRuntime::AddProperty(ScriptObject* object, std::string_view name, const ScriptValue& getter,
                                const ScriptValue& setter) {
  if (!object || name.empty()) return false;
  if (!getter.IsObject() || !getter.object()->IsFunction()) return false;
  bool setterOk = setter.IsNull() || (setter.IsObject() && setter.object()->IsFunction());
  if (!setterOk) return false;
  PropertyRecord* r = FindOwnRaw(object, name);
  if (!r) {
    r = SetMember(object, name, ScriptValue(), false, NoInheritedSetter);
    if (!r) return false;
  }
  auto accessor = std::make_unique<AccessorRecord>();
  accessor->getter = getter;
  accessor->setter = setter;
  // The old accessor's functions are released after the new one is in place.
  std::unique_ptr<AccessorRecord> old = std::move(r->accessor);
  r->accessor = std::move(accessor);
  object->flags |= kHoldsAccessors;
  old.reset();
  return true;
}

bool ScriptRuntime::Watch(ScriptObject* object, std::string_view name, const ScriptValue& callback,
                          const ScriptValue& userData) {
  if (!object || name.empty()) return false;
  if (!callback.IsObject() || !callback.object()->IsFunction()) return false;
  if (!object->watches) object->watches = std::make_unique<std::vector<WatchRecord>>();
  for (WatchRecord& w : *object->watches) {
    if (EqualsIgnoreCase(w.name, name)) {
      ScriptValue oldCallback = std::move(w.callback);
      ScriptValue oldData = std::move(w.userData);
      w.callback = callback;
      w.userData = userData;
      return true;
    }
  }
  object->watches->push_back({std::string(name), callback, userData});
  return true;
}

bool ScriptRuntime::Unwatch(ScriptObject* object, std::string_view name) {
  if (!object || !object->watches) return false;
  auto& list = *object->watches;
  for (size_t i = 0; i < list.size(); ++i) {
    if (EqualsIgnoreCase(list[i].name, name)) {
      WatchRecord gone = std::move(list[i]);
      list.erase(list.begin() + long(i));
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- enumeration, arrays

std::vector<std::string> ScriptRuntime::EnumerateNames(ScriptObject* object) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // upper-cased
  int objects = 0;
  for (ScriptObject* o = object; o; o = GetPrototype(o)) {
    if (++objects > kMaxEnumerationObjects) {
      abortFlag = true;
      break;
    }
    for (PropertyRecord* r = o->properties.first(); r; r = r->next) {
      if ((r->flags & DontEnum) || !Visible(r)) continue;
      std::string key = r->name;
      for (char& c : key) c = AsciiUpper(c);
      if (seen.insert(key).second) names.push_back(r->name);
    }
  }
  return names;
}

double ScriptRuntime::ArrayLength(ScriptObject* array) {
  if (!array) return 0;
  PropertyRecord* r = array->lengthCache ? array->lengthCache : FindOwnRaw(array, "length");
  if (!r) return 0;
  double n = r->value.IsNumber() ? r->value.number() : ToNumber(*this, r->value, false);
  if (!(n > 0)) return 0;
  n = std::floor(n);
  return n > 4294967295.0 ? 4294967295.0 : n;
}

void ScriptRuntime::SetArrayLength(ScriptObject* array, double length) {
  if (!array) return;
  if (!(length > 0)) length = 0;
  length = std::min(std::floor(length), 4294967295.0);
  double old = ArrayLength(array);
  if (length < old) {
    // Visit the records, not the index range: lengths can be near 2^32.
    std::vector<PropertyRecord*> doomed;
    for (PropertyRecord* r = array->properties.first(); r; r = r->next) {
      uint32_t index = 0;
      if (ArrayIndexOf(r->name, index) && double(index) >= length && !(r->flags & DontDelete))
        doomed.push_back(r);
    }
    ScriptValue hold = ScriptValue::Object(array);
    for (PropertyRecord* r : doomed) RemoveRecord(array, r);
  }
  PropertyRecord* r = array->lengthCache ? array->lengthCache : FindOwnRaw(array, "length");
  if (!r) {
    r = array->properties.Insert("length", DontEnum | DontDelete);
    array->lengthCache = r;
  }
  r->value = ScriptValue::Number(length);
}

bool ScriptRuntime::SetNumber(ScriptObject* o, std::string_view name, double v) {
  return SetMember(o, name, ScriptValue::Number(v)) != nullptr;
}
bool ScriptRuntime::SetBoolean(ScriptObject* o, std::string_view name, bool v) {
  return SetMember(o, name, ScriptValue::Boolean(v)) != nullptr;
}
bool ScriptRuntime::SetString(ScriptObject* o, std::string_view name, std::string_view v) {
  return SetMember(o, name, ScriptValue::String(v)) != nullptr;
}
bool ScriptRuntime::SetObject(ScriptObject* o, std::string_view name, ScriptObject* v) {
  return SetMember(o, name, ScriptValue::Object(v)) != nullptr;
}

// ---------------------------------------------------------------- calls

namespace {

// Without an interpreter only native functions run; `new` makes the object the way the
// interpreter does (prototype from the constructor's `prototype`).
bool InvokeNative(ScriptRuntime& rt, const ScriptValue& function, const ScriptValue& thisValue,
                  std::span<const ScriptValue> args, ScriptValue& result, bool isNew) {
  ScriptObject* fn = function.object();
  if (!fn->native) return false;
  NativeCall call;
  call.runtime = &rt;
  call.argc = int(args.size());
  call.args = args.data();
  call.isConstructor = isNew;
  call.minor = fn->nativeMinor;
  call.thisValue = thisValue;
  if (isNew && !thisValue.IsObject()) {
    ScriptObject* made = rt.NewObject(fn->origin);
    call.thisValue = ScriptValue::Object(made);
    ScriptValue proto;
    if (rt.GetMember(fn, "prototype", proto, false) && proto.IsObject()) rt.SetPrototype(made, proto);
  }
  fn->native(call);
  result = isNew ? call.thisValue : call.result;
  return true;
}

}  // namespace

bool ScriptRuntime::CallFunction(const ScriptValue& function, const ScriptValue& thisValue,
                                 std::span<const ScriptValue> args, ScriptValue& result, bool isNew) {
  result.Clear();
  if (!function.IsObject() || !function.object()->IsFunction() || abortFlag) return false;
  if (callDepth_ >= kMaxCallDepth) {
    abortFlag = true;
    return false;
  }
  ScriptValue fn = function;
  ScriptValue self = thisValue;
  // A function runs under the origin of the movie that defined it.
  OriginScope scope(*this, fn.object()->origin);
  ++callDepth_;
  bool ran;
  if (invoker_) {
    CallRequest call{fn, self, args, isNew, nullptr};
    ran = invoker_->Invoke(*this, call, result);
  } else {
    ran = InvokeNative(*this, fn, self, args, result, isNew);
  }
  --callDepth_;
  return ran;
}

bool ScriptRuntime::CallMethod(ScriptObject* object, std::string_view name,
                               std::span<const ScriptValue> args, ScriptValue& result) {
  result.Clear();
  ScriptValue fn;
  if (!GetMember(object, name, fn) || !fn.IsObject() || !fn.object()->IsFunction()) return false;
  return CallFunction(fn, ScriptValue::Object(object), args, result);
}

// ---------------------------------------------------------------- security

ScriptRuntime::OriginScope::OriginScope(ScriptRuntime& runtime, SecurityOrigin* origin)
    : runtime_(runtime), previous_(runtime.currentOrigin_) {
  if (previous_) previous_->Retain();
  if (origin && !(origin->neutral && previous_)) runtime_.SetCurrentOrigin(origin);
}

ScriptRuntime::OriginScope::~OriginScope() {
  runtime_.SetCurrentOrigin(previous_);
  if (previous_) previous_->Release();
}

void ScriptRuntime::SetCurrentOrigin(SecurityOrigin* origin) {
  if (origin == currentOrigin_) return;
  if (origin) origin->Retain();
  SecurityOrigin* old = currentOrigin_;
  currentOrigin_ = origin;
  if (old) old->Release();
}

bool ScriptRuntime::CanAccess(ScriptObject* object, AccessMode mode) {
  if (mode == AccessMode::Internal) return true;
  if (RunningVersion() < 6) {
    if (!object) return true;
    if (object->clip && object->clip->MovieVersion() < 6) return true;
  }
  if (!object) return true;
  if (mode == AccessMode::Reference && object->clip && object->clip->IsMovieRoot()) return true;
  SecurityOrigin* current = currentOrigin_;
  if (!current) return true;
  SecurityOrigin* other = object->origin;
  if (!other) return false;
  if (current->version < 6 && other->version < 6) return true;
  if (other->neutral) return true;
  if (!current->domain || !other->domain) return false;
  return DomainAdmits(current->domain, other->domain);
}

ScriptObject* ScriptRuntime::GlobalObjectFor(SecurityDomain* domain) {
  if (!domain) {
    if (!originlessGlobal_) {
      originlessGlobal_ = NewObject();
      originlessGlobal_->AddOtherRef();
      if (globalsInitializer) globalsInitializer(*this, nullptr, *originlessGlobal_);
    }
    return originlessGlobal_;
  }
  if (!domain->globalObject) {
    ScriptObject* g = NewObject();
    if (!g->origin || g->origin->domain != domain) {
      // Made from outside the domain's code: take an origin of the domain itself.
      for (SecurityOrigin* o : security_.origins()) {
        if (o->domain == domain && !o->neutral) {
          o->Retain();
          if (g->origin) g->origin->Release();
          g->origin = o;
          break;
        }
      }
    }
    g->AddOtherRef();
    domain->globalObject = g;
    if (globalsInitializer) globalsInitializer(*this, domain, *g);
  }
  return domain->globalObject;
}

ScriptObject* ScriptRuntime::GlobalObject() {
  return GlobalObjectFor(currentOrigin_ ? currentOrigin_->domain : nullptr);
}

}  // namespace vesper
