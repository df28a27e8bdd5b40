/*
 * Turns one granule of spectral lines into subband samples for one channel. It antialiases between
 * subbands, runs a long IMDCT or three short ones per 18-line subband, and adds the first half to
 * the half kept from the previous granule. It then inverts odd samples of odd subbands and writes
 * samples transposed to [slot][subband]. overlap_ is the only state carried between calls, and
 * Reset zeroes it.
 */
#include "sound/mp3/hybrid_filter.h"

#include <algorithm>
#include <cstring>

#include "sound/mp3/layer3_tables.h"

namespace vesper::mp3 {

namespace {

constexpr int64_t kHalfCoefficient = int64_t{1} << (kCoefficientBits - 1);

// This rounds a product of a Q23 sample and a Q30 coefficient back to Q23 and clamps it. For
// example, a sum of 1.5·2^30 gives (1.5·2^30 + 2^29) >> 30 = 2.
int32_t Narrow(int64_t sumQ30) {
  return ClampSample((sumQ30 + kHalfCoefficient) >> kCoefficientBits);
}

void Antialias(int32_t* lines, int boundaries) {
  const FixedTables& t = GetFixedTables();
  // Each boundary between adjacent 18-line subbands mixes the 8 lines below it with the 8 above.
  // Both results use the saved originals.
  for (int sb = 1; sb <= boundaries; ++sb) {
    int32_t* x = lines + sb * kSlots;
    for (int i = 0; i < 8; ++i) {
      int64_t lower = x[-1 - i], upper = x[i];
      x[-1 - i] = Narrow(lower * t.antialiasCs[i] - upper * t.antialiasCa[i]);
      x[i] = Narrow(upper * t.antialiasCs[i] + lower * t.antialiasCa[i]);
    }
  }
}

// 18 lines -> 36 windowed samples.
void LongImdct(const int32_t* in, const int32_t* window, int32_t out[36]) {
  const FixedTables& t = GetFixedTables();
  for (int i = 0; i < 36; ++i) {
    int64_t sum = 0;
    for (int k = 0; k < 18; ++k) sum += int64_t{in[k]} * t.imdct36[i][k];
    // The sum is narrowed to Q23 before windowing so the second product again fits the Q23 × Q30
    // scale.
    out[i] = Narrow(int64_t{Narrow(sum)} * window[i]);
  }
}

// Three windows of 6 interleaved lines -> 36 samples (12 per window, overlapping by 6).
void ShortImdct(const int32_t* in, int32_t out[36]) {
  const FixedTables& t = GetFixedTables();
  std::fill(out, out + 36, 0);
  for (int w = 0; w < 3; ++w) {
    for (int i = 0; i < 12; ++i) {
      int64_t sum = 0;
      for (int k = 0; k < 6; ++k) sum += int64_t{in[3 * k + w]} * t.imdct12[i][k];
      // Window w lands at offset 6 + 6w, so outputs 0-5 and 30-35 stay zero and the overlapping
      // halves add.
      out[6 + 6 * w + i] += Narrow(int64_t{Narrow(sum)} * t.shortWindow[i]);
    }
  }
}

}  // namespace

void HybridFilter::Reset() { std::memset(overlap_, 0, sizeof(overlap_)); }

void HybridFilter::Run(const GranuleInfo& granule, int32_t lines[kGranuleLines],
                       int32_t samples[kSlots][kSubbands]) {
  const FixedTables& t = GetFixedTables();
  // Without window switching the block type counts as 0, the normal long window.
  int blockType = granule.windowSwitching ? granule.blockType : 0;
  bool shortBlocks = blockType == 2;
  // Short blocks are not antialiased, except between the two long subbands of a
  // mixed block.
  if (!shortBlocks) Antialias(lines, kSubbands - 1);
  else if (granule.mixedBlock) Antialias(lines, 1);

  for (int sb = 0; sb < kSubbands; ++sb) {
    int32_t out[36];
    const int32_t* in = lines + sb * kSlots;
    bool longHere = !shortBlocks || (granule.mixedBlock && sb < 2);
    // The long subbands of a mixed block use window 0.
    if (longHere) LongImdct(in, t.longWindow[shortBlocks ? 0 : blockType], out);
    else ShortImdct(in, out);
    for (int i = 0; i < kSlots; ++i) {
      // The first 18 outputs join the stored overlap, and the last 18 become the next granule's
      // overlap.
      int32_t value = ClampSample(int64_t{out[i]} + overlap_[sb][i]);
      // Frequency inversion: odd samples of odd subbands change sign.
      samples[i][sb] = (sb & 1) && (i & 1) ? -value : value;
      overlap_[sb][i] = out[i + kSlots];
    }
  }
}

}  // namespace vesper::mp3
