// Builds a display node's paint records and edges from a morph shape at the node's ratio.
// The morph body holds paired styles (start and end), the start records and, behind an
// offset, the end records; each start edge is paired with the next end edge and every
// value is interpolated at the ratio. The result goes through the same EdgeBuilder,
// Stroker and ColorRecords as a shape. Reads never pass the tag: a malformed morph draws
// less (an end list that runs out draws the pairs it has).
#pragma once

#include <memory>

#include "render/shape_builder.h"

namespace vesper {

// A morph body as the dictionary keeps it: after the start and end bounds, up to the end
// of its tag.
struct MorphSource {
  const MovieBuffer* buffer = nullptr;
  MoviePos body = 0;
  MoviePos end = 0;
  Rect startBounds;
  Rect endBounds;
  int version = 6;
};

std::unique_ptr<ShapeGeometry> BuildMorph(const MorphSource& source, uint16_t ratio,
                                          const ShapeBuildOptions& options);

// The bounds (twips) of the morph at `ratio`: the start and end bounds interpolated.
Rect MorphBoundsAt(const MorphSource& source, uint16_t ratio);

// Whether the point (x, y), in the morph's own twips, is inside the outline of its fills
// at `ratio`.
bool MorphContainsPoint(const MorphSource& source, uint16_t ratio, Twips x, Twips y);

}  // namespace vesper
