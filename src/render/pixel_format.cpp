// One template per destination format (FormatOps<F>) supplies the pixel load and store;
// the span procs are generated from it for all nine formats.
#include "render/pixel_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "render/dither_tables.h"
#include "render/palette_output.h"

namespace vesper {

const uint8_t kExpand5[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,
                              95,  103, 111, 119, 127, 135, 143, 151, 159, 167, 175,
                              183, 191, 199, 207, 215, 223, 231, 239, 247, 255};

// Rows are padded to whole 32-bit words. Width 3 at 4 bits is 12 bits, rounded to 4 bytes; at 24
// bits it is 72 bits, rounded to 12 bytes.
int32_t RowStride(PixelFormat f, int32_t width) {
  // Negative widths and widths above 2^28 give a stride of 0.
  if (width < 0 || width > (1 << 28)) return 0;
  int64_t bits = static_cast<int64_t>(width) * BitsPerPixel(f);
  return static_cast<int32_t>(((bits + 31) >> 5) << 2);
}

namespace {

// 16-bit pixels are read and written little-endian byte by byte, whatever the host order.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// memcpy keeps 32-bit access free of alignment requirements; the word is in host byte order.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline Pixel64 FromPalette(const PixelTarget& t, uint32_t index) {
  // The index is masked to 0..255 and the entry comes back fully opaque.
  const PaletteEntry& e = t.palette->entries[index & 0xFF];
  return Pixel64::FromBGRA(e.b, e.g, e.r, 255);
}

// Palette formats with fewer than 8 bits: kBits per pixel, leftmost pixel in the highest
// bits of its byte.
template <int kBits>
struct PackedIndexOps {
  static constexpr int kPerByte = 8 / kBits;
  static constexpr uint32_t kMask = (1u << kBits) - 1;
  // At 2 bits, pixel 5 is in byte 1 at position 1, shifted by (4 - 1 - 1) * 2 = 4.
  static int Shift(int x) { return (kPerByte - 1 - x % kPerByte) * kBits; }
  static uint32_t LoadRaw(const uint8_t* row, int x) {
    return (row[x / kPerByte] >> Shift(x)) & kMask;
  }
  static void StoreRaw(uint8_t* row, int x, uint32_t v) {
    uint8_t& byte = row[x / kPerByte];
    int s = Shift(x);
    // Only this pixel's bits change; neighbours sharing the byte are kept.
    byte = static_cast<uint8_t>((byte & ~(kMask << s)) | ((v & kMask) << s));
  }
};

template <PixelFormat F>
struct FormatOps;

template <>
struct FormatOps<PixelFormat::Palette1> : PackedIndexOps<1> {};
template <>
struct FormatOps<PixelFormat::Palette2> : PackedIndexOps<2> {};
template <>
struct FormatOps<PixelFormat::Palette4> : PackedIndexOps<4> {};
template <>
struct FormatOps<PixelFormat::Palette8> {
  static uint32_t LoadRaw(const uint8_t* row, int x) { return row[x]; }
  static void StoreRaw(uint8_t* row, int x, uint32_t v) { row[x] = static_cast<uint8_t>(v); }
};

template <>
struct FormatOps<PixelFormat::Rgb555> {
  static uint32_t LoadRaw(const uint8_t* row, int x) { return Load16(row + 2 * x); }
  static void StoreRaw(uint8_t* row, int x, uint32_t v) { Store16(row + 2 * x, v); }
  static Pixel64 Load(const PixelTarget&, const uint8_t* row, int x) {
    return Unpack555(LoadRaw(row, x));
  }
  static void Store(uint8_t* row, int x, int y, Pixel64 p) {
    // A 4x4 threshold is added before dropping to 5 bits, with each channel capped at 31; alpha is
    // not stored.
    uint32_t d = kDither4x4[(y & 3) * 4 + (x & 3)];
    uint32_t r = std::min(((p.r() & 0xFF) + d) >> 3, 31u);
    uint32_t g = std::min(((p.g() & 0xFF) + d) >> 3, 31u);
    uint32_t b = std::min(((p.b() & 0xFF) + d) >> 3, 31u);
    StoreRaw(row, x, (r << 10) | (g << 5) | b);
  }
};

template <>
struct FormatOps<PixelFormat::Rgb565> {
  static uint32_t LoadRaw(const uint8_t* row, int x) { return Load16(row + 2 * x); }
  static void StoreRaw(uint8_t* row, int x, uint32_t v) { Store16(row + 2 * x, v); }
  static Pixel64 Load(const PixelTarget&, const uint8_t* row, int x) {
    return Unpack565(LoadRaw(row, x));
  }
  static void Store(uint8_t* row, int x, int y, Pixel64 p) {
    uint32_t d = kDither4x4[(y & 3) * 4 + (x & 3)];
    // Green has 6 bits, so it gets half the threshold. A sum of 255 or more saturates to the
    // channel's top code.
    uint32_t r = (p.r() & 0xFF) + d, g = (p.g() & 0xFF) + d / 2, b = (p.b() & 0xFF) + d;
    r = r >= 255 ? 0xF8 : r & 0xF8;
    g = g >= 255 ? 0xFC : g & 0xFC;
    b = b >= 255 ? 31 : b >> 3;
    // Red lands in bits 11..15 and green in bits 5..10.
    StoreRaw(row, x, (r << 8) | (g << 3) | b);
  }
};

template <>
struct FormatOps<PixelFormat::Bgr24> {
  static uint32_t LoadRaw(const uint8_t* row, int x) {
    const uint8_t* p = row + 3 * x;
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  static void StoreRaw(uint8_t* row, int x, uint32_t v) {
    uint8_t* p = row + 3 * x;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
  static Pixel64 Load(const PixelTarget&, const uint8_t* row, int x) {
    // The format stores no alpha, so loaded pixels are opaque; storing drops the top byte.
    return UnpackBGRA32(LoadRaw(row, x) | 0xFF000000u);
  }
  static void Store(uint8_t* row, int x, int, Pixel64 p) { StoreRaw(row, x, PackBGRA32(p)); }
};

// Shared by Bgrx32 and Bgra32, which both store the alpha byte as it is.
struct Word32Ops {
  static uint32_t LoadRaw(const uint8_t* row, int x) { return Load32(row + 4 * x); }
  static void StoreRaw(uint8_t* row, int x, uint32_t v) { Store32(row + 4 * x, v); }
  static Pixel64 Load(const PixelTarget&, const uint8_t* row, int x) {
    return UnpackBGRA32(LoadRaw(row, x));
  }
  static void Store(uint8_t* row, int x, int, Pixel64 p) { StoreRaw(row, x, PackBGRA32(p)); }
};
template <>
struct FormatOps<PixelFormat::Bgrx32> : Word32Ops {};
template <>
struct FormatOps<PixelFormat::Bgra32> : Word32Ops {};

template <PixelFormat F>
void ReadSpanT(const PixelTarget& t, int y, int x0, int x1, Pixel64* out) {
  using Ops = FormatOps<F>;
  const uint8_t* row = t.Row(y);
  for (int x = x0; x < x1; ++x) {
    // Palette formats load an index and look up its colour; other formats decode the pixel.
    if constexpr (IsPaletteFormat(F)) {
      *out++ = FromPalette(t, Ops::LoadRaw(row, x));
    } else {
      *out++ = Ops::Load(t, row, x);
    }
  }
}

template <PixelFormat F>
void WriteSpanT(const PixelTarget& t, int y, int x0, int x1, const Pixel64* src) {
  using Ops = FormatOps<F>;
  uint8_t* row = t.Row(y);
  if constexpr (IsPaletteFormat(F)) {
    // The index buffer holds kSpanChunk entries, so long spans are quantised in chunks from left
    // to right. This lets error diffusion continue along the row.
    uint8_t indexes[kSpanChunk];
    while (x0 < x1) {
      int n = std::min(x1 - x0, kSpanChunk);
      QuantizeToPalette(t, y, x0, n, src, indexes);
      for (int i = 0; i < n; ++i) Ops::StoreRaw(row, x0 + i, indexes[i]);
      x0 += n;
      src += n;
    }
  } else {
    for (int x = x0; x < x1; ++x) Ops::Store(row, x, y, *src++);
  }
}

template <PixelFormat F>
void FillSpanT(const PixelTarget& t, int y, int x0, int x1, const SolidPattern& p) {
  using Ops = FormatOps<F>;
  uint8_t* row = t.Row(y);
  // Patterns repeat every 4 rows and 4 columns, using row y & 3 and column x & 3.
  const uint32_t* cells = p.cell[y & 3];
  // A row whose four cells match is flat and can be written without per-column lookups.
  const bool flat = cells[0] == cells[1] && cells[1] == cells[2] && cells[2] == cells[3];
  if constexpr (F == PixelFormat::Bgrx32 || F == PixelFormat::Bgra32) {
    if (flat) {
      for (int x = x0; x < x1; ++x) Store32(row + 4 * x, cells[0]);
      return;
    }
  }
  if constexpr (F == PixelFormat::Rgb555 || F == PixelFormat::Rgb565) {
    if (flat) {
      // Two packed pixels per 32-bit store once the run is word aligned.
      uint32_t v = cells[0];
      int x = x0;
      // An odd start column is written alone first, and a leftover end column last.
      if ((x & 1) && x < x1) Store16(row + 2 * x++, v);
      uint32_t pair = v | v << 16;
      for (; x + 1 < x1; x += 2) Store32(row + 2 * x, pair);
      if (x < x1) Store16(row + 2 * x, v);
      return;
    }
  }
  // On the general path each column gets its pattern cell; the palette formats always take this
  // path.
  for (int x = x0; x < x1; ++x) Ops::StoreRaw(row, x, cells[x & 3]);
}


}  // namespace

// Entries follow the PixelFormat codes 0..8, so position k holds the proc for format code k.
#define VESPER_FORMAT_TABLE(proc, T)                                                     \
  {                                                                                      \
    &proc<PixelFormat::Palette1>, &proc<PixelFormat::Palette2>,                         \
        &proc<PixelFormat::Palette4>, &proc<PixelFormat::Palette8>,                     \
        &proc<PixelFormat::Rgb555>, &proc<PixelFormat::Rgb565>,                         \
        &proc<PixelFormat::Bgr24>, &proc<PixelFormat::Bgrx32>, &proc<PixelFormat::Bgra32> \
  }

const ReadSpanProc kReadSpan[kPixelFormatCount] = VESPER_FORMAT_TABLE(ReadSpanT, ReadSpanProc);
const WriteSpanProc kWriteSpan[kPixelFormatCount] = VESPER_FORMAT_TABLE(WriteSpanT, WriteSpanProc);
const FillSpanProc kFillSpan[kPixelFormatCount] = VESPER_FORMAT_TABLE(FillSpanT, FillSpanProc);

#undef VESPER_FORMAT_TABLE

SolidPattern MakeSolidPattern(const PixelTarget& target, Pixel64 color) {
  // Palette destinations with a palette get a two-entry mixing pattern; everything else gets one
  // packed value.
  if (IsPaletteFormat(target.format) && target.palette) return MakePalettePattern(target, color);
  uint32_t r = color.r() & 0xFF, g = color.g() & 0xFF, b = color.b() & 0xFF;
  uint32_t packed;
  switch (target.format) {
    case PixelFormat::Rgb555: packed = Pack555(r, g, b); break;
    case PixelFormat::Rgb565: packed = Pack565(r, g, b); break;
    // 24-bit destinations take the low three bytes of the packed word.
    case PixelFormat::Bgr24: packed = PackBGRA32(color) & 0xFFFFFF; break;
    default: packed = PackBGRA32(color); break;
  }
  SolidPattern p;
  p.first = p.second = packed;
  // All sixteen cells hold the same value, so FillSpanT takes its flat path where the format has
  // one.
  for (auto& row : p.cell)
    for (auto& c : row) c = packed;
  return p;
}

void BlendSpanInto(const PixelTarget& t, int y, int x0, int x1, const Pixel64* src) {
  // Read, blend and write go one stack chunk at a time; on palette destinations the write
  // quantises the blended colours again.
  Pixel64 buf[kSpanChunk];
  while (x0 < x1) {
    int n = std::min(x1 - x0, kSpanChunk);
    ReadSpan(t, y, x0, x0 + n, buf);
    BlendSpanOver(buf, src, n);
    WriteSpan(t, y, x0, x0 + n, buf);
    x0 += n;
    src += n;
  }
}

}  // namespace vesper
