// Property assignment and deletion, accessors, watchpoints, enumeration and array length.

#include "script/script_runtime.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/ascii.h"
#include "script/clip_names.h"
#include "script/conversions.h"
#include "script/name_parsing.h"

namespace vesper {

// Fills the special-name caches on creation; matching ignores ASCII case, so "__PROTO__" also
// becomes protoCache, the only record GetPrototype reads.
void ScriptRuntime::NoteRecordName(ScriptObject* o, PropertyRecord* r) {
  if (AsciiEqualsIgnoreCase(r->name, "__resolve")) o->resolveCache = r;
  else if (AsciiEqualsIgnoreCase(r->name, "__proto__")) o->protoCache = r;
  else if (AsciiEqualsIgnoreCase(r->name, "length")) o->lengthCache = r;
}

// One entry per path: a repeated path keeps its first position and only ORs in bind, so an unbound
// write followed by a bound one leaves a single entry with bind true.
void ScriptRuntime::NoteChangedVariable(const std::string& path, bool bind) {
  auto it = changedIndex_.find(path);
  if (it != changedIndex_.end()) {
    changed_[it->second].bind |= bind;
    return;
  }
  changedIndex_.emplace(path, changed_.size());
  changed_.push_back({path, bind});
}

// Hands over the changes in first-change order and empties both the list and its index for the
// next batch.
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
  // Holds the object so a watch callback or setter cannot free it while this call still uses it.
  ScriptValue holdObject = ScriptValue::Object(object);
  ScriptValue incoming = value;  // `value` may live in a record this call replaces

  if (object->objectClass == ObjectClass::Array) {
    // Array length is changed only through SetArrayLength, which clamps the value and drops
    // elements past the end; no watch or setter runs for it.
    if (AsciiEqualsIgnoreCase(name, "length")) {
      SetArrayLength(object, double(ToInt32(ToNumber(*this, incoming, false))));
      return object->lengthCache;
    }
    uint32_t index = 0;
    // Writing at or past the end grows length first: with length 3, setting "7" makes it 8.
    if (ArrayIndexOf(name, index) && double(index) >= ArrayLength(object))
      SetArrayLength(object, double(index) + 1);
  }

  PropertyRecord* rec = FindOwnRaw(object, name);
  // A ReadOnly record refuses the write before any callback runs; ForceWrite, which SetPrototype
  // passes, writes through it.
  if (rec && (rec->flags & ReadOnly) && !(flags & ForceWrite)) return nullptr;

