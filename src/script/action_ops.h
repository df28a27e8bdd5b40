#pragma once
// Internal to the interpreter: the state one opcode handler sees, and the handlers
// themselves (one per row of action_opcodes.def, grouped by family in ops_*.cpp).

#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/saturating.h"
#include "script/action_interpreter.h"
#include "script/action_opcodes.h"

namespace vesper {

// A popped operand after its descriptor conversion.
struct Operand {
  ScriptValue value;       // raw and primitive kinds; the String value for string kind
  double number = 0;       // number kind
  bool flag = false;       // boolean kind
  std::string_view text;   // string kind (views `value`)
};

struct OpState {
  ActionInterpreter& in;
  ScriptRuntime& rt;
  ActionContext& ctx;
  const uint8_t* code;       // the running body
  uint32_t size;             // its length; nothing at or past it is read
  uint32_t pc;               // this record
  uint32_t next;             // where execution continues; handlers may move it
  const uint8_t* operands;   // inline operand bytes (codes >= 0x80)
  uint32_t operandLength;
  ScriptClip* target;        // current target (SetTarget override or the entry's clip)
  int version;               // running version
  Operand op[3];             // op[0] was popped first (the value pushed last)

  ScriptValue result;        // result kind 4
  double number = 0;         // result kind 2
  bool flag = false;         // result kind 1
  bool noResult = false;     // the handler pushed (or deliberately skipped) its result
  bool suspend = false;      // a call started: the entry resumes at `next` later
  bool finish = false;       // the entry ends here (return, or a branch out of the body)

  bool v6() const { return version >= 6; }
  bool v4() const { return ctx.version4; }
  // Moves execution to `base + offset`; a target outside the body ends the entry.
  void BranchTo(int64_t target) {
    if (target < 0 || target > int64_t(size)) finish = true;
    else next = uint32_t(target);
  }
};

using OpHandler = void (*)(OpState&);

#define ACTION(code, name, layout, descriptor) void Op##name(OpState& s);
#include "script/action_opcodes.def"
#undef ACTION

// The value a clip's object stands for in scripts: a MovieClip reference for a live clip,
// the object itself otherwise.
ScriptValue ObjectValue(ScriptRuntime& rt, ScriptObject* object);

// Shared by the function opcodes and InvokeFunction.
struct FunctionInfo : NativePayload {
  void Trace(std::vector<const ScriptValue*>& out) const override { out.push_back(&definingClip); }
  int version = 6;
  bool isFunction2 = false;
  uint8_t registerCount = 0;
  uint16_t flags = 0;
  std::vector<std::pair<uint8_t, std::string>> params;  // register (0 = none), name
  ScriptValue definingClip;  // the clip object the function was defined in
};
const FunctionInfo* FunctionInfoOf(const ScriptObject* fn);

// Variable encoding of GetURL2 and LoadVariables: the object's enumerable properties as
// name=value pairs appended to `buffer`.
void EncodeVariables(ScriptRuntime& rt, ScriptObject* object, bool get, bool codepage,
                     std::string& buffer);

}  // namespace vesper
