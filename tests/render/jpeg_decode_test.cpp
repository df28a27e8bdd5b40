/*
 * Checks the JPEG decoder in four ways. First, its pixels must exactly match the djpeg tool's on
 * streams from the test encoder, in both the 32-bit BGRA and 16-bit RGB555 outputs. Second, a
 * stray end/start marker pair before a stream must change neither the pixels nor the size that is
 * read. Third, damaged, cut or oversized streams must return a status other than kOk and leave the
 * image undecoded. Fourth, SharedJpegDecoder must decode abbreviated images from separately
 * supplied tables, repeatedly and after a failed decode. The djpeg comparison is skipped when the
 * tool is not installed.
 */
#include "render/jpeg_decode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "jpeg_test_encoder.h"
#include "render/pixel_format.h"

namespace vesper {
namespace {

// Looks at the same fixed path that DecodeWithDjpeg runs, so a skip here means the comparison
// could not produce a reference anyway.
bool HaveDjpeg() { return access("/usr/bin/djpeg", X_OK) == 0; }

struct Sample {
  int r, g, b;
};
// Samples are packed rows of width * components bytes. For example, with width 33, three
// components, x 2 and y 1, the pixel starts at byte (33 + 2) * 3 = 105. Grey samples are copied
// into all three channels so colour and grey compare the same way.
Sample ReferenceSample(const std::vector<uint8_t>& ref, int components, int width, int x, int y) {
  const uint8_t* p = &ref[(static_cast<size_t>(y) * width + x) * components];
  return components == 1 ? Sample{p[0], p[0], p[0]} : Sample{p[0], p[1], p[2]};
}

// Our decoder against djpeg on the same stream. Both run libjpeg-turbo with its default
// (integer) transform and upsampling, so the tolerance is zero: 32-bit output must equal
// djpeg's samples exactly, and 16-bit output must equal djpeg's samples cut to 5 bits.
void CompareWithDjpeg(const std::vector<uint8_t>& jpeg, const char* what) {
  int w = 0, h = 0, n = 0;
  // An empty reference means djpeg could not be run or failed, which is treated as a test failure
  // rather than a skip.
  std::vector<uint8_t> ref = DecodeWithDjpeg(jpeg, &w, &h, &n);
  ASSERT_FALSE(ref.empty()) << what;
  // Both output modes of the decoder are checked against the one djpeg reference.
  for (bool alpha : {true, false}) {
    BitmapImage img;
    ASSERT_EQ(DecodeJpeg(jpeg.data(), jpeg.size(), alpha, img), DecodeStatus::kOk) << what;
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    EXPECT_EQ(img.format, alpha ? ImageFormat::kBgra32 : ImageFormat::kRgb555);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Sample s = ReferenceSample(ref, n, w, x, y);
        // Pixels are four bytes in the 32-bit format and two in the 16-bit format.
        const uint8_t* p = img.Row(y) + (alpha ? 4 : 2) * x;
        if (alpha) {
          // The 32-bit output is stored blue, green, red, alpha in memory, so red is byte 2. Alpha
          // is always opaque.
          ASSERT_EQ(p[2], s.r) << what << " x " << x << " y " << y;
          ASSERT_EQ(p[1], s.g) << what;
          ASSERT_EQ(p[0], s.b) << what;
          ASSERT_EQ(p[3], 255);
        } else {
          // The 16-bit value is little-endian with red in bits 10 to 14, green in bits 5 to 9 and
          // blue in bits 0 to 4. For example, a red sample of 200 must give 200 >> 3 = 25 in the
          // top field.
          int v = p[0] | p[1] << 8;
          ASSERT_EQ(v >> 10, s.r >> 3) << what << " x " << x << " y " << y;
          ASSERT_EQ(v >> 5 & 31, s.g >> 3) << what;
          ASSERT_EQ(v & 31, s.b >> 3) << what;
        }
      }
  }
}

TEST(JpegDecode, MatchesDjpeg) {
  if (!HaveDjpeg()) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
  CompareWithDjpeg(EncodeJpeg(MakePicture(48, 40, 3, 1)), "colour");
  // The 33 x 17 size is not a multiple of 8, so the right and bottom blocks are only partly inside
  // the image.
  CompareWithDjpeg(EncodeJpeg(MakePicture(33, 17, 3, 2), {30, false}), "odd size, low quality");
  CompareWithDjpeg(EncodeJpeg(MakePicture(33, 17, 1, 3)), "grey");
  CompareWithDjpeg(EncodeJpeg(MakePicture(64, 24, 3, 4), {90, true}), "progressive");
}

TEST(JpegDecode, LeadingEndStartPairIsSkipped) {
  std::vector<uint8_t> jpeg = EncodeJpeg(MakePicture(20, 10, 3, 5));
  // The four bytes are the JPEG end-of-image marker followed by a start-of-image marker.
  std::vector<uint8_t> prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
  prefixed.insert(prefixed.end(), jpeg.begin(), jpeg.end());
  BitmapImage a, b;
  ASSERT_EQ(DecodeJpeg(jpeg.data(), jpeg.size(), true, a), DecodeStatus::kOk);
  ASSERT_EQ(DecodeJpeg(prefixed.data(), prefixed.size(), true, b), DecodeStatus::kOk);
  ASSERT_EQ(a.width, b.width);
  // Compares stride * height bytes, so the two buffers must be identical, padding included.
  EXPECT_EQ(0, memcmp(a.bits.get(), b.bits.get(), static_cast<size_t>(a.stride) * a.height));
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ReadJpegSize(prefixed.data(), prefixed.size(), &w, &h));
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
}

