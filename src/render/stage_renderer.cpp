#include "render/stage_renderer.h"

#include <algorithm>
#include <vector>

#include "base/matrix_math.h"
#include "render/character_outline.h"
#include "render/drawing_replay.h"
#include "movie/display_node.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/tag_table.h"

namespace vesper {

namespace {

IntRect ToIntRect(const Rect& r) {
  if (r.IsEmpty()) return IntRect{};
  return IntRect{r.xmin, r.ymin, r.xmax, r.ymax};
}

// The device pixels an outline with these twip bounds covers. At 100 % (the exact view)
// the bounds go through the stage matrix and the exact view, as the outline's points do.
IntRect DeviceArea(const ExactView& exactView, const Rect& bounds, const Matrix& device,
                   const Matrix& stage) {
  Rect area = TransformRect(device, bounds);
  if (exactView.active()) {
    const Rect s = TransformRect(stage, bounds);
    if (!s.IsEmpty()) {
      area = Rect{exactView.MapX(s.xmin), exactView.MapX(s.xmax), exactView.MapY(s.ymin),
                  exactView.MapY(s.ymax)};
    }
  }
  return ToIntRect(area);
}

}  // namespace

bool IsDrawnShape(const CharacterDef& character) {
  const CharacterDef* c = ResolveAlias(&character);
  return c && (IsShapeCharacter(*c) || IsMorphCharacter(*c));
}

StageRenderer::StageRenderer(Stage& stage) : stage_(stage) {}

bool StageRenderer::IsText(const CharacterDef* c) const {
  c = ResolveAlias(c);
  return c && text_ && c->kind == CharacterKind::StaticText && text_->IsText(*c);
}

bool StageRenderer::IsOutlined(const CharacterDef& character) const {
  return IsDrawnShape(character) || IsText(&character);
}

StageRenderer::~StageRenderer() = default;

void StageRenderer::SetView(const Rect& frame, int width, int height, int quality,
                            int scaleMode, bool suppressSmoothing) {
  // Hosts apply the view when they make a new window buffer (possibly at the old one's
  // address), so everything is redrawn even when the transform stays the same.
  if (!view_.SetView(frame, IntRect{0, 0, std::max(width, 0), std::max(height, 0)}, quality,
                     scaleMode))
    view_.InvalidateAll();
  // After the view: whether suppression applies depends on the quality just set.
  view_.SetSmoothingSuppressed(suppressSmoothing);
}

void StageRenderer::InvalidateBounds(const IntRect& bounds) {
  if (bounds.Empty()) return;
  // Anti-aliased edges and round stroke caps reach a little past the outline.
  const int m = 2 * view_.aaFactor();
  view_.Invalidate(IntRect{bounds.left - m, bounds.top - m, bounds.right + m, bounds.bottom + m});
}

void StageRenderer::InvalidateNode(const DisplayNode& node) {
  for (auto* map : {&nodes_, &drawings_}) {
    auto it = map->find(&node);
    if (it == map->end()) continue;
    InvalidateBounds(it->second.bounds);
    map->erase(it);  // the next sync treats the node as new
  }
  for (const DisplayNode* c = node.firstChild; c; c = c->next) InvalidateNode(*c);
}

void StageRenderer::ForgetMovie(const LoadedMovie& movie) { bitmaps_.erase(&movie); }

const BitmapImage* StageRenderer::LookupBitmap(const LoadedMovie& movie, uint16_t id) {
  std::shared_ptr<CharacterDef> def = movie.characters().dictionary.Find(id);
  const CharacterDef* c = ResolveAlias(def.get());
  if (!c || c->kind != CharacterKind::Bitmap || !c->owner) return nullptr;
  const LoadedMovie& owner = *c->owner;
  std::unique_ptr<MovieBitmaps>& bitmaps = bitmaps_[&owner];
  BitmapCharacter* bitmap = bitmaps ? bitmaps->Find(c->id) : nullptr;
  if (bitmap && (bitmap->tag_start() != c->data || bitmap->tag_code() != c->tagCode)) {
    bitmaps.reset();  // a movie at the same address as one that left
    bitmap = nullptr;
  }
  if (!bitmaps) {
    bitmaps = std::make_unique<MovieBitmaps>();
    // DefineBits images need the movie's JPEGTables: the entry keeps its body, behind a
    // short or a long header.
    const MoviePos tables = owner.characters().jpegTables;
    for (MoviePos headerSize : {2, 6}) {
      if (tables < headerSize) continue;
      MovieReader t = owner.ReaderAt(tables - headerSize);
      if (t.ReadTagHeader(owner.bytes_present()) == static_cast<int>(TagCode::JPEGTables) &&
          t.position() == tables) {
        bitmaps->OnTag(static_cast<int>(TagCode::JPEGTables), t);
        break;
      }
    }
  }
  if (!bitmap) {
    // The entry keeps the position of its tag's header; the character reads the tag
    // again from there.
    MovieReader r = owner.ReaderAt(c->data);
    if (r.ReadTagHeader(owner.bytes_present()) != c->tagCode) return nullptr;
    bitmap = bitmaps->OnTag(c->tagCode, r);
    if (!bitmap) return nullptr;
  }
  if (bitmap->EnsureDecoded(owner, *bitmaps) != 0) return nullptr;
  return &bitmap->image();
}

ShapeGeometry* StageRenderer::Geometry(NodeCache& cache) {
  if (cache.geometry) return cache.geometry.get();
  const CharacterDef* c = ResolveAlias(cache.character.get());
  if (!c && !cache.drawing) return nullptr;
  ShapeBuildOptions opt;
  opt.device = cache.device;
  opt.exactView = view_.exactView();
  opt.stage = cache.stage;
  opt.cxform = cache.cxform;
  opt.aaFactor = view_.aaFactor();
  opt.clipLayer = cache.role == ShapeRole::ClipLayer;
  opt.maskRecord = cache.role == ShapeRole::MaskPart ? cache.maskRecord : nullptr;
  opt.backend = view_.backend();
  if (cache.drawing) {
    cache.geometry = ReplayDrawing(*cache.drawing, opt);
    return cache.geometry.get();
  }
  const LoadedMovie* owner = c->owner;
  opt.lookupBitmap = [this, owner](uint16_t id) { return LookupBitmap(*owner, id); };
  cache.geometry = IsText(c) ? text_->BuildOutlines(*c, opt) : BuildCharacterOutline(*c, cache.ratio, opt);
  return cache.geometry.get();
}

void StageRenderer::Sync() {
  for (auto& [node, cache] : nodes_) cache.visited = false;
  for (auto& [node, cache] : drawings_) cache.visited = false;
  for (auto& [node, mask] : maskClips_) mask.visited = false;
  syncLinks_.clear();
  const Matrix root = RootPlacement();
  for (const DisplayNode* level = stage_.root().firstChild; level; level = level->next)
    SyncNode(*level, root, ColorXform{}, nullptr);
  for (auto* map : {&nodes_, &drawings_}) {
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.visited) {
        ++it;
        continue;
      }
      InvalidateBounds(it->second.bounds);
      it = map->erase(it);
    }
  }
  // Parts built for a mask that went away were not visited either, so no geometry still
  // points to an erased record.
  std::erase_if(maskClips_, [](const auto& entry) { return !entry.second.visited; });
  maskLinks_.swap(syncLinks_);
}

