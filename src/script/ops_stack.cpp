// Push items, stack shuffles, registers, constant pools and type queries.

#include "script/action_ops.h"
#include "script/conversions.h"

namespace vesper {

namespace {

ScriptValue PoolValue(ActionContext& ctx, uint32_t index) {
  ConstantPool* pool = ctx.pool.get();
  if (!pool || index >= pool->strings.size()) return ScriptValue();
  ScriptValue& v = pool->values[index];
  if (!v.IsString()) v = ScriptValue::String(pool->strings[index]);
  return v;
}

}  // namespace

void OpPush(OpState& s) {
  PushItemReader reader(s.operands, s.operandLength);
  PushItem item;
  while (reader.Next(&item)) {
    switch (item.type) {
      case 0: s.in.Push(ScriptValue::String(item.text)); break;
      case 1: s.in.Push(ScriptValue::Number(double(item.f))); break;
      case 2: s.in.Push(ScriptValue::Null()); break;
      case 3: s.in.Push(ScriptValue()); break;
      case 4: {
        ScriptValue* reg = s.in.Register(s.ctx, int(item.u));
        s.in.Push(reg ? *reg : ScriptValue());
        break;
      }
      case 5: s.in.Push(ScriptValue::Boolean(item.u != 0)); break;
      case 6: s.in.Push(ScriptValue::Number(item.d)); break;
      case 7: s.in.Push(ScriptValue::Number(double(item.i))); break;
      case 8:
      case 9: s.in.Push(PoolValue(s.ctx, item.u)); break;
      default: break;  // unknown type byte: pushes nothing
    }
  }
}

void OpPop(OpState& s) {}

void OpPushDuplicate(OpState& s) {
  const auto& stack = s.in.stack();
  if (!stack.empty()) s.result = stack.back();
}

void OpStackSwap(OpState& s) {
  ScriptValue b = s.in.Pop();
  ScriptValue a = s.in.Pop();
  s.in.Push(std::move(b));
  s.in.Push(std::move(a));
}

void OpStoreRegister(OpState& s) {
  if (s.operandLength < 1) return;
  ScriptValue* reg = s.in.Register(s.ctx, s.operands[0]);
  // StoreRegister followed by Pop: the value moves into the register.
  bool fusedPop = s.next < s.size && s.code[s.next] == 0x17;
  if (fusedPop) {
    ScriptValue v = s.in.Pop();
    if (reg) *reg = std::move(v);
    s.next += 1;
    return;
  }
  const auto& stack = s.in.stack();
  if (reg) *reg = stack.empty() ? ScriptValue() : stack.back();
}

void OpConstantPool(OpState& s) { s.ctx.pool = s.in.PoolFor(s.operands, s.operandLength); }

void OpToNumber(OpState& s) { s.number = s.op[0].number; }

void OpToString(OpState& s) { s.result = s.op[0].value; }

void OpTypeOf(OpState& s) { s.result = ScriptValue::String(TypeOf(s.rt, s.op[0].value)); }

void OpTargetPath(OpState& s) {
  const ScriptValue& v = s.op[0].value;
  if (!v.IsClip()) return;
  ScriptClip* clip = s.rt.ResolveHandleClip(v.clip());
  if (clip) s.result = ScriptValue::String(s.in.TargetPathOf(clip, '.'));
}

}  // namespace vesper
