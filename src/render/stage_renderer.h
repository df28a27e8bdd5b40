// Draws the display tree: walks the stage in depth order, builds each shape node's paint
// records and edges for its device transform (rebuilt when that transform or the view
// changes), masks clip layers' siblings, and keeps the dirty region in step with what
// moved, changed or went away.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "movie/character_def.h"
#include "render/bitmap_character.h"
#include "render/render_view.h"
#include "render/shape_builder.h"

namespace vesper {

class Stage;
struct DisplayNode;
class LoadedMovie;

class StageRenderer final : public RenderScene {
 public:
  explicit StageRenderer(Stage& stage);
  ~StageRenderer() override;

  RenderView& view() { return view_; }

  // The stage transform: `frame` (twips) shown in a window of `width` x `height` pixels.
  void SetView(const Rect& frame, int width, int height, int quality, int scaleMode,
               bool suppressSmoothing);
  // A node's area changed: its old device area is redrawn and its shape rebuilt.
  void InvalidateNode(const DisplayNode& node);
  // A movie leaves: its decoded bitmaps go with it.
  void ForgetMovie(const LoadedMovie& movie);

  // Brings the dirty region up to date with the tree and renders it into `target`.
  // Returns whether any pixels were redrawn.
  bool Draw(const BitmapTarget& target);

  void AddToRasterizer(RenderView& view, Rasterizer& rasterizer) override;

  // The decoded image of bitmap `id` of `movie`, or null.
  const BitmapImage* LookupBitmap(const LoadedMovie& movie, uint16_t id);

 private:
  struct NodeCache {
    std::shared_ptr<CharacterDef> character;
    Matrix device;  // shape twips to device sub-pixels
    ColorXform cxform;
    bool clipLayer = false;
    IntRect bounds;  // device sub-pixels covered, empty before the first sync
    std::unique_ptr<ShapeGeometry> geometry;
    bool visited = false;
  };

  void Sync();
  void SyncNode(const DisplayNode& node, const Matrix& parentDevice, const ColorXform& parentCx);
  void AddNode(const DisplayNode& node, Rasterizer& rasterizer, ColorRecord* chain);
  ShapeGeometry* Geometry(NodeCache& cache);
  void InvalidateBounds(const IntRect& bounds);

  Stage& stage_;
  RenderView view_;
  BitmapTarget bound_;
  int backgroundChanges_ = 0;
  std::unordered_map<const DisplayNode*, NodeCache> nodes_;
  std::map<const LoadedMovie*, std::unique_ptr<MovieBitmaps>> bitmaps_;
};

// Whether a node's character is drawn from a shape definition.
bool IsDrawnShape(const CharacterDef& character);

}  // namespace vesper
