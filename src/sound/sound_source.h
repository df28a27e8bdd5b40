// Where a sound's encoded bytes are: a range of a movie buffer, addressed by position
// because the buffer moves when it grows while the movie loads.
#pragma once

#include <algorithm>
#include <cstdint>

#include "movie/movie_buffer.h"
#include "sound/sound_format.h"

namespace vesper {

struct SoundSource {
  SoundFormat format;
  uint32_t sampleCount = 0;   // sample frames at the sound's own rate
  uint32_t mp3Seek = 0;       // frames to discard at the start (MP3 only)
  const MovieBuffer* buffer = nullptr;  // not owned; outlives every reader (checked by the mixer)
  MoviePos offset = 0;        // first data byte
  uint32_t length = 0;        // data bytes

  // The bytes as they stand now, cut to what the buffer really holds.
  const uint8_t* bytes() const { return buffer && buffer->data() ? buffer->data() + offset : nullptr; }
  uint32_t available() const {
    if (!buffer || offset < 0 || offset >= buffer->present) return 0;
    return std::min<uint32_t>(length, uint32_t(buffer->present - offset));
  }
  // Sources are the same sound when they read the same bytes.
  bool SameSound(const SoundSource& o) const { return buffer == o.buffer && offset == o.offset && length == o.length; }
};

}  // namespace vesper
