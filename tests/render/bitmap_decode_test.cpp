/*
 * Tests the decoders DecodeLossless, DecodeJpeg and DecodeJpegWithAlpha on tag bodies assembled in
 * the test. The lossless cases cover colour-mapped, 15-bit and 32-bit formats with and without
 * alpha, and the row padding that the stream carries. Malformed bodies must give kCorrupt or
 * kTooLarge and leave the image undecoded. The JPEG3 cases check how the zlib alpha plane caps
 * colours and fills alpha, including a short plane and a declared JPEG length larger than the
 * body.
 */
#include "render/bitmap_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jpeg_test_encoder.h"
#include "movie/movie_builder.h"

namespace vesper {
namespace {

// The body of a lossless bitmap tag after the character id.
std::vector<uint8_t> LosslessBody(int format, int width, int height, const std::vector<uint8_t>& table,
                                  int tableEntries, const std::vector<uint8_t>& pixels) {
  // Width and height are 16-bit little-endian. Format 3 adds one byte holding the entry count
  // minus one. The colour table and the pixels then share a single zlib stream, table first.
  std::vector<uint8_t> body = {static_cast<uint8_t>(format), static_cast<uint8_t>(width),
                               static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                               static_cast<uint8_t>(height >> 8)};
  if (format == 3) body.push_back(static_cast<uint8_t>(tableEntries - 1));
  std::vector<uint8_t> raw = table;
  raw.insert(raw.end(), pixels.begin(), pixels.end());
  std::vector<uint8_t> z = ZlibCompress(raw.data(), raw.size());
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

// Copies the four bytes at pixel x into a native word. The expectations in ThirtyTwoBitPixels read
// this word as A, R, G, B from the high byte down.
uint32_t Word(const BitmapImage& img, int x, int y) {
  uint32_t w;
  std::memcpy(&w, img.Row(y) + 4 * x, 4);
  return w;
}

// Three-byte table entries (no alpha) mean stride 36 equals the stream's padded row. Only x below
// 33 is checked, so the 0xEE padding never has to appear as a pixel.
TEST(LosslessDecode, ColourMappedRowsArePaddedToFourBytes) {
  // 33 pixels wide: rows of 36 bytes in the stream.
  std::vector<uint8_t> table = {255, 0, 0, 0, 255, 0, 0, 0, 255};  // R, G, B entries
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 33; ++x) pixels.push_back(static_cast<uint8_t>((x + y) % 3));
    pixels.insert(pixels.end(), 3, 0xEE);  // padding
  }
  auto body = LosslessBody(3, 33, 3, table, 3, pixels);
  BitmapImage img;
  ASSERT_EQ(DecodeLossless(body.data(), body.size(), false, img), DecodeStatus::kOk);
  EXPECT_EQ(img.format, ImageFormat::kIndexed8);
  EXPECT_EQ(img.stride, 36);
  EXPECT_FALSE(img.hasAlpha);
  EXPECT_EQ(img.colorCount, 3);
  EXPECT_EQ(img.colorTable[0], 0xFFFF0000u);  // red, opaque, as A R G B in a word
  EXPECT_EQ(img.colorTable[2], 0xFF0000FFu);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 33; ++x) ASSERT_EQ(img.Row(y)[x], (x + y) % 3);
}

// With alpha, each entry is four bytes R, G, B, A. Entry 0 is opaque and becomes 0xFFC86432 (A FF,
// R 200, G 100, B 50). Entry 1 has alpha 0 and becomes all zero. Entry 2 is premultiplied at alpha
// 128. Pixel 1 uses entry 1, so it reads back as the empty pixel.
TEST(LosslessDecode, AlphaPaletteIsPremultipliedAndAlphaZeroIsTransparent) {
  std::vector<uint8_t> table = {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128};
  std::vector<uint8_t> pixels = {0, 1, 2, 0};
  auto body = LosslessBody(3, 3, 1, table, 3, pixels);
  BitmapImage img;
  ASSERT_EQ(DecodeLossless(body.data(), body.size(), true, img), DecodeStatus::kOk);
  EXPECT_TRUE(img.hasAlpha);
  EXPECT_EQ(img.colorTable[0], 0xFFC86432u);
  EXPECT_EQ(img.colorTable[1], 0u);
  EXPECT_EQ(img.colorTable[2], PackBGRA32(Premultiply(50, 100, 200, 128)));
  EXPECT_EQ(ImagePixel(img, 1, 0), Pixel64{});
}

