// The stage: the root of the display tree (one child per level, at depth = level), the
// list of running timelines, the four action queues, the background colour and the
// pointer's button tracking. Everything runs on the window thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/action_queue_id.h"
#include "base/records.h"
#include "movie/action_queues.h"
#include "movie/display_node.h"
#include "movie/place_info.h"

namespace vesper {

class LoadedMovie;
class TimelineReader;
class ShapeHitTester;

// What the stage needs from the player around it. Every operation has a harmless default
// so the stage can run on its own in tests.
class StageHost {
 public:
  virtual ~StageHost() = default;
  // A tag header lay past the end of its movie, or a placement had no character.
  virtual void OnFatalError() {}
  // The node's area changed (dirty-region hook).
  virtual void InvalidateNode(const DisplayNode& node) {}
  // Whether the clip's script object handles `event` (script objects come with clip
  // scripting; until then nothing handles events beyond the clip-action records).
  virtual bool ScriptHandles(const TimelineReader& timeline, uint32_t event) { return false; }
  // An action is running right now (construction then happens at once for duplicates).
  virtual bool ActionsRunning() const { return false; }
  // While actions run, hands a construction entry straight to the running script's own
  // queues, where it preempts the frame's actions at the next action boundary. False
  // when no script can take it (the entry is then queued on the stage).
  virtual bool TakeEntryNow(const ActionEntry& entry) { return false; }
  // Run the action queues now and draw (CallFrame).
  virtual void RunActionsNow() {}
  // A button transition's sound slot names a sound entry; `info` is its SoundInfo record
  // in the button's movie.
  virtual void StartButtonSound(const CharacterDef& button, const std::shared_ptr<CharacterDef>& sound,
                                MoviePos info, MoviePos infoEnd) {}
  // A StartSound tag in `timeline`'s frame: `body` is the tag body (sound id, SoundInfo).
  virtual void StartTagSound(TimelineReader& timeline, MoviePos body, MoviePos bodyEnd) {}
  // Calls broadcastMessage(event) on the listener object `className` ("Mouse", ...) of
  // every security domain, at once.
  virtual void BroadcastListeners(std::string_view className, std::string_view event) {}
};

// Library movies that supply imported characters.
class LibraryProvider {
 public:
  virtual ~LibraryProvider() = default;
  // The slot of the library movie for `url` (as the importer wrote it), starting its load
  // when there is none yet; -1 when the load is refused.
  virtual int RequestLibrary(LoadedMovie& importer, const std::string& url) = 0;
  virtual LoadedMovie* LibraryAt(int slot) = 0;
};

class Stage {
 public:
  // Sprites that place themselves stop here instead of nesting without end.
  static constexpr int kMaxNesting = 64;
  // The default cap on live nodes; placements past it are dropped like a failed allocation.
  static constexpr int kMaxNodes = 1 << 17;

  explicit Stage(StageHost* host = nullptr);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  StageHost& host() { return *host_; }
  void set_host(StageHost* host);
  void set_library_provider(LibraryProvider* p) { libraries_ = p; }
  LibraryProvider* library_provider() const { return libraries_; }
  void set_hit_tester(ShapeHitTester* t) { hitTester_ = t; }

  DisplayNode& root() { return root_; }
  const DisplayNode& root() const { return root_; }
  int node_count() const { return nodeCount_; }
  void set_node_limit(int limit) { nodeLimit_ = limit; }
  int node_limit() const { return nodeLimit_; }

  // ---- Levels and library movies ----
  // Makes the movie's main timeline and links it into the timeline list; the level's root
  // node appears at the first seek.
  TimelineReader& AttachLevel(LoadedMovie& movie, int level);
  // Removes the level's node silently and destroys its main timeline.
  void DetachLevel(LoadedMovie& movie);
  // Makes a library movie's main timeline (never stepped by ticks, never shown).
  TimelineReader& AttachLibrary(LoadedMovie& movie);
  // Gives a level timeline its root node at depth = level (entry 0xFFFE, kind 0x62).
  DisplayNode* CreateLevelNode(TimelineReader& timeline);

