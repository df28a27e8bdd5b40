// The drawing root: the binding to the host's off-screen bitmap, the view matrix, the
// background, the dirty region, the focus highlight and the rasterizer.
#pragma once

#include <memory>

#include "base/records.h"
#include "render/dirty_list.h"
#include "render/paint_backend.h"
#include "render/rasterizer.h"
#include "render/view_matrix.h"

namespace vesper {

class RenderView;
class FillBackend;

// What gets drawn: the display tree, or anything else that adds edges.
class RenderScene {
 public:
  virtual ~RenderScene() = default;
  // Adds every visible node that meets the rasterizer's clip, bottom first.
  virtual void AddToRasterizer(RenderView& view, Rasterizer& rasterizer) = 0;
};

class RenderView {
 public:
  static constexpr int kNoBitmapSize = 2000;  // view size in pixels without a bitmap

  RenderView();
  ~RenderView();

  // Null unbinds. Recomputes the view bounds and invalidates everything.
  void BindBitmap(const BitmapTarget* target);
  const BitmapTarget* bitmap() const { return hasBitmap_ ? &bitmap_ : nullptr; }
  // Replaces the paint backend (the default paints every fill kind into every format).
  void SetBackend(PaintBackend* backend);
  PaintBackend* backend() const { return backend_; }

  // Returns true when the view changed (and everything was invalidated).
  bool SetView(const Rect& movieFrame, IntRect windowPixels, int quality, int scaleMode);
  const Matrix& viewMatrix() const { return view_; }
  // Active at 100 % (noScale): points then reach sub-pixels through it, not viewMatrix().
  const ExactView& exactView() const { return exact_; }
  int aaFactor() const { return aa_; }
  int quality() const { return quality_; }
  const IntRect& viewBounds() const { return dirty_.viewBounds(); }

  // Device rectangle in sub-pixels.
  void Invalidate(IntRect sub);
  void InvalidateAll() { Invalidate(dirty_.viewBounds()); }
  const DirtyList& dirty() const { return dirty_; }

  // A colour offered with a priority is taken only when the priority is higher than that
  // of the current colour. Returns whether it was taken.
  bool SetBackground(RGBA color, int priority);
  // Opening a new movie through the host forgets colours of priority below 2.
  void ResetBackgroundPriority();
  bool hasBackground() const { return hasBackground_; }
  RGBA background() const { return background_; }

  // Sub-pixel rectangle of the keyboard focus highlight; an empty one removes it.
  void SetFocusRect(IntRect sub);

  // Renders every dirty rectangle and empties the list.
  void Update(RenderScene& scene);
  // Pixels redrawn since the last call.
  IntRect TakeUpdatedBounds();

  Rasterizer& rasterizer() { return raster_; }
  // Static text drawn with device fonts where its fonts allow (a user setting, off by
  // default); otherwise glyph outlines.
  void SetDeviceFontsForStaticText(bool on);
  bool deviceFontsForStaticText() const { return deviceFontsForStaticText_; }
  // Set by the player core; stops bitmap smoothing at HIGH (never at BEST). Smoothing
  // follows SmoothingAllowed: on at MEDIUM, at HIGH unless suppressed, off at LOW.
  void SetSmoothingSuppressed(bool on);

 private:
  void RenderClip(RenderScene& scene, IntRect clipPixels);
  void ResetViewBounds();

  std::unique_ptr<FillBackend> ownBackend_;
  PaintBackend* backend_ = nullptr;
  BitmapTarget bitmap_;
  bool hasBitmap_ = false;
  Matrix view_;
  ExactView exact_;
  Rect movieFrame_ = Rect{0, 0, 0, 0};
  IntRect window_;
  int quality_ = kQualityHigh;
  int scaleMode_ = kShowAll;
  int aa_ = 4;
  bool viewSet_ = false;
  bool smoothingSuppressed_ = false;
  bool deviceFontsForStaticText_ = false;
  bool hasBackground_ = false;
  RGBA background_;
  int backgroundPriority_ = 0;
  IntRect focus_;
  DirtyList dirty_;
  IntRect updated_;
  Rasterizer raster_;
};

}  // namespace vesper
