// SoundTransform arithmetic in 64 bits with results saturated to 32 (or 16 for samples):
// a volume of 1000 on a loud sample, or a chain of large transforms, would otherwise wrap
// and flip the sign.
#pragma once

#include <cstdint>

#include "base/sound_transform.h"

namespace vesper {

// `a` accumulated so far, then `b` (the next clip up the chain) applied on top.
SoundTransform CombineTransforms(const SoundTransform& a, const SoundTransform& b);

// Interleaved 16-bit samples, in place.
void ApplyTransformStereo(const SoundTransform& t, int16_t* samples, int frames);
void ApplyTransformMono(const SoundTransform& t, int16_t* samples, int frames);

// What getPan reports: -100 (left) .. 100 (right) for the usual transforms.
int64_t PanOf(const SoundTransform& t);
// setPan: ll, lr, rl, rr from one pan value; volume stays.
void SetPan(SoundTransform& t, int32_t pan);

}  // namespace vesper
