#include "movie/movie_reader.h"

#include <gtest/gtest.h>

#include "movie/movie_builder.h"
#include "movie/movie_writer.h"

namespace vesper {
namespace {

MovieBuffer Bytes(const std::vector<uint8_t>& bytes) { return MovieBuffer::FromBytes(bytes); }

TEST(MovieReaderBits, ReadsMostSignificantFirstAndSignExtends) {
  // 1011 0010  1111 0000
  MovieBuffer buf = Bytes({0xB2, 0xF0});
  MovieReader r(&buf, 0);
  EXPECT_EQ(r.ReadBits(0), 0u) << "n = 0 reads nothing";
  EXPECT_EQ(r.ReadBits(1), 1u);
  EXPECT_EQ(r.ReadSignedBits(3), 3);  // 011
  EXPECT_EQ(r.ReadBits(-4), 0u) << "n <= 0 yields 0";
  EXPECT_EQ(r.ReadSignedBits(4), 2);   // 0010
  EXPECT_EQ(r.ReadSignedBits(4), -1);  // 1111 crosses into the second byte
  EXPECT_EQ(r.position(), 2);
  // Realignment: InitBits drops the rest of the byte.
  MovieBuffer buf2 = Bytes({0xFF, 0x12});
  MovieReader r2(&buf2, 0);
  r2.ReadBits(3);
  r2.InitBits();
  EXPECT_EQ(r2.ReadU8(), 0x12);
}

TEST(MovieReaderBits, FieldsSpanningBytesAndFullWidth) {
  MovieBuffer buf = Bytes({0x80, 0x00, 0x00, 0x00, 0x01});
  MovieReader r(&buf, 0);
  EXPECT_EQ(r.ReadSignedBits(32), INT32_MIN);
  EXPECT_EQ(r.ReadBits(8), 1u);
  // Past the end bits read as zero and never touch memory beyond the buffer.
  EXPECT_EQ(r.ReadBits(17), 0u);
}

TEST(MovieReaderRecords, RectWithZeroBitsIsOneByte) {
  MovieBuffer buf = Bytes({0x00, 0x42});
  MovieReader r(&buf, 0);
  EXPECT_EQ(r.ReadRect(), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(r.position(), 1);
  EXPECT_EQ(r.ReadU8(), 0x42);
}

TEST(MovieReaderRecords, RoundTripThroughWriter) {
  struct Case {
    Rect rect;
    Matrix matrix;
    ColorXform cx;
  };
  ColorXform addOnly;
  addOnly.flags = ColorXform::kHasAdd;
  addOnly.rAdd = -255;
  addOnly.gAdd = 10;
  addOnly.bAdd = 255;
  addOnly.aAdd = -1;
  ColorXform both = addOnly;
  both.flags = ColorXform::kHasAdd | ColorXform::kHasMul;
  both.rMul = 128;
  both.gMul = -256;
  both.bMul = 0;
  both.aMul = 512;
  const Case cases[] = {
      {Rect{0, 11000, 0, 8000}, Matrix{}, ColorXform{}},
      {Rect{-20, 20, -1, 1}, Matrix{0x20000, 0, 0, 0x8000, 100, -100}, addOnly},
      {Rect{-(1 << 26), (1 << 26) - 1, 5, 5},
       Matrix{-0x10000, 0x4000, -0x4000, 0x10000, -123456, 654321}, both},
      {Rect{7, 7, 7, 7}, Matrix{0x10000, 1, 0, 0x10000, 0, 0}, ColorXform{}},
  };
  for (const Case& c : cases) {
    for (bool withAlpha : {false, true}) {
      MovieWriter w;
      w.WriteRect(c.rect);
      w.WriteMatrix(c.matrix);
      w.WriteColorXform(c.cx, withAlpha);
      w.U8(0xAB);
      MovieBuffer buf = Bytes(w.bytes());
      MovieReader r(&buf, 0);
      EXPECT_EQ(r.ReadRect(), c.rect);
      EXPECT_EQ(r.ReadMatrix(), c.matrix);
      ColorXform expected = c.cx;
      if (!withAlpha) {
        expected.aMul = 256;
        expected.aAdd = 0;
      }
      EXPECT_EQ(r.ReadColorXform(withAlpha), expected);
      EXPECT_EQ(r.ReadU8(), 0xAB) << "records end byte-aligned";
    }
  }
}

TEST(MovieReaderRecords, ColorForms) {
  MovieBuffer buf = Bytes({1, 2, 3, 1, 2, 3, 4, 9, 8, 7, 9, 8, 7, 6});
  MovieReader r(&buf, 0);
  EXPECT_EQ(r.ReadRGB(), (RGBA{1, 2, 3, 255}));
  EXPECT_EQ(r.ReadRGBA(), (RGBA{1, 2, 3, 4}));
  EXPECT_EQ(r.ReadColor16(false), (Color16{7, 8, 9, 255}));
  EXPECT_EQ(r.ReadColor16(true), (Color16{7, 8, 9, 6}));
}

TEST(MovieReaderPrimitives, LittleEndianAndBoundedReads) {
  MovieBuffer buf = Bytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'h', 'i', 0, 'x', 'y'});
  MovieReader r(&buf, 0);
  EXPECT_EQ(r.ReadU16(), 0x1234);
  EXPECT_EQ(r.ReadU32(), 0x12345678u);
  EXPECT_EQ(r.ReadString(), "hi");
  EXPECT_EQ(r.ReadString(), "xy") << "a missing NUL stops at the end";
  EXPECT_EQ(r.position(), 11);
  EXPECT_EQ(r.ReadU32(), 0u);
  EXPECT_EQ(r.ReadU8Checked(), 0u);
  EXPECT_EQ(r.position(), 11);

