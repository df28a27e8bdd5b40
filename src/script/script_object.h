#pragma once
// ScriptObject: every object scripts see, including functions (objects that carry action
// code or a native entry) and the script face of each clip.
//
// Lifetime: valueRefs counts the ScriptValues that hold the object, otherRefs every other
// holder (frames, scope chains, a clip for its own object, a domain for its global
// object). The object is destroyed when both reach zero; cycles are reclaimed by the
// collector (ScriptRuntime::Collect).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/property_flags.h"
#include "script/property_table.h"
#include "script/script_value.h"

namespace vesper {

class ScriptRuntime;
class ScriptClip;
class SecurityOrigin;
struct ClipHandle;
struct NativeCall;
struct ConstantPool;  // defined by the interpreter

using NativeEntry = void (*)(NativeCall&);

// Set by the constructors of built-in classes; only String, Array and Date change how the
// engine treats an object.
enum class ObjectClass : uint16_t {
  Plain = 0,
  XMLSocket = 1,
  TextField = 2,
  Button = 3,
  Number = 4,
  Boolean = 5,
  String = 6,
  Array = 7,
  Date = 8,
  Sound = 9,
  XML = 10,
  XMLNode = 11,
};

// Payload of a built-in class (date value, boxed primitive, XML node, ...). Destroyed
// with its object, with the object's origin current. Values it holds must be reported
// by Trace so that the collector sees them.
class NativePayload {
 public:
  virtual ~NativePayload() = default;
  virtual void Trace(std::vector<const ScriptValue*>& out) const {}
};

// The primitive inside a Number, Boolean or String object.
class BoxedPrimitive : public NativePayload {
 public:
  explicit BoxedPrimitive(ScriptValue v) : value(std::move(v)) {}
  void Trace(std::vector<const ScriptValue*>& out) const override { out.push_back(&value); }
  ScriptValue value;
};

struct WatchRecord {
  std::string name;
  ScriptValue callback;
  ScriptValue userData;
};

enum ObjectFlags : uint16_t {
  kHoldsAccessors = 0x0001,         // some property holds an accessor
  kNativeAccessorsAttached = 0x0002,
};

class ScriptObject {
 public:
  ScriptObject(const ScriptObject&) = delete;
  ScriptObject& operator=(const ScriptObject&) = delete;

  bool IsFunction() const { return !code.empty() || native != nullptr; }
  bool IsSuperWrapper() const { return superTarget.IsObject(); }

  void AddOtherRef() { ++otherRefs; }
  void ReleaseOtherRef();

  ScriptRuntime* runtime;
  ScriptClip* clip = nullptr;    // the clip this object is the script face of, or none
  ClipHandle* handle = nullptr;  // counted; made on first use as a MovieClip value

  PropertyTable properties;
  PropertyRecord* lookupCache = nullptr;   // last record found
  PropertyRecord* resolveCache = nullptr;  // the "__resolve" record
  PropertyRecord* lengthCache = nullptr;   // the "length" record
  PropertyRecord* protoCache = nullptr;    // the "__proto__" record

  uint32_t valueRefs = 0;
  uint32_t otherRefs = 0;

  // Function defined by actions: its bytes (NUL-terminated copy), the constant pool in
  // force and the scope chain captured at definition.
  std::vector<uint8_t> code;
  std::shared_ptr<ConstantPool> constantPool;
  std::vector<ScriptValue> scope;

  NativeEntry native = nullptr;
  uint32_t nativeMinor = 0;
  uint32_t nativeMajor = 0;  // 0 for natives made outside the native table
  std::unique_ptr<NativePayload> nativeData;

  // Set on a `super` wrapper: the object it stands for, and the function whose call made
  // the wrapper (super lookups start above the prototype that function belongs to).
  ScriptValue superTarget;
  ScriptValue superCallee;

  ObjectClass objectClass = ObjectClass::Plain;
  uint16_t flags = 0;
  uint32_t eventMask = 0;  // bit i: a property named after clip event i exists
  std::unique_ptr<std::vector<WatchRecord>> watches;
  SecurityOrigin* origin = nullptr;  // counted
  std::string boundVariable;         // text-field variable holders: the path it stands for

  // Collector state.
  bool unmarked = false;
  bool doomed = false;  // being swept or torn down: counts reaching zero do not free it

 private:
  friend class ScriptRuntime;
  explicit ScriptObject(ScriptRuntime* rt) : runtime(rt) {}
  ~ScriptObject() = default;
};

// The weak reference a MovieClip value holds. One per clip object, shared by count.
// While the target is set the handle yields it; once the clip is gone every use
// resolves the stored absolute path afresh.
struct ClipHandle {
  ScriptRuntime* runtime = nullptr;
  ScriptObject* target = nullptr;
  uint32_t refs = 1;
  std::string path;  // absolute target path in dot syntax, captured when made

  void Retain() { ++refs; }
  void Release() {
    if (--refs == 0) delete this;
  }
};

}  // namespace vesper
