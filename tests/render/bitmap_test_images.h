// Seeded random images for bitmap tests.
#pragma once

#include <random>

#include "render/bitmap_image.h"

namespace vesper {

// A random image; with `alpha`, pixels (and palette entries) are premultiplied with
// random alpha, some fully transparent.
inline BitmapImage RandomImage(std::mt19937& rng, ImageFormat format, int width, int height,
                               bool alpha) {
  BitmapImage img;
  // A failed allocation returns the image as it stands, with no pixels drawn and hasAlpha left
  // untouched.
  if (!AllocateImage(img, format, width, height)) return img;
  std::uniform_int_distribution<int> byte(0, 255);
  auto word = [&] {
    // About 30 in 256 words get alpha 0. The test itself uses up one draw, so a second draw picks
    // the alpha of the rest.
    uint32_t a = alpha ? (byte(rng) < 30 ? 0 : byte(rng)) : 255;
    // Each channel is premultiplied by truncating integer division, so it never exceeds alpha. For
    // example, 200 at alpha 128 gives 100.
    uint32_t r = byte(rng) * a / 255, g = byte(rng) * a / 255, b = byte(rng) * a / 255;
    return b | g << 8 | r << 16 | a << 24;
  };
  if (format == ImageFormat::kIndexed8) {
    // The palette holds 1 to 256 entries, built from the same words as the 32-bit pixels.
    img.colorCount = 1 + byte(rng);
    for (int i = 0; i < img.colorCount; ++i) img.colorTable[i] = word();
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = img.Row(y);
    for (int x = 0; x < width; ++x) {
      switch (format) {
        case ImageFormat::kIndexed8: row[x] = static_cast<uint8_t>(byte(rng)); break;
        case ImageFormat::kRgb555: {
          // Bit 15 is cleared, giving a 15-bit value that is stored low byte first.
          uint32_t v = byte(rng) | (byte(rng) & 0x7F) << 8;
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case ImageFormat::kBgra32: {
          uint32_t w = word();
          // The word goes in low byte first, so memory holds B, G, R, A.
          for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<uint8_t>(w >> (8 * k));
          break;
        }
      }
    }
  }
  img.hasAlpha = alpha;
  return img;
}

}  // namespace vesper
