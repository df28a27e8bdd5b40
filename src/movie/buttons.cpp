// Button display states, transitions and the pointer state machine.
#include <vector>

#include "movie/button_records.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/tag_table.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {

// What each transition does: the display state it leads to, the event it raises, and the
// DefineButtonSound slot it plays.
struct Transition {
  uint8_t newState;
  uint32_t event;
  int soundSlot;  // -1: none
};

// Indexed by transition: 0 idle->over, 1 over->idle, 2 over->down, 3 down->over,
// 4 down->out-down, 5 out-down->down, 6 out-down->idle, 7 idle->down, 8 down->idle.
constexpr Transition kTransitions[9] = {
    {kButtonOver, kEventRollOver, 1},     {kButtonIdle, kEventRollOut, 0},
    {kButtonDown, kEventPress, 2},        {kButtonOver, kEventRelease, 3},
    {kButtonOutDown, kEventDragOut, -1},  {kButtonDown, kEventDragOver, -1},
    {kButtonIdle, kEventReleaseOutside, 0}, {kButtonDown, kEventDragOver, 1},
    {kButtonIdle, kEventDragOut, 0},
};

// The timeline a node sits in: its nearest ancestor that has one.
TimelineReader* ContainingTimeline(DisplayNode& node) {
  // Starts at the parent, not at the node. A button's own timeline is therefore never chosen, and
  // its actions run in the enclosing timeline. Returns null when no ancestor has a timeline;
  // DoTransition then queues no condition actions.
  for (DisplayNode* p = node.parent; p; p = p->parent) {
    if (p->timeline) return p->timeline;
  }
  return nullptr;
}

}  // namespace

// Swaps children instead of rebuilding them. It removes children whose records were in the shown
// set but are not wanted, then places records that are wanted but not shown. A record flagged
// Up|Over stays put from idle to over. Out-down only sets buttonState and leaves buttonShownFlags
// at the down set. A later change from out-down to down therefore removes and places nothing.
void Stage::SetButtonState(DisplayNode& node, uint8_t state) {
  if (node.kind() != CharacterKind::Button || node.buttonState == state) return;
  if (state == kButtonOutDown) {
    // Dragging out keeps the pressed look.
    node.buttonState = state;
    return;
  }
  // The children now shown are what the last displayed state placed (out-down shows
  // the down children), so remove against those, not against the state's table entry.
  const uint8_t shown = node.buttonShownFlags;
  const uint8_t wanted = ButtonStateFlags(state);
  const std::vector<ButtonRecord> records = ReadButtonRecords(*node.character);
  for (const ButtonRecord& rec : records) {
    // The depth is the button's depth plus the record's layer, the same depth the placement below
    // uses.
    if ((rec.flags & shown) && !(rec.flags & wanted)) RemoveNode(node, node.depth + rec.layer);
  }
  CharacterDictionary& dict = node.character->owner->characters().dictionary;
  for (const ButtonRecord& rec : records) {
    if (!(rec.flags & wanted) || (rec.flags & shown)) continue;
    PlaceInfo info;
    info.character = dict.Find(rec.id);
    if (!info.character) continue;  // undefined characters place nothing
    info.depth = node.depth + rec.layer;
    info.matrix = rec.matrix;
    info.colorXform = rec.colorXform;
    info.flags = kPlaceCharacter | kPlaceMatrix | kPlaceColorXform;
    info.source = ContainingTimeline(node);
    info.version = node.CharacterVersion();
    PlaceNode(node, info);
  }
  // Stored only after placing, so the next call removes against what is actually shown.
  node.buttonShownFlags = wanted;
  node.buttonState = state;
}

// An explicit trackAsMenu setting wins. Otherwise a button tracks as a menu when its DefineButton2
// flags byte is non-zero.
bool Stage::TrackAsMenu(const DisplayNode& node) const {
  if (node.trackAsMenu) return *node.trackAsMenu;
  return node.kind() == CharacterKind::Button && node.character->button.flags != 0;
}

bool Stage::IsPointerTarget(const DisplayNode& node) {
  // True only for sprite-like nodes with a timeline that handle a pointer-target event, either
  // through clip actions or through script.
  if (!node.timeline || !node.IsSpriteLike()) return false;
  if (node.timeline->clip_events().HandledEvents() & kPointerTargetEvents) return true;
  return node.stage && node.stage->host_->ScriptHandles(*node.timeline, kPointerTargetEvents);
}

