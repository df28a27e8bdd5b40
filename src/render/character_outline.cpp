/*
 * Sends a dictionary entry to the shape builder or the morph builder. The kind and tag checks pick
 * the builder. The source helpers gather the owning movie's buffer, body range, bounds and version
 * for that builder. Bounds and geometry both go through the same morph check, so a morph is
 * measured and built at the given ratio, while every other entry keeps its stored bounds.
 */
#include "render/character_outline.h"

#include "movie/loaded_movie.h"
#include "movie/tag_table.h"

namespace vesper {

const CharacterDef* ResolveAlias(const CharacterDef* c) {
  // Follows at most 8 alias links, so a cycle of aliases ends instead of looping; a longer chain
  // still returns an alias, and null input returns null.
  for (int i = 0; c && c->aliasOf && i < 8; ++i) c = c->aliasOf.get();
  return c;
}

bool IsShapeCharacter(const CharacterDef& c) {
  // The owner test matters because ShapeSourceOf and MorphSourceOf dereference c.owner without
  // checking it.
  return c.owner && c.kind == CharacterKind::Shape &&
         (c.tagCode == static_cast<int>(TagCode::DefineShape) ||
          c.tagCode == static_cast<int>(TagCode::DefineShape2) ||
          c.tagCode == static_cast<int>(TagCode::DefineShape3));
}

bool IsMorphCharacter(const CharacterDef& c) {
  return c.owner && c.kind == CharacterKind::MorphShape &&
         c.tagCode == static_cast<int>(TagCode::DefineMorphShape);
}

ShapeSource ShapeSourceOf(const CharacterDef& c) {
  return ShapeSource::FromBody(&c.owner->buffer(), c.data, c.dataEnd, c.tagCode, c.bounds,
                               c.owner->version());
}

MorphSource MorphSourceOf(const CharacterDef& c) {
  MorphSource s;
  s.buffer = &c.owner->buffer();
  s.body = c.data;
  s.end = c.dataEnd;
  s.startBounds = c.bounds;
  s.endBounds = c.morphEndBounds;
  s.version = c.owner->version();
  return s;
}

Rect OutlineBoundsAt(const CharacterDef& c, uint16_t ratio) {
  if (IsMorphCharacter(c)) return MorphBoundsAt(MorphSourceOf(c), ratio);
  // Plain shapes and every non-morph kind ignore `ratio`.
  return c.bounds;
}

std::unique_ptr<ShapeGeometry> BuildCharacterOutline(const CharacterDef& c, uint16_t ratio,
                                                     const ShapeBuildOptions& options) {
  if (IsMorphCharacter(c)) return BuildMorph(MorphSourceOf(c), ratio, options);
  if (IsShapeCharacter(c)) return BuildShape(ShapeSourceOf(c), options);
  return nullptr;
}

}  // namespace vesper
