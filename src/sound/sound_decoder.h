// Turns a sound's encoded bytes into sample frames: one decoder per playing channel.
// Decoded samples are 8-bit unsigned (128 = silence) or 16-bit signed little-endian, in
// the source's channel order (left, right).
#pragma once

#include <cstdint>
#include <memory>

#include "sound/sound_source.h"

namespace vesper {

class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;
  // Remembers the source and goes back to its start.
  void SetSource(const SoundSource& source) {
    source_ = source;
    Reset();
  }
  // Decodes up to `count` frames into `out` (decoded_frame_bytes() each), or skips them
  // when `out` is null. Returns the frames produced; fewer than asked only at the end of
  // the data (0 from then on).
  virtual int Read(uint8_t* out, int count) = 0;
  // Back to the start of the data.
  virtual void Reset() = 0;
  const SoundSource& source() const { return source_; }

 protected:
  SoundSource source_;
};

// The decoder for the source's codec; none for a codec this player cannot decode, and
// the sound then does not start.
std::unique_ptr<SoundDecoder> MakeSoundDecoder(SoundFormat format);

}  // namespace vesper
