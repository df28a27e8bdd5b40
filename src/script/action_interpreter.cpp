/*
 * Runs queued action lists and script function calls as a stack of action contexts that share one
 * value stack. Stage code queues entries with QueueActions, and RunActions repeats RunStep, which
 * lets pending Construct and Init work preempt Frame work, takes the head entry of the top
 * context's queue and passes it to RunEntry, which decodes each action and dispatches it through
 * the opcode table. Calls push Private contexts (PushCallContext, PushFrameCallContext) that the
 * same loop runs, and FinishContext leaves a function's result on the stack once its list runs
 * out. The runtime's abort flag stops every level at once, and here only Reset clears it;
 * CollectRoots reports every value the interpreter holds.
 */
#include "script/action_interpreter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "script/action_ops.h"
#include "script/clip_names.h"
#include "script/conversions.h"
#include "script/script_heap.h"

namespace vesper {

namespace {

// One row of the dispatch table: the handler, plus the descriptor that tells PopOperands which
// operands to pop and convert and tells RunEntry what kind of result to push.
struct OpEntry {
  OpHandler handler = nullptr;
  uint16_t descriptor = 0;
};

// Indexed by code; codes without a row are skipped by their length.
struct OpTable {
  // Codes with no ACTION line keep a null handler, which RunEntry treats as an action to step
  // over.
  OpEntry ops[256];
  OpTable() {
// Each ACTION line of the def file fills the row for its code; the layout argument is not used
// here.
#define ACTION(code, name, layout, descriptor) ops[code] = OpEntry{&Op##name, descriptor};
#include "script/action_opcodes.def"
#undef ACTION
  }
};
// Built once during static initialisation and shared by every interpreter.
const OpTable kOpTable;

// Used instead of the table's descriptor for kCodeEquals2 whenever the context runs at a version
// below 6 (see RunEntry).
constexpr uint16_t kEquals2Pre6Descriptor = 0x1055;
// RunEntry peeks at these codes after a boolean result, so that a following Not and If become a
// direct branch.
constexpr uint8_t kCodeNot = 0x12;
constexpr uint8_t kCodeIf = 0x9D;
constexpr uint8_t kCodeEquals2 = 0x49;

// Interpreters by runtime, for natives (the arguments getter) that only see the runtime.
std::vector<std::pair<ScriptRuntime*, ActionInterpreter*>>& Registry() {
  // A function-local static, so it exists before any interpreter does; the constructor adds a pair
  // and the destructor removes it.
  static std::vector<std::pair<ScriptRuntime*, ActionInterpreter*>> registry;
  return registry;
}

// A linear search that returns the first interpreter registered for rt, or null once that
// interpreter has been destroyed.
ActionInterpreter* InterpreterFor(ScriptRuntime* rt) {
  for (auto& [r, in] : Registry())
    if (r == rt) return in;
  return nullptr;
}

}  // namespace

// A clip's object is returned through ClipValue rather than as a plain Object value; a null object
// gives Undefined.
ScriptValue ObjectValue(ScriptRuntime& rt, ScriptObject* object) {
  if (!object) return ScriptValue();
  if (object->clip) return rt.ClipValue(object);
  return ScriptValue::Object(object);
}

// Null for a null fn and for functions whose native data is not a FunctionInfo; PushCallContext
// then uses the running version and no flags.
const FunctionInfo* FunctionInfoOf(const ScriptObject* fn) {
  return fn ? dynamic_cast<const FunctionInfo*>(fn->nativeData.get()) : nullptr;
}

// ---------------------------------------------------------------- construction

ActionInterpreter::ActionInterpreter(ScriptRuntime& runtime, ActionStage& stage)
    : rt_(runtime), stage_(stage) {
  stack_.reserve(128);
  // The runtime calls back through Invoke and CollectRoots; the destructor undoes both
  // registrations.
  rt_.SetInvoker(this);
  rt_.AddRootProvider(this);
  Registry().emplace_back(&rt_, this);
}

// The registry entry is removed first, so an ArgumentsAccessor run from a destructor below finds
// no interpreter and does nothing.
ActionInterpreter::~ActionInterpreter() {
  auto& reg = Registry();
  reg.erase(std::remove_if(reg.begin(), reg.end(), [&](auto& p) { return p.second == this; }),
            reg.end());
  rt_.RemoveRootProvider(this);
  rt_.SetInvoker(nullptr);
  contexts_.clear();
  for (auto& q : queues_) q.entries.clear();
  stack_.clear();
}

// Returns to the state before any run: reopens the queues closed by FlushAndClose, clears the
// abort flag and zeroes both depth counters. started_ is left as it is.
void ActionInterpreter::Reset() {
  contexts_.clear();
  for (auto& q : queues_) {
    q.entries.clear();
    q.closed = false;
  }
  stack_.clear();
  globalRegisters_.clear();
  runDepth_ = 0;
  nativeDepth_ = 0;
  promptShowing_ = false;
  poolCache_.clear();
  rt_.abortFlag = false;
  rt_.SetRunningVersion(0);
}

// Searches from the newest context. It returns null once the call that owned the activation has
// finished, which ArgumentsAccessor relies on.
ActionContext* ActionInterpreter::ContextOfActivation(ScriptObject* activation) {
  for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it)
    if ((*it)->activation.IsObject() && (*it)->activation.object() == activation) return it->get();
  return nullptr;
}

