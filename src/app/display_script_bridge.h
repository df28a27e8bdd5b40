// The display tree as the script engine sees it: every timeline of the stage gets a
// ScriptClip face (made when a script first reaches it, dropped with its object detached
// once the timeline is gone), and the stage answers the interpreter's ActionStage and the
// runtime's ScriptHost questions. Queued action blocks of the display stage are handed to
// a runner as (clip, bytes, origin), so this file needs nothing from the interpreter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/player_service.h"
#include "script/action_stage.h"
#include "script/script_host.h"

namespace vesper {

class CorePlayer;
class ScriptRuntime;
class SecurityOrigin;
class TimelineReader;
struct DisplayNode;

class DisplayScriptBridge final : public ActionStage, public ScriptHost {
 public:
  // One entry of the display stage's queues as the interpreter takes it: an action block
  // (code, size) with `clip` as its timeline, a handler call (event >= 0, the index in
  // the clip event table), or a construction (construct set, no code). The bytes stay
  // valid for the call only.
  struct QueuedWork {
    ScriptClip* clip = nullptr;
    const uint8_t* code = nullptr;
    size_t size = 0;
    int event = -1;
    bool construct = false;
  };
  using BlockRunner = std::function<void(const QueuedWork& work)>;

  DisplayScriptBridge(CorePlayer& player, ScriptRuntime& runtime);
  ~DisplayScriptBridge() override;
  DisplayScriptBridge(const DisplayScriptBridge&) = delete;
  DisplayScriptBridge& operator=(const DisplayScriptBridge&) = delete;

  // Makes the display stage hand its queued action blocks to `run`; an empty runner
  // gives the stage back its dropping behaviour.
  void InstallRunner(BlockRunner run);
  // The face of a live timeline (none for a dead or missing one).
  ScriptClip* ClipFor(TimelineReader* timeline);
  // The live timeline behind a face this bridge made (none for others or dead ones).
  TimelineReader* TimelineOf(ScriptClip* clip) const { return LiveTimeline(clip); }
  // The script object of a live timeline's face when it has been made, without making it.
  ScriptObject* ExistingObject(const TimelineReader& timeline) const;
  // What ConstructClip does (the class of the clip's object, its onLoad).
  void SetConstructor(std::function<void(ScriptClip*)> construct) { construct_ = std::move(construct); }
  // Detaches the objects of clips whose timelines are gone and forgets the clips.
  void SweepDeadClips();
  size_t clip_count() const { return clips_.size(); }

  // The player questions the script side asks without seeing the player's headers.
  void SetPlayerService(ServiceSlot slot, PlayerService* service);
  int Level0FrameIntervalMs();
  // Brackets one action run (the stage asks whether actions are running); each returns
  // the depth after the change.
  int EnterScript();
  int LeaveScript();

  // ActionStage
  Tick Now() override;
  bool AskAbortSlowScript(std::string_view question) override;
  void GotoFrame(ScriptClip* clip, int frame, bool play) override;
  void SetPlaying(ScriptClip* clip, bool playing) override;
  int CurrentFrame(ScriptClip* clip) override;
  int FramesLoaded(ScriptClip* clip) override;
  std::optional<int> FindLabel(ScriptClip* clip, std::string_view label) override;
  void ConstructClip(ScriptClip* clip) override;

  // ScriptHost
  ScriptClip* LevelRoot(int level) override;
  int Level0Version() const override;

 private:
  class TimelineClip;
  TimelineReader* LiveTimeline(ScriptClip* clip) const;

  CorePlayer& player_;
  ScriptRuntime& rt_;
  // By timeline serial: serials are never reused, so a dead timeline's address coming
  // back for a new one cannot reach an old face.
  std::map<uint64_t, std::unique_ptr<TimelineClip>> clips_;
  std::function<void(ScriptClip*)> construct_;
};

}  // namespace vesper