// Each pixel is two bytes, high byte first. 0x7C00 sets bits 10 to 14, which is red; 0x001F is
// blue; 0x03E0 is green. Three 2-byte pixels make 6 bytes, padded to a stride of 8. FromBGRA takes
// blue first, so pixel 0 is (0, 0, 255, 255).
TEST(LosslessDecode, FifteenBitPixelsAreBigEndianInTheStream) {
  std::vector<uint8_t> pixels = {0x7C, 0x00, 0x00, 0x1F, 0x03, 0xE0, 0, 0};  // red, blue, green + pad
  auto body = LosslessBody(4, 3, 1, {}, 0, pixels);
  BitmapImage img;
  ASSERT_EQ(DecodeLossless(body.data(), body.size(), false, img), DecodeStatus::kOk);
  EXPECT_EQ(img.stride, 8);
  EXPECT_EQ(ImagePixel(img, 0, 0), Pixel64::FromBGRA(0, 0, 255, 255));
  EXPECT_EQ(ImagePixel(img, 1, 0), Pixel64::FromBGRA(255, 0, 0, 255));
  EXPECT_EQ(ImagePixel(img, 2, 0), Pixel64::FromBGRA(0, 255, 0, 255));
}

// Without alpha, the first byte is replaced by 0xFF. With alpha it is kept, and the colour bytes
// are stored unchanged even at alpha 0, unlike the palette entries above.
TEST(LosslessDecode, ThirtyTwoBitPixels) {
  // A, R, G, B per pixel. Without alpha the first byte is reserved and ignored.
  std::vector<uint8_t> pixels = {0x00, 10, 20, 30, 0x80, 100, 60, 20};
  auto body = LosslessBody(5, 2, 1, {}, 0, pixels);
  BitmapImage opaque, alpha;
  ASSERT_EQ(DecodeLossless(body.data(), body.size(), false, opaque), DecodeStatus::kOk);
  EXPECT_EQ(Word(opaque, 0, 0), 0xFF0A141Eu);
  EXPECT_EQ(Word(opaque, 1, 0), 0xFF643C14u);
  EXPECT_FALSE(opaque.hasAlpha);
  ASSERT_EQ(DecodeLossless(body.data(), body.size(), true, alpha), DecodeStatus::kOk);
  EXPECT_EQ(Word(alpha, 0, 0), 0x000A141Eu);
  EXPECT_EQ(Word(alpha, 1, 0), 0x80643C14u);
  EXPECT_TRUE(alpha.hasAlpha);
}

// The good body holds 8 x 4 pixels of 4 bytes, which is 128 bytes. The header needs all five
// bytes, and only formats 3, 4 and 5 are accepted. A 65535 x 65535 image is kTooLarge even with
// just three pixel bytes. The cut table declares 2 entries of 4 bytes with alpha but supplies only
// 5 bytes. badZlib starts with a valid-looking 0x78 0x9C pair and then garbage.
TEST(LosslessDecode, MalformedBodiesAreRefused) {
  std::vector<uint8_t> rows(8 * 4 * 4, 7);
  auto good = LosslessBody(5, 8, 4, {}, 0, rows);
  auto shortPixels = LosslessBody(5, 8, 4, {}, 0, std::vector<uint8_t>(8 * 4 * 4 - 1, 7));
  auto shortTable = LosslessBody(3, 4, 1, {1, 2, 3, 4, 5}, 2, {});
  std::vector<uint8_t> badZlib = {5, 8, 0, 4, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    DecodeStatus status;
  } cases[] = {
      {"no header", {5, 1, 0}, DecodeStatus::kCorrupt},
      {"format 2", LosslessBody(2, 1, 1, {}, 0, {0, 0, 0, 0}), DecodeStatus::kCorrupt},
      {"format 6", LosslessBody(6, 1, 1, {}, 0, {0, 0, 0, 0}), DecodeStatus::kCorrupt},
      {"zero width", LosslessBody(5, 0, 4, {}, 0, {}), DecodeStatus::kCorrupt},
      {"zero height", LosslessBody(5, 4, 0, {}, 0, {}), DecodeStatus::kCorrupt},
      {"65535 x 65535", LosslessBody(5, 65535, 65535, {}, 0, {1, 2, 3}), DecodeStatus::kTooLarge},
      {"pixels short by one byte", shortPixels, DecodeStatus::kCorrupt},
      {"colour table cut", shortTable, DecodeStatus::kCorrupt},
      {"corrupt zlib", badZlib, DecodeStatus::kCorrupt},
      {"no zlib at all", {5, 8, 0, 4, 0}, DecodeStatus::kCorrupt},
      {"good", good, DecodeStatus::kOk},
  };
  // decoded() must be true exactly when the status is kOk, so a failed decode leaves nothing
  // behind.
  for (const Case& c : cases) {
    BitmapImage img;
    EXPECT_EQ(DecodeLossless(c.body.data(), c.body.size(), true, img), c.status) << c.what;
    EXPECT_EQ(img.decoded(), c.status == DecodeStatus::kOk) << c.what;
  }
}

