// Converting one channel's decoded samples, in place in its scratch buffer, to the
// mixer's output format: rate first (halving or doubling, once per step of rate shift),
// then sample size, then channel count. The scratch must hold the converted frames.
#pragma once

#include <cstdint>

#include "sound/sound_format.h"

namespace vesper {

struct MixBlock {
  uint8_t* data = nullptr;
  int frames = 0;
  bool sixteen = true;
  bool stereo = true;
  int rateShift = 0;  // kSoundRateShifts of the rate the frames are at
};

// `previous` is the frame before data[0] (the last frame of the channel's previous
// buffer, in the block's starting format); it stands in for frame -1 when doubling.
void ConvertBlock(MixBlock& block, SoundFormat output, const uint8_t* previous);

}  // namespace vesper
