/*
 * Builds the movie-to-device scale-and-translate matrix. The window in sub-pixels against the
 * movie in twips gives 16.16 scales, which the scale mode then adjusts. The alignment flags pick
 * which movie edge or centre meets the window's, and the translation is floored to whole pixels.
 * For noScale, ComputeExactView reuses that translation, so exact division lands where the matrix
 * does.
 */
#include "render/view_matrix.h"

#include <algorithm>

namespace vesper {

namespace {
// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

Twips ExactView::Scale(Twips v) const {
  // The result is floored: with factor 4, 30 twips give 6, and −1 gives −1 rather than 0.
  return static_cast<Twips>(FloorDiv(int64_t(v) * factor, kTwipsPerPixel));
}

Matrix ComputeViewMatrix(const Rect& movie, IntRect window, int quality, int scaleMode) {
  const int f = AAFactorFor(quality);
  // The window falls back to the movie frame in pixels, using truncating division.
  if (window.Empty()) {
    window = IntRect{movie.xmin / kTwipsPerPixel, movie.ymin / kTwipsPerPixel,
                     movie.xmax / kTwipsPerPixel, movie.ymax / kTwipsPerPixel};
  }
  int64_t wl = int64_t(window.left) * f, wr = int64_t(window.right) * f;
  int64_t wt = int64_t(window.top) * f, wb = int64_t(window.bottom) * f;
  // Sizes are floored at 16 so that no division is by zero.
  int64_t mw = std::max<int64_t>(int64_t(movie.xmax) - movie.xmin, 16);
  int64_t mh = std::max<int64_t>(int64_t(movie.ymax) - movie.ymin, 16);
  // For example, 550 pixels at aa 4 is 2200 sub-pixels; over 11000 twips that gives (2200 << 16) /
  // 11000 = 13107, about 0.2.
  int64_t sx = (std::max<int64_t>(wr - wl, 16) << 16) / mw;
  int64_t sy = (std::max<int64_t>(wb - wt, 16) << 16) / mh;
  // noBorder takes the larger scale and crops; showAll, the default, takes the smaller and fits.
  // exactFit keeps both scales, and noScale uses f / 20 per twip.
  switch (scaleMode & 15) {
    case kNoBorder: sx = sy = std::max(sx, sy); break;
    case kExactFit: break;
    case kNoScale: sx = sy = (int64_t(f) << 16) / kTwipsPerPixel; break;
    default: sx = sy = std::min(sx, sy); break;
  }
  // The chosen movie edge (or centre) lands on the same window edge (or centre); at 100 %
  // twips go to sub-pixels exactly (ExactView).
  const bool noScale = (scaleMode & 15) == kNoScale;
  auto scaleX = [&](int64_t v) { return noScale ? FloorDiv(v * f, kTwipsPerPixel) : (v * sx) >> 16; };
  auto scaleY = [&](int64_t v) { return noScale ? FloorDiv(v * f, kTwipsPerPixel) : (v * sy) >> 16; };
  int64_t tx, ty;
  // Left wins over right when both flags are set. With neither flag, the movie centre meets the
  // window centre.
  if (scaleMode & kAlignLeft) tx = wl - scaleX(movie.xmin);
  else if (scaleMode & kAlignRight) tx = wr - scaleX(movie.xmax);
  else tx = (wl + wr) / 2 - scaleX((int64_t(movie.xmin) + movie.xmax) / 2);
  if (scaleMode & kAlignTop) ty = wt - scaleY(movie.ymin);
  else if (scaleMode & kAlignBottom) ty = wb - scaleY(movie.ymax);
  else ty = (wt + wb) / 2 - scaleY((int64_t(movie.ymin) + movie.ymax) / 2);
  // f is 1, 2 or 4, so clearing its low bits floors to a whole pixel, even for negative values.
  auto floorTo = [f](int64_t v) { return static_cast<Twips>(v & ~int64_t(f - 1)); };
  Matrix m;
  // The scales are clamped to INT32_MAX.
  m.a = static_cast<Fixed16>(std::min<int64_t>(sx, INT32_MAX));
  m.d = static_cast<Fixed16>(std::min<int64_t>(sy, INT32_MAX));
  m.tx = floorTo(tx);
  m.ty = floorTo(ty);
  return m;
}

ExactView ComputeExactView(const Rect& movie, IntRect window, int quality, int scaleMode) {
  ExactView v;
  // Outside noScale, factor stays 0, so the view is inactive.
  if ((scaleMode & 15) != kNoScale) return v;
  const Matrix m = ComputeViewMatrix(movie, window, quality, scaleMode);
  // The translation is copied from the matrix, so exact mapping and matrix mapping share the same
  // pixel-aligned offset.
  v.factor = AAFactorFor(quality);
  v.tx = m.tx;
  v.ty = m.ty;
  return v;
}

}  // namespace vesper
