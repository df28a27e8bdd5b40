/*
 * Copies whole frames straight from the source bytes, moving a byte position forward; a partial
 * trailing frame is never returned.
 */
#include "sound/pcm_decoder.h"

#include <algorithm>
#include <cstring>

namespace vesper {

int PcmDecoder::Read(uint8_t* out, int count) {
  if (count <= 0) return 0;
  const uint32_t frameBytes = uint32_t(source_.format.decoded_frame_bytes());
  const uint32_t available = source_.available();
  if (position_ >= available) return 0;
  // Example: 10 bytes left with 4-byte frames gives at most 2 frames.
  const uint32_t frames = std::min<uint32_t>(uint32_t(count), (available - position_) / frameBytes);
  // A null out only skips frames.
  if (out && frames) std::memcpy(out, source_.bytes() + position_, size_t(frames) * frameBytes);
  position_ += frames * frameBytes;
  return int(frames);
}

}  // namespace vesper
