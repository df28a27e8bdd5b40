// Hit testing against real shape outlines: a point in a shape's hole misses it. Kinds
// without an outline of their own here (texts, videos, morph shapes for now) fall back
// to their bounds.
#pragma once

#include "movie/hit_test.h"

namespace vesper {

class OutlineHitTester final : public ShapeHitTester {
 public:
  bool Contains(const CharacterDef& character, uint16_t ratio, Twips x, Twips y) override;

 private:
  BoundsHitTester bounds_;
};

}  // namespace vesper
