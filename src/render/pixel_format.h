// Destination pixel formats and the per-format span procs: read a run of destination
// pixels into Pixel64, write Pixel64 into the destination (dithered where the format asks
// for it), and fill a run from a 4x4 pattern of packed destination pixels. Every proc is
// generated from one template per format (pixel_format.cpp) and reached through the
// tables below, indexed by format code.
#pragma once

#include <cstdint>
#include <vector>

#include "render/paint_backend.h"
#include "render/pixel_value.h"

namespace vesper {

// PixelFormat and BitmapTarget (the destination bitmap) come from the paint backend
// contract in render/paint_backend.h.
constexpr int kPixelFormatCount = 9;

constexpr bool IsPaletteFormat(PixelFormat f) { return static_cast<int>(f) <= 3; }
constexpr int BitsPerPixel(PixelFormat f) {
  constexpr int bits[kPixelFormatCount] = {1, 2, 4, 8, 16, 16, 24, 32, 32};
  return bits[static_cast<int>(f)];
}
// Bytes per row, padded to 4 bytes; 0 when the width is out of range (negative, or a row
// that would not fit in 31 bits).
int32_t RowStride(PixelFormat f, int32_t width);

// 5-bit channel to 8 bits: 0 -> 0, v -> (v << 3) | 7, so 31 -> 255.
extern const uint8_t kExpand5[32];
inline uint32_t Expand5(uint32_t v) { return v ? (v << 3) | 7 : 0; }
// Undithered 16-bit packings (flat solid colours and bitmap copies).
inline uint16_t Pack555(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}
inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g & 0xFC) << 3) | (b >> 3));
}
inline Pixel64 Unpack555(uint32_t v) {
  return Pixel64::FromBGRA(Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31),
                           255);
}
inline Pixel64 Unpack565(uint32_t v) {
  uint32_t g6 = (v >> 5) & 63;
  return Pixel64::FromBGRA(Expand5(v & 31), g6 ? (g6 << 2) + 3 : 0, Expand5(v >> 11), 255);
}

// One palette slot, in the byte order of the destination's colour table.
struct PaletteEntry {
  uint8_t b = 0, g = 0, r = 0, reserved = 0;
};

// The colour table of a palette destination with its inverse table, which maps
// ((R & 0xF0) << 4) | (G & 0xF0) | (B >> 4) to the nearest entry.
struct DestPalette {
  PaletteEntry entries[256];
  uint8_t inverse[4096] = {};
  int count = 0;

  static uint32_t InverseIndex(uint32_t r, uint32_t g, uint32_t b) {
    return ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4);
  }
  // Fills `inverse` with the entry nearest (squared distance) to each cell's centre.
  void BuildInverse();
};

// How colours are reduced to palette indexes.
enum class PaletteMode : uint8_t { kNearest = 0, kOrdered = 1, kDiffusion = 2 };

// Error-diffusion accumulators: two rows of (width + 2) x 3 per-channel errors, swapped
// and cleared when writing moves to the next row.
class ErrorDiffusion {
 public:
  // Makes `y` the current row; returns the accumulators of the current and next row,
  // each offset so that index (x + 1) * 3 + channel is pixel x.
  void BeginRow(int y, int width);
  int32_t* current() { return rows_[cur_].data(); }
  int32_t* next() { return rows_[cur_ ^ 1].data(); }
  int width() const { return width_; }

 private:
  std::vector<int32_t> rows_[2];
  int cur_ = 0;
  int row_ = -2;
  int width_ = 0;
};

// A destination bitmap and how to convert into it: palette destinations also need the
// palette, the palette mode and, for error diffusion, the accumulators.
struct PixelTarget : BitmapTarget {
  const DestPalette* palette = nullptr;  // palette formats only
  PaletteMode paletteMode = PaletteMode::kNearest;
  ErrorDiffusion* diffusion = nullptr;   // needed for PaletteMode::kDiffusion

  PixelTarget() = default;
  explicit PixelTarget(const BitmapTarget& bitmap) : BitmapTarget(bitmap) {}
};

// 4x4 pattern of packed destination pixels for flat solid colours: cell[y & 3][x & 3].
// Packed values: a palette index, a 16-bit pixel, 0xRRGGBB, or the 32-bit word.
struct SolidPattern {
  uint32_t cell[4][4] = {};
  // The two pixels and the mask they were chosen by (bit 15 - (row * 4 + col) set =
  // first); kept for inspection.
  uint32_t first = 0, second = 0;
  uint16_t mask = 0xFFFF;
};

// The packed pattern of an opaque colour for `target` (palette destinations mix two
// palette entries, see palette_output.cpp).
SolidPattern MakeSolidPattern(const PixelTarget& target, Pixel64 color);

// Span procs. x1 > x0, both inside [0, width); y inside [0, height).
using ReadSpanProc = void (*)(const PixelTarget&, int y, int x0, int x1, Pixel64* out);
using WriteSpanProc = void (*)(const PixelTarget&, int y, int x0, int x1, const Pixel64* src);
using FillSpanProc = void (*)(const PixelTarget&, int y, int x0, int x1, const SolidPattern&);

extern const ReadSpanProc kReadSpan[kPixelFormatCount];
extern const WriteSpanProc kWriteSpan[kPixelFormatCount];
extern const FillSpanProc kFillSpan[kPixelFormatCount];

inline void ReadSpan(const PixelTarget& t, int y, int x0, int x1, Pixel64* out) {
  kReadSpan[static_cast<int>(t.format)](t, y, x0, x1, out);
}
inline void WriteSpan(const PixelTarget& t, int y, int x0, int x1, const Pixel64* src) {
  kWriteSpan[static_cast<int>(t.format)](t, y, x0, x1, src);
}
inline void FillSpan(const PixelTarget& t, int y, int x0, int x1, const SolidPattern& p) {
  kFillSpan[static_cast<int>(t.format)](t, y, x0, x1, p);
}

// Reads the destination, blends `src` over it and writes it back, in chunks.
void BlendSpanInto(const PixelTarget& t, int y, int x0, int x1, const Pixel64* src);

}  // namespace vesper
