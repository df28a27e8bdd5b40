// Reading layer III scale factors: MPEG-1 (with scale factor reuse across granules) and
// the MPEG-2 partitioned form (with its intensity stereo variant).
#pragma once

#include "sound/mp3/bit_reader.h"
#include "sound/mp3/side_info.h"

namespace vesper::mp3 {

struct ScaleFactors {
  int longBand[22] = {};      // band 21 has no scale factor: always 0
  int shortBand[13][3] = {};  // [band][window]; band 12 always 0
};

// Long bands coded before the short ones in a mixed block.
inline int MixedLongBands(bool mpeg1) { return mpeg1 ? 8 : 6; }

// MPEG-1: `previous` holds granule 0's factors of the channel, reused where scfsi says.
void ReadScaleFactorsMpeg1(BitReader& bits, const GranuleInfo& granule, int scfsi,
                           bool secondGranule, ScaleFactors& factors);

// MPEG-2 and 2.5; `intensityRight` for the right channel of an intensity-stereo frame.
// Sets the granule's preflag.
void ReadScaleFactorsMpeg2(BitReader& bits, GranuleInfo& granule, bool intensityRight,
                           ScaleFactors& factors);

}  // namespace vesper::mp3
