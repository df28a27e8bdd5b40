/*
 * Tests MovieBitmaps and BitmapCharacter on movies assembled with MovieBuilder. The tags of each
 * movie are handed to MovieBitmaps, and each character's image is decoded only when EnsureDecoded
 * is called, which returns 0 or one of the kBitmap codes. The cases cover short and long tag
 * headers, JPEG tables shared through JPEGTables tags, dropping unlocked images and decoding them
 * again, and tags whose body, id or code does not hold up.
 */
#include "render/bitmap_character.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jpeg_test_encoder.h"
#include "movie/loaded_movie.h"
#include "movie/movie_builder.h"
#include "movie/tag_table.h"

namespace vesper {
namespace {

// Prefixes the character id as two little-endian bytes, so id 0x0102 becomes 02 01.
std::vector<uint8_t> WithId(uint16_t id, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

// DefineBitsLossless2 body (after the id) of a w x h 32-bit image with pixel i = seed + i.
std::vector<uint8_t> Lossless32(int w, int h, uint8_t seed) {
  // Each pixel is four bytes: a first byte forced to 0x80 or above, then its half, third and
  // quarter. For seed 1, pixel 0 is 0x81, 0x40, 0x2B, 0x20.
  std::vector<uint8_t> raw;
  for (int i = 0; i < w * h; ++i) {
    uint8_t a = static_cast<uint8_t>(seed + i) | 0x80;
    raw.insert(raw.end(), {a, static_cast<uint8_t>(a / 2), static_cast<uint8_t>(a / 3), static_cast<uint8_t>(a / 4)});
  }
  auto z = ZlibCompress(raw.data(), raw.size());
  // The header is format 5, then width and height as 16-bit little-endian values with zero high
  // bytes, so both must stay below 256. The zlib stream follows.
  std::vector<uint8_t> body = {5, static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h), 0};
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

// A loaded movie with its bitmap tags handed to a MovieBitmaps, as the tag reader will.
struct LoadedBitmaps {
  LoadedMovie movie;
  MovieBitmaps bitmaps;

  // Walks tags from the first tag position until ReadTagHeader returns zero or less. SkipToTagEnd
  // runs after every OnTag, so the reader stays on tag boundaries whatever OnTag reads.
  explicit LoadedBitmaps(const MovieBuilder& builder) {
    std::vector<uint8_t> file = builder.Build();
    movie.PushBytes(file.data(), file.size());
    movie.FinishLoading();
    MovieReader r = movie.ReaderAt(movie.first_tag_position());
    for (;;) {
      int code = r.ReadTagHeader(movie.bytes_present());
      if (code <= 0) break;
      bitmaps.OnTag(code, r);
      r.SkipToTagEnd();
    }
  }
  // Looks up a character by id; the expectation names any id that is missing.
  BitmapCharacter& Get(uint16_t id) {
    BitmapCharacter* c = bitmaps.Find(id);
    EXPECT_TRUE(c) << id;
    return *c;
  }
  // Returns EnsureDecoded's status, which is 0 on success.
  int Decode(uint16_t id) { return Get(id).EnsureDecoded(movie, bitmaps); }
};

// Compares stride times height bytes, so any row padding must match as well.
bool SamePixels(const BitmapImage& a, const BitmapImage& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format &&
         0 == std::memcmp(a.bits.get(), b.bits.get(), static_cast<size_t>(a.stride) * a.height);
}

// Ids 1 and 2 carry the same body under a short and a long header, so their decoded pixels must be
// identical. The assert checks that the body plus its two id bytes still fits the short form.
TEST(BitmapCharacter, DecodesOnFirstUseWhateverTheHeaderForm) {
  std::vector<uint8_t> small = Lossless32(2, 2, 1);
  ASSERT_LT(small.size() + 2, 63u);  // fits the short header
  std::vector<uint8_t> jpeg = EncodeJpeg(MakePicture(24, 16, 3, 1));
  MovieBuilder b;
  b.Tag(TagCode::DefineBitsLossless2, WithId(1, small), TagForm::Short)
      .Tag(TagCode::DefineBitsLossless2, WithId(2, small), TagForm::Long)
      .Tag(TagCode::DefineBitsJPEG2, WithId(3, jpeg), TagForm::Long)
      .ShowFrame();
  LoadedBitmaps lb(b);
  ASSERT_EQ(lb.bitmaps.size(), 3u);
  for (uint16_t id : {1, 2, 3}) EXPECT_FALSE(lb.Get(id).image().decoded()) << "decoded early";
  for (uint16_t id : {1, 2, 3}) ASSERT_EQ(lb.Decode(id), 0) << id;
  EXPECT_TRUE(SamePixels(lb.Get(1).image(), lb.Get(2).image()));
  EXPECT_TRUE(lb.Get(1).image().hasAlpha);
  EXPECT_EQ(lb.Get(3).image().format, ImageFormat::kRgb555);
  EXPECT_EQ(lb.Get(3).image().width, 24);
  // Decoding again is a no-op on the same pixels.
  const uint8_t* before = lb.Get(3).image().bits.get();
  EXPECT_EQ(lb.Decode(3), 0);
  EXPECT_EQ(lb.Get(3).image().bits.get(), before);
}

// The reference stream joins the quality-80 tables, minus their last two bytes, to the image
// stream, minus its first two bytes. That joined stream is decoded directly to get the expected
// pixels.
TEST(BitmapCharacter, DefineBitsUsesTheFirstJpegTables) {
  TestPicture pic = MakePicture(20, 12, 3, 2);
  auto [tables, image] = EncodeJpegWithSharedTables(pic, 80);
  auto [otherTables, otherImage] = EncodeJpegWithSharedTables(pic, 20);
  std::vector<uint8_t> whole = tables;
  whole.resize(whole.size() - 2);
  whole.insert(whole.end(), image.begin() + 2, image.end());
  BitmapImage expected;
  ASSERT_EQ(DecodeJpeg(whole.data(), whole.size(), false, expected), DecodeStatus::kOk);

  {
    MovieBuilder b;
    b.Tag(TagCode::DefineBits, WithId(1, image), TagForm::Long).ShowFrame();
    LoadedBitmaps lb(b);
    // With no JPEGTables tag in the movie, DefineBits reports kBitmapNoTables and leaves no image.
    EXPECT_EQ(lb.Decode(1), kBitmapNoTables);
    EXPECT_FALSE(lb.Get(1).image().decoded());
  }
  {
    MovieBuilder b;
    // The second tables tag uses quality 20. Matching the quality-80 reference shows that the
    // first JPEGTables tag is the one used.
    b.Tag(TagCode::JPEGTables, tables)
        .Tag(TagCode::JPEGTables, otherTables)  // ignored
        .Tag(TagCode::DefineBits, WithId(1, image), TagForm::Long)
        .ShowFrame();
    LoadedBitmaps lb(b);
    ASSERT_EQ(lb.Decode(1), 0);
    EXPECT_TRUE(SamePixels(lb.Get(1).image(), expected));
  }
}

// Image 1 is held by an ImageLock, so the first DropUnlocked frees only image 2. Once the lock's
// scope ends, the second DropUnlocked frees image 1 as well. Decoding image 2 again from the movie
// must reproduce its 36 bytes (3 x 3 pixels at 4 bytes) saved before the drop.
TEST(BitmapCharacter, UnlockedImagesAreDroppedAndDecodedAgain) {
  MovieBuilder b;
  b.Tag(TagCode::DefineBitsLossless2, WithId(1, Lossless32(3, 3, 1)))
      .Tag(TagCode::DefineBitsLossless2, WithId(2, Lossless32(3, 3, 50)))
      .ShowFrame();
  LoadedBitmaps lb(b);
  ASSERT_EQ(lb.Decode(1), 0);
  ASSERT_EQ(lb.Decode(2), 0);
  BitmapImage copy;
  ASSERT_TRUE(AllocateImage(copy, ImageFormat::kBgra32, 3, 3));
  std::memcpy(copy.bits.get(), lb.Get(2).image().bits.get(), 36);
  {
    ImageLock held(&lb.Get(1).image());
    lb.bitmaps.DropUnlocked();
    EXPECT_TRUE(lb.Get(1).image().decoded());
    EXPECT_FALSE(lb.Get(2).image().decoded());
  }
  lb.bitmaps.DropUnlocked();
  EXPECT_FALSE(lb.Get(1).image().decoded());
  ASSERT_EQ(lb.Decode(2), 0);
  EXPECT_TRUE(SamePixels(lb.Get(2).image(), copy));
}

// Ids 1 to 3 fail in different ways: a truncated JPEG, a two-byte lossless body, and a JPEG3 body
// with an impossible declared length. A count of 3 shows that neither the duplicate id 1 nor the
// id-less tag added a character.
TEST(BitmapCharacter, BadTagsLeaveTheImageEmpty) {
  std::vector<uint8_t> jpeg = EncodeJpeg(MakePicture(8, 8, 3, 3));
  std::vector<uint8_t> broken(jpeg.begin(), jpeg.begin() + 40);
  MovieBuilder b;
  b.Tag(TagCode::DefineBitsJPEG2, WithId(1, broken))
      .Tag(TagCode::DefineBitsJPEG2, WithId(1, jpeg))  // same id: the first one wins
      .Tag(TagCode::DefineBitsLossless, WithId(2, {9, 9}))
      .Tag(TagCode::DefineBitsJPEG3, WithId(3, {0xFF, 0xFF, 0xFF, 0x7F, 1, 2}))
      .Tag(TagCode::DefineBitsLossless, {7})  // no room for an id: no character
      .ShowFrame();
  LoadedBitmaps lb(b);
  EXPECT_EQ(lb.bitmaps.size(), 3u);
  for (uint16_t id : {1, 2, 3}) {
    EXPECT_EQ(lb.Decode(id), kBitmapUndecodable) << id;
    EXPECT_TRUE(lb.Get(id).decode_failed()) << id;
    EXPECT_FALSE(lb.Get(id).image().decoded()) << id;
  }

  // A header position that no longer holds the tag.
  BitmapCharacter stray(1, static_cast<int>(TagCode::DefineBitsJPEG2), lb.movie.bytes_present() + 10);
  EXPECT_EQ(stray.EnsureDecoded(lb.movie, lb.bitmaps), kBitmapPastEnd);
  BitmapCharacter wrongId(77, lb.Get(1).tag_code(), lb.Get(1).tag_start());
  EXPECT_EQ(wrongId.EnsureDecoded(lb.movie, lb.bitmaps), kBitmapPastEnd);
  BitmapCharacter wrongCode(1, static_cast<int>(TagCode::DefineBitsLossless), lb.Get(1).tag_start());
  EXPECT_EQ(wrongCode.EnsureDecoded(lb.movie, lb.bitmaps), kBitmapPastEnd);
}

}  // namespace
}  // namespace vesper