  // ---- Display list ----
  DisplayNode* PlaceNode(DisplayNode& parent, PlaceInfo& info);
  void MoveNode(DisplayNode& parent, const PlaceInfo& info);
  bool RemoveNode(DisplayNode& parent, int32_t depth);
  bool SwapDepths(DisplayNode& parent, int32_t depthA, DisplayNode& otherParent, int32_t depthB);
  DisplayNode* DuplicateClip(DisplayNode& clip, const std::string& name, int32_t depth);
  // Returns false (and does nothing) when the node is already being rebuilt.
  bool BeginRebuild(DisplayNode& node);
  void EndRebuild(DisplayNode& node);
  bool rebuild_in_progress() const { return rebuilds_ > 0; }
  static DisplayNode* ChildAt(DisplayNode& parent, int32_t depth);
  // After each action run: removes every clip left waiting for its unload handler.
  void CarryOutDeferredRemovals();
  bool has_deferred_removals() const { return deferredRemovals_; }
  void Construct(DisplayNode& node);

  // ---- Timelines ----
  // Steps every timeline in the list once (newest first). Timelines destroyed by another
  // timeline's step are skipped; timelines made during the pass wait for the next tick.
  void StepTimelines();
  // The timelines, newest first.
  std::vector<TimelineReader*> Timelines() const;
  uint64_t RegisterTimeline(TimelineReader* t, bool linked);
  void UnregisterTimeline(TimelineReader* t, uint64_t serial);
  bool IsLive(uint64_t serial) const { return live_.count(serial) != 0; }
  // The timeline with that serial while it exists; null once it is gone.
  TimelineReader* LiveTimeline(uint64_t serial) const {
    auto it = live_.find(serial);
    return it == live_.end() ? nullptr : it->second;
  }

  // ---- Action queues ----
  ActionQueues& queues() { return queues_; }
  // Queues with the filling rules: event entries for movies below version 6 are dropped;
  // actions of a movie waiting for an import go to its holding queues.
  void Queue(QueueId q, const ActionEntry& e);
  void QueueActions(QueueId q, TimelineReader& target, LoadedMovie& movie, MoviePos pos,
                    MoviePos length, int32_t event = -1);
  // Queues the clip-action records for `event` and, when its script object handles the
  // event, the handler call.
  void RaiseClipEvent(TimelineReader& t, uint32_t event, QueueId q, bool drag = false);
  // Raises `event` on every clip that takes it, in display order: sprites and level
  // roots take every event; version-6 buttons only key, press, release, roll and drag
  // events.
  void RaiseOnEveryClip(uint32_t event);
  void MovePriorityToFront();
  // Hands every queued entry to `runner` (or drops it when there is no interpreter yet),
  // in the order init, construct, frame; then carries out deferred removals.
  void RunActionQueues(const std::function<void(const ActionEntry&)>& runner);
  // Hands every queued entry of a live timeline to `take` with the queue it waited in,
  // in the same order, and nothing else: a running script uses it to pick up what its
  // own actions queued (deferred removals wait for the end of the run).
  void TakeActionQueues(const std::function<void(QueueId, const ActionEntry&)>& take);
  // Removes the entries whose target timeline is gone (RunActionQueues skips them anyway).
  void DropDeadEntries();
  void HoldActionsOf(LoadedMovie& movie);
  void ReleaseHeldActions(LoadedMovie& movie);

  // ---- Background ----
  // Taken only when `priority` is above the current colour's priority.
  bool SetBackground(RGBA color, int priority);
  RGBA background() const { return background_; }
  int background_priority() const { return backgroundPriority_; }
  // Opening a new movie forgets a colour of priority below 2.
  void ForgetWeakBackground();

  // ---- Buttons and pointer ----
  void SetButtonState(DisplayNode& node, uint8_t state);
  void DoTransition(DisplayNode& node, int index);
  bool TrackButtons(DisplayNode* hit, bool pressed);
  bool TrackAsMenu(const DisplayNode& node) const;
  static bool IsPointerTarget(const DisplayNode& node);
  DisplayNode* tracked_button() const { return tracked_; }
  uint8_t tracked_state() const { return tracked_ ? trackedState_ : kButtonIdle; }

  // Pointer input in stage coordinates (twips). Each returns whether a button transition
  // happened; the caller then runs the action queues and draws.
  bool PointerMove(Twips x, Twips y, bool insideArea);
  bool PointerPress(Twips x, Twips y);
  bool PointerRelease(Twips x, Twips y);
  bool PointerLeave();
  void PointerCaptureLost();
  // Re-evaluates the buttons under the recorded point (after every frame).
  bool PointerUpdate(Twips x, Twips y, bool pressed);
  bool RepeatPointerUpdate();
  bool has_pointer_state() const { return hasPointerState_; }
  // The last pointer position the stage saw, in stage twips.
  Twips pointer_x() const { return pointerX_; }
  Twips pointer_y() const { return pointerY_; }

