#include "render/palette_output.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "render/dither_tables.h"

namespace vesper {
namespace {

DestPalette BlackWhite() {
  DestPalette p;
  p.entries[0] = {0, 0, 0, 0};
  p.entries[1] = {255, 255, 255, 0};
  p.count = 2;
  p.BuildInverse();
  return p;
}

DestPalette Cube() {
  DestPalette p;
  int n = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p.entries[n++] = {static_cast<uint8_t>(b * 51), static_cast<uint8_t>(g * 51),
                          static_cast<uint8_t>(r * 51), 0};
  p.count = n;
  p.BuildInverse();
  return p;
}

// Quantises a width x height area of one colour and returns the mean of the chosen
// palette colours per channel (R, G, B).
std::array<double, 3> MeanOfArea(const DestPalette& pal, PaletteMode mode, Pixel64 color,
                                 int width, int height) {
  ErrorDiffusion ed;
  PixelTarget t;
  t.format = PixelFormat::Palette8;
  t.width = width;
  t.height = height;
  t.palette = &pal;
  t.paletteMode = mode;
  t.diffusion = &ed;
  std::vector<Pixel64> row(width, color);
  std::vector<uint8_t> idx(width);
  std::array<double, 3> sum{};
  for (int y = 0; y < height; ++y) {
    // Two runs per row, as the scan converter writes them.
    QuantizeToPalette(t, y, 0, width / 3, row.data(), idx.data());
    QuantizeToPalette(t, y, width / 3, width - width / 3, row.data(), idx.data() + width / 3);
    for (uint8_t i : idx) {
      sum[0] += pal.entries[i].r;
      sum[1] += pal.entries[i].g;
      sum[2] += pal.entries[i].b;
    }
  }
  for (double& s : sum) s /= width * height;
  return sum;
}

TEST(PaletteOutput, ErrorDiffusionKeepsTheAverageColour) {
  struct Case {
    const char* palette;
    int r, g, b;
  } cases[] = {{"bw", 128, 128, 128}, {"bw", 40, 40, 40},    {"bw", 220, 220, 220},
               {"cube", 200, 100, 30}, {"cube", 17, 240, 77}, {"cube", 128, 128, 128}};
  DestPalette bw = BlackWhite(), cube = Cube();
  for (const Case& c : cases) {
    const DestPalette& pal = std::string(c.palette) == "bw" ? bw : cube;
    auto mean = MeanOfArea(pal, PaletteMode::kDiffusion, Pixel64::FromBGRA(c.b, c.g, c.r, 255), 96, 64);
    // Palette black/white reaches a grey only on average; allow a few levels for the
    // edges, where errors leave the area.
    EXPECT_NEAR(mean[0], c.r, 8) << c.palette << " " << c.r;
    EXPECT_NEAR(mean[1], c.g, 8) << c.palette << " " << c.g;
    EXPECT_NEAR(mean[2], c.b, 8) << c.palette << " " << c.b;
  }
}

TEST(PaletteOutput, NearestAndOrderedModes) {
  DestPalette cube = Cube();
  // Nearest: an exact palette colour maps to itself everywhere.
  auto exact = MeanOfArea(cube, PaletteMode::kNearest, Pixel64::FromBGRA(51, 204, 153, 255), 8, 8);
  EXPECT_EQ(exact[0], 153);
  EXPECT_EQ(exact[1], 204);
  EXPECT_EQ(exact[2], 51);
  // Ordered: the dither spreads a grey between two cube levels over both.
  auto mixed = MeanOfArea(cube, PaletteMode::kOrdered, Pixel64::FromBGRA(120, 120, 120, 255), 8, 8);
  EXPECT_GT(mixed[0], 102);
  EXPECT_LT(mixed[0], 153);
}

TEST(PaletteOutput, SolidPatternOfAnExactColourIsOneEntry) {
  DestPalette cube = Cube();
  PixelTarget t;
  t.format = PixelFormat::Palette8;
  t.palette = &cube;
  SolidPattern p = MakeSolidPattern(t, Pixel64::FromBGRA(0, 102, 255, 255));
  EXPECT_EQ(p.mask, 0xFFFF);
  const PaletteEntry& e = cube.entries[p.first];
  EXPECT_EQ(e.r, 255);
  EXPECT_EQ(e.g, 102);
  EXPECT_EQ(e.b, 0);
}

TEST(PaletteOutput, SolidPatternMixesTwoEntriesByDistance) {
  DestPalette cube = Cube();
  PixelTarget t;
  t.format = PixelFormat::Palette8;
  t.palette = &cube;
  // Grey 115 lies between 102 (distance 39) and 153 (distance 114): level 16*39/153 = 4.
  SolidPattern p = MakeSolidPattern(t, Pixel64::FromBGRA(115, 115, 115, 255));
  EXPECT_EQ(cube.entries[p.first].r, 102);
  EXPECT_EQ(cube.entries[p.second].r, 153);
  EXPECT_EQ(p.mask, kPaletteMixMasks[4]);
  int firstCells = 0;
  for (auto& row : p.cell)
    for (uint32_t c : row) firstCells += c == p.first;
  EXPECT_EQ(firstCells, std::popcount(p.mask));
  // Cell (row 0, col 0) follows the mask's top bit.
  EXPECT_EQ(p.cell[0][0] == p.first, (p.mask & 0x8000) != 0);
}

TEST(PaletteOutput, OneBitPatternSetsMoreBlackCellsForDarkerColours) {
  DestPalette bw = BlackWhite();
  PixelTarget t;
  t.format = PixelFormat::Palette1;
  t.palette = &bw;
  int lastBlack = 17;
  for (int grey = 0; grey <= 255; grey += 15) {
    SolidPattern p = MakeSolidPattern(t, Pixel64::FromBGRA(grey, grey, grey, 255));
    int level = (3 * grey + 3) / 48;
    EXPECT_EQ(p.mask, kPaletteMixMasks[level]) << grey;
    int black = 0;
    for (auto& row : p.cell)
      for (uint32_t c : row) black += c == 0;
    EXPECT_LE(black, lastBlack) << grey;
    lastBlack = black;
  }
  EXPECT_EQ(lastBlack, 0);
}

}  // namespace
}  // namespace vesper
