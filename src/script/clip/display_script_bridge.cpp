/*
 * Connects the script runtime to the display tree. Each live timeline gets one TimelineClip face,
 * which ClipFor creates on demand and keeps in clips_ by serial. A face checks the stage's set of
 * live serials before touching its timeline, so a removed timeline reads as dead instead of
 * dangling; SweepDeadClips later frees such faces. Queued stage actions reach the interpreter
 * through InstallRunner and Deliver, which check targets, byte ranges and event bits and build
 * QueuedWork. The remaining methods turn interpreter requests into TimelineReader, Stage and
 * ClipStage calls.
 */
#include "script/clip/display_script_bridge.h"

#include <algorithm>
#include <bit>

#include "base/ascii.h"
#include "movie/display_node.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "script/clip/clip_properties.h"
#include "script/clip/clip_stage.h"
#include "script/script_runtime.h"
#include "script/security.h"

namespace vesper {

// One timeline's face. It keeps the timeline's serial and never touches the timeline
// once the stage no longer knows the serial.
class DisplayScriptBridge::TimelineClip final : public ScriptClip {
 public:
  // Version, origin and the main and level-root flags are fixed here. The origin comes from the
  // root movie's URL (a neutral one for wrapped media) and is retained for the face's lifetime.
  // The name is copied from the node and afterwards changes only through SetName.
  TimelineClip(DisplayScriptBridge& bridge, TimelineReader& timeline)
      : bridge_(bridge), stage_(&timeline.stage()), timeline_(&timeline), serial_(timeline.serial()),
        // A main timeline's reader may predate its movie's header; the movie knows.
        version_(timeline.is_main() ? timeline.root_movie().version() : timeline.version()),
        main_(timeline.is_main()), levelRoot_(timeline.is_main() && timeline.level() >= 0) {
    LoadedMovie& movie = timeline.root_movie();
    SecurityManager& security = bridge.rt_.security();
    origin_ = movie.wrapped_media() ? security.NeutralOriginFor(movie.url(), version_)
                                    : security.OriginFor(movie.url(), version_);
    if (origin_) origin_->Retain();
    if (DisplayNode* node = timeline.node()) name_ = node->hasName ? node->name : std::string();
  }
  ~TimelineClip() override {
    // The script object is detached before the origin is released.
    Detach();
    if (origin_) origin_->Release();
  }
  void Detach() {
    if (object_) bridge_.rt_.DetachClipObject(object_);
    object_ = nullptr;
  }

  // The pointer is handed out only while the stage still lists the serial; otherwise the caller
  // gets null and never follows a freed reader.
  TimelineReader* Live() const {
    return stage_->IsLive(serial_) ? timeline_ : nullptr;
  }
  bool Dead() const { return Live() == nullptr; }
  bool LeftTree() const override { return Dead(); }

  ClipKind Kind() const override {
    TimelineReader* t = Live();
    // A dead face reports Sprite.
    return t && t->node() && t->node()->kind() == CharacterKind::Button ? ClipKind::Button : ClipKind::Sprite;
  }
  ScriptObject* Object() override {
    // The object is created lazily and only while the timeline is live. Once made, it is returned
    // until Detach, even after the timeline dies.
    if (!object_ && Live()) object_ = bridge_.rt_.NewClipObject(this);
    return object_;
  }
  ScriptClip* Parent() override {
    TimelineReader* t = Live();
    // A level root has no parent. The upward walk skips nodes without a timeline, so it finds the
    // nearest clip ancestor.
    if (!t || levelRoot_ || !t->node()) return nullptr;
    for (DisplayNode* n = t->node()->parent; n; n = n->parent)
      if (n->timeline) return bridge_.ClipFor(n->timeline);
    return nullptr;
  }
  int LevelNumber() const override {
    TimelineReader* t = Live();
    if (!t) return 0;
    // Negative levels report as 0.
    if (levelRoot_) return std::max(t->level(), 0);
    const DisplayNode* n = t->node();
    while (n && n->parent && n->parent->parent) n = n->parent;  // the level root node
    return n && n->timeline && n->timeline->is_main() ? std::max(n->timeline->level(), 0) : 0;
  }
  std::string_view Name() const override { return name_; }
  ScriptClip* FindChild(std::string_view name) override {
    TimelineReader* t = Live();
    if (!t || !t->node()) return nullptr;
    for (DisplayNode* c = t->node()->firstChild; c; c = c->next) {
      if (c->removing || !c->hasName || !c->timeline) continue;
      if (AsciiEqualsIgnoreCase(c->name, name)) return bridge_.ClipFor(c->timeline);
    }
    return nullptr;
  }
  int MovieVersion() const override { return version_; }
  bool IsMovieRoot() const override { return main_; }
  SecurityOrigin* Origin() const override { return origin_; }
  // The clip property table (clip_properties.cpp).
  bool GetClipProperty(int index, ScriptValue& out) override {
    return GetClipPropertyOf(bridge_, this, index, out);
  }
  bool SetClipProperty(int index, const ScriptValue& value) override {
    return SetClipPropertyOf(bridge_, this, index, value);
  }
  void SetName(std::string_view name) { name_ = name; }
  ScriptObject* ExistingObject() const { return object_; }
  ClipScriptState& state() { return state_; }