  PropertyRecord* inherited = nullptr;
  // Without an own record, the nearest prototype record holding an accessor takes the write;
  // objects lacking kHoldsAccessors are skipped, and a plain record on a nearer prototype does not
  // stop the search.
  if (!rec && !(flags & NoInheritedSetter) && !Version4Mode()) {
    int steps = 0;
    for (ScriptObject* p = GetPrototype(object); p; p = GetPrototype(p)) {
      // A chain that is too long sets abortFlag and fails before anything is created.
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
    // Masking drops request bits such as ForceWrite but keeps any V6Only or PreV6Only the caller
    // passed.
    rec = object->properties.Insert(name, flags & kStoredPropertyFlags);
    NoteRecordName(object, rec);
    created = true;
  }
  // A write taken by an inherited accessor creates no own record on the object; the pin shows
  // whether a callback deleted the target.
  PropertyRecord* target = inherited ? inherited : rec;
  RecordPin pinTarget(target);

  // Watchpoint: the callback decides the value stored.
  if (object->watches && !(target->flags & InAccessor)) {
    const WatchRecord* watch = nullptr;
    for (const WatchRecord& w : *object->watches)
      if (AsciiEqualsIgnoreCase(w.name, name)) watch = &w;
    if (watch) {
      ScriptValue callback = watch->callback;
      ScriptValue userData = watch->userData;
      ScriptValue oldValue;
      // A record created by this call has no old value, so the first same-named prototype record
      // is read raw, without calling its getter: with proto.x = 5 and no own x, the callback sees
      // 5.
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
      // Whatever the callback returns replaces the value that the setter and the record receive.
      ScriptValue args[4] = {ScriptValue::String(name), oldValue, incoming, userData};
      ScriptValue stored;
      CallAccessor(target, callback, object, args, stored);
      incoming = stored;
      // The callback deleted the property: the deletion stands.
      if (!pinTarget.alive()) return nullptr;
    }
  }

  // The setter's result is discarded; a Null setter calls nothing, and a setter that deletes the
  // property ends the call with nullptr.
  if (target->accessor && !(target->flags & InAccessor)) {
    ScriptValue setter = target->accessor->setter;
    ScriptValue ignored;
    if (setter.IsObject()) CallAccessor(target, setter, object, std::span<const ScriptValue>(&incoming, 1), ignored);
    if (!pinTarget.alive()) return nullptr;
  }

  // Below version 6, a write that does not ask for V6Only clears that bit, even on an inherited
  // accessor record.
  if (RunningVersion() < 6 && !(flags & V6Only)) target->flags &= uint16_t(~V6Only);

  if (!inherited) {
    rec->value = incoming;
    rec->spare.Clear();
    // PreV6Only is kept only when this write requests it again.
    if (!(flags & PreV6Only)) rec->flags &= uint16_t(~PreV6Only);
    // An event name sets its eventMask bit; DeleteMember clears it again.
    if (int event = MaskedClipEventIndex(name); event >= 0) object->eventMask |= 1u << event;
    if (object->clip) {
      // The binding path is built once per record and queued for TakeChangedVariables; a bound
      // write also sets BoundVariable, which nothing here clears.
      if (!rec->bindingPath) rec->bindingPath = std::make_unique<std::string>(BindingPathOf(object, rec->name));
      NoteChangedVariable(*rec->bindingPath, bind);
      if (bind) rec->flags |= BoundVariable;
    }
  }
  return target;
}

// Every cache that names the record is cleared first, because Remove frees an unpinned record at
// once.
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
  // Only own records are deleted, so deleting an inherited name returns false.
  if (!r || (r->flags & DontDelete)) return false;
  // The path is copied now because RemoveRecord may free the record together with its bindingPath.
  std::string path = r->bindingPath ? *r->bindingPath : std::string();
  if (object->clip && path.empty()) path = BindingPathOf(object, r->name);
  if (int event = MaskedClipEventIndex(name); event >= 0) object->eventMask &= ~(1u << event);
  ScriptValue holdObject = ScriptValue::Object(object);
  RemoveRecord(object, r);
  if (object->clip) {
    if (auto it = changedIndex_.find(path); it != changedIndex_.end()) {
      size_t i = it->second;
      changedIndex_.erase(it);
      // Removal moves the last entry into the gap: with a, b and c pending, deleting a leaves c,
      // b.
      if (i + 1 != changed_.size()) {
        changed_[i] = std::move(changed_.back());
        changedIndex_[changed_[i].path] = i;
      }
      changed_.pop_back();
    }
    // Bound fields are cleared even when no change was pending for the path.
    if (host_) host_->ClearBoundFields(path);
  }
  return true;
}

void ScriptRuntime::SetPrototype(ScriptObject* object, const ScriptValue& proto, uint16_t flags) {
  if (!object) return;
  PropertyRecord* r = SetMember(object, "__proto__", proto, false,
                                uint16_t(DontEnum | DontDelete | flags | ForceWrite | NoInheritedSetter));
  // An existing __proto__ record keeps the flags it was created with, so the stored bits are ORed
  // in; no bit is removed here.
  if (r) r->flags |= uint16_t((DontEnum | DontDelete | flags) & kStoredPropertyFlags);
}

void ScriptRuntime::AttachClass(ScriptObject* object, std::string_view className) {
  ScriptObject* global = GlobalObject();
  if (!object || !global) return;
  ScriptValue cls;
  // Both lookups skip __resolve; a failed lookup or a non-object result leaves the object
  // unchanged.
  if (!GetMember(global, className, cls, false) || !cls.IsObject()) return;
  ScriptValue proto;
  if (!GetMember(cls.object(), "prototype", proto, false) || !proto.IsObject()) return;
  // An object is never made its own prototype.
  if (proto.object() == object) return;
  SetPrototype(object, proto);
}

// ---------------------------------------------------------------- accessors and watches

