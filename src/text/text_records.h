// Reads the body of a static text (tags 11 and 33) after its id and bounds: the text
// matrix, the two bit widths and the text records. Reads stay inside the tag; a body cut
// short ends the records early, and bit widths above 32 are refused (nothing is read).
#pragma once

#include <cstdint>
#include <vector>

#include "base/records.h"
#include "movie/character_def.h"
#include "movie/movie_reader.h"

namespace vesper {

struct TextGlyphEntry {
  uint32_t index = 0;   // into the font's glyph table
  int32_t advance = 0;  // twips, in the text's space
};

struct TextRecord {
  bool hasFont = false;  // font and height present
  uint16_t fontId = 0;
  uint16_t height = 0;   // twips
  bool hasColor = false;
  RGBA color;            // opaque for tag 11
  bool hasX = false, hasY = false;
  int16_t x = 0, y = 0;
  std::vector<TextGlyphEntry> glyphs;
};

class TextRecordReader {
 public:
  // `text` is a static text entry (its data is the body after the bounds).
  explicit TextRecordReader(const CharacterDef& text);

  bool valid() const { return valid_; }
  const Matrix& matrix() const { return matrix_; }
  // The next record, or false at the end record, the end of the tag or a refused body.
  bool Next(TextRecord& record);

 private:
  MovieReader r_;
  MoviePos end_ = 0;
  bool alpha_ = false;
  bool valid_ = false;
  Matrix matrix_;
  int glyphBits_ = 0, advanceBits_ = 0;
};

}  // namespace vesper
