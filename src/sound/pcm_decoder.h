// Uncompressed samples in either byte order: the platform is little-endian, so both are
// copied as they stand.
#pragma once

#include "sound/sound_decoder.h"

namespace vesper {

class PcmDecoder final : public SoundDecoder {
 public:
  int Read(uint8_t* out, int count) override;
  void Reset() override { position_ = 0; }

 private:
  uint32_t position_ = 0;  // bytes consumed
};

}  // namespace vesper
