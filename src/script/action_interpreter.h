#pragma once
// ActionInterpreter: runs action bytecode. It owns the four action queues, the stack of
// action contexts, the value stack and the global registers, drains the queues in
// priority order (RunActions), calls functions (InvokeFunction), resolves variables and
// target paths, and guards against runaway scripts (run time, nesting, context and
// native-call limits).
//
// Every opcode has one handler, found through the shared opcode table
// (action_opcodes.def); operands are popped and converted by the table's descriptor
// before the handler runs, so handlers hold only their own logic.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/action_context.h"
#include "script/action_stage.h"
#include "script/random_generator.h"
#include "script/script_host.h"
#include "script/script_runtime.h"

namespace vesper {

// The slow-script question, shown by the host.
inline constexpr char kSlowScriptQuestion[] =
    "A script in this movie is causing Quillon Vesper Player 6 to run slowly.  If it continues "
    "to run, your computer may become unresponsive.  Do you want to abort the script?";

// ResolveTarget flags.
constexpr int kTargetVersion4Syntax = 1;  // ':' is not a separator
constexpr int kTargetClipsOnly = 2;       // fail on non-clip objects

class ActionInterpreter final : public FunctionInvoker, public RootProvider {
 public:
  static constexpr int kMaxRunDepth = 256;
  static constexpr int kMaxContexts = 256;
  static constexpr int kMaxNativeDepth = 256;
  static constexpr int kMaxInstanceOfSteps = 257;
  static constexpr size_t kMaxPathSegment = 127;
  static constexpr int32_t kSlowScriptMs = 20000;
  static constexpr int kGlobalRegisters = 4;

  ActionInterpreter(ScriptRuntime& runtime, ActionStage& stage);
  ~ActionInterpreter() override;
  ActionInterpreter(const ActionInterpreter&) = delete;
  ActionInterpreter& operator=(const ActionInterpreter&) = delete;

  ScriptRuntime& runtime() { return rt_; }
  ActionStage& stage() { return stage_; }

  // Raised once level 0 has entered its first frame (or by the globals initialiser for
  // the bootstrap run); RunActions does nothing before.
  void SetStarted(bool started) { started_ = started; }
  bool aborted() const { return rt_.abortFlag; }
  // Drops every context, entry and stack value, reopens the queues and clears the abort
  // flag (the player was reset).
  void Reset();

  // ---- queues and runs
  // False when refused: closed queue, no origin, or an event-method entry for a clip of
  // a movie below version 6.
  bool QueueActions(QueueId queue, const uint8_t* code, size_t size, ScriptClip* clip,
                    int event = -1, SecurityOrigin* origin = nullptr,
                    std::shared_ptr<const void> keep = {});
  void RunActions(bool nested = false);
  const ActionQueue& queue(QueueId id) const { return queues_[int(id)]; }
  int runDepth() const { return runDepth_; }
  size_t contextCount() const { return contexts_.size(); }

  // ---- calls
  // The arguments are on the value stack, the first argument on top. Natives run at once
  // and leave their result on the stack (returns false); action functions get a context
  // pushed (returns true) and the caller runs RunActions(true) and pops the result.
  bool InvokeFunction(const ScriptValue& thisObject, ScriptClip* targetClip,
                      std::string_view name, int argc, bool isNew,
                      const ScriptValue& function = ScriptValue(), bool allowResolve = true);
  // Calls `eventName` through the object's broadcastMessage, nested.
  void BroadcastEvent(ScriptObject* object, std::string_view eventName,
                      std::span<const ScriptValue> args);

  // ---- variables and paths (clip: the current target)
  bool LookupVariable(ScriptClip* clip, std::string_view name, ScriptValue& out,
                      ScriptValue* thisOut = nullptr, bool allowResolve = true);
  void AssignVariable(ScriptClip* clip, std::string_view name, const ScriptValue& value,
                      bool bind = true);
  bool RemoveVariable(ScriptClip* clip, std::string_view name);
  // `from` is a clip's object or, in object mode, any object. None when the path does
  // not resolve.
  ScriptObject* ResolveTarget(ScriptObject* from, std::string_view path, int flags = 0);
  ScriptClip* ResolveTargetClip(ScriptClip* from, std::string_view path, int flags = 0);
  // '.' gives _level0.a.b; '/' gives /a/b (level 0) or _level1/a/b.
  std::string TargetPathOf(ScriptClip* clip, char separator);
  struct FrameRef {
    ScriptClip* clip = nullptr;
    int frame = 0;  // 0-based
  };
  std::optional<FrameRef> ResolveFrame(std::string_view frameText, ScriptClip* target);

