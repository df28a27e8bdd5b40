// Dither matrices of the pixel pipeline.
#pragma once

#include <cstdint>

namespace vesper {

// Ordered dither for 16-bit writes, indexed (y & 3) * 4 + (x & 3); values 0..7.
inline constexpr uint8_t kDither4x4[16] = {7, 0, 5, 1, 2, 6, 4, 3, 4, 3, 7, 2, 0, 6, 1, 5};

// Ordered palette dither (palette mode 1), indexed (y & 7) * 8 + (x & 7); values 0..15.
inline constexpr uint8_t kPaletteOrdered8x8[64] = {
    0,  8,  0,  8,  1,  9,  15, 7,  10, 6,  2,  14, 11, 7,  3,  13,
    4,  14, 10, 2,  5,  15, 11, 1,  12, 4,  12, 6,  13, 3,  5,  9,
    1,  9,  15, 7,  2,  10, 0,  6,  11, 7,  3,  13, 12, 8,  4,  12,
    5,  15, 9,  1,  6,  14, 10, 0,  13, 3,  11, 5,  14, 2,  4,  8};

// Noise added in error diffusion (palette mode 2), same indexing; values 0 or 7.
inline constexpr uint8_t kPaletteDiffusion8x8[64] = {
    7, 0, 0, 7, 0, 7, 7, 0, 0, 7, 0, 7, 0, 7, 0, 7, 0, 7, 7, 0, 7, 0, 7, 7,
    0, 7, 7, 0, 7, 0, 7, 7, 7, 0, 7, 0, 0, 7, 0, 7, 0, 7, 0, 7, 7, 0, 7, 0,
    7, 7, 0, 7, 0, 7, 0, 0, 0, 7, 7, 0, 7, 0, 7, 7};

// Palette mixing masks for levels 0..16 (bit set = first pixel).
inline constexpr uint16_t kPaletteMixMasks[17] = {
    65535, 32767, 32735, 24543, 24415, 23391, 23390, 23134, 23130,
    6746,  6730,  2634,  2570,  522,   520,   8,     0};

}  // namespace vesper
