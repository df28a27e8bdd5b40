/*
 * Builds 4096-cell inverse tables that map a colour to its nearest palette entry. Quantises pixel
 * spans to indexes by nearest match, ordered dither or error diffusion, and supplies default
 * palettes per bit depth. Also builds 4x4 two-entry patterns for flat colours. Diffusion keeps two
 * rows of carried error that BeginRow realigns to the row being written, so errors carry only
 * while spans of a row come left to right and rows come in order.
 */
#include "render/palette_output.h"

#include <algorithm>
#include <cstdlib>

#include "render/dither_tables.h"

namespace vesper {

void DestPalette::BuildInverse() {
  // Cells are 4 bits per channel, each matched at its centre: cell 0x0F0 tests r = 8, g = 248, b =
  // 8. Squared distance picks the entry, and the lowest index wins ties.
  int n = std::clamp(count, 1, 256);
  for (int cell = 0; cell < 4096; ++cell) {
    int r = ((cell >> 8) << 4) | 8, g = (((cell >> 4) & 15) << 4) | 8, b = ((cell & 15) << 4) | 8;
    int best = 0, bestDist = 1 << 30;
    for (int i = 0; i < n; ++i) {
      int dr = entries[i].r - r, dg = entries[i].g - g, db = entries[i].b - b;
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDist) bestDist = d, best = i;
    }
    inverse[cell] = static_cast<uint8_t>(best);
  }
}

void ErrorDiffusion::BeginRow(int y, int width) {
  size_t size = static_cast<size_t>(std::max(width, 0) + 2) * 3;
  // A first call or a width change sizes both rows with one guard column on each side and clears
  // them.
  if (width != width_ || rows_[0].size() != size) {
    width_ = width;
    rows_[0].assign(size, 0);
    rows_[1].assign(size, 0);
    row_ = y;
    return;
  }
  // Further chunks of the same row keep accumulating into the current errors.
  if (y == row_) return;
  if (y == row_ + 1) {
    cur_ ^= 1;  // the old "next" row carries its errors into this one
  } else {
    // A skipped row breaks the chain, so the current row starts with no carried error.
    std::fill(rows_[cur_].begin(), rows_[cur_].end(), 0);
  }
  std::fill(rows_[cur_ ^ 1].begin(), rows_[cur_ ^ 1].end(), 0);
  row_ = y;
}

namespace {

// Reduces a value to a 4-bit cell coordinate: 300 gives 15, and negatives give 0.
inline uint32_t Clamp4(int v) { return static_cast<uint32_t>(std::clamp(v >> 4, 0, 15)); }

// Carried errors are bounded so that a colour the palette cannot reach does not build up
// an error that takes many pixels to drain.
constexpr int kMaxCarriedError = 255;

void QuantizeDiffusion(const PixelTarget& t, int y, int x0, int n, const Pixel64* src,
                       uint8_t* out) {
  ErrorDiffusion& ed = *t.diffusion;
  ed.BeginRow(y, t.width);
  int32_t* cur = ed.current();
  int32_t* next = ed.next();
  const uint8_t* m = &kPaletteDiffusion8x8[(y & 7) * 8];
  for (int i = 0; i < n; ++i) {
    int x = x0 + i;
    int c[3] = {static_cast<int>(src[i].r()), static_cast<int>(src[i].g()),
                static_cast<int>(src[i].b())};
    int32_t* acc = &cur[(x + 1) * 3];
    int want[3];
    uint32_t q[3];
    for (int ch = 0; ch < 3; ++ch) {
      want[ch] = c[ch] + acc[ch];
      // The carried error and the threshold are both added before the lookup, but only the carried
      // error enters the residual. For example, 100 + 20 + 5 falls in cell 7.
      q[ch] = Clamp4(want[ch] + m[x & 7]);
    }
    uint8_t index = t.palette->inverse[(q[0] << 8) | (q[1] << 4) | q[2]];
    out[i] = index;
    const PaletteEntry& e = t.palette->entries[index];
    int got[3] = {e.r, e.g, e.b};
    for (int ch = 0; ch < 3; ++ch) {
      // Halves and quarters truncate, so part of the error is dropped: an error of 7 passes on 3,
      // 1 and 1.
      int err = std::clamp(want[ch] - got[ch], -kMaxCarriedError, kMaxCarriedError);
      cur[(x + 2) * 3 + ch] += err / 2;   // right neighbour
      next[x * 3 + ch] += err / 4;        // below-left
      next[(x + 1) * 3 + ch] += err / 4;  // below
    }
  }
}

}  // namespace