// Hands the collector the address of each held value: the accessor pair, the value stack, every
// run level's global registers, each queued entry's clip and each context's fields. These pointers
// are valid only until the containers change.
void ActionInterpreter::CollectRoots(std::vector<const ScriptValue*>& out) {
  out.push_back(&argumentsGetter_);
  out.push_back(&argumentsSetter_);
  for (const ScriptValue& v : stack_) out.push_back(&v);
  for (auto& regs : globalRegisters_)
    for (const ScriptValue& v : regs) out.push_back(&v);
  // An entry's only script value is its clip; the code bytes are held by the movie or by `keep`.
  auto entryRoots = [&](const ScriptActionEntry& e) { out.push_back(&e.clip); };
  for (const ActionQueue& q : queues_)
    for (const ScriptActionEntry& e : q.entries) entryRoots(e);
  for (auto& c : contexts_) {
    if (c->current) entryRoots(*c->current);
    if (c->own)
      for (const ScriptActionEntry& e : c->own->entries) entryRoots(e);
    for (const ScriptValue* v : {&c->target, &c->thisClip, &c->activation, &c->callee, &c->caller})
      out.push_back(v);
    for (const ScopeEntry& s : c->scope) out.push_back(&s.holder);
    for (const ScriptValue& v : c->args) out.push_back(&v);
    for (const ScriptValue& v : c->registers) out.push_back(&v);
    if (c->pool)
      for (const ScriptValue& v : c->pool->values) out.push_back(&v);
  }
}

// ---------------------------------------------------------------- queues

bool ActionInterpreter::QueueActions(QueueId id, const uint8_t* code, size_t size, ScriptClip* clip,
                                     int event, SecurityOrigin* origin,
                                     std::shared_ptr<const void> keep) {
  // Priority entries wait in the stage's queues, which move them in front of the frame
  // entries before they are delivered here.
  if (id == QueueId::Private || id == QueueId::Priority) return false;
  // Every id other than Private and Priority indexes queues_ directly.
  ActionQueue& q = queues_[int(id)];
  // A queue stays closed after FlushAndClose (an abort) until Reset, and it refuses new work until
  // then.
  if (q.closed) return false;
  // Clip event handlers are queued only for clips from movies of version 6 or later; for earlier
  // movies the entry is refused.
  if (event >= 0 && clip && clip->MovieVersion() < 6) return false;
  // The origin falls back to the clip's origin. With neither, the entry is refused, so every
  // queued entry carries an origin for RunStep's OriginScope.
  if (!origin && clip) origin = clip->Origin();
  if (!origin) return false;
  ScriptActionEntry e;
  e.code = code;
  // The size is clamped because entries store 32 bits. A null code pointer gives an empty entry,
  // which RunStep finishes at once (first constructing the clip when it sits on the Construct
  // queue).
  e.size = uint32_t(std::min<size_t>(size, UINT32_MAX));
  if (!code) e.size = 0;
  e.keep = std::move(keep);
  if (clip) {
    e.clip = ScriptValue::Object(clip->Object());
    // hadClip records that a clip was given, so RunStep can still cancel the entry after the
    // object has lost its clip.
    e.hadClip = true;
  }
  e.event = event;
  e.origin = OriginRef(origin);
  q.entries.push_back(std::move(e));
  return true;
}

// Drops all pending work and closes every queue, so nothing more can be queued until Reset;
// EndOutermostRun calls it after an abort.
void ActionInterpreter::FlushAndClose() {
  for (auto& q : queues_) {
    q.entries.clear();
    q.closed = true;
  }
}

// ---------------------------------------------------------------- contexts

ActionContext& ActionInterpreter::PushContext(QueueId id, ContextKind kind) {
  auto ctx = std::make_unique<ActionContext>();
  ctx->queueId = id;
  ctx->kind = kind;
  // Private contexts (calls and frame calls) own their own queue; all other contexts share the
  // interpreter's queue for their id.
  if (id == QueueId::Private) {
    ctx->own = std::make_unique<ActionQueue>();
    ctx->queue = ctx->own.get();
  } else {
    ctx->queue = &queues_[int(id)];
  }
  // Values below stackBase belong to the callers; FinishContext trims the stack back to this
  // depth.
  ctx->stackBase = stack_.size();
  contexts_.push_back(std::move(ctx));
  return *contexts_.back();
}

void ActionInterpreter::PopContext() {
  if (contexts_.empty()) return;
  // The context's values are released after it is off the stack, so destructors that
  // run script see a consistent stack.
  std::unique_ptr<ActionContext> gone = std::move(contexts_.back());
  // The context is taken off the stack first, and the running version is synced to the new top
  // before its values are released.
  contexts_.pop_back();
  SyncRunningVersion();
  gone.reset();
}

void ActionInterpreter::SyncRunningVersion() {
  rt_.SetRunningVersion(contexts_.empty() ? 0 : contexts_.back()->version);
}

// Mirrors Preempt: Frame work yields to pending Construct entries, and Frame or Construct work
// yields to pending Init entries, while Init work never yields. RunEntry checks this before every
// action.
bool ActionInterpreter::WantsPreemption(const ActionContext& ctx) const {
  if (ctx.queueId == QueueId::Frame && !queues_[int(QueueId::Construct)].entries.empty()) return true;
  if ((ctx.queueId == QueueId::Frame || ctx.queueId == QueueId::Construct) &&
      !queues_[int(QueueId::Init)].entries.empty())
    return true;
  return false;
}

// Pushes a top-level context for the queue with higher priority. The interrupted context keeps its
// current entry and pc, and it resumes once the pushed context is finished. If Construct and Init
// work are both pending over Frame work, the Construct context is pushed first, and on the next
// step the Init context preempts it.
bool ActionInterpreter::Preempt() {
  ActionContext* t = top();
  if ((!t || t->queueId == QueueId::Frame) && !queues_[int(QueueId::Construct)].entries.empty()) {
    PushContext(QueueId::Construct, ContextKind::TopLevel);
    return true;
  }
  t = top();
  if ((!t || t->queueId == QueueId::Frame || t->queueId == QueueId::Construct) &&
      !queues_[int(QueueId::Init)].entries.empty()) {
    PushContext(QueueId::Init, ContextKind::TopLevel);
    return true;
  }
  return false;
}

// The list is empty: a function leaves its result, a constructor leaves its new object.
void ActionInterpreter::FinishContext(ActionContext& ctx) {
  // For a function, the top value is the result only if it executed a return and left a value
  // above stackBase; otherwise the result is Undefined, and any leftover values are discarded. For
  // a constructor, the new object was pushed below stackBase by InvokeFunction, so trimming to
  // stackBase leaves that object as the result.
  if (ctx.kind == ContextKind::Function) {
    ScriptValue result;
    if (ctx.returned && stack_.size() > ctx.stackBase) result = Pop();
    if (stack_.size() > ctx.stackBase) stack_.resize(ctx.stackBase);
    Push(std::move(result));
  } else if (ctx.kind == ContextKind::Constructor) {
    if (stack_.size() > ctx.stackBase) stack_.resize(ctx.stackBase);
  }
  PopContext();
}

