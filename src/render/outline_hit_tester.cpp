#include "render/outline_hit_tester.h"

#include "movie/loaded_movie.h"
#include "render/character_outline.h"
#include "render/drawing_replay.h"

namespace vesper {

namespace {

bool InsideRect(const Rect& b, Twips x, Twips y) {
  return !b.IsEmpty() && x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax;
}

}  // namespace

bool OutlineHitTester::Contains(const CharacterDef& character, uint16_t ratio, Twips x,
                                Twips y) {
  const CharacterDef* c = ResolveAlias(&character);
  const bool text = text_ && c->owner && c->kind == CharacterKind::StaticText && text_->IsText(*c);
  const bool morph = IsMorphCharacter(*c);
  if (!text && !morph && !IsShapeCharacter(*c)) return bounds_.Contains(*c, ratio, x, y);
  // Outside the bounds nothing of the shape can be hit; this spares building outlines.
  if (!InsideRect(OutlineBoundsAt(*c, ratio), x, y)) return false;
  if (text) return text_->ContainsPoint(*c, x, y);
  if (morph) return MorphContainsPoint(MorphSourceOf(*c), ratio, x, y);
  return ShapeContainsPoint(ShapeSourceOf(*c), x, y);
}

bool OutlineHitTester::ContainsDrawing(const DrawingCommands& drawing, Twips x, Twips y) {
  if (!InsideRect(drawing.bounds(), x, y)) return false;
  return DrawingContainsPoint(drawing, x, y);
}

}  // namespace vesper
