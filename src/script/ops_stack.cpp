// Push items, stack shuffles, registers, constant pools and type queries.

#include <cstring>

#include "script/action_ops.h"
#include "script/conversions.h"

namespace vesper {

namespace {

// Gives undefined when there is no pool or the index is out of range. Otherwise it builds the
// string value on first use, caches it in pool->values, and returns that cached value afterwards.
ScriptValue PoolValue(ActionContext& ctx, uint32_t index) {
  ConstantPool* pool = ctx.pool.get();
  if (!pool || index >= pool->strings.size()) return ScriptValue();
  ScriptValue& v = pool->values[index];
  if (!v.IsString()) v = ScriptValue::String(pool->strings[index]);
  return v;
}

}  // namespace

// Decodes the items in place (the same reading as PushItemReader, which the tools use):
// pushes run more often than any other action.
void OpPush(OpState& s) {
  // Each item is a type byte followed by its payload. A payload cut short ends the whole action,
  // and items already pushed stay on the stack.
  const uint8_t* p = s.operands;
  const size_t size = s.operandLength;
  size_t pos = 0;
  // Reads four bytes as a little-endian u32.
  auto u32 = [p](size_t at) {
    return uint32_t(p[at]) | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) | (uint32_t(p[at + 3]) << 24);
  };
  while (pos < size) {
    const uint8_t type = p[pos++];
    const size_t left = size - pos;
    switch (type) {
      case 0: {
        std::string_view text;
        if (!ReadActionString(p, size, &pos, &text)) return;
        s.in.Push(ScriptValue::String(text));
        break;
      }
      case 1: {
        if (left < 4) return;
        uint32_t bits = u32(pos);
        float f;
        // memcpy reinterprets the stored bits as a float without breaking aliasing rules.
        std::memcpy(&f, &bits, 4);
        pos += 4;
        s.in.Push(ScriptValue::Number(double(f)));
        break;
      }
      case 2: s.in.Push(ScriptValue::Null()); break;
      case 3: s.in.Push(ScriptValue()); break;
      case 4: {
        if (left < 1) return;
        // The register number is one byte. A register that Register does not provide pushes
        // undefined.
        ScriptValue* reg = s.in.Register(s.ctx, int(p[pos++]));
        s.in.Push(reg ? *reg : ScriptValue());
        break;
      }
      case 5:
        if (left < 1) return;
        s.in.Push(ScriptValue::Boolean(p[pos++] != 0));
        break;
      case 6: {
        if (left < 8) return;
        // Two little-endian u32 words, the high word first.
        uint64_t bits = (uint64_t(u32(pos)) << 32) | u32(pos + 4);
        double d;
        std::memcpy(&d, &bits, 8);
        pos += 8;
        s.in.Push(ScriptValue::Number(d));
        break;
      }
      case 7:
        if (left < 4) return;
        // The cast keeps the sign, so bytes FF FF FF FF push -1.
        s.in.Push(ScriptValue::Number(double(int32_t(u32(pos)))));
        pos += 4;
        break;
      case 8:
        if (left < 1) return;
        // Type 8 is a one-byte pool index and type 9 a two-byte one. Both go through PoolValue's
        // range check.
        s.in.Push(PoolValue(s.ctx, p[pos++]));
        break;
      case 9:
        if (left < 2) return;
        s.in.Push(PoolValue(s.ctx, ActionU16(p + pos)));
        pos += 2;
        break;
      default: break;  // unknown type byte: pushes nothing; the next byte is a type again
    }
  }
}

void OpPop(OpState& s) {}

void OpPushDuplicate(OpState& s) {
  const auto& stack = s.in.stack();
  // The top value is copied into s.result. An empty stack leaves s.result as it was.
  if (!stack.empty()) s.result = stack.back();
}

void OpStackSwap(OpState& s) {
  ScriptValue b = s.in.Pop();
  ScriptValue a = s.in.Pop();
  s.in.Push(std::move(b));
  s.in.Push(std::move(a));
}

// Stores a copy of the top of the stack, or undefined if the stack is empty. When the next byte is
// a Pop action (0x17), the value is moved into the register instead, and that Pop is consumed by
// advancing s.next.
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

// Replaces only this context's pool. Functions defined earlier keep the pool they captured.
void OpConstantPool(OpState& s) { s.ctx.pool = s.in.PoolFor(s.operands, s.operandLength); }

void OpToNumber(OpState& s) { s.number = s.op[0].number; }

void OpToString(OpState& s) { s.result = s.op[0].value; }

void OpTypeOf(OpState& s) { s.result = ScriptValue::String(TypeOf(s.rt, s.op[0].value)); }

void OpTargetPath(OpState& s) {
  const ScriptValue& v = s.op[0].value;
  // Non-clip values and unresolvable handles leave s.result unchanged. Paths use '.' as the
  // separator.
  if (!v.IsClip()) return;
  ScriptClip* clip = s.rt.ResolveHandleClip(v.clip());
  if (clip) s.result = ScriptValue::String(s.in.TargetPathOf(clip, '.'));
}

}  // namespace vesper
