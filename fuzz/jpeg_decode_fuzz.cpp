// JPEG streams into the bitmap decoders: complete streams with and without alpha, the
// alpha-plane tag body, and a tables stream followed by an abbreviated image.
#include <cstddef>
#include <cstdint>

#include "render/bitmap_decode.h"
#include "render/jpeg_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t mode = data[0];
  data++;
  size--;
  vesper::BitmapImage image;
  switch (mode % 4) {
    case 0: vesper::DecodeJpeg(data, size, false, image); break;
    case 1: vesper::DecodeJpeg(data, size, true, image); break;
    case 2: vesper::DecodeJpegWithAlpha(data, size, image); break;
    default: {
      size_t split = data[0] % size;
      auto shared = vesper::SharedJpegDecoder::FromTables(data, split);
      if (shared) {
        shared->Decode(data + split, size - split, image);
        shared->Decode(data + split, size - split, image);
      }
    }
  }
  int32_t w, h;
  vesper::ReadJpegSize(data, size, &w, &h);
  return 0;
}
