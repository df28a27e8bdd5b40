// Clip scripting run by `vesper --headless --trace`: the clip property table in versions
// 4, 5 and 6, the MovieClip methods, Color objects, and dragging under pointer events.
// Each case names a fixture (tests/movies) and the trace lines it must print.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "movies/fixtures.h"
#include "platform/headless/png_file.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;

struct ClipCase {
  const char* fixture;
  int frames;
  const char* events;  // --events file contents, or null
  const char* expected;
};

class ClipScriptingTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipScriptingTest, PrintsTheTraceLines) {
  const ClipCase& c = GetParam();
  std::string options = "--headless --trace --frames " + std::to_string(c.frames) + " ";
  if (c.events) {
    std::string path = testing_support::TempPath(std::string(c.fixture) + ".events");
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.events, f);
    std::fclose(f);
    options += "--events " + path + " ";
  }
  auto r = RunProgram("vesper", options + FixtureMoviePath(c.fixture));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Movies, ClipScriptingTest,
    ::testing::Values(
        // Version 6: positions truncate to twips; x scale 33.3 reads back as written while
        // the width comes from the 16.16 matrix; rotation folds into [-180, 180]; alpha
        // passes through 8.8; NaN and read-only writes change nothing; width and height
        // scale against the clip at 100%; quality, sound buffer time and focus rectangle
        // are player settings (a clip's own focus rectangle is null until set); a rename
        // moves the name and the kept reference follows; values past every range saturate.
        ClipCase{"clip_props_v6", 3, nullptr,
                 "start 50 100 100 50 100 100 0 100 true\n"
                 "frames 1 3 3 /mc mc []\n"
                 "moved 12.3 -7.5\n"
                 "xscale 33.3 width 33.25\n"
                 "xscale 50 reads 50 width 50\n"
                 "rotation 270 reads -90 xscale 50\n"
                 "rotation -200 reads 160\n"
                 "alpha 50 reads 50\n"
                 "alpha 33 reads 32.8125\n"
                 "after NaN 12.3 32.8125 50\n"
                 "read-only 1 3 /mc []\n"
                 "width 150 150 50 xscale 150 yscale 100\n"
                 "height 25 150 25 yscale 50\n"
                 "negative width ignored 150\n"
                 "visible false\n"
                 "visible true\n"
                 "quality HIGH 1\n"
                 "quality LOW 0\n"
                 "quality LOW\n"
                 "quality BEST 2\n"
                 "quality HIGH 1\n"
                 "soundbuftime 5\n"
                 "soundbuftime 7\n"
                 "focusrect null 1\n"
                 "focusrect false 0\n"
                 "focusrect null\n"
                 "url true true\n"
                 "opcodes 99 other 99\n"
                 "renamed undefined renamed /renamed renamed\n"
                 "frame 2 12.3 1\n"
                 "extremes 107374182.35 -12800 true Infinity\n"},
        // Version 5: the stored values as in 6, but _focusrect is the player's setting.
        ClipCase{"clip_props_v5", 1, nullptr,
                 "stored 33.3 -90 100\nfocusrect 1\nfocusrect 0 0\ntarget /mc /mc\n"},
        // Version 4: scale and rotation are read from the matrix, through 16.16.
        ClipCase{"clip_props_v4", 2, nullptr,
                 "x 50\nxscale 33.3 reads 33.2992553710938\nxscale 50 reads 50\n"
                 "rotation 270 reads -90\nxscale after rotation 50\nalpha 50 reads 50\n"
                 "currentframe 1\ntarget /mc\n"},
        // attachMovie with an init object at script depth 0; refusals (unknown export,
        // too few arguments, a negative depth); duplicateMovieClip returning the copy;
        // depths and swaps; removal only at script depths; coordinates and bounds; hit
        // tests against the triangle's shape and against its bounds; setMask (a point
        // outside the mask no longer hits); timeline methods; tabIndex; then the
        // CloneSprite and RemoveSprite opcodes, and calls with missing, wrong or extreme
        // arguments.
        // Drawing by script: empty clips at script depths (a taken depth and a negative
        // one refused), clamped alpha and thickness, ignored commands, bounds and shape
        // hit tests of drawn content, clear and redraw, checked gradient arguments, and
        // coordinates that saturate.
        ClipCase{"clip_drawing", 1, nullptr,
                 "created drawn 1 true true\n"
                 "same depth undefined undefined undefined\n"
                 "below zero undefined\n"
                 "nested /drawn/inner 3\n"
                 "box 20 120 30 80 100 50\n"
                 "hit true false true\n"
                 "ignored 20 120 30 80\n"
                 "cleared true 0 false\n"
                 "thick 72.5 427.5 72.5 327.5\n"
                 "triangle true false 100\n"
                 "moved true false\n"
                 "refused gradients false\n"
                 "gradient true 100\n"
                 "saturated 0 true true\n"},
        ClipCase{"clip_methods", 3, nullptr,
                 "attached 100 hello 0 true\n"
                 "refused undefined undefined undefined\n"
                 "duplicate dup 30 5 true\n"
                 "depths -16383 -16382\n"
                 "swapped -16383 5\n"
                 "swapped back 5 -16383\n"
                 "removed undefined movieclip\n"
                 "global 60 120\n"
                 "local 10 20\n"
                 "bounds 0 100 0 50\n"
                 "bounds in root 50 150 100 150\n"
                 "hit inside true true\n"
                 "hit corner false true\n"
                 "hit clip true false undefined\n"
                 "mask true false false\n"
                 "masked true false\n"
                 "unmask true true\n"
                 "bytes true true\n"
                 "goto 3\n"
                 "prev 2\n"
                 "next 3\n"
                 "tabIndex undefined\n"
                 "tabIndex 4\n"
                 "tabIndex undefined\n"
                 "playing 2\n"
                 "by opcode byop 6\n"
                 "after opcodes undefined movieclip\n"
                 "hostile undefined -16383 undefined undefined undefined 2\n"},
        // setRGB and getRGB with red 255, green 128, blue 0; setTransform of single
        // terms (the others stay); Color objects without a clip do nothing.
        ClipCase{"clip_color", 2, nullptr,
                 "untouched 100 0 100 0 100 0 100 0 rgb 0\n"
                 "setRGB true 0 255 0 128 0 0 100 0\n"
                 "other alpha 50\n"
                 "ra 50 50 0 100 0 100 0 50 0\n"
                 "gb aa ab 50 0 100 -20 100 0 25 10 alpha 25\n"
                 "not an object 50 0 100 -20 100 0 25 10\n"
                 "no clip undefined undefined\n"
                 "no target undefined\n"
                 "target kept true other\n"},
        // The pointer goes to (60, 60); the piece starts dragging 10 pixels left of and
        // above it, follows the move to (230, 170) at the end of that tick, and is
        // dropped on the zone; a locked drag constrained to (0..100, 0..100) snaps to the
        // corner, follows the pointer to (30, 40) and is dropped on nothing.
        ClipCase{"clip_drag", 6, "0 move 60 60\n1 move 230 170\n3 move 30 40\n",
                 "frame 1 50 50 []\n"
                 "mouse 60 60 in piece 10 10\n"
                 "frame 3 50 50\n"
                 "frame 4 220 160\n"
                 "dropped on [/zone]\n"
                 "frame 5 100 100\n"
                 "frame 6 30 40\n"
                 "dropped on []\n"}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.fixture); });

