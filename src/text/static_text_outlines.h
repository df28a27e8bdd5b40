// Static text drawn as outlines: every glyph's shape through the node's transform, in
// glyph mode, into one geometry per node (records in colour order, then the edges).
#pragma once

#include <memory>

#include "movie/character_def.h"
#include "render/shape_builder.h"

namespace vesper {

// The text's paint records and glyph edges. `options.device` (and `options.stage` at
// 100 %) place the text's own twips; options.clipLayer makes every colour the one shared
// ClipMask record, options.maskRecord feeds a mask clip's record. Never null for a static
// text entry; empty when nothing can be drawn.
std::unique_ptr<ShapeGeometry> BuildStaticTextOutlines(const CharacterDef& text,
                                                       const ShapeBuildOptions& options);

// Whether (x, y), in the text's twips, lies inside a glyph's outline.
bool StaticTextContainsPoint(const CharacterDef& text, Twips x, Twips y);

}  // namespace vesper
