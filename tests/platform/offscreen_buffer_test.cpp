// The window buffer: its width, every pixel format, and PNG files of it.
#include <gtest/gtest.h>

#include "platform/headless/png_file.h"
#include "platform/offscreen_buffer.h"
#include "support/run_program.h"

namespace vesper {
namespace {

TEST(OffscreenBuffer, WidthIsRoundedUpToAMultipleOfFour) {
  struct Case {
    int client, buffer;
  };
  // Widths round up to the next multiple of four: 250 → 252, 241 → 244, 1 → 4, while 252 stays as
  // it is.
  for (Case c : {Case{250, 252}, Case{252, 252}, Case{1, 4}, Case{241, 244}}) {
    auto b = OffscreenBuffer::Create(c.client, 10, 7);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), c.buffer);
    EXPECT_EQ(b->height(), 10);
  }
  // A zero width, format 9 and a negative height each give no buffer.
  EXPECT_FALSE(OffscreenBuffer::Create(0, 10, 7));
  EXPECT_FALSE(OffscreenBuffer::Create(10, 10, 9));
  EXPECT_FALSE(OffscreenBuffer::Create(10, -1, 7));
}

TEST(OffscreenBuffer, DepthsMapToFormats) {
  const int depths[][2] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {24, 6}, {32, 7}, {15, 3}};
  // Each pair is a depth and its format. Depth 15 shares format 3 with depth 8.
  for (auto d : depths) EXPECT_EQ(FormatForDepth(d[0]), d[1]) << d[0];
}

// A fill reads back as the colour each format can hold.
TEST(OffscreenBuffer, EveryFormatFillsAndReadsBack) {
  const RGBA orange{0xF8, 0x80, 0x10, 255};
  struct Case {
    int format;
    RGBA expected;
    int stride;  // for a 10-pixel-wide client (buffer 12 wide)
  };
  // The strides fit a 12-pixel row at the depths from the table above, padded to four bytes. For
  // example, format 2 (depth 4) needs 12 × 4 bits = 6 bytes, padded to 8. Formats with fewer bits
  // per pixel read back shifted channels or a grey rather than the exact orange.
  const Case cases[] = {
      {0, RGBA{255, 255, 255, 255}, 4},  // grey ramp palette: nearest entry
      {1, RGBA{170, 170, 170, 255}, 4},
      {2, RGBA{136, 136, 136, 255}, 8},
      {3, RGBA{128, 128, 128, 255}, 12},
      {4, RGBA{0xFF, 0x87, 0x17, 255}, 24},
      {5, RGBA{0xFF, 0x83, 0x17, 255}, 24},
      {6, orange, 36},
      {7, orange, 48},
      {8, orange, 48},
  };
  for (const Case& c : cases) {
    auto b = OffscreenBuffer::Create(10, 3, c.format);
    ASSERT_TRUE(b) << c.format;
    EXPECT_EQ(b->stride(), c.stride) << c.format;
    b->Fill(orange);
    // Column 11 lies in the padding past the 10-pixel client, so the fill must cover the whole
    // buffer width.
    for (int x : {0, 5, 11}) {
      RGBA p = b->PixelAt(x, 2);
      EXPECT_EQ(p.r, c.expected.r) << "format " << c.format << " x " << x;
      EXPECT_EQ(p.g, c.expected.g) << "format " << c.format << " x " << x;
      EXPECT_EQ(p.b, c.expected.b) << "format " << c.format << " x " << x;
    }
  }
}

TEST(PngFile, WritesTheClientAreaAndReadsItBack) {
  auto b = OffscreenBuffer::Create(10, 4, 7);
  b->Fill(RGBA{10, 20, 30, 255});
  // In format 7, the byte at offset 2 of each 4-byte pixel holds red, as the PNG's first channel
  // of 200 below shows.
  b->Row(1)[4 * 3 + 2] = 200;  // pixel (3, 1) red
  std::string path = testing_support::TempPath("buffer.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, *b, 10, 4, error)) << error;
  RgbaImage image;
  ASSERT_TRUE(ReadPng(path, image, error)) << error;
  EXPECT_EQ(image.width, 10);  // the client width, not the rounded buffer width
  EXPECT_EQ(image.height, 4);
  // PNG rows hold 10 pixels of 4 bytes, so pixel (3, 1) starts at (1 × 10 + 3) × 4 = 52.
  const uint8_t* p = &image.pixels[(1 * 10 + 3) * 4];
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);
  EXPECT_EQ(image.pixels[0], 10);

  // A path inside a directory that does not exist fails to write, and a missing file fails to
  // read.
  EXPECT_FALSE(WritePng(testing_support::TempPath("no_dir/x.png"), *b, 10, 4, error));
  EXPECT_FALSE(ReadPng(testing_support::TempPath("missing.png"), image, error));
}

}  // namespace
}  // namespace vesper
