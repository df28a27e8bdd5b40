/*
 * Checks colour ramps and gradient painters against plain references. Random sorted stop lists are
 * built into 257-entry ramps and compared, entry by entry, with a direct
 * interpolate-then-premultiply reference. Painter spans are compared pixel by pixel with a
 * reference that maps each pixel through the FillMapping and computes a clamped linear index or an
 * exact integer radius. Further tests pin known ramp entries, the agreement of TableHypot and the
 * two radial index functions, a linear gradient across a 100-pixel box, and blending of a
 * translucent ramp over a buffer.
 */
#include "render/gradient_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vesper {
namespace {

// C++ division truncates toward zero; this rounds toward negative infinity instead: -7 / 2 gives
// -3 with remainder -1, the signs differ, so the result is -4.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Straightforward ramp: linear interpolation between the surrounding stops of a sorted
// list, the first colour before the first stop and the last after the last.
uint32_t ReferenceRampEntry(const std::vector<GradientStop>& stops, int i) {
  RGBA c;
  // Indices at or before the first stop take its colour; those past the last stop take the last
  // colour.
  if (i <= stops.front().ratio) {
    c = stops.front().color;
  } else if (i > stops.back().ratio) {
    c = stops.back().color;
  } else {
    size_t k = 0;
    while (!(stops[k].ratio < i && i <= stops[k + 1].ratio)) ++k;
    int r0 = stops[k].ratio, r1 = stops[k + 1].ratio;
    // Truncating interpolation: stops 0 red and 255 blue at i = 128 give r = 255*127/255 = 127 and
    // b = 255*128/255 = 128.
    auto lerp = [&](int a, int b) { return static_cast<uint8_t>((a * (r1 - i) + b * (i - r0)) / (r1 - r0)); };
    const RGBA &a = stops[k].color, &b = stops[k + 1].color;
    c = {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
  }
  uint32_t al = c.a;
  // Premultiplies by (alpha + 1) / 256, with exact results at 0 and 255: alpha 128 and v = 255
  // give 255*129/256 = 128.
  auto pm = [&](uint32_t v) { return al == 0 ? 0u : al == 255 ? v : v * (al + 1) / 256; };
  // Packs blue in the low byte, then green, red and alpha.
  return pm(c.b) | pm(c.g) << 8 | pm(c.r) << 16 | al << 24;
}

std::vector<GradientStop> RandomStops(std::mt19937& rng, bool withAlpha) {
  std::uniform_int_distribution<int> byte(0, 255), count(1, kMaxGradientStops);
  // Between one and kMaxGradientStops stops; ratios may repeat, and alpha varies only when
  // withAlpha is set.
  std::vector<GradientStop> stops(count(rng));
  for (auto& s : stops) {
    s.ratio = static_cast<uint8_t>(byte(rng));
    s.color = {static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
               static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(withAlpha ? byte(rng) : 255)};
  }
  std::sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.ratio < b.ratio; });
  return stops;
}

TEST(ColorRamp, MatchesPlainInterpolationOnRandomStops) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    auto stops = RandomStops(rng, round % 2 == 1);
    ColorRamp ramp;
    ASSERT_TRUE(BuildColorRamp(stops, ramp));
    for (int i = 0; i <= 256; ++i)
      ASSERT_EQ(ramp.entry[i], ReferenceRampEntry(stops, i)) << "round " << round << " i " << i;
    bool opaque = std::all_of(stops.begin(), stops.end(), [](auto& s) { return s.color.a == 255; });
    // The ramp must report opaque exactly when every stop has alpha 255.
    EXPECT_EQ(ramp.opaque, opaque);
  }
}

