// Placing, moving and removing display nodes.
#include <algorithm>
#include <string>

#include "movie/clip_actions.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {
// MoveNode allows a character swap only when both kinds match or neither is a sprite or button.
bool IsSpriteOrButton(CharacterKind k) {
  return k == CharacterKind::Sprite || k == CharacterKind::Button;
}
}  // namespace

// Stops at the first child deeper than the target since the list is sorted; with two nodes at one
// depth it returns the one linked in last, which sits first.
DisplayNode* Stage::ChildAt(DisplayNode& parent, int32_t depth) {
  for (DisplayNode* c = parent.firstChild; c && c->depth <= depth; c = c->next) {
    if (c->depth == depth) return c;
  }
  return nullptr;
}

// Every node made here counts against nodeLimit_ until DestroyNode takes it off.
DisplayNode* Stage::NewNode() {
  auto* node = new DisplayNode;
  node->stage = this;
  ++nodeCount_;
  return node;
}

void Stage::Invalidate(DisplayNode& node) { host_->InvalidateNode(node); }

// Counts links from parent up to the root, the root excluded: a child of the root gives 1, the
// root itself 0.
int Stage::NestingOf(const DisplayNode& parent) const {
  int n = 0;
  for (const DisplayNode* p = &parent; p && p != &root_; p = p->parent) ++n;
  return n;
}

// The node goes ahead of the first sibling at its depth or deeper, e.g. into depths 1, 3, 5 a new
// node at 3 lands between 1 and the old 3.
void Stage::InsertSorted(DisplayNode& parent, DisplayNode* node) {
  DisplayNode** link = &parent.firstChild;
  while (*link && (*link)->depth < node->depth) link = &(*link)->next;
  node->next = *link;
  *link = node;
  node->parent = &parent;
}

// Keeps node->parent, which InsertSorted sets again when the node is relinked; a node without a
// parent is left alone.
void Stage::Unlink(DisplayNode* node) {
  if (!node->parent) return;
  for (DisplayNode** link = &node->parent->firstChild; *link; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      break;
    }
  }
  node->next = nullptr;
}