ScriptClip* ActionInterpreter::EntryClip(const ActionContext& ctx) const {
  // Null when the entry has no clip object or when the object no longer has a clip.
  if (!ctx.current || !ctx.current->clip.IsObject()) return nullptr;
  return ctx.current->clip.object()->clip;
}

ScriptClip* ActionInterpreter::CurrentTarget(const ActionContext& ctx) const {
  // Once SetTarget has run, its target wins even when it named no clip (a null result); it does
  // not fall back to the entry's clip.
  if (ctx.targetSet) return ctx.target.IsObject() ? ctx.target.object()->clip : nullptr;
  return EntryClip(ctx);
}

// Only top-level contexts change version. A version of 0 or less falls back to level 0's version,
// or to 6 when there is no host, and version4 is set for version 4 and below.
void ActionInterpreter::SetContextVersion(ActionContext& ctx, ScriptClip* clip) {
  if (ctx.kind != ContextKind::TopLevel) return;  // a function keeps its movie's version
  int v = clip ? clip->MovieVersion() : 0;
  if (v <= 0) v = rt_.host() ? rt_.host()->Level0Version() : 6;
  ctx.version = v;
  ctx.version4 = v <= 4;
}

// The scope is pushed as global object, then the clip's value (Undefined without a clip), then the
// activation. The activation and scope are built only when they are missing, and FinishEntry
// clears them between top-level entries.
void ActionInterpreter::BuildTopLevelScope(ActionContext& ctx) {
  ScriptClip* clip = EntryClip(ctx);
  if (!ctx.activation.IsObject()) ctx.activation = ScriptValue::Object(rt_.NewObject());
  ScriptObject* act = ctx.activation.object();
  ScriptValue self = clip ? rt_.ClipValue(clip->Object()) : ScriptValue();
  // `this` is stored on the activation as the clip value, while thisClip keeps the plain object.
  rt_.SetMember(act, "this", self, false, DontEnum | NoInheritedSetter);
  ctx.thisClip = clip ? ScriptValue::Object(clip->Object()) : ScriptValue();
  if (ctx.scope.empty()) {
    ctx.scope.push_back({ScriptValue::Object(rt_.GlobalObject())});
    ctx.scope.push_back({self});
    ctx.scope.push_back({ctx.activation});
  }
}

// Per-entry state is reset, so a SetTarget or a WaitForFrame skip count never carries over into
// the next entry.
void ActionInterpreter::StartEntry(ActionContext& ctx) {
  ctx.entryStarted = true;
  ctx.targetSet = false;
  ctx.target.Clear();
  ctx.skipCount = 0;
  SetContextVersion(ctx, EntryClip(ctx));
  rt_.SetRunningVersion(ctx.version);
  if (ctx.kind == ContextKind::TopLevel) BuildTopLevelScope(ctx);
}

// Top-level contexts drop their scope, activation and constant pool between entries so each entry
// builds fresh ones. Function contexts keep theirs, because their single entry is the whole call.
void ActionInterpreter::FinishEntry(ActionContext& ctx) {
  if (ctx.kind == ContextKind::TopLevel) {
    ctx.scope.clear();
    ctx.activation.Clear();
    ctx.thisClip.Clear();
    ctx.pool.reset();
  }
  ctx.targetSet = false;
  ctx.target.Clear();
  ctx.current.reset();
  ctx.entryStarted = false;
}

// An event entry becomes a call of the event's named method on the clip's object. An index outside
// kClipEventNames, or a missing object, does nothing. onChanged and onScroller are instead sent
// through broadcastMessage, with the object as the argument.
void ActionInterpreter::RunEventEntry(ActionContext& ctx, ScriptActionEntry& e) {
  ScriptObject* object = e.clip.IsObject() ? e.clip.object() : nullptr;
  if (!object || e.event >= int(std::size(kClipEventNames))) return;
  std::string_view name = kClipEventNames[e.event];
  if (name == "onChanged" || name == "onScroller") {
    ScriptValue arg = ObjectValue(rt_, object);
    BroadcastEvent(object, name, std::span<const ScriptValue>(&arg, 1));
    return;
  }
  size_t depth = stack_.size();
  // When InvokeFunction pushed a script call, the nested run executes it to completion; whatever
  // value the call leaves above `depth` is then discarded.
  if (InvokeFunction(ObjectValue(rt_, object), object->clip, name, 0, false)) RunActions(true);
  if (stack_.size() > depth) Pop();
}

// ---------------------------------------------------------------- the run loop

void ActionInterpreter::RunActions(bool nested) {
  // Nothing runs before start or after an abort. A non-nested call made while a run is already in
  // progress returns at once, so only nested calls re-enter.
  if (!started_ || rt_.abortFlag) return;
  if (!nested && runDepth_ > 0) return;
  // Only the outermost level restarts the slow-script timing, so nested runs count toward the same
  // budget.
  if (runDepth_ == 0) {
    startTick_ = stage_.Now();
    workMs_ = 0;
  }
  ++runDepth_;
  // Reaching kMaxRunDepth sets the abort flag, so this level runs no steps and only unwinds.
  if (runDepth_ >= kMaxRunDepth) rt_.abortFlag = true;
  // Each run level gets its own set of global registers; Register uses the newest set.
  globalRegisters_.emplace_back();

  if (!rt_.abortFlag) {
    if (contexts_.empty()) PushContext(QueueId::Frame, ContextKind::TopLevel);
    // Contexts at index base-1 and above belong to this level, and the loop ends once the context
    // it began at has finished. For example, a nested run that starts with three contexts stops
    // when the third is popped, which leaves the caller's contexts to the outer run.
    const size_t base = contexts_.size();
    while (!rt_.abortFlag && contexts_.size() >= base) {
      // Running out of memory anywhere in a step turns into an abort instead of escaping the
      // player.
      try {
        RunStep(base);
      } catch (const std::bad_alloc&) {
        // Whatever ran out, the scripts stop here and the player plays on.
        if (!rt_.abortFlag) DiagTrace("Scripts aborted: out of memory.\n");
        rt_.abortFlag = true;
      }
    }
  }

  globalRegisters_.pop_back();
  // Only the outermost level tidies up; nested levels leave that to it.
  if (runDepth_ == 1) EndOutermostRun(nested);
  --runDepth_;
  SyncRunningVersion();
}

