// The player draws movies: shapes built from their definitions, moved by later frames,
// masked by clip layers, coloured by colour transforms, filled with bitmaps, in every
// pixel format; buttons answer the pointer on their real outlines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "movie/display_tag_writer.h"
#include "movie/movie_builder.h"
#include "movie/tag_table.h"
#include "platform/headless/png_file.h"
#include "render/shape_writer.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;
using testing_support::TempPath;
using testing_support::WriteFile;

constexpr Twips kPx = kTwipsPerPixel;
const RGBA kWhite{255, 255, 255, 255};
const RGBA kRed{255, 0, 0, 255};
const RGBA kBlue{0, 0, 255, 255};
const RGBA kGreen{0, 255, 0, 255};

std::vector<uint8_t> WithId(uint16_t id, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

// A solid rectangle in pixels.
std::vector<uint8_t> RectShape(uint16_t id, RGBA color, int x0, int y0, int x1, int y1) {
  ShapeWriter w(32);
  w.SetFill1(w.SolidFill(color));
  w.Rectangle(x0 * kPx, y0 * kPx, x1 * kPx, y1 * kPx);
  return w.Body(id);
}

Matrix Translate(int xPx, int yPx) {
  Matrix m;
  m.tx = xPx * kPx;
  m.ty = yPx * kPx;
  return m;
}

MovieBuilder NewMovie(int width, int height) {
  MovieBuilder::Options o;
  o.frame = Rect{0, width * kPx, 0, height * kPx};
  MovieBuilder b(o);
  b.SetBackgroundColor(kWhite);
  return b;
}

std::string Save(const MovieBuilder& b, const std::string& name) {
  std::string path = TempPath(name);
  WriteFile(path, b.Build());
  return path;
}

RgbaImage Snapshot(const std::string& movie, const std::string& options, const std::string& name) {
  std::string png = TempPath(name);
  unlink(png.c_str());
  auto r = RunProgram("vesper", "--headless " + options + " --snapshot " + png + " " + movie);
  EXPECT_EQ(r.status, 0) << r.output;
  RgbaImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(png, image, error)) << error;
  return image;
}

RGBA PixelOf(const RgbaImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return RGBA{0, 0, 0, 0};
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  return RGBA{p[0], p[1], p[2], 255};
}

std::string Show(RGBA c) {
  char s[32];
  std::snprintf(s, sizeof s, "(%d,%d,%d)", c.r, c.g, c.b);
  return s;
}

// Two frames: a red square that moves right in frame 2; a blue band under a clip layer
// that shows only its lower half; a green square turned (64, 0, 255) by a colour
// transform.
std::string SceneMovie() {
  MovieBuilder b = NewMovie(100, 60);
  b.Tag(TagCode::DefineShape3, RectShape(1, kRed, 10, 10, 40, 40));
  b.Tag(TagCode::DefineShape3, RectShape(2, RGBA{0, 0, 0, 255}, 0, 50, 100, 60));  // the mask
  b.Tag(TagCode::DefineShape3, RectShape(3, kBlue, 0, 42, 100, 60));
  b.Tag(TagCode::DefineShape3, RectShape(4, kGreen, 0, 0, 8, 8));
  PlaceObject2Spec red;
  red.depth = 1;
  red.id = 1;
  red.matrix = Matrix{};
  b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(red));
  PlaceObject2Spec mask;
  mask.depth = 2;
  mask.id = 2;
  mask.matrix = Matrix{};
  mask.clipDepth = 3;
  b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(mask));
  PlaceObject2Spec band;
  band.depth = 3;
  band.id = 3;
  band.matrix = Matrix{};
  b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(band));
  PlaceObject2Spec tinted;
  tinted.depth = 4;
  tinted.id = 4;
  tinted.matrix = Translate(90, 0);
  ColorXform cx;
  cx.flags = ColorXform::kHasMul | ColorXform::kHasAdd;
  cx.gMul = 0;
  cx.rAdd = 64;
  cx.bAdd = 255;
  tinted.colorXform = cx;
  b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(tinted));
  b.ShowFrame();
  PlaceObject2Spec move;
  move.depth = 1;
  move.move = true;
  move.matrix = Translate(50, 0);
  b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(move));
  b.ShowFrame();
  return Save(b, "scene.qmv");
}

struct Probe {
  int x, y;
  RGBA color;
  const char* what;
};

void ExpectPixels(const RgbaImage& image, const std::vector<Probe>& probes, int tolerance,
                  const std::string& label) {
  for (const Probe& p : probes) {
    RGBA got = PixelOf(image, p.x, p.y);
    EXPECT_LE(std::abs(got.r - p.color.r), tolerance) << label << " " << p.what << " " << Show(got);
    EXPECT_LE(std::abs(got.g - p.color.g), tolerance) << label << " " << p.what << " " << Show(got);
    EXPECT_LE(std::abs(got.b - p.color.b), tolerance) << label << " " << p.what << " " << Show(got);
  }
}

