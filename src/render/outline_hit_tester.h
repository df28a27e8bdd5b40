// Hit testing against real outlines: a point in a shape's hole or between a text's glyphs
// misses it. Kinds without an outline of their own here (videos, morph shapes for now)
// fall back to their bounds.
#pragma once

#include "movie/hit_test.h"
#include "render/text_drawing.h"

namespace vesper {

class OutlineHitTester final : public ShapeHitTester {
 public:
  // Texts are tested on their glyph outlines through `text` (not owned), by bounds without.
  explicit OutlineHitTester(TextDrawing* text = nullptr) : text_(text) {}

  bool Contains(const CharacterDef& character, uint16_t ratio, Twips x, Twips y) override;

 private:
  BoundsHitTester bounds_;
  TextDrawing* text_;
};

}  // namespace vesper
