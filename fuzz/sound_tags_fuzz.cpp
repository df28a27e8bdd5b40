// Sound tag bodies: DefineSound through the define handler, then the SoundInfo record of
// StartSound and DefineButtonSound read from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/movie_buffer.h"
#include "movie/movie_reader.h"
#include "sound/sound_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesper;
  MovieBuffer buffer = MovieBuffer::FromBytes(std::vector<uint8_t>(data, data + size));
  // Every start position, bounded by the data's end, as a tag body would be.
  for (size_t start = 0; start < size && start < 64; ++start) {
    MovieReader r(&buffer, MoviePos(start), 6, MoviePos(size));
    SoundInfo info = ReadSoundInfo(r);
    if (info.envelopeCount > kMaxEnvelopePoints) __builtin_trap();
    if (r.position() > MoviePos(size)) __builtin_trap();
  }
  return 0;
}