TEST(RenderSnapshot, ShapesMoveClipAndTakeColourTransforms) {
  std::string movie = SceneMovie();
  // The first frame is on the stage before any tick; each tick enters the next one.
  RgbaImage first = Snapshot(movie, "--frames 0", "scene1.png");
  ASSERT_EQ(first.width, 100);
  ASSERT_EQ(first.height, 60);
  ExpectPixels(first,
               {{25, 25, kRed, "red square, frame 1"},
                {70, 25, kWhite, "where the square goes later"},
                {50, 45, kWhite, "band above the mask"},
                {50, 55, kBlue, "band inside the mask"},
                {94, 4, RGBA{64, 0, 255, 255}, "colour-transformed square"},
                {4, 4, kWhite, "background"}},
               0, "frame 1");
  RgbaImage second = Snapshot(movie, "--frames 1", "scene2.png");
  ExpectPixels(second,
               {{25, 25, kWhite, "old place of the square"},
                {75, 25, kRed, "moved square"},
                {50, 55, kBlue, "band inside the mask"},
                {50, 45, kWhite, "band above the mask"}},
               0, "frame 2");
  // The second tick loops back to frame 1 and draws only the dirty region into the
  // picture of frame 2: the square's old area must be redrawn as well as its new one.
  RgbaImage again = Snapshot(movie, "--frames 2", "scene3.png");
  ExpectPixels(again,
               {{25, 25, kRed, "square back in place"},
                {75, 25, kWhite, "area the square left"},
                {50, 55, kBlue, "band inside the mask"}},
               0, "frame 1 again");
}

TEST(RenderSnapshot, BitmapFillsDrawTheirImage) {
  MovieBuilder b = NewMovie(40, 40);
  std::vector<uint8_t> raw;
  for (int i = 0; i < 16; ++i) raw.insert(raw.end(), {255, 10, 200, 30});  // A, R, G, B
  std::vector<uint8_t> z = ZlibCompress(raw.data(), raw.size());
  std::vector<uint8_t> image = {5, 4, 0, 4, 0};
  image.insert(image.end(), z.begin(), z.end());
  b.Tag(TagCode::DefineBitsLossless2, WithId(7, image));
  ShapeWriter w(32);
  Matrix scale;
  scale.a = scale.d = 20 * 65536;  // one image pixel per screen pixel
  scale.tx = scale.ty = 10 * kPx;
  w.SetFill1(w.BitmapFill(7, scale, true));
  w.Rectangle(10 * kPx, 10 * kPx, 30 * kPx, 30 * kPx);
  b.Tag(TagCode::DefineShape3, w.Body(1));
  PlaceObject2Spec place;
  place.depth = 1;
  place.id = 1;
  place.matrix = Matrix{};
  b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(place));
  b.ShowFrame();
  RgbaImage shot = Snapshot(Save(b, "bitmap.qmv"), "--frames 1", "bitmap.png");
  ExpectPixels(shot,
               {{12, 12, RGBA{10, 200, 30, 255}, "inside the image"},
                {25, 25, RGBA{10, 200, 30, 255}, "clamped edge of the image"},
                {5, 5, kWhite, "outside the shape"}},
               0, "bitmap");
}

// A square ring: the outer square and the hole are one fill, even-odd.
std::vector<uint8_t> RingShape(uint16_t id, RGBA color) {
  ShapeWriter w(32);
  w.SetFill1(w.SolidFill(color));
  w.Rectangle(20 * kPx, 20 * kPx, 80 * kPx, 80 * kPx);
  w.Rectangle(40 * kPx, 40 * kPx, 60 * kPx, 60 * kPx);
  return w.Body(id);
}

TEST(RenderSnapshot, ButtonsAreHitOnTheirOutlineNotInTheirHole) {
  MovieBuilder b = NewMovie(100, 100);
  b.Tag(TagCode::DefineShape3, RingShape(11, kRed));
  b.Tag(TagCode::DefineShape3, RingShape(12, kGreen));
  std::vector<ButtonRecordSpec> records = {{0x01 | 0x08, 11, 1, Matrix{}, ColorXform{}},
                                           {0x02 | 0x04, 12, 2, Matrix{}, ColorXform{}}};
  b.Tag(TagCode::DefineButton2, display_tags::DefineButton2(10, false, records, {}));
  PlaceObject2Spec place;
  place.depth = 1;
  place.id = 10;
  place.matrix = Matrix{};
  b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(place));
  b.ShowFrame().ShowFrame().ShowFrame();
  std::string movie = Save(b, "button.qmv");
  struct Case {
    int x, y;
    RGBA ring;
    const char* what;
  } cases[] = {{50, 50, kRed, "pointer in the hole"},
               {30, 30, kGreen, "pointer on the ring"},
               {90, 90, kRed, "pointer outside"}};
  for (const Case& c : cases) {
    std::string events = TempPath("button.events");
    std::FILE* f = std::fopen(events.c_str(), "w");
    std::fprintf(f, "1 move %d %d\n", c.x, c.y);
    std::fclose(f);
    RgbaImage shot = Snapshot(movie, "--frames 3 --events " + events, "button.png");
    ExpectPixels(shot, {{25, 25, c.ring, c.what}, {50, 50, kWhite, "the hole"}}, 0, c.what);
  }
}

