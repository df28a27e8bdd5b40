#include "render/view_matrix.h"

#include <algorithm>

namespace vesper {

Matrix ComputeViewMatrix(const Rect& movie, IntRect window, int quality, int scaleMode) {
  const int f = AAFactorFor(quality);
  if (window.Empty()) {
    window = IntRect{movie.xmin / kTwipsPerPixel, movie.ymin / kTwipsPerPixel,
                     movie.xmax / kTwipsPerPixel, movie.ymax / kTwipsPerPixel};
  }
  int64_t wl = int64_t(window.left) * f, wr = int64_t(window.right) * f;
  int64_t wt = int64_t(window.top) * f, wb = int64_t(window.bottom) * f;
  int64_t mw = std::max<int64_t>(int64_t(movie.xmax) - movie.xmin, 16);
  int64_t mh = std::max<int64_t>(int64_t(movie.ymax) - movie.ymin, 16);
  int64_t sx = (std::max<int64_t>(wr - wl, 16) << 16) / mw;
  int64_t sy = (std::max<int64_t>(wb - wt, 16) << 16) / mh;
  switch (scaleMode & 15) {
    case kNoBorder: sx = sy = std::max(sx, sy); break;
    case kExactFit: break;
    case kNoScale: sx = sy = (int64_t(f) << 16) / kTwipsPerPixel; break;
    default: sx = sy = std::min(sx, sy); break;
  }
  // The chosen movie edge (or centre) lands on the same window edge (or centre).
  int64_t tx, ty;
  if (scaleMode & kAlignLeft) tx = wl - ((movie.xmin * sx) >> 16);
  else if (scaleMode & kAlignRight) tx = wr - ((movie.xmax * sx) >> 16);
  else tx = (wl + wr) / 2 - (((int64_t(movie.xmin) + movie.xmax) / 2 * sx) >> 16);
  if (scaleMode & kAlignTop) ty = wt - ((movie.ymin * sy) >> 16);
  else if (scaleMode & kAlignBottom) ty = wb - ((movie.ymax * sy) >> 16);
  else ty = (wt + wb) / 2 - (((int64_t(movie.ymin) + movie.ymax) / 2 * sy) >> 16);
  auto floorTo = [f](int64_t v) { return static_cast<Twips>(v & ~int64_t(f - 1)); };
  Matrix m;
  m.a = static_cast<Fixed16>(std::min<int64_t>(sx, INT32_MAX));
  m.d = static_cast<Fixed16>(std::min<int64_t>(sy, INT32_MAX));
  m.tx = floorTo(tx);
  m.ty = floorTo(ty);
  return m;
}

}  // namespace vesper
