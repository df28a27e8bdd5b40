// A channel's volume envelope applied to one converted output block.
#pragma once

#include <cstdint>

#include "sound/mix_convert.h"
#include "sound/sound_info.h"

namespace vesper {

// `position` is the channel's envelope position (44k samples) at the block's first
// frame; `count` points of `points` are used.
void ApplyEnvelope(MixBlock& block, const EnvelopePoint* points, int count, uint32_t position,
                   SoundFormat output);

}  // namespace vesper
