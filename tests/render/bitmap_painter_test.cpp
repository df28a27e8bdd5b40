/*
 * Checks BitmapPainter against a slow per-pixel reference written here. RefFetch reads one image
 * pixel; RefPixel maps a device pixel through a FillMapping, takes a nearest or bilinear sample
 * with clipped or tiled addressing, then applies the colour transform. Randomised rounds compare
 * SampleSpan against RefPixel. Other tests cover fast copies into four destination formats, when
 * the fast copy is refused, the smoothing choice, opacity under an alpha transform, edge versus
 * tiled sampling, and ColorLUT tables.
 */
#include "render/bitmap_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/pixel_format.h"
#include "bitmap_test_images.h"

namespace vesper {
namespace {

// Rounds toward negative infinity: FloorDiv(-1, 65536) is -1, where plain division gives 0. Mod
// therefore stays in [0, b) for a positive b; Mod(-1, 5) is 4.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t Mod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Reads one image pixel without going through the code under test.
Pixel64 RefFetch(const BitmapImage& img, int x, int y) {
  const uint8_t* p = img.bits.get() + static_cast<size_t>(y) * img.stride;
  switch (img.format) {
    case ImageFormat::kIndexed8: {
      // A table word holds blue in the low byte, then green and red, with alpha in the top byte.
      uint32_t w = img.colorTable[p[x]];
      return Pixel64::FromBGRA(w & 255, w >> 8 & 255, w >> 16 & 255, w >> 24);
    }
    case ImageFormat::kRgb555: {
      int v = p[2 * x] | p[2 * x + 1] << 8;
      // Each 5-bit field widens to c*8+7 except that 0 stays 0, so 31 becomes 255 and 1 becomes
      // 15. Blue sits in the low five bits of the little-endian word.
      auto e = [](int c) { return c == 0 ? 0 : c * 8 + 7; };
      return Pixel64::FromBGRA(e(v & 31), e(v >> 5 & 31), e(v >> 10 & 31), 255);
    }
    case ImageFormat::kBgra32:
      return Pixel64::FromBGRA(p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]);
  }
  return {};
}

// Holds what RefPixel needs for one fill. transparent marks an image with alpha and forces the
// alpha path whenever a transform is present.
struct RefFill {
  const BitmapImage* img;
  FillMapping map;
  bool clipped, smooth;
  const ColorXform* xform;  // null: identity
  bool transparent;
};

// Clipped addressing clamps to the edge pixel. Tiled addressing wraps with Mod, so negative
// indices wrap too: -1 on width 3 gives 2.
int Address(int64_t i, int size, bool clipped) {
  return static_cast<int>(clipped ? std::clamp<int64_t>(i, 0, size - 1) : Mod(i, size));
}

// add is in whole units and mul in 1/256ths, and the result is clamped to 0..255. For example, mul
// 512, add -10 and i 100 give (-2560 + 51200) >> 8 = 190, the value the ColorLUT test expects.
int Channel(int mul, int add, int i) {
  int v = add * 256 + mul * i;
  return v < 0 ? 0 : v > 65535 ? 255 : v >> 8;
}

Pixel64 RefPixel(const RefFill& f, int x, int y) {
  const BitmapImage& img = *f.img;
  // The raw coordinates are divided by 65536 twice: once to 16.16 image positions, then to whole
  // pixel indices. The fraction left after the first division drives smoothing.
  int64_t px = FloorDiv(f.map.URaw(x, y), 65536), py = FloorDiv(f.map.VRaw(x, y), 65536);  // 16.16
  int64_t ix = FloorDiv(px, 65536), iy = FloorDiv(py, 65536);
  Pixel64 out;
  if (!f.smooth) {
    out = RefFetch(img, Address(ix, img.width, f.clipped), Address(iy, img.height, f.clipped));
  } else {
    // Three fraction bits (a and b in 0..7) set bilinear weights whose raw products sum to 64.
    // Each is rounded to eighths, and the rounding error goes to the largest weight so the total
    // is always 8. For a = b = 2, raw 36, 12, 12, 4 round to 5, 2, 2, 1, a sum of 10, so the first
    // weight drops to 3.
    int a = static_cast<int>(Mod(px, 65536) >> 13), b = static_cast<int>(Mod(py, 65536) >> 13);
    int raw[4] = {(8 - a) * (8 - b), a * (8 - b), (8 - a) * b, a * b};
    int w[4], sum = 0, largest = 0;
    for (int k = 0; k < 4; ++k) {
      w[k] = (raw[k] + 4) / 8;
      sum += w[k];
      if (raw[k] > raw[largest]) largest = k;
    }
    w[largest] += 8 - sum;
    // Neighbours at ix+1 and iy+1 are addressed the same way, so at the far edge clipping repeats
    // the last pixel and tiling wraps to index 0.
    int x0 = Address(ix, img.width, f.clipped), x1 = Address(ix + 1, img.width, f.clipped);
    int y0 = Address(iy, img.height, f.clipped), y1 = Address(iy + 1, img.height, f.clipped);
    Pixel64 p[4] = {RefFetch(img, x0, y0), RefFetch(img, x1, y0), RefFetch(img, x0, y1), RefFetch(img, x1, y1)};
    uint32_t lane[4] = {};
    for (int k = 0; k < 4; ++k) {
      lane[0] += p[k].b() * w[k];
      lane[1] += p[k].g() * w[k];
      lane[2] += p[k].r() * w[k];
      lane[3] += p[k].a() * w[k];
    }
    out = Pixel64::FromBGRA(lane[0] / 8, lane[1] / 8, lane[2] / 8, lane[3] / 8);
  }
  // With no transform, the sample is returned as it is.
  if (!f.xform) return out;
  const ColorXform& cx = *f.xform;
  int b = out.b(), g = out.g(), r = out.r(), a = out.a();
  // The alpha path is taken when the transform can lower alpha (aMul below 256 or a negative aAdd)
  // or when the image has alpha. Otherwise each colour is transformed directly. An input alpha of
  // 0 stays 0 on either path.
  bool alphaPath = cx.aMul < 256 || cx.aAdd < 0 || f.transparent;
  int a2 = a == 0 ? 0 : Channel(cx.aMul, cx.aAdd, a);
  if (!alphaPath)
    return Pixel64::FromBGRA(Channel(cx.bMul, cx.bAdd, b), Channel(cx.gMul, cx.gAdd, g),
                             Channel(cx.rMul, cx.rAdd, r), a2);
  // On the alpha path, colours are un-premultiplied with 65280/a, transformed, then premultiplied
  // by (a2+1)/256. With c 100 and a 200, 65280/200 is 326, and 100*326/256 gives 127. A new alpha
  // of 0 yields the all-zero pixel.
  if (a2 == 0) return Pixel64{};
  auto map = [&](int mul, int add, int c) {
    int straight = std::min(c * (65280 / a) / 256, 255);
    return Channel(mul, add, straight) * (a2 + 1) / 256;
  };
  return Pixel64::FromBGRA(map(cx.bMul, cx.bAdd, b), map(cx.gMul, cx.gAdd, g), map(cx.rMul, cx.rAdd, r), a2);
}

// Builds a 16.16 matrix scaling image pixels by 3 to 80 per axis, optionally rotated, and shifted
// by up to 3000 in each direction.
Matrix RandomBitmapMatrix(std::mt19937& rng, bool rotate) {
  std::uniform_real_distribution<double> scale(3.0, 80.0), angle(0, 6.283);
  std::uniform_int_distribution<int> shift(-3000, 3000);
  double sx = scale(rng), sy = scale(rng), a = rotate ? angle(rng) : 0;
  Matrix m;  // image pixels -> twips: about 20 twips per image pixel give 1:1
  m.a = static_cast<Fixed16>(std::cos(a) * sx * 65536);
  m.b = static_cast<Fixed16>(std::sin(a) * sx * 65536);
  m.c = static_cast<Fixed16>(-std::sin(a) * sy * 65536);
  m.d = static_cast<Fixed16>(std::cos(a) * sy * 65536);
  m.tx = shift(rng);
  m.ty = shift(rng);
  return m;
}

// Multipliers span -100 to 400 and adds -200 to 200, so transformed channels hit the clamps at
// both ends.
ColorXform RandomXform(std::mt19937& rng) {
  std::uniform_int_distribution<int> mul(-100, 400), add(-200, 200);
  ColorXform cx;
  cx.flags = ColorXform::kHasMul | ColorXform::kHasAdd;
  cx.rMul = mul(rng), cx.gMul = mul(rng), cx.bMul = mul(rng), cx.aMul = mul(rng);
  cx.rAdd = add(rng), cx.gAdd = add(rng), cx.bAdd = add(rng), cx.aAdd = add(rng);
  return cx;
}

// Across 240 rounds, the round number cycles the image format, alpha (never for kRgb555),
// clipping, smoothing, rotation and transform use. Each round draws 6 spans of 1 to 400 pixels
// starting between -80 and 300, well beyond the 1 to 40 pixel images. The reference takes
// painter.smooth() and SamplePointMapping rather than the requested flag, because the painter may
// decline smoothing.
TEST(BitmapPainter, SamplesMatchThePerPixelReference) {
  std::mt19937 rng(21);
  const ImageFormat formats[] = {ImageFormat::kIndexed8, ImageFormat::kRgb555, ImageFormat::kBgra32};
  std::uniform_int_distribution<int> size(1, 40), pos(-80, 300), len(1, 400);
  for (int round = 0; round < 240; ++round) {
    ImageFormat format = formats[round % 3];
    bool alpha = format != ImageFormat::kRgb555 && round % 2;
    BitmapImage img = RandomImage(rng, format, size(rng), size(rng), alpha);
    bool clipped = round % 4 < 2, smooth = round % 8 < 4;
    bool rotate = round % 5 != 0;
    ColorXform identity, cx = RandomXform(rng);
    bool useXform = round % 3 == 1;
    Matrix device;
    device.a = device.d = 2 * 65536 / 20;
    auto mapping = MakeFillMapping(RandomBitmapMatrix(rng, rotate), device, 2, kBitmapUnitShift);
    ASSERT_TRUE(mapping);
    // In these tests 0x41 selects clipped sampling and 0x40 tiled sampling.
    uint8_t type = clipped ? 0x41 : 0x40;
    BitmapPainter painter(img, *mapping, type, smooth, useXform ? cx : identity);
    RefFill ref{&img, SamplePointMapping(*mapping, painter.smooth()), clipped, painter.smooth(),
                useXform ? &cx : nullptr, alpha};
    for (int span = 0; span < 6; ++span) {
      int y = pos(rng), x0 = pos(rng), n = len(rng);
      std::vector<Pixel64> out(n);
      painter.SampleSpan(y, x0, x0 + n, out.data());
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(out[i], RefPixel(ref, x0 + i, y))
            << "round " << round << " format " << int(format) << " clipped " << clipped
            << " smooth " << painter.smooth() << " xform " << useXform << " x " << x0 + i << " y " << y;
    }
  }
}

// Builds a zero-filled destination using RowStride. Its 256-entry palette takes channels from bits
// 0-2, 3-5 and 6-7 of the index, in steps of 36, 36 and 85. BuildInverse fills the lookup the
// painter uses to find the nearest entry.
struct Dest {
  std::vector<uint8_t> bytes;
  DestPalette palette;
  PixelTarget t;
  Dest(PixelFormat f, int w, int h) {
    t.format = f;
    t.width = w;
    t.height = h;
    t.stride = RowStride(f, w);
    bytes.assign(static_cast<size_t>(t.stride) * h, 0);
    t.base = bytes.data();
    for (int i = 0; i < 256; ++i)
      palette.entries[i] = {static_cast<uint8_t>((i & 7) * 36), static_cast<uint8_t>((i >> 3 & 7) * 36),
                            static_cast<uint8_t>((i >> 6) * 85), 0};
    palette.count = 256;
    palette.BuildInverse();
    t.palette = &palette;
  }
};

// Opaque, unsmoothed fills without a colour transform go straight into destinations
// 3, 4, 5 and 7, packed without dither.
TEST(BitmapPainter, FastCopiesPackTheNearestPixelUndithered) {
  // Columns 3 to 60 of every row are painted. Each byte is checked against the reference pixel
  // packed for that destination: the inverse palette lookup for 8 bits, little-endian 555 or 565
  // for 16 bits, and a little-endian PackBGRA32 word for 32 bits.
  std::mt19937 rng(3);
  const ImageFormat formats[] = {ImageFormat::kIndexed8, ImageFormat::kRgb555, ImageFormat::kBgra32};
  const PixelFormat dests[] = {PixelFormat::Palette8, PixelFormat::Rgb555, PixelFormat::Rgb565,
                               PixelFormat::Bgrx32};
  for (ImageFormat format : formats) {
    for (PixelFormat dest : dests) {
      for (bool clipped : {true, false}) {
        BitmapImage img = RandomImage(rng, format, 13, 9, false);
        Matrix device;
        device.a = device.d = 65536 / 20;
        auto mapping = MakeFillMapping(RandomBitmapMatrix(rng, true), device, 1, kBitmapUnitShift);
        BitmapPainter painter(img, *mapping, clipped ? 0x41 : 0x40, false, ColorXform{});
        Dest d(dest, 64, 8);
        ASSERT_TRUE(painter.opaque());
        ASSERT_TRUE(painter.UsesFastCopy(d.t));
        for (int y = 0; y < 8; ++y) painter.PaintSpan(d.t, y, 3, 61);
        RefFill ref{&img, SamplePointMapping(*mapping, false), clipped, false, nullptr, false};
        for (int y = 0; y < 8; ++y) {
          const uint8_t* row = d.t.Row(y);
          for (int x = 3; x < 61; ++x) {
            Pixel64 p = RefPixel(ref, x, y);
            uint32_t want, got;
            switch (dest) {
              case PixelFormat::Palette8:
                want = d.palette.inverse[DestPalette::InverseIndex(p.r(), p.g(), p.b())];
                got = row[x];
                break;
              case PixelFormat::Rgb555:
                want = Pack555(p.r(), p.g(), p.b());
                got = row[2 * x] | row[2 * x + 1] << 8;
                break;
              case PixelFormat::Rgb565:
                want = Pack565(p.r(), p.g(), p.b());
                got = row[2 * x] | row[2 * x + 1] << 8;
                break;
              default:
                want = PackBGRA32(p);
                got = row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | static_cast<uint32_t>(row[4 * x + 3]) << 24;
            }
            ASSERT_EQ(got, want) << "image " << int(format) << " dest " << int(dest) << " x " << x << " y " << y;
          }
        }
      }
    }
  }
}

// The fast copy is refused for a colour transform, a 24-bit destination, and a palette destination
// in diffusion mode. Ordered palette mode keeps it.
TEST(BitmapPainter, FastCopyIsNotUsedWhenTheFillNeedsThePipeline) {
  std::mt19937 rng(4);
  BitmapImage img = RandomImage(rng, ImageFormat::kBgra32, 8, 8, false);
  FillMapping m = *MakeFillMapping(Matrix{20 << 16, 0, 0, 20 << 16, 0, 0}, Matrix{65536 / 20, 0, 0, 65536 / 20, 0, 0}, 1, kBitmapUnitShift);
  ColorXform tint;
  tint.flags = ColorXform::kHasAdd;
  tint.rAdd = 40;
  Dest d32(PixelFormat::Bgrx32, 8, 1), d24(PixelFormat::Bgr24, 8, 1), d8(PixelFormat::Palette8, 8, 1);
  EXPECT_TRUE(BitmapPainter(img, m, 0x41, false, ColorXform{}).UsesFastCopy(d32.t));
  EXPECT_FALSE(BitmapPainter(img, m, 0x41, false, tint).UsesFastCopy(d32.t));
  EXPECT_FALSE(BitmapPainter(img, m, 0x41, false, ColorXform{}).UsesFastCopy(d24.t));
  d8.t.paletteMode = PaletteMode::kDiffusion;
  EXPECT_FALSE(BitmapPainter(img, m, 0x41, false, ColorXform{}).UsesFastCopy(d8.t));
  d8.t.paletteMode = PaletteMode::kOrdered;
  EXPECT_TRUE(BitmapPainter(img, m, 0x41, false, ColorXform{}).UsesFastCopy(d8.t));
}

// Fill matrices scale each image pixel to 20 twips times sx and sy, rotated by angle. In this
// table, smoothing appears only for the 2 x 2 scale and the rotation, and only when allowed with
// type 0x40 or 0x41. A 1:1 horizontal axis (even if stretched vertically or mirrored) and type
// 0x43 give none.
TEST(BitmapPainter, SmoothingDecision) {
  struct Case {
    const char* what;
    double sx, sy, angle;
    bool allowed;
    uint8_t type;
    bool smooth;
  } cases[] = {
      {"1:1", 1, 1, 0, true, 0x41, false},
      {"1:1 stretched vertically", 1, 3, 0, true, 0x41, false},
      {"scaled", 2, 2, 0, true, 0x41, true},
      {"mirrored 1:1", -1, 1, 0, true, 0x40, false},
      {"rotated", 1, 1, 0.3, true, 0x40, true},
      {"not allowed", 2, 2, 0, false, 0x41, false},
      {"unsmoothed type", 2, 2, 0, true, 0x43, false},
  };
  for (const Case& c : cases) {
    Matrix fill;
    fill.a = static_cast<Fixed16>(std::cos(c.angle) * c.sx * 20 * 65536);
    fill.b = static_cast<Fixed16>(std::sin(c.angle) * c.sx * 20 * 65536);
    fill.c = static_cast<Fixed16>(-std::sin(c.angle) * c.sy * 20 * 65536);
    fill.d = static_cast<Fixed16>(std::cos(c.angle) * c.sy * 20 * 65536);
    Matrix device;
    device.a = device.d = 2 * 65536 / 20 + 1;  // nearly exact twips -> half pixels
    auto m = MakeFillMapping(fill, device, 2, kBitmapUnitShift);
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(WantsSmoothing(c.allowed, c.type, *m), c.smooth) << c.what;
  }
  EXPECT_FALSE(SmoothingAllowed(1, false));
  EXPECT_TRUE(SmoothingAllowed(2, true));
  EXPECT_TRUE(SmoothingAllowed(4, false));
  EXPECT_FALSE(SmoothingAllowed(4, true));
}

// aMul 128 makes the fill non-opaque. A lockCount of 2 shows that each live painter holds a lock
// on the image.
TEST(BitmapPainter, HalfAlphaTransformMakesAnOpaqueBitmapBlend) {
  BitmapImage img;
  ASSERT_TRUE(AllocateImage(img, ImageFormat::kBgra32, 1, 1));
  const uint8_t red[4] = {0, 0, 200, 255};
  std::copy(red, red + 4, img.Row(0));
  ColorXform half;
  half.flags = ColorXform::kHasMul;
  half.aMul = 128;
  FillMapping m;  // everything samples pixel (0, 0)
  BitmapPainter painter(img, m, 0x41, false, half);
  EXPECT_FALSE(painter.opaque());
  Pixel64 p;
  painter.SampleSpan(0, 0, 1, &p);
  EXPECT_EQ(p.a(), 127u);  // (128 * 255) >> 8
  EXPECT_EQ(p.r(), 100u);  // 200 premultiplied by the new alpha: 200 * 128 >> 8
  BitmapPainter plain(img, m, 0x41, false, ColorXform{});
  EXPECT_TRUE(plain.opaque());
  EXPECT_EQ(img.lockCount, 2);
}

// The image is blue then red, with its origin at device x 4. Clipped sampling shows pixel 0 up to
// x 4 and red from x 5 on. Tiled sampling repeats every 2 pixels, and because x 4 maps to pixel 0,
// even x are blue.
TEST(BitmapPainter, ClippedRepeatsEdgePixelsTiledRepeatsTheImage) {
  BitmapImage img;
  ASSERT_TRUE(AllocateImage(img, ImageFormat::kIndexed8, 2, 1));
  img.colorTable[0] = 0xFF0000FF;  // blue
  img.colorTable[1] = 0xFFFF0000;  // red
  img.Row(0)[0] = 0;
  img.Row(0)[1] = 1;
  // One image pixel per device pixel, image origin at device x = 4.
  Matrix fill{20 << 16, 0, 0, 20 << 16, 4 * 20, 0};
  Matrix device{65536 / 20, 0, 0, 65536 / 20, 0, 0};
  auto m = MakeFillMapping(fill, device, 1, kBitmapUnitShift);
  ASSERT_TRUE(m);
  std::vector<Pixel64> out(10);
  BitmapPainter clipped(img, *m, 0x41, false, ColorXform{});
  clipped.SampleSpan(0, 0, 10, out.data());
  std::string seen;
  for (Pixel64 p : out) seen += p.r() ? 'R' : 'B';
  EXPECT_EQ(seen, "BBBBBRRRRR");
  BitmapPainter tiled(img, *m, 0x40, false, ColorXform{});
  tiled.SampleSpan(0, 0, 10, out.data());
  seen.clear();
  for (Pixel64 p : out) seen += p.r() ? 'R' : 'B';
  EXPECT_EQ(seen, "BRBRBRBRBR");
}

// r[200] is 200*2 - 10, clamped to 255. a[1] is 50 + 1, while a[0] stays 0. lut.alpha is off for a
// positive aAdd alone, but turns on when a transparent image is passed or when aMul drops to 255.
TEST(ColorLUT, Tables) {
  ColorXform cx;
  cx.flags = ColorXform::kHasMul | ColorXform::kHasAdd;
  cx.rMul = 512;
  cx.rAdd = -10;
  cx.aAdd = 50;
  ColorLUT lut = BuildColorLUT(cx, false);
  EXPECT_EQ(lut.r[0], 0);
  EXPECT_EQ(lut.r[100], 190);
  EXPECT_EQ(lut.r[200], 255);
  EXPECT_EQ(lut.a[0], 0);   // forced
  EXPECT_EQ(lut.a[1], 51);
  EXPECT_FALSE(lut.alpha);
  EXPECT_TRUE(BuildColorLUT(cx, true).alpha);
  cx.aMul = 255;
  EXPECT_TRUE(BuildColorLUT(cx, false).alpha);
  // A colour above its alpha is not a valid premultiplied pixel; it is capped instead of
  // indexing past the table.
  ColorLUT a = BuildColorLUT(cx, true);
  // Red 200 at alpha 10 exceeds its alpha, and applying the table must still give a channel of 255
  // or below.
  Pixel64 bad = Pixel64::FromBGRA(200, 200, 200, 10);
  EXPECT_LE(ApplyColorLUT(a, bad).r(), 255u);
}

}  // namespace
}  // namespace vesper
