// Stream sound paces the frame clock: when a timeline's stream sound is playing, the
// frame loop advances as many frames as the sound has reached, corrected by the measured
// tick latency.
#pragma once

#include <optional>

namespace vesper {

// The first timeline whose stream sound is playing, as the sound system reports it.
struct PacingStream {
  int soundFrame = 0;      // the frame the stream's output has reached
  int timelineFrame = 0;   // the timeline's current frame
  int samplesPerBlock = 0; // samples per stream block
  int rateIndex = 0;       // 0..3 for 5.5, 11, 22 and 44 kHz
};

class StreamPacer {
 public:
  virtual ~StreamPacer() = default;
  virtual std::optional<PacingStream> FindPacingStream() = 0;
};

// Five latency samples (ms the tick came after the frame was due).
class LatencyRing {
 public:
  // Records one sample and returns the frames to add for the latency it shows.
  int Record(int latencyMs, int frameIntervalMs, int samplesPerBlock, int rateIndex);
  const int* samples() const { return samples_; }

 private:
  int samples_[5] = {};
  int index_ = 0;
};

}  // namespace vesper
