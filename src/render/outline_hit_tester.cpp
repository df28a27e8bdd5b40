/*
 * Tests a point against a character's real outline after resolving aliases. Static text with a
 * text drawer checks its glyphs, drawn shapes rebuild their outline from the tag body, and every
 * other kind defers to the bounds tester.
 */
#include "render/outline_hit_tester.h"

#include "movie/loaded_movie.h"
#include "render/shape_builder.h"
#include "render/stage_renderer.h"

namespace vesper {

bool OutlineHitTester::Contains(const CharacterDef& character, uint16_t ratio, Twips x,
                                Twips y) {
  const CharacterDef* c = &character;
  // Follows at most eight alias links, so a looped chain stops on whichever character it reached.
  for (int i = 0; c->aliasOf && i < 8; ++i) c = c->aliasOf.get();
  const bool text = text_ && c->owner && c->kind == CharacterKind::StaticText && text_->IsText(*c);
  if (!text && !IsDrawnShape(*c)) return bounds_.Contains(*c, ratio, x, y);
  // Outside the bounds nothing of the shape can be hit; this spares building outlines.
  const Rect& b = c->bounds;
  if (b.IsEmpty() || x < b.xmin || x > b.xmax || y < b.ymin || y > b.ymax) return false;
  if (text) return text_->ContainsPoint(*c, x, y);
  return ShapeContainsPoint(ShapeSource::FromBody(&c->owner->buffer(), c->data, c->dataEnd,
                                                  c->tagCode, c->bounds, c->owner->version()),
                            x, y);
}

}  // namespace vesper