void StageRenderer::SyncNode(const DisplayNode& node, const Matrix& parentPlacement,
                             const ColorXform& parentCx, ColorRecord* maskRecord) {
  const bool shape = node.character && IsOutlined(*node.character);
  bool relinked = false;
  if (!maskRecord) {
    // A clip masking another by script is drawn only as that clip's mask.
    if (node.scriptMaskUsers > 0) return;
    // Hidden nodes draw nothing, but a hidden clip layer still hides what it masks.
    if (!node.visible && node.clipDepth == 0) return;
    if (node.clipDepth != 0 && !shape) {
      SyncMaskClip(node, parentPlacement);
      return;
    }
    if (node.scriptMask) {
      SyncScriptMask(*node.scriptMask);
      syncLinks_[&node] = node.scriptMask;
    }
    auto link = maskLinks_.find(&node);
    relinked = (link == maskLinks_.end() ? nullptr : link->second) != node.scriptMask;
  }
  // Inside a mask every shape counts, shown or not, as it does for hit tests.
  const Matrix placement = Concat(node.matrix, parentPlacement);
  const ColorXform cx = Concat(node.colorXform, parentCx);
  if (shape) {
    const ShapeRole role = maskRecord               ? ShapeRole::MaskPart
                           : node.clipDepth != 0 ? ShapeRole::ClipLayer
                                                 : ShapeRole::Content;
    SyncShape(node, placement, cx, role, maskRecord);
  } else {
    if (node.drawing) SyncDrawing(node, placement, cx, maskRecord);
    for (const DisplayNode* c = node.firstChild; c; c = c->next)
      SyncNode(*c, placement, cx, maskRecord);
  }
  // Masked, unmasked or masked by another clip: what shows of the whole clip changed.
  if (relinked) InvalidateSubtree(node);
}

