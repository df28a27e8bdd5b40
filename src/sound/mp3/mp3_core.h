// The MP3 decoding core: takes bytes in any pieces, finds frames by their headers, and
// decodes layer III frames to signed 16-bit PCM. Layers I and II are skipped by their
// frame lengths; bytes that start no valid frame are skipped one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/mp3_frame_header.h"
#include "sound/mp3/frame_decoder.h"

namespace vesper::mp3 {

enum class Mp3Outcome {
  NeedInput,  // no whole frame is held: feed more bytes (or call EndOfInput)
  Produced,   // one frame decoded into the output
  End,        // input ended and every whole frame has been decoded
};

class Mp3Core {
 public:
  // `outputChannels` (1 or 2) is the channel count written whatever the frames carry:
  // mono frames are doubled into stereo output, stereo frames averaged into mono output.
  explicit Mp3Core(int outputChannels);

  // Appends bytes. A frame is decoded once the 4 bytes after it have arrived (they must
  // hold the next header when the stream has not yet been locked onto), or once the
  // input has ended.
  void Feed(const uint8_t* data, size_t size);
  void EndOfInput();

  // Decodes the next frame into `out`, which has room for kMaxFrameSamples sample
  // frames of outputChannels samples. On Produced, `sampleFrames` is the count written
  // (1152 for MPEG-1, 576 for MPEG-2 and 2.5).
  Mp3Outcome Decode(int16_t* out, int& sampleFrames);

  // Back to the state after construction: no input, no reservoir, silent filters.
  void Reset();

  // The sample rate of the first frame decoded (0 before it); frames of another rate
  // are skipped.
  int sampleRate() const { return lockedRate_; }
  int outputChannels() const { return outputChannels_; }

 private:
  void CompactInput();

  int outputChannels_;
  std::vector<uint8_t> input_;
  size_t readPosition_ = 0;
  bool inputEnded_ = false;
  bool inSync_ = false;  // the last frame ended exactly where readPosition_ is
  int lockedRate_ = 0;
  FrameDecoder frames_;
  int16_t frameSamples_[kMaxFrameSamples * 2] = {};
};

}  // namespace vesper::mp3
