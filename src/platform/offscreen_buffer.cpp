/*
 * Holds pixels in one of nine format codes and converts both ways. Create sizes rows to whole
 * 32-bit words and gives the palette formats a grey ramp. Fill encodes one colour per format.
 * PixelAt decodes any format back to R, G, B, and ReadRgba uses it to produce rows for PNG output.
 */
#include "platform/offscreen_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace vesper {

namespace {

// Widens 5 bits to 8 with the low bits set, except for zero: 31 gives 255 and 1 gives 15.
uint8_t Expand5(unsigned v) { return v ? static_cast<uint8_t>((v << 3) | 7) : 0; }

// The nearest palette index for a colour (Fill only; the renderer has its own tables).
uint8_t NearestIndex(const std::array<RGBA, 256>& pal, int count, const RGBA& c) {
  int best = 0, bestDist = 1 << 30;
  for (int i = 0; i < count; ++i) {
    // Uses the sum of the channel differences; the strict comparison keeps the lowest index on a
    // tie.
    int d = std::abs(pal[i].r - c.r) + std::abs(pal[i].g - c.g) + std::abs(pal[i].b - c.b);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

// A grey ramp as the default colour table: black to white over the entries a format uses.
void GreyPalette(std::array<RGBA, 256>& pal, int count) {
  for (int i = 0; i < 256; ++i) {
    // With 4 entries the ramp is 0, 85, 170, 255; later entries are clamped to 255.
    uint8_t v = static_cast<uint8_t>(count > 1 ? std::min(255, i * 255 / (count - 1)) : 0);
    pal[i] = RGBA{v, v, v, 255};
  }
}

}  // namespace

int BitsPerPixel(int format) {
  // Codes 7 and 8 are both 32 bits. Any other code gives 0, which Create refuses.
  static constexpr int kBits[] = {1, 2, 4, 8, 16, 16, 24, 32, 32};
  return format >= 0 && format <= 8 ? kBits[format] : 0;
}

int FormatForDepth(int bits) {
  switch (bits) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 16: return 4;
    case 24: return 6;
    case 32: return 7;
    default: return 3;
  }
}

std::unique_ptr<OffscreenBuffer> OffscreenBuffer::Create(int clientWidth, int clientHeight,
                                                         int format) {
  if (clientWidth <= 0 || clientHeight <= 0 || BitsPerPixel(format) == 0) return nullptr;
  if (clientWidth > 16384 || clientHeight > 16384) return nullptr;
  auto b = std::unique_ptr<OffscreenBuffer>(new (std::nothrow) OffscreenBuffer);
  if (!b) return nullptr;
  b->width_ = BufferWidthFor(clientWidth);
  b->height_ = clientHeight;
  b->format_ = format;
  // Rows are padded to 4 bytes: 252 pixels come to 32 bytes at 1 bit and 756 bytes at 24 bits.
  b->stride_ = ((b->width_ * BitsPerPixel(format) + 31) / 32) * 4;
  try {
    b->pixels_.assign(static_cast<size_t>(b->stride_) * b->height_, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Only formats 0..3 get a ramp, of 2 to 256 entries.
  if (format <= 3) GreyPalette(b->palette_, 1 << BitsPerPixel(format));
  return b;
}

void OffscreenBuffer::Fill(const RGBA& c) {
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = Row(y);
    switch (format_) {
      case 0: case 1: case 2: case 3: {
        int bits = BitsPerPixel(format_);
        uint8_t index = NearestIndex(palette_, 1 << bits, c);
        uint8_t byte = 0;
        // Repeats the index across the byte, so a 2-bit index of 2 gives 10101010.
        for (int i = 0; i < 8 / bits; ++i) byte = static_cast<uint8_t>((byte << bits) | index);
        // Palette rows fill the whole stride, while the other formats write only width_ pixels.
        std::fill(row, row + stride_, byte);
        break;
      }
      case 4: case 5: {
        // Format 4 packs 5-5-5 with red in bits 10..14, and format 5 packs 5-6-5. Both store the
        // low byte first.
        uint16_t v = format_ == 4
                         ? static_cast<uint16_t>(((c.r & 0xF8) << 7) | ((c.g & 0xF8) << 2) | (c.b >> 3))
                         : static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g & 0xFC) << 3) | (c.b >> 3));
        for (int x = 0; x < width_; ++x) {
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
        break;
      }
      case 6:
        for (int x = 0; x < width_; ++x) {
          row[3 * x] = c.b;
          row[3 * x + 1] = c.g;
          row[3 * x + 2] = c.r;
        }
        break;
      default:
        for (int x = 0; x < width_; ++x) {
          row[4 * x] = c.b;
          row[4 * x + 1] = c.g;
          row[4 * x + 2] = c.r;
          row[4 * x + 3] = 255;
        }
        break;
    }
  }
}

RGBA OffscreenBuffer::PixelAt(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (format_) {
    case 0: case 1: case 2: case 3: {
      int bits = BitsPerPixel(format_);
      int perByte = 8 / bits;
      uint8_t byte = row[x / perByte];
      // With 2 bits per pixel, x = 1 sits at shift 4.
      int shift = 8 - bits * (x % perByte + 1);  // most significant bits first
      RGBA p = palette_[(byte >> shift) & ((1 << bits) - 1)];
      p.a = 255;
      return p;
    }
    case 4: {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      return RGBA{Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), 255};
    }
    case 5: {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      unsigned g6 = (v >> 5) & 63;
      // Six-bit green widens to 8 bits the same way, so 63 gives 255.
      return RGBA{Expand5(v >> 11), static_cast<uint8_t>(g6 ? (g6 << 2) + 3 : 0), Expand5(v & 31), 255};
    }
    case 6:
      return RGBA{row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    default:
      return RGBA{row[4 * x + 2], row[4 * x + 1], row[4 * x], 255};
  }
}

void OffscreenBuffer::ReadRgba(int y, int x0, int x1, uint8_t* out) const {
  for (int x = x0; x < x1; ++x) {
    RGBA p = PixelAt(x, y);
    *out++ = p.r;
    *out++ = p.g;
    *out++ = p.b;
    *out++ = 255;
  }
}

}  // namespace vesper
