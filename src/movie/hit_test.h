// The shape-containment test behind pointer hit testing. The rasterizer answers it from
// the real outlines; BoundsHitTester answers from the character's bounds rectangle.
#pragma once

#include <cstdint>

#include "base/matrix_math.h"
#include "base/records.h"
#include "movie/character_def.h"
#include "movie/drawing_commands.h"

namespace vesper {

class ShapeHitTester {
 public:
  virtual ~ShapeHitTester() = default;
  // Whether the character's own shape contains (x, y), given in the character's
  // coordinates (twips). `ratio` selects the morph stage of morph shapes.
  virtual bool Contains(const CharacterDef& character, uint16_t ratio, Twips x, Twips y) = 0;
  // Whether what scripts drew on a clip contains (x, y), in the clip's coordinates.
  virtual bool ContainsDrawing(const DrawingCommands& drawing, Twips x, Twips y) = 0;
};

// Inside the bounds rectangle of shapes, morph shapes (bounds at the ratio), texts, edit texts
// and videos; nothing for other kinds.
class BoundsHitTester final : public ShapeHitTester {
 public:
  bool Contains(const CharacterDef& character, uint16_t ratio, Twips x, Twips y) override;
  bool ContainsDrawing(const DrawingCommands& drawing, Twips x, Twips y) override;
};

}  // namespace vesper
