// Variables, members, object and array initialisers, enumeration and With.

#include <algorithm>

#include "script/action_ops.h"
#include "script/clip_names.h"
#include "script/conversions.h"

namespace vesper {

namespace {

bool InFunction(const OpState& s) { return s.ctx.kind != ContextKind::TopLevel; }

ScriptObject* Activation(OpState& s) {
  return s.ctx.activation.IsObject() ? s.ctx.activation.object() : nullptr;
}

// Pushes the enumeration of a value: a Null end marker, the names of a clip's named
// children, then the enumerable property names.
void PushEnumeration(OpState& s, const ScriptValue& v) {
  // The Null goes in first, so it sits below every name. A loop that pops names until it sees Null
  // therefore stops exactly at this enumeration's end.
  s.in.Push(ScriptValue::Null());
  ScriptObject* object = nullptr;
  if (v.IsClip()) {
    // A clip contributes the names of its named children first, then the properties of its own
    // object.
    object = s.rt.ResolveHandle(v.clip());
    if (ScriptClip* clip = s.rt.ResolveHandleClip(v.clip()))
      for (const std::string& name : s.in.stage().ChildNames(clip)) s.in.Push(ScriptValue::String(name));
  } else if (v.IsObject()) {
    object = v.object();
  }
  if (!object) return;
  ScriptValue hold = ScriptValue::Object(object);
  for (const std::string& name : s.rt.EnumerateNames(object)) s.in.Push(ScriptValue::String(name));
}

}  // namespace

void OpGetVariable(OpState& s) { s.in.LookupVariable(s.target, s.op[0].text, s.result); }

void OpSetVariable(OpState& s) { s.in.AssignVariable(s.target, s.op[1].text, s.op[0].value, true); }

// Inside a function with an activation object, the local is stored there as DontDelete. Elsewhere
// it behaves exactly like SetVariable.
void OpDefineLocal(OpState& s) {
  if (InFunction(s) && Activation(s)) {
    s.rt.SetMember(Activation(s), s.op[1].text, s.op[0].value, false, DontDelete | NoInheritedSetter);
    return;
  }
  s.in.AssignVariable(s.target, s.op[1].text, s.op[0].value, true);
}

// Declares a local without a value. An existing own member of the activation, or a variable found
// by lookup at top level, keeps its value, and only a missing name is created as undefined.
void OpDefineLocal2(OpState& s) {
  std::string_view name = s.op[0].text;
  if (InFunction(s) && Activation(s)) {
    if (!s.rt.FindOwn(Activation(s), name))
      s.rt.SetMember(Activation(s), name, ScriptValue(), false, DontDelete | NoInheritedSetter);
    return;
  }
  ScriptValue existing;
  if (!s.in.LookupVariable(s.target, name, existing)) s.in.AssignVariable(s.target, name, ScriptValue(), true);
}

// When op[1] converts to an object, the named member is deleted from it; otherwise the name is
// removed as a variable. flag carries whether the removal succeeded.
void OpDelete(OpState& s) {
  ScriptValue object = ToObject(s.rt, s.op[1].value);
  if (object.IsObject()) s.flag = s.rt.DeleteMember(object.object(), s.op[0].text);
  else s.flag = s.in.RemoveVariable(s.target, s.op[0].text);
}

void OpDelete2(OpState& s) { s.flag = s.in.RemoveVariable(s.target, s.op[0].text); }

void OpGetMember(OpState& s) {
  ScriptValue object = ToObject(s.rt, s.op[1].value);
  // A value that does not convert to an object leaves s.result unchanged.
  if (object.IsObject()) s.rt.GetMember(object.object(), s.op[0].text, s.result, true);
}

void OpSetMember(OpState& s) {
  ScriptValue object = ToObject(s.rt, s.op[2].value);
  if (!object.IsObject()) return;
  ScriptObject* o = object.object();
  std::string_view name = s.op[1].text;
  // On a clip's object, names that ClipPropertyIndex recognises set the clip property. They are
  // never stored as ordinary members.
  if (o->clip) {
    if (int index = ClipPropertyIndex(name); index >= 0) {
      o->clip->SetClipProperty(index, s.op[0].value);
      return;
    }
  }
  s.rt.SetMember(o, name, s.op[0].value, true);
}

void OpInitArray(OpState& s) {
  // The count is limited to the stack depth. The first value popped becomes element "0": with a,
  // b, c on top (a topmost) and count 3, the array is 0 = a, 1 = b, 2 = c.
  int64_t count = std::clamp<int64_t>(SaturateTrunc32(s.op[0].number), 0, int64_t(s.in.StackDepth()));
  ScriptObject* array = s.rt.NewArray();
  s.result = ScriptValue::Object(array);
  s.rt.AttachClass(array, "Array");
  for (int64_t i = 0; i < count; ++i) s.rt.SetMember(array, std::to_string(i), s.in.Pop());
}

void OpInitObject(OpState& s) {
  // Each entry takes two values, so the count is limited to half the stack depth. The value is
  // popped before its name.
  int64_t count = std::clamp<int64_t>(SaturateTrunc32(s.op[0].number), 0, int64_t(s.in.StackDepth() / 2));
  ScriptObject* object = s.rt.NewObject();
  s.result = ScriptValue::Object(object);
  s.rt.AttachClass(object, "Object");
  for (int64_t i = 0; i < count; ++i) {
    ScriptValue value = s.in.Pop();
    ScriptValue name = s.in.Pop();
    s.rt.SetMember(object, ToString(s.rt, name), value);
  }
}

// flag is true only when ctor.prototype appears on the value's prototype chain. The object itself
// is not compared, and a clip is tested through its object.
void OpInstanceOf(OpState& s) {
  const ScriptValue& a = s.op[1].value;
  const ScriptValue& ctor = s.op[0].value;
  s.flag = false;
  ScriptObject* object = a.IsObject() ? a.object() : a.IsClip() ? s.rt.ResolveHandle(a.clip()) : nullptr;
  if (!object || !ctor.IsObject()) return;
  ScriptValue proto;
  if (!s.rt.GetMember(ctor.object(), "prototype", proto, false) || !proto.IsObject()) return;
  ScriptValue hold = ScriptValue::Object(object);
  int steps = 0;
  for (ScriptObject* p = s.rt.GetPrototype(object); p; p = s.rt.GetPrototype(p)) {
    // A chain longer than kMaxInstanceOfSteps sets abortFlag and leaves flag false instead of
    // walking on.
    if (++steps > ActionInterpreter::kMaxInstanceOfSteps) {
      s.rt.abortFlag = true;
      return;
    }
    if (p == proto.object()) {
      s.flag = true;
      return;
    }
  }
}

void OpEnumerate(OpState& s) {
  ScriptValue v;
  // A name that is not found leaves v undefined, so only the Null marker is pushed.
  s.in.LookupVariable(s.target, s.op[0].text, v);
  PushEnumeration(s, v);
}

void OpEnumerate2(OpState& s) { PushEnumeration(s, s.op[0].value); }

// The u16 operand is the byte length of the block that follows. The pushed scope entry covers
// exactly [next, next + blockSize).
void OpWith(OpState& s) {
  if (s.operandLength < 2) return;
  uint32_t blockSize = ActionU16(s.operands);
  if (blockSize > s.size - s.next) {
    s.finish = true;  // the block claims bytes past the body
    return;
  }
  ScriptValue object = ToObject(s.rt, s.op[0].value);
  // If the value is not an object, or the scope already holds kMaxScopeEntries entries, the whole
  // block is skipped instead of run.
  if (!object.IsObject() || s.ctx.scope.size() >= size_t(kMaxScopeEntries)) {
    s.next += blockSize;
    return;
  }
  ScopeEntry entry;
  entry.holder = ObjectValue(s.rt, object.object());
  entry.start = s.next;
  entry.end = s.next + blockSize;
  entry.ranged = true;
  s.ctx.scope.push_back(std::move(entry));
}

}  // namespace vesper
