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

#include "base/action_queue_id.h"
#include "base/player_service.h"
#include "script/action_stage.h"
#include "script/clip/clip_drag.h"
#include "script/clip/clip_script_state.h"
#include "script/script_host.h"

namespace vesper {

class ActionInterpreter;
class ClipStage;
class ScriptRuntime;
class SecurityOrigin;
class TimelineReader;
struct ActionEntry;
struct DisplayNode;

class DisplayScriptBridge final : public ActionStage, public ScriptHost {
 public:
  // One entry of the display stage's queues as the interpreter takes it: an action block
  // (code, size) with `clip` as its timeline, a handler call (event >= 0, the index in
  // the clip event table), or a construction (no code). The bytes live as long as the
  // clip's movie.
  struct QueuedWork {
    ScriptClip* clip = nullptr;
    const uint8_t* code = nullptr;
    size_t size = 0;
    int event = -1;
    // The origin the work runs under: clip actions kept by a clip that a loaded movie
    // replaced are the placing movie's, not the loaded one's.
    SecurityOrigin* origin = nullptr;
  };
  // Runs one queued entry, or queues it when a run is in progress.
  using BlockRunner = std::function<void(QueueId queue, const QueuedWork& work)>;

  DisplayScriptBridge(ClipStage& player, ScriptRuntime& runtime);
  ~DisplayScriptBridge() override;
  DisplayScriptBridge(const DisplayScriptBridge&) = delete;
  DisplayScriptBridge& operator=(const DisplayScriptBridge&) = delete;

  // Makes the display stage hand its queued action blocks to `run`; an empty runner
  // gives the stage back its dropping behaviour.
  void InstallRunner(BlockRunner run);
  // While a script runs: hands what the stage queued since (a goto's init and frame
  // actions) to the runner with its queue, so init actions preempt the running block.
  void ForwardQueuedActions();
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
  // The live timeline, node and script-side state behind one of our faces (none for a
  // dead clip or a face made elsewhere).
  TimelineReader* LiveTimeline(ScriptClip* clip) const;
  DisplayNode* NodeOf(ScriptClip* clip) const;
  ClipScriptState* StateOf(ScriptClip* clip) const;
  // The face of a node that has a timeline.
  ScriptClip* ClipForNode(DisplayNode* node);
  // Gives the clip a new instance name; references that kept its path follow it.
  void RenameClip(ScriptClip* clip, std::string_view name);
  // The interpreter (slash paths, target resolution), once it exists.
  void SetInterpreter(ActionInterpreter* interpreter) { interpreter_ = interpreter; }
  // Through the interpreter (display_script_bridge_paths.cpp): the clip's slash path
  // ("/a/b", "_level1/a"), a target path resolved from a clip, and a frame reference
  // ("label", "3", "/a:3") resolved from a clip.
  std::string SlashPathOf(ScriptClip* clip);
  ScriptClip* ResolveClipPath(ScriptClip* from, std::string_view path);
  struct FrameTarget {
    ScriptClip* clip = nullptr;
    int frame = 0;  // 0-based
  };
  std::optional<FrameTarget> ResolveFrameOf(ScriptClip* from, std::string_view frame);
  ClipStage& player() { return player_; }
  ScriptRuntime& runtime() { return rt_; }
  ClipDrag& drag() { return drag_; }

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
  int ScriptSliceMs() override;
  void GotoFrame(ScriptClip* clip, int frame, bool play) override;
  void SetPlaying(ScriptClip* clip, bool playing) override;
  int CurrentFrame(ScriptClip* clip) override;
  int FramesLoaded(ScriptClip* clip) override;
  std::optional<int> FindLabel(ScriptClip* clip, std::string_view label) override;
  void ConstructClip(ScriptClip* clip) override;
  std::vector<ActionBytes> FrameActions(ScriptClip* clip, int frame) override;
  std::vector<std::string> ChildNames(ScriptClip* clip) override;
  bool ClipAlive(ScriptClip* clip) override { return LiveTimeline(clip) != nullptr; }
  int ClipDepth(ScriptClip* clip) override;
  bool CloneSprite(ScriptClip* source, std::string_view name, int depth) override;
  void RemoveSprite(ScriptClip* clip) override;
  void StartDrag(ScriptClip* clip, bool lockCenter, std::optional<DragRect> rect) override;
  void EndDrag() override;

  // Where the URL requests of GetURL and GetURL2 go (none: they are dropped).
  void set_url_request_sink(std::function<void(UrlRequest)> sink) { urlRequests_ = std::move(sink); }
  void QueueUrlRequest(UrlRequest request) override;
  void StopSounds() override;

  // ScriptHost
  ScriptClip* LevelRoot(int level) override;
  int Level0Version() const override;

 private:
  class TimelineClip;
  // Hands a stage entry to the runner: live plain action blocks whose bytes lie inside
  // their movie.
  void Deliver(QueueId queue, const ActionEntry& e);

  ClipStage& player_;
  ScriptRuntime& rt_;
  ActionInterpreter* interpreter_ = nullptr;
  ClipDrag drag_;
  // By timeline serial: serials are never reused, so a dead timeline's address coming
  // back for a new one cannot reach an old face.
  std::map<uint64_t, std::unique_ptr<TimelineClip>> clips_;
  std::function<void(ScriptClip*)> construct_;
  BlockRunner run_;
  std::function<void(UrlRequest)> urlRequests_;
};

}  // namespace vesper
