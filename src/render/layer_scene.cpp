/*
 * Keeps scene layers sorted by depth, builds each one's geometry on demand, and feeds the layers
 * to a rasterizer or to a point test. AddToRasterizer and HitTest both walk the layers in depth
 * order with a stack of active clipping layers. A clip layer covers the layers after it up to its
 * clipDepth, and is popped once a layer's depth passes that value. Geometry is cached per layer
 * and rebuilt only when the concatenated device matrix changes.
 */
#include "render/layer_scene.h"

#include <algorithm>

#include "base/matrix_math.h"
#include "render/hit_test.h"

namespace vesper {

SceneLayer& LayerScene::Add(const ShapeSource& shape, const Matrix& matrix, int32_t depth,
                            const ColorXform& cxform, uint16_t clipDepth) {
  auto layer = std::make_unique<SceneLayer>();
  layer->shape = shape;
  layer->matrix = matrix;
  layer->cxform = cxform;
  layer->depth = depth;
  layer->clipDepth = clipDepth;
  // upper_bound places the new layer after every layer of equal depth, so equal depths keep
  // insertion order.
  auto pos = std::upper_bound(layers_.begin(), layers_.end(), depth,
                              [](int32_t d, const auto& l) { return d < l->depth; });
  return **layers_.insert(pos, std::move(layer));
}

ShapeGeometry* LayerScene::Geometry(RenderView& view, SceneLayer& layer, bool clipLayer) {
  Matrix device = Concat(layer.matrix, view.viewMatrix());
  // A cached geometry is reused while the device matrix is unchanged.
  if (layer.geometry && layer.builtDevice == device) return layer.geometry.get();
  ShapeBuildOptions opt;
  opt.device = device;
  // Layers sit on the stage itself: their matrix is their stage matrix.
  opt.exactView = view.exactView();
  opt.stage = layer.matrix;
  opt.cxform = layer.cxform;
  opt.aaFactor = view.aaFactor();
  opt.clipLayer = clipLayer;
  opt.singleFillWinding = layer.windingFills;
  opt.lookupBitmap = lookup_;
  opt.backend = view.backend();
  layer.geometry = BuildShape(layer.shape, opt);
  layer.builtDevice = device;
  return layer.geometry.get();
}

void LayerScene::AddToRasterizer(RenderView& view, Rasterizer& rasterizer) {
  struct Mask {
    ColorRecord* record;
    int32_t clipDepth;
  };
  std::vector<Mask> masks;
  const IntRect& clip = rasterizer.clipSub();
  for (auto& lp : layers_) {
    SceneLayer& layer = *lp;
    while (!masks.empty() && layer.depth > masks.back().clipDepth) masks.pop_back();
    // Example: a clip layer at depth 2 with clipDepth 5 masks layers at depths 3 to 5, and the
    // layer at depth 6 pops it. Only the innermost mask's record is chained to the layer.
    ColorRecord* chain = masks.empty() ? nullptr : masks.back().record;
    if (!layer.visible) {
      // An invisible clip layer still takes a stack slot, with no record, which hides every layer
      // it covers.
      if (layer.clipDepth) masks.push_back(Mask{nullptr, layer.clipDepth});
      continue;
    }
    ShapeGeometry* g = Geometry(view, layer, layer.clipDepth != 0);
    if (layer.clipDepth) {
      // An invisible or empty mask shows nothing of its layers.
      ColorRecord* mask = g ? g->clipMask : nullptr;
      if (g && mask) rasterizer.AddGeometry(*g, chain);
      masks.push_back(Mask{mask, layer.clipDepth});
      continue;
    }
    // Under a mask with no record, nothing is drawn.
    if (!masks.empty() && !masks.back().record) continue;
    if (!g) continue;
    // Geometry wholly outside the rasterizer's clip is not added, but NextSequence is still called
    // in its place.
    if (g->right <= clip.left || g->left >= clip.right || g->bottom <= clip.top ||
        g->top >= clip.bottom) {
      rasterizer.NextSequence();
      continue;
    }
    rasterizer.AddGeometry(*g, chain);
  }
}

bool LayerScene::HitTest(RenderView& view, const SceneLayer& target, int32_t x, int32_t y) {
  struct Mask {
    SceneLayer* layer;
    int32_t clipDepth;
  };
  std::vector<Mask> masks;
  for (auto& lp : layers_) {
    SceneLayer& layer = *lp;
    while (!masks.empty() && layer.depth > masks.back().clipDepth) masks.pop_back();
    // Clip layers are stacked whatever their visibility; visibility is checked only once the
    // target is reached.
    if (layer.clipDepth) {
      masks.push_back(Mask{&layer, layer.clipDepth});
      continue;
    }
    if (&layer != &target) continue;
    if (!layer.visible) return false;
    // The point must fall inside every stacked mask, not only the innermost one.
    for (const Mask& m : masks) {
      ShapeGeometry* mg = m.layer->visible ? Geometry(view, *m.layer, true) : nullptr;
      if (!mg || !HitTestGeometry(*mg, x, y)) return false;
    }
    ShapeGeometry* g = Geometry(view, layer, false);
    return g && HitTestGeometry(*g, x, y);
  }
  // The target is not in this scene.
  return false;
}

}  // namespace vesper
