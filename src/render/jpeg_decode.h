// JPEG decoding from memory into bitmap images, with an error handler that returns
// control (a corrupt stream fails the decode, it never ends the process), and the
// movie-wide decoder that keeps the shared tables of a JPEGTables tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/bitmap_image.h"

namespace vesper {

enum class DecodeStatus {
  kOk = 0,
  kCorrupt,    // the stream is malformed or truncated beyond use
  kTooLarge,   // dimensions out of range
  kNoMemory,   // allocation failed; worth a retry after freeing memory
  kNoTables,   // an abbreviated image without the movie's shared tables
};

// Skips a leading end-of-image/start-of-image pair (FF D9 FF D8) that some writers put
// before the real stream. Returns the offset of the stream proper.
size_t JpegStreamStart(const uint8_t* data, size_t size);

// Decodes a complete JPEG stream: format 5 (32-bit, alpha 255) when `wantAlpha`, else
// format 4 (5-5-5). On failure the image holds no pixels.
DecodeStatus DecodeJpeg(const uint8_t* data, size_t size, bool wantAlpha, BitmapImage& out);

// Reads only the header: the image size in pixels.
bool ReadJpegSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

// A decoder holding the quantisation and Huffman tables of a tables-only stream; images
// that omit their tables are decoded with them.
class SharedJpegDecoder {
 public:
  ~SharedJpegDecoder();
  SharedJpegDecoder(const SharedJpegDecoder&) = delete;
  SharedJpegDecoder& operator=(const SharedJpegDecoder&) = delete;

  // Nothing when the tables cannot be read.
  static std::unique_ptr<SharedJpegDecoder> FromTables(const uint8_t* data, size_t size);

  // Decodes an image stream (format 4) that may rely on the shared tables.
  DecodeStatus Decode(const uint8_t* data, size_t size, BitmapImage& out);

  struct State;

 private:
  SharedJpegDecoder();
  std::unique_ptr<State> state_;
};

}  // namespace vesper
