/*
 * Computes the view states for zoom, show-all, actual size and panning, each as a modified copy of
 * the input. Zoom maps the client area back to twips through the stage matrix, scales that
 * rectangle about a centre point and clamps it into the movie frame with `FitAxis`. A result that
 * covers the whole frame becomes show-all. Pan shifts the stored view rectangle by the pointer
 * movement, converted to twips through the view's twips-per-pixel ratio.
 */
#include "app/view_zoom.h"

#include <algorithm>


namespace vesper {

namespace {

// The low four bits of `scaleMode` select the scale mode. The functions below change only those
// bits and keep the higher ones.
constexpr int kScaleModeMask = 0x0F;

// Moves [lo, lo + size) inside [min, max), then clips it to that range.
void FitAxis(int64_t& lo, int64_t& size, Twips min, Twips max) {
  // For example, with lo 900, size 200 and range [0, 1000), lo moves to 800. With size 1200, lo
  // ends at 0 and size shrinks to 1000.
  if (lo + size > max) lo = max - size;
  if (lo < min) lo = min;
  size = std::min<int64_t>(size, int64_t{max} - lo);
}

Rect CurrentViewTwips(const ViewParams& current) {
  Matrix m = StageMatrixFor(current);
  Twips x0, y0, x1, y1;
  ClientToTwips(m, current.quality, 0, 0, x0, y0);
  // The current view is the twip rectangle under the client corners (0, 0) and (width, height).
  ClientToTwips(m, current.quality, current.client.width, current.client.height, x1, y1);
  return Rect::FromCorners(x0, y0, x1, y1);
}

}  // namespace

ViewState ShowAllView(const ViewState& state) {
  ViewState s = state;
  if ((s.scaleMode & kScaleModeMask) == 3) s.scaleMode = s.scaleMode & ~kScaleModeMask;
  s.viewRect = Rect{};
  return s;
}

ViewState ActualSizeView(const ViewState& state) {
  ViewState s = state;
  s.scaleMode = (s.scaleMode & ~kScaleModeMask) | 3;
  s.viewRect = Rect{};
  return s;
}

ViewState ZoomView(const ViewParams& current, const ViewState& state, const Rect& frame,
                   int32_t factor, std::optional<ClientPoint> around) {
  if (frame.IsEmpty() || current.client.empty()) return state;
  Rect view = CurrentViewTwips(current);
  int64_t cx, cy;
  if (around) {
    Twips px, py;
    ClientToTwips(StageMatrixFor(current), current.quality, around->x, around->y, px, py);
    cx = px;
    cy = py;
  } else {
    cx = (int64_t{view.xmin} + view.xmax) / 2;
    cy = (int64_t{view.ymin} + view.ymax) / 2;
  }
  ViewState s = state;
  if ((s.scaleMode & kScaleModeMask) == 3) s.scaleMode &= ~kScaleModeMask;  // showAll
  // At most one twip per client pixel.
  int64_t w = std::max<int64_t>((int64_t{view.xmax - view.xmin} * factor) >> 16, current.client.width);
  int64_t h = std::max<int64_t>((int64_t{view.ymax - view.ymin} * factor) >> 16, current.client.height);
  int64_t x = cx - w / 2, y = cy - h / 2;
  FitAxis(x, w, frame.xmin, frame.xmax);
  FitAxis(y, h, frame.ymin, frame.ymax);
  // When the clamped rectangle covers the whole frame, the result is show-all with an empty view
  // rectangle instead of a frame-sized one.
  if (x <= frame.xmin && x + w >= frame.xmax && y <= frame.ymin && y + h >= frame.ymax) {
    return ShowAllView(s);
  }
  s.viewRect = Rect{static_cast<Twips>(x), static_cast<Twips>(x + w), static_cast<Twips>(y),
                    static_cast<Twips>(y + h)};
  return s;
}

ViewState PanView(const ViewParams& current, const ViewState& state, const Rect& frame, int dx,
                  int dy) {
  // Panning applies only to a zoomed view, since show-all has no rectangle to move.
  if (!state.zoomed() || current.client.empty() || frame.IsEmpty()) return state;
  Rect v = state.viewRect;
  int64_t w = int64_t{v.xmax} - v.xmin, h = int64_t{v.ymax} - v.ymin;
  // For example, a 2000-twip view in a 400-pixel client with dx 40 lowers xmin by 200 twips.
  // Dragging right brings content from the left into view, so the movie follows the pointer.
  int64_t x = v.xmin - int64_t{dx} * w / current.client.width;
  int64_t y = v.ymin - int64_t{dy} * h / current.client.height;
  FitAxis(x, w, frame.xmin, frame.xmax);
  FitAxis(y, h, frame.ymin, frame.ymax);
  ViewState s = state;
  s.viewRect = Rect{static_cast<Twips>(x), static_cast<Twips>(x + w), static_cast<Twips>(y),
                    static_cast<Twips>(y + h)};
  return s;
}

}  // namespace vesper
