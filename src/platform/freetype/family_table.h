// The fixed table from the font names movies use to the families installed with the
// player's font packages. A name not in the table is looked up as a family of its own.
#pragma once

#include <string>
#include <string_view>

namespace vesper {

// The family that stands for `name` (already mapped from a generic name) in the
// character set (0, 128, 129, 134, 136).
std::string FamilyForFontName(std::string_view name, int characterSet);

}  // namespace vesper