// Every refusal comes before anything is allocated or linked, so a failed placement leaves the
// tree as it was.
DisplayNode* Stage::PlaceNode(DisplayNode& parent, PlaceInfo& info) {
  DisplayNode** link = &parent.firstChild;
  while (*link && (*link)->depth < info.depth) link = &(*link)->next;
  // A version-6 occupant refuses the depth; a version-5 one stays behind the new node.
  if (*link && (*link)->depth == info.depth && (*link)->CharacterVersion() >= 6) return nullptr;
  if (!info.character) {
    SetFatalError();
    return nullptr;
  }
  // A movie's main timeline is shown by one root node at most: a second one would be
  // left pointing at the timeline when the first takes it down.
  const CharacterKind placedKind = info.character->kind;
  // Root kinds must come from a runtime entry and their timeline must not have a node yet;
  // set_node below is what makes the second test fail for a later root.
  if ((placedKind == CharacterKind::LevelRoot || placedKind == CharacterKind::LoadedMovieRoot) &&
      (!info.character->runtime || (info.source && info.source->node()))) {
    return nullptr;
  }
  // Hitting the node limit or the nesting limit returns null without marking a fatal error.
  if (nodeCount_ >= nodeLimit_ || NestingOf(parent) >= kMaxNesting) return nullptr;

  DisplayNode* node = NewNode();
  node->next = *link;
  *link = node;
  node->parent = &parent;
  node->character = info.character;
  node->matrix = info.matrix;
  node->colorXform = info.colorXform;
  node->depth = info.depth;
  node->ratio = info.ratio;
  node->scriptDetached = info.scriptDetached;
  node->clipDepth = (info.flags & kPlaceClipDepth) ? info.clipDepth : 0;

  const CharacterKind kind = info.character->kind;
  if (info.hasName) {
    node->hasName = true;
    node->name = info.name;
  } else if (kind == CharacterKind::Sprite || kind == CharacterKind::LoadedMovieRoot ||
             kind == CharacterKind::Button ||
             (kind == CharacterKind::EditText && node->CharacterVersion() >= 6)) {
    node->hasName = true;
    // The counter rises only for generated names; given names leave it alone.
    node->name = "instance" + std::to_string(++instanceCounter_);
  }
  Invalidate(*node);

  switch (kind) {
    case CharacterKind::Button: {
      node->buttonState = 0;  // nothing shown yet
      uint8_t state = kButtonIdle;
      if (!tracked_ && trackedCharacter_ == info.character.get() && trackedParent_ == &parent &&
          trackedDepth_ == info.depth && trackedRatio_ == info.ratio &&
          trackedState_ != kButtonIdle) {
        // The button the pointer was tracking comes back (a rebuild re-created it).
        tracked_ = node;
        // The records shown are those of the down state; the tracked state itself is written back
        // just below, so a button pressed with the pointer outside keeps that state.
        state = trackedState_ == kButtonOutDown ? kButtonDown : trackedState_;
      }
      SetButtonState(*node, state);
      if (tracked_ == node) node->buttonState = trackedState_;
      // Version-6 buttons are script objects: a frameless timeline gives them a face.
      if (node->CharacterVersion() >= 6) {
        node->ownedTimeline = TimelineReader::ForFrameless(*this, *node->character, *node);
        node->timeline = node->ownedTimeline.get();
      }
      break;
    }
    case CharacterKind::Sprite:
      StartTimelineFor(*node, info);
      break;
    case CharacterKind::LevelRoot:
    case CharacterKind::LoadedMovieRoot:
      // The movie's main timeline, made by whoever attached the movie.
      if (info.source) {
        // Root kinds share the movie's timeline; set_node links it back to this node so a second
        // root for it is refused above.
        node->timeline = info.source;
        info.source->set_node(node);
      }
      break;
    default:
      break;
  }

  // During a rebuild the node is placed without being constructed here.
  if (!rebuild_in_progress()) Construct(*node);

  if (kind == CharacterKind::Sprite && node->timeline) {
    TimelineReader* t = node->timeline;
    // A clip Construct already stepped into its first frame is not seeked again; the flag is used
    // once.
    if (t->skip_next_advance()) {
      t->set_skip_next_advance(false);
    } else {
      t->Seek(0, false);
    }
  }
  return node;
}

void Stage::StartTimelineFor(DisplayNode& node, PlaceInfo& info) {
  node.ownedTimeline = TimelineReader::ForSprite(*this, *node.character, node);
  TimelineReader& t = *node.ownedTimeline;
  node.timeline = &t;
  // Names and exports of version-6 content resolve in the nearest ancestor movie that is
  // not a library.
  for (DisplayNode* p = node.parent; p; p = p->parent) {
    // Library movies are passed over; with no other ancestor movie, no parent movie is set.
    if (p->timeline && !p->timeline->root_movie().characters().library) {
      t.set_parent_movie(&p->timeline->root_movie());
      break;
    }
  }
  // Clip actions are read only when the placement carries a record range and a source timeline;
  // the table keeps that range so DuplicateClip can read it again.
  if (info.clipActions >= 0 && info.source) {
    LoadedMovie& placing = info.source->root_movie();
    ClipEventTable table =
        ReadClipActions(placing.buffer(), info.clipActions, info.clipActionsEnd, info.version);
    table.movie = &placing;
    table.source = info.clipActions;
    table.sourceEnd = info.clipActionsEnd;
    table.version = info.version;
    t.clip_events() = std::move(table);
    RaiseClipEvent(t, kEventInitialize, QueueId::Init);
    // A version-6 sprite with an empty body gets Initialize but no Load.
    if (node.character->sprite.bodyLength > 0 || node.CharacterVersion() < 6)
      RaiseClipEvent(t, kEventLoad, QueueId::Frame);
  }
}

