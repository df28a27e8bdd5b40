/*
 * Saturating arithmetic on SoundTransform values. Every product is taken in 128-bit integers,
 * divided by 100 per percentage factor, and clamped back to 32 bits for transforms or 16 bits for
 * samples.
 */
#include "sound/sound_transform_math.h"

#include <algorithm>

namespace vesper {

namespace {

using Wide = __int128;

int32_t Saturate32(Wide v) {
  return int32_t(std::clamp<Wide>(v, INT32_MIN, INT32_MAX));
}

int16_t Saturate16(Wide v) { return int16_t(std::clamp<Wide>(v, -32768, 32767)); }

}  // namespace

SoundTransform CombineTransforms(const SoundTransform& a, const SoundTransform& b) {
  SoundTransform r;
  // Volumes multiply as percentages: 50 on 50 gives 25.
  r.volume = Saturate32(Wide(a.volume) * b.volume / 100);
  r.ll = Saturate32((Wide(a.ll) * b.ll + Wide(a.rl) * b.lr) / 100);
  r.lr = Saturate32((Wide(b.ll) * a.lr + Wide(b.lr) * a.rr) / 100);
  r.rl = Saturate32((Wide(a.rl) * b.rr + Wide(a.ll) * b.rl) / 100);
  r.rr = Saturate32((Wide(b.rr) * a.rr + Wide(b.rl) * a.lr) / 100);
  return r;
}

void ApplyTransformStereo(const SoundTransform& t, int16_t* s, int frames) {
  for (int i = 0; i < frames; ++i, s += 2) {
    const Wide l = s[0], r = s[1];
    // ll and volume are both percentages, hence the 10000: a left sample of 20000 at ll 100, lr 0
    // and volume 200 gives 40000, saturated to 32767.
    s[0] = Saturate16((l * t.ll + r * t.lr) * t.volume / 10000);
    s[1] = Saturate16((l * t.rl + r * t.rr) * t.volume / 10000);
  }
}

void ApplyTransformMono(const SoundTransform& t, int16_t* s, int frames) {
  for (int i = 0; i < frames; ++i) s[i] = Saturate16(Wide(s[i]) * t.volume / 100);
}

int64_t PanOf(const SoundTransform& t) {
  const int64_t ll = t.ll, rr = t.rr;
  // A left gain other than 100 reports a right pan, so ll 40 gives 60; otherwise an rr of 70 gives
  // -30.
  if (ll != 100) return 100 - (ll < 0 ? -ll : ll);
  if (rr == 100) return 0;
  return (rr < 0 ? -rr : rr) - 100;
}

void SetPan(SoundTransform& t, int32_t pan) {
  t.ll = 100;
  t.lr = 0;
  t.rl = 0;
  t.rr = 100;
  if (pan > 0) t.ll = Saturate32(Wide(100) - pan);
  if (pan < 0) t.rr = Saturate32(Wide(100) + pan);
}

}  // namespace vesper
