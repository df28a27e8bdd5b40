// Constant tables of layer III decoding: scale factor bands, scale factor lengths, and
// the fixed-point coefficient tables (requantisation, stereo, antialias, IMDCT windows,
// synthesis window).
#pragma once

#include <cstdint>

namespace vesper::mp3 {

// Scale factor band boundaries for one sample rate, in spectral lines. Long bands: 22
// bands over 576 lines. Short bands: 13 bands over the 192 lines of one window.
struct ScaleFactorBands {
  uint16_t longStart[23];
  uint16_t shortStart[14];
};

// By rate row: 44.1, 48, 32 kHz (MPEG-1); 22.05, 24, 16 (MPEG-2); 11.025, 12, 8 (2.5).
extern const ScaleFactorBands kScaleFactorBands[9];

// Added to long-block scale factors when preflag is set.
extern const uint8_t kPretab[22];

// MPEG-1 scalefac_compress -> bit lengths of bands 0-10 and 11-20.
extern const uint8_t kScaleFactorLengths[16][2];

// MPEG-2 scale factor partitions: scale factors per partition by [block kind: long,
// short, mixed][case: 0-2 plain, 3-5 right channel of intensity stereo][partition].
extern const uint8_t kScaleFactorPartitions[3][6][4];

// Fixed-point formats: spectral and time samples are Q23 (1.0 = full scale), every
// coefficient is Q30.
inline constexpr int kSampleFractionBits = 23;
inline constexpr int kCoefficientBits = 30;
inline constexpr int kLargestQuantized = 8206;  // 15 + 2^13 - 1 (table 15 + 13 linbits)

// Every sample between stages is held within +-16.0 of full scale, so that the sums of
// up to 32 products with Q30 coefficients stay inside 64 bits whatever the data says.
inline constexpr int64_t kSampleLimit = int64_t{1} << 27;
inline int32_t ClampSample(int64_t value) {
  return static_cast<int32_t>(value < -kSampleLimit ? -kSampleLimit
                              : value > kSampleLimit ? kSampleLimit
                                                     : value);
}

struct FixedTables {
  int32_t pow43[kLargestQuantized + 1];  // n^(4/3), Q13
  int32_t quarterPow2[4];                // 2^(r/4), Q30
  int32_t antialiasCs[8];                // antialias butterflies, Q30
  int32_t antialiasCa[8];
  int32_t longWindow[4][36];             // block types 0, 1, 3 (2 unused), Q30
  int32_t shortWindow[12];               // Q30
  int32_t imdct36[36][18];               // cos(pi/72 (2i + 1 + 18)(2k + 1)); Q30
  int32_t imdct12[12][6];                // cos(pi/24 (2i + 1 + 6)(2k + 1)); Q30
  int32_t synthesisCos[64][32];          // cos((16 + i)(2k + 1) pi / 64); Q30
  int32_t synthesisWindow[512];          // the standard synthesis window D, Q30
  // is_pos 0..15: left and right factors from tan(is_pos * pi / 12), Q30. Positions 7
  // (no intensity) and 9 (tan = -1, no finite factors) are not used.
  int32_t intensityMpeg1[16][2];
  int32_t intensityMpeg2[2][32];         // io^k for intensity_scale 0/1, k 0..31, Q30
  int32_t invSqrt2;                      // 1 / sqrt 2, Q30
};

// Built on first use. The coefficients come from cos/pow at start-up; decoding itself
// uses integer arithmetic only.
const FixedTables& GetFixedTables();

}  // namespace vesper::mp3
