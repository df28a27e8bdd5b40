// Shape records shared by the shape, morph shape and font codecs: style arrays, index
// widths and edge records, in both directions.
#pragma once

#include "lib/tag_parser.h"
#include "lib/tag_printer.h"

namespace vesper::tools {

// `glyph { bits F L; records { } }` ending exactly at `end`.
bool DumpGlyph(TagPrinter& p, MoviePos end);
// The glyph's block, after its word.
bool ParseGlyph(TagParser& p, MovieWriter& w);

}  // namespace vesper::tools
