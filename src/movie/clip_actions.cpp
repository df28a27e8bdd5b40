/*
 * Parses the clip-action list of a placement into a ClipEventTable. It skips a reserved u16, reads
 * the declared union of events, then reads records of event flags, a u32 length, an optional key
 * code and bytecode. The list ends at zero flags or at the first truncated field. Each bound check
 * comes before the read it guards, so a short buffer stops the loop and keeps the records already
 * read.
 */
#include "movie/clip_actions.h"

namespace vesper {

ClipEventTable ReadClipActions(const MovieBuffer& buffer, MoviePos pos, MoviePos end,
                               int version) {
  ClipEventTable table;
  const bool wide = version >= 6;
  const int flagBytes = wide ? 4 : 2;
  MovieReader r(&buffer, pos, version, end);
  auto readFlags = [&] { return wide ? r.ReadU32() : static_cast<uint32_t>(r.ReadU16()); };
  // The reserved word and the union must both fit, so version 6 and up needs 6 bytes and earlier
  // versions need 4.
  if (end - pos < 2 + flagBytes) return table;
  r.ReadU16();  // reserved
  table.allEvents = readFlags();
  for (;;) {
    if (end - r.position() < flagBytes) break;
    uint32_t events = readFlags();
    if (events == 0) break;
    if (end - r.position() < 4) break;
    uint32_t length = r.ReadU32();
    if (length > static_cast<uint32_t>(end - r.position())) break;
    ClipActionRecord rec;
    rec.events = events;
    MoviePos recordEnd = r.position() + static_cast<MoviePos>(length);
    // The key-press bit 0x20000 fits only in 32-bit flags. When it is set, the record's first byte
    // is the key code, so the actions start one byte later and are one byte shorter.
    if (events & 0x20000) {
      if (length < 1) break;
      rec.keyCode = r.ReadU8();
    }
    rec.actions = r.position();
    rec.length = recordEnd - rec.actions;
    table.records.push_back(rec);
    // Seeks to the record's declared end, so the bytecode is never parsed here.
    r.Seek(recordEnd);
  }
  return table;
}

}  // namespace vesper
