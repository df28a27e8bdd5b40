/*
 * Reads a button character's state records, condition-action blocks and sound slots from its
 * owning movie's buffer, each within the body bounds stored on the CharacterDef. A DefineButton
 * body holds a record list followed by one action block, and its color transforms come from a
 * separate cxform body. A DefineButton2 body starts with a 16-bit offset to a chain of
 * condition-action records, and each of its state records carries its own alpha color transform.
 */
#include "movie/button_records.h"

#include "movie/loaded_movie.h"
#include "movie/tag_table.h"

namespace vesper {

namespace {

bool IsButton2(const CharacterDef& b) { return b.tagCode == static_cast<int>(TagCode::DefineButton2); }

MovieReader BodyReader(const CharacterDef& b, MoviePos pos, MoviePos end) {
  return MovieReader(&b.owner->buffer(), pos, b.owner->version(), end);
}

// Reads records from `r` until the 0 flags byte or the end; leaves `r` after the list.
std::vector<ButtonRecord> ReadRecordList(MovieReader& r, bool withAlphaCxform) {
  std::vector<ButtonRecord> out;
  for (;;) {
    uint8_t flags = r.ReadU8();  // 0 past the end, which ends the list too
    if (flags == 0) break;
    ButtonRecord rec;
    rec.flags = flags;
    rec.id = r.ReadU16();
    rec.layer = r.ReadU16();
    rec.matrix = r.ReadMatrix();
    if (withAlphaCxform) rec.colorXform = r.ReadColorXform(true);
    out.push_back(rec);
  }
  return out;
}

}  // namespace

// States 2 and 4 both select the over records, and any state outside 1 to 4 selects none (0).
uint8_t ButtonStateFlags(uint8_t state) {
  switch (state) {
    case 1: return kButtonRecordUp;
    case 2: return kButtonRecordOver;
    case 3: return kButtonRecordDown;
    case 4: return kButtonRecordOver;
    default: return 0;
  }
}

std::vector<ButtonRecord> ReadButtonRecords(const CharacterDef& b) {
  if (!b.owner || b.kind != CharacterKind::Button) return {};
  if (IsButton2(b)) {
    MovieReader r = BodyReader(b, b.data + 2, b.dataEnd);  // after the action offset
    return ReadRecordList(r, true);
  }
  MovieReader r = BodyReader(b, b.data, b.dataEnd);
  std::vector<ButtonRecord> records = ReadRecordList(r, false);
  // A negative cxformBody means the button has no separate color transforms.
  if (b.button.cxformBody >= 0) {
    MovieReader cx = BodyReader(b, b.button.cxformBody, b.button.cxformBodyEnd);
    for (ButtonRecord& rec : records) {
      // Transforms are applied in record order until the cxform body runs out; any later records
      // keep their default transform.
      if (cx.position() >= b.button.cxformBodyEnd) break;
      rec.colorXform = cx.ReadColorXform(false);
    }
  }
  return records;
}

std::vector<ButtonCondAction> ReadButtonActions(const CharacterDef& b) {
  std::vector<ButtonCondAction> out;
  if (!b.owner || b.kind != CharacterKind::Button) return out;
  if (!IsButton2(b)) {
    MovieReader r = BodyReader(b, b.data, b.dataEnd);
    // The records are parsed here only to move `r` past the list; the action block starts right
    // after it.
    ReadRecordList(r, false);
    if (r.position() < b.dataEnd)
      out.push_back({uint16_t{1u << 3}, r.position(), b.dataEnd - r.position()});
    return out;
  }
  MovieReader r = BodyReader(b, b.data, b.dataEnd);
  uint16_t offset = r.ReadU16();
  // An offset of 0 means the button has no action records.
  if (offset == 0) return out;
  MoviePos pos = b.data + offset;
  // Each record moves forward by at least its 4-byte header, so the walk ends.
  while (pos >= b.data && pos + 4 <= b.dataEnd) {
    r.Seek(pos);
    uint16_t next = r.ReadU16();
    uint16_t conditions = r.ReadU16();
    MoviePos actions = pos + 4;
    // A record is the last one when its next offset is 0, when it is shorter than the 4-byte
    // header (so it would not advance), or when it would overrun the body. In each of these cases
    // the record's actions run to dataEnd. For example, with next = 20 the actions start at pos +
    // 4 and are 16 bytes long.
    bool last = next == 0 || next < 4 || pos + next > b.dataEnd;
    MoviePos end = last ? b.dataEnd : pos + next;
    out.push_back({conditions, actions, end - actions});
    if (last) break;
    pos += next;
  }
  return out;
}

std::vector<ButtonSoundSlot> ReadButtonSounds(const CharacterDef& b) {
  std::vector<ButtonSoundSlot> slots;
  if (!b.owner || b.button.soundBody < 0) return slots;
  MovieReader r = BodyReader(b, b.button.soundBody, b.button.soundBodyEnd);
  // The result always has exactly four slots. A slot whose sound id is 0 reads nothing more and
  // keeps its default info bounds.
  for (int i = 0; i < 4; ++i) {
    ButtonSoundSlot slot;
    slot.soundId = r.ReadU16();
    if (slot.soundId != 0) {
      // SoundInfo: flags, then in point, out point, loop count and envelope by flag.
      slot.info = r.position();
      uint8_t flags = r.ReadU8();
      if (flags & 0x01) r.ReadU32();
      if (flags & 0x02) r.ReadU32();
      if (flags & 0x04) r.ReadU16();
      if (flags & 0x08) r.Skip(r.ReadU8() * 8);
      // Here info and infoEnd enclose the whole SoundInfo, starting at its flags byte, and the
      // envelope takes 8 bytes per point.
      slot.infoEnd = r.position();
    }
    slots.push_back(slot);
  }
  return slots;
}

}  // namespace vesper
