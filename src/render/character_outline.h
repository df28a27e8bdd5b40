// Dictionary entries that are drawn from an outline of their own (shapes and morph
// shapes): where their body lies, their bounds at a ratio, and building their geometry.
#pragma once

#include <memory>

#include "movie/character_def.h"
#include "render/morph_builder.h"
#include "render/shape_builder.h"

namespace vesper {

// Import aliases stand for the exporting movie's entry.
const CharacterDef* ResolveAlias(const CharacterDef* c);

// DefineShape, DefineShape2 or DefineShape3 with a movie behind it.
bool IsShapeCharacter(const CharacterDef& c);
// DefineMorphShape with a movie behind it.
bool IsMorphCharacter(const CharacterDef& c);

ShapeSource ShapeSourceOf(const CharacterDef& c);
MorphSource MorphSourceOf(const CharacterDef& c);

// The character's bounds (twips); a morph's at `ratio`.
Rect OutlineBoundsAt(const CharacterDef& c, uint16_t ratio);

// The geometry of a shape, or of a morph at `ratio`; null for other kinds.
std::unique_ptr<ShapeGeometry> BuildCharacterOutline(const CharacterDef& c, uint16_t ratio,
                                                     const ShapeBuildOptions& options);

}  // namespace vesper