 private:
  DisplayScriptBridge& bridge_;
  Stage* stage_;  // outlives every timeline; asked before the timeline is touched
  TimelineReader* timeline_;
  // Stage identity of the timeline: Live compares it before timeline_ is used.
  uint64_t serial_;
  int version_;
  bool main_;       // the root of a loaded movie: a level's, or one loaded into a clip
  bool levelRoot_;  // a level's root, which has no parent clip
  // Returned by Name() even after the timeline is gone.
  std::string name_;
  SecurityOrigin* origin_ = nullptr;
  // Set by Object() and cleared by Detach.
  ScriptObject* object_ = nullptr;
  ClipScriptState state_;
};

DisplayScriptBridge::DisplayScriptBridge(ClipStage& player, ScriptRuntime& runtime)
    : player_(player), rt_(runtime), drag_(player.stage()) {}

DisplayScriptBridge::~DisplayScriptBridge() {
  // The stage's runner is cleared first, so the stage stops calling into this bridge. The faces
  // are then destroyed, each one detaching its script object.
  InstallRunner({});
  clips_.clear();
}

void DisplayScriptBridge::InstallRunner(BlockRunner run) {
  run_ = std::move(run);
  // An empty runner is forwarded as empty, which the stage treats as dropping actions.
  if (!run_) {
    player_.SetActionRunner({});
    return;
  }
  // The stage drains its queues in priority order and runs each block at once, so the
  // queue matters only to blocks queued while a run is in progress (ForwardQueuedActions).
  player_.SetActionRunner([this](const ActionEntry& e) { Deliver(QueueId::Frame, e); });
}

void DisplayScriptBridge::ForwardQueuedActions() {
  // At script depth 0 nothing is taken from the stage's queues.
  if (!run_ || player_.script_depth() == 0) return;
  player_.stage().TakeActionQueues([this](QueueId id, const ActionEntry& e) {
    // Priority entries forwarded mid-run wait behind the running block like frame ones.
    Deliver(id == QueueId::Priority ? QueueId::Frame : id, e);
  });
}

void DisplayScriptBridge::Deliver(QueueId queue, const ActionEntry& e) {
  if (!run_ || !e.target) return;
  // A dead target is never touched: its serial is all that is asked about.
  if (!player_.stage().IsLive(e.targetSerial)) return;
  QueuedWork work;
  switch (e.kind) {
    case ActionEntryKind::Actions: {
      if (!e.movie) return;
      const MovieBuffer& buffer = e.movie->buffer();
      // The block must lie wholly inside the bytes present; for example, pos 100 with length 50
      // needs present of at least 150. Subtracting instead of adding keeps pos + length from
      // overflowing.
      if (e.pos < 0 || e.length <= 0 || e.pos > buffer.present || e.length > buffer.present - e.pos) return;
      work.code = buffer.data() + e.pos;
      work.size = static_cast<size_t>(e.length);
      break;
    }
    case ActionEntryKind::Event: {
      // The stage names events by their bit; the interpreter by their index.
      const uint32_t bit = static_cast<uint32_t>(e.event);
      // Exactly one bit must be set: bit 0x8 becomes event index 3, while zero or several bits are
      // dropped.
      if (bit == 0 || (bit & (bit - 1)) != 0) return;
      work.event = std::countr_zero(bit);
      break;
    }
    case ActionEntryKind::Construct:
      // Only the construct queue turns an entry without actions into a construction.
      queue = QueueId::Construct;
      break;
  }
  work.clip = ClipFor(e.target);
  if (!work.clip) return;
  // Actions from a movie other than the target's root movie run under that movie's origin; all
  // others run under the clip's own origin.
  work.origin = e.movie && &e.target->root_movie() != e.movie
                    ? rt_.security().OriginFor(e.movie->url(), e.movie->version())
                    : work.clip->Origin();
  run_(queue, work);
}

ScriptClip* DisplayScriptBridge::ClipFor(TimelineReader* timeline) {
  if (!timeline || !timeline->stage().IsLive(timeline->serial())) return nullptr;
  // operator[] inserts an empty slot on first use, so each serial gets exactly one face.
  auto& slot = clips_[timeline->serial()];
  if (!slot) slot = std::make_unique<TimelineClip>(*this, *timeline);
  return slot.get();
}

ScriptObject* DisplayScriptBridge::ExistingObject(const TimelineReader& timeline) const {
  auto it = clips_.find(timeline.serial());
  // Dead faces still report their object until they are swept.
  return it == clips_.end() ? nullptr : it->second->ExistingObject();
}

void DisplayScriptBridge::ConstructClip(ScriptClip* clip) {
  if (construct_ && clip) construct_(clip);
}

void DisplayScriptBridge::SweepDeadClips() {
  for (auto it = clips_.begin(); it != clips_.end();) {
    // Erasing a face destroys it, which detaches its script object.
    if (it->second->Dead()) it = clips_.erase(it);
    else ++it;
  }
}

TimelineReader* DisplayScriptBridge::LiveTimeline(ScriptClip* clip) const {
  // Only our own faces reach the stage; the engine hands back what we gave it.
  auto* face = dynamic_cast<TimelineClip*>(clip);
  return face ? face->Live() : nullptr;
}

DisplayNode* DisplayScriptBridge::NodeOf(ScriptClip* clip) const {
  TimelineReader* t = LiveTimeline(clip);
  return t ? t->node() : nullptr;
}

ClipScriptState* DisplayScriptBridge::StateOf(ScriptClip* clip) const {
  auto* face = dynamic_cast<TimelineClip*>(clip);
  return face && face->Live() ? &face->state() : nullptr;
}

ScriptClip* DisplayScriptBridge::ClipForNode(DisplayNode* node) {
  // Only the node that its timeline names as its own maps to a clip.
  return node && node->timeline && node->timeline->node() == node ? ClipFor(node->timeline) : nullptr;
}

void DisplayScriptBridge::RenameClip(ScriptClip* clip, std::string_view name) {
  auto* face = dynamic_cast<TimelineClip*>(clip);
  DisplayNode* node = NodeOf(clip);
  if (!face || !node) return;
  // Both the node's name and the face's cached name are updated.
  node->hasName = true;
  node->name = std::string(name);
  face->SetName(name);
  // References remember their clip's path for when the clip is gone; the renamed clip and
  // everything under it have new paths.
  for (auto& [serial, other] : clips_) {
    // Every live face that has a script object with a handle gets its path recomputed.
    ScriptObject* o = other->Dead() ? nullptr : other->ExistingObject();
    if (o && o->handle) o->handle->path = rt_.TargetPathOf(other.get());
  }
}

void DisplayScriptBridge::SetPlayerService(ServiceSlot slot, PlayerService* service) {
  player_.SetService(slot, service);
}

int DisplayScriptBridge::Level0FrameIntervalMs() { return player_.level0().frame_interval_ms(); }

int DisplayScriptBridge::EnterScript() {
  player_.set_script_depth(player_.script_depth() + 1);
  return player_.script_depth();
}

int DisplayScriptBridge::LeaveScript() {
  // Clamped so that an unmatched leave cannot drive the depth below 0.
  player_.set_script_depth(std::max(player_.script_depth() - 1, 0));
  return player_.script_depth();
}

Tick DisplayScriptBridge::Now() { return player_.Now(); }

bool DisplayScriptBridge::AskAbortSlowScript(std::string_view) {
  return player_.AskAbortSlowScript();
}

int DisplayScriptBridge::ScriptSliceMs() { return player_.ScriptSliceMs(); }

void DisplayScriptBridge::GotoFrame(ScriptClip* clip, int frame, bool play) {
  TimelineReader* t = LiveTimeline(clip);
  if (!t) return;
  t->GotoFrame(frame);
  // Actions queued by the frame change are forwarded only while a script is running.
  if (play) t->Play(false);
  ForwardQueuedActions();
}

void DisplayScriptBridge::SetPlaying(ScriptClip* clip, bool playing) {
  TimelineReader* t = LiveTimeline(clip);
  if (!t) return;
  if (playing) t->Play(true);
  else t->Stop();
}

int DisplayScriptBridge::CurrentFrame(ScriptClip* clip) {
  TimelineReader* t = LiveTimeline(clip);
  // A negative current frame reads as 0.
  return t ? std::max(t->current_frame(), 0) : 0;
}

int DisplayScriptBridge::FramesLoaded(ScriptClip* clip) {
  TimelineReader* t = LiveTimeline(clip);
  if (!t) return 0;
  if (!t->is_main()) return t->frame_count();
  const LoadedMovie& movie = t->root_movie();
  int last = movie.last_loaded_frame();
  // Other timelines report their full frame count. A main timeline reports the last loaded index
  // plus one (4 gives 5), or the movie's frame count once every frame is loaded.
  if (last == kAllFramesLoaded) return movie.frame_count();
  return last + 1;
}

std::optional<int> DisplayScriptBridge::FindLabel(ScriptClip* clip, std::string_view label) {
  TimelineReader* t = LiveTimeline(clip);
  if (!t) return std::nullopt;
  // A negative answer from the reader means no such label.
  int frame = t->FindLabel(label, 0);
  if (frame < 0) return std::nullopt;
  return frame;
}

std::vector<ActionBytes> DisplayScriptBridge::FrameActions(ScriptClip* clip, int frame) {
  std::vector<ActionBytes> out;
  TimelineReader* t = LiveTimeline(clip);
  if (!t) return out;
  const MovieBuffer& buffer = t->root_movie().buffer();
  for (const TimelineReader::ActionRange& a : t->FrameActionRanges(frame)) {
    // A range outside the bytes present is skipped on its own; the other blocks of the frame are
    // still returned.
    if (a.pos < 0 || a.length <= 0 || a.pos > buffer.present || a.length > buffer.present - a.pos) continue;
    out.push_back(ActionBytes{buffer.data() + a.pos, static_cast<size_t>(a.length)});
  }
  return out;
}

std::vector<std::string> DisplayScriptBridge::ChildNames(ScriptClip* clip) {
  std::vector<std::string> names;
  TimelineReader* t = LiveTimeline(clip);
  if (!t || !t->node()) return names;
  for (DisplayNode* c = t->node()->firstChild; c; c = c->next) {
    if (c->removing || !c->hasName) continue;
    // Only these kinds are listed; unlike FindChild, names of non-clip kinds such as EditText are
    // included.
    switch (c->kind()) {
      case CharacterKind::Sprite:
      case CharacterKind::Button:
      case CharacterKind::EditText:
      case CharacterKind::VideoStream:
      case CharacterKind::LoadedMovieRoot:
        names.push_back(c->name);
        break;
      default:
        break;
    }
  }
  return names;
}

ScriptClip* DisplayScriptBridge::LevelRoot(int level) {
  Stage& stage = player_.stage();
  // Unlike the level lookup in display_clip_loading.cpp, a level root that is being removed is
  // still returned here.
  for (DisplayNode* n = stage.root().firstChild; n; n = n->next)
    if (n->depth == level && n->timeline && n->timeline->is_main()) return ClipFor(n->timeline);
  return nullptr;
}

int DisplayScriptBridge::Level0Version() const { return player_.level0().version(); }

void DisplayScriptBridge::QueueUrlRequest(UrlRequest request) {
  // Without a handler the request is dropped.
  if (urlRequests_) urlRequests_(std::move(request));
}

}  // namespace vesper

namespace vesper {

// Forwards to ClipStage, whose default StopAllSounds does nothing.
void DisplayScriptBridge::StopSounds() { player_.StopAllSounds(); }

}  // namespace vesper