TEST(JpegDecode, CorruptStreamsFailWithoutEndingTheProcess) {
  std::vector<uint8_t> good = EncodeJpeg(MakePicture(40, 30, 3, 6));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool mayDecode;  // libjpeg recovers from some damage with a warning
  };
  std::vector<Case> cases = {
      {"empty", {}, false},
      {"not a jpeg", std::vector<uint8_t>(100, 0x42), false},
      {"start marker only", {0xFF, 0xD8}, false},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 30), false},
      {"data cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), true},
  };
  // A frame header claiming 60000 x 60000 pixels.
  std::vector<uint8_t> huge = good;
  // The i + 9 bound keeps i + 8 inside the buffer. In the SOF0 segment, bytes 5 to 8 after the
  // marker hold the big-endian height and width.
  for (size_t i = 0; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
      break;
    }
  cases.push_back({"huge frame", huge, false});
  for (const Case& c : cases) {
    BitmapImage img;
    DecodeStatus s = DecodeJpeg(c.bytes.data(), c.bytes.size(), false, img);
    if (!c.mayDecode) EXPECT_NE(s, DecodeStatus::kOk) << c.what;
    // Whatever the status, a failed decode must not leave a half-filled image marked as decoded.
    EXPECT_EQ(img.decoded(), s == DecodeStatus::kOk) << c.what;
  }
  BitmapImage img;
  // The oversized frame must be reported specifically as kTooLarge, not as a generic failure.
  EXPECT_EQ(DecodeJpeg(huge.data(), huge.size(), false, img), DecodeStatus::kTooLarge);

  // Random damage anywhere: every outcome is fine as long as nothing breaks.
  std::mt19937 rng(8);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good;
    std::uniform_int_distribution<size_t> at(0, bad.size() - 1);
    // Each round damages between 1 and 8 random bytes, and alpha alternates between rounds, so
    // both output paths see damage.
    for (int k = 0; k < 1 + round % 8; ++k) bad[at(rng)] = static_cast<uint8_t>(rng());
    BitmapImage out;
    DecodeStatus s = DecodeJpeg(bad.data(), bad.size(), round % 2, out);
    EXPECT_EQ(out.decoded(), s == DecodeStatus::kOk);
  }
}

TEST(JpegDecode, SharedTablesDecodeAbbreviatedImages) {
  TestPicture pic = MakePicture(30, 20, 3, 7);
  auto [tables, image] = EncodeJpegWithSharedTables(pic);
  // The same picture as one complete stream, for the expected pixels.
  std::vector<uint8_t> whole = tables;
  // A tables-only stream ends with a two-byte end marker and the abbreviated image begins with a
  // two-byte start marker. Cutting both joins them into one complete stream.
  whole.resize(whole.size() - 2);                      // drop the tables' end marker
  whole.insert(whole.end(), image.begin() + 2, image.end());  // and the image's start marker
  BitmapImage expected;
  ASSERT_EQ(DecodeJpeg(whole.data(), whole.size(), false, expected), DecodeStatus::kOk);

  auto shared = SharedJpegDecoder::FromTables(tables.data(), tables.size());
  ASSERT_TRUE(shared);
  // Decoding twice shows that one decode does not use up or alter the tables held by the shared
  // decoder.
  for (int twice = 0; twice < 2; ++twice) {  // the tables outlive each decode
    BitmapImage img;
    ASSERT_EQ(shared->Decode(image.data(), image.size(), img), DecodeStatus::kOk);
    ASSERT_EQ(img.width, 30);
    EXPECT_EQ(0, memcmp(img.bits.get(), expected.bits.get(), static_cast<size_t>(img.stride) * img.height));
  }
  // A corrupt image does not spoil the tables for the next one.
  std::vector<uint8_t> bad(image.begin(), image.begin() + 12);
  BitmapImage junk;
  // The first 12 bytes of the image give a stream cut short, which must fail.
  EXPECT_NE(shared->Decode(bad.data(), bad.size(), junk), DecodeStatus::kOk);
  BitmapImage again;
  EXPECT_EQ(shared->Decode(image.data(), image.size(), again), DecodeStatus::kOk);

  // Without the tables the abbreviated image cannot be decoded.
  BitmapImage alone;
  // The abbreviated image lacks its tables, so the plain decoder must reject it.
  EXPECT_NE(DecodeJpeg(image.data(), image.size(), false, alone), DecodeStatus::kOk);
  std::vector<uint8_t> notJpeg(20, 0x11);
  EXPECT_FALSE(SharedJpegDecoder::FromTables(notJpeg.data(), notJpeg.size()));
  // Neither non-JPEG bytes nor a null, empty buffer may produce a shared decoder.
  EXPECT_FALSE(SharedJpegDecoder::FromTables(nullptr, 0));
}

}  // namespace
}  // namespace vesper
