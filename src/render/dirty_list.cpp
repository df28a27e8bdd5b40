/*
 * Keeps the redraw region as a few rectangles. Add grows, clips and appends each rectangle, then
 * may merge the pair whose merge wastes least. PrepareForRender merges every pair whose merge
 * saves area, then reshapes each overlapping pair into bands. union_ is the bounding box of
 * everything added since Clear, and bounds_ survives Clear.
 */
#include "render/dirty_list.h"

#include <algorithm>
#include <limits>

namespace vesper {

void DirtyList::Clear() {
  rects_.clear();
  union_ = IntRect{};
}

void DirtyList::Add(IntRect r, int margin) {
  r = IntRect{r.left - margin, r.top - margin, r.right + margin, r.bottom + margin};
  r = r.Intersect(bounds_);
  if (r.Empty()) return;
  rects_.push_back(r);
  union_ = union_.Union(r);
  // Below kMaxRects only a merge that saves area happens; when an append brings the list to four,
  // the cheapest pair is merged even if it adds area, leaving at most three.
  MergeBest(rects_.size() < kMaxRects);
}

bool DirtyList::MergeBest(bool onlyNegative) {
  if (rects_.size() < 2) return false;
  // Tries every pair; on equal waste the first pair found is kept.
  int64_t best = std::numeric_limits<int64_t>::max();
  size_t bi = 0, bj = 0;
  for (size_t i = 0; i < rects_.size(); i++)
    for (size_t j = i + 1; j < rects_.size(); j++) {
      int64_t w = Waste(rects_[i], rects_[j]);
      if (w < best) best = w, bi = i, bj = j;
    }
  // A zero-waste pair, such as two rectangles that only touch, is not merged when only negative
  // waste is allowed.
  if (onlyNegative && best >= 0) return false;
  rects_[bi] = rects_[bi].Union(rects_[bj]);
  rects_.erase(rects_.begin() + bj);
  return true;
}

void DirtyList::Band(IntRect& first, IntRect& second) {
  const IntRect& hi = first.top <= second.top ? first : second;   // higher top
  const IntRect& lo = first.top <= second.top ? second : first;
  const IntRect& deeper = first.bottom >= second.bottom ? first : second;  // lower bottom
  const IntRect& shallower = first.bottom >= second.bottom ? second : first;
  // Example: first {0,0,10,10} and second {5,5,20,20} give top {0,0,10,5}, middle {0,5,20,10} and
  // bottom {5,10,20,20}. Both wastes are 50, so first becomes top and second becomes {0,5,20,20}.
  IntRect top{hi.left, hi.top, hi.right, lo.top};
  IntRect middle{std::min(first.left, second.left), lo.top, std::max(first.right, second.right),
                 shallower.bottom};
  IntRect bottom{deeper.left, shallower.bottom, deeper.right, deeper.bottom};
  // The top is empty when both tops are equal, and the bottom when both bottoms are equal; each is
  // reset to the default rect before the unions.
  if (top.Empty()) top = IntRect{};
  if (bottom.Empty()) bottom = IntRect{};
  int64_t wasteTop = top.Union(middle).Area() - top.Area() - middle.Area();
  int64_t wasteBottom = bottom.Union(middle).Area() - bottom.Area() - middle.Area();
  if (wasteTop < wasteBottom) {
    first = top.Union(middle);
    second = bottom;
  } else {
    first = top;
    second = bottom.Union(middle);
  }
}

void DirtyList::PrepareForRender() {
  while (MergeBest(true)) {
  }
  for (size_t i = 0; i < rects_.size(); i++)
    for (size_t j = i + 1; j < rects_.size(); j++)
      if (rects_[i].Overlaps(rects_[j])) Band(rects_[i], rects_[j]);
  // Bands left empty by the split are removed.
  rects_.erase(std::remove_if(rects_.begin(), rects_.end(),
                              [](const IntRect& r) { return r.Empty(); }),
               rects_.end());
}

}  // namespace vesper
