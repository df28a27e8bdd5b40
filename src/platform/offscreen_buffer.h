// The off-screen bitmap the renderer draws into and the host copies to the window:
// top-down, as wide as the client area rounded up to a multiple of 4 pixels, in one of
// the player's pixel formats (codes 0..8).
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/records.h"

namespace vesper {

// Bits per pixel of each pixel format code: 1, 2, 4 and 8 bits with a palette, 16 bits
// 5-5-5 and 5-6-5, 24 bits B, G, R, 32 bits B + G << 8 + R << 16 (+ A << 24).
int BitsPerPixel(int format);

// Display depth in bits to pixel format: 1, 2, 4, 16, 24, 32 give 0, 1, 2, 4, 6, 7;
// anything else 3 (8 bits, palette).
int FormatForDepth(int bits);

// 250 -> 252: the buffer's width for a client area width.
inline int BufferWidthFor(int clientWidth) { return (clientWidth + 3) & ~3; }

class OffscreenBuffer {
 public:
  // Null for an empty size, a format outside 0..8 or when memory cannot be had.
  static std::unique_ptr<OffscreenBuffer> Create(int clientWidth, int clientHeight, int format);

  int width() const { return width_; }    // rounded up to a multiple of 4
  int height() const { return height_; }
  int stride() const { return stride_; }  // bytes per row, a multiple of 4
  int format() const { return format_; }
  uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  // Colour table of the palette formats (0..3): 256 entries, R, G, B, A.
  std::array<RGBA, 256>& palette() { return palette_; }

  void Fill(const RGBA& color);
  // Pixel (x, y) as opaque R, G, B.
  RGBA PixelAt(int x, int y) const;
  // Rows of R, G, B, A bytes for the part x0..x1-1 of row y.
  void ReadRgba(int y, int x0, int x1, uint8_t* out) const;

 private:
  int width_ = 0, height_ = 0, stride_ = 0, format_ = 7;
  std::vector<uint8_t> pixels_;
  std::array<RGBA, 256> palette_{};
};

// Draws the stage's dirty region into the window buffer; returns whether anything was
// drawn. Installed by whoever binds the renderer to the player.
using WindowPainter = std::function<bool(OffscreenBuffer& buffer)>;

}  // namespace vesper
