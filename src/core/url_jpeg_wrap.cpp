#include "core/url_jpeg_wrap.h"

#include <algorithm>

#include "movie/movie_builder.h"
#include "movie/movie_writer.h"
#include "render/jpeg_decode.h"

namespace vesper {

namespace {

constexpr int kMaxSidePixels = 2880;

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

std::optional<std::vector<uint8_t>> WrapJpegAsMovie(const uint8_t* jpeg, size_t size) {
  int32_t width = 0, height = 0;
  if (!ReadJpegSize(jpeg, size, &width, &height) || width <= 0 || height <= 0) return std::nullopt;
  const Twips w = std::min(width, kMaxSidePixels) * kTwipsPerPixel;
  const Twips h = std::min(height, kMaxSidePixels) * kTwipsPerPixel;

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
