/*
 * Maps native major numbers to their dispatchers and builds native function objects for scripts.
 * NativeFactory, which sits behind ZXnative and ZXconstructor, converts the major and minor
 * arguments and asks MakeNative or MakeConstructor for a function object. MakeNative finds the
 * dispatcher through FindNativeDispatcher and links the new object to Function.prototype. The file
 * also holds the small natives of majors 1 to 4, 9, 1999 and 2201, plus RegisteredNatives, which
 * forwards subsystem majors to the runtime's NativeRegistry.
 */
#include "script/native_table.h"

#include <cmath>
#include <string>

#include "script/allow_domain.h"
#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/number_format.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

struct DispatchEntry {
  uint32_t major;
  NativeEntry entry;
};

// Looked up linearly, as ZXnative is called only while classes are assembled.
constexpr DispatchEntry kDispatchTable[] = {
    {1, SetPropFlagsNative},     {2, ConstructorTestNative}, {3, ConversionNatives},
    {4, SetNativeNative},        {5, MouseNatives},   {9, UpdateAfterEventNative},
    {11, CapabilitiesNatives},   {12, AllowDomainNative},    {100, GlobalFunctionNatives},
    {101, ObjectNatives},        {102, CaseNatives},         {103, DateNatives},
    {104, RegisteredNatives},  {105, ButtonNatives}, {106, NumberNatives},
    {107, BooleanNatives},       {110, RegisteredNatives}, {200, MathNatives},
    {250, IntervalNatives},      {251, StringNatives},       {252, ArrayNatives},
    {253, RegisteredNatives},  {300, RegisteredNatives}, {301, RegisteredNatives},
    {400, RegisteredNatives},  {500, RegisteredNatives}, {600, RegisteredNatives},
    {666, StageNatives},         {667, RegisteredNatives}, {700, RegisteredNatives},
    {800, KeyNatives},           {900, RegisteredNatives},    {901, RegisteredNatives},
    {1999, AccessibilityNatives}, {2100, RegisteredNatives}, {2101, RegisteredNatives},
    {2102, RegisteredNatives}, {2104, RegisteredNatives}, {2106, RegisteredNatives},
    {2107, RegisteredNatives}, {2200, RegisteredNatives}, {2201, ProductNatives},
};
// The asserts only check that the two arrays have the same size, 42. A new major has to be added
// to both, in the same order.
static_assert(std::size(kDispatchTable) == 42);

constexpr uint32_t kMajors[] = {1,   2,   3,   4,   5,   9,   11,  12,  100,  101,  102,
                                103, 104, 105, 106, 107, 110, 200, 250, 251,  252,  253,
                                300, 301, 400, 500, 600, 666, 667, 700, 800,  900,  901,
                                1999, 2100, 2101, 2102, 2104, 2106, 2107, 2200, 2201};
static_assert(std::size(kMajors) == std::size(kDispatchTable));

// Raw own lookup: the player's own lookups ignore version visibility and the sandbox.
ScriptObject* RawObjectMember(ScriptObject* o, std::string_view name) {
  // Reads only the object's own property, not its prototype chain, and gives null unless the value
  // is an object.
  if (!o) return nullptr;
  PropertyRecord* r = o->properties.Find(name);
  return r && r->value.IsObject() ? r->value.object() : nullptr;
}

