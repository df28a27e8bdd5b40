#pragma once
// ScriptRuntime: the object model of one player. It owns the object registry, the
// collector, the security manager with one global object per domain, the current origin
// and running version, and the property operations every other part of the script
// engine goes through (GetMember, SetMember, DeleteMember, accessors, watchpoints,
// enumeration, clip references).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/native_registry.h"
#include "script/script_host.h"
#include "script/script_object.h"
#include "script/script_value.h"
#include "script/security.h"

namespace vesper {

// Every live object of the player, clip objects included; the collector sweeps it and the
// runtime tears down what is left when it closes.
using ObjectRegistry = std::unordered_set<ScriptObject*>;

// Object sandbox modes.
enum class AccessMode { Reference = 0, ReadWrite = 1, Internal = 2 };

// Counts one level of a nesting depth for as long as it lives, so that the count is right
// again however the level is left (an allocation failure unwinds through natives).
class ScopedDepth {
 public:
  explicit ScopedDepth(int& depth) : depth_(depth) { ++depth_; }
  ~ScopedDepth() { --depth_; }
  ScopedDepth(const ScopedDepth&) = delete;
  ScopedDepth& operator=(const ScopedDepth&) = delete;

 private:
  int& depth_;
};

class NativeEnvironment;

class ScriptRuntime {
 public:
  static constexpr int kMaxPrototypeSteps = 256;
  static constexpr int kMaxEnumerationObjects = 257;
  static constexpr int kMaxCallDepth = 256;
  static constexpr uint32_t kCollectIntervalMs = 60000;
  static constexpr size_t kInitialCollectThreshold = 1000;

  explicit ScriptRuntime(ScriptHost* host = nullptr);
  ~ScriptRuntime();
  ScriptRuntime(const ScriptRuntime&) = delete;
  ScriptRuntime& operator=(const ScriptRuntime&) = delete;

  // ---- seams
  void SetHost(ScriptHost* host) { host_ = host; }
  ScriptHost* host() const { return host_; }
  // Runs action functions; without one, only native functions can be called.
  void SetInvoker(FunctionInvoker* invoker) { invoker_ = invoker; }
  void AddRootProvider(RootProvider* provider);
  void RemoveRootProvider(RootProvider* provider);
  // Diagnostic trace texts ("SECURITY: access to %s denied\n", ...); none by default.
  std::function<void(const std::string&)> trace;
  // Fills a domain's global object the first time it is asked for (the bootstrap).
  std::function<void(ScriptRuntime&, SecurityDomain*, ScriptObject& global)> globalsInitializer;

  // ---- running version and abort flag
  // Version of the movie whose actions run; 0 = none (the level-0 movie's version).
  int RunningVersion() const;
  void SetRunningVersion(int version) { runningVersion_ = version; }
  bool Version4Mode() const { return RunningVersion() <= 4; }
  // Set when a script exceeds a limit; the interpreter stops and flushes its queues.
  bool abortFlag = false;
  // Player services the built-in natives use (trace sink, random draws, clock, intervals);
  // none in bare object-model tests.
  NativeEnvironment* natives = nullptr;
  // The natives subsystems registered for their majors (MovieClip, Color, ...).
  NativeRegistry nativeRegistry;

  // ---- objects
  // A new plain object, held by nobody yet: store it in a value (or give it an other
  // reference) before the next collection. Its origin is the current one, else `creator`.
  ScriptObject* NewObject(SecurityOrigin* creator = nullptr);
  ScriptObject* NewArray(SecurityOrigin* creator = nullptr);
  ScriptObject* NewNativeFunction(NativeEntry entry, uint32_t minor, SecurityOrigin* creator = nullptr);
  // The script face of a clip; the clip holds it by an other reference until
  // DetachClipObject, called when the clip leaves the display tree.
  ScriptObject* NewClipObject(ScriptClip* clip);
  // The clip is gone: its variables go, references to it fall back to their path, and
  // the clip's reference is dropped. Values that still hold the object keep a plain,
  // empty object.
  void DetachClipObject(ScriptObject* object);

