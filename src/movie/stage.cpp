/*
 * Keeps the display stage's bookkeeping. Level and library movies get their main timeline when
 * attached, timelines register under increasing serials, and script work travels through the init,
 * construct, frame and priority queues. Each entry keeps its target's serial from queueing time,
 * so an entry whose timeline was destroyed meanwhile is skipped when taken or dropped by
 * DropDeadEntries. While a movie's pendingSlot is set, its entries go to its own held queues,
 * which HoldActionsOf fills from the stage and ReleaseHeldActions empties back. The background
 * colour changes only for a higher priority.
 */
#include "movie/stage.h"

#include <algorithm>

#include "movie/loaded_movie.h"
#include "movie/timeline_reader.h"

namespace vesper {

int DisplayNode::CharacterVersion() const {
  // Without a character or an owning movie, the node counts as version 6.
  return character && character->owner ? character->owner->version() : 6;
}

// A null host falls back to defaultHost_, so host_ is never null.
Stage::Stage(StageHost* host) : host_(host ? host : &defaultHost_) { root_.stage = this; }

Stage::~Stage() {
  DestroyChildren(root_);
  queues_.clear();
  // Main timelines belong to their movies, which may outlive the stage: cut them loose.
  for (auto& [serial, t] : live_) t->stage_ = nullptr;
}

void Stage::set_host(StageHost* host) { host_ = host ? host : &defaultHost_; }

void Stage::SetFatalError() {
  fatalError_ = true;
  host_->OnFatalError();
}

// The timeline registry and the background colour survive; only a background priority below 2 is
// forgotten.
void Stage::Reset() {
  DestroyChildren(root_);
  queues_.clear();
  tracked_ = nullptr;
  trackedState_ = kButtonIdle;
  trackedParent_ = nullptr;
  trackedCharacter_ = nullptr;
  hasPointerState_ = false;
  focus = saved_focus = dragged = nullptr;
  deferredRemovals_ = false;
  ForgetWeakBackground();
}

// ---- Levels ----

TimelineReader& Stage::AttachLevel(LoadedMovie& movie, int level) {
  // Creates the timeline only once; a later call returns the existing one unchanged, even with
  // another level.
  if (!movie.main_timeline()) movie.set_main_timeline(TimelineReader::ForMovie(*this, movie, level, true));
  return *movie.main_timeline();
}

TimelineReader& Stage::AttachLibrary(LoadedMovie& movie) {
  movie.characters().library = true;
  if (!movie.main_timeline()) movie.set_main_timeline(TimelineReader::ForMovie(*this, movie, -1, false));
  return *movie.main_timeline();
}

void Stage::DetachLevel(LoadedMovie& movie) {
  TimelineReader* t = movie.main_timeline();
  if (!t) return;
  // The level's node goes before the movie lets go of its timeline.
  if (DisplayNode* node = t->node()) DestroyNode(node, true);
  movie.set_main_timeline(nullptr);
}

DisplayNode* Stage::CreateLevelNode(TimelineReader& timeline) {
  LoadedMovie& movie = timeline.root_movie();
  // The entry belongs to the node alone: kept out of the movie's dictionary, no tag of
  // any movie can name it.
  auto entry = std::make_shared<CharacterDef>();
  entry->owner = &movie;
  entry->id = kLevelRootId;
  entry->kind = CharacterKind::LevelRoot;
  entry->runtime = true;
  entry->rootMovie = &movie;
  PlaceInfo info;
  info.character = entry;
  // The level number serves as the node's depth under root_.
  info.depth = timeline.level();
  info.source = &timeline;
  info.version = movie.version();
  info.flags = kPlaceCharacter;
  return PlaceNode(root_, info);
}

// ---- Timelines ----

uint64_t Stage::RegisterTimeline(TimelineReader* t, bool linked) {
  // Serials only grow and are never handed out again, so an entry left over from a destroyed
  // timeline cannot match a newer one.
  uint64_t serial = nextSerial_++;
  live_[serial] = t;
  if (linked) linked_[serial] = t;
  return serial;
}

void Stage::UnregisterTimeline(TimelineReader* t, uint64_t serial) {
  // Queued entries of this timeline stay behind and are skipped by serial: purging them
  // here would cost a queue walk per destroyed timeline.
  live_.erase(serial);
  linked_.erase(serial);
}

std::vector<TimelineReader*> Stage::Timelines() const {
  std::vector<TimelineReader*> out;
  // linked_ is walked from its highest serial, so the most recently registered timeline comes
  // first.
  for (auto it = linked_.rbegin(); it != linked_.rend(); ++it) out.push_back(it->second);
  return out;
}

void Stage::StepTimelines() {
  // Stepping can destroy timelines (a removed sprite takes its own with it) and make new
  // ones; walk a snapshot and skip every serial that is gone by the time it comes up.
  std::vector<uint64_t> serials;
  serials.reserve(linked_.size());
  for (auto it = linked_.rbegin(); it != linked_.rend(); ++it) serials.push_back(it->first);
  for (uint64_t serial : serials) {
    auto it = linked_.find(serial);
    if (it == linked_.end()) continue;
    // Timelines created during this walk are not in the snapshot and wait for the next tick.
    it->second->AdvanceTick();
  }
}

// ---- Action queues ----

namespace {
std::deque<ActionEntry>& Pick(ActionQueues& q, QueueId id) {
  switch (id) {
    case QueueId::Init: return q.init;
    case QueueId::Construct: return q.construct;
    case QueueId::Frame: return q.frame;
    case QueueId::Priority: return q.priority;
    case QueueId::Private: break;  // the interpreter's own; the stage never fills it
  }
  // Private, or any other unhandled id, falls back to the frame queue.
  return q.frame;
}

template <typename Pred>
void MoveIf(std::deque<ActionEntry>& from, std::deque<ActionEntry>& to, Pred pred) {
  std::deque<ActionEntry> keep;
  for (auto& e : from) (pred(e) ? to : keep).push_back(e);
  from.swap(keep);
}
}  // namespace

void Stage::Queue(QueueId q, const ActionEntry& entry) {
  if (!entry.target) return;
  ActionEntry e = entry;
  // The serial is taken now, so a target destroyed later is recognised as dead.
  e.targetSerial = e.target->serial();
  LoadedMovie& movie = e.target->root_movie();
  // Movies below version 6 run only bytecode blocks; handler calls need version 6.
  if (e.kind == ActionEntryKind::Event && movie.version() < 6) return;
  MovieCharacters& mc = movie.characters();
  // While the movie's pendingSlot is set, the entry waits in the movie's held queues instead of
  // the stage's.
  ActionQueues& dest = mc.pendingSlot >= 0 ? mc.held : queues_;
  Pick(dest, q).push_back(e);
}

void Stage::QueueActions(QueueId q, TimelineReader& target, LoadedMovie& movie, MoviePos pos,
                         MoviePos length, int32_t event) {
  ActionEntry e;
  e.kind = ActionEntryKind::Actions;
  e.movie = &movie;
  e.pos = pos;
  e.length = length;
  e.target = &target;
  e.event = event;
  Queue(q, e);
}

void Stage::RaiseClipEvent(TimelineReader& t, uint32_t event, QueueId q, bool drag) {
  const ClipEventTable& table = t.clip_events();
  // Each clip-action record whose event bits match adds one entry, in record order.
  for (const ClipActionRecord& rec : table.records) {
    if (!(rec.events & event) || !table.movie) continue;
    ActionEntry e;
    e.movie = table.movie;
    e.pos = rec.actions;
    e.length = rec.length;
    e.target = &t;
    e.event = static_cast<int32_t>(event);
    e.drag = drag;
    Queue(q, e);
  }
  // The script handler entry follows the record entries; Queue drops it again below version 6.
  if (host_->ScriptHandles(t, event)) {
    ActionEntry e;
    e.kind = ActionEntryKind::Event;
    e.movie = &t.root_movie();
    e.target = &t;
    e.event = static_cast<int32_t>(event);
    e.drag = drag;
    Queue(q, e);
  }
}

void Stage::MovePriorityToFront() {
  if (queues_.priority.empty()) return;
  // Priority entries move ahead of all frame entries and keep their own order.
  queues_.frame.insert(queues_.frame.begin(), queues_.priority.begin(), queues_.priority.end());
  queues_.priority.clear();
}

void Stage::RunActionQueues(const std::function<void(const ActionEntry&)>& runner) {
  TakeActionQueues([&runner](QueueId, const ActionEntry& e) {
    // With an empty runner, entries are still taken and discarded.
    if (runner) runner(e);
  });
  CarryOutDeferredRemovals();
}

void Stage::TakeActionQueues(const std::function<void(QueueId, const ActionEntry&)>& take) {
  for (;;) {
    // The choice is made again after every entry, so init or construct entries queued by `take`
    // run before the remaining frame entries.
    QueueId id = !queues_.init.empty()        ? QueueId::Init
                 : !queues_.construct.empty() ? QueueId::Construct
                 : !queues_.frame.empty()     ? QueueId::Frame
                                              : QueueId::Priority;
    // The loop ends once init, construct and frame are empty; priority entries stay until
    // MovePriorityToFront.
    if (id == QueueId::Priority) break;
    std::deque<ActionEntry>& q = Pick(queues_, id);
    ActionEntry e = q.front();
    q.pop_front();
    // A dead entry is popped without being handed on.
    if (IsLive(e.targetSerial)) take(id, e);
  }
}

void Stage::DropDeadEntries() {
  auto drop = [this](std::deque<ActionEntry>& q) {
    q.erase(std::remove_if(q.begin(), q.end(),
                           [this](const ActionEntry& e) { return !IsLive(e.targetSerial); }),
            q.end());
  };
  // Only the stage's queues are cleaned; held queues keep their dead entries.
  for (auto* q : {&queues_.init, &queues_.construct, &queues_.frame, &queues_.priority}) drop(*q);
}

void Stage::DropFrameActionsOf(const TimelineReader* t) {
  const uint64_t serial = t->serial();
  auto dropped = [serial](const ActionEntry& e) {
    // Unload events of the timeline are kept; only its other frame and priority entries go.
    return e.targetSerial == serial && e.event != static_cast<int32_t>(kEventUnload);
  };
  for (auto* q : {&queues_.frame, &queues_.priority})
    q->erase(std::remove_if(q->begin(), q->end(), dropped), q->end());
}

void Stage::HoldActionsOf(LoadedMovie& movie) {
  ActionQueues& held = movie.characters().held;
  auto mine = [this, &movie](const ActionEntry& e) {
    // Dead entries stay in the stage queues, where they are skipped later.
    return IsLive(e.targetSerial) && &e.target->root_movie() == &movie;
  };
  MoveIf(queues_.init, held.init, mine);
  MoveIf(queues_.construct, held.construct, mine);
  MoveIf(queues_.frame, held.frame, mine);
  MoveIf(queues_.priority, held.priority, mine);
}

void Stage::ReleaseHeldActions(LoadedMovie& movie) {
  ActionQueues& held = movie.characters().held;
  auto all = [](const ActionEntry&) { return true; };
  // Released entries go after those already queued on the stage.
  MoveIf(held.init, queues_.init, all);
  MoveIf(held.construct, queues_.construct, all);
  MoveIf(held.frame, queues_.frame, all);
  MoveIf(held.priority, queues_.priority, all);
}

// ---- Background ----

bool Stage::SetBackground(RGBA color, int priority) {
  // An equal priority does not replace the colour; only a strictly higher one does.
  if (priority <= backgroundPriority_) return false;
  background_ = color;
  backgroundPriority_ = priority;
  return true;
}

void Stage::ForgetWeakBackground() {
  // Priorities below 2 drop to 0, so any later request with priority 1 or more wins; priority 2
  // and above is kept.
  if (backgroundPriority_ < 2) backgroundPriority_ = 0;
}

}  // namespace vesper
