// Decides what the first bytes of a load are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesper {

enum class ContentKind {
  Unknown,  // not enough bytes yet to decide
  Movie,    // "KVQ" or "ZVQ"
  Text,     // "<?": XML or other text handed on as it is
  Jpeg,     // 0xFF 0xD8
  Mp3,      // sound loads only: confirmed MP3 frames
  Other,
};

// `soundLoad` enables the MP3 test, which needs a frame header confirmed by the next one
// (or a frame that ends exactly at the end of the data).
ContentKind SniffContent(const uint8_t* data, size_t size, bool soundLoad);

}  // namespace vesper
