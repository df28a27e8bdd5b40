// The polyphase synthesis filter bank: 32 subband samples -> 32 PCM samples per slot.
#pragma once

#include <cstdint>

#include "sound/mp3/hybrid_filter.h"

namespace vesper::mp3 {

class SynthesisFilter {
 public:
  // Writes 18 * 32 samples to out[n * stride] as signed 16-bit, rounded and clipped.
  void Run(const int32_t samples[kSlots][kSubbands], int16_t* out, int stride);
  void Reset();

 private:
  int32_t v_[1024] = {};  // the V vector history, Q23; newest 64 values start at offset_
  int offset_ = 0;
};

}  // namespace vesper::mp3