void ActionInterpreter::RunStep(size_t base) {
  // A heap overrun raised since the last step becomes an abort before any more work runs.
  if (ScriptHeap::OverrunRaised()) {
    TakeHeapOverrun();
    return;
  }
  // When a context was pushed, the next step runs it instead of the current top.
  if (Preempt()) return;
  ActionContext& ctx = *contexts_.back();
  if (!ctx.current) {
    if (ctx.queue->entries.empty()) {
      FinishContext(ctx);
      return;
    }
    // The head entry moves into `current` and leaves the queue. It stays in `current` across
    // suspensions until FinishEntry.
    ctx.current = std::move(ctx.queue->entries.front());
    ctx.queue->entries.pop_front();
    ctx.entryStarted = false;
  }
  ScriptActionEntry& e = *ctx.current;
  // An entry whose clip has left the display tree is cancelled; one that has not
  // started also when the clip's face is still there but its timeline is gone.
  ScriptClip* entryClip = e.clip.IsObject() ? e.clip.object()->clip : nullptr;
  // The entry is cancelled when its clip object no longer has a clip, or, before it has started,
  // when the stage reports the clip as not alive.
  if (e.hadClip && (!entryClip || (!ctx.entryStarted && !stage_.ClipAlive(entryClip)))) {
    FinishEntry(ctx);
    return;
  }
  // The entry's origin stays in force for this whole step, including nested runs and calls.
  ScriptRuntime::OriginScope origin(rt_, e.origin.get());
  if (!ctx.entryStarted) StartEntry(ctx);
  if (e.event >= 0) {
    RunEventEntry(ctx, e);
    // The entry is finished only if no abort occurred and its context is still the top one.
    if (!rt_.abortFlag && contexts_.size() >= base && contexts_.back().get() == &ctx)
      FinishEntry(ctx);
    return;
  }
  if (!e.code || e.size == 0) {
    // An empty entry on the Construct queue only asks the stage to construct its clip.
    if (ctx.queueId == QueueId::Construct) stage_.ConstructClip(EntryClip(ctx));
    FinishEntry(ctx);
    return;
  }
  // A suspended entry keeps `current` and its saved pc, and the next step resumes it.
  if (RunEntry(ctx) == EntryEnd::Finished) FinishEntry(ctx);
}

// After an abort, every context is popped and every queue is flushed and closed, and any overrun
// raised while unwinding is discarded. A non-nested end also empties the value stack and lets the
// runtime collect. Changed variables are always passed to the stage's bound fields.
void ActionInterpreter::EndOutermostRun(bool nested) {
  TakeHeapOverrun();
  if (rt_.abortFlag) {
    while (!contexts_.empty()) PopContext();
    FlushAndClose();
    ScriptHeap::TakeOverrun();  // what the unwinding raised belongs to this abort
  }
  if (!nested) {
    stack_.clear();
    rt_.MaybeCollect(uint32_t(stage_.Now()));
  }
  std::vector<ScriptRuntime::ChangedVariable> changed = rt_.TakeChangedVariables();
  if (!changed.empty()) stage_.RefreshBoundFields(changed);
}

void ActionInterpreter::TakeHeapOverrun() {
  // Takes the pending overrun. The first one sets the abort flag and traces its reason; any
  // overrun taken while already aborting is consumed silently.
  const ScriptHeap::Limit limit = ScriptHeap::TakeOverrun();
  if (limit == ScriptHeap::Limit::None || rt_.abortFlag) return;
  rt_.abortFlag = true;
  if (limit == ScriptHeap::Limit::StringLength) {
    DiagTrace("Scripts aborted: a string would be longer than %zu bytes.\n", ScriptHeap::kMaxStringBytes);
  } else {
    DiagTrace("Scripts aborted: the script heap passed its budget of %zu bytes.\n", ScriptHeap::kBudgetBytes);
  }
}

// Called each time actionCounter_ wraps to zero. It adds the stage's slice estimate to workMs_ and
// compares the elapsed time plus workMs_ with kSlowScriptMs. promptShowing_ stops a second
// question while one is open, and answering "continue" restarts the timing.
void ActionInterpreter::CheckTimeout() {
  if (promptShowing_ || rt_.abortFlag) return;
  workMs_ += stage_.ScriptSliceMs();
  if (TickDiff(stage_.Now(), startTick_) + workMs_ <= kSlowScriptMs) return;
  promptShowing_ = true;
  bool abort = stage_.AskAbortSlowScript(kSlowScriptQuestion);
  promptShowing_ = false;
  if (abort) {
    rt_.abortFlag = true;
    DiagTrace("Scripts aborted at the slow-script question.\n");
  } else {
    startTick_ = stage_.Now();
    workMs_ = 0;
  }
}

namespace {

// Pops and converts the descriptor's operands. False when a string conversion failed
// (the action is then skipped).
inline bool PopOperands(ActionInterpreter& in, ScriptRuntime& rt, OpState& s, uint16_t descriptor) {
  // Pops up to three operands, and the first one popped (the top of the stack) becomes op[0]. Kind
  // 0 ends the list, 1 converts to boolean, 2 to number, 3 to string and 4 keeps the value. Kinds
  // 5 and 6 turn objects into primitives, and kind 6 uses the Default hint from version 6 on but
  // the Number hint before it.
  for (int i = 0; i < 3; ++i) {
    int kind = DescriptorOperandKind(descriptor, i);
    if (kind == 0) break;
    Operand& o = s.op[i];
    o.value = in.Pop();
    switch (kind) {
      case 1: o.flag = ToBoolean(rt, o.value); break;
      case 2: o.number = o.value.IsNumber() ? o.value.number() : ToNumber(rt, o.value); break;
      case 3:
        if (!o.value.IsString()) o.value = ScriptValue::String(ToString(rt, o.value));
        if (!o.value.IsString()) return false;
        o.text = o.value.text();
        break;
      case 4: break;
      case 5:
      case 6: {
        if (!o.value.IsObject()) break;
        PrimitiveHint hint = (kind == 6 && s.version >= 6) ? PrimitiveHint::Default : PrimitiveHint::Number;
        ScriptValue prim;
        ToPrimitive(rt, o.value, hint, prim);
        o.value = std::move(prim);
        break;
      }
      default: break;
    }
  }
  return true;
}

}  // namespace

