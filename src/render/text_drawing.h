// Characters drawn from glyphs (static text) are read by the text floor above; the
// renderer and the hit tester reach them through this contract, which the player wires.
#pragma once

#include <memory>

#include "base/records.h"
#include "movie/character_def.h"
#include "render/shape_builder.h"

namespace vesper {

class Rasterizer;
class RenderView;

class TextDrawing {
 public:
  virtual ~TextDrawing() = default;

  // Whether the (resolved) character is a text drawn from glyph outlines.
  virtual bool IsText(const CharacterDef& character) const = 0;
  // The text's records and glyph edges for the node's transform. `options` carries the
  // device and stage matrices, colour transform and the clip-layer or mask-clip role.
  virtual std::unique_ptr<ShapeGeometry> BuildOutlines(const CharacterDef& text,
                                                       const ShapeBuildOptions& options) = 0;
  // Whether (x, y), in the text's own twips, is inside a glyph outline.
  virtual bool ContainsPoint(const CharacterDef& text, Twips x, Twips y) = 0;
  // Draws the text with device fonts when the view asks for it and the text qualifies;
  // returns false (drawing nothing) when the outlines must be used. `device` maps the
  // text's twips to device sub-pixels; `clipPixels` bounds what may change.
  virtual bool DrawWithDeviceFonts(const CharacterDef& text, const Matrix& device,
                                   const ColorXform& cxform, RenderView& view,
                                   Rasterizer& rasterizer) = 0;
};

}  // namespace vesper
