/*
 * Answers glyph questions by reading a font's tag bodies straight from the movie buffer. Each
 * lookup first follows the definition's alias chain for at most eight links and checks it reached
 * a font of a loaded movie. It then reads tables at offsets recorded in the font's
 * FontCharacterInfo, bounding reads by the tag's end and, for code and shape tables, by the
 * buffer's loaded extent. Code tables are binary-searched; advances and kerning pairs come from
 * the layout block.
 */
#include "text/font_lookup.h"

#include <cstdlib>

#include "movie/export_import.h"
#include "movie/font_tags.h"
#include "movie/loaded_movie.h"
#include "movie/movie_reader.h"

namespace vesper {

namespace {

constexpr uint8_t kFontWideOffsets = 0x08;
constexpr uint8_t kFontWideCodes = 0x04;
constexpr uint8_t kInfoWideCodes = 0x01;

const CharacterDef* Resolve(const CharacterDef* c) {
  for (int i = 0; c && c->aliasOf && i < 8; ++i) c = c->aliasOf.get();
  return c;
}

bool IsFont(const CharacterDef* c) { return c && c->owner && c->kind == CharacterKind::Font; }

// A reader of the font's defining tag body; reads past its end yield zeros.
MovieReader FontReader(const CharacterDef& font, MoviePos at) {
  return MovieReader(&font.owner->buffer(), at, font.owner->version(), font.dataEnd);
}

// Entries that lie wholly inside [table, end) and are `width` bytes each.
int EntriesInside(MoviePos table, MoviePos end, int width, int declared) {
  if (table < 0 || end <= table) return 0;
  // For example a table at 100 ending at 110 holds five 2-byte entries, so a declared count of 8
  // is cut to 5.
  int64_t fit = (int64_t(end) - table) / width;
  return static_cast<int>(std::min<int64_t>(fit, declared));
}

}  // namespace

std::shared_ptr<CharacterDef> FindFontByExportName(LoadedMovie& movie, const std::string& name) {
  std::shared_ptr<CharacterDef> found = FindExport(movie, name);
  if (!found) return nullptr;
  std::shared_ptr<CharacterDef> c = found;
  // The same alias walk as Resolve, but on shared pointers so the returned font is kept alive by
  // the caller's pointer.
  for (int i = 0; c && c->aliasOf && i < 8; ++i) c = c->aliasOf;
  return IsFont(c.get()) ? c : nullptr;
}

std::shared_ptr<CharacterDef> FindFontByNameAndStyle(const LoadedMovie& movie, std::string_view name,
                                                     int style) {
  const auto& names = movie.characters().fontNames;
  // Only style bits 0x43 form the key: a style of 0x07 is looked up as 0x03.
  auto it = names.find(FontNameKey(style & 0x43, name));
  return it == names.end() ? nullptr : it->second;
}

uint16_t GlyphForCode(const CharacterDef& fontDef, uint32_t code) {
  const CharacterDef* font = Resolve(&fontDef);
  if (!IsFont(font)) return kNoGlyph;
  const FontCharacterInfo& f = font->font;
  // Tag 48 carries its own codes; a tag 10 font takes them from its information tag.
  MoviePos table = f.codeTable;
  MoviePos end = font->dataEnd;
  bool wide = f.flags & kFontWideCodes;
  // A font without its own code table falls back to its information tag's codes, end and width
  // flag.
  if (table < 0) {
    table = f.infoCodes;
    end = f.infoEnd;
    wide = f.infoFlags & kInfoWideCodes;
  }
  const int width = wide ? 2 : 1;
  int count = EntriesInside(table, std::min(end, font->owner->buffer().present), width,
                            std::min(f.glyphCount, int(kNoGlyph)));
  MovieReader r(&font->owner->buffer(), table, font->owner->version(), end);
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    r.Seek(table + MoviePos(mid) * width);
    const uint32_t c = wide ? r.ReadU16() : r.ReadU8();
    if (c == code) return static_cast<uint16_t>(mid);
    if (c < code) lo = mid + 1;
    else hi = mid - 1;
  }
  return kNoGlyph;
}

int64_t InfoCodeForGlyph(const CharacterDef& fontDef, int index) {
  const CharacterDef* font = Resolve(&fontDef);
  if (!IsFont(font) || font->font.infoCodes < 0 || index < 0) return -1;
  const FontCharacterInfo& f = font->font;
  const int width = (f.infoFlags & kInfoWideCodes) ? 2 : 1;
  const MoviePos end = std::min(f.infoEnd, font->owner->buffer().present);
  if (index >= EntriesInside(f.infoCodes, end, width, f.glyphCount)) return -1;
  MovieReader r(&font->owner->buffer(), f.infoCodes + MoviePos(index) * width,
                font->owner->version(), end);
  return width == 2 ? r.ReadU16() : r.ReadU8();
}

