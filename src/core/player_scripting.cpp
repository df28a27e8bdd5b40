#include "core/player_scripting.h"

#include "base/player_service.h"
#include "core/player_clip_stage.h"
#include "core/player_facts_source.h"
#include "movie/bootstrap_actions.h"
#include "resources/bootstrap_movie.h"
#include "script/action_interpreter.h"
#include "script/clip/clip_event_glue.h"
#include "script/clip/clip_natives.h"
#include "script/clip/display_script_bridge.h"
#include "script/globals_initializer.h"
#include "script/intervals.h"
#include "script/native_table.h"
#include "script/script_runtime.h"
#include "script/script_trace.h"
#include "script/xml_natives.h"

namespace vesper {

namespace {

// What the built-in natives ask of the player.
class PlayerNatives final : public NativeEnvironment {
 public:
  PlayerNatives(ActionInterpreter& interpreter, DisplayScriptBridge& bridge)
      : interpreter_(interpreter), bridge_(bridge) {}
  void Trace(std::string_view text) override { ScriptTrace(text); }
  uint32_t NextRandomDraw() override {
    RandomGenerator& random = interpreter_.random();
    if (!random.seeded()) random.Seed(uint32_t(bridge_.Now()));
    return random.NextDraw();
  }
  Tick Now() override { return bridge_.Now(); }
  ScriptClip* Level0() override { return bridge_.LevelRoot(0); }
  bool RegisterClass(std::string_view exportName, const ScriptValue& constructor) override {
    SecurityOrigin* origin = interpreter_.runtime().currentOrigin();
    SecurityDomain* domain = origin ? origin->domain : nullptr;
    if (!domain) return false;
    if (!domain->classRegistry) domain->classRegistry = std::make_unique<std::unordered_map<std::string, ScriptValue>>();
    if (constructor.IsNullOrUndefined()) domain->classRegistry->erase(std::string(exportName));
    else (*domain->classRegistry)[std::string(exportName)] = constructor;
    return true;
  }

 private:
  ActionInterpreter& interpreter_;
  DisplayScriptBridge& bridge_;
};

// The collector as a player service: between ticks no script runs, so a due collection
// can happen there as well as at the end of an outermost run.
class CollectorService final : public PlayerService {
 public:
  explicit CollectorService(ScriptRuntime& runtime) : rt_(runtime) {}
  bool Poll(Tick now) override {
    rt_.MaybeCollect(uint32_t(now));
    return false;
  }

 private:
  ScriptRuntime& rt_;
};

// The interval timers as the player services them. A player reset also drops what the
// interpreter holds (contexts, queued blocks, an abort of the old movie's script) when
// no script is running; a reset asked for by a running script leaves it to finish.
class TimerService final : public PlayerService {
 public:
  TimerService(IntervalTable& intervals, ActionInterpreter& interpreter, DisplayScriptBridge& bridge)
      : intervals_(intervals), interpreter_(interpreter), bridge_(bridge) {}
  bool Poll(Tick now) override { return intervals_.Poll(now); }
  void Reset() override {
    intervals_.Reset();
    if (bridge_.EnterScript() == 1) interpreter_.Reset();
    bridge_.LeaveScript();
  }

 private:
  IntervalTable& intervals_;
  ActionInterpreter& interpreter_;
  DisplayScriptBridge& bridge_;
};

}  // namespace

// Declaration order is teardown order reversed: the services go first, then the runtime,
// so every clip object is detached and every held value released while it still exists;
// the display-stage adapter, which only forwards to the player, goes last.
struct PlayerScripting::Parts {
  Parts(CorePlayer& player, const PlatformServices& platform)
      : clipStage(player),
        bridge(clipStage, runtime),
        interpreter(runtime, bridge),
        natives(interpreter, bridge),
        intervals(runtime, natives),
        collector(runtime),
        timers(intervals, interpreter, bridge),
        facts(player, bridge, platform),
        glue(clipStage, runtime, bridge),
        xml(runtime) {}