// A JPEG3 body is a 32-bit little-endian JPEG length, the JPEG bytes, then the alpha plane
// zlib-compressed at one byte per pixel. The declared length can be set to disagree with the real
// one.
std::vector<uint8_t> Jpeg3Body(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& alpha,
                               uint32_t declaredLength) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(declaredLength), static_cast<uint8_t>(declaredLength >> 8),
                               static_cast<uint8_t>(declaredLength >> 16), static_cast<uint8_t>(declaredLength >> 24)};
  body.insert(body.end(), jpeg.begin(), jpeg.end());
  auto z = ZlibCompress(alpha.data(), alpha.size());
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

// Pixel i gets alpha i*2, which stays at or below 254 for the 128 pixels. Each colour byte must
// equal the plain decode's byte capped at that alpha, and the fourth byte must be the alpha
// itself.
TEST(Jpeg3Decode, AlphaPlaneLimitsColoursAndSetsAlpha) {
  std::vector<uint8_t> jpeg = EncodeJpeg(MakePicture(16, 8, 3, 9), {95, false});
  BitmapImage plain;
  ASSERT_EQ(DecodeJpeg(jpeg.data(), jpeg.size(), true, plain), DecodeStatus::kOk);
  std::vector<uint8_t> alpha(16 * 8);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 2);
  auto body = Jpeg3Body(jpeg, alpha, static_cast<uint32_t>(jpeg.size()));
  BitmapImage img;
  ASSERT_EQ(DecodeJpegWithAlpha(body.data(), body.size(), img), DecodeStatus::kOk);
  EXPECT_TRUE(img.hasAlpha);
  EXPECT_EQ(img.format, ImageFormat::kBgra32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t a = alpha[y * 16 + x];
      const uint8_t* p = img.Row(y) + 4 * x;
      const uint8_t* q = plain.Row(y) + 4 * x;
      ASSERT_EQ(p[3], a);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c], std::min(q[c], a)) << x << "," << y;
    }

  // An alpha plane that stops early leaves the remaining pixels opaque.
  auto shortBody = Jpeg3Body(jpeg, std::vector<uint8_t>(20, 9), static_cast<uint32_t>(jpeg.size()));
  // The 20 alpha bytes cover pixels 0 to 19. Row 1 of a 16-wide image starts at pixel 16, so index
  // 3 is pixel 19 with alpha 9, and index 4 is pixel 20, which stays at 255.
  ASSERT_EQ(DecodeJpegWithAlpha(shortBody.data(), shortBody.size(), img), DecodeStatus::kOk);
  EXPECT_EQ(img.Row(1)[4 * 3 + 3], 9);   // pixel 19
  EXPECT_EQ(img.Row(1)[4 * 4 + 3], 255); // pixel 20

  // A JPEG length beyond the body is refused.
  auto lying = Jpeg3Body(jpeg, alpha, static_cast<uint32_t>(jpeg.size() + 100000));
  EXPECT_EQ(DecodeJpegWithAlpha(lying.data(), lying.size(), img), DecodeStatus::kCorrupt);
  EXPECT_FALSE(img.decoded());
  // The largest possible declared length is refused just like the one 100000 bytes too long.
  auto huge = Jpeg3Body(jpeg, alpha, 0xFFFFFFFFu);
  EXPECT_EQ(DecodeJpegWithAlpha(huge.data(), huge.size(), img), DecodeStatus::kCorrupt);
}

}  // namespace
}  // namespace vesper