bool GlyphShapeRange(const CharacterDef& fontDef, int index, MoviePos& start, MoviePos& end) {
  const CharacterDef* font = Resolve(&fontDef);
  if (!IsFont(font) || index < 0 || index >= font->font.glyphCount) return false;
  const FontCharacterInfo& f = font->font;
  const MoviePos tagEnd = std::min(font->dataEnd, font->owner->buffer().present);
  const bool wide = (f.flags & kFontWideOffsets) != 0;
  const int width = wide ? 4 : 2;
  // Tag 48 has one more offset (the code table's), which ends the last glyph; a tag 10
  // font's last glyph ends with the tag.
  const bool hasEndOffset = font->tagCode == 48;
  // The glyph's own offset must lie inside the tag before anything is read.
  if (int64_t(f.glyphTable) + int64_t(index + 1) * width > tagEnd) return false;
  MovieReader r = FontReader(*font, f.glyphTable + MoviePos(index) * width);
  const int64_t from = wide ? r.ReadU32() : r.ReadU16();
  // Offsets count from the glyph table; by default the glyph runs to the tag's end, and the next
  // offset replaces that only when it exists and lies fully inside the tag.
  int64_t to = tagEnd - f.glyphTable;
  if (index + 1 < f.glyphCount || hasEndOffset) {
    if (int64_t(f.glyphTable) + int64_t(index + 2) * width <= tagEnd)
      to = wide ? r.ReadU32() : r.ReadU16();
  }
  // An offset of 0, or one at or past the tag's end, means no shape.
  if (from <= 0 || from >= tagEnd - f.glyphTable) return false;
  start = static_cast<MoviePos>(f.glyphTable + from);
  // With offsets 20 then 12 from a table at 500, start is 520 and end is first 520, which the next
  // step widens to the tag's end.
  end = static_cast<MoviePos>(std::min<int64_t>(f.glyphTable + std::max(to, from), tagEnd));
  // An offset that runs backwards gives the glyph the rest of the tag, still bounded.
  if (end <= start) end = tagEnd;
  return true;
}

FontMetrics Metrics(const CharacterDef& fontDef, int32_t size) {
  FontMetrics m;
  const CharacterDef* font = Resolve(&fontDef);
  if (!IsFont(font) || font->font.layout < 0) return m;
  const int64_t scale = std::llabs(int64_t(size));
  MovieReader r = FontReader(*font, font->font.layout);
  // Ascent and descent are unsigned, leading signed, each scaled by |size| / 1024: an ascent of
  // 900 at size 240 gives 210.
  m.ascent = static_cast<int32_t>(r.ReadU16() * scale / kEmUnits);
  m.descent = static_cast<int32_t>(r.ReadU16() * scale / kEmUnits);
  m.leading = static_cast<int32_t>(r.ReadS16() * scale / kEmUnits);
  m.hasLayout = true;
  return m;
}

int16_t GlyphAdvance(const CharacterDef& fontDef, int index, int32_t size) {
  const CharacterDef* font = Resolve(&fontDef);
  if (!IsFont(font) || font->font.layout < 0 || index < 0 || index >= font->font.glyphCount)
    return 0;
  // The six bytes skipped hold ascent, descent and leading; advances follow at two bytes per
  // glyph.
  MovieReader r = FontReader(*font, font->font.layout + 6 + MoviePos(index) * 2);
  const int64_t advance = r.ReadS16();
  return static_cast<int16_t>(advance * std::llabs(int64_t(size)) / kEmUnits);
}

int16_t KerningAdjustment(const CharacterDef& fontDef, uint16_t left, uint16_t right) {
  const CharacterDef* font = Resolve(&fontDef);
  if (!IsFont(font) || font->font.layout < 0) return 0;
  const FontCharacterInfo& f = font->font;
  // Skips the advance table, then one variable-length bounds rectangle per glyph, giving up with 0
  // if the bounds run past the tag.
  MovieReader r = FontReader(*font, f.layout + 6 + MoviePos(f.glyphCount) * 2);
  for (int i = 0; i < f.glyphCount; ++i) {
    r.ReadRect();  // glyph bounds
    if (r.position() >= font->dataEnd) return 0;
  }
  const bool wide = f.flags & kFontWideCodes;
  const int count = r.ReadU16();
  // Pairs are scanned in order and the first matching pair wins; code width follows the font's
  // wide-codes flag.
  for (int i = 0; i < count && r.position() < font->dataEnd; ++i) {
    const uint16_t a = wide ? r.ReadU16() : r.ReadU8();
    const uint16_t b = wide ? r.ReadU16() : r.ReadU8();
    const int16_t adjust = r.ReadS16();
    if (a == left && b == right) return adjust;
  }
  return 0;
}

}  // namespace vesper
