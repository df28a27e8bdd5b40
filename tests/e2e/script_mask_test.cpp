// Clips masked by script are drawn only where their mask clip's shapes are, and the mask
// clip is not drawn while it masks. Each picture after the first is drawn over the one
// before it from the dirty region alone, so a change the region misses shows as a stale
// pixel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movies/fixtures.h"
#include "platform/headless/png_file.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;
using testing_support::TempPath;

struct Colour {
  int r, g, b;
};
const Colour kWhite{255, 255, 255};
const Colour kRed{255, 0, 0};
const Colour kGreen{0, 255, 0};
const Colour kBlue{0, 0, 255};

Colour PixelOf(const RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  return Colour{p[0], p[1], p[2]};
}

// Pixels of the circle clip's blue, anti-aliased edges included.
int BluePixels(const RgbaImage& image) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      Colour c = PixelOf(image, x, y);
      if (c.b > c.r + 40 && c.b > c.g + 40) ++n;
    }
  return n;
}

struct Probe {
  int x, y;
  Colour colour;
  const char* what;
};

// The picture after each frame of script_mask.qmvs (see its comments): the left area
// changes from frame to frame; the middle and right areas stay as they are. The first
// frame is on the stage before the first tick, which enters and draws the second.
struct Step {
  int frame;  // PNG index: the picture drawn by that tick
  const char* what;
  bool blueSeen;
  std::vector<Probe> probes;
};

TEST(ScriptMask, MaskedClipsShowOnlyInsideTheirMaskThroughEveryChange) {
  const std::string dir = TempPath("script_mask_frames");
  mkdir(dir.c_str(), 0755);
  auto r = RunProgram("vesper", "--headless --trace --frames 8 --png " + dir + " " +
                                    FixtureMoviePath("script_mask"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "mask true true\n"
            "unmask true\n"
            "hidden mask true\n"
            "mask again true\n");

  const std::vector<Probe> unchanged = {
      {130, 50, kGreen, "square of the pair"},
      {150, 50, kGreen, "overlap of the pair, one square mirrored"},
      {170, 50, kGreen, "mirrored square of the pair"},
      {115, 50, kWhite, "green rectangle outside the pair"},
      {150, 20, kWhite, "green rectangle above the pair"},
      {250, 50, kRed, "inside the clip-layer circle"},
      {235, 50, kRed, "inside the clip-layer circle, off centre"},
      {225, 50, kWhite, "outside the clip-layer circle"},
      {215, 15, kWhite, "corner outside the clip-layer circle"},
  };
  const Step steps[] = {
      {0, "masked", false,
       {{50, 50, kRed, "centre of the circle"},
        {50, 35, kRed, "inside the circle"},
        {35, 50, kRed, "inside the circle"},
        {15, 15, kWhite, "rectangle corner"},
        {50, 25, kWhite, "rectangle outside the circle"},
        {85, 85, kWhite, "rectangle corner"}}},
      {1, "mask moved right", false,
       {{65, 50, kRed, "inside the moved circle"},
        {78, 50, kRed, "inside the moved circle only"},
        {35, 50, kWhite, "inside the old circle only"},
        {15, 15, kWhite, "rectangle corner"}}},
      {2, "unmasked", true,
       {{60, 50, kBlue, "the circle drawn again"},
        {15, 15, kRed, "rectangle corner"},
        {35, 50, kRed, "rectangle beside the circle"},
        {85, 85, kRed, "rectangle corner"}}},
      {3, "masked by the hidden circle", false,
       {{60, 50, kRed, "inside the circle"},
        {35, 50, kWhite, "outside the circle"},
        {15, 15, kWhite, "rectangle corner"}}},
      {4, "mask removed", false,
       {{60, 50, kRed, "where the circle was"},
        {15, 15, kRed, "rectangle corner"},
        {35, 50, kRed, "rectangle beside the circle"}}},
      {5, "a new circle masks", false,
       {{50, 50, kRed, "inside the circle"},
        {25, 50, kWhite, "outside the circle"},
        {15, 15, kWhite, "rectangle corner"}}},
      {6, "masked clip removed", true,
       {{50, 50, kBlue, "the circle drawn again"},
        {25, 50, kWhite, "where the rectangle was"},
        {15, 15, kWhite, "where the rectangle was"}}},
  };
  for (const Step& step : steps) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", step.frame);
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(dir + name, image, error)) << step.what << ": " << error;
    ASSERT_EQ(image.width, 300);
    ASSERT_EQ(image.height, 100);
    std::vector<Probe> probes = step.probes;
    probes.insert(probes.end(), unchanged.begin(), unchanged.end());
    for (const Probe& p : probes) {
      Colour got = PixelOf(image, p.x, p.y);
      EXPECT_TRUE(got.r == p.colour.r && got.g == p.colour.g && got.b == p.colour.b)
          << step.what << ": " << p.what << " at " << p.x << "," << p.y << " is " << got.r << ","
          << got.g << "," << got.b;
    }
    if (step.blueSeen) {
      EXPECT_GT(BluePixels(image), 1000) << step.what;
    } else {
      EXPECT_EQ(BluePixels(image), 0) << step.what << ": the mask's own colour shows";
    }
  }
}

}  // namespace
}  // namespace vesper
