// How a sound is started: the record after the sound id in StartSound and in each entry
// of DefineButtonSound.
#pragma once

#include <array>
#include <cstdint>

#include "movie/movie_reader.h"

namespace vesper {

struct EnvelopePoint {
  uint32_t position = 0;  // 44k samples from the start
  uint16_t left = 0;      // 0 silent .. 32768 unchanged
  uint16_t right = 0;
};

constexpr int kMaxEnvelopePoints = 8;
constexpr uint32_t kNoOutPoint = 0x7FFFFFFF;

enum SoundSync : int { kSyncNoMultiple = 1, kSyncStop = 2 };

struct SoundInfo {
  int sync = 0;  // SoundSync bits (flags >> 4, the two meaningful bits)
  uint32_t inPoint = 0;           // 44k samples
  uint32_t outPoint = kNoOutPoint;
  int loops = 0;                  // plays max(loops, 1) times
  int envelopeCount = 0;          // points kept, at most kMaxEnvelopePoints
  std::array<EnvelopePoint, kMaxEnvelopePoints> envelope{};
};

// Reads one record; every envelope point is read so the reader ends after the record,
// but only the first eight are kept.
SoundInfo ReadSoundInfo(MovieReader& r);

}  // namespace vesper
