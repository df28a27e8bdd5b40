// A loaded JPEG becomes a one-frame movie: header reading and the movie's tags, decoded
// independently of the writer.
#include "core/url_jpeg_wrap.h"

#include <gtest/gtest.h>

#include "movie/loaded_movie.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"

namespace vesper {
namespace {

// SOI, an APP0 segment, then a baseline frame header for width x height.
std::vector<uint8_t> JpegHeader(int width, int height) {
  std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F', 0xFF, 0xFF,
                            0xFF, 0xC0, 0x00, 0x0B, 0x08,
                            static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                            0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
  return j;
}

TEST(JpegWrap, ReadsTheFrameHeaderOrNothing) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::optional<std::pair<int, int>> size;
  };
  std::vector<uint8_t> truncated = JpegHeader(640, 480);
  truncated.resize(18);
  std::vector<uint8_t> badLength = JpegHeader(5, 5);
  badLength[5] = 0x01;  // APP0 length 1: shorter than its own length field
  std::vector<uint8_t> scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
  const Case cases[] = {
      {JpegHeader(640, 480), std::make_pair(640, 480)},
      {JpegHeader(1, 65535), std::make_pair(1, 65535)},
      {JpegHeader(0, 10), std::nullopt},
      {truncated, std::nullopt},
      {badLength, std::nullopt},
      {scanFirst, std::nullopt},
      {{0x89, 'P', 'N', 'G'}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<JpegSize> s = ReadJpegSize(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(s.has_value(), c.size.has_value());
    if (s) {
      EXPECT_EQ(s->width, c.size->first);
      EXPECT_EQ(s->height, c.size->second);
    }
  }
}

TEST(JpegWrap, MovieShowsTheImageInOneFrame) {
  std::vector<uint8_t> jpeg = JpegHeader(3000, 10);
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

  MovieReader r = movie.ReaderAt(movie.first_tag_position());
  std::vector<int> codes;
  for (;;) {
    int code = r.ReadTagHeader(movie.bytes_present());
    ASSERT_GE(code, 0);
    codes.push_back(code);
    if (code == static_cast<int>(TagCode::DefineBitsJPEG2)) {
      EXPECT_EQ(r.ReadU16(), 1);
      std::vector<uint8_t> rest(static_cast<size_t>(r.BodyBytesLeft()));
      r.ReadBytes(rest.data(), static_cast<int>(rest.size()));
      std::vector<uint8_t> expected = {0xFF, 0xD9, 0xFF, 0xD8};
      expected.insert(expected.end(), jpeg.begin(), jpeg.end());
      EXPECT_EQ(rest, expected);
    } else if (code == static_cast<int>(TagCode::DefineShape)) {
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
        int bits = static_cast<int>(r.ReadBits(4)) + 2;
        EXPECT_EQ(r.ReadBits(1), 0u);  // not general
        EXPECT_EQ(static_cast<int>(r.ReadBits(1)), vertical);
        int32_t d = r.ReadSignedBits(bits);
        (vertical ? y : x) += d;
        EXPECT_TRUE(x == 0 || x == w);
        EXPECT_TRUE(y == 0 || y == h);
      }
      EXPECT_EQ(x, w);
      EXPECT_EQ(y, h);
      EXPECT_EQ(r.ReadBits(6), 0u);  // end of shape
    } else if (code == static_cast<int>(TagCode::PlaceObject2)) {
      EXPECT_EQ(r.ReadU8(), 0x02);
      EXPECT_EQ(r.ReadU16(), 1);
      EXPECT_EQ(r.ReadU16(), 2);
      EXPECT_EQ(r.BodyBytesLeft(), 0);
    }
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
