// A loaded JPEG becomes a one-frame movie: header reading and the movie's tags, decoded
// independently of the writer.
#include "core/url_jpeg_wrap.h"

#include <gtest/gtest.h>

#include "movie/loaded_movie.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"
#include "render/jpeg_test_encoder.h"

namespace vesper {
namespace {

// A real encoded 3-channel picture, so the wrapper sees a valid header with the given size.
std::vector<uint8_t> Jpeg(int width, int height) {
  return EncodeJpeg(MakePicture(width, height, 3, 1));
}

TEST(JpegWrap, UnreadableImagesGiveNoMovie) {
  std::vector<uint8_t> truncated = Jpeg(16, 16);
  truncated.resize(20);
  // The four inputs are a cut-off image, markers only, a PNG signature and no bytes at all, and
  // none of them yields a header, so none gives a movie.
  const std::vector<uint8_t> cases[] = {
      truncated,
      {0xFF, 0xD8, 0xFF, 0xD9},
      {0x89, 'P', 'N', 'G'},
      {},
  };
  for (const std::vector<uint8_t>& c : cases) EXPECT_FALSE(WrapJpegAsMovie(c.data(), c.size()));
}

TEST(JpegWrap, MovieShowsTheImageInOneFrame) {
  // 3000 pixels is wider than the cap, so the expected frame is 2880 pixels wide, at 20 twips per
  // pixel.
  std::vector<uint8_t> jpeg = Jpeg(3000, 10);
  std::optional<std::vector<uint8_t>> file = WrapJpegAsMovie(jpeg.data(), jpeg.size());
  ASSERT_TRUE(file);
  LoadedMovie movie;
  movie.PushBytes(file->data(), file->size());
  movie.FinishLoading();
  ASSERT_EQ(movie.error(), 0);
  EXPECT_EQ(movie.version(), 6);
  EXPECT_FALSE(movie.compressed());
  EXPECT_EQ(movie.frame_count(), 1);
  EXPECT_EQ(movie.frame_rate_fixed(), 12 << 16);
  const Twips w = 2880 * 20, h = 10 * 20;  // the width is capped
  EXPECT_EQ(movie.frame_rect(), (Rect{0, w, 0, h}));
  EXPECT_TRUE(movie.complete());

  // The loop reads tag headers up to the end tag, code 0, checking the body of each known tag on
  // the way.
  MovieReader r = movie.ReaderAt(movie.first_tag_position());
  std::vector<int> codes;
  for (;;) {
    int code = r.ReadTagHeader(movie.bytes_present());
    ASSERT_GE(code, 0);
    codes.push_back(code);
    if (code == static_cast<int>(TagCode::DefineBitsJPEG2)) {
      EXPECT_EQ(r.tagBodyStart() - r.tagStart(), 6);  // long header
      EXPECT_EQ(r.ReadU16(), 1);
      std::vector<uint8_t> rest(static_cast<size_t>(r.BodyBytesLeft()));
      r.ReadBytes(rest.data(), static_cast<int>(rest.size()));
      // The image is stored as character 1, with an end-of-image/start-of-image marker pair placed
      // before the original bytes.
      std::vector<uint8_t> expected = {0xFF, 0xD9, 0xFF, 0xD8};
      expected.insert(expected.end(), jpeg.begin(), jpeg.end());
      EXPECT_EQ(rest, expected);
    } else if (code == static_cast<int>(TagCode::DefineShape)) {
      // The shape is character 2, and its bounds equal the frame. It has two fill styles that
      // differ only in the bitmap id (0xFFFF, then 1), each scaled by 20 so that pixels become
      // twips.
      EXPECT_EQ(r.tagBodyStart() - r.tagStart(), 6);
      EXPECT_EQ(r.ReadU16(), 2);
      EXPECT_EQ(r.ReadRect(), (Rect{0, w, 0, h}));
      ASSERT_EQ(r.ReadU8(), 2);
      for (int bitmap : {0xFFFF, 1}) {
        EXPECT_EQ(r.ReadU8(), 0x41);
        EXPECT_EQ(r.ReadU16(), bitmap);
        Matrix m = r.ReadMatrix();
        EXPECT_EQ(m.a, 20 * kFixedOne);
        EXPECT_EQ(m.d, 20 * kFixedOne);
        EXPECT_EQ(m.b, 0);
        EXPECT_EQ(m.c, 0);
        EXPECT_EQ(m.tx, 0);
        EXPECT_EQ(m.ty, 0);
      }
      EXPECT_EQ(r.ReadU8(), 0);  // line styles
      r.InitBits();
      // The fill index takes 2 bits and the line index 0 bits, since there are no line styles.
      EXPECT_EQ(r.ReadBits(4), 2u);
      EXPECT_EQ(r.ReadBits(4), 0u);
      // Style change: fill 1 and move, to (w, h), fill 1 = 2.
      EXPECT_EQ(r.ReadBits(1), 0u);
      EXPECT_EQ(r.ReadBits(5), 0x05u);
      int n = static_cast<int>(r.ReadBits(5));
      EXPECT_EQ(r.ReadSignedBits(n), w);
      EXPECT_EQ(r.ReadSignedBits(n), h);
      EXPECT_EQ(r.ReadBits(2), 2u);
      // Four axis edges walk the rectangle back to where they started.
      Twips x = w, y = h;
      const int expectVertical[] = {0, 1, 0, 1};
      for (int vertical : expectVertical) {
        ASSERT_EQ(r.ReadBits(2), 3u);  // edge, straight
        // The stored bit count is two less than the width of the delta that follows.
        int bits = static_cast<int>(r.ReadBits(4)) + 2;
        EXPECT_EQ(r.ReadBits(1), 0u);  // not general
        EXPECT_EQ(static_cast<int>(r.ReadBits(1)), vertical);
        int32_t d = r.ReadSignedBits(bits);
        (vertical ? y : x) += d;
        EXPECT_TRUE(x == 0 || x == w);
        EXPECT_TRUE(y == 0 || y == h);
      }
      // The four deltas add up to zero, so the outline closes at the corner where it began.
      EXPECT_EQ(x, w);
      EXPECT_EQ(y, h);
      EXPECT_EQ(r.ReadBits(6), 0u);  // end of shape
    } else if (code == static_cast<int>(TagCode::PlaceObject2)) {
      // The place tag puts character 2 at depth 1, with no other fields.
      EXPECT_EQ(r.ReadU8(), 0x02);
      EXPECT_EQ(r.ReadU16(), 1);
      EXPECT_EQ(r.ReadU16(), 2);
      EXPECT_EQ(r.BodyBytesLeft(), 0);
    }
    // Skipping to the tag end keeps the reader in step even where a body was only partly read, and
    // the end tag is recorded before the loop stops.
    r.SkipToTagEnd();
    if (code == 0) break;
  }
  std::vector<int> expected = {static_cast<int>(TagCode::DefineBitsJPEG2),
                               static_cast<int>(TagCode::DefineShape),
                               static_cast<int>(TagCode::PlaceObject2),
                               static_cast<int>(TagCode::ShowFrame), 0};
  EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace vesper