  // ---- value stack (pushes are ignored after an abort; popping an empty stack gives
  // Undefined)
  void Push(ScriptValue v) {
    if (!rt_.abortFlag) stack_.push_back(std::move(v));
  }
  ScriptValue Pop() {
    if (stack_.empty()) return ScriptValue();
    ScriptValue v = std::move(stack_.back());
    stack_.pop_back();
    return v;
  }
  size_t StackDepth() const { return stack_.size(); }
  const std::vector<ScriptValue>& stack() const { return stack_; }

  // FunctionInvoker: engine code (conversions, accessors, natives) calling a function.
  bool Invoke(ScriptRuntime& runtime, const CallRequest& call, ScriptValue& result) override;
  // RootProvider: every value the interpreter holds.
  void CollectRoots(std::vector<const ScriptValue*>& out) override;

  // ---- state opcode handlers use
  ActionContext* top() { return contexts_.empty() ? nullptr : contexts_.back().get(); }
  ScriptValue* Register(ActionContext& ctx, int number);
  std::shared_ptr<ConstantPool> PoolFor(const uint8_t* record, size_t size);
  ScriptClip* EntryClip(const ActionContext& ctx) const;
  ScriptClip* CurrentTarget(const ActionContext& ctx) const;
  bool PushCallContext(ActionContext* caller, ScriptObject* fn, ScriptClip* targetClip,
                       const ScriptValue& thisValue, std::vector<ScriptValue> args, bool isNew);
  bool PushFrameCallContext(ScriptClip* clip, std::vector<ActionBytes> bodies);
  void CheckTimeout();
  // Aborts the scripts, with one log line, when a string or the script heap passed its
  // limit (ScriptHeap).
  void TakeHeapOverrun();
  // The running call whose activation object this is, if any.
  ActionContext* ContextOfActivation(ScriptObject* activation);
  RandomGenerator& random() { return random_; }
  Tick startTick() const { return startTick_; }
  bool promptShowing() const { return promptShowing_; }

 private:
  enum class EntryEnd { Finished, Suspended };

  ActionContext& PushContext(QueueId id, ContextKind kind);
  void PopContext();
  bool Preempt();
  bool WantsPreemption(const ActionContext& ctx) const;
  void FinishContext(ActionContext& ctx);
  void StartEntry(ActionContext& ctx);
  void FinishEntry(ActionContext& ctx);
  void RunEventEntry(ActionContext& ctx, ScriptActionEntry& entry);
  EntryEnd RunEntry(ActionContext& ctx);
  // One step of a run whose own contexts start at `base`: a preemption, a context
  // finished, or an entry started or continued.
  void RunStep(size_t base);
  void EndOutermostRun(bool nested);
  void FlushAndClose();
  void SetContextVersion(ActionContext& ctx, ScriptClip* clip);
  void BuildTopLevelScope(ActionContext& ctx);
  void SyncRunningVersion();
  // The scope objects a lookup walks, first to last; null entries are placeholders.
  void ScopeList(ScriptClip* clip, std::vector<ScriptObject*>& out, ScriptObject** timeline);
  bool NativeCall(ScriptObject* fn, ScriptClip* targetClip, const ScriptValue& thisValue,
                  int argc, bool isNew);

  ScriptRuntime& rt_;
  ActionStage& stage_;
  bool started_ = false;
  std::array<ActionQueue, 4> queues_;
  std::vector<std::unique_ptr<ActionContext>> contexts_;
  std::vector<ScriptValue> stack_;
  // The four global registers of the innermost run.
  std::vector<std::array<ScriptValue, kGlobalRegisters>> globalRegisters_;
  int runDepth_ = 0;
  int nativeDepth_ = 0;
  Tick startTick_ = 0;
  // Script time counted from the work done since startTick_ (ScriptSliceMs per 65,536
  // actions), added to what the clock shows.
  int64_t workMs_ = 0;
  uint16_t actionCounter_ = 0;
  bool promptShowing_ = false;
  RandomGenerator random_;
  ScriptValue argumentsGetter_, argumentsSetter_;  // shared by every activation
  // Constant pools by record address; the record's bytes are kept to tell a reused
  // address from the same record.
  struct CachedPool {
    std::string bytes;
    std::shared_ptr<ConstantPool> pool;
  };
  std::unordered_map<const uint8_t*, CachedPool> poolCache_;
};

}  // namespace vesper
