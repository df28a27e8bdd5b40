#include "render/shape_geometry.h"

#include <algorithm>
#include <climits>

#include "render/paint_backend.h"

namespace vesper {

void ShapeGeometry::ComputeBounds() {
  left = top = INT32_MAX;
  right = bottom = INT32_MIN;
  for (const Edge& e : edges) {
    left = std::min({left, int32_t(e.x0), int32_t(e.cx), int32_t(e.x1)});
    right = std::max({right, int32_t(e.x0), int32_t(e.cx), int32_t(e.x1)});
    top = std::min(top, int32_t(e.y0));
    bottom = std::max(bottom, int32_t(e.y1));
  }
  if (edges.empty()) left = top = right = bottom = 0;
  // Edges toggle at their x and cover up to the next edge: one more unit on the right.
  right += 1;
}

ShapeGeometry::~ShapeGeometry() {
  if (backend)
    for (ColorRecord& r : records) backend->ReleaseRecord(r);
}

}  // namespace vesper
