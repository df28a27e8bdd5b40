// Defining, calling and returning from functions.

#include <algorithm>

#include "script/action_ops.h"
#include "script/conversions.h"

namespace vesper {

namespace {

// Reads the function header, then takes the next codeSize bytes after this action as the body. It
// copies them into a new function object together with the current constant pool and scope
// holders, then moves s.next past them. Function2 differs only in how the header is decoded and in
// the isFunction2 flag.
void DefineFunction(OpState& s, bool function2) {
  FunctionHeader header;
  if (!DecodeFunctionHeader(function2, s.operands, s.operandLength, &header)) return;
  // The size is checked against the bytes that remain, rather than added to s.next. This way a
  // huge codeSize cannot wrap around and slip past the check.
  if (header.codeSize > s.size - s.next) {
    s.finish = true;  // the body claims bytes past the list
    return;
  }
  ScriptRuntime& rt = s.rt;
  ScriptObject* fn = rt.NewObject();
  ScriptValue fnValue = ScriptValue::Object(fn);
  fn->code.assign(s.code + s.next, s.code + s.next + header.codeSize);
  fn->code.push_back(0);  // NUL-terminated copy: a body without End still stops
  // The function keeps the pool that is active now. A later ConstantPool action replaces
  // s.ctx.pool with another pool and leaves this one in place for the body.
  fn->constantPool = s.ctx.pool;
  fn->scope.reserve(s.ctx.scope.size());
  // Only each scope entry's holder is captured. The start and end ranges of With blocks do not
  // carry into the body.
  for (const ScopeEntry& e : s.ctx.scope) fn->scope.push_back(e.holder);
  auto info = std::make_unique<FunctionInfo>();
  info->version = s.version;
  info->isFunction2 = function2;
  info->registerCount = header.registerCount;
  info->flags = header.flags;
  for (const FunctionParam& p : header.params) info->params.emplace_back(p.reg, std::string(p.name));
  if (s.target) info->definingClip = ScriptValue::Object(s.target->Object());
  fn->nativeData = std::move(info);
  rt.AttachClass(fn, "Function");
  // Every function gets a fresh prototype object. The prototype and constructor links point at
  // each other and are hidden from enumeration and deletion.
  ScriptObject* proto = rt.NewObject();
  ScriptValue protoValue = ScriptValue::Object(proto);
  rt.AttachClass(proto, "Object");
  rt.SetMember(fn, "prototype", protoValue, false, DontEnum | DontDelete | NoInheritedSetter);
  rt.SetMember(proto, "constructor", fnValue, false, DontEnum | DontDelete | NoInheritedSetter);
  // Skipping the body here keeps the defining code from running it inline.
  s.next += header.codeSize;
  // An anonymous function is an expression, so its value is left on the stack.
  if (header.name.empty()) {
    s.in.Push(std::move(fnValue));
  } else if (s.ctx.kind != ContextKind::TopLevel && s.version >= 6 && s.ctx.activation.IsObject() &&
             rt.bootstrapRuns == 0) {
    // A named function of a version-6 function body is local; the bootstrap's named
    // functions are assigned like top-level ones, so they land on the global object.
    rt.SetMember(s.ctx.activation.object(), header.name, fnValue, false, DontDelete | NoInheritedSetter);
  } else {
    // Named functions outside the local case are assigned through the normal variable path from
    // the current target.
    s.in.AssignVariable(s.target, header.name, fnValue, true);
  }
}

// Limits the requested argument count to what the stack holds. For example, n = 5 with 3 values on
// the stack gives 3, and n = -2 gives 0.
int ArgCount(OpState& s, double n) {
  return int(std::clamp<int64_t>(SaturateTrunc32(n), 0, int64_t(s.in.StackDepth())));
}

// noResult keeps this op from yielding s.result. When InvokeFunction returns true, suspend stops
// this body from stepping further.
void CallByName(OpState& s, bool isNew) {
  s.noResult = true;
  int argc = ArgCount(s, s.op[1].number);
  if (s.in.InvokeFunction(ScriptValue(), s.target, s.op[0].text, argc, isNew)) s.suspend = true;
}

void CallMethod(OpState& s, bool isNew) {
  s.noResult = true;
  int argc = ArgCount(s, s.op[2].number);
  ScriptValue object = ToObject(s.rt, s.op[1].value);
  // A receiver that is not an object still consumes its arguments and yields undefined, so the
  // stack stays balanced.
  if (!object.IsObject()) {
    for (int i = 0; i < argc; ++i) s.in.Pop();
    s.in.Push(ScriptValue());
    return;
  }
  ScriptObject* o = object.object();
  // A method on a clip's object runs with that clip as its target; any other object runs with the
  // current target.
  ScriptClip* clip = o->clip ? o->clip : s.target;
  if (s.in.InvokeFunction(ObjectValue(s.rt, o), clip, s.op[0].text, argc, isNew)) s.suspend = true;
}

}  // namespace

void OpDefineFunction(OpState& s) { DefineFunction(s, false); }
void OpDefineFunction2(OpState& s) { DefineFunction(s, true); }
void OpCallFunction(OpState& s) { CallByName(s, false); }
void OpNewObject(OpState& s) { CallByName(s, true); }
void OpCallMethod(OpState& s) { CallMethod(s, false); }
void OpNewMethod(OpState& s) { CallMethod(s, true); }

void OpReturn(OpState& s) {
  // Inside a function the return value stays on the stack and returned marks the context. Either
  // way finish ends this body.
  if (s.ctx.kind == ContextKind::TopLevel) s.in.Pop();  // frame actions discard the value
  else s.ctx.returned = true;
  s.finish = true;
}

}  // namespace vesper
