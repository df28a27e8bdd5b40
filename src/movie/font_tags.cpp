/*
 * Reads font definition and font information tags into a font character's FontCharacterInfo,
 * recording positions of its offset, code and layout tables inside the movie buffer rather than
 * copying them. Both readers enter named fonts into the movie's font registry under FontNameKey.
 * Because registration uses try_emplace, the first font registered for a style and name keeps it.
 */
#include "movie/font_tags.h"

#include "movie/loaded_movie.h"
#include "movie/tag_table.h"

namespace vesper {

namespace {

constexpr uint8_t kFontWideOffsets = 0x08;
constexpr uint8_t kFontShiftJis = 0x40;
constexpr uint8_t kInfoShiftJis = 0x20;
constexpr uint8_t kInfoItalic = 0x04;
constexpr uint8_t kInfoBold = 0x02;

std::string ReadName(MovieReader& r) {
  uint8_t length = r.ReadU8();
  std::string name(length, '\0');
  // The name is trimmed to the bytes actually read, so a truncated body yields a shorter name.
  name.resize(static_cast<size_t>(r.ReadBytes(reinterpret_cast<uint8_t*>(name.data()), length)));
  return name;
}

void Register(LoadedMovie& movie, int style, const std::string& name,
              const std::shared_ptr<CharacterDef>& font) {
  movie.characters().fontNames.try_emplace(FontNameKey(style, name), font);
}

}  // namespace

std::string FontNameKey(int style, std::string_view name) {
  // Only the bold, italic and Shift-JIS bits are kept. For example, bold italic (0x03) becomes
  // character 35, and the name follows.
  std::string key(1, static_cast<char>((style & 0x43) + 32));
  key.append(name);
  return key;
}

void ReadFontDefinition(LoadedMovie& movie, CharacterDef& font, int code, MovieReader& r) {
  FontCharacterInfo& f = font.font;
  if (code == static_cast<int>(TagCode::DefineFont)) {
    // The first offset counts the offset table itself: two bytes per glyph.
    f.glyphTable = r.position();
    // For example, a first offset of 20 gives 10 glyphs.
    f.glyphCount = r.BodyBytesLeft() >= 2 ? r.ReadU16() / 2 : 0;
    return;
  }
  f.flags = r.ReadU8();
  uint8_t language = r.ReadU8();
  // Before version 6 the byte is not a language yet: the Shift-JIS flag decides.
  if (movie.version() < 6) language = (f.flags & kFontShiftJis) ? 2 : 1;
  // A language of 0 is stored as 1.
  f.language = language == 0 ? 1 : language;
  f.name = ReadName(r);
  f.glyphCount = r.ReadU16();
  f.glyphTable = r.position();
  const bool wide = f.flags & kFontWideOffsets;
  // The entry after the last glyph's is the code table's offset.
  MovieReader last = r;
  // For example, 3 glyphs with narrow offsets skip 6 bytes, and the U16 there is the code-table
  // offset.
  last.Skip(f.glyphCount * (wide ? 4 : 2));
  const int64_t codeOffset = wide ? last.ReadU32() : last.ReadU16();
  if (codeOffset > 0 && f.glyphTable + codeOffset <= font.dataEnd) {
    f.codeTable = static_cast<MoviePos>(f.glyphTable + codeOffset);
    // Code entries are 2 bytes when flag 0x04 is set, else 1. The layout follows only with flag
    // 0x80 and inside the data.
    const int64_t layout = f.codeTable + int64_t(f.glyphCount) * ((f.flags & 0x04) ? 2 : 1);
    if ((f.flags & 0x80) && layout <= font.dataEnd) f.layout = static_cast<MoviePos>(layout);
  }
  std::shared_ptr<CharacterDef> self = movie.characters().dictionary.FindOwn(font.id);
  // Registers only when the dictionary's own entry for this id is this very definition.
  if (self.get() == &font && !f.name.empty()) Register(movie, f.flags, f.name, self);
}

void ReadFontInformation(LoadedMovie& movie, int code, MovieReader& r) {
  if (r.BodyBytesLeft() < 2) return;
  std::shared_ptr<CharacterDef> font = movie.characters().dictionary.FindOwn(r.ReadU16());
  if (!font || font->kind != CharacterKind::Font || font->owner != &movie) return;
  FontCharacterInfo& f = font->font;
  if (f.infoBody >= 0) return;  // the first one wins
  f.infoBody = r.position();
  f.infoEnd = r.tagEnd();
  f.infoTagCode = code;
  std::string name = ReadName(r);
  f.infoFlags = r.ReadU8();
  if (code == static_cast<int>(TagCode::DefineFontInfo2)) {
    uint8_t language = r.ReadU8();
    f.language = language == 0 ? 1 : language;
  } else if (font->tagCode != static_cast<int>(TagCode::DefineFont2) || movie.version() < 6) {
    f.language = (f.infoFlags & kInfoShiftJis) ? 2 : 1;
  }
  f.infoCodes = r.position();
  if (f.name.empty()) f.name = name;
  int style = 0;
  // Maps the info tag's flag bits onto the registry's style bits.
  if (f.infoFlags & kInfoBold) style |= 0x01;
  if (f.infoFlags & kInfoItalic) style |= 0x02;
  if (f.infoFlags & kInfoShiftJis) style |= 0x40;
  if (!name.empty()) Register(movie, style, name, font);
}

}  // namespace vesper
