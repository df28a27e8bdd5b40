// A flat, depth-ordered list of shapes with matrices, colour transforms and clipping
// layers: the part of the display tree the rasterizer needs. Each layer builds its
// geometry lazily for the current view and keeps it until its transform changes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "render/render_view.h"
#include "render/shape_builder.h"

namespace vesper {

struct SceneLayer {
  ShapeSource shape;
  Matrix matrix;  // shape to movie twips (already concatenated with its parents)
  ColorXform cxform;
  int32_t depth = 0;
  uint16_t clipDepth = 0;  // non-zero: a mask for the following layers up to this depth
  bool visible = true;
  bool windingFills = false;  // one-fill edges use Winding (edit text glyphs)

  std::unique_ptr<ShapeGeometry> geometry;
  Matrix builtDevice;  // the device matrix `geometry` was built with
};

class LayerScene : public RenderScene {
 public:
  // Inserts in depth order (after layers of the same depth) and returns the layer.
  SceneLayer& Add(const ShapeSource& shape, const Matrix& matrix, int32_t depth,
                  const ColorXform& cxform = ColorXform{}, uint16_t clipDepth = 0);
  std::vector<std::unique_ptr<SceneLayer>>& layers() { return layers_; }

  void SetBitmapLookup(std::function<const BitmapImage*(uint16_t)> lookup) {
    lookup_ = std::move(lookup);
  }

  void AddToRasterizer(RenderView& view, Rasterizer& rasterizer) override;

  // Whether the device point (sub-pixels) is inside the layer's outline and inside every
  // clipping layer that masks it.
  bool HitTest(RenderView& view, const SceneLayer& layer, int32_t x, int32_t y);

  // Builds (or rebuilds after a view or matrix change) the layer's geometry.
  ShapeGeometry* Geometry(RenderView& view, SceneLayer& layer, bool clipLayer);

 private:
  std::vector<std::unique_ptr<SceneLayer>> layers_;
  std::function<const BitmapImage*(uint16_t)> lookup_;
};

}  // namespace vesper