  // A MovieClip value for a clip's object (the handle is made on first use).
  ScriptValue ClipValue(ScriptObject* clipObject);
  // The object a clip handle stands for now: its live target, else the clip found again
  // at its path; none when neither exists or the sandbox refuses it.
  ScriptObject* ResolveHandle(const ClipHandle* handle, bool checkAccess = true);
  // The handle's clip object while its clip is in the tree; none once it has left.
  ScriptObject* HandleTarget(const ClipHandle* handle);
  ScriptClip* ResolveHandleClip(const ClipHandle* handle);
  // Absolute target path in dot syntax (_level0.a.b); unnamed clips print as "?".
  std::string TargetPathOf(ScriptClip* clip) const;
  // Finds a clip by an absolute dot path made by TargetPathOf.
  ScriptClip* ResolveAbsolutePath(std::string_view path);

  size_t ObjectCount() const { return registry_.size(); }
  const ObjectRegistry& registry() const { return registry_; }

  // ---- properties
  PropertyRecord* FindOwn(ScriptObject* object, std::string_view name);  // with sandbox check
  bool GetMember(ScriptObject* object, std::string_view name, ScriptValue& out, bool allowResolve = true);
  PropertyRecord* SetMember(ScriptObject* object, std::string_view name, const ScriptValue& value,
                            bool bind = false, uint16_t flags = 0);
  bool DeleteMember(ScriptObject* object, std::string_view name);
  ScriptObject* GetPrototype(ScriptObject* object);
  // The prototype a `super` wrapper's running function belongs to: for a method, the
  // object of the wrapped object's chain that holds it; for a constructor, its own
  // prototype. Super lookups start above it. Null when there is none.
  ScriptObject* SuperHome(ScriptObject* wrapper);
  void SetPrototype(ScriptObject* object, const ScriptValue& proto, uint16_t flags = 0);
  // __proto__ = <global className>.prototype.
  void AttachClass(ScriptObject* object, std::string_view className);
  bool Watch(ScriptObject* object, std::string_view name, const ScriptValue& callback,
             const ScriptValue& userData);
  bool Unwatch(ScriptObject* object, std::string_view name);
  bool AddProperty(ScriptObject* object, std::string_view name, const ScriptValue& getter,
                   const ScriptValue& setter);
  // Enumerable names of the object and its prototypes, each once (first spelling).
  std::vector<std::string> EnumerateNames(ScriptObject* object);
  double ArrayLength(ScriptObject* array);
  void SetArrayLength(ScriptObject* array, double length);

  bool SetNumber(ScriptObject* object, std::string_view name, double v);
  bool SetBoolean(ScriptObject* object, std::string_view name, bool v);
  bool SetString(ScriptObject* object, std::string_view name, std::string_view v);
  bool SetObject(ScriptObject* object, std::string_view name, ScriptObject* v);

  // Variables assigned on clip objects since the last take (text-field binding).
  struct ChangedVariable {
    std::string path;
    bool bind = false;
  };
  std::vector<ChangedVariable> TakeChangedVariables();

  // ---- calls
  // Calls a function object under the origin of the movie that defined it, on behalf of
  // `targetClip` (none: the clip `this` stands for, else the one the function was defined
  // in). False when `function` is not a function or nothing ran.
  bool CallFunction(const ScriptValue& function, const ScriptValue& thisValue,
                    std::span<const ScriptValue> args, ScriptValue& result, bool isNew = false,
                    ScriptClip* targetClip = nullptr);
  bool CallMethod(ScriptObject* object, std::string_view name, std::span<const ScriptValue> args,
                  ScriptValue& result, ScriptClip* targetClip = nullptr);

