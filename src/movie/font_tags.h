// Font definitions (tags 10 and 48) and font information (tags 13 and 62): they record
// where a font's tables lie in the movie and enter named fonts in the movie's registry.
#pragma once

#include <string>
#include <string_view>

#include "movie/character_def.h"
#include "movie/movie_reader.h"

namespace vesper {

class LoadedMovie;

// The registry key of a font: one character (style + 32) and then the name. `style` is
// 0x01 bold, 0x02 italic, 0x40 Shift-JIS.
std::string FontNameKey(int style, std::string_view name);

// `body` is positioned after the character id, bounded by the tag's end.
void ReadFontDefinition(LoadedMovie& movie, CharacterDef& font, int code, MovieReader& body);
// `body` is positioned at the tag body (the font id first).
void ReadFontInformation(LoadedMovie& movie, int code, MovieReader& body);

}  // namespace vesper
