/*
 * Turns measured tick latency into extra stream-sound frames: the ring averages its five samples
 * without the largest, and the block length converts that latency into frames.
 */
#include "core/sound_pacing.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vesper {

int LatencyRing::Record(int latencyMs, int frameIntervalMs, int samplesPerBlock,
                        int rateIndex) {
  samples_[index_] = latencyMs;
  index_ = (index_ + 1) % 5;
  int64_t sum = 0;
  int largest = samples_[0];
  for (int s : samples_) {
    sum += s;
    largest = std::max(largest, s);
  }
  int64_t average = (sum - largest) / 4;
  if (average >= 11 && average <= 999) {
    rateIndex = std::clamp(rateIndex, 0, 3);
    // Milliseconds of sound in one stream block.
    int64_t duration = ((static_cast<int64_t>(samplesPerBlock) << (3 - rateIndex)) * 10) / 441;
    if (duration == 0) return 0;
    // At 44 kHz (index 3) with 441 samples per block, a block lasts 10 ms, so a frame interval of
    // 80 and an average of 20 give (80 + 40 + 20) / 10 = 14 frames.
    return static_cast<int>((frameIntervalMs + frameIntervalMs / 2 + average) / duration);
  }
  if (largest > 0) std::fill(std::begin(samples_), std::end(samples_), 0);
  return 0;
}

}  // namespace vesper
