/*
 * Checks the span writer, reader, filler and blender of each destination pixel format against
 * plain per-format expectations. TestBitmap builds a target over its own byte vector, with guard
 * bytes after the last row and a palette sized to the format, and ExpectedRoundTrip says what a
 * written pixel should read back as after that format's dither, truncation or palette lookup. The
 * parameterised suite runs the same checks on every format index, while the plain tests cover
 * Pixel64 blending and premultiplication, row strides, 565 dithering, packing and BlendSpanInto.
 */
#include "render/pixel_format.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "render/dither_tables.h"
#include "render/pixel_value.h"

namespace vesper {
namespace {

// A destination bitmap owning its memory.
struct TestBitmap {
  // Sized to stride * height plus 16 spare bytes, all set to 0xA5 so that any write past the last
  // row shows up.
  std::vector<uint8_t> bytes;
  DestPalette palette;
  ErrorDiffusion diffusion;
  PixelTarget target;

  TestBitmap(PixelFormat format, int width, int height, bool bottomUp = false) {
    target.format = format;
    target.width = width;
    target.height = height;
    // The stride is taken from RowStride, so rows carry whatever padding that function adds.
    target.stride = RowStride(format, width);
    target.bottomUp = bottomUp;
    bytes.assign(static_cast<size_t>(target.stride) * height + 16, 0xA5);
    target.base = bytes.data();
    // A 6x6x6 colour cube plus greys, for palette formats.
    int n = 0;
    // The 216 cube entries step each channel by 51 (0, 51, ... 255).
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          palette.entries[n++] = {static_cast<uint8_t>(b * 51), static_cast<uint8_t>(g * 51),
                                  static_cast<uint8_t>(r * 51), 0};
    // The last 40 entries are greys from 0 at n = 216 to 255 at n = 255; n = 235 gives 19 * 255 /
    // 39 = 124.
    while (n < 256) {
      uint8_t v = static_cast<uint8_t>((n - 216) * 255 / 39);
      palette.entries[n++] = {v, v, v, 0};
    }
    // Gives 2, 4, 16 or 256 entries for 1, 2, 4 or 8 bits; every wider format is capped at 256.
    int entries = 1 << std::min(BitsPerPixel(format), 8);
    if (format == PixelFormat::Palette1) {
      palette.entries[0] = {0, 0, 0, 0};
      palette.entries[1] = {255, 255, 255, 0};
    } else if (format == PixelFormat::Palette2) {
      palette.entries[0] = {0, 0, 0, 0};
      palette.entries[1] = {0, 0, 255, 0};
      palette.entries[2] = {255, 0, 0, 0};
      palette.entries[3] = {255, 255, 255, 0};
    } else if (format == PixelFormat::Palette4) {
      // Bits 0 to 2 of the index switch the three channels on or off.
      for (int i = 0; i < 16; ++i)
        palette.entries[i] = {static_cast<uint8_t>((i & 1) * 255), static_cast<uint8_t>((i >> 1 & 1) * 255),
                              static_cast<uint8_t>((i >> 2 & 1) * 255), 0};
      // Index 8 has only bit 3 set, so it would repeat black at index 0; it becomes a mid grey
      // instead.
      palette.entries[8] = {128, 128, 128, 0};
    }
    palette.count = std::min(entries, 256);
    // Runs after all entries and the count are final, since ExpectedRoundTrip reads the inverse
    // table directly.
    palette.BuildInverse();
    // Both pointers refer to members of this object, so a copy of a TestBitmap would still point
    // at the original's palette and diffusion state.
    target.palette = &palette;
    target.diffusion = &diffusion;
  }
};

Pixel64 RandomOpaque(std::mt19937& rng) {
  std::uniform_int_distribution<int> c(0, 255);
  return Pixel64::FromBGRA(c(rng), c(rng), c(rng), 255);
}

// Each colour channel is scaled by a / 255, so it never exceeds alpha; a = 0 gives an all-zero
// pixel.
Pixel64 RandomPremultiplied(std::mt19937& rng) {
  std::uniform_int_distribution<int> c(0, 255);
  uint32_t a = c(rng);
  return Pixel64::FromBGRA(c(rng) * a / 255, c(rng) * a / 255, c(rng) * a / 255, a);
}

// The plain per-format expectation of writing `p` at (x, y) then reading it back.
Pixel64 ExpectedRoundTrip(const TestBitmap& bm, Pixel64 p, int x, int y) {
  int r = p.r(), g = p.g(), b = p.b();
  // Picks the ordered-dither cell for this pixel, so the cell repeats every 4 columns and rows.
  int d = kDither4x4[(y & 3) * 4 + (x & 3)];
  // Widens a 5-bit value by filling the low bits, except that 0 stays 0: 31 gives 255 and 1 gives
  // 15.
  auto expand = [](int v) { return v == 0 ? 0 : v * 8 + 7; };
  switch (bm.target.format) {
    case PixelFormat::Rgb555: {
      // The sum saturates at 31: c = 250 with d = 7 gives 257 / 8 = 32, clamped to 31, which reads
      // back as 255.
      auto q = [&](int c) { return expand(std::min((c + d) / 8, 31)); };
      return Pixel64::FromBGRA(q(b), q(g), q(r), 255);
    }
    case PixelFormat::Rgb565: {
      // A channel saturates once value plus dither reaches 255; green takes half the dither and
      // keeps 6 bits, widened as g6 * 4 + 3.
      int r5 = r + d >= 255 ? 31 : (r + d) / 8;
      int g6 = g + d / 2 >= 255 ? 63 : (g + d / 2) / 4;
      int b5 = b + d >= 255 ? 31 : (b + d) / 8;
      return Pixel64::FromBGRA(expand(b5), g6 ? g6 * 4 + 3 : 0, expand(r5), 255);
    }
    // Alpha is dropped, so the pixel reads back opaque.
    case PixelFormat::Bgr24: return Pixel64::FromBGRA(b, g, r, 255);
    case PixelFormat::Bgrx32:
    case PixelFormat::Bgra32: return p;
    // Palette formats are expected to take the inverse-table entry with no dither. The 12-bit
    // index joins the top 4 bits of r, g and b: r 200, g 100, b 30 gives 0xC61.
    default: {  // palette, nearest mode
      const PaletteEntry& e =
          bm.palette.entries[bm.palette.inverse[((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)]];
      return Pixel64::FromBGRA(e.b, e.g, e.r, 255);
    }
  }
}

class EveryFormat : public ::testing::TestWithParam<int> {};

TEST_P(EveryFormat, WrittenPixelsReadBackAsTheFormatStoresThem) {
  PixelFormat format = static_cast<PixelFormat>(GetParam());
  // Each format gets its own fixed seed, so a failure repeats on rerun.
  std::mt19937 rng(GetParam() + 1);
  for (bool bottomUp : {false, true}) {
    // The odd width of 37 makes the packed formats end partway through a byte.
    TestBitmap bm(format, 37, 6, bottomUp);
    std::vector<std::vector<Pixel64>> rows(6, std::vector<Pixel64>(37));
    for (int y = 0; y < 6; ++y) {
      // Only Bgra32 keeps alpha, so only it gets translucent premultiplied pixels.
      for (auto& p : rows[y]) p = format == PixelFormat::Bgra32 ? RandomPremultiplied(rng) : RandomOpaque(rng);
      // Written in two pieces, the second starting at an odd column.
      WriteSpan(bm.target, y, 0, 13, rows[y].data());
      WriteSpan(bm.target, y, 13, 37, rows[y].data() + 13);
    }
    for (int y = 0; y < 6; ++y) {
      std::vector<Pixel64> back(37);
      ReadSpan(bm.target, y, 0, 37, back.data());
      for (int x = 0; x < 37; ++x)
        ASSERT_EQ(back[x], ExpectedRoundTrip(bm, rows[y][x], x, y))
            << "format " << GetParam() << " x " << x << " y " << y << " bottomUp " << bottomUp;
    }
    // Nothing written past the last row.
    size_t used = static_cast<size_t>(bm.target.stride) * 6;
    // Only the guard bytes after stride * 6 are checked here; padding inside rows is not.
    for (size_t i = used; i < bm.bytes.size(); ++i) ASSERT_EQ(bm.bytes[i], 0xA5);
  }
}

TEST_P(EveryFormat, SpansTouchOnlyTheirOwnPixels) {
  PixelFormat format = static_cast<PixelFormat>(GetParam());
  TestBitmap bm(format, 40, 1);
  std::vector<Pixel64> white(40, Pixel64::FromBGRA(255, 255, 255, 255));
  std::vector<Pixel64> black(40, Pixel64::FromBGRA(0, 0, 0, 255));
  // The white span covers the whole row first, so any pixel the black span spills onto would read
  // dark.
  WriteSpan(bm.target, 0, 0, 40, white.data());
  WriteSpan(bm.target, 0, 5, 11, black.data());
  std::vector<Pixel64> back(40);
  ReadSpan(bm.target, 0, 0, 40, back.data());
  for (int x = 0; x < 40; ++x) {
    bool inside = x >= 5 && x < 11;
    // A green channel above 128 tells white from black in every format's palette or packing.
    EXPECT_EQ(back[x].g() > 128, !inside) << "format " << GetParam() << " x " << x;
  }
}

// A pattern fill depends only on each cell's position, so one long fill and many one-pixel fills
// must leave identical bytes, guard bytes included.
TEST_P(EveryFormat, FlatFillMatchesThePatternCellByCell) {
  PixelFormat format = static_cast<PixelFormat>(GetParam());
  TestBitmap bm(format, 23, 5);
  SolidPattern pattern = MakeSolidPattern(bm.target, Pixel64::FromBGRA(40, 170, 220, 255));
  TestBitmap ref(format, 23, 5);
  for (int y = 0; y < 5; ++y) {
    FillSpan(bm.target, y, 3, 22, pattern);
    // Reference: the same cells stored one at a time through 1-pixel fills.
    for (int x = 3; x < 22; ++x) FillSpan(ref.target, y, x, x + 1, pattern);
  }
  EXPECT_EQ(bm.bytes, ref.bytes);
}

// The range is half-open, running from 0 to kPixelFormatCount - 1.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::Range(0, kPixelFormatCount));

TEST(Pixel64, BlendMatchesPlainSourceOverOnRandomPixels) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    Pixel64 s = RandomPremultiplied(rng), d = RandomPremultiplied(rng);
    Pixel64 out = d;
    out = BlendOver(s, out);
    // With k = 256 - alpha, an opaque source gives k = 1, so dv * 1 / 256 = 0 and the source
    // replaces the destination outright.
    int k = 256 - static_cast<int>(s.a());
    auto lane = [&](int sv, int dv) { return static_cast<uint32_t>((sv + dv * k / 256) & 0xFF); };
    ASSERT_EQ(out, Pixel64::FromBGRA(lane(s.b(), d.b()), lane(s.g(), d.g()), lane(s.r(), d.r()),
                                     lane(s.a(), d.a())));
  }
}

TEST(Pixel64, HalfTransparentRedOverBlueIsPurple) {
  // Red at alpha 128 premultiplies to 128. Blue then becomes 255 * 128 / 256 = 127 and alpha
  // becomes 128 + 127 = 255.
  Pixel64 dst = Pixel64::FromBGRA(255, 0, 0, 255);
  dst = BlendOver(Premultiply(0, 0, 255, 128), dst);
  EXPECT_EQ(dst, Pixel64::FromBGRA(127, 0, 128, 255));
}

TEST(Pixel64, PremultiplyRoundsAsTheRampsDo) {
  // Alpha 0 clears every channel, alpha 255 keeps the input as it is, and 255 at alpha 127 becomes
  // 127.
  EXPECT_EQ(Premultiply(200, 100, 50, 0), Pixel64{});
  EXPECT_EQ(Premultiply(200, 100, 50, 255), Pixel64::FromBGRA(200, 100, 50, 255));
  EXPECT_EQ(Premultiply(255, 255, 255, 127), Pixel64::FromBGRA(127, 127, 127, 127));
}

TEST(PixelFormat, ExpansionTableAndStrides) {
  for (int v = 0; v < 32; ++v) EXPECT_EQ(kExpand5[v], Expand5(v));
  EXPECT_EQ(kExpand5[31], 255);
  struct Case {
    PixelFormat format;
    int width;
    int stride;
  } cases[] = {{PixelFormat::Palette1, 33, 8},  {PixelFormat::Palette2, 17, 8},
               {PixelFormat::Palette4, 9, 8},   {PixelFormat::Palette8, 33, 36},
               {PixelFormat::Rgb555, 3, 8},     {PixelFormat::Rgb565, 2, 4},
               {PixelFormat::Bgr24, 5, 16},     {PixelFormat::Bgra32, 7, 28},
               {PixelFormat::Bgrx32, -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(RowStride(c.format, c.width), c.stride) << c.width;
}

// The dither adds 0..7 before truncating to 5 bits (0..3 to 6-bit green), so a grey just
// below a 5-bit step mixes two neighbouring values over the 4x4 block, while a grey on a
// step (128 = 16 << 3) stays one value.
TEST(PixelFormat, GreyOn565DithersBetweenNeighbouringValues) {
  struct Case {
    int grey;
    size_t distinct;
  } cases[] = {{127, 2}, {126, 2}, {128, 1}};
  for (const Case& c : cases) {
    TestBitmap bm(PixelFormat::Rgb565, 4, 4);
    std::vector<Pixel64> grey(4, Pixel64::FromBGRA(c.grey, c.grey, c.grey, 255));
    for (int y = 0; y < 4; ++y) WriteSpan(bm.target, y, 0, 4, grey.data());
    std::set<uint16_t> values;
    int high = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // Each 565 pixel is two bytes, read low byte first.
        const uint8_t* p = bm.target.Row(y) + 2 * x;
        uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
        values.insert(v >> 11);  // the red field
        high += (v >> 11) == 16;
      }
    ASSERT_EQ(values.size(), c.distinct) << c.grey;
    if (c.distinct == 2) {
      EXPECT_EQ(*values.rbegin(), *values.begin() + 1) << c.grey;
      // The share of the upper value follows the grey's distance to it.
      EXPECT_EQ(high, 16 * (c.grey - 120) / 8) << c.grey;
    }
  }
}

TEST(PixelFormat, UnditheredPackings) {
  // The 555 packing leaves the top bit clear, while 565 uses all 16 bits.
  EXPECT_EQ(Pack555(255, 255, 255), 0x7FFF);
  EXPECT_EQ(Pack565(255, 255, 255), 0xFFFF);
  EXPECT_EQ(Pack555(0xF8, 0, 0), 0x7C00);
  EXPECT_EQ(Pack565(0, 0xFC, 0), 0x07E0);
  EXPECT_EQ(Unpack565(0x07E0), Pixel64::FromBGRA(0, 255, 0, 255));
  // The low five bits unpack to the blue channel at full strength.
  EXPECT_EQ(Unpack555(0x001F), Pixel64::FromBGRA(255, 0, 0, 255));
}

TEST(PixelFormat, BlendSpanIntoComposesOverTheDestination) {
  TestBitmap bm(PixelFormat::Bgra32, 300, 1);
  std::vector<Pixel64> blue(300, Pixel64::FromBGRA(255, 0, 0, 255));
  WriteSpan(bm.target, 0, 0, 300, blue.data());
  std::vector<Pixel64> red(290, Premultiply(0, 0, 255, 128));
  // The 290 source pixels cover columns 10 to 299, so column 9 must stay blue.
  BlendSpanInto(bm.target, 0, 10, 300, red.data());
  std::vector<Pixel64> back(300);
  ReadSpan(bm.target, 0, 0, 300, back.data());
  EXPECT_EQ(back[9], Pixel64::FromBGRA(255, 0, 0, 255));
  EXPECT_EQ(back[10], Pixel64::FromBGRA(127, 0, 128, 255));
  EXPECT_EQ(back[299], Pixel64::FromBGRA(127, 0, 128, 255));
}

}  // namespace
}  // namespace vesper
