/*
 * Applies joint stereo in place to one granule's requantised left and right lines. Below the
 * highest non-zero line of the right channel it applies mid/side, when enabled; above it,
 * intensity with positions taken from the right channel's scale factors. StereoBands holds the
 * mode and line pointers, and a band whose position is not legal gets mid/side instead. Short
 * blocks are handled window by window in coding order, each with its own bound.
 */
#include "sound/mp3/stereo.h"

#include <algorithm>

namespace vesper::mp3 {

namespace {

// Adding 2^29 before the 30-bit shift rounds the Q30 product to nearest; ClampSample then bounds
// it.
int32_t MulQ30(int64_t value, int32_t coefficient) {
  return ClampSample((value * coefficient + (int64_t{1} << 29)) >> 30);
}

class StereoBands {
 public:
  StereoBands(JointStereo mode, const GranuleInfo& right, bool mpeg1, int32_t* l, int32_t* r)
      : mode_(mode), right_(right), mpeg1_(mpeg1), l_(l), r_(r) {}

  // Lines [from, to).
  void MidSide(int from, int to) const {
    if (!mode_.midSide) return;
    int32_t k = GetFixedTables().invSqrt2;
    for (int i = from; i < to; ++i) {
      // Both lines are read into 64-bit values before either is written, since each output needs
      // both inputs.
      int64_t m = l_[i], s = r_[i];
      l_[i] = MulQ30(m + s, k);
      r_[i] = MulQ30(m - s, k);
    }
  }

  // Position 7 means "no intensity" in both forms; MPEG-1 has no finite factors for 9.
  void Intensity(int from, int to, int position) const {
    // An illegal position falls back to MidSide, which itself does nothing unless midSide is set.
    bool legal = position != 7 && !(mpeg1_ && position == 9) && position >= 0 && position < 32;
    if (!legal) return MidSide(from, to);
    const FixedTables& t = GetFixedTables();
    int32_t kl, kr;
    if (mpeg1_) {
      kl = t.intensityMpeg1[position][0];
      kr = t.intensityMpeg1[position][1];
    } else {
      // The low bit of the right channel's scaleFactorCompress picks the table. Odd positions
      // scale the left line: position 3 gives kl = powers[2], kr = 1. Even positions scale the
      // right: position 4 gives kl = 1, kr = powers[2].
      const int32_t* powers = t.intensityMpeg2[right_.scaleFactorCompress & 1];
      constexpr int32_t kOne = int32_t{1} << 30;
      kl = position & 1 ? powers[(position + 1) >> 1] : kOne;
      kr = position & 1 ? kOne : powers[position >> 1];
    }
    for (int i = from; i < to; ++i) {
      // Both outputs come from the left line, so it is copied before being overwritten.
      int32_t v = l_[i];
      l_[i] = MulQ30(v, kl);
      r_[i] = MulQ30(v, kr);
    }
  }

 private:
  JointStereo mode_;
  const GranuleInfo& right_;
  bool mpeg1_;
  int32_t* l_;
  int32_t* r_;
};

bool AnyNonZero(const int32_t* lines, int from, int to) {
  return std::any_of(lines + from, lines + to, [](int32_t v) { return v != 0; });
}

// The first long band above the last non-zero line in [0, end).
int LongBound(const int32_t* lines, const ScaleFactorBands& bands, int bandCount) {
  // Stays 0 when the right channel is all zero, so intensity then covers every band.
  int bound = 0;
  for (int sfb = 0; sfb < bandCount; ++sfb)
    if (AnyNonZero(lines, bands.longStart[sfb], bands.longStart[sfb + 1])) bound = sfb + 1;
  return bound;
}

}  // namespace

void ApplyJointStereo(JointStereo mode, const GranuleInfo& right,
                      const ScaleFactors& rightFactors, const ScaleFactorBands& bands,
                      bool mpeg1, int32_t leftLines[kGranuleLines],
                      int32_t rightLines[kGranuleLines]) {
  StereoBands stereo(mode, right, mpeg1, leftLines, rightLines);
  // Without intensity, mid/side covers all 576 lines.
  if (!mode.intensity) return stereo.MidSide(0, kGranuleLines);

  bool shortBlocks = right.windowSwitching && right.blockType == 2;
  if (!shortBlocks) {
    int bound = LongBound(rightLines, bands, 22);
    stereo.MidSide(0, bands.longStart[bound]);
    for (int sfb = bound; sfb < 22; ++sfb) {
      // Band 21 has no scale factor, so it uses band 20's position.
      int source = std::min(sfb, 20);  // the last band takes the position of the one below
      stereo.Intensity(bands.longStart[sfb], bands.longStart[sfb + 1],
                       rightFactors.longBand[source]);
    }
    return;
  }

  int firstBand = right.mixedBlock ? 3 : 0;
  bool shortPartAllIntensity = true;
  for (int w = 0; w < 3; ++w) {
    // Each window gets its own bound from its own non-zero lines.
    int bound = firstBand;
    for (int sfb = firstBand; sfb < 13; ++sfb) {
      int width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
      int start = 3 * bands.shortStart[sfb] + w * width;
      if (AnyNonZero(rightLines, start, start + width)) bound = sfb + 1;
    }
    // Any non-zero right line in the short part disables intensity for the long part of a mixed
    // block.
    if (bound > firstBand) shortPartAllIntensity = false;
    for (int sfb = firstBand; sfb < 13; ++sfb) {
      int width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
      int start = 3 * bands.shortStart[sfb] + w * width;
      if (sfb < bound) {
        stereo.MidSide(start, start + width);
      } else {
        // Band 12 has no scale factor and uses band 11's position.
        int source = std::min(sfb, 11);
        stereo.Intensity(start, start + width, rightFactors.shortBand[source][w]);
      }
    }
  }
  if (!right.mixedBlock) return;
  int longBands = MixedLongBands(mpeg1);
  // Only when every window's short part is all intensity is the long part searched for a bound;
  // otherwise all its bands get mid/side.
  int bound = shortPartAllIntensity ? LongBound(rightLines, bands, longBands) : longBands;
  stereo.MidSide(0, bands.longStart[bound]);
  for (int sfb = bound; sfb < longBands; ++sfb)
    stereo.Intensity(bands.longStart[sfb], bands.longStart[sfb + 1], rightFactors.longBand[sfb]);
}

}  // namespace vesper::mp3
