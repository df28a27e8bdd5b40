// Spectral lines to subband samples: antialias butterflies, IMDCT with the block type's
// window, overlap with the previous granule, frequency inversion.
#pragma once

#include <cstdint>

#include "sound/mp3/side_info.h"
#include "sound/mp3/spectrum.h"

namespace vesper::mp3 {

inline constexpr int kSubbands = 32;
inline constexpr int kSlots = 18;  // time samples per subband per granule

class HybridFilter {
 public:
  // `lines` (Q23, interleaved order for short blocks) are changed in place.
  // Output: samples[slot][subband], Q23.
  void Run(const GranuleInfo& granule, int32_t lines[kGranuleLines],
           int32_t samples[kSlots][kSubbands]);
  void Reset();

 private:
  int32_t overlap_[kSubbands][kSlots] = {};
};

}  // namespace vesper::mp3
