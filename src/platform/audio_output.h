// The sound output device: takes whole buffers of interleaved PCM in the order they are
// queued and reports which of them have finished playing. Every call comes from the
// player's thread; a backend that plays on a thread of its own keeps that to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesper {

struct AudioFormat {
  int rate = 44100;   // Hz
  int bits = 16;      // 8 (unsigned) or 16 (signed little-endian)
  int channels = 2;   // 1 or 2
  bool operator==(const AudioFormat&) const = default;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Whether the device can play this format (asked once, when the mixer is made).
  virtual bool Supports(const AudioFormat& format) const = 0;
  // False when no device could be had; the output then stays closed.
  virtual bool Open(const AudioFormat& format) = 0;
  // Stops at once; buffers not yet played are dropped (and never reported finished).
  virtual void Close() = 0;
  virtual bool is_open() const = 0;
  // Queues `bytes` bytes (copied) as buffer `index`.
  virtual void Queue(int index, const uint8_t* data, size_t bytes) = 0;
  // Appends the indices of the buffers that finished playing since the last call, in
  // the order they were queued.
  virtual void TakeFinished(std::vector<int>& out) = 0;
};

}  // namespace vesper
