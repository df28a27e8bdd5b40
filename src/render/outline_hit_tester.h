// Hit testing against real outlines: a point in a shape's hole or between a text's glyphs
// misses it. Shapes and morph shapes (at the node's ratio) are tested against their
// fills, drawn clips against their drawn fills; kinds without an outline of their own here
// (videos) fall back to their bounds.
#pragma once

#include "movie/hit_test.h"
#include "render/text_drawing.h"

namespace vesper {

class OutlineHitTester final : public ShapeHitTester {
 public:
  // Texts are tested on their glyph outlines through `text` (not owned), by bounds without.
  explicit OutlineHitTester(TextDrawing* text = nullptr) : text_(text) {}

  bool Contains(const CharacterDef& character, uint16_t ratio, Twips x, Twips y) override;
  bool ContainsDrawing(const DrawingCommands& drawing, Twips x, Twips y) override;

 private:
  BoundsHitTester bounds_;
  TextDrawing* text_;
};

}  // namespace vesper
