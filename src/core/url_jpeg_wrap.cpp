#include "core/url_jpeg_wrap.h"

#include <algorithm>

#include "movie/movie_builder.h"
#include "movie/movie_writer.h"

namespace vesper {

namespace {

constexpr int kMaxSidePixels = 2880;

bool IsFrameHeaderMarker(uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Straight edge record: 1, 1, 4-bit width - 2, general 0, vertical flag, delta.
void WriteAxisEdge(MovieWriter& w, bool vertical, int32_t delta) {
  int bits = std::max(2, MovieWriter::SignedBitsNeeded(delta));
  w.Bits(3, 2);
  w.Bits(static_cast<uint32_t>(bits - 2), 4);
  w.Bits(0, 1);
  w.Bits(vertical ? 1 : 0, 1);
  w.SignedBits(delta, bits);
}

void WriteClippedBitmapFill(MovieWriter& w, uint16_t bitmapId) {
  w.U8(0x41);
  w.U16(bitmapId);
  Matrix scale;
  scale.a = 20 * kFixedOne;
  scale.d = 20 * kFixedOne;
  w.WriteMatrix(scale);
}

}  // namespace

std::optional<JpegSize> ReadJpegSize(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  size_t pos = 2;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return std::nullopt;
    uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length field
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before a frame
    size_t length = static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3];
    if (length < 2) return std::nullopt;
    if (IsFrameHeaderMarker(marker)) {
      // length, precision u8, height u16, width u16
      if (length < 7 || pos + 9 > size) return std::nullopt;
      JpegSize s;
      s.height = data[pos + 5] << 8 | data[pos + 6];
      s.width = data[pos + 7] << 8 | data[pos + 8];
      if (s.width == 0 || s.height == 0) return std::nullopt;
      return s;
    }
    pos += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> WrapJpegAsMovie(const uint8_t* jpeg, size_t size) {
  std::optional<JpegSize> image = ReadJpegSize(jpeg, size);
  if (!image) return std::nullopt;
  const Twips w = std::min(image->width, kMaxSidePixels) * kTwipsPerPixel;
  const Twips h = std::min(image->height, kMaxSidePixels) * kTwipsPerPixel;

  MovieBuilder::Options options;
  options.version = 6;
  options.compressed = false;
  options.frame = Rect{0, w, 0, h};
  options.frameRate = 0x0C00;
  options.frameCount = 1;
  MovieBuilder movie(options);

  // The bitmap: id 1, an empty tables block (EOI, SOI) and then the whole file.
  MovieWriter bits;
  bits.U16(1);
  bits.Bytes(std::vector<uint8_t>{0xFF, 0xD9, 0xFF, 0xD8});
  bits.Bytes(jpeg, size);
  movie.Tag(TagCode::DefineBitsJPEG2, bits.Take(), TagForm::Long);

  // The shape: a w x h rectangle filled from its right side with the bitmap.
  MovieWriter shape;
  shape.U16(2);
  shape.WriteRect(Rect{0, w, 0, h});
  shape.U8(2);
  WriteClippedBitmapFill(shape, 0xFFFF);
  WriteClippedBitmapFill(shape, 1);
  shape.U8(0);  // no line styles
  shape.Bits(2, 4);  // fill index bits
  shape.Bits(0, 4);  // line index bits
  int moveBits = std::max(MovieWriter::SignedBitsNeeded(w), MovieWriter::SignedBitsNeeded(h));
  shape.Bits(0, 1);     // style change
  shape.Bits(0x05, 5);  // fill 1 and move
  shape.Bits(static_cast<uint32_t>(moveBits), 5);
  shape.SignedBits(w, moveBits);
  shape.SignedBits(h, moveBits);
  shape.Bits(2, 2);  // fill 1 = style 2
  WriteAxisEdge(shape, false, -w);
  WriteAxisEdge(shape, true, -h);
  WriteAxisEdge(shape, false, w);
  WriteAxisEdge(shape, true, h);
  shape.Bits(0, 6);  // end of shape
  shape.FlushBits();
  movie.Tag(TagCode::DefineShape, shape.Take(), TagForm::Long);

  MovieWriter place;
  place.U8(0x02);  // has character, identity matrix
  place.U16(1);    // depth
  place.U16(2);    // character
  movie.Tag(TagCode::PlaceObject2, place.Take());
  movie.ShowFrame();
  // Build() closes the tag list with End, so the timeline meets a proper end.
  return movie.Build();
}

}  // namespace vesper
