// Point-in-outline tests against a built shape, with the same fill rules as the scan.
#pragma once

#include "render/shape_geometry.h"

namespace vesper {

// (x, y) in device sub-pixels. True when any of the shape's records ends up active.
bool HitTestGeometry(ShapeGeometry& g, int32_t x, int32_t y);

}  // namespace vesper
