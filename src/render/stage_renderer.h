// Draws the display tree: walks the stage in depth order, builds each shape node's paint
// records and edges for its device transform (rebuilt when that transform or the view
// changes), masks clip layers' siblings and script-masked clips, and keeps the dirty region
// in step with what moved, changed or went away.
//
// A mask is a shape (its fills become one ClipMask record) or a clip whose descendant
// shapes all feed one shared ClipMask record. A clip that masks another by script is not
// drawn as content; its shapes are placed where its own parents put them.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "movie/character_def.h"
#include "render/bitmap_character.h"
#include "render/render_view.h"
#include "render/shape_builder.h"
#include "render/text_drawing.h"

namespace vesper {

class Stage;
struct DisplayNode;
class LoadedMovie;

class StageRenderer final : public RenderScene {
 public:
  explicit StageRenderer(Stage& stage);
  ~StageRenderer() override;

  RenderView& view() { return view_; }
  // Who draws static text (null: texts draw nothing). Not owned.
  void SetTextDrawing(TextDrawing* text) { text_ = text; }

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
  // What a shape node is drawn as.
  enum class ShapeRole : uint8_t {
    Content,
    ClipLayer,  // a mask by itself: its fills become its own ClipMask record
    MaskPart,   // one shape of a mask clip: its outline feeds the clip's shared record
  };
  struct NodeCache {
    std::shared_ptr<CharacterDef> character;
    Matrix device;  // shape twips to device sub-pixels
    Matrix stage;   // shape twips to stage twips (used at 100 %, ExactView)
    ColorXform cxform;
    ShapeRole role = ShapeRole::Content;
    ColorRecord* maskRecord = nullptr;  // MaskPart: the mask clip's shared record
    IntRect bounds;  // device sub-pixels covered, empty before the first sync
    std::unique_ptr<ShapeGeometry> geometry;
    bool visited = false;
  };
  // A clip used as a mask: the one ClipMask record all its shapes' edges point to. The
  // record keeps its address while the entry lives; parts built for it are rebuilt when
  // their mask record changes.
  struct MaskClip {
    std::unique_ptr<ColorRecord> record;
    bool visited = false;
  };

  void Sync();
  // The walk carries each node's placement: its device matrix, or at 100 % its stage
  // matrix (ExactView), from which SyncShape makes the device matrix.
  // `maskRecord` is set inside a mask clip: every shape below feeds that record.
  void SyncNode(const DisplayNode& node, const Matrix& parentPlacement, const ColorXform& parentCx,
                ColorRecord* maskRecord);
  void SyncShape(const DisplayNode& node, const Matrix& placement, const ColorXform& cx,
                 ShapeRole role, ColorRecord* maskRecord);
  void SyncMaskClip(const DisplayNode& clip, const Matrix& parentPlacement);
  void SyncScriptMask(const DisplayNode& mask);
  // The placement the walk starts from at the stage root.
  Matrix RootPlacement() const;
  Matrix ParentPlacement(const DisplayNode& node) const;
  void InvalidateSubtree(const DisplayNode& node);
  void AddNode(const DisplayNode& node, Rasterizer& rasterizer, ColorRecord* chain);
  // Adds the mask's edges and returns the record that content under it is chained to, or
  // null when the mask shows nothing (no shapes, or already used in this pass).
  ColorRecord* AddMask(const DisplayNode& mask, Rasterizer& rasterizer, ColorRecord* chain);
  void AddMaskParts(const DisplayNode& node, ColorRecord* record, Rasterizer& rasterizer);
  ShapeGeometry* Geometry(NodeCache& cache);
  // Shapes, and texts when a TextDrawing is set: characters built into outlines.
  bool IsOutlined(const CharacterDef& character) const;
  bool IsText(const CharacterDef* character) const;
  void InvalidateBounds(const IntRect& bounds);

  Stage& stage_;
  TextDrawing* text_ = nullptr;
  RenderView view_;
  BitmapTarget bound_;
  int backgroundChanges_ = 0;
  std::unordered_map<const DisplayNode*, NodeCache> nodes_;
  std::unordered_map<const DisplayNode*, MaskClip> maskClips_;
  // Script mask links (masked clip to its mask) seen by the last sync and the current one:
  // a clip whose link changed is redrawn over its whole area.
  std::unordered_map<const DisplayNode*, const DisplayNode*> maskLinks_, syncLinks_;
  // Masks already added in the current pass: a geometry's edges go into the edge table at
  // most once per pass.
  std::unordered_set<const DisplayNode*> masksAdded_;
  std::map<const LoadedMovie*, std::unique_ptr<MovieBitmaps>> bitmaps_;
};

// Whether a node's character is drawn from a shape definition.
bool IsDrawnShape(const CharacterDef& character);

}  // namespace vesper