TEST(ColorRamp, KnownEntries) {
  ColorRamp ramp;
  std::vector<GradientStop> redBlue = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
  ASSERT_TRUE(BuildColorRamp(redBlue, ramp));
  // Matches the reference trace above: blue 128, red 127.
  EXPECT_EQ(ramp.At(128), Pixel64::FromBGRA(128, 0, 127, 255));
  EXPECT_EQ(ramp.At(255), Pixel64::FromBGRA(255, 0, 0, 255));
  // Index 256 lies past the last ratio (255), so it takes the last colour.
  EXPECT_EQ(ramp.At(256), Pixel64::FromBGRA(255, 0, 0, 255));

  std::vector<GradientStop> fade = {{0, {10, 200, 30, 255}}, {128, {90, 90, 90, 0}}, {255, {10, 200, 30, 255}}};
  ASSERT_TRUE(BuildColorRamp(fade, ramp));
  // The middle stop has alpha 0, so its premultiplied entry is all zero.
  EXPECT_EQ(ramp.At(128), Pixel64{});
  EXPECT_FALSE(ramp.opaque);

  // An empty stop list is rejected.
  EXPECT_FALSE(BuildColorRamp({}, ramp));
}

// Pixel-by-pixel reference painter: absolute position of each pixel, exact radius.
Pixel64 ReferencePixel(const ColorRamp& ramp, GradientShape shape, const FillMapping& m, int x, int y) {
  // Drops the 16 fraction bits of the mapped coordinates, flooring negative values downward.
  int64_t u = FloorDiv(m.URaw(x, y), 65536), v = FloorDiv(m.VRaw(x, y), 65536);
  int index;
  if (shape == GradientShape::kLinear) {
    // Linear index is floor(u / 32768) + 128 clamped to 0..256: u = 0 gives 128 and u = -32768
    // gives 127.
    index = static_cast<int>(std::clamp<int64_t>(FloorDiv(u, 32768) + 128, 0, 256));
  } else {
    long double ru = static_cast<long double>(FloorDiv(u, 16384)), rv = static_cast<long double>(FloorDiv(v, 16384));
    long double r2 = ru * ru + rv * rv;
    index = 0;
    while (index < 256 && static_cast<long double>(index + 1) * (index + 1) <= r2) ++index;
  }
  return ramp.At(index);
}

Matrix RandomMatrix(std::mt19937& rng, double minScale, double maxScale, int maxShift) {
  std::uniform_real_distribution<double> scale(minScale, maxScale), angle(0, 6.283), skew(-0.3, 0.3);
  std::uniform_int_distribution<int> shift(-maxShift, maxShift);
  double s = scale(rng), a = angle(rng), k = skew(rng);
  Matrix m;
  m.a = static_cast<Fixed16>(std::cos(a) * s * 65536);
  m.b = static_cast<Fixed16>(std::sin(a) * s * 65536);
  // The skew term is added only to c, so the matrix is a rotation by a, sheared, then scaled by s.
  m.c = static_cast<Fixed16>((-std::sin(a) + k) * s * 65536);
  m.d = static_cast<Fixed16>(std::cos(a) * s * 65536);
  m.tx = shift(rng);
  m.ty = shift(rng);
  return m;
}

TEST(GradientPainter, SpansMatchThePerPixelReference) {
  std::mt19937 rng(5);
  for (int round = 0; round < 120; ++round) {
    auto stops = RandomStops(rng, round % 3 == 0);
    ColorRamp ramp;
    ASSERT_TRUE(BuildColorRamp(stops, ramp));
    // Gradient square of a few hundred twips to a few thousand; device at AA 1, 2 or 4.
    Matrix fill = RandomMatrix(rng, 0.005, 0.3, 4000);
    // Cycles the anti-aliasing factor through 1, 2 and 4 across rounds.
    int aa = 1 << (round % 3);
    Matrix device;
    device.a = device.d = aa * 65536 / 20;
    device.tx = aa * 40;
    device.ty = aa * 25;
    auto mapping = MakeFillMapping(fill, device, aa, kGradientUnitShift);
    ASSERT_TRUE(mapping);
    GradientShape shape = round % 2 ? GradientShape::kRadial : GradientShape::kLinear;
    GradientPainter painter(shape, ramp, *mapping);
    EXPECT_EQ(painter.opaque(), ramp.opaque);
    // Spans may start left of or above the device origin and run up to 600 pixels, so they cross
    // regions where the index clamps.
    std::uniform_int_distribution<int> pos(-50, 300), len(1, 600);
    for (int span = 0; span < 10; ++span) {
      int y = pos(rng), x0 = pos(rng), n = len(rng);
      std::vector<Pixel64> out(n);
      painter.SampleSpan(y, x0, x0 + n, out.data());
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(out[i], ReferencePixel(ramp, shape, *mapping, x0 + i, y))
            << "round " << round << " x " << x0 + i << " y " << y;
    }
  }
}

