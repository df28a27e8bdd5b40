// Arithmetic, logic, bit operations and the generic comparisons.

#include <cmath>
#include <limits>

#include "script/action_ops.h"
#include "script/conversions.h"

namespace vesper {

// op[0] is b (pushed last), op[1] is a.
#define A s.op[1].number
#define B s.op[0].number

void OpAdd(OpState& s) { s.number = A + B; }
void OpSubtract(OpState& s) { s.number = A - B; }
void OpMultiply(OpState& s) { s.number = A * B; }

void OpDivide(OpState& s) {
  if (B != 0) {
    s.result = ScriptValue::Number(A / B);
  } else if (s.v4()) {
    s.result = ScriptValue::String("#ERROR#");
  } else if (A == 0 || std::isnan(A)) {
    s.result = ScriptValue::Number(std::numeric_limits<double>::quiet_NaN());
  } else {
    // The sign of a zero divisor is ignored.
    s.result = ScriptValue::Number(A > 0 ? INFINITY : -INFINITY);
  }
}

void OpModulo(OpState& s) { s.number = B == 0 ? std::numeric_limits<double>::quiet_NaN() : std::fmod(A, B); }
void OpIncrement(OpState& s) { s.number = s.op[0].number + 1; }
void OpDecrement(OpState& s) { s.number = s.op[0].number - 1; }

void OpToInteger(OpState& s) {
  // Saturates (NaN gives 0), then loses what single precision cannot hold.
  s.number = double(float(SaturateTrunc32(s.op[0].number)));
}

void OpEquals(OpState& s) { s.flag = A == B; }  // false when either is NaN
void OpLess(OpState& s) { s.flag = A < B; }
void OpAnd(OpState& s) { s.flag = s.op[1].flag && s.op[0].flag; }
void OpOr(OpState& s) { s.flag = s.op[1].flag || s.op[0].flag; }
void OpNot(OpState& s) { s.flag = !s.op[0].flag; }

#define IA int32_t(ToInt32(A))
#define IB ToInt32(B)
void OpBitAnd(OpState& s) { s.number = double(int32_t(ToInt32(A) & IB)); }
void OpBitOr(OpState& s) { s.number = double(int32_t(ToInt32(A) | IB)); }
void OpBitXor(OpState& s) { s.number = double(int32_t(ToInt32(A) ^ IB)); }
void OpBitLShift(OpState& s) { s.number = double(int32_t(ToInt32(A) << (IB & 31))); }
void OpBitRShift(OpState& s) { s.number = double(IA >> (IB & 31)); }
void OpBitURShift(OpState& s) { s.number = double(ToInt32(A) >> (IB & 31)); }
#undef IA
#undef IB

void OpRandomNumber(OpState& s) {
  RandomGenerator& rng = s.in.random();
  if (!rng.seeded()) rng.Seed(uint32_t(s.in.stage().Now()));
  s.number = rng.Next(std::trunc(s.op[0].number));
}

void OpGetTime(OpState& s) { s.number = double(TickDiff(s.in.stage().Now(), s.in.stage().StartTick())); }

#undef A
#undef B

// ---- generic comparison and addition (operands are primitives already)

void OpAdd2(OpState& s) {
  const ScriptValue& a = s.op[1].value;
  const ScriptValue& b = s.op[0].value;
  if (a.IsNumber() && b.IsNumber()) {
    s.result = ScriptValue::Number(a.number() + b.number());
  } else if (a.IsString() || b.IsString()) {
    // The string operand is read in place and the text is built in one buffer of the
    // final size (`s = s + x` in a loop copies each character as few times as it can).
    std::string converted;
    std::string_view left, right;
    if (a.IsString()) {
      left = a.text();
    } else {
      converted = ToString(s.rt, a);
      left = converted;
    }
    if (b.IsString()) {
      right = b.text();
    } else {
      converted = ToString(s.rt, b);
      right = converted;
    }
    std::string text;
    text.reserve(left.size() + right.size());
    text.append(left);
    text.append(right);
    s.result = ScriptValue::String(text);
  } else {
    s.result = ScriptValue::Number(ToNumber(s.rt, a) + ToNumber(s.rt, b));
  }
}

namespace {
ScriptValue CompareResultValue(CompareResult r) {
  if (r == CompareResult::Undefined) return ScriptValue();
  return ScriptValue::Boolean(r == CompareResult::Less);
}
}  // namespace

void OpLess2(OpState& s) {
  const ScriptValue& a = s.op[1].value;
  const ScriptValue& b = s.op[0].value;
  if (a.IsNumber() && b.IsNumber()) {
    if (std::isnan(a.number()) || std::isnan(b.number())) s.result = ScriptValue();
    else s.result = ScriptValue::Boolean(a.number() < b.number());
    return;
  }
  s.result = CompareResultValue(CompareLess(s.rt, a, b));
}

void OpGreater(OpState& s) { s.result = CompareResultValue(CompareLess(s.rt, s.op[0].value, s.op[1].value)); }

void OpEquals2(OpState& s) { s.flag = AbstractEquals(s.rt, s.op[1].value, s.op[0].value); }

void OpStrictEquals(OpState& s) {
  const ScriptValue& a = s.op[1].value;
  const ScriptValue& b = s.op[0].value;
  s.flag = a.kind() == b.kind() && AbstractEquals(s.rt, a, b);
}

}  // namespace vesper
