// One dictionary entry: a character that a movie's definition tag declared (or that the
// player made at run time). Entries keep positions into their owner's movie buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/records.h"
#include "movie/movie_buffer.h"

namespace vesper {

class LoadedMovie;

enum class CharacterKind : uint8_t {
  Shape = 0,
  Bitmap = 1,
  Button = 2,
  Font = 3,
  StaticText = 4,
  Sound = 5,
  Sprite = 6,
  MorphShape = 7,
  EditText = 9,
  VideoStream = 10,
  ImportAlias = 0x60,
  LoadedMovieRoot = 0x61,
  LevelRoot = 0x62,
};

// Ids the player gives to entries it makes itself. Those entries are never in a movie's
// dictionary, so a movie that uses these ids names nothing of the player's.
constexpr uint16_t kEmptyClipId = 0xFFFC;
constexpr uint16_t kLoadedMovieRootId = 0xFFFD;
constexpr uint16_t kLevelRootId = 0xFFFE;

const char* CharacterKindName(CharacterKind kind);

struct ButtonCharacterInfo {
  uint8_t flags = 0;             // DefineButton2 flags byte; non-zero tracks as a menu
  MoviePos soundBody = -1;       // DefineButtonSound body after the id, or -1
  MoviePos soundBodyEnd = -1;
  MoviePos cxformBody = -1;      // DefineButtonCxform body after the id, or -1
  MoviePos cxformBodyEnd = -1;
};

struct SpriteCharacterInfo {
  int frameCount = 0;
  MoviePos bodyLength = 0;       // bytes of tags from `data`
  bool initActionsDone = false;  // DoInitAction for this sprite was queued once
};

// A font's tables, as positions into the movie buffer; every read of them stays below
// the defining tag's end (CharacterDef::dataEnd) or the information tag's end.
struct FontCharacterInfo {
  // Font information (tag 13 or 62, the first one wins): its body after the id and end.
  MoviePos infoBody = -1;
  MoviePos infoEnd = -1;
  int infoTagCode = -1;
  uint8_t infoFlags = 0;       // the whole flags byte: 0x20 Shift-JIS, 0x04 italic, 0x02 bold,
                               // 0x01 wide codes; its high nibble gates device drawing
  MoviePos infoCodes = -1;     // the information's code table, one code per glyph
  uint8_t flags = 0;           // tag 48 flags (0x80 layout, 0x40 Shift-JIS, 0x08 wide offsets,
                               // 0x04 wide codes, 0x02 italic, 0x01 bold); 0 for tag 10
  uint8_t language = 0;        // 1 Latin, 2 Japanese, 3 Korean, 4 and 5 Chinese
  std::string name;            // from tag 48, else from the information tag
  int glyphCount = 0;          // as declared; reads past the tag give fewer glyphs
  MoviePos glyphTable = -1;    // the offset table; glyph offsets count from here
  MoviePos codeTable = -1;     // tag 48 code table, or -1
  MoviePos layout = -1;        // tag 48 layout (ascent, descent, leading, advances...), or -1
  mutable uint8_t deviceStatus = 0;  // drawing static text with device fonts: 0 untested,
                               // 1 usable, 2 not usable
};

struct SoundCharacterInfo {
  uint8_t format = 0;
  uint32_t sampleCount = 0;
  int16_t seek = 0;  // MP3 only
  MoviePos bodyLength = 0;
};

struct VideoCharacterInfo {
  int frameCount = 0;
  int width = 0, height = 0;  // pixels
  uint8_t flags = 0;
  uint8_t codec = 0;
  int lastDecodedFrame = -1;
};

struct CharacterDef {
  std::shared_ptr<CharacterDef> next;  // chain link within the dictionary bucket
  LoadedMovie* owner = nullptr;
  uint16_t id = 0;
  bool runtime = false;  // made by the player, belongs to its node
  CharacterKind kind = CharacterKind::Shape;
  int tagCode = -1;
  // Body after the fields the define handler consumed, and the end of the defining tag
  // (every read of the body stays below it).
  MoviePos data = 0;
  MoviePos dataEnd = 0;
  Rect bounds;
  std::string exportName;  // empty when not exported

  // Import aliases point at the exporting movie's entry; holding it keeps that entry
  // alive even when its own movie frees it.
  std::shared_ptr<CharacterDef> aliasOf;

  ButtonCharacterInfo button;
  SpriteCharacterInfo sprite;
  Rect morphEndBounds;
  FontCharacterInfo font;
  mutable uint8_t textDeviceStatus = 0;  // static text with device fonts: 0 untested, 1 drawn by
                                 // device fonts, 2 not possible
  SoundCharacterInfo sound;
  VideoCharacterInfo video;

  // The movie this entry stands for (kinds LoadedMovieRoot and LevelRoot).
  LoadedMovie* rootMovie = nullptr;
};

}  // namespace vesper
