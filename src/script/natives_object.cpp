// Object, Function and ZxBroadcaster methods (major 101).

#include <string>
#include <vector>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// Shared by call and apply. The receiver must be a function object, otherwise call.result is left
// untouched. The first argument, converted with ToObject, becomes `this`; null, undefined or a
// conversion that gives no object falls back to the current global object. The called function
// writes its result straight into call.result.
void CallWithArgs(NativeCall& call, std::vector<ScriptValue> args) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* fn = ThisObject(call);
  if (!fn || !fn->IsFunction()) return;
  ScriptValue self;
  if (call.argc > 0 && !call.args[0].IsNullOrUndefined()) self = ToObject(rt, call.args[0]);
  if (!self.IsObject()) self = ScriptValue::Object(rt.GlobalObject());
  rt.CallFunction(ScriptValue::Object(fn), self, args, call.result);
}

// Sends the message named by the first argument to each element of the receiver's _listeners
// array. It does nothing without a receiver object, without a name, or when _listeners is missing
// or not an object.
void Broadcast(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* self = ThisObject(call);
  if (!self || call.argc < 1) return;
  ScriptValue listeners;
  if (!rt.GetMember(self, "_listeners", listeners, false) || !listeners.IsObject()) return;
  ScriptValue holdList = listeners;
  std::string name = ToString(rt, call.args[0]);
  // The message arguments are built once and reused for every listener; with only the name given
  // the list is empty.
  std::vector<ScriptValue> args(call.args + 1, call.args + call.argc);
  // The length is read afresh each step: listeners may add or remove listeners.
  for (double i = 0; i < rt.ArrayLength(listeners.object()) && !rt.abortFlag; ++i) {
    ScriptValue element;
    rt.GetMember(listeners.object(), std::to_string(uint64_t(i)), element);
    // Elements that give no object, such as holes, are skipped, and each listener's return value
    // is dropped.
    ScriptValue target = ToObject(rt, element);
    if (!target.IsObject()) continue;
    ScriptValue discarded;
    rt.CallMethod(target.object(), name, args, discarded);
  }
}

}  // namespace

// `self` may be null, and each case checks it where it needs it; case 3 passes the receiver back
// even when it is a primitive.
void ObjectNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* self = ThisObject(call);
  switch (call.minor) {
    case 0:  // watch
      // With fewer than two arguments or no receiver object, Watch is never called and the result
      // is false.
      if (self && call.argc >= 2)
        call.result = ScriptValue::Boolean(rt.Watch(self, ToString(rt, call.args[0]), call.args[1], call.arg(2)));
      else
        call.result = ScriptValue::Boolean(false);
      break;
    case 1:  // unwatch
      // The && order means the name is converted only when a receiver and an argument exist.
      call.result = ScriptValue::Boolean(self && call.argc >= 1 && rt.Unwatch(self, ToString(rt, call.args[0])));
      break;
    case 2:  // addProperty
      call.result = ScriptValue::Boolean(self && call.argc >= 3 &&
                                         rt.AddProperty(self, ToString(rt, call.args[0]), call.args[1], call.args[2]));
      break;
    case 3: call.result = call.thisValue; break;
    case 4:
      call.result = ScriptValue::String(self && self->IsFunction() ? "[type Function]" : "[object Object]");
      break;
    case 5: {  // hasOwnProperty
      bool has = false;
      if (self && call.argc >= 1) {
        PropertyRecord* r = rt.FindOwn(self, ToString(rt, call.args[0]));
        // Own properties flagged PreV6Only count as absent here.
        has = r && !(r->flags & PreV6Only);
      }
      call.result = ScriptValue::Boolean(has);
      break;
    }
    case 6: {  // isPrototypeOf
      bool found = false;
      ScriptValue other = ToObject(rt, call.arg(0));
      if (self && other.IsObject()) {
        int steps = 0;
        // The walk starts at the other object's prototype, so an object is never a prototype of
        // itself. The step bound ends cyclic chains: a match deeper than kMaxPrototypeSteps links
        // gives false.
        for (ScriptObject* p = rt.GetPrototype(other.object()); p && steps < ScriptRuntime::kMaxPrototypeSteps;
             p = rt.GetPrototype(p), ++steps) {
          if (p == self) {
            found = true;
            break;
          }
        }
      }
      call.result = ScriptValue::Boolean(found);
      break;
    }
    case 7: {  // isPropertyEnumerable
      bool enumerable = false;
      if (self && call.argc >= 1) {
        PropertyRecord* r = rt.FindOwn(self, ToString(rt, call.args[0]));
        // Only own properties are checked; an inherited property gives false.
        enumerable = r && !(r->flags & DontEnum);
      }
      call.result = ScriptValue::Boolean(enumerable);
      break;
    }
    case 8: {  // Object.registerClass (name, constructor)
      bool ok = false;
      if (call.argc >= 2) {
        const ScriptValue& ctor = call.args[1];
        // The constructor must be a function, null or undefined, and undefined is stored as null,
        // so both unregister the same way. Without a native environment the result is false.
        bool valid = ctor.IsNullOrUndefined() || (ctor.IsObject() && ctor.object()->IsFunction());
        NativeEnvironment* env = EnvOf(call);
        if (valid && env)
          ok = env->RegisterClass(ToString(rt, call.args[0]), ctor.IsUndefined() ? ScriptValue::Null() : ctor);
      }
      call.result = ScriptValue::Boolean(ok);
      break;
    }
    case 9: {  // Object constructor
      const ScriptValue& v = call.arg(0);
      if (call.isConstructor) {
        // As a constructor nothing is returned; a non-null argument replaces the constructed
        // `this` with its object conversion.
        if (call.argc > 0 && !v.IsNullOrUndefined()) call.thisValue = ToObject(rt, v);
        return;
      }
      if (call.argc > 0 && !v.IsNullOrUndefined()) {
        call.result = ToObject(rt, v);
      } else {
        // Called as a function with no usable argument, a fresh object is made and given the
        // "Object" class.
        call.result = ScriptValue::Object(rt.NewObject());
        rt.AttachClass(call.result.object(), "Object");
      }
      break;
    }
    case 10: {  // call
      std::vector<ScriptValue> args;
      for (int i = 1; i < call.argc; ++i) args.push_back(call.args[i]);
      CallWithArgs(call, std::move(args));
      break;
    }
    case 11: {  // apply
      std::vector<ScriptValue> args;
      if (call.argc > 1 && call.args[1].IsObject()) {
        ScriptObject* list = call.args[1].object();
        double length = rt.ArrayLength(list);
        // Stop at the elements that exist: a huge length must not build a huge list.
        for (double i = 0; i < length && !rt.abortFlag; ++i) {
          ScriptValue v;
          // A missing index stops the copy only once i has reached the object's property count;
          // earlier gaps push a default value. Example: properties "0", "1", "length" (count 3)
          // and length 1e9: indices 0 and 1 are copied, 2 is missing but 2 < 3 so a default is
          // pushed, 3 is missing and 3 >= 3 stops, giving three arguments.
          if (!rt.GetMember(list, std::to_string(uint64_t(i)), v, false) && i >= list->properties.size()) break;
          args.push_back(v);
        }
      }
      CallWithArgs(call, std::move(args));
      break;
    }
    case 12: Broadcast(call); break;
    default: break;
  }
}

}  // namespace vesper
