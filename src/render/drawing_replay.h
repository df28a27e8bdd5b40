// Replays a clip's drawing commands into paint records and edges, through the same
// EdgeBuilder and Stroker as shapes: fills go to the EdgeBuilder with the EvenOdd rule,
// lines to the Stroker. Fill records are made when their first edge needs them.
#pragma once

#include <memory>

#include "movie/drawing_commands.h"
#include "render/shape_builder.h"

namespace vesper {

std::unique_ptr<ShapeGeometry> ReplayDrawing(const DrawingCommands& drawing,
                                             const ShapeBuildOptions& options);

// Whether the point (x, y), in the clip's twips, is inside the outline of the drawn fills.
bool DrawingContainsPoint(const DrawingCommands& drawing, Twips x, Twips y);

}  // namespace vesper