void QuantizeToPalette(const PixelTarget& t, int y, int x0, int n, const Pixel64* src,
                       uint8_t* out) {
  const uint8_t* inv = t.palette->inverse;
  switch (t.paletteMode) {
    case PaletteMode::kNearest:
      for (int i = 0; i < n; ++i)
        out[i] = inv[DestPalette::InverseIndex(src[i].r() & 0xFF, src[i].g() & 0xFF,
                                               src[i].b() & 0xFF)];
      return;
    case PaletteMode::kOrdered: {
      const uint8_t* m = &kPaletteOrdered8x8[(y & 7) * 8];
      for (int i = 0; i < n; ++i) {
        // The same threshold is added to all three channels, so the channels of a pixel shift
        // together.
        int d = m[(x0 + i) & 7];
        uint32_t r = Clamp4(static_cast<int>(src[i].r()) + d);
        uint32_t g = Clamp4(static_cast<int>(src[i].g()) + d);
        uint32_t b = Clamp4(static_cast<int>(src[i].b()) + d);
        out[i] = inv[(r << 8) | (g << 4) | b];
      }
      return;
    }
    case PaletteMode::kDiffusion:
      // Without diffusion state the mode falls back to nearest matching.
      if (t.diffusion) {
        QuantizeDiffusion(t, y, x0, n, src, out);
      } else {
        PixelTarget nearest = t;
        nearest.paletteMode = PaletteMode::kNearest;
        QuantizeToPalette(nearest, y, x0, n, src, out);
      }
      return;
  }
}

namespace {

DestPalette MakeDefaultPalette(int bits) {
  DestPalette p;
  auto set = [&](int i, int r, int g, int b) {
    p.entries[i] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0};
  };
  switch (bits) {
    case 1:
      set(0, 0, 0, 0);
      set(1, 255, 255, 255);
      p.count = 2;
      break;
    case 2:
      for (int i = 0; i < 4; ++i) set(i, i * 85, i * 85, i * 85);
      p.count = 4;
      break;
    case 4:
      for (int i = 0; i < 16; ++i) {
        int level = i & 8 ? 255 : 128;
        set(i, i & 4 ? level : 0, i & 2 ? level : 0, i & 1 ? level : 0);
      }
      set(7, 192, 192, 192);
      set(8, 128, 128, 128);
      p.count = 16;
      break;
    default: {
      int n = 0;
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) set(n++, r * 51, g * 51, b * 51);
      while (n < 256) {
        // The 40 entries after the 216-entry cube run from 6 (n = 216) to 248 (n = 255).
        int v = (n - 215) * 255 / 41;
        set(n++, v, v, v);
      }
      p.count = 256;
    }
  }
  p.BuildInverse();
  return p;
}

}  // namespace

const DestPalette& DefaultPalette(PixelFormat format) {
  static const DestPalette palettes[4] = {MakeDefaultPalette(1), MakeDefaultPalette(2),
                                          MakeDefaultPalette(4), MakeDefaultPalette(8)};
  int f = static_cast<int>(format);
  // Formats past the palette range get the 8-bit palette.
  return palettes[f < 4 ? f : 3];
}

namespace {

int Distance(const PaletteEntry& e, int r, int g, int b) {
  return std::abs(e.r - r) + std::abs(e.g - g) + std::abs(e.b - b);
}

SolidPattern PatternFromMask(uint32_t first, uint32_t second, uint16_t mask) {
  SolidPattern p;
  p.first = first;
  p.second = second;
  p.mask = mask;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      p.cell[row][col] = (mask >> (15 - (row * 4 + col))) & 1 ? first : second;
  return p;
}

}  // namespace

SolidPattern MakePalettePattern(const PixelTarget& t, Pixel64 color) {
  int r = static_cast<int>(color.r() & 0xFF), g = static_cast<int>(color.g() & 0xFF),
      b = static_cast<int>(color.b() & 0xFF);
  const DestPalette& pal = *t.palette;
  if (t.format == PixelFormat::Palette1) {
    // Black and white: darker colours set more cells to the black entry.
    int level = std::min((r + g + b + 3) / 48, 16);
    return PatternFromMask(pal.inverse[0], pal.inverse[4095], kPaletteMixMasks[level]);
  }
  // 2-, 4- and 8-bit destinations: the nearest entry, mixed with the entry nearest to the
  // colour reflected through it when the nearest alone is too far off.
  uint32_t first = pal.inverse[DestPalette::InverseIndex(r, g, b)];
  int d1 = Distance(pal.entries[first], r, g, b);
  // Within a Manhattan distance of 7, the nearest entry is used alone.
  if (d1 <= 7) return PatternFromMask(first, first, 0xFFFF);
  const PaletteEntry& e1 = pal.entries[first];
  // The colour is reflected through itself: r = 100 with a nearest entry of 120 looks up the entry
  // nearest 80.
  int rr = std::clamp(r - (e1.r - r), 0, 255), rg = std::clamp(g - (e1.g - g), 0, 255),
      rb = std::clamp(b - (e1.b - b), 0, 255);
  uint32_t second = pal.inverse[DestPalette::InverseIndex(rr, rg, rb)];
  int d2 = Distance(pal.entries[second], r, g, b);
  // Cells are shared by distance: d1 = 20 and d2 = 60 give level 4. Because d1 > 7 here, the
  // divisor is never zero.
  int level = std::min(16 * d1 / (d1 + d2), 15);
  return PatternFromMask(first, second, kPaletteMixMasks[level]);
}

}  // namespace vesper
