/*
 * Walks the body of a static text, one record per call. The constructor caps the readable end at
 * both the tag's dataEnd and the buffer's present bytes. It then reads the text matrix and the two
 * bit widths, and sets valid_ only when both widths are at most 32. Next fills the caller's
 * TextRecord from the shared reader position. It clears valid_ at the end record or when the tag
 * runs out inside a record, so every later call returns false.
 */
#include "text/text_records.h"

#include <algorithm>

#include "movie/loaded_movie.h"
#include "movie/tag_table.h"

namespace vesper {

namespace {
constexpr uint8_t kRecordFont = 0x08;
constexpr uint8_t kRecordColor = 0x04;
constexpr uint8_t kRecordY = 0x02;
constexpr uint8_t kRecordX = 0x01;
}  // namespace

TextRecordReader::TextRecordReader(const CharacterDef& text) {
  // Any other kind, or an entry without an owner, leaves valid_ false, so Next returns false at
  // once.
  if (!text.owner || text.kind != CharacterKind::StaticText) return;
  const MovieBuffer& buffer = text.owner->buffer();
  end_ = std::min(text.dataEnd, buffer.present);
  if (text.data < 0 || end_ <= text.data) return;
  r_ = MovieReader(&buffer, text.data, text.owner->version(), end_);
  // Only DefineText2 bodies carry an alpha byte in their colours; every other static text reads
  // RGB.
  alpha_ = text.tagCode == static_cast<int>(TagCode::DefineText2);
  matrix_ = r_.ReadMatrix();
  glyphBits_ = r_.ReadU8();
  advanceBits_ = r_.ReadU8();
  valid_ = glyphBits_ <= 32 && advanceBits_ <= 32;
}

bool TextRecordReader::Next(TextRecord& rec) {
  if (!valid_ || r_.position() >= end_) return false;
  const uint8_t flags = r_.ReadU8();
  if (flags == 0) {
    valid_ = false;
    return false;
  }
  // Fields whose flag is clear are not written, so they keep whatever the caller's record held
  // from the previous call; only glyphs is cleared.
  rec.hasFont = flags & kRecordFont;
  rec.hasColor = flags & kRecordColor;
  rec.hasX = flags & kRecordX;
  rec.hasY = flags & kRecordY;
  if (rec.hasFont) rec.fontId = r_.ReadU16();
  if (rec.hasColor) rec.color = alpha_ ? r_.ReadRGBA() : r_.ReadRGB();
  if (rec.hasX) rec.x = r_.ReadS16();
  if (rec.hasY) rec.y = r_.ReadS16();
  if (rec.hasFont) rec.height = r_.ReadU16();
  const int count = r_.ReadU8();
  rec.glyphs.clear();
  r_.InitBits();
  // Each entry takes glyphBits + advanceBits bits; no more entries than the bits left.
  const int64_t bitsLeft = int64_t(std::max<MoviePos>(0, end_ - r_.position())) * 8;
  const int perEntry = glyphBits_ + advanceBits_;
  // Example: 10 glyph bits plus 6 advance bits is 16 per entry, and 5 bytes left is 40 bits, so at
  // most 2 entries are read whatever count says. With zero-width entries every counted entry is
  // read, each taking no bits.
  const int64_t fit = perEntry == 0 ? count : std::min<int64_t>(count, bitsLeft / perEntry);
  rec.glyphs.reserve(static_cast<size_t>(fit));
  for (int64_t i = 0; i < fit; ++i) {
    TextGlyphEntry g;
    g.index = r_.ReadBits(glyphBits_);
    g.advance = r_.ReadSignedBits(advanceBits_);
    rec.glyphs.push_back(g);
  }
  // The partial record is still returned with the entries that fit; only the following calls stop.
  if (fit < count) valid_ = false;  // the tag ends inside this record
  // Resets the bit state after the packed entries, before the next record's byte fields.
  r_.InitBits();
  return true;
}

}  // namespace vesper