void StageRenderer::SyncShape(const DisplayNode& node, const Matrix& placement, const ColorXform& cx,
                              ShapeRole role, ColorRecord* maskRecord) {
  NodeCache& cache = nodes_[&node];
  // A node reached twice in one sync (a mask inside another mask) keeps its first role.
  if (cache.visited) return;
  const bool exact = view_.exactView().active();
  const Matrix device = exact ? Concat(placement, view_.viewMatrix()) : placement;
  const Matrix stage = exact ? placement : Matrix{};
  const bool content = role == ShapeRole::Content;
  const CharacterDef* character = ResolveAlias(node.character.get());
  const uint16_t ratio = IsMorphCharacter(*character) ? node.ratio : 0;
  if (cache.character != node.character || !(cache.device == device) || !(cache.stage == stage) ||
      (content && !(cache.cxform == cx)) || cache.role != role ||
      cache.maskRecord != maskRecord || cache.ratio != ratio || cache.bounds.Empty()) {
    InvalidateBounds(cache.bounds);
    cache.character = node.character;
    cache.device = device;
    cache.stage = stage;
    cache.cxform = cx;
    cache.role = role;
    cache.maskRecord = maskRecord;
    cache.ratio = ratio;
    cache.geometry.reset();
    cache.bounds = DeviceArea(view_.exactView(), OutlineBoundsAt(*character, ratio), device, stage);
    InvalidateBounds(cache.bounds);
  }
  cache.visited = true;
  const_cast<DisplayNode&>(node).drawn = true;
}

void StageRenderer::SyncDrawing(const DisplayNode& clip, const Matrix& placement,
                                const ColorXform& cx, ColorRecord* maskRecord) {
  NodeCache& cache = drawings_[&clip];
  if (cache.visited) return;
  const bool exact = view_.exactView().active();
  const Matrix device = exact ? Concat(placement, view_.viewMatrix()) : placement;
  const Matrix stage = exact ? placement : Matrix{};
  const ShapeRole role = maskRecord ? ShapeRole::MaskPart : ShapeRole::Content;
  const DrawingCommands* drawing = clip.drawing.get();
  if (cache.drawing != drawing || cache.drawingVersion != drawing->version() ||
      !(cache.device == device) || !(cache.stage == stage) ||
      (role == ShapeRole::Content && !(cache.cxform == cx)) || cache.role != role ||
      cache.maskRecord != maskRecord) {
    // A command added or a clear since the last build: the old area is redrawn and the
    // lists are built again when next needed.
    InvalidateBounds(cache.bounds);
    cache.drawing = drawing;
    cache.drawingVersion = drawing->version();
    cache.device = device;
    cache.stage = stage;
    cache.cxform = cx;
    cache.role = role;
    cache.maskRecord = maskRecord;
    cache.geometry.reset();
    cache.bounds = DeviceArea(view_.exactView(), drawing->bounds(), device, stage);
    InvalidateBounds(cache.bounds);
  }
  cache.visited = true;
}

void StageRenderer::SyncMaskClip(const DisplayNode& clip, const Matrix& parentPlacement) {
  MaskClip& mask = maskClips_[&clip];
  if (mask.visited) return;
  mask.visited = true;
  if (!mask.record) {
    mask.record = std::make_unique<ColorRecord>();
    mask.record->kind = ColorKind::ClipMask;
    mask.record->transparent = true;
  }
  SyncNode(clip, parentPlacement, ColorXform{}, mask.record.get());
}

void StageRenderer::SyncScriptMask(const DisplayNode& mask) {
  if (mask.character && IsOutlined(*mask.character)) {
    SyncShape(mask, Concat(mask.matrix, ParentPlacement(mask)), ColorXform{}, ShapeRole::ClipLayer,
              nullptr);
    return;
  }
  SyncMaskClip(mask, ParentPlacement(mask));
}

Matrix StageRenderer::RootPlacement() const {
  return view_.exactView().active() ? Matrix{} : view_.viewMatrix();
}

Matrix StageRenderer::ParentPlacement(const DisplayNode& node) const {
  // Levels hang under the stage root, whose own matrix takes no part.
  std::vector<const DisplayNode*> chain;
  for (const DisplayNode* p = node.parent; p && p->parent; p = p->parent) chain.push_back(p);
  Matrix placement = RootPlacement();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) placement = Concat((*it)->matrix, placement);
  return placement;
}

void StageRenderer::InvalidateSubtree(const DisplayNode& node) {
  for (auto* map : {&nodes_, &drawings_}) {
    auto it = map->find(&node);
    if (it != map->end()) InvalidateBounds(it->second.bounds);
  }
  for (const DisplayNode* c = node.firstChild; c; c = c->next) InvalidateSubtree(*c);
}

bool StageRenderer::Draw(const BitmapTarget& target) {
  if (target.base != bound_.base || target.width != bound_.width ||
      target.height != bound_.height || target.stride != bound_.stride ||
      target.format != bound_.format) {
    bound_ = target;
    view_.BindBitmap(&bound_);
  }
  // The stage has already settled which background colour wins; each change is offered
  // to the view with a priority above the last so it is always taken.
  if (!view_.hasBackground() || !(view_.background() == stage_.background()))
    view_.SetBackground(stage_.background(), ++backgroundChanges_);
  Sync();
  view_.Update(*this);
  return !view_.TakeUpdatedBounds().Empty();
}

