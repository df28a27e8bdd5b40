// Arbitrary bytes as the tags of a movie: every bitmap tag becomes a character and is
// decoded, then each decoded image is painted through a stretched, rotated fill so that
// the samplers walk its edges.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/loaded_movie.h"
#include "movie/movie_builder.h"
#include "render/bitmap_character.h"
#include "render/bitmap_painter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is the tag stream; the builder supplies valid headers around it.
  vesper::MovieBuilder b;
  std::vector<uint8_t> file = b.Build();
  file.resize(file.size() - 2);  // drop the End tag
  file.insert(file.end(), data, data + size);
  uint32_t length = static_cast<uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(length >> (8 * i));

  vesper::LoadedMovie movie;
  movie.PushBytes(file.data(), file.size());
  movie.FinishLoading();
  if (!movie.header_parsed()) return 0;
  vesper::MovieBitmaps bitmaps;
  vesper::MovieReader r = movie.ReaderAt(movie.first_tag_position());
  std::vector<vesper::BitmapCharacter*> characters;
  for (int tags = 0; tags < 1000; ++tags) {
    int code = r.ReadTagHeader(movie.bytes_present());
    if (code <= 0) break;
    if (vesper::BitmapCharacter* c = bitmaps.OnTag(code, r)) characters.push_back(c);
    r.SkipToTagEnd();
  }
  vesper::Matrix fill{30 << 16, 7 << 16, -(5 << 16), 25 << 16, -400, 300};
  vesper::Matrix device{65536 / 5, 0, 0, 65536 / 5, 0, 0};
  auto mapping = vesper::MakeFillMapping(fill, device, 4, vesper::kBitmapUnitShift);
  for (vesper::BitmapCharacter* c : characters) {
    if (c->EnsureDecoded(movie, bitmaps) != 0) continue;
    for (uint8_t type : {0x40, 0x41}) {
      for (bool smooth : {false, true}) {
        vesper::BitmapPainter painter(c->image(), *mapping, type, smooth, vesper::ColorXform{});
        vesper::Pixel64 out[64];
        for (int y = -8; y < 40; y += 7) painter.SampleSpan(y, -20, 44, out);
      }
    }
  }
  bitmaps.DropUnlocked();
  return 0;
}
