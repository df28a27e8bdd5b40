// Static text drawn with device fonts: the fonts' information tags turn glyph indexes
// into character codes, and the FontService draws runs of them where the outlines would
// have been. Only tag 11 text whose every font qualifies is drawn this way; everything
// else keeps its outlines.
#pragma once

#include "base/records.h"
#include "movie/character_def.h"

namespace vesper {

class FontService;
class Rasterizer;

// Most characters drawn by one call of the service.
constexpr int kMaxDeviceRun = 126;

// Tests (once, remembering the answer in the text's and fonts' status) whether the text
// can be drawn with device fonts.
bool CanDrawWithDeviceFonts(const CharacterDef& text, FontService& fonts);

// Flushes what the rasterizer holds, then draws the text's runs over it inside the
// rasterizer's clip. `device` maps the text's twips to device sub-pixels. Returns false,
// drawing nothing, when the text is turned, skewed or mirrored.
bool DrawStaticTextWithDeviceFonts(const CharacterDef& text, const Matrix& device,
                                   const ColorXform& cxform, FontService& fonts,
                                   Rasterizer& rasterizer);

}  // namespace vesper