// Splits a comma-separated list; empty entries are kept (they name nothing).
template <typename F>
void ForEachListEntry(std::string_view list, F&& f) {
  size_t start = 0;
  // Using <= gives a trailing comma, or an empty list, one last empty entry. So "a,,b," yields
  // "a", "", "b", "".
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    f(list.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

NativeEntry FindNativeDispatcher(uint32_t major) {
  for (const DispatchEntry& e : kDispatchTable)
    if (e.major == major) return e.entry;
  return nullptr;
}

const uint32_t* NativeMajors(size_t& count) {
  count = std::size(kMajors);
  return kMajors;
}

NativeEnvironment* EnvOf(const NativeCall& call) {
  // Gives null when the call has no runtime or the runtime has no environment.
  return call.runtime ? call.runtime->natives : nullptr;
}

ScriptObject* ThisObject(const NativeCall& call) {
  if (call.thisValue.IsObject()) return call.thisValue.object();
  // A clip receiver resolves through its handle, and a dead handle gives null.
  if (call.thisValue.IsClip()) return call.runtime->ResolveHandle(call.thisValue.clip());
  return nullptr;
}

ScriptValue MakeNative(ScriptRuntime& rt, uint32_t major, uint32_t minor) {
  NativeEntry entry = FindNativeDispatcher(major);
  // An unknown major gives Undefined, which NativeFactory hands back to the script as its result.
  if (!entry) return ScriptValue();
  ScriptValue fn = ScriptValue::Object(rt.NewNativeFunction(entry, minor));
  // The major is stored on the object itself, because NewNativeFunction receives only the entry
  // and the minor.
  fn.object()->nativeMajor = major;
  ScriptObject* function = RawObjectMember(rt.GlobalObject(), "Function");
  // Without a global Function or its prototype, the SetPrototype step is skipped.
  if (ScriptObject* proto = RawObjectMember(function, "prototype"))
    rt.SetPrototype(fn.object(), ScriptValue::Object(proto));
  return fn;
}

void GivePrototype(ScriptRuntime& rt, ScriptObject* fn) {
  // hold and protoValue keep the function and its new prototype referenced until both links are
  // stored.
  ScriptValue hold = ScriptValue::Object(fn);
  ScriptObject* proto = rt.NewObject();
  ScriptValue protoValue = ScriptValue::Object(proto);
  ScriptObject* object = RawObjectMember(rt.GlobalObject(), "Object");
  // The link is skipped when there is no Object.prototype, or when the new object is
  // Object.prototype itself, which would make it its own prototype.
  if (ScriptObject* objectProto = RawObjectMember(object, "prototype"); objectProto && objectProto != proto)
    rt.SetPrototype(proto, ScriptValue::Object(objectProto));
  rt.SetMember(proto, "constructor", hold, false, DontEnum | DontDelete | NoInheritedSetter);
  rt.SetMember(fn, "prototype", protoValue, false, DontEnum | DontDelete | NoInheritedSetter);
}

ScriptValue MakeConstructor(ScriptRuntime& rt, uint32_t major, uint32_t minor) {
  ScriptValue fn = MakeNative(rt, major, minor);
  if (fn.IsObject()) GivePrototype(rt, fn.object());
  return fn;
}

void NativeFactory(NativeCall& call) {
  // Exactly two arguments are needed, or the result stays Undefined. This call's own minor picks a
  // constructor (1) or a plain function.
  if (call.argc != 2) return;
  ScriptRuntime& rt = *call.runtime;
  uint32_t major = ToInt32(ToNumber(rt, call.args[0]));
  uint32_t minor = ToInt32(ToNumber(rt, call.args[1]));
  call.result = call.minor == 1 ? MakeConstructor(rt, major, minor) : MakeNative(rt, major, minor);
}

// ---- major 1: ZXSetPropFlags (object, names, set, clear)
void SetPropFlagsNative(NativeCall& call) {
  if (call.argc < 3) return;
  ScriptRuntime& rt = *call.runtime;
  ScriptValue objectValue = ToObject(rt, call.args[0]);
  if (!objectValue.IsObject()) return;
  ScriptObject* o = objectValue.object();
  // Only the low 8 bits of set and clear are taken, so 0x1FF becomes 0xFF.
  uint16_t set = uint16_t(ToInt32(ToNumber(rt, call.arg(2))) & 0xFF);
  uint16_t clear = uint16_t(ToInt32(ToNumber(rt, call.arg(3))) & 0xFF);
  // When set and clear are both 0, no flags change. Instead, the object's own length is set to 0,
  // or added as a DontEnum, DontDelete property.
  if (set == 0 && clear == 0) {
    PropertyRecord* r = o->properties.Find("length");
    if (r) {
      r->value = ScriptValue::Number(0);
    } else {
      rt.SetMember(o, "length", ScriptValue::Number(0), false, DontEnum | DontDelete | NoInheritedSetter);
    }
    return;
  }
  auto apply = [&](PropertyRecord* r) {
    // Bits outside kStoredPropertyFlags keep their value. Inside it, clear is removed first and
    // set is added after, so a bit in both ends up set.
    uint16_t kept = r->flags & ~kStoredPropertyFlags;
    uint16_t stored = uint16_t(((r->flags & ~clear) | set) & kStoredPropertyFlags);
    r->flags = uint16_t(kept | stored);
  };
  // A null names argument applies the change to every own property.
  if (call.args[1].IsNull()) {
    for (PropertyRecord* r = o->properties.first(); r; r = r->next) apply(r);
    return;
  }
  std::string names = ToString(rt, call.args[1]);
  ForEachListEntry(names, [&](std::string_view name) {
    // Names that are not own properties are ignored.
    if (PropertyRecord* r = o->properties.Find(name)) apply(r);
  });
}

// ---- major 2: true while the running context is a constructor call
void ConstructorTestNative(NativeCall& call) {
  NativeEnvironment* env = EnvOf(call);
  call.result = ScriptValue::Boolean(env && env->InConstructorCall());
}

// ---- major 3: conversions
void ConversionNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  const ScriptValue& v = call.arg(0);
  switch (call.minor) {
    case 0: call.result = ScriptValue::String(ToString(rt, v)); break;
    case 1: call.result = ScriptValue::Number(ToNumber(rt, v)); break;
    case 2: call.result = ScriptValue::Boolean(ToBoolean(rt, v)); break;
    case 3: call.result = ToObject(rt, v); break;
    case 4: {
      // Without a radix argument, the radix is 10.
      int radix = call.argc > 1 ? int(ToInt32(ToNumber(rt, call.args[1]))) : 10;
      call.result = ScriptValue::String(NumberToRadixString(ToNumber(rt, v), radix));
      break;
    }
    default: break;
  }
}

// ---- major 4: ZXSetNative (object, major, names, startMinor)
void SetNativeNative(NativeCall& call) {
  if (call.argc < 3) return;
  ScriptRuntime& rt = *call.runtime;
  ScriptValue objectValue = ToObject(rt, call.args[0]);
  if (!objectValue.IsObject()) return;
  ScriptObject* o = objectValue.object();
  uint32_t major = ToInt32(ToNumber(rt, call.args[1]));
  std::string names = ToString(rt, call.args[2]);
  // Minors count up from the start minor, one for each entry, empty ones included. So "a,,b" gives
  // a the start minor and b the start minor + 2.
  uint32_t minor = call.argc > 3 ? ToInt32(ToNumber(rt, call.args[3])) : 0;
  ForEachListEntry(names, [&](std::string_view name) {
    uint16_t flags = 0;
    // A leading '6' is stripped from the name and sets V6Only on the new member.
    if (!name.empty() && name[0] == '6') {
      name.remove_prefix(1);
      flags = V6Only;
    }
    // The function is made even for an empty name, so the minor still moves on.
    ScriptValue fn = MakeNative(rt, major, minor++);
    if (!name.empty()) rt.SetMember(o, name, fn, false, flags | NoInheritedSetter);
  });
}

// ---- major 9: updateAfterEvent
void UpdateAfterEventNative(NativeCall& call) {
  if (NativeEnvironment* env = EnvOf(call)) env->RequestRedraw();
}

// ---- major 1999: Accessibility. Nothing reads the screen here: isActive is false and
// the other methods do nothing.
void AccessibilityNatives(NativeCall& call) {
  // Only minor 0, isActive, answers; other minors leave the result Undefined.
  if (call.minor == 0) call.result = ScriptValue::Boolean(false);
}

// ---- major 2201: System.Product. No product can be found, launched or downloaded on
// this platform: the queries answer false and the actions do nothing.
void ProductNatives(NativeCall& call) {
  // Minors 0 and 1 answer false; higher minors leave the result Undefined.
  if (call.minor <= 1) call.result = ScriptValue::Boolean(false);
}

void RegisteredNatives(NativeCall& call) {
  // A call without a runtime leaves the result Undefined.
  if (call.runtime) call.runtime->nativeRegistry.Dispatch(call);
}

}  // namespace vesper