// Every pixel format draws the same picture: direct colour formats within their channel
// precision, palette formats with a near palette colour (red, blue and white are in the
// 4- and 8-bit palettes; the 1- and 2-bit ones draw the shapes as darker patterns).
TEST(RenderSnapshot, EveryPixelFormatDrawsTheSamePicture) {
  std::string movie = SceneMovie();
  RgbaImage reference = Snapshot(movie, "--frames 0 --pixel-format 7", "ref.png");
  const std::vector<std::pair<int, int>> points = {{25, 25}, {70, 25}, {50, 55}, {50, 45},
                                                  {4, 4}, {12, 12}, {38, 38}};
  for (int format = 0; format <= 8; ++format) {
    std::string label = "format " + std::to_string(format);
    RgbaImage shot = Snapshot(movie, "--frames 0 --pixel-format " + std::to_string(format),
                              "fmt" + std::to_string(format) + ".png");
    ASSERT_EQ(shot.width, reference.width) << label;
    for (auto [x, y] : points) {
      RGBA want = PixelOf(reference, x, y);
      RGBA got = PixelOf(shot, x, y);
      if (format <= 1) {
        // Two or four greys mix flat colours from a pattern: white stays white, the
        // shapes come out clearly darker over a small block.
        int sum = 0;
        for (int dy = -2; dy < 2; ++dy)
          for (int dx = -2; dx < 2; ++dx) {
            RGBA c = PixelOf(shot, x + dx, y + dy);
            sum += (c.r + c.g + c.b) / 3;
          }
        if (want == kWhite) {
          EXPECT_EQ(sum, 16 * 255) << label << " at " << x << "," << y;
        } else {
          EXPECT_LT(sum, 16 * 200) << label << " at " << x << "," << y;
        }
        continue;
      }
      // 5-bit channels, and the 8-bit palette's inverse table (4 bits per channel) which
      // may pick a near grey for white.
      const int tolerance = (format == 3 || format == 4 || format == 5) ? 8 : 0;
      EXPECT_LE(std::abs(got.r - want.r), tolerance) << label << " at " << x << "," << y << " " << Show(got);
      EXPECT_LE(std::abs(got.g - want.g), tolerance) << label << " at " << x << "," << y << " " << Show(got);
      EXPECT_LE(std::abs(got.b - want.b), tolerance) << label << " at " << x << "," << y << " " << Show(got);
    }
  }
}

// At 100 % (noScale, the headless default) one pixel is 20 twips at every quality: a
// rectangle whose edges lie on whole pixels covers exactly its pixels, with no partly
// covered column or row beside it. Shapes drawn around their own origin (negative local
// coordinates) and far out on a large stage, seen through a small window, count too.
TEST(RenderSnapshot, WholePixelEdgesLandOnPixelBoundariesAtOneHundredPercent) {
  struct Stage {
    const char* label;
    int width, height;  // the movie frame in pixels
    int placeX, placeY;  // where the shape's origin goes, in stage pixels
    const char* size;    // the window, or empty for the movie's size
  };
  const Stage stages[] = {
      {"near", 60, 40, 20, 10, ""},
      // A 20000 x 10000 pixel stage centred in a 60 x 40 window: the window shows stage
      // pixels 9970..10030 and 4980..5020.
      {"far", 20000, 10000, 9990, 4990, "--size 60x40"},
  };
  for (const Stage& st : stages) {
    MovieBuilder b = NewMovie(st.width, st.height);
    b.Tag(TagCode::DefineShape3, RectShape(1, kRed, -10, -5, 10, 5));
    PlaceObject2Spec place;
    place.depth = 1;
    place.id = 1;
    place.matrix = Translate(st.placeX, st.placeY);
    b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(place));
    b.ShowFrame();
    std::string movie = Save(b, std::string("whole_pixels_") + st.label + ".qmv");
    for (const char* quality : {"low", "medium", "high", "best"}) {
      std::string label = std::string(st.label) + " " + quality;
      RgbaImage shot = Snapshot(movie, std::string("--frames 0 --quality ") + quality + " " + st.size,
                                std::string("whole_") + st.label + quality + ".png");
      // The rectangle covers window pixels 10..29 by 5..14.
      ExpectPixels(shot,
                   {{9, 10, kWhite, "column left of the rectangle"},
                    {10, 10, kRed, "first column"},
                    {29, 10, kRed, "last column"},
                    {30, 10, kWhite, "column right of the rectangle"},
                    {20, 4, kWhite, "row above"},
                    {20, 5, kRed, "first row"},
                    {20, 14, kRed, "last row"},
                    {20, 15, kWhite, "row below"}},
                   0, label);
    }
  }
}

}  // namespace
}  // namespace vesper
