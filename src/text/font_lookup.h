// Questions asked of a movie's fonts by static text and edit text: which font a name or
// an export name means, which glyph draws a character code, how big a glyph is. Every
// read stays inside the font's tags; a table cut short answers "no glyph".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "movie/character_def.h"

namespace vesper {

class LoadedMovie;

constexpr uint16_t kNoGlyph = 65535;
constexpr int kEmUnits = 1024;  // glyph outlines are drawn in a 1024-unit em square

// The font exported under `name` by the movie or the movies it reaches through imports
// and its parent; null when that entry is not a font.
std::shared_ptr<CharacterDef> FindFontByExportName(LoadedMovie& movie, const std::string& name);
// The font registered under the name with the style bits (0x01 bold, 0x02 italic,
// 0x40 Shift-JIS; other bits ignored), or null.
std::shared_ptr<CharacterDef> FindFontByNameAndStyle(const LoadedMovie& movie, std::string_view name,
                                                     int style);

// The glyph index whose code is `code` (codes are ascending), or kNoGlyph.
uint16_t GlyphForCode(const CharacterDef& font, uint32_t code);
// The character code of glyph `index` in the font information's code table, or -1.
int64_t InfoCodeForGlyph(const CharacterDef& font, int index);

// Where glyph `index`'s shape lies in the movie buffer: [start, end). False when the
// index is beyond the table or the table is cut short.
bool GlyphShapeRange(const CharacterDef& font, int index, MoviePos& start, MoviePos& end);

struct FontMetrics {
  int32_t ascent = 0;   // in the units of `size`
  int32_t descent = 0;
  int32_t leading = 0;
  bool hasLayout = false;
};
// Ascent, descent and leading scaled to `size` (twips, or any unit: |size| / 1024 per
// em unit); zeros when the font has no layout.
FontMetrics Metrics(const CharacterDef& font, int32_t size);
// Glyph `index`'s advance at `size`, truncated to 16 bits; 0 without a layout.
int16_t GlyphAdvance(const CharacterDef& font, int index, int32_t size);
// The kerning adjustment (em units) between two codes, 0 when none.
int16_t KerningAdjustment(const CharacterDef& font, uint16_t left, uint16_t right);

}  // namespace vesper