// Resumes at the saved pc. Each pass drops `With` entries that no longer cover pc, stops for an
// abort or preemption (saving pc), decodes one action, pops its operands, runs its handler and
// pushes its result.
ActionInterpreter::EntryEnd ActionInterpreter::RunEntry(ActionContext& ctx) {
  ScriptActionEntry& e = *ctx.current;
  const uint8_t* code = e.code;
  const uint32_t size = e.size;
  uint32_t pc = e.pc;
  rt_.SetRunningVersion(ctx.version);
  for (;;) {
    // Only ranged entries at the top are popped. For example, a With covering [40, 60) is dropped
    // once pc reaches 60 or jumps below 40.
    while (!ctx.scope.empty() && ctx.scope.back().ranged &&
           (pc < ctx.scope.back().start || pc >= ctx.scope.back().end))
      ctx.scope.pop_back();
    if (rt_.abortFlag || WantsPreemption(ctx)) {
      e.pc = pc;
      return EntryEnd::Suspended;
    }
    if (pc >= size) return EntryEnd::Finished;
    const uint8_t opcode = code[pc];
    // A zero code ends the list, as does running off the end.
    if (opcode == 0) return EntryEnd::Finished;
    uint32_t next = pc + 1;
    uint32_t operandLength = 0;
    // Codes 0x80 and above have a two-byte little-endian operand length after the code. For
    // example, a code at pc 10 with length bytes 05 00 has five operand bytes, so next is 18.
    if (opcode >= 0x80) {
      // A length or operands that run past the body end the entry at the body's end.
      if (size - pc < 3) return EntryEnd::Finished;
      operandLength = uint32_t(code[pc + 1]) | (uint32_t(code[pc + 2]) << 8);
      // Comparing against size - pc - 3, rather than adding to pc, cannot overflow; the check
      // above guarantees that size - pc is at least 3.
      if (operandLength > size - pc - 3) return EntryEnd::Finished;
      next = pc + 3 + operandLength;
    }
    // Skipped actions are still decoded for their length, so a skip count of 2 steps over exactly
    // two whole actions.
    if (ctx.skipCount > 0) {
      --ctx.skipCount;
      pc = next;
      continue;
    }
    const OpEntry& op = kOpTable.ops[opcode];
    // Codes with no handler are stepped over without popping anything.
    if (!op.handler) {
      pc = next;
      continue;
    }
    uint16_t descriptor = op.descriptor;
    if (opcode == kCodeEquals2 && ctx.version < 6) descriptor = kEquals2Pre6Descriptor;
    // The operand pointer starts after the header: one byte past pc for short codes and three
    // bytes past it for long codes.
    OpState s{*this, rt_, ctx, code, size, pc, next, code + pc + (opcode >= 0x80 ? 3 : 1),
              operandLength, CurrentTarget(ctx), ctx.version};
    if (!PopOperands(*this, rt_, s, descriptor)) {
      pc = next;
      continue;
    }
    op.handler(s);
    if (s.finish) return EntryEnd::Finished;
    // Result kind 1 pushes a boolean, with the branch fusion below; kind 2 pushes a number; kind 4
    // pushes s.result unless the handler set noResult.
    switch (DescriptorResultKind(descriptor)) {
      case 1: {
        bool flag = s.flag;
        uint32_t at = s.next;
        // A boolean followed by an optional Not and then an If whose length is 2 branches without
        // pushing anything. For example, true with s.next 20, a Not at 20 and an If at 21 becomes
        // false, and execution goes on at 26; if the If's offset were 10 and the flag were true,
        // the branch would go to 26 + 10 = 36.
        if (at < size && code[at] == kCodeNot) {
          flag = !flag;
          ++at;
        }
        if (at + 5 <= size && code[at] == kCodeIf && (code[at + 1] | (code[at + 2] << 8)) == 2) {
          // The offset is signed 16 bits and is counted from the end of the If action.
          int16_t offset = int16_t(uint16_t(code[at + 3] | (code[at + 4] << 8)));
          s.next = at + 5;
          if (flag) s.BranchTo(int64_t(at) + 5 + offset);
          if (s.finish) return EntryEnd::Finished;
        } else {
          s.next = at;
          Push(ScriptValue::Boolean(flag));
        }
        break;
      }
      case 2: Push(ScriptValue::Number(s.number)); break;
      case 4:
        if (!s.noResult) Push(std::move(s.result));
        break;
      default: break;
    }
    if (++actionCounter_ == 0) CheckTimeout();
    if (ScriptHeap::OverrunRaised()) TakeHeapOverrun();
    pc = s.next;
    // A handler that suspends resumes at s.next on a later step.
    if (s.suspend) {
      e.pc = pc;
      return EntryEnd::Suspended;
    }
  }
}

// ---------------------------------------------------------------- registers and pools

ScriptValue* ActionInterpreter::Register(ActionContext& ctx, int number) {
  // Function2 contexts use their own registers, bounded by registerCount. All other contexts share
  // the current run level's global set of kGlobalRegisters, and an out-of-range number gives null.
  if (number < 0) return nullptr;
  if (ctx.hasRegisters) return size_t(number) < ctx.registers.size() ? &ctx.registers[number] : nullptr;
  if (number >= kGlobalRegisters || globalRegisters_.empty()) return nullptr;
  return &globalRegisters_.back()[number];
}