  MovieReader negative(&buf, -1);
  EXPECT_EQ(negative.ReadU16Checked(), 0u);
  EXPECT_EQ(negative.position(), -1) << "checked reads do not move";
  EXPECT_FALSE(negative.ReadStringChecked().has_value());

  MovieReader limited(&buf, 0, 6, 3);
  EXPECT_EQ(limited.ReadU16Checked(), 0x1234);
  EXPECT_EQ(limited.ReadU16Checked(), 0u) << "the byte limit bounds reads";
  EXPECT_EQ(limited.position(), 2);
}

std::vector<uint8_t> TagBytes(int code, const std::vector<uint8_t>& body, TagForm form) {
  MovieWriter w;
  MovieBuilder::WriteTag(w, code, body, form);
  w.U8(0xEE);  // the next tag's first byte
  return w.Take();
}

TEST(MovieReaderTags, LongAndShortFormsReadTheSame) {
  std::vector<uint8_t> body(62);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
  for (TagForm form : {TagForm::Short, TagForm::Long}) {
    MovieBuffer buf = Bytes(TagBytes(12, body, form));
    MovieReader r(&buf, 0);
    ASSERT_EQ(r.ReadTagHeader(buf.present), 12);
    EXPECT_EQ(r.tagStart(), 0);
    EXPECT_EQ(r.tagBodyStart(), form == TagForm::Long ? 6 : 2);
    EXPECT_EQ(r.BodyBytesLeft(), 62);
    std::vector<uint8_t> got(100);
    EXPECT_EQ(r.ReadBytes(got.data(), 100), 62) << "reads stop at the tag end";
    got.resize(62);
    EXPECT_EQ(got, body);
    EXPECT_EQ(r.ReadU8(), 0) << "unchecked reads never pass the tag";
    r.SkipToTagEnd();
    EXPECT_EQ(r.ReadU8(), 0xEE);
  }
}

TEST(MovieReaderTags, WaitAndPastEndResults) {
  std::vector<uint8_t> full = TagBytes(2, std::vector<uint8_t>(100, 7), TagForm::Long);
  MovieBuffer buf = Bytes(full);
  struct Case {
    MoviePos available;
    int expected;
  };
  const Case cases[] = {{0, kTagNeedMoreData}, {1, kTagNeedMoreData}, {2, kTagNeedMoreData},
                        {5, kTagNeedMoreData}, {105, kTagNeedMoreData}, {106, 2}};
  for (const Case& c : cases) {
    MovieReader r(&buf, 0);
    EXPECT_EQ(r.ReadTagHeader(c.available), c.expected) << "available " << c.available;
    if (c.expected < 0) {
      EXPECT_EQ(r.position(), 0) << "position restored";
    }
  }
  MovieReader beyond(&buf, 50, 6, 40);
  EXPECT_EQ(beyond.ReadTagHeader(buf.present), kTagPastEnd);
  MovieReader negative(&buf, -3);
  EXPECT_EQ(negative.ReadTagHeader(buf.present), kTagPastEnd);
}

TEST(MovieReaderTags, HugeLengthDoesNotOverflow) {
  // A long header declaring 0xFFFFFFFF bytes: the end is beyond anything available.
  MovieBuffer buf = Bytes({0x3F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
  MovieReader r(&buf, 0);
  EXPECT_EQ(r.ReadTagHeader(buf.present), kTagNeedMoreData);
}

}  // namespace
}  // namespace vesper
