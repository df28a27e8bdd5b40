/*
 * Records definition tags in the movie's character dictionary, dispatching on the tag code. Define
 * reads the id at the body start and adds an entry; when it returns null the case stops reading.
 * Finish then stores the reader position after the fields read here as the entry's data start,
 * where later decoding resumes. Companion tags only store body positions on an existing entry or
 * on the movie, and font info, exports and imports go to their helpers.
 */
#include "movie/define_tags.h"

#include "movie/export_import.h"
#include "movie/font_tags.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/tag_table.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {

// A new entry for the id at the start of the body, or nothing when the id exists.
std::shared_ptr<CharacterDef> Define(LoadedMovie& movie, int code, MovieReader& r,
                                     CharacterKind kind) {
  // Without two body bytes there is no id to read, so no entry is made.
  if (r.BodyBytesLeft() < 2) return nullptr;
  uint16_t id = r.ReadU16();
  auto e = movie.characters().dictionary.Add(&movie, id, kind);
  if (!e) return nullptr;
  e->tagCode = code;
  e->dataEnd = r.tagEnd();
  return e;
}

// Called after the handler's own fields, so for a shape `data` points past the id and the bounds
// rectangle.
void Finish(CharacterDef& e, MovieReader& r) { e.data = r.position(); }

}  // namespace

void HandleDefinitionTag(Stage& stage, TimelineReader& timeline, LoadedMovie& movie, int code,
                         MovieReader& r) {
  CharacterDictionary& dict = movie.characters().dictionary;
  switch (static_cast<TagCode>(code)) {
    case TagCode::FreeCharacter:
      // Nodes that show the character hold their own reference to it.
      dict.RemoveAll(r.ReadU16());
      return;
    case TagCode::DefineShape:
    case TagCode::DefineShape2:
    case TagCode::DefineShape3:
    case TagCode::DefineText:
    case TagCode::DefineText2: {
      // Both text codes become static text and the three shape codes become shapes; all five read
      // only the bounds here.
      const bool text = code == static_cast<int>(TagCode::DefineText) ||
                        code == static_cast<int>(TagCode::DefineText2);
      auto e = Define(movie, code, r, text ? CharacterKind::StaticText : CharacterKind::Shape);
      if (!e) return;
      e->bounds = r.ReadRect();
      Finish(*e, r);
      return;
    }
    case TagCode::DefineBits:
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsJPEG2:
    case TagCode::DefineBitsJPEG3:
    case TagCode::DefineBitsLossless2: {
      auto e = Define(movie, code, r, CharacterKind::Bitmap);
      if (!e) return;
      // The tag's own header: the bitmap character reads the whole tag again from there
      // (short and long headers alike) when it decodes.
      e->data = r.tagStart();
      return;
    }
    case TagCode::DefineButton:
    case TagCode::DefineButton2: {
      auto e = Define(movie, code, r, CharacterKind::Button);
      if (!e) return;
      // Only DefineButton2 has a flags byte ahead of the data, so its data starts one byte later.
      if (code == static_cast<int>(TagCode::DefineButton2)) e->button.flags = r.ReadU8();
      Finish(*e, r);
      return;
    }
    case TagCode::DefineButtonSound:
    case TagCode::DefineButtonCxform: {
      std::shared_ptr<CharacterDef> b = dict.FindOwn(r.ReadU16());
      // Attaches only to a button entry this movie owns; any other id or kind is ignored.
      if (!b || b->kind != CharacterKind::Button || b->owner != &movie) return;
      const bool sound = code == static_cast<int>(TagCode::DefineButtonSound);
      MoviePos& pos = sound ? b->button.soundBody : b->button.cxformBody;
      MoviePos& end = sound ? b->button.soundBodyEnd : b->button.cxformBodyEnd;
      if (pos >= 0) return;  // the first one wins
      pos = r.position();
      end = r.tagEnd();
      return;
    }
    case TagCode::JPEGTables:
      // A negative position means no tables yet, so the first JPEGTables tag is kept and later
      // ones are ignored.
      if (movie.characters().jpegTables < 0) movie.characters().jpegTables = r.position();
      return;
    case TagCode::DefineFont:
    case TagCode::DefineFont2: {
      auto e = Define(movie, code, r, CharacterKind::Font);
      if (!e) return;
      Finish(*e, r);
      // The entry's data marks the body just after the id, before the font reader consumes
      // anything.
      ReadFontDefinition(movie, *e, code, r);
      return;
    }
    case TagCode::DefineFontInfo:
    case TagCode::DefineFontInfo2:
      ReadFontInformation(movie, code, r);
      return;
    case TagCode::DefineSound: {
      auto e = Define(movie, code, r, CharacterKind::Sound);
      if (!e) return;
      e->sound.format = r.ReadU8();
      e->sound.sampleCount = r.ReadU32();
      // The high nibble of the format byte decides: 0x20 carries a signed 16-bit seek field before
      // the data, the five listed values carry none, and any other value drops the entry just
      // added, e.g. 0x2E reads the seek while 0x40 removes the id.
      switch (e->sound.format & 0xF0) {
        case 0x20:
          e->sound.seek = r.ReadS16();
          break;
        case 0x00: case 0x10: case 0x30: case 0x50: case 0x60:
          break;
        default:
          dict.RemoveAll(e->id);  // a format the player cannot play
          return;
      }
      Finish(*e, r);
      // Bytes from the data start to the tag end, e.g. data at 100 and tag end at 140 gives 40.
      e->sound.bodyLength = r.tagEnd() - e->data;
      return;
    }
    case TagCode::DefineEditText: {
      auto e = Define(movie, code, r, CharacterKind::EditText);
      if (!e) return;
      e->bounds = r.ReadRect();
      Finish(*e, r);
      // The flags lie after the data start; a clear 0x100 bit marks the stage, and nothing here
      // clears that mark again.
      uint16_t flags = r.ReadU16();
      if (!(flags & 0x100)) stage.shows_device_font_text = true;
      return;
    }
    case TagCode::DefineSprite: {
      auto e = Define(movie, code, r, CharacterKind::Sprite);
      if (!e) return;
      e->sprite.frameCount = r.ReadU16();
      Finish(*e, r);
      e->sprite.bodyLength = r.tagEnd() - e->data;
      return;
    }
    case TagCode::DefineMorphShape: {
      auto e = Define(movie, code, r, CharacterKind::MorphShape);
      if (!e) return;
      e->bounds = r.ReadRect();
      e->morphEndBounds = r.ReadRect();
      Finish(*e, r);
      return;
    }
    case TagCode::DefineVideoStream: {
      auto e = Define(movie, code, r, CharacterKind::VideoStream);
      if (!e) return;
      e->video.frameCount = r.ReadU16();
      e->video.width = r.ReadU16();
      e->video.height = r.ReadU16();
      e->video.flags = r.ReadU8();
      e->video.codec = r.ReadU8();
      // The bounds start at the origin and span the pixel width and height converted to twips.
      e->bounds = Rect{0, e->video.width * kTwipsPerPixel, 0, e->video.height * kTwipsPerPixel};
      Finish(*e, r);
      return;
    }
    case TagCode::ExportAssets:
      HandleExportAssets(movie, r);
      return;
    case TagCode::ImportAssets:
      BeginImport(stage, movie, timeline, r);
      return;
    default:
      return;
  }
}

}  // namespace vesper