void Stage::Construct(DisplayNode& node) {
  // Only version-6 content is constructed, and the flag makes it happen once per node, even when a
  // case below returns without queueing.
  if (node.constructed || node.CharacterVersion() < 6) return;
  node.constructed = true;
  switch (node.kind()) {
    case CharacterKind::Sprite:
    case CharacterKind::LoadedMovieRoot:
    case CharacterKind::LevelRoot: {
      if (!node.timeline) return;
      // DuplicateClip places with ratio 0xFFFF; such a clip made during a script run is stepped
      // into frame 0 now, and PlaceNode then skips its own seek.
      if (host_->ActionsRunning() && node.ratio == 0xFFFF) {
        // A clip duplicated by a running script is usable by that script at once.
        node.timeline->Seek(0, false);
        node.timeline->set_skip_next_advance(true);
      }
      ActionEntry e;
      e.kind = ActionEntryKind::Construct;
      e.movie = &node.timeline->root_movie();
      e.target = node.timeline;
      e.targetSerial = node.timeline->serial();
      // A clip made by a running script is constructed before its next action.
      if (host_->ActionsRunning() && host_->TakeEntryNow(e)) return;
      Queue(QueueId::Construct, e);
      return;
    }
    case CharacterKind::Button: {
      // The construction step gives a named button its Button object.
      if (!node.timeline || !node.hasName) return;
      ActionEntry e;
      e.kind = ActionEntryKind::Construct;
      e.movie = &node.timeline->root_movie();
      e.target = node.timeline;
      Queue(QueueId::Construct, e);
      return;
    }
    default:
      // Edit texts and videos have no script object here yet; being marked is all there is.
      return;
  }
}

// Pre-order: a node is constructed before its children, each sibling list in depth order.
void Stage::ConstructSubtree(DisplayNode& node) {
  Construct(node);
  for (DisplayNode* c = node.firstChild; c; c = c->next) ConstructSubtree(*c);
}

void Stage::MoveNode(DisplayNode& parent, const PlaceInfo& info) {
  DisplayNode* node = ChildAt(parent, info.depth);
  // A missing node or one detached by a script ignores the move entirely.
  if (!node || node->scriptDetached) return;
  // Invalidated before and after the change so both the old and the new area are redrawn.
  Invalidate(*node);
  if ((info.flags & kPlaceCharacter) && info.character &&
      info.character.get() != node->character.get()) {
    CharacterKind from = node->kind(), to = info.character->kind;
    // E.g. shape to static text swaps; sprite to shape keeps the old character but still takes the
    // matrix, colour and ratio below.
    if (from == to || (!IsSpriteOrButton(from) && !IsSpriteOrButton(to))) {
      if (from == CharacterKind::Button) {
        // Show the new button's records in the same state.
        uint8_t state = node->buttonState;
        // The old button's children go silently before the state is shown again with the new
        // records.
        DestroyChildren(*node);
        node->buttonState = 0;
        node->buttonShownFlags = 0;
        node->character = info.character;
        SetButtonState(*node, state);
      } else {
        // A sprite keeps its running timeline; other kinds just show the new character.
        node->character = info.character;
      }
    }
  }
  if (info.flags & kPlaceMatrix) {
    node->matrix = info.matrix;
    ++node->matrixVersion;
  }
  if (info.flags & kPlaceColorXform) node->colorXform = info.colorXform;
  if (info.flags & kPlaceRatio) node->ratio = info.ratio;
  Invalidate(*node);
}

bool Stage::RemoveNode(DisplayNode& parent, int32_t depth) {
  DisplayNode* node = ChildAt(parent, depth);
  while (node && node->removing && node->next && node->next->depth == depth) node = node->next;
  if (!node || node->removing) return false;
  RemoveNodeObject(node, false);
  return true;
}

bool Stage::HasUnloadHandler(TimelineReader& t) {
  return (t.clip_events().HandledEvents() & kEventUnload) || host_->ScriptHandles(t, kEventUnload);
}

