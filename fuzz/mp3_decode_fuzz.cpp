// Bytes into the MP3 decoding core, fed in pieces, for mono and stereo output; the
// first byte chooses the output channels and the piece size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/mp3/mp3_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int channels = (data[0] & 1) + 1;
  size_t piece = (data[0] >> 1) * 16 + 1;
  data++;
  size--;
  vesper::mp3::Mp3Core core(channels);
  std::vector<int16_t> out(vesper::mp3::kMaxFrameSamples * 2);
  size_t fed = 0;
  for (int round = 0; round < 100000; ++round) {
    int frames = 0;
    vesper::mp3::Mp3Outcome outcome = core.Decode(out.data(), frames);
    if (outcome == vesper::mp3::Mp3Outcome::End) break;
    if (outcome == vesper::mp3::Mp3Outcome::NeedInput) {
      size_t n = std::min(piece, size - fed);
      core.Feed(data + fed, n);
      fed += n;
      if (fed == size) core.EndOfInput();
    }
  }
  return 0;
}
