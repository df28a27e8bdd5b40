/*
 * Builds the byte bodies of display, sprite, button, sound and sharing tags, each function filling
 * its own MovieWriter and returning the taken bytes for a caller to wrap in a tag. TagStream
 * differs: it keeps one writer, appends whole tags through MovieBuilder::WriteTag and counts
 * ShowFrame tags, so a sprite body can be built tag by tag and handed to DefineSprite, which
 * copies its bytes and frame count. Optional fields are written only when present, and
 * PlaceObject2 and DefineButton2 derive their flag byte and offsets from the specs.
 */
#include "movie/display_tag_writer.h"

#include "movie/movie_builder.h"
#include "movie/tag_table.h"

namespace vesper {

TagStream& TagStream::Tag(int code, const Bytes& body) {
  MovieBuilder::WriteTag(w_, code, body);
  // The count feeds the frame count that DefineSprite writes; tags with other codes are appended
  // without being counted.
  if (code == static_cast<int>(TagCode::ShowFrame)) ++frames_;
  return *this;
}

TagStream& TagStream::ShowFrame() { return Tag(static_cast<int>(TagCode::ShowFrame), {}); }
TagStream& TagStream::End() { return Tag(static_cast<int>(TagCode::End), {}); }

namespace display_tags {

namespace {
// Each record is flags, id, layer and matrix. The colour transform, written with alpha, is added
// only for DefineButton2. A zero byte closes the list.
void WriteRecords(MovieWriter& w, const std::vector<ButtonRecordSpec>& records, bool second) {
  for (const auto& r : records) {
    w.U8(r.flags);
    w.U16(r.id);
    w.U16(r.layer);
    w.WriteMatrix(r.matrix);
    if (second) w.WriteColorXform(r.colorXform, true);
  }
  w.U8(0);
}

void WriteNames(MovieWriter& w, const std::vector<std::pair<uint16_t, std::string>>& names) {
  // A 16-bit count comes first, then each id with its string.
  w.U16(static_cast<uint32_t>(names.size()));
  for (const auto& [id, name] : names) {
    w.U16(id);
    w.String(name);
  }
}
}  // namespace

// A shape with no fill styles, no line styles and no records, so only the id and bounds carry
// meaning.
Bytes DefineShape(uint16_t id, const Rect& bounds) {
  MovieWriter w;
  w.U16(id);
  w.WriteRect(bounds);
  w.U8(0);  // fill styles
  w.U8(0);  // line styles
  w.U8(0);  // fill and line index bits
  w.U8(0);  // end of shape records
  return w.Take();
}

// The frame count comes from the ShowFrame tags appended to the stream. The stream's bytes are
// copied as given, and no End tag is added here.
Bytes DefineSprite(uint16_t id, const TagStream& body) {
  MovieWriter w;
  w.U16(id);
  w.U16(static_cast<uint32_t>(body.frames()));
  w.Bytes(body.bytes());
  return w.Take();
}

Bytes PlaceObject(uint16_t id, uint16_t depth, const Matrix& m, const std::optional<ColorXform>& cx) {
  MovieWriter w;
  w.U16(id);
  w.U16(depth);
  w.WriteMatrix(m);
  if (cx) w.WriteColorXform(*cx, false);
  return w.Take();
}

Bytes PlaceObject2(const PlaceObject2Spec& s) {
  // One bit per present field. For example, a move with a new matrix and nothing else gives 0x05.
  uint32_t flags = (s.move ? 0x01 : 0) | (s.id ? 0x02 : 0) | (s.matrix ? 0x04 : 0) |
                   (s.colorXform ? 0x08 : 0) | (s.ratio ? 0x10 : 0) | (s.name ? 0x20 : 0) |
                   (s.clipDepth ? 0x40 : 0) | (!s.clipActions.empty() ? 0x80 : 0);
  MovieWriter w;
  w.U8(flags);
  w.U16(static_cast<uint32_t>(s.depth));
  if (s.id) w.U16(*s.id);
  if (s.matrix) w.WriteMatrix(*s.matrix);
  if (s.colorXform) w.WriteColorXform(*s.colorXform, true);
  if (s.ratio) w.U16(*s.ratio);
  if (s.name) w.String(*s.name);
  if (s.clipDepth) w.U16(*s.clipDepth);
  if (!s.clipActions.empty()) {
    // From version 6 the event flags are 32-bit, before it 16-bit, and every flags field below
    // uses that width.
    const bool wide = s.version >= 6;
    auto flagsField = [&](uint32_t v) { wide ? w.U32(v) : w.U16(v); };
    uint32_t all = 0;
    for (const auto& a : s.clipActions) all |= a.events;
    // A zero 16-bit field, then the union of every action's events ahead of the individual
    // entries.
    w.U16(0);
    flagsField(all);
    for (const auto& a : s.clipActions) {
      flagsField(a.events);
      const bool key = (a.events & 0x20000) != 0;
      // When bit 0x20000 is set, the key-code byte precedes the actions and is counted in this
      // length.
      w.U32(static_cast<uint32_t>(a.actions.size() + (key ? 1 : 0)));
      if (key) w.U8(a.keyCode);
      w.Bytes(a.actions);
    }
    // A zero flags field ends the clip-action list.
    flagsField(0);
  }
  return w.Take();
}

Bytes RemoveObject(uint16_t id, uint16_t depth) {
  MovieWriter w;
  w.U16(id);
  w.U16(depth);
  return w.Take();
}

Bytes RemoveObject2(uint16_t depth) {
  MovieWriter w;
  w.U16(depth);
  return w.Take();
}

Bytes DefineButton(uint16_t id, const std::vector<ButtonRecordSpec>& records, const Bytes& actions) {
  MovieWriter w;
  w.U16(id);
  WriteRecords(w, records, false);
  w.Bytes(actions);
  return w.Take();
}

Bytes DefineButton2(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordSpec>& records,
                    const std::vector<ButtonCondActionSpec>& actions) {
  // The records go to their own writer first so their size is known for the offset. For example,
  // 10 record bytes give an offset of 12, and no condition records give 0.
  MovieWriter rec;
  WriteRecords(rec, records, true);
  MovieWriter w;
  w.U16(id);
  w.U8(trackAsMenu ? 1 : 0);
  // The offset counts from the offset field itself to the first condition record.
  w.U16(actions.empty() ? 0 : static_cast<uint32_t>(2 + rec.size()));
  w.Bytes(rec.bytes());
  for (size_t i = 0; i < actions.size(); ++i) {
    const bool last = i + 1 == actions.size();
    // Each offset spans the offset field, the conditions field and the actions. For example, 5
    // action bytes give 9, and the last record gets 0.
    w.U16(last ? 0 : static_cast<uint32_t>(4 + actions[i].actions.size()));
    w.U16(actions[i].conditions);
    w.Bytes(actions[i].actions);
  }
  return w.Take();
}

Bytes DefineButtonCxform(uint16_t id, const std::vector<ColorXform>& cxforms) {
  MovieWriter w;
  w.U16(id);
  for (const auto& cx : cxforms) w.WriteColorXform(cx, false);
  return w.Take();
}

// A slot whose sound id is 0 holds only that id.
Bytes DefineButtonSound(uint16_t id, const ButtonSoundSpec (&slots)[4]) {
  MovieWriter w;
  w.U16(id);
  for (const auto& s : slots) {
    w.U16(s.soundId);
    if (s.soundId != 0) w.U8(s.infoFlags & 0x30);  // sync bits only: no optional fields
  }
  return w.Take();
}

Bytes DefineSound(uint16_t id, const Bytes& samples) {
  MovieWriter w;
  w.U16(id);
  w.U8(0x00);  // uncompressed, 5.5 kHz, 8-bit, mono
  w.U32(static_cast<uint32_t>(samples.size()));
  w.Bytes(samples);
  return w.Take();
}

Bytes ExportAssets(const std::vector<std::pair<uint16_t, std::string>>& names) {
  MovieWriter w;
  WriteNames(w, names);
  return w.Take();
}

Bytes ImportAssets(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& names) {
  MovieWriter w;
  w.String(url);
  WriteNames(w, names);
  return w.Take();
}

Bytes DoInitAction(uint16_t spriteId, const Bytes& actions) {
  MovieWriter w;
  w.U16(spriteId);
  w.Bytes(actions);
  return w.Take();
}

Bytes FreeCharacter(uint16_t id) {
  MovieWriter w;
  w.U16(id);
  return w.Take();
}

}  // namespace display_tags
}  // namespace vesper