  PlayerClipStage clipStage;
  ScriptRuntime runtime;
  DisplayScriptBridge bridge;
  ActionInterpreter interpreter;
  PlayerNatives natives;
  IntervalTable intervals;
  CollectorService collector;
  TimerService timers;
  PlayerFactsSource facts;
  ClipEventGlue glue;
  XmlClasses xml;
};

PlayerScripting::PlayerScripting(CorePlayer& player, const PlatformServices& platform)
    : parts_(std::make_unique<Parts>(player, platform)) {
  Parts& p = *parts_;
  p.runtime.SetHost(&p.bridge);
  p.runtime.natives = &p.natives;
  p.natives.intervals = &p.intervals;
  p.natives.facts = &p.facts;
  p.runtime.globalsInitializer = [](ScriptRuntime& rt, SecurityDomain*, ScriptObject& global) {
    std::vector<std::vector<uint8_t>> actions;
    ExtractBootstrapActions(BootstrapMovie(), actions);  // none when it cannot be read
    InitializeGlobals(rt, global, actions);
  };
  p.bridge.SetInterpreter(&p.interpreter);
  RegisterClipNatives(p.runtime, p.bridge);
  p.bridge.SetPlayerService(ServiceSlot::IntervalTimers, &p.timers);
  p.bridge.SetPlayerService(ServiceSlot::Collector, &p.collector);
  p.bridge.SetPlayerService(ServiceSlot::ClipDrag, &p.bridge.drag());

  p.glue.SetDrain([this] {
    Parts& parts = *parts_;
    for (QueueId id : {QueueId::Init, QueueId::Construct, QueueId::Frame}) {
      if (parts.interpreter.queue(id).entries.empty()) continue;
      parts.bridge.EnterScript();
      parts.interpreter.RunActions();
      parts.bridge.LeaveScript();
      return;
    }
  });
  p.bridge.InstallRunner([this](QueueId id,
                                const DisplayScriptBridge::QueuedWork& work) {
    Parts& parts = *parts_;
    // After an abort nothing runs again; an abort raised outside a run (a handler lookup
    // between frames) has not closed the queues, so the work is dropped here.
    if (parts.interpreter.aborted()) return;
    // Actions only reach the runner once the level-0 timeline has entered a frame.
    parts.interpreter.SetStarted(true);
    int frameMs = parts.bridge.Level0FrameIntervalMs();
    if (frameMs > 0) parts.intervals.SetFramePeriod(frameMs);
    parts.glue.FlushLevelVariables();
    ScriptClip* clip = work.clip;
    if (!parts.interpreter.QueueActions(id, work.code, work.size, clip, work.event, work.origin)) return;
    // A block queued while actions run (a goto running a frame at once) is drained by
    // the run already in progress, init blocks before the next action of the running one.
    if (parts.bridge.EnterScript() > 1) {
      parts.bridge.LeaveScript();
      return;
    }
    // Clips that left the tree since the last run lose their objects first.
    parts.bridge.SweepDeadClips();
    parts.interpreter.RunActions();
    if (parts.bridge.LeaveScript() == 0) parts.bridge.SweepDeadClips();
  });
}

PlayerScripting::~PlayerScripting() {
  parts_->glue.SetDrain({});
  parts_->bridge.InstallRunner({});
  parts_->bridge.SetPlayerService(ServiceSlot::IntervalTimers, nullptr);
  parts_->bridge.SetPlayerService(ServiceSlot::Collector, nullptr);
  parts_->bridge.SetPlayerService(ServiceSlot::ClipDrag, nullptr);
  parts_->interpreter.Reset();
  UnregisterClipNatives(parts_->runtime);
}

ScriptRuntime& PlayerScripting::runtime() { return parts_->runtime; }
ActionInterpreter& PlayerScripting::interpreter() { return parts_->interpreter; }
IntervalTable& PlayerScripting::intervals() { return parts_->intervals; }
DisplayScriptBridge& PlayerScripting::bridge() { return parts_->bridge; }
ClipEventGlue& PlayerScripting::events() { return parts_->glue; }
void PlayerScripting::SetScreen(int width, int height, int bitsPerPixel) {
  parts_->facts.SetScreen(width, height, bitsPerPixel);
}

}  // namespace vesper
