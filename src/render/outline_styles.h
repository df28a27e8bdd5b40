// The pieces every outline source shares when it feeds the EdgeBuilder and Stroker:
// shapes, morph shapes and drawing commands map points, size lines, colour solid records,
// and choose fill rules the same way (mask outlines are oriented by OrientMaskOutline).
#pragma once

#include <vector>

#include "render/shape_builder.h"

namespace vesper {

// Device sub-pixel image of an outline point given in the source's twips. At 100 % the
// point goes through the stage matrix and the exact view, so whole pixels land exactly.
void MapOutlinePoint(const ShapeBuildOptions& options, Twips x, Twips y, int32_t& dx, int32_t& dy);

// A line width in device sub-pixels: the length of (w, w) under the matrix's linear part,
// times 1/sqrt(2). A non-zero width never comes out below 1.
int32_t DeviceLineWidth(const Matrix& device, int32_t widthTwips);

// A new colour record of `geometry` for style number `order` (the node's sequence fills
// the high bits when drawn), built with the source's device matrix.
ColorRecord& AddColorRecord(ShapeGeometry& geometry, uint32_t order, const ShapeBuildOptions& options);
// Hands a finished record to the paint backend, when the options name one.
void FinishColorRecord(ColorRecord& rec, const ShapeBuildOptions& options);

// Makes `rec` a solid colour: the colour transform applied, then premultiplied.
void SetSolidColor(ColorRecord& rec, RGBA color, const ColorXform& cxform);

// Whether an outline whose device bounds are `device` needs the EdgeBuilder's handling of
// coordinates beyond the 16-bit range (lines reach past the bounds; a margin covers them).
bool NeedsLargeCoordinates(const Rect& device);

// The fills an edge is added with, from the two fill styles its record selects.
struct EdgeFills {
  ColorRecord* fill0 = nullptr;
  ColorRecord* fill1 = nullptr;
  FillRule rule = FillRule::EvenOdd;
  bool reversed = false;  // mask parts: the edge is added reversed
};
// One present fill goes to fill0 (EvenOdd, or Winding for single-fill-winding sources);
// two give BothFills. Inside a mask clip every one-fill edge feeds the mask record with
// its fill on the left.
EdgeFills SelectEdgeFills(ColorRecord* f0, ColorRecord* f1, const ShapeBuildOptions& options);

}  // namespace vesper
