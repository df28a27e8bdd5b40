// Bytes into the MP3 frame scanner: content sniffing, the confirmed-frame search and a
// walk over every header found from there.
#include <cstddef>
#include <cstdint>

#include "movie/content_sniff.h"
#include "movie/mp3_frame_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesper::SniffContent(data, size, true);
  size_t pos = vesper::FindConfirmedMp3Frame(data, size);
  while (pos + 4 <= size) {
    auto frame = vesper::ParseMp3FrameHeader(data + pos);
    if (!frame) {
      pos = vesper::FindConfirmedMp3Frame(data, size, pos + 1);
      continue;
    }
    pos += static_cast<size_t>(frame->frameBytes);
  }
  return 0;
}