  // The top-most pointer target (button, pointer-target clip) at the stage point.
  DisplayNode* HitTest(Twips x, Twips y);
  // Whether any shape in the subtree contains the stage point.
  bool ContentContains(DisplayNode& node, Twips x, Twips y, bool maskMode = false);

  // ---- References the player keeps to nodes ----
  DisplayNode* focus = nullptr;        // keyboard focus
  DisplayNode* saved_focus = nullptr;  // focus kept while the window is inactive
  DisplayNode* dragged = nullptr;      // clip being dragged
  void SetScriptMask(DisplayNode& node, DisplayNode* mask);
  void SetHitArea(DisplayNode& node, DisplayNode* area);
  bool shows_device_font_text = false;  // an edit text without embedded outlines was defined

  // ---- Player-wide flags ----
  bool fatal_error() const { return fatalError_; }
  void SetFatalError();
  void ClearFatalError() { fatalError_ = false; }
  int instance_counter() const { return instanceCounter_; }
  // Removes every level node, clears queues and tracking, forgets a weak background.
  void Reset();

 private:
  friend class TimelineReader;
  DisplayNode* NewNode();
  void DestroyNode(DisplayNode* node, bool silent);
  void DestroyChildren(DisplayNode& node);
  void RemoveNodeObject(DisplayNode* node, bool silent);
  void ForgetNode(DisplayNode* node);
  void Unlink(DisplayNode* node);
  static void InsertSorted(DisplayNode& parent, DisplayNode* node);
  void Invalidate(DisplayNode& node);
  int NestingOf(const DisplayNode& parent) const;
  void StartTimelineFor(DisplayNode& node, PlaceInfo& info);
  void ConstructSubtree(DisplayNode& node);
  bool HasUnloadHandler(TimelineReader& t);
  void DropFrameActionsOf(const TimelineReader* t);
  void HitVisit(DisplayNode& node, Twips x, Twips y, bool maskMode, DisplayNode*& result);
  bool ContentVisit(DisplayNode& node, Twips x, Twips y, bool maskMode);
  bool InsideScriptMask(DisplayNode& node, Twips x, Twips y);
  bool PointInsideMaskForHit(DisplayNode& mask, Twips x, Twips y);

  StageHost defaultHost_;
  StageHost* host_;
  LibraryProvider* libraries_ = nullptr;
  ShapeHitTester* hitTester_ = nullptr;
  DisplayNode root_;
  int nodeCount_ = 0;
  int nodeLimit_ = kMaxNodes;
  int instanceCounter_ = 0;
  int rebuilds_ = 0;
  bool deferredRemovals_ = false;
  bool fatalError_ = false;

  // Timelines by registration serial: ascending serial is creation order, so the list
  // "newest first" is this map walked backwards. `linked_` holds the ones ticks step.
  std::map<uint64_t, TimelineReader*> live_;
  std::map<uint64_t, TimelineReader*> linked_;
  uint64_t nextSerial_ = 1;

  ActionQueues queues_;
  RGBA background_{255, 255, 255, 255};
  int backgroundPriority_ = 0;

  // Button tracking: the node, its state, and what identifies it across a rebuild.
  DisplayNode* tracked_ = nullptr;
  uint8_t trackedState_ = kButtonIdle;
  DisplayNode* trackedParent_ = nullptr;
  const CharacterDef* trackedCharacter_ = nullptr;
  int32_t trackedDepth_ = 0;
  uint16_t trackedRatio_ = 0;

  bool hasPointerState_ = false;
  Twips pointerX_ = 0, pointerY_ = 0;
  bool pointerPressed_ = false;
  // Script masks being evaluated; a mask met again inside itself counts as a miss.
  std::vector<const DisplayNode*> masksInUse_;
  // Nodes whose script mask or hit area names another node; cleared when that one goes.
  std::vector<DisplayNode*> nodesWithRefs_;
  // The stage point of the hit test in progress.
  Twips hitX_ = 0, hitY_ = 0;
};

}  // namespace vesper
