// Hit testing against real outlines: a point in a shape's hole misses it. Shapes and
// morph shapes (at the node's ratio) are tested against their fills, drawn clips against
// their drawn fills; kinds without an outline of their own here (texts, videos) fall
// back to their bounds.
#pragma once

#include "movie/hit_test.h"

namespace vesper {

class OutlineHitTester final : public ShapeHitTester {
 public:
  bool Contains(const CharacterDef& character, uint16_t ratio, Twips x, Twips y) override;
  bool ContainsDrawing(const DrawingCommands& drawing, Twips x, Twips y) override;

 private:
  BoundsHitTester bounds_;
};

}  // namespace vesper