void StageRenderer::AddToRasterizer(RenderView& view, Rasterizer& rasterizer) {
  masksAdded_.clear();
  for (const DisplayNode* level = stage_.root().firstChild; level; level = level->next)
    AddNode(*level, rasterizer, nullptr);
}

void StageRenderer::AddNode(const DisplayNode& node, Rasterizer& rasterizer, ColorRecord* chain) {
  if (!node.visible || node.scriptMaskUsers > 0) return;
  if (node.scriptMask) {
    // The mask comes first, in this node's place in the drawing order; the node and its
    // children show only where it covers.
    chain = AddMask(*node.scriptMask, rasterizer, chain);
    if (!chain) return;
  }
  auto it = nodes_.find(&node);
  if (it != nodes_.end()) {
    if (it->second.role != ShapeRole::Content) return;
    // Unmasked static text may be drawn with device fonts instead of its outlines.
    const CharacterDef* c = ResolveAlias(it->second.character.get());
    if (!chain && IsText(c) &&
        text_->DrawWithDeviceFonts(*c, it->second.device, it->second.cxform, view_, rasterizer)) {
      rasterizer.NextSequence();
      return;
    }
    ShapeGeometry* g = Geometry(it->second);
    if (!g) return;
    const IntRect& clip = rasterizer.clipSub();
    if (g->right <= clip.left || g->left >= clip.right || g->bottom <= clip.top ||
        g->top >= clip.bottom) {
      rasterizer.NextSequence();
      return;
    }
    rasterizer.AddGeometry(*g, chain);
    return;
  }
  // What scripts drew on the clip lies below its children.
  if (auto drawn = drawings_.find(&node); drawn != drawings_.end() && drawn->second.role == ShapeRole::Content) {
    if (ShapeGeometry* g = Geometry(drawn->second)) rasterizer.AddGeometry(*g, chain);
  }
  // Clip layers among the children: each masks its following siblings up to its clip
  // depth; masks nest inside the mask that holds them.
  struct Mask {
    ColorRecord* record;
    int32_t clipDepth;
  };
  std::vector<Mask> masks;
  for (const DisplayNode* c = node.firstChild; c; c = c->next) {
    while (!masks.empty() && c->depth > masks.back().clipDepth) masks.pop_back();
    ColorRecord* current = masks.empty() ? chain : masks.back().record;
    if (c->clipDepth != 0) {
      // A hidden or empty mask, or one serving as a script mask, shows nothing of its
      // layers.
      ColorRecord* mask = nullptr;
      if ((masks.empty() || masks.back().record) && c->visible && c->scriptMaskUsers == 0)
        mask = AddMask(*c, rasterizer, current);
      masks.push_back(Mask{mask, c->clipDepth});
      continue;
    }
    if (!masks.empty() && !masks.back().record) continue;
    AddNode(*c, rasterizer, current);
  }
}

ColorRecord* StageRenderer::AddMask(const DisplayNode& mask, Rasterizer& rasterizer,
                                    ColorRecord* chain) {
  if (!masksAdded_.insert(&mask).second) return nullptr;
  auto shape = nodes_.find(&mask);
  if (shape != nodes_.end()) {
    if (shape->second.role != ShapeRole::ClipLayer) return nullptr;
    ShapeGeometry* g = Geometry(shape->second);
    if (!g || !g->clipMask) return nullptr;
    rasterizer.AddGeometry(*g, chain);
    return g->clipMask;
  }
  auto clip = maskClips_.find(&mask);
  if (clip == maskClips_.end()) return nullptr;
  ColorRecord* record = clip->second.record.get();
  rasterizer.StampRecord(*record, chain);
  AddMaskParts(mask, record, rasterizer);
  rasterizer.NextSequence();
  return record;
}

void StageRenderer::AddMaskParts(const DisplayNode& node, ColorRecord* record,
                                 Rasterizer& rasterizer) {
  if (auto drawn = drawings_.find(&node); drawn != drawings_.end()) {
    NodeCache& cache = drawn->second;
    if (cache.role == ShapeRole::MaskPart && cache.maskRecord == record)
      if (ShapeGeometry* g = Geometry(cache)) rasterizer.AddEdgeList(g->edges);
  }
  for (const DisplayNode* c = node.firstChild; c; c = c->next) {
    auto it = nodes_.find(c);
    if (it != nodes_.end()) {
      NodeCache& cache = it->second;
      if (cache.role != ShapeRole::MaskPart || cache.maskRecord != record) continue;
      if (ShapeGeometry* g = Geometry(cache)) rasterizer.AddEdgeList(g->edges);
      continue;
    }
    AddMaskParts(*c, record, rasterizer);
  }
}

}  // namespace vesper
