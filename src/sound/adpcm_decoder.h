// ADPCM: a 2-bit code width at the start, then blocks of 4096 samples per channel, each
// opening with a 16-bit sample and a 6-bit step index per channel, followed by codes of
// 2 to 5 bits. Bits are read most significant first. Always yields 16-bit samples.
#pragma once

#include "sound/sound_decoder.h"

namespace vesper {

class AdpcmDecoder final : public SoundDecoder {
 public:
  int Read(uint8_t* out, int count) override;
  void Reset() override;

 private:
  // False (nothing consumed) when fewer than n bits are left.
  bool ReadBits(int n, uint32_t& value);
  int Decode(int16_t* out, int count);
  int Skip(int count);

  uint64_t bitPos_ = 0;   // bits consumed from the first data byte
  uint64_t bitEnd_ = 0;   // bits the data holds (fixed at Reset)
  int codeBits_ = 0;      // 0 until the width has been read
  uint32_t sampleNumber_ = 0;  // samples produced per channel
  int sample_[2] = {};
  int index_[2] = {};
  bool ended_ = false;
};

}  // namespace vesper