  // ---- the bootstrap
  // The bootstrap pseudo-level while the globals initialiser runs the bootstrap (its
  // path prints as "_global", and it keeps the global object in the timeline slot of the
  // scope chain), and how many bootstrap runs are in progress.
  ScriptClip* bootstrapClip = nullptr;
  int bootstrapRuns = 0;

  // ---- collector
  void Collect();
  // Collects when an outermost interpreter run ends and either 60 s have passed since the
  // last collection or the registry outgrew the threshold. `nowMs` is the 31-bit tick.
  void MaybeCollect(uint32_t nowMs);
  size_t collectThreshold() const { return collectThreshold_; }

  // ---- security
  SecurityManager& security() { return security_; }
  SecurityOrigin* currentOrigin() const { return currentOrigin_; }
  // Makes an origin current and returns the previous one (counted: pass it to
  // LeaveOrigin, which restores it). A neutral origin entered while another is current
  // keeps the current one. OriginScope pairs the two calls.
  SecurityOrigin* EnterOrigin(SecurityOrigin* origin);
  void LeaveOrigin(SecurityOrigin* previous);
  class OriginScope {
   public:
    OriginScope(ScriptRuntime& runtime, SecurityOrigin* origin);
    ~OriginScope();
    OriginScope(const OriginScope&) = delete;
    OriginScope& operator=(const OriginScope&) = delete;

   private:
    ScriptRuntime& runtime_;
    SecurityOrigin* previous_;
  };
  bool CanAccess(ScriptObject* object, AccessMode mode);
  // The global object of the current origin's domain, made on first use.
  ScriptObject* GlobalObject();
  ScriptObject* GlobalObjectFor(SecurityDomain* domain);

  // Called by ScriptValue and ScriptObject when both counts reach zero.
  void ObjectUnreferenced(ScriptObject* object);

 private:
  ScriptObject* AllocateObject(SecurityOrigin* creator);
  void SetCurrentOrigin(SecurityOrigin* origin);
  void DrainPendingDestroys();
  void ReleaseContents(ScriptObject* object);
  void FreeObject(ScriptObject* object);
  void TraceObject(const ScriptObject* object, std::vector<const ScriptValue*>& out) const;
  void MarkFrom(std::vector<ScriptObject*>& stack);

  PropertyRecord* FindOwnRaw(ScriptObject* object, std::string_view name);
  bool Visible(const PropertyRecord* record) const;
  void RemoveRecord(ScriptObject* object, PropertyRecord* record);
  void NoteRecordName(ScriptObject* object, PropertyRecord* record);
  bool GetClipSpecial(ScriptObject* object, std::string_view name, ScriptValue& out);
  bool CallAccessor(PropertyRecord* record, const ScriptValue& function, ScriptObject* thisObject,
                    std::span<const ScriptValue> args, ScriptValue& result);
  void DenyTrace(std::string_view what);
  std::string BindingPathOf(ScriptObject* object, std::string_view name) const;
  void NoteChangedVariable(const std::string& path, bool bind);

  ScriptHost* host_ = nullptr;
  FunctionInvoker* invoker_ = nullptr;
  std::vector<RootProvider*> rootProviders_;
  int runningVersion_ = 0;
  int callDepth_ = 0;

  SecurityManager security_;
  SecurityOrigin* currentOrigin_ = nullptr;  // counted
  ScriptObject* originlessGlobal_ = nullptr;  // global object while no origin is current

  // What one object costs the script heap: itself and its entry in the registry.
  static constexpr size_t kObjectBytes = sizeof(ScriptObject) + 4 * sizeof(void*);
  ObjectRegistry registry_;
  std::vector<ScriptObject*> pendingDestroy_;
  bool draining_ = false;
  bool collecting_ = false;
  bool tearingDown_ = false;
  size_t collectThreshold_ = kInitialCollectThreshold;
  uint32_t lastCollectMs_ = 0;
  bool collectedOnce_ = false;

  std::vector<ChangedVariable> changed_;
  std::unordered_map<std::string, size_t> changedIndex_;
};

}  // namespace vesper
