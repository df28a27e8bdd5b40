// The region to redraw, in device sub-pixels: at most four rectangles between frames
// (three after every append), merged when merging wastes no area, and cut into
// non-overlapping bands before rendering so no pixel is drawn twice.
#pragma once

#include <vector>

#include "render/rasterizer.h"

namespace vesper {

class DirtyList {
 public:
  static constexpr int kMaxRects = 4;

  // Clears the list and sets the bounds every rectangle is clipped to.
  void SetViewBounds(IntRect bounds) { bounds_ = bounds; }
  const IntRect& viewBounds() const { return bounds_; }

  // Grows `r` by `margin` on every side, clips it to the view and appends it; then tries
  // one merge of the pair that wastes least.
  void Add(IntRect r, int margin);
  // Merges while some pair wastes negative area, then splits overlapping pairs.
  void PrepareForRender();
  void Clear();

  const std::vector<IntRect>& rects() const { return rects_; }
  const IntRect& bounds() const { return union_; }
  bool Empty() const { return rects_.empty(); }

  // Area of the union minus both areas: negative when the two overlap more than the
  // union adds.
  static int64_t Waste(const IntRect& a, const IntRect& b) {
    return a.Union(b).Area() - a.Area() - b.Area();
  }

 private:
  bool MergeBest(bool onlyNegative);
  static void Band(IntRect& first, IntRect& second);

  IntRect bounds_;
  std::vector<IntRect> rects_;
  IntRect union_;
};

}  // namespace vesper