// Indices outside 0..8 do nothing. A disabled node is only forced to idle: no actions, event or
// sound. For a non-button clip, the last RaiseClipEvent argument is true only for the menu
// transitions 7 and 8.
void Stage::DoTransition(DisplayNode& node, int index) {
  if (index < 0 || index > 8) return;
  const Transition& tr = kTransitions[index];
  uint8_t state = tr.newState;
  const bool isButton = node.kind() == CharacterKind::Button;
  if (!node.enabled) {
    state = kButtonIdle;
    SetButtonState(node, state);
  } else if (isButton) {
    SetButtonState(node, state);
    const CharacterDef& def = *node.character;
    if (TimelineReader* target = ContainingTimeline(node)) {
      for (const ButtonCondAction& a : ReadButtonActions(def)) {
        // Bit `index` selects the record. DefineButton's single release record has transition 3,
        // that is bit value 8.
        if (a.conditions & (1u << index))
          QueueActions(QueueId::Frame, *target, *def.owner, a.actions, a.length);
      }
    }
    // A version-6 button's object handles the transition's event too.
    if (node.timeline && host_->ScriptHandles(*node.timeline, tr.event)) {
      ActionEntry e;
      e.kind = ActionEntryKind::Event;
      e.movie = &node.timeline->root_movie();
      e.target = node.timeline;
      e.event = static_cast<int32_t>(tr.event);
      Queue(QueueId::Frame, e);
    }
    if (tr.soundSlot >= 0) {
      std::vector<ButtonSoundSlot> slots = ReadButtonSounds(def);
      // The slot must exist, because ReadButtonSounds returns an empty list for a button without
      // sounds.
      if (static_cast<size_t>(tr.soundSlot) < slots.size()) {
        const ButtonSoundSlot& slot = slots[tr.soundSlot];
        // Id 0 means no sound. The id must also resolve to a Sound character before anything
        // plays.
        std::shared_ptr<CharacterDef> sound =
            slot.soundId ? def.owner->characters().dictionary.Find(slot.soundId) : nullptr;
        if (sound && sound->kind == CharacterKind::Sound)
          host_->StartButtonSound(def, sound, slot.info, slot.infoEnd);
      }
    }
  } else if (node.timeline) {
    // A clip acting as a button only raises its clip event.
    RaiseClipEvent(*node.timeline, tr.event, QueueId::Frame, index == 7 || index == 8);
  }

  // Idle clears tracking. Any other state records the node together with its parent, character,
  // depth and ratio.
  if (state == kButtonIdle) {
    tracked_ = nullptr;
    trackedState_ = kButtonIdle;
  } else {
    tracked_ = &node;
    trackedState_ = state;
    trackedParent_ = node.parent;
    trackedCharacter_ = node.character.get();
    trackedDepth_ = node.depth;
    trackedRatio_ = node.ratio;
  }
}

// Each pass makes at most one move of the state machine, chosen by the tracked state and the
// current hit. A second pass runs only when the first moved, left nothing tracked and the hit is
// enabled. For example, with A at over and the pointer moving onto B unpressed, pass 1 runs
// transition 1 on A, and pass 2 runs transition 0 on B. Returns whether any transition ran.
bool Stage::TrackButtons(DisplayNode* hit, bool pressed) {
  bool any = false;
  for (int pass = 0; pass < 2; ++pass) {
    DisplayNode* t = tracked_;
    // With nothing tracked, the machine is idle.
    const uint8_t s = t ? trackedState_ : kButtonIdle;
    bool did = false;
    switch (s) {
      case kButtonIdle:
        if (hit && !pressed) {
          DoTransition(*hit, 0);
          did = true;
        } else if (hit && pressed && TrackAsMenu(*hit)) {
          DoTransition(*hit, 7);
          did = true;
        }
        break;
      case kButtonOver:
        if (hit != t) {
          DoTransition(*t, 1);
          did = true;
        } else if (pressed) {
          DoTransition(*t, 2);
          did = true;
        }
        break;
      case kButtonDown:
        if (hit != t) {
          // Leaving while pressed sends a menu button straight to idle (8) and any other button to
          // out-down (4).
          DoTransition(*t, TrackAsMenu(*t) ? 8 : 4);
          did = true;
        } else if (!pressed) {
          DoTransition(*t, 3);
          did = true;
        }
        break;
      case kButtonOutDown:
        // Out-down stays only while the pointer is pressed and off the button. Back on the button
        // goes to down (5); a release elsewhere goes to idle (6).
        if (!(hit != t && pressed)) {
          DoTransition(*t, hit == t ? 5 : 6);
          did = true;
        }
        break;
    }
    any |= did;
    // Leaving one button and entering another in one move: once more for the new one.
    DisplayNode* enabledHit = hit && hit->enabled ? hit : nullptr;
    if (!did || tracked_ || !enabledHit) break;
    hit = enabledHit;
  }
  return any;
}

