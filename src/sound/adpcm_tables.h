// The step and index tables of the ADPCM code: the 89 steps of the IMA table and the
// index change per code magnitude for 2- to 5-bit codes.
#pragma once

#include <cstdint>

namespace vesper {

constexpr int kAdpcmStepCount = 89;

inline constexpr int16_t kAdpcmSteps[kAdpcmStepCount] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int8_t kAdpcmIndex2[2] = {-1, 2};
inline constexpr int8_t kAdpcmIndex3[4] = {-1, -1, 2, 4};
inline constexpr int8_t kAdpcmIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
inline constexpr int8_t kAdpcmIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};

// Index changes for `bits` per code (2..5), indexed by the code without its sign bit.
inline const int8_t* AdpcmIndexTable(int bits) {
  switch (bits) {
    case 2: return kAdpcmIndex2;
    case 3: return kAdpcmIndex3;
    case 4: return kAdpcmIndex4;
    default: return kAdpcmIndex5;
  }
}

// Samples per channel from one block header to the next (the header's sample included).
constexpr int kAdpcmBlockSamples = 4096;
// Bits per channel of one whole block: a 16-bit sample and a 6-bit index, then codes.
constexpr uint64_t AdpcmBlockBits(int bits) { return 22 + uint64_t(bits) * (kAdpcmBlockSamples - 1); }

}  // namespace vesper
