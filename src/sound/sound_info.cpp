/*
 * Parses one sound-start record, where bits of the leading flag byte say which of the in point,
 * out point, loop count and envelope follow, in that order.
 */
#include "sound/sound_info.h"

namespace vesper {

SoundInfo ReadSoundInfo(MovieReader& r) {
  SoundInfo info;
  const uint8_t flags = r.ReadU8();
  // Bits 4 and 5 only; the top two bits of the flag byte are dropped.
  info.sync = (flags >> 4) & 3;
  if (flags & 0x01) info.inPoint = r.ReadU32();
  if (flags & 0x02) info.outPoint = r.ReadU32();
  if (flags & 0x04) info.loops = r.ReadU16();
  if (flags & 0x08) {
    const int count = r.ReadU8();
    for (int i = 0; i < count; ++i) {
      EnvelopePoint p;
      p.position = r.ReadU32();
      p.left = r.ReadU16();
      p.right = r.ReadU16();
      if (i < kMaxEnvelopePoints) info.envelope[info.envelopeCount++] = p;
    }
  }
  return info;
}

}  // namespace vesper