// Clips drawn in the first frame and changed by the second frame's script: the next
// picture shows every change (the changed nodes were invalidated).
TEST(ClipScriptingPicture, ChangesShowInTheNextDrawing) {
  std::string png = testing_support::TempPath("clip_render.png");
  unlink(png.c_str());
  auto r = RunProgram("vesper", "--headless --frames 3 --snapshot " + png + " " + FixtureMoviePath("clip_render"));
  ASSERT_EQ(r.status, 0) << r.output;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(png, image, error)) << error;
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  ASSERT_EQ(image.width, 200);
  ASSERT_EQ(image.height, 100);
  EXPECT_EQ(pixel(5, 5), "255,255,255") << "a left its first place";
  EXPECT_EQ(pixel(30, 70), "0,0,255") << "a at (10, 50)";
  EXPECT_EQ(pixel(70, 20), "255,0,0") << "b tinted red";
  EXPECT_EQ(pixel(120, 20), "255,255,255") << "c hidden";
  // d: blue at half alpha over white, within one step of rounding.
  std::string half = pixel(170, 20);
  EXPECT_TRUE(half == "127,127,255" || half == "128,128,255") << half;
}

TEST(ClipScriptingPicture, DrawingShowsClampedAndRedrawn) {
  std::string png = testing_support::TempPath("clip_drawing_picture.png");
  unlink(png.c_str());
  auto r = RunProgram("vesper", "--headless --frames 2 --snapshot " + png + " " + FixtureMoviePath("clip_drawing_picture"));
  ASSERT_EQ(r.status, 0) << r.output;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(png, image, error)) << error;
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  EXPECT_EQ(pixel(20, 20), "255,0,0") << "alpha 150 drawn as 100";
  std::string half = pixel(95, 20);
  EXPECT_TRUE(half == "128,128,255" || half == "127,127,255") << "alpha 50: " << half;
  EXPECT_EQ(pixel(40, 40), "0,0,0") << "the child above its parent's drawing";
  EXPECT_EQ(pixel(250, 270), "0,128,0") << "inside 127.5 pixels of the line";
  EXPECT_EQ(pixel(250, 285), "255,255,255") << "thickness 300 is 255 pixels";
  EXPECT_EQ(pixel(35, 125), "255,255,255") << "the cleared drawing is gone";
  EXPECT_EQ(pixel(95, 125), "255,0,255") << "redrawn after the clear";
}

// A morph stepped by PlaceObject2 ratios: the start in the first frame, half way in the
// second, within a unit of its end in the third, each colour channel interpolated.
TEST(ClipScriptingPicture, MorphFollowsItsRatio) {
  struct Step {
    int frames;
    std::vector<std::pair<std::pair<int, int>, std::string>> pixels;
  };
  const Step steps[] = {
      {0, {{{20, 20}, "0,0,255"}, {{80, 30}, "255,255,255"}}},
      {1, {{{80, 30}, "127,0,127"}, {{20, 20}, "255,255,255"}, {{150, 30}, "255,255,255"}}},
      {2, {{{140, 40}, "254,0,0"}, {{80, 30}, "255,255,255"}}},
  };
  for (const Step& step : steps) {
    std::string png = testing_support::TempPath("morph_tween" + std::to_string(step.frames) + ".png");
    unlink(png.c_str());
    auto r = RunProgram("vesper", "--headless --frames " + std::to_string(step.frames) + " --snapshot " + png +
                                      " " + FixtureMoviePath("morph_tween"));
    ASSERT_EQ(r.status, 0) << r.output;
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(png, image, error)) << error;
    for (const auto& [at, expected] : step.pixels) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(at.second) * image.width + at.first) * 4];
      EXPECT_EQ(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]), expected)
          << "frames " << step.frames << " at " << at.first << "," << at.second;
    }
  }
}

}  // namespace
}  // namespace vesper