// The cache is keyed by record address but checked against a byte copy, so a reused address
// holding different bytes is decoded afresh. Once the cache holds more than 4096 records, it is
// cleared entirely. The values start as Undefined and are filled on first use elsewhere.
std::shared_ptr<ConstantPool> ActionInterpreter::PoolFor(const uint8_t* record, size_t size) {
  auto it = poolCache_.find(record);
  if (it != poolCache_.end() && it->second.bytes.size() == size &&
      std::memcmp(it->second.bytes.data(), record, size) == 0)
    return it->second.pool;
  std::vector<std::string_view> strings;
  DecodeConstantPool(record, size, &strings);
  auto pool = std::make_shared<ConstantPool>();
  pool->strings.assign(strings.begin(), strings.end());
  pool->values.resize(pool->strings.size());
  if (poolCache_.size() > 4096) poolCache_.clear();
  poolCache_[record] = CachedPool{std::string(reinterpret_cast<const char*>(record), size), pool};
  return pool;
}

// ---------------------------------------------------------------- calls

namespace {

// The getter and setter behind each activation's `arguments` property: the array of the
// actual arguments is made on first read.
void ArgumentsAccessor(NativeCall& call) {
  // Shared by every activation: minor 0 is the getter and minor 1 the setter.
  ActionInterpreter* in = InterpreterFor(call.runtime);
  if (!in || !call.thisValue.IsObject()) return;
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* activation = call.thisValue.object();
  PropertyRecord* rec = activation->properties.Find("arguments");
  if (!rec) return;
  // The array is cached in the record's own value; an assignment stores its value there
  // too (after the setter, which has nothing else to do).
  if (call.minor == 1) return;
  // Once built, the array is cached, so every later read returns the same array.
  if (!rec->value.IsUndefined()) {
    call.result = rec->value;
    return;
  }
  // The call may have returned (a closure reads its activation later): no array then.
  ActionContext* ctx = in->ContextOfActivation(activation);
  ScriptObject* array = rt.NewArray();
  ScriptValue held = ScriptValue::Object(array);
  rt.AttachClass(array, "Array");
  const std::vector<ScriptValue>* args = nullptr;
  const ScriptValue* callee = nullptr;
  const ScriptValue* caller = nullptr;
  if (ctx) {
    args = &ctx->args;
    callee = &ctx->callee;
    caller = &ctx->caller;
  }
  if (args) {
    for (size_t i = 0; i < args->size(); ++i) rt.SetMember(array, std::to_string(i), (*args)[i]);
    rt.SetMember(array, "callee", *callee, false, DontEnum | DontDelete);
    rt.SetMember(array, "caller", caller->IsObject() ? *caller : ScriptValue::Null(), false,
                 DontEnum | DontDelete);
  }
  // Caching the array in the record's own value is what makes later reads return it.
  rec->value = held;
  call.result = held;
}

}  // namespace

