// Builds a display node's paint records and edges from a shape definition, walking the
// shape body once with the node's device transform. The body is read inside its tag: a
// malformed shape draws less, it never reads past the tag.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/records.h"
#include "movie/movie_buffer.h"
#include "render/shape_geometry.h"
#include "render/view_matrix.h"

namespace vesper {

class PaintBackend;

// Where a shape definition lives: either the position of its defining tag's header
// (DefineShape, DefineShape2 or DefineShape3), or, as a dictionary entry keeps it, the
// body after the bounds with its end, tag code and bounds. Reads never pass the end.
struct ShapeSource {
  const MovieBuffer* buffer = nullptr;
  MoviePos tagStart = 0;
  int version = 6;
  MoviePos bodyStart = -1;  // when >= 0: the body after the bounds, up to bodyEnd
  MoviePos bodyEnd = -1;
  int tagCode = 0;
  Rect bounds;

  static ShapeSource FromBody(const MovieBuffer* buffer, MoviePos body, MoviePos end,
                              int tagCode, const Rect& bounds, int version = 6) {
    ShapeSource s;
    s.buffer = buffer;
    s.bodyStart = body;
    s.bodyEnd = end;
    s.tagCode = tagCode;
    s.bounds = bounds;
    s.version = version;
    return s;
  }
};

struct ShapeBuildOptions {
  Matrix device;  // shape twips to device sub-pixels
  // At 100 %: outline points go through `stage` (shape twips to stage twips) and then
  // `exactView`, so whole pixels land exactly; `device` still maps fills and line widths.
  ExactView exactView;
  Matrix stage;
  ColorXform cxform;
  int aaFactor = 4;
  bool fillOnly = false;   // outlines of fills only (mask sprites' shapes, hit tests)
  bool clipLayer = false;  // every fill becomes one shared ClipMask record
  bool singleFillWinding = false;  // one-fill edges use Winding instead of EvenOdd
  // A shape inside a mask clip: its filled outline goes to this ClipMask record, shared by
  // every shape of the clip. Edges are oriented so that filled areas count the same sign
  // under the Winding rule whatever the matrix or fill side, so the clip's overlapping
  // shapes unite; edges between two fills of the shape and all lines are left out.
  ColorRecord* maskRecord = nullptr;
  // The decoded image of a bitmap character, or null when the id names no bitmap.
  std::function<const BitmapImage*(uint16_t id)> lookupBitmap;
  PaintBackend* backend = nullptr;  // finishes every record for painting
};

// Reads the tag header at source.tagStart, the character id and bounds, then the body.
// Returns null when the tag is not a shape definition.
std::unique_ptr<ShapeGeometry> BuildShape(const ShapeSource& source,
                                          const ShapeBuildOptions& options);

// Adds the edges of one font glyph (the bytes from `glyph` up to `end`: the fill and line
// index widths, then shape records) to `geometry`. The glyph has no styles of its own:
// its fill 1 is `fill` (or options.maskRecord inside a mask clip), it has no lines, and
// one-fill edges use EvenOdd. `largeCoordinates`: the device outline may pass +-32000.
void AddGlyphOutline(const MovieBuffer& buffer, MoviePos glyph, MoviePos end, int version,
                     const ShapeBuildOptions& options, ColorRecord* fill, bool largeCoordinates,
                     ShapeGeometry& geometry);

// Turns a mask outline so that its filled areas count +1 under the Winding rule.
void OrientMaskOutline(std::vector<Edge>& edges);

// The shape's bounds (twips) from its tag, or an empty Rect.
Rect ReadShapeBounds(const ShapeSource& source);

// Whether the point (x, y), in the shape's own twips, is inside the outline of its fills
// (the hit test of a shape character). The outline is built around the point, so shapes
// of any size are tested at full precision near it.
bool ShapeContainsPoint(const ShapeSource& source, Twips x, Twips y,
                        bool singleFillWinding = false);

// Device image of a twips rectangle under `m` (sub-pixels), the box of its four corners.
Rect TransformRect(const Matrix& m, const Rect& r);

}  // namespace vesper