void Stage::RemoveNodeObject(DisplayNode* node, bool silent) {
  // Silent removals and nodes whose timeline was already unloaded skip the unload event and go at
  // once.
  if (!silent && node->IsSpriteLike() && node->timeline && !node->timeline->unloaded()) {
    TimelineReader& t = *node->timeline;
    RaiseClipEvent(t, kEventUnload, QueueId::Frame);
    bool handler = HasUnloadHandler(t);
    t.set_unloaded(true);
    DropFrameActionsOf(&t);
    if (handler && node->parent) {
      // Wait at -(depth + 1) for the handler; removed after the action run.
      DisplayNode* parent = node->parent;
      Unlink(node);
      // E.g. depth 5 becomes -6, below every placed depth, so a new node can take depth 5 while
      // this one waits.
      node->depth = -(node->depth + 1);
      InsertSorted(*parent, node);
      deferredRemovals_ = true;
      return;
    }
  }
  DestroyNode(node, silent);
}

void Stage::DestroyChildren(DisplayNode& node) {
  while (DisplayNode* c = node.firstChild) DestroyNode(c, true);
  while (DisplayNode* c = node.rebuildOld) {
    node.rebuildOld = c->next;
    c->next = nullptr;
    c->parent = nullptr;  // not in any list
    DestroyNode(c, true);
  }
}

void Stage::DestroyNode(DisplayNode* node, bool silent) {
  // Marked first so RemoveNode and the deferred sweep pass over it while it is taken apart.
  node->removing = true;
  if (node->drawn) Invalidate(*node);
  DestroyChildren(*node);
  ForgetNode(node);
  // An owned timeline dies with the node; a shared one is only unhooked when it still points at
  // this node.
  if (node->ownedTimeline) {
    node->ownedTimeline.reset();
  } else if (node->timeline && node->timeline->node() == node) {
    node->timeline->set_node(nullptr);
  }
  node->timeline = nullptr;
  // A movie loaded into this clip stops stepping now, even while its loader still holds it.
  if (node->loadedMovie) node->loadedMovie->set_main_timeline(nullptr);
  Unlink(node);
  delete node;
  --nodeCount_;
}

void Stage::ForgetNode(DisplayNode* node) {
  if (tracked_ == node) tracked_ = nullptr;  // its identity stays for a rebuild to find
  if (focus == node) focus = nullptr;
  if (saved_focus == node) saved_focus = nullptr;
  if (dragged == node) dragged = nullptr;
  // With no recorded references and no mask, hit area or mask users on the node, the scan is
  // skipped.
  if (node->scriptMask || node->hitArea || node->scriptMaskUsers > 0 || !nodesWithRefs_.empty()) {
    if (node->scriptMask) --node->scriptMask->scriptMaskUsers;
    node->scriptMask = nullptr;
    node->hitArea = nullptr;
    nodesWithRefs_.erase(std::remove(nodesWithRefs_.begin(), nodesWithRefs_.end(), node),
                         nodesWithRefs_.end());
    // Every node still listed drops its mask or hit-area pointer to the node being forgotten,
    // keeping scriptMaskUsers in step.
    for (DisplayNode* n : nodesWithRefs_) {
      if (n->scriptMask == node) {
        n->scriptMask = nullptr;
        --node->scriptMaskUsers;
      }
      if (n->hitArea == node) n->hitArea = nullptr;
    }
  }
}

void Stage::SetScriptMask(DisplayNode& node, DisplayNode* mask) {
  // The old mask loses a user before the new one gains it; setting null leaves the node in
  // nodesWithRefs_.
  if (node.scriptMask) --node.scriptMask->scriptMaskUsers;
  node.scriptMask = mask;
  if (mask) {
    ++mask->scriptMaskUsers;
    if (std::find(nodesWithRefs_.begin(), nodesWithRefs_.end(), &node) == nodesWithRefs_.end())
      nodesWithRefs_.push_back(&node);
  }
}

