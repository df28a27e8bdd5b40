// Finding the pointer target under a stage point.
#include "movie/hit_test.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "movie/button_records.h"
#include "movie/clip_geometry.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"

namespace vesper {

// Only these kinds are tested, by their bounds at the given ratio, including the edges. Any other
// kind never contains a point.
bool BoundsHitTester::Contains(const CharacterDef& c, uint16_t ratio, Twips x, Twips y) {
  switch (c.kind) {
    case CharacterKind::Shape:
    case CharacterKind::MorphShape:
    case CharacterKind::StaticText:
    case CharacterKind::EditText:
    case CharacterKind::VideoStream:
      break;
    default:
      return false;
  }
  const Rect b = CharacterBoundsAt(c, ratio);
  if (b.IsEmpty()) return false;
  return x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax;
}

bool BoundsHitTester::ContainsDrawing(const DrawingCommands& drawing, Twips x, Twips y) {
  const Rect& b = drawing.bounds();
  return !b.IsEmpty() && x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax;
}

namespace {

// The tester used whenever the stage has none set.
BoundsHitTester gBoundsTester;

bool HasOwnShape(const DisplayNode& n) {
  switch (n.kind()) {
    case CharacterKind::Shape:
    case CharacterKind::MorphShape:
    case CharacterKind::StaticText:
    case CharacterKind::EditText:
    case CharacterKind::VideoStream:
    case CharacterKind::Bitmap:
      return true;
    default:
      return false;
  }
}

// Maps a stage point into the coordinates of `node`'s parent.
bool StageToParent(const DisplayNode& node, Twips x, Twips y, Twips& px, Twips& py) {
  std::vector<const DisplayNode*> chain;
  // Ancestors below the root, innermost first. They are then undone from the outermost inward.
  for (const DisplayNode* p = node.parent; p && p->parent; p = p->parent) chain.push_back(p);
  px = x;
  py = y;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // The whole test fails as soon as one inverse mapping fails.
    if (!InverseMapPoint((*it)->matrix, px, py, px, py)) return false;
  }
  return true;
}

}  // namespace

// The mask lies elsewhere in the tree, so it is tested with the stage point in hitX_ and hitY_,
// not the local point.
bool Stage::InsideScriptMask(DisplayNode& node, Twips, Twips) {
  DisplayNode* mask = node.scriptMask;
  if (!mask) return true;
  // Clips that mask each other would send this test round in a circle: a mask met again
  // while it is being evaluated counts as not containing the point.
  if (std::find(masksInUse_.begin(), masksInUse_.end(), mask) != masksInUse_.end()) return false;
  masksInUse_.push_back(mask);
  bool inside = ContentContains(*mask, hitX_, hitY_, true);
  masksInUse_.pop_back();
  return inside;
}

bool Stage::ContentContains(DisplayNode& node, Twips x, Twips y, bool maskMode) {
  Twips px, py;
  if (!StageToParent(node, x, y, px, py)) return false;
  // The stage point is saved and restored so that nested mask tests see this point and callers get
  // theirs back.
  const Twips savedX = hitX_, savedY = hitY_;
  hitX_ = x;
  hitY_ = y;
  bool r = ContentVisit(node, px, py, maskMode);
  hitX_ = savedX;
  hitY_ = savedY;
  return r;
}

bool Stage::ContentVisit(DisplayNode& node, Twips x, Twips y, bool maskMode) {
  // Mask content counts even when invisible.
  if (!node.visible && !maskMode) return false;
  if (node.scriptMask && !InsideScriptMask(node, x, y)) return false;
  Twips lx, ly;
  if (!InverseMapPoint(node.matrix, x, y, lx, ly)) return false;
  if (HasOwnShape(node)) {
    ShapeHitTester* tester = hitTester_ ? hitTester_ : &gBoundsTester;
    return tester->Contains(*node.character, node.ratio, lx, ly);
  }
  if (node.drawing && !node.drawing->empty()) {
    ShapeHitTester* tester = hitTester_ ? hitTester_ : &gBoundsTester;
    if (tester->ContainsDrawing(*node.drawing, lx, ly)) return true;
  }
  // For example, a mask at clipDepth 6 that misses the point makes later children of depth 6 or
  // less be skipped.
  int32_t hiddenThrough = INT32_MIN;  // children up to this depth lie outside a mask
  for (DisplayNode* c = node.firstChild; c; c = c->next) {
    if (c->clipDepth != 0) {
      if (!ContentVisit(*c, lx, ly, true)) hiddenThrough = std::max<int32_t>(hiddenThrough, c->clipDepth);
      continue;
    }
    if (c->depth <= hiddenThrough) continue;
    if (ContentVisit(*c, lx, ly, maskMode)) return true;
  }
  return false;
}

// Every level is visited and nothing stops early, so the last matching node in visit order is the
// result.
DisplayNode* Stage::HitTest(Twips x, Twips y) {
  DisplayNode* result = nullptr;
  hitX_ = x;
  hitY_ = y;
  for (DisplayNode* level = root_.firstChild; level; level = level->next)
    HitVisit(*level, x, y, false, result);
  return result;
}

void Stage::HitVisit(DisplayNode& node, Twips x, Twips y, bool maskMode, DisplayNode*& result) {
  if (!node.visible) return;
  if (node.scriptMask && !InsideScriptMask(node, x, y)) return;
  // A node that script-masks other nodes is searched in mask mode.
  const bool mm = maskMode || node.scriptMaskUsers > 0;
  Twips lx, ly;
  if (!InverseMapPoint(node.matrix, x, y, lx, ly)) return;

  if (IsPointerTarget(node)) {
    DisplayNode* area = node.hitArea ? node.hitArea : &node;
    // A hit area is tested with the stage point, since it can lie anywhere in the tree.
    if (area == &node ? ContentVisit(node, x, y, mm) : ContentContains(*area, hitX_, hitY_, mm))
      result = &node;
    return;
  }
  if (node.kind() == CharacterKind::Button) {
    // The hit-test records are the button's active area; its shown children are not
    // targets of their own.
    ShapeHitTester* tester = hitTester_ ? hitTester_ : &gBoundsTester;
    CharacterDictionary& dict = node.character->owner->characters().dictionary;
    for (const ButtonRecord& rec : ReadButtonRecords(*node.character)) {
      if (!(rec.flags & kButtonRecordHitTest)) continue;
      std::shared_ptr<CharacterDef> c = dict.Find(rec.id);
      if (!c) continue;
      Twips rx, ry;
      if (!InverseMapPoint(rec.matrix, lx, ly, rx, ry)) continue;
      // A temporary node of a nested timeline has no children yet, so only characters
      // with a shape of their own can contain the point.
      if (tester->Contains(*c, 0, rx, ry)) {
        result = &node;
        break;
      }
    }
    return;
  }

  int32_t hiddenThrough = INT32_MIN;
  for (DisplayNode* c = node.firstChild; c; c = c->next) {
    if (c->clipDepth != 0) {
      if (!ContentVisit(*c, lx, ly, true)) hiddenThrough = std::max<int32_t>(hiddenThrough, c->clipDepth);
      continue;
    }
    if (c->depth <= hiddenThrough) continue;
    HitVisit(*c, lx, ly, mm, result);
  }
  // Mask children are visited again after the others, in mask mode, so one can still become the
  // result.
  for (DisplayNode* c = node.firstChild; c; c = c->next) {
    if (c->clipDepth != 0) HitVisit(*c, lx, ly, true, result);
  }
}

}  // namespace vesper
