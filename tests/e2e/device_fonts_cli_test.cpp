// --device-fonts: the headless player draws qualifying static text with the installed
// face (Liberation Sans for "Arial") instead of the movie's glyph outlines.
#include <gtest/gtest.h>

#include <unistd.h>

#include "lib/movie_text.h"
#include "platform/headless/png_file.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;
using testing_support::TempPath;
using testing_support::WriteFile;

// "Hello" in an "Arial" font (information flags 0x10) whose own glyphs are squares.
std::string HelloMovie() {
  std::string glyph = " glyph { bits 1 0\n records {\n style move 0 -700 fill1 1\n hline 500\n vline 700\n"
                      " hline -500\n vline -700\n end } }\n";
  std::string text =
      "movie KVQ version=6\nframe 0 4400 0 1200\nrate 12.0\nSetBackgroundColor #ffffff\n"
      "DefineFont 1 {\n" + glyph + glyph + glyph + glyph + "}\n"
      "DefineFontInfo 1 {\n name \"Arial\"\n flags 0x10\n codes 72 101 108 111\n}\n"
      "DefineText 2 {\n bounds 0 4000 -600 200\n matrix translate 0 0\n bits 2 12\n"
      " record flags=0x8f font=1 color=#000000 x=0 y=0 height=480 glyphs 0:347 1:267 2:107 2:107 3:267\n end\n}\n"
      "PlaceObject2 {\n depth 1\n id 2\n matrix translate 200 800\n}\nShowFrame\nEnd\n";
  tools::MovieAssembly a = tools::AssembleMovie(text);
  EXPECT_TRUE(a.ok) << a.error;
  std::string path = TempPath("device_fonts_hello.qmv");
  WriteFile(path, a.bytes);
  return path;
}

RgbaImage Snapshot(const std::string& movie, const std::string& options, const std::string& name) {
  std::string png = TempPath(name);
  unlink(png.c_str());
  auto r = RunProgram("vesper", "--headless --frames 1 " + options + " --snapshot " + png + " " + movie);
  EXPECT_EQ(r.status, 0) << r.output;
  RgbaImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(png, image, error)) << error;
  return image;
}

int Ink(const RgbaImage& image) {
  int n = 0;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) n += image.pixels[i] < 128;
  return n;
}

TEST(DeviceFontsCli, TheOptionSwitchesStaticTextToTheInstalledFace) {
  const std::string movie = HelloMovie();
  RgbaImage outlines = Snapshot(movie, "", "hello_outlines.png");
  RgbaImage device = Snapshot(movie, "--device-fonts", "hello_device.png");
  ASSERT_EQ(outlines.pixels.size(), device.pixels.size());
  // The movie's glyphs are overlapping 12 x 16 pixel squares; "Hello" in Liberation Sans
  // has thin strokes: fewer dark pixels, in other places.
  EXPECT_GT(Ink(outlines), 400);
  EXPECT_GT(Ink(device), 100);
  EXPECT_LT(Ink(device), Ink(outlines) * 3 / 4);
  int differing = 0;
  for (size_t i = 0; i < device.pixels.size(); i += 4) differing += device.pixels[i] != outlines.pixels[i];
  EXPECT_GT(differing, 200);
  auto usage = RunProgram("vesper", "--help");
  EXPECT_NE(usage.output.find("--device-fonts"), std::string::npos);
}

}  // namespace
}  // namespace vesper