void Stage::SetHitArea(DisplayNode& node, DisplayNode* area) {
  node.hitArea = area;
  // Each node is listed once, so ForgetNode can reach it when its target goes.
  if (area && std::find(nodesWithRefs_.begin(), nodesWithRefs_.end(), &node) == nodesWithRefs_.end())
    nodesWithRefs_.push_back(&node);
}

void Stage::CarryOutDeferredRemovals() {
  if (!deferredRemovals_) return;
  deferredRemovals_ = false;
  // Gather first: destroying nodes while walking the tree would cut the walk.
  std::vector<DisplayNode*> pending;
  std::vector<DisplayNode*> stack{&root_};
  while (!stack.empty()) {
    DisplayNode* n = stack.back();
    stack.pop_back();
    // Pending nodes are not descended into: their children go with them.
    for (DisplayNode* c = n->firstChild; c; c = c->next) {
      if (c->timeline && c->timeline->unloaded() && !c->removing) {
        pending.push_back(c);
      } else {
        stack.push_back(c);
      }
    }
  }
  // Silent, since their unload events were raised when they were deferred.
  for (DisplayNode* n : pending) DestroyNode(n, true);
}

bool Stage::SwapDepths(DisplayNode& parent, int32_t depthA, DisplayNode& otherParent,
                       int32_t depthB) {
  // Both depths live in one child list; clips cannot change parents this way.
  if (&parent != &otherParent) return false;
  DisplayNode* a = ChildAt(parent, depthA);
  if (!a || a->removing) return false;
  DisplayNode* b = ChildAt(parent, depthB);
  // Equal depths name one node: nothing moves.
  if (b == a) return true;
  Unlink(a);
  // With no node at depthB, a simply moves to that empty depth.
  if (b) {
    Unlink(b);
    b->depth = depthA;
    b->scriptDetached = true;
    InsertSorted(parent, b);
    Invalidate(*b);
  }
  a->depth = depthB;
  // Both moved nodes become script-detached, so later timeline moves leave them alone; e.g. a at 3
  // and b at 7 end at 7 and 3.
  a->scriptDetached = true;
  InsertSorted(parent, a);
  Invalidate(*a);
  return true;
}

DisplayNode* Stage::DuplicateClip(DisplayNode& clip, const std::string& name, int32_t depth) {
  if (!clip.parent || !clip.character || !clip.timeline) return nullptr;
  DisplayNode& parent = *clip.parent;
  // Whatever holds the target depth is removed first; with an unload handler it waits at a
  // negative depth instead.
  RemoveNode(parent, depth);
  PlaceInfo info;
  info.character = clip.character;
  info.matrix = clip.matrix;
  info.colorXform = clip.colorXform;
  info.depth = depth;
  // This ratio marks the copy for Construct, which steps it into its first frame during a script
  // run.
  info.ratio = 0xFFFF;
  info.clipDepth = clip.clipDepth;
  info.flags = kPlaceCharacter | kPlaceMatrix | kPlaceColorXform | kPlaceName |
               (clip.clipDepth ? uint32_t{kPlaceClipDepth} : 0u);
  info.hasName = true;
  info.name = name;
  info.source = clip.timeline;
  const ClipEventTable& table = clip.timeline->clip_events();
  TimelineReader* placingTimeline = nullptr;
  // Only a table with a placing movie and a non-negative start is looked for among the ancestors.
  if (table.movie && table.source >= 0) {
    // The records live in the placing movie; any timeline of that movie reads them.
    for (DisplayNode* p = clip.parent; p; p = p->parent) {
      if (p->timeline && &p->timeline->root_movie() == table.movie) {
        placingTimeline = p->timeline;
        break;
      }
    }
  }
  // Otherwise no clip-action range is set on the placement and the original's timeline stays the
  // source.
  if (placingTimeline) {
    info.source = placingTimeline;
    info.clipActions = table.source;
    info.clipActionsEnd = table.sourceEnd;
    info.version = table.version;
  }
  return PlaceNode(parent, info);
}

}  // namespace vesper