// ---- Pointer input ----

namespace {
// Events a button's object takes: key down and up, press to drag out.
constexpr uint32_t kButtonObjectEvents = kEventKeyDown | kEventKeyUp | 0x1FC00;

// Children marked removing, or without a timeline, raise nothing, but their descendants are still
// visited. The depth limit bounds the recursion.
void RaiseOnClipsBelow(Stage& stage, DisplayNode& node, uint32_t event, int depth) {
  if (depth >= Stage::kMaxNesting + 2) return;
  for (DisplayNode* c = node.firstChild; c; c = c->next) {
    if (c->timeline && !c->removing) {
      if (c->IsSpriteLike()) {
        stage.RaiseClipEvent(*c->timeline, event, QueueId::Frame);
      } else if (c->kind() == CharacterKind::Button && (event & kButtonObjectEvents)) {
        stage.RaiseClipEvent(*c->timeline, event, QueueId::Frame);
      }
    }
    RaiseOnClipsBelow(stage, *c, event, depth + 1);
  }
}
}  // namespace

void Stage::RaiseOnEveryClip(uint32_t event) { RaiseOnClipsBelow(*this, root_, event, 0); }

// Stores the position and press state, so RepeatPointerUpdate can replay them.
bool Stage::PointerUpdate(Twips x, Twips y, bool pressed) {
  DisplayNode* hit = HitTest(x, y);
  bool changed = TrackButtons(hit, pressed);
  hasPointerState_ = true;
  pointerX_ = x;
  pointerY_ = y;
  pointerPressed_ = pressed;
  return changed;
}

// Returns false when no pointer position is stored, including after PointerLeave.
bool Stage::RepeatPointerUpdate() {
  if (!hasPointerState_) return false;
  return PointerUpdate(pointerX_, pointerY_, pointerPressed_);
}

bool Stage::PointerMove(Twips x, Twips y, bool insideArea) {
  // A pointer that has not moved raises nothing.
  if (hasPointerState_ && x == pointerX_ && y == pointerY_) return false;
  // Without a level-0 timeline, version 6 rules apply.
  int version = 6;
  if (DisplayNode* level0 = ChildAt(root_, 0); level0 && level0->timeline)
    version = level0->timeline->root_movie().version();
  // Clips hear the move inside the area, and from version 6 also outside it while the pointer is
  // pressed.
  if (insideArea || (version >= 6 && pointerPressed_)) {
    RaiseOnEveryClip(kEventMouseMove);
    // The clips' mouse-move handlers run before the listeners hear of the move.
    if (!queues_.empty() && !host_->ActionsRunning()) host_->RunActionsNow();
  }
  host_->BroadcastListeners("Mouse", "onMouseMove");
  return PointerUpdate(x, y, pointerPressed_);
}

bool Stage::PointerPress(Twips x, Twips y) {
  RaiseOnEveryClip(kEventMouseDown);
  host_->BroadcastListeners("Mouse", "onMouseDown");
  return PointerUpdate(x, y, true);
}

bool Stage::PointerRelease(Twips x, Twips y) {
  RaiseOnEveryClip(kEventMouseUp);
  host_->BroadcastListeners("Mouse", "onMouseUp");
  return PointerUpdate(x, y, false);
}

// With no hit and no press, any tracked button moves toward idle.
bool Stage::PointerLeave() {
  hasPointerState_ = false;
  return TrackButtons(nullptr, false);
}

// Clears only the stored press flag. Later updates, such as PointerMove, use it.
void Stage::PointerCaptureLost() { pointerPressed_ = false; }

}  // namespace vesper