bool ScriptRuntime::AddProperty(ScriptObject* object, std::string_view name, const ScriptValue& getter,
                                const ScriptValue& setter) {
  if (!object || name.empty()) return false;
  // The setter may be a function or Null; anything else, Undefined included, refuses the whole
  // call.
  if (!getter.IsObject() || !getter.object()->IsFunction()) return false;
  bool setterOk = setter.IsNull() || (setter.IsObject() && setter.object()->IsFunction());
  if (!setterOk) return false;
  PropertyRecord* r = FindOwnRaw(object, name);
  if (!r) {
    // NoInheritedSetter keeps a prototype setter from taking the placeholder write; an existing
    // record keeps its value and flags.
    r = SetMember(object, name, ScriptValue(), false, NoInheritedSetter);
    if (!r) return false;
  }
  auto accessor = std::make_unique<AccessorRecord>();
  accessor->getter = getter;
  accessor->setter = setter;
  // The old accessor's functions are released after the new one is in place.
  std::unique_ptr<AccessorRecord> old = std::move(r->accessor);
  r->accessor = std::move(accessor);
  // Lets SetMember's prototype walk search this object; nothing here clears the flag.
  object->flags |= kHoldsAccessors;
  old.reset();
  return true;
}

bool ScriptRuntime::Watch(ScriptObject* object, std::string_view name, const ScriptValue& callback,
                          const ScriptValue& userData) {
  if (!object || name.empty()) return false;
  if (!callback.IsObject() || !callback.object()->IsFunction()) return false;
  // Keeps at most one entry per name ignoring ASCII case; a repeated Watch replaces callback and
  // data in place.
  if (!object->watches) object->watches = std::make_unique<std::vector<WatchRecord>>();
  for (WatchRecord& w : *object->watches) {
    if (AsciiEqualsIgnoreCase(w.name, name)) {
      // The old values stay in locals and are released at return, after the entry already holds
      // the new ones.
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
    if (AsciiEqualsIgnoreCase(list[i].name, name)) {
      // The entry leaves the list before its values are released, at return.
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
  // The spelling found nearest the start object wins; a DontEnum or invisible record marks nothing
  // as seen, so it does not hide an enumerable same-named record further up.
  std::unordered_set<std::string> seen;  // upper-cased
  int objects = 0;
  for (ScriptObject* o = object; o; o = GetPrototype(o)) {
    // Stops early and returns the names gathered so far.
    if (++objects > kMaxEnumerationObjects) {
      abortFlag = true;
      break;
    }
    for (PropertyRecord* r = o->properties.first(); r; r = r->next) {
      if ((r->flags & DontEnum) || !Visible(r)) continue;
      std::string key = r->name;
      for (char& c : key) c = AsciiToUpper(c);
      if (seen.insert(key).second) names.push_back(r->name);
    }
  }
  return names;
}

double ScriptRuntime::ArrayLength(ScriptObject* array) {
  if (!array) return 0;
  PropertyRecord* r = array->lengthCache ? array->lengthCache : FindOwnRaw(array, "length");
  if (!r) return 0;
  // NaN, zero and negatives give 0, 3.9 gives 3, and anything above 2^32 - 1 is clamped to it.
  double n = r->value.IsNumber() ? r->value.number() : ToNumber(*this, r->value, false);
  if (!(n > 0)) return 0;
  n = std::floor(n);
  return n > 4294967295.0 ? 4294967295.0 : n;
}

void ScriptRuntime::SetArrayLength(ScriptObject* array, double length) {
  if (!array) return;
  if (!(length > 0)) length = 0;
  // Clamps the same way as ArrayLength: -1 becomes 0 and 7.5 becomes 7.
  length = std::min(std::floor(length), 4294967295.0);
  double old = ArrayLength(array);
  if (length < old) {
    // Visit the records, not the index range: lengths can be near 2^32.
    std::vector<PropertyRecord*> doomed;
    // Records are collected first because removal unlinks them; DontDelete elements stay, and
    // shrinking elements 0 to 4 to length 2 removes 2, 3 and 4.
    for (PropertyRecord* r = array->properties.first(); r; r = r->next) {
      uint32_t index = 0;
      if (ArrayIndexOf(r->name, index) && double(index) >= length && !(r->flags & DontDelete))
        doomed.push_back(r);
    }
    // Holds the array while its records are released.
    ScriptValue hold = ScriptValue::Object(array);
    for (PropertyRecord* r : doomed) RemoveRecord(array, r);
  }
  PropertyRecord* r = array->lengthCache ? array->lengthCache : FindOwnRaw(array, "length");
  if (!r) {
    // Growing only rewrites the number; a missing length record is created DontEnum and DontDelete
    // and cached.
    r = array->properties.Insert("length", DontEnum | DontDelete);
    array->lengthCache = r;
  }
  r->value = ScriptValue::Number(length);
}

// True when SetMember returned a record, including when an inherited setter took the value.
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

}  // namespace vesper
