/*
 * RenderView keeps the view matrix, the anti-aliasing factor, the background colour and the focus
 * highlight, and turns dirty sub-pixel rectangles into rasterizer passes over the bound bitmap.
 * Changing the view, bitmap, backend, background or device-font setting invalidates the whole view
 * bounds. Update takes a snapshot of the dirty list, converts each rectangle to pixels and calls
 * RenderClip. RenderClip adds the background edges, then the scene, then the focus stroke, each
 * under its own sequence number, and draws them with one Flush. The temporary records it creates
 * are released only after that flush.
 */
#include "render/render_view.h"

#include <deque>
#include <vector>

#include "render/edge_builder.h"
#include "render/fill_backend.h"
#include "render/fill_mapping.h"
#include "render/palette_output.h"
#include "render/stroker.h"

namespace vesper {

RenderView::RenderView() : ownBackend_(std::make_unique<FillBackend>()) {
  backend_ = ownBackend_.get();
  // The backend and the rasterizer must use the same factor as aa_, because dirty rectangles and
  // view bounds are scaled by it.
  ownBackend_->SetAAFactor(aa_);
  raster_.SetBackend(backend_);
  raster_.SetAAFactor(aa_);
  ResetViewBounds();
}

RenderView::~RenderView() = default;

void RenderView::SetSmoothingSuppressed(bool on) {
  // A request made at BEST quality stores false, so suppression never takes effect there.
  smoothingSuppressed_ = on && quality_ != kQualityBest;
  ownBackend_->SetSmoothingAllowed(SmoothingAllowed(aa_, smoothingSuppressed_));
}

void RenderView::SetBackend(PaintBackend* backend) {
  // Null restores the owned FillBackend; everything is invalidated so the whole view is repainted
  // through the new backend.
  backend_ = backend ? backend : ownBackend_.get();
  raster_.SetBackend(backend_);
  InvalidateAll();
}

void RenderView::ResetViewBounds() {
  // Without a bitmap the view still spans kNoBitmapSize pixels square. Bounds are in sub-pixels,
  // so a 400x300 bitmap at factor 4 gives {0, 0, 1600, 1200}.
  int w = hasBitmap_ ? bitmap_.width : kNoBitmapSize;
  int h = hasBitmap_ ? bitmap_.height : kNoBitmapSize;
  // Rectangles queued under the old size or factor are dropped before the new bounds are set.
  dirty_.Clear();
  dirty_.SetViewBounds(IntRect{0, 0, w * aa_, h * aa_});
}

void RenderView::BindBitmap(const BitmapTarget* target) {
  // A target with a null base counts as unbound; bitmap() then returns null.
  hasBitmap_ = target && target->base;
  if (hasBitmap_) bitmap_ = *target;
  // Palette bitmaps take the default palette of their depth (their owner copies it into
  // its colour table), nearest colour per pixel.
  const bool palette = hasBitmap_ && bitmap_.format <= PixelFormat::Palette8;
  ownBackend_->SetTargetOptions(palette ? &DefaultPalette(bitmap_.format) : nullptr,
                                PaletteMode::kNearest, nullptr);
  ResetViewBounds();
  InvalidateAll();
}

bool RenderView::SetView(const Rect& movieFrame, IntRect windowPixels, int quality,
                         int scaleMode) {
  Matrix m = ComputeViewMatrix(movieFrame, windowPixels, quality, scaleMode);
  int aa = AAFactorFor(quality);
  quality_ = quality;
  // Returns early without invalidating when neither the matrix nor the factor changed; quality_
  // has already been updated, but exact_ and the stored frame and window keep their previous
  // values.
  if (viewSet_ && m == view_ && aa == aa_) return false;
  viewSet_ = true;
  view_ = m;
  exact_ = ComputeExactView(movieFrame, windowPixels, quality, scaleMode);
  movieFrame_ = movieFrame;
  window_ = windowPixels;
  scaleMode_ = scaleMode;
  aa_ = aa;
  raster_.SetAAFactor(aa_);
  ownBackend_->SetAAFactor(aa_);
  ownBackend_->SetSmoothingAllowed(SmoothingAllowed(aa_, smoothingSuppressed_));
  ResetViewBounds();
  InvalidateAll();
  return true;
}

// The second argument is two pixels expressed in sub-pixels at the current factor, e.g. 8 at
// factor 4.
void RenderView::Invalidate(IntRect sub) { dirty_.Add(sub, 2 * aa_); }

bool RenderView::SetBackground(RGBA color, int priority) {
  // An equal priority is rejected, so the first colour offered at a priority keeps its place. The
  // return value reports acceptance even when the colour is unchanged.
  if (priority <= backgroundPriority_) return false;
  backgroundPriority_ = priority;
  // Alpha is forced to 255, so the comparison below only sees the RGB channels.
  RGBA c{color.r, color.g, color.b, 255};
  bool changed = !hasBackground_ || !(c == background_);
  hasBackground_ = true;
  background_ = c;
  if (changed) InvalidateAll();
  return true;
}

void RenderView::ResetBackgroundPriority() {
  // Colours of priority 2 or more survive.
  if (backgroundPriority_ < 2) backgroundPriority_ = 0;
}

void RenderView::SetFocusRect(IntRect sub) {
  // Both the old and the new rectangle are invalidated, so the old highlight is painted over and
  // the new one drawn.
  if (!focus_.Empty()) Invalidate(focus_);
  focus_ = sub;
  if (!focus_.Empty()) Invalidate(focus_);
}

IntRect RenderView::TakeUpdatedBounds() {
  IntRect r = updated_;
  updated_ = IntRect{};
  return r;
}

void RenderView::Update(RenderScene& scene) {
  if (!hasBitmap_) {
    dirty_.Clear();
    return;
  }
  dirty_.PrepareForRender();
  std::vector<IntRect> rects = dirty_.rects();
  dirty_.Clear();
  for (const IntRect& sub : rects) {
    // Division truncates each side, e.g. sub {3, 5, 17, 9} at factor 4 becomes {0, 1, 4, 2}.
    IntRect px{sub.left / aa_, sub.top / aa_, sub.right / aa_, sub.bottom / aa_};
    if (px.Empty()) continue;
    updated_ = updated_.Union(px);
    RenderClip(scene, px);
  }
}

void RenderView::SetDeviceFontsForStaticText(bool on) {
  if (deviceFontsForStaticText_ == on) return;
  deviceFontsForStaticText_ = on;
  InvalidateAll();
}

void RenderView::RenderClip(RenderScene& scene, IntRect clipPixels) {
  raster_.Begin(bitmap_, clipPixels);
  const IntRect& cs = raster_.clipSub();
  // Begin intersects the clip with the bitmap; if nothing remains, nothing is drawn.
  if (cs.Empty()) return;
  // Temporary records and edges for the background and the focus highlight.
  std::deque<ColorRecord> records;
  std::vector<Edge> backgroundEdges, focusEdges;
  if (hasBackground_) {
    ColorRecord& bg = records.emplace_back();
    bg.color = Pixel64::FromBGRA(background_.b, background_.g, background_.r, 255);
    // Order 0 puts the background below every scene record. Under even-odd, the two vertical lines
    // cover exactly the clip between them.
    bg.order = 0;
    backend_->FinishRecord(bg);
    EdgeBuilder eb(backgroundEdges);
    eb.Add(Curve::Line(cs.left, cs.top, cs.left, cs.bottom), &bg, nullptr, FillRule::EvenOdd);
    eb.Add(Curve::Line(cs.right, cs.top, cs.right, cs.bottom), &bg, nullptr, FillRule::EvenOdd);
    raster_.StampRecord(bg, nullptr);
    raster_.AddEdgeList(backgroundEdges);
    raster_.NextSequence();
  } else {
    // With no background, transparent content composites over the pixels already in the bitmap.
    raster_.SetReadDestination(true);
  }
  // The scene's nodes are added after the background and its sequence step, so they paint over it.
  scene.AddToRasterizer(*this, raster_);
  if (!focus_.Empty()) {
    ColorRecord& fr = records.emplace_back();
    // Opaque yellow (blue 0, green and red 255).
    fr.color = Pixel64::FromBGRA(0, 255, 255, 255);
    backend_->FinishRecord(fr);
    EdgeBuilder eb(focusEdges);
    Stroker st(eb, aa_);
    // The stroke is 3 * aa_ sub-pixels wide, which is three pixels at any factor. The four
    // segments close the rectangle.
    st.BeginPath(3 * aa_, &fr);
    const IntRect& f = focus_;
    st.AddSegment(Curve::Line(f.left, f.top, f.right, f.top));
    st.AddSegment(Curve::Line(f.right, f.top, f.right, f.bottom));
    st.AddSegment(Curve::Line(f.right, f.bottom, f.left, f.bottom));
    st.AddSegment(Curve::Line(f.left, f.bottom, f.left, f.top));
    st.EndPath();
    raster_.StampRecord(fr, nullptr);
    raster_.AddEdgeList(focusEdges);
    raster_.NextSequence();
  }
  raster_.Flush();
  // Released only after Flush, since the edge lists point at these records until the scan ends.
  for (ColorRecord& r : records) backend_->ReleaseRecord(r);
}

}  // namespace vesper
