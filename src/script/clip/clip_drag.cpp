#include "script/clip/clip_drag.h"

#include <algorithm>
#include <vector>

#include "movie/clip_geometry.h"
#include "movie/stage.h"

namespace vesper {

namespace {

// The stage point in the coordinates of the node's parent.
bool PointInParent(const DisplayNode& node, Twips x, Twips y, Twips& px, Twips& py) {
  Matrix toStage = node.parent ? NodeToStage(*node.parent) : Matrix{};
  Matrix inverse;
  if (!InvertMatrix(toStage, inverse)) return false;
  px = inverse.MapX(x, y);
  py = inverse.MapY(x, y);
  return true;
}

bool IsUnder(const DisplayNode* node, const DisplayNode* ancestor) {
  for (; node; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

// Depth-first from the top-most child down; the deepest sprite hit wins over its parent.
DisplayNode* TopClipAt(Stage& stage, DisplayNode& parent, Twips x, Twips y, const DisplayNode* exclude) {
  // Children are kept in ascending depth; visit them top-most first.
  std::vector<DisplayNode*> children;
  for (DisplayNode* c = parent.firstChild; c; c = c->next) children.push_back(c);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    DisplayNode* c = *it;
    if (c == exclude || c->removing || !c->visible || c->depth < 0) continue;
    if (!c->IsSpriteLike() || !c->timeline) continue;
    if (!stage.ContentContains(*c, x, y)) continue;
    DisplayNode* inner = TopClipAt(stage, *c, x, y, exclude);
    return inner ? inner : c;
  }
  return nullptr;
}

}  // namespace

void ClipDrag::Start(DisplayNode& node, bool lockCenter, std::optional<Rect> bounds) {
  stage_.dragged = &node;
  bounds_ = bounds;
  if (bounds_) *bounds_ = Rect::FromCorners(bounds_->xmin, bounds_->ymin, bounds_->xmax, bounds_->ymax);
  offsetX_ = offsetY_ = 0;
  Twips px = 0, py = 0;
  if (!lockCenter && PointInParent(node, stage_.pointer_x(), stage_.pointer_y(), px, py)) {
    offsetX_ = node.matrix.tx - px;
    offsetY_ = node.matrix.ty - py;
  }
  hasLast_ = false;  // the first poll places the clip
  Follow();
}

DisplayNode* ClipDrag::Stop() {
  DisplayNode* node = stage_.dragged;
  if (node) Follow();  // the last pointer move counts
  stage_.dragged = nullptr;
  bounds_.reset();
  return node;
}

DisplayNode* ClipDrag::dragged() const { return stage_.dragged; }

bool ClipDrag::Follow() {
  DisplayNode* node = stage_.dragged;
  if (!node) return false;
  const Twips x = stage_.pointer_x(), y = stage_.pointer_y();
  if (hasLast_ && x == lastX_ && y == lastY_) return false;
  hasLast_ = true;
  lastX_ = x;
  lastY_ = y;
  Twips px = 0, py = 0;
  if (!PointInParent(*node, x, y, px, py)) return false;
  int64_t nx = int64_t(px) + offsetX_, ny = int64_t(py) + offsetY_;
  if (bounds_) {
    nx = std::clamp<int64_t>(nx, bounds_->xmin, bounds_->xmax);
    ny = std::clamp<int64_t>(ny, bounds_->ymin, bounds_->ymax);
  }
  nx = std::clamp<int64_t>(nx, INT32_MIN, INT32_MAX);
  ny = std::clamp<int64_t>(ny, INT32_MIN, INT32_MAX);
  if (node->matrix.tx == nx && node->matrix.ty == ny) return false;
  node->matrix.tx = Twips(nx);
  node->matrix.ty = Twips(ny);
  node->scriptDetached = true;
  stage_.host().InvalidateNode(*node);
  return true;
}

void ClipDrag::Reset() {
  stage_.dragged = nullptr;
  bounds_.reset();
  hasLast_ = false;
}

DisplayNode* ClipUnderPoint(Stage& stage, Twips x, Twips y, DisplayNode* exclude) {
  // The excluded clip's own shapes must not make its ancestors count as hit: the content
  // test skips invisible nodes, so it is hidden for the search.
  bool wasVisible = exclude ? exclude->visible : false;
  if (exclude) exclude->visible = false;
  DisplayNode* hit = TopClipAt(stage, stage.root(), x, y, exclude);
  if (exclude) exclude->visible = wasVisible;
  return IsUnder(hit, exclude) ? nullptr : hit;
}

}  // namespace vesper
