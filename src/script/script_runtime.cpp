// Object lifetime: allocation, counted destruction without recursion, teardown, and calls.

#include "script/script_runtime.h"

#include <algorithm>

#include "script/script_heap.h"
#include "script/script_object.h"

namespace vesper {

// Once a security domain is freed, this callback drops the other reference that the domain held on
// its global object. The pointer is nulled first, so the reference is released only once.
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
  // Cleared so that freeing domains after this point does not release global objects that are
  // freed below.
  security_.onDomainFreed = nullptr;
  std::vector<ScriptObject*> all(registry_.begin(), registry_.end());
  for (ScriptObject* o : all) o->doomed = true;
  // The global pointers are nulled without releasing them, because the passes below free every
  // registered object whatever its counts are.
  for (SecurityDomain* d : security_.domains()) {
    d->globalObject = nullptr;
    d->classRegistry.reset();
  }
  for (ScriptObject* o : all) ReleaseContents(o);
  for (ScriptObject* o : all) FreeObject(o);
  registry_.clear();
  // The current origin is counted, so it is dropped last, after every object has released its own
  // origin.
  SetCurrentOrigin(nullptr);
}

void ScriptRuntime::AddRootProvider(RootProvider* provider) { rootProviders_.push_back(provider); }

void ScriptRuntime::RemoveRootProvider(RootProvider* provider) {
  rootProviders_.erase(std::remove(rootProviders_.begin(), rootProviders_.end(), provider),
                       rootProviders_.end());
}

// A running version of 0 means none, so the level-0 movie's version is used; with no host, 6 is
// used.
int ScriptRuntime::RunningVersion() const {
  if (runningVersion_ > 0) return runningVersion_;
  return host_ ? host_->Level0Version() : 6;
}

// ---------------------------------------------------------------- objects

ScriptObject* ScriptRuntime::AllocateObject(SecurityOrigin* creator) {
  // The current origin takes precedence over `creator`. The origin is retained here and released
  // in FreeObject, which also releases the same kObjectBytes charged here.
  auto* o = new ScriptObject(this);
  ScriptHeap::Charge(kObjectBytes);
  o->origin = currentOrigin_ ? currentOrigin_ : creator;
  if (o->origin) o->origin->Retain();
  registry_.insert(o);
  return o;
}

ScriptObject* ScriptRuntime::NewObject(SecurityOrigin* creator) { return AllocateObject(creator); }

ScriptObject* ScriptRuntime::NewArray(SecurityOrigin* creator) {
  ScriptObject* a = AllocateObject(creator);
  a->objectClass = ObjectClass::Array;
  // The length record is cached in lengthCache so that array code can reach it without a name
  // lookup.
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

void ScriptRuntime::ObjectUnreferenced(ScriptObject* object) {
  // `doomed` keeps an object from being queued twice. While a drain is running, this call only
  // queues the object, and the outer loop frees it.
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
    // Releasing contents can run payload destructors and drop values, which may take a new
    // reference to this object. It then survives with empty contents, and clearing `doomed` lets a
    // later zero count queue it again.
    if (o->valueRefs || o->otherRefs) {
      o->doomed = false;  // taken again while its contents went
      continue;
    }
    FreeObject(o);
  }
  draining_ = false;
}

void ScriptRuntime::ReleaseContents(ScriptObject* o) {
  // The payload is moved out before it is destroyed, so nativeData is already null while its
  // destructor runs under the object's origin.
  if (o->nativeData) {
    OriginScope scope(*this, o->origin);
    auto payload = std::move(o->nativeData);
    payload.reset();
  }
  // These caches point into property records, so they are cleared before the table that owns those
  // records.
  o->lookupCache = o->resolveCache = o->lengthCache = o->protoCache = nullptr;
  o->properties.Clear();
  o->watches.reset();
  std::vector<ScriptValue> scope;
  // The scope chain is swapped into a local, so o->scope is already empty while its values release
  // and possibly reenter the runtime.
  scope.swap(o->scope);
  scope.clear();
  o->superTarget.Clear();
  o->superCallee.Clear();
  o->constantPool.reset();
  // With the target cleared, MovieClip values that share the handle fall back to resolving its
  // path.
  if (o->handle) o->handle->target = nullptr;
}

void ScriptRuntime::FreeObject(ScriptObject* o) {
  registry_.erase(o);
  ScriptHeap::Release(kObjectBytes);
  if (o->handle) {
    o->handle->target = nullptr;
    o->handle->Release();
    o->handle = nullptr;
  }
  // The origin is released only after the object is deleted.
  SecurityOrigin* origin = o->origin;
  o->origin = nullptr;
  delete o;
  if (origin) origin->Release();
}

// ---------------------------------------------------------------- calls

namespace {

// Without an interpreter only native functions run; `new` makes the object the way the
// interpreter does (prototype from the constructor's `prototype`).
bool InvokeNative(ScriptRuntime& rt, const ScriptValue& function, const ScriptValue& thisValue,
                  std::span<const ScriptValue> args, ScriptValue& result, bool isNew) {
  ScriptObject* fn = function.object();
  // Returns false for functions defined by actions, since only native entries can run here.
  if (!fn->native) return false;
  NativeCall call;
  call.runtime = &rt;
  call.argc = int(args.size());
  call.args = args.data();
  call.isConstructor = isNew;
  call.minor = fn->nativeMinor;
  call.major = fn->nativeMajor;
  call.thisValue = thisValue;
  if (isNew && !thisValue.IsObject()) {
    ScriptObject* made = rt.NewObject(fn->origin);
    call.thisValue = ScriptValue::Object(made);
    ScriptValue proto;
    // Passing false reads `prototype` without going through __resolve.
    if (rt.GetMember(fn, "prototype", proto, false) && proto.IsObject()) rt.SetPrototype(made, proto);
  }
  fn->native(call);
  // A constructor yields its `this` object and ignores call.result.
  result = isNew ? call.thisValue : call.result;
  return true;
}

}  // namespace

bool ScriptRuntime::CallFunction(const ScriptValue& function, const ScriptValue& thisValue,
                                 std::span<const ScriptValue> args, ScriptValue& result, bool isNew,
                                 ScriptClip* targetClip) {
  result.Clear();
  // Once abortFlag is set, no further call runs. Reaching kMaxCallDepth (256 nested calls) sets
  // it.
  if (!function.IsObject() || !function.object()->IsFunction() || abortFlag) return false;
  if (callDepth_ >= kMaxCallDepth) {
    abortFlag = true;
    return false;
  }
  // The function and `this` are held in local values for the whole call, so they stay referenced
  // even if the caller's values change during it.
  ScriptValue fn = function;
  ScriptValue self = thisValue;
  // A function runs under the origin of the movie that defined it.
  OriginScope scope(*this, fn.object()->origin);
  ScopedDepth depth(callDepth_);
  if (invoker_) {
    CallRequest call{fn, self, args, isNew, targetClip};
    return invoker_->Invoke(*this, call, result);
  }
  return InvokeNative(*this, fn, self, args, result, isNew);
}

bool ScriptRuntime::CallMethod(ScriptObject* object, std::string_view name,
                               std::span<const ScriptValue> args, ScriptValue& result,
                               ScriptClip* targetClip) {
  result.Clear();
  ScriptValue fn;
  if (!GetMember(object, name, fn) || !fn.IsObject() || !fn.object()->IsFunction()) return false;
  // The object itself becomes `this`. The call returns false when the member is missing or is not
  // a function.
  return CallFunction(fn, ScriptValue::Object(object), args, result, false, targetClip);
}

}  // namespace vesper
