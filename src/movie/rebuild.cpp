// Backwards seeks replay a timeline from frame 0 into a fresh child list, then merge it
// with the children from before so that clips present in both keep their state.
#include <vector>

#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {

bool IsTimelineDepth(int32_t depth) { return depth >= 0 && depth < kFirstScriptDepth; }

bool IsClipRoot(const DisplayNode& n) {
  return n.kind() == CharacterKind::Sprite || n.kind() == CharacterKind::LoadedMovieRoot;
}

// Kinds whose old node takes new matrix and colour values instead of being replaced.
bool KeepsOldNodeOnTransformChange(const DisplayNode& old) {
  switch (old.kind()) {
    case CharacterKind::Sprite:
      return true;
    case CharacterKind::Button:
    case CharacterKind::EditText:
    case CharacterKind::VideoStream:
      return old.CharacterVersion() >= 6;
    default:
      return false;
  }
}

}  // namespace

bool Stage::BeginRebuild(DisplayNode& node) {
  if (node.rebuilding) return false;
  node.rebuilding = true;
  node.rebuildOld = node.firstChild;
  node.firstChild = nullptr;
  ++rebuilds_;
  return true;
}

void Stage::EndRebuild(DisplayNode& node) {
  if (!node.rebuilding) return;
  node.rebuilding = false;
  --rebuilds_;
  DisplayNode* o = node.rebuildOld;
  DisplayNode* n = node.firstChild;
  node.rebuildOld = nullptr;
  node.firstChild = nullptr;

  std::vector<DisplayNode*> kept, removeOld, constructNew;
  std::vector<std::pair<DisplayNode*, DisplayNode*>> discardNew;  // (new, old that won)
  auto takeOld = [&](DisplayNode* x) {
    o = x->next;
    x->next = nullptr;
    return x;
  };
  auto takeNew = [&](DisplayNode* x) {
    n = x->next;
    x->next = nullptr;
    return x;
  };
  auto adoptTransform = [&](DisplayNode* old, DisplayNode* fresh) {
    if (old->scriptDetached) return;
    if (old->matrix != fresh->matrix || old->colorXform != fresh->colorXform) {
      Invalidate(*old);
      if (old->matrix != fresh->matrix) ++old->matrixVersion;
      old->matrix = fresh->matrix;
      old->colorXform = fresh->colorXform;
      Invalidate(*old);
    }
  };

  while (o || n) {
    if (o && (!n || o->depth < n->depth)) {
      DisplayNode* old = takeOld(o);
      // Timeline depths not placed again go; script depths and waiting clips stay.
      (IsTimelineDepth(old->depth) ? removeOld : kept).push_back(old);
    } else if (n && (!o || n->depth < o->depth)) {
      DisplayNode* fresh = takeNew(n);
      kept.push_back(fresh);
      constructNew.push_back(fresh);
    } else {
      DisplayNode* old = takeOld(o);
      DisplayNode* fresh = takeNew(n);
      const bool same = old->character.get() == fresh->character.get() &&
                        old->ratio == fresh->ratio && old->clipDepth == fresh->clipDepth;
      if (same) {
        const bool changed =
            old->matrix != fresh->matrix || old->colorXform != fresh->colorXform;
        if (!changed || KeepsOldNodeOnTransformChange(*old)) {
          if (changed) adoptTransform(old, fresh);
          kept.push_back(old);
          discardNew.emplace_back(fresh, old);
        } else {
          kept.push_back(fresh);
          constructNew.push_back(fresh);
          removeOld.push_back(old);
        }
      } else if (old->ratio == fresh->ratio && IsClipRoot(*old) && IsClipRoot(*fresh)) {
        adoptTransform(old, fresh);
        kept.push_back(old);
        discardNew.emplace_back(fresh, old);
      } else {
        kept.push_back(fresh);
        constructNew.push_back(fresh);
        removeOld.push_back(old);
      }
    }
  }

  // Relink the survivors in depth order (both lists were sorted, so the merge is).
  DisplayNode** link = &node.firstChild;
  for (DisplayNode* k : kept) {
    k->parent = &node;
    *link = k;
    link = &k->next;
  }
  *link = nullptr;

  for (auto [fresh, old] : discardNew) {
    const bool wasTracked = tracked_ == fresh;
    uint8_t state = fresh->buttonState;
    fresh->parent = nullptr;  // in no list
    DestroyNode(fresh, true);
    if (wasTracked) {
      tracked_ = old;
      if (old->kind() == CharacterKind::Button) SetButtonState(*old, state == kButtonOutDown ? kButtonDown : state);
      old->buttonState = state;
      trackedParent_ = old->parent;
      trackedCharacter_ = old->character.get();
      trackedDepth_ = old->depth;
      trackedRatio_ = old->ratio;
    }
  }
  for (DisplayNode* old : removeOld) {
    if (old->removing) continue;
    InsertSorted(node, old);
    RemoveNodeObject(old, false);
  }
  for (DisplayNode* fresh : constructNew) ConstructSubtree(*fresh);
  // Nodes that lost to old ones queued their first frame during the replay.
  if (!discardNew.empty()) DropDeadEntries();
}

}  // namespace vesper
