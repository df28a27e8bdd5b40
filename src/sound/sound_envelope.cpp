#include "sound/sound_envelope.h"

#include <algorithm>

namespace vesper {

namespace {

constexpr int64_t kUnity = 32768;

// Gain (level × 32768) of one side at 44k position `pos`. Points at one position or out
// of order leave no length to move over: the level steps to the later point's.
int64_t GainAt(const EnvelopePoint* pts, int count, int64_t pos, int shift, bool left) {
  auto level = [&](int i) -> int64_t { return left ? pts[i].left : pts[i].right; };
  if (pos < int64_t(pts[0].position)) return level(0) * kUnity;
  int k = 1;
  while (k < count && int64_t(pts[k].position) <= pos) ++k;
  // Past every point: the last point's level holds.
  if (k >= count) return level(count - 1) * kUnity;
  const int64_t span = (int64_t(pts[k].position) >> shift) - (int64_t(pts[k - 1].position) >> shift);
  if (span <= 0) return level(k) * kUnity;
  const int64_t slope = (level(k) - level(k - 1)) * kUnity / span;
  return level(k - 1) * kUnity + slope * ((pos >> shift) - (int64_t(pts[k - 1].position) >> shift));
}

template <typename S>
S Scale(S sample, int64_t gain) {
  if constexpr (sizeof(S) == 1) {
    const int64_t v = ((int64_t(sample) - 128) * (gain >> 15)) >> 15;
    return S(std::clamp<int64_t>(v, -128, 127) + 128);
  } else {
    const int64_t v = (int64_t(sample) * (gain >> 15)) >> 15;
    return S(std::clamp<int64_t>(v, -32768, 32767));
  }
}

template <typename S>
void Apply(MixBlock& b, const EnvelopePoint* pts, int count, uint32_t position, int shift) {
  S* s = reinterpret_cast<S*>(b.data);
  for (int i = 0; i < b.frames; ++i) {
    const int64_t pos = int64_t(position) + (int64_t(i) << shift);
    const int64_t gl = GainAt(pts, count, pos, shift, true);
    const int64_t gr = GainAt(pts, count, pos, shift, false);
    if (b.stereo) {
      s[2 * i] = Scale(s[2 * i], gl);
      s[2 * i + 1] = Scale(s[2 * i + 1], gr);
    } else {
      s[i] = Scale(s[i], (gl + gr) / 2);
    }
  }
}

}  // namespace

void ApplyEnvelope(MixBlock& block, const EnvelopePoint* points, int count, uint32_t position,
                   SoundFormat output) {
  if (count <= 0) return;
  const int shift = output.rate_shift();
  block.sixteen ? Apply<int16_t>(block, points, count, position, shift)
                : Apply<uint8_t>(block, points, count, position, shift);
}

}  // namespace vesper