// The single-pixel radius (table hypot of the exact point) and the span radius (of the
// point floored to 1/64 of the square on each axis) differ by less than two steps.
TEST(GradientPainter, SinglePixelRadiusAgreesWithTheSpanRadius) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int64_t> coord(-(int64_t{1} << 23), int64_t{1} << 23);
  for (int i = 0; i < 100000; ++i) {
    int64_t u = coord(rng), v = coord(rng);
    double exact = std::hypot(static_cast<double>(u), static_cast<double>(v));
    // TableHypot must stay within 2e-4 relative error plus 2 absolute of the exact hypotenuse.
    EXPECT_NEAR(static_cast<double>(TableHypot(u, v)), exact, exact * 2e-4 + 2);
    int fast = RadialGradientIndexFast(u, v), span = RadialGradientIndex(u, v);
    ASSERT_LE(std::abs(fast - span), 2) << u << "," << v;
  }
}

TEST(GradientPainter, LinearGradientAcrossAHundredPixelBox) {
  // The gradient square scaled onto a 100-pixel box whose left edge is at pixel 0.
  Matrix fill;
  // 100*20/32768*65536 is 4000; centred at 1000 twips (pixel 50), the box runs from pixel 0 to
  // 100.
  fill.a = fill.d = static_cast<Fixed16>(100.0 * 20 / 32768 * 65536);
  fill.tx = fill.ty = 50 * 20;
  Matrix device;  // twips -> quarter pixels
  device.a = device.d = 4 * 65536 / 20;
  auto mapping = MakeFillMapping(fill, device, 4, kGradientUnitShift);
  ASSERT_TRUE(mapping);
  ColorRamp ramp;
  std::vector<GradientStop> blackWhite = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
  ASSERT_TRUE(BuildColorRamp(blackWhite, ramp));
  GradientPainter painter(GradientShape::kLinear, ramp, *mapping);
  std::vector<Pixel64> out(140);
  // out[i] holds x = i - 20, so out[20] is x = 0 and out[70] is x = 50.
  painter.SampleSpan(10, -20, 120, out.data());
  EXPECT_EQ(out[0].g(), 0u);     // left of the box: first colour
  EXPECT_EQ(out[20].g(), 0u);    // x = 0
  EXPECT_NEAR(out[70].g(), 128, 2);  // x = 50, the centre
  EXPECT_EQ(out[139].g(), 255u); // right of the box: last colour
  // PixelAt agrees with the span for a linear gradient.
  EXPECT_EQ(painter.PixelAt(50, 10), out[70]);
  // An all-zero fill matrix yields no mapping.
  EXPECT_FALSE(MakeFillMapping(Matrix{0, 0, 0, 0, 0, 0}, device, 4, kGradientUnitShift));
}

TEST(GradientPainter, TransparentGradientBlendsOpaqueOneOverwrites) {
  ColorRamp ramp;
  std::vector<GradientStop> half = {{0, {255, 0, 0, 128}}};
  ASSERT_TRUE(BuildColorRamp(half, ramp));
  FillMapping m;
  GradientPainter painter(GradientShape::kLinear, ramp, m);
  std::vector<Pixel64> buf(3, Pixel64::FromBGRA(255, 0, 0, 255));
  // The source is red at alpha 128 (premultiplied red 128) over opaque blue; blue drops from 255
  // to 127, red rises to 128, and alpha stays 255.
  painter.BlendSpan(0, 0, 3, buf.data());
  EXPECT_EQ(buf[1], Pixel64::FromBGRA(127, 0, 128, 255));
}

}  // namespace
}  // namespace vesper