bool ActionInterpreter::NativeCall(ScriptObject* fn, ScriptClip* targetClip, const ScriptValue& thisValue,
                                   int argc, bool isNew) {
  // Arguments are popped top first, so args[0] is the value that was on top of the stack. This is
  // the first argument when callers push them in reverse, as Invoke does.
  std::vector<ScriptValue> args(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args[size_t(i)] = Pop();
  // At the depth limit the arguments are already consumed, and nothing is pushed before the abort.
  if (nativeDepth_ >= kMaxNativeDepth) {
    rt_.abortFlag = true;
    return false;
  }
  vesper::NativeCall call;
  call.runtime = &rt_;
  call.targetClip = targetClip;
  call.argc = argc;
  call.args = args.data();
  call.isConstructor = isNew;
  call.minor = fn->nativeMinor;
  call.major = fn->nativeMajor;
  call.thisValue = thisValue;
  ScriptValue holdFn = ScriptValue::Object(fn);
  {
    ScopedDepth depth(nativeDepth_);
    fn->native(call);
  }
  // A constructor call pushes the `this` object it was given instead of the native's result. The
  // function always returns false, since no context is pushed.
  Push(isNew ? call.thisValue : call.result);
  return false;
}

bool ActionInterpreter::InvokeFunction(const ScriptValue& thisObject, ScriptClip* targetClip,
                                       std::string_view name, int argc, bool isNew,
                                       const ScriptValue& function, bool allowResolve) {
  // argc is clamped to the stack's depth, so dropArgs and the pops below never underflow.
  argc = std::clamp(argc, 0, int(std::min<size_t>(stack_.size(), INT32_MAX)));
  auto dropArgs = [&] {
    for (int i = 0; i < argc; ++i) Pop();
  };
  // 256 contexts may exist (the queue's top-level context and 255 calls); the call that
  // would make the 257th is refused.
  if (contexts_.size() >= size_t(kMaxContexts) || runDepth_ >= kMaxRunDepth) {
    rt_.abortFlag = true;
    dropArgs();
    return false;
  }
  ScriptValue self = thisObject;
  ScriptValue fnValue;
  if (function.IsObject()) {
    fnValue = function;
  } else if (name.empty()) {
    if (self.IsObject() && self.object()->IsSuperWrapper()) {
      // super(...): the constructor above the running function's class. A class's
      // prototype records that constructor (`Sub.prototype = new Base()` leaves Base as
      // its __constructor__). Starting from the running function rather than the wrapped
      // object keeps a middle class's super() on its own base when it runs for an
      // instance of a deeper class.
      if (ScriptObject* home = rt_.SuperHome(self.object()))
        rt_.GetMember(home, "__constructor__", fnValue, false);
    } else {
      // With no name and no super wrapper, `this` itself is called, with a clip handle resolved to
      // its object.
      fnValue = self.IsClip() ? ScriptValue::Object(rt_.ResolveHandle(self.clip())) : self;
    }
  } else if (self.IsObject() || self.IsClip()) {
    ScriptValue obj = ToObject(rt_, self);
    if (obj.IsObject()) rt_.GetMember(obj.object(), name, fnValue, allowResolve);
  } else {
    // A bare name is looked up as a variable from the target clip, and the lookup may supply the
    // `this` to use.
    LookupVariable(targetClip, name, fnValue, &self, allowResolve);
  }
  // A super call runs with the wrapped object as `this`, and natives treat it as a constructor
  // call.
  bool isSuper = self.IsObject() && self.object()->IsSuperWrapper();
  if (isSuper) self = self.object()->superTarget;
  // A non-function leaves Undefined in place of the call's result and returns false.
  if (!fnValue.IsObject() || !fnValue.object()->IsFunction()) {
    dropArgs();
    Push(ScriptValue());
    return false;
  }
  ScriptObject* fn = fnValue.object();
  // `new` makes an object with the function's origin and links its prototype. It then stores the
  // function as `constructor` and as `__constructor__`, each limited by version flags.
  if (isNew) {
    ScriptObject* made = rt_.NewObject(fn->origin);
    self = ScriptValue::Object(made);
    ScriptValue proto;
    rt_.GetMember(fn, "prototype", proto, false);
    rt_.SetPrototype(made, proto);
    rt_.SetMember(made, "constructor", fnValue, false, DontEnum | PreV6Only | NoInheritedSetter);
    rt_.SetMember(made, "__constructor__", fnValue, false, DontEnum | V6Only | NoInheritedSetter);
  }
  if (fn->native) {
    NativeCall(fn, targetClip, self, argc, isNew || isSuper);
    return false;
  }
  std::vector<ScriptValue> args(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args[size_t(i)] = Pop();
  // The new object is pushed after the arguments are popped and before PushCallContext sets
  // stackBase, so it survives FinishContext as the constructor's result.
  if (isNew) Push(self);
  // True means a context was pushed, and the caller must run it with RunActions.
  return PushCallContext(top(), fn, targetClip, self, std::move(args), isNew);
}

bool ActionInterpreter::PushCallContext(ActionContext* caller, ScriptObject* fn, ScriptClip* targetClip,
                                        const ScriptValue& thisValue, std::vector<ScriptValue> args,
                                        bool isNew) {
  const FunctionInfo* info = FunctionInfoOf(fn);
  // Without FunctionInfo, the call runs at the version of the code that is running.
  int version = info ? info->version : rt_.RunningVersion();
  ScriptValue callerFn = caller ? caller->callee : ScriptValue();

  // The clip the function runs against: the caller's, else `this` when it is a clip,
  // else the clip it was defined in.
  ScriptClip* clip = targetClip;
  if (!clip && thisValue.IsClip()) clip = rt_.ResolveHandleClip(thisValue.clip());
  if (!clip && thisValue.IsObject() && thisValue.object()->clip) clip = thisValue.object()->clip;
  if (!clip && info && info->definingClip.IsObject()) clip = info->definingClip.object()->clip;

  // The context's single entry is marked as started, so StartEntry and BuildTopLevelScope never
  // run for it; the scope is built here.
  ActionContext& ctx = PushContext(QueueId::Private, isNew ? ContextKind::Constructor : ContextKind::Function);
  ctx.version = version;
  ctx.version4 = false;
  ctx.callee = ScriptValue::Object(fn);
  ctx.caller = callerFn;
  ctx.pool = fn->constantPool;
  ctx.args = std::move(args);
  ScriptActionEntry entry;
  entry.code = fn->code.data();
  entry.size = uint32_t(fn->code.size());
  if (clip) entry.clip = ScriptValue::Object(clip->Object());
  entry.origin = OriginRef(fn->origin);
  ctx.current = std::move(entry);
  ctx.entryStarted = true;
  rt_.SetRunningVersion(version);

  ScriptObject* act = rt_.NewObject(fn->origin);
  ctx.activation = ScriptValue::Object(act);
  ScriptRuntime::OriginScope origin(rt_, fn->origin);
  // Below version 6 the scope is global object, clip, activation. From version 6 it is the
  // function's captured scope, capped at kMaxScopeEntries - 1 so the activation fits within 16
  // entries.
  if (version < 6) {
    ctx.scope.push_back({ScriptValue::Object(rt_.GlobalObject())});
    ctx.scope.push_back({clip ? rt_.ClipValue(clip->Object()) : ScriptValue()});
  } else {
    size_t n = std::min<size_t>(fn->scope.size(), kMaxScopeEntries - 1);
    for (size_t i = 0; i < n; ++i) ctx.scope.push_back({fn->scope[i]});
  }
  ctx.scope.push_back({ctx.activation});

  uint16_t flags = info ? info->flags : 0;
  bool hasThis = !thisValue.IsNullOrUndefined();
  const uint16_t local = DontEnum | DontDelete | NoInheritedSetter;
  // `this` goes on the activation unless it is suppressed or preloaded into a register;
  // `arguments` follows the same rule.
  if (!(flags & (kFunctionSuppressThis | kFunctionPreloadThis)))
    rt_.SetMember(act, "this", thisValue, false, local);
  if (!(flags & (kFunctionSuppressArguments | kFunctionPreloadArguments))) {
    // One getter and setter pair is created on first use and shared by all activations.
    if (!argumentsGetter_.IsObject()) {
      argumentsGetter_ = ScriptValue::Object(rt_.NewNativeFunction(&ArgumentsAccessor, 0));
      argumentsSetter_ = ScriptValue::Object(rt_.NewNativeFunction(&ArgumentsAccessor, 1));
    }
    rt_.AddProperty(act, "arguments", argumentsGetter_, argumentsSetter_);
    if (PropertyRecord* r = act->properties.Find("arguments")) r->flags |= DontEnum | DontDelete;
  }
  ScriptValue superValue;
  // `super` needs version 6 or later and a non-null `this`. A `this` that does not resolve to an
  // object (a clip handle that resolves to nothing) gives no super.
  if (version >= 6 && hasThis && !(flags & kFunctionSuppressSuper)) {
    ScriptObject* wrapper = rt_.NewObject(fn->origin);
    superValue = ScriptValue::Object(wrapper);
    ScriptValue target = thisValue.IsClip() ? ScriptValue::Object(rt_.ResolveHandle(thisValue.clip())) : thisValue;
    if (target.IsObject()) {
      wrapper->superTarget = target;
      wrapper->superCallee = ScriptValue::Object(fn);
    }
    else superValue.Clear();
    if (superValue.IsObject() && !(flags & kFunctionPreloadSuper))
      rt_.SetMember(act, "super", superValue, false, local);
  }

  // Preloaded values fill registers in a fixed order starting at 1: this, arguments, super, _root,
  // _parent, _global. Each set flag takes the next number, and numbers at or beyond registerCount
  // are counted but not written. For example, with only the this and super flags set, this goes to
  // register 1 and super to register 2.
  if (info && info->isFunction2) {
    ctx.hasRegisters = true;
    ctx.registers.resize(info->registerCount);
    int reg = 1;
    auto preload = [&](uint16_t bit, auto make) {
      if (!(flags & bit)) return;
      if (size_t(reg) < ctx.registers.size()) ctx.registers[size_t(reg)] = make();
      ++reg;
    };
    preload(kFunctionPreloadThis, [&] { return thisValue; });
    preload(kFunctionPreloadArguments, [&] {
      ScriptValue v;
      rt_.GetMember(act, "arguments", v, false);
      if (v.IsUndefined()) {
        // arguments suppressed on the activation: build the array directly.
        ScriptObject* array = rt_.NewArray();
        v = ScriptValue::Object(array);
        rt_.AttachClass(array, "Array");
        for (size_t i = 0; i < ctx.args.size(); ++i) rt_.SetMember(array, std::to_string(i), ctx.args[i]);
        rt_.SetMember(array, "callee", ctx.callee, false, DontEnum | DontDelete);
        rt_.SetMember(array, "caller", callerFn.IsObject() ? callerFn : ScriptValue::Null(), false,
                      DontEnum | DontDelete);
      }
      return v;
    });
    preload(kFunctionPreloadSuper, [&] { return superValue; });
    preload(kFunctionPreloadRoot, [&] {
      ScriptClip* root = clip;
      // The climb to the root stops after 256 parents.
      for (int i = 0; root && root->Parent() && i < 256; ++i) root = root->Parent();
      return root ? rt_.ClipValue(root->Object()) : ScriptValue();
    });
    preload(kFunctionPreloadParent, [&] {
      ScriptClip* parent = clip ? clip->Parent() : nullptr;
      return parent ? rt_.ClipValue(parent->Object()) : ScriptValue();
    });
    preload(kFunctionPreloadGlobal, [&] { return ScriptValue::Object(rt_.GlobalObject()); });
  }
  if (info) {
    // A Function2 parameter with a nonzero register goes into that register; any other parameter
    // becomes a local on the activation. Missing arguments are Undefined.
    for (size_t i = 0; i < info->params.size(); ++i) {
      const ScriptValue& arg = i < ctx.args.size() ? ctx.args[i] : ScriptValue();
      uint8_t reg = info->params[i].first;
      if (info->isFunction2 && reg != 0) {
        if (reg < ctx.registers.size()) ctx.registers[reg] = arg;
      } else {
        rt_.SetMember(act, info->params[i].second, arg, false, NoInheritedSetter);
      }
    }
  }
  // stackBase is taken again after the arguments were popped, so every value below it belongs to
  // the caller.
  ctx.stackBase = stack_.size();
  return true;
}

// Runs a frame's action bodies as a private top-level call, one entry per body, in the given
// order. Each entry takes the clip's origin, or the current origin without one, and a true result
// means the caller must run the context.
bool ActionInterpreter::PushFrameCallContext(ScriptClip* clip, std::vector<ActionBytes> bodies) {
  if (contexts_.size() >= size_t(kMaxContexts)) {
    rt_.abortFlag = true;
    return false;
  }
  ActionContext& ctx = PushContext(QueueId::Private, ContextKind::TopLevel);
  for (const ActionBytes& b : bodies) {
    ScriptActionEntry e;
    // The entry owns a copy: the called frame's actions may unload the movie that holds
    // them.
    auto copy = std::make_shared<std::vector<uint8_t>>(b.data, b.data + std::min<size_t>(b.size, UINT32_MAX));
    e.code = copy->data();
    e.size = uint32_t(copy->size());
    e.keep = std::move(copy);
    if (clip) {
      e.clip = ScriptValue::Object(clip->Object());
      e.hadClip = true;
    }
    e.origin = OriginRef(clip && clip->Origin() ? clip->Origin() : rt_.currentOrigin());
    ctx.own->entries.push_back(std::move(e));
  }
  return true;
}

bool ActionInterpreter::Invoke(ScriptRuntime& runtime, const CallRequest& call, ScriptValue& result) {
  result.Clear();
  if (rt_.abortFlag) return false;
  size_t depth = stack_.size();
  // Arguments are pushed in reverse, so the first argument ends up on top, where InvokeFunction
  // and NativeCall pop it first.
  for (size_t i = call.args.size(); i-- > 0;) stack_.push_back(call.args[i]);
  bool started = InvokeFunction(call.thisValue, call.targetClip, "", int(call.args.size()), call.isNew,
                                call.function);
  if (started) {
    bool wasStarted = started_;
    started_ = true;  // engine code may call a script function before the first frame
    RunActions(true);
    started_ = wasStarted;
  }
  // The result is the top value left above the starting depth, and anything else is trimmed. The
  // function returns false only when already aborted.
  if (stack_.size() > depth) result = Pop();
  if (stack_.size() > depth) stack_.resize(depth);
  return true;
}

void ActionInterpreter::BroadcastEvent(ScriptObject* object, std::string_view eventName,
                                       std::span<const ScriptValue> args) {
  if (!object) return;
  size_t depth = stack_.size();
  // The arguments are pushed in reverse and the event name last, so broadcastMessage receives the
  // name as its first argument, followed by args in order.
  for (size_t i = args.size(); i-- > 0;) Push(args[i]);
  Push(ScriptValue::String(eventName));
  if (InvokeFunction(ObjectValue(rt_, object), object->clip, "broadcastMessage", int(args.size()) + 1, false))
    RunActions(true);
  if (stack_.size() > depth) stack_.resize(depth);
}

}  // namespace vesper
