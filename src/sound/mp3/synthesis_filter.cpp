#include "sound/mp3/synthesis_filter.h"

#include <algorithm>
#include <cstring>

#include "sound/mp3/layer3_tables.h"

namespace vesper::mp3 {

void SynthesisFilter::Reset() {
  std::memset(v_, 0, sizeof(v_));
  offset_ = 0;
}

void SynthesisFilter::Run(const int32_t samples[kSlots][kSubbands], int16_t* out,
                          int stride) {
  const FixedTables& t = GetFixedTables();
  for (int slot = 0; slot < kSlots; ++slot) {
    const int32_t* s = samples[slot];
    offset_ = (offset_ + 1024 - 64) & 1023;
    for (int i = 0; i < 64; ++i) {
      int64_t sum = 0;
      for (int k = 0; k < kSubbands; ++k) sum += int64_t{s[k]} * t.synthesisCos[i][k];
      v_[(offset_ + i) & 1023] = ClampSample((sum + (int64_t{1} << 29)) >> 30);
    }
    // U takes V[128 i + j] and V[128 i + 96 + j]; output j = sum over 16 taps of U * D.
    for (int j = 0; j < 32; ++j) {
      int64_t sum = 0;
      for (int i = 0; i < 8; ++i) {
        sum += int64_t{v_[(offset_ + 128 * i + j) & 1023]} * t.synthesisWindow[64 * i + j];
        sum += int64_t{v_[(offset_ + 128 * i + 96 + j) & 1023]} *
               t.synthesisWindow[64 * i + 32 + j];
      }
      // Q23 * Q30 = Q53; 16-bit full scale is Q15: 38 bits down, rounded.
      int64_t pcm = (sum + (int64_t{1} << 37)) >> 38;
      out[(slot * 32 + j) * stride] = static_cast<int16_t>(std::clamp<int64_t>(pcm, -32768, 32767));
    }
  }
}

}  // namespace vesper::mp3
