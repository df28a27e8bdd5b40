// One playing sound. Owned by the mixer while it is in the channel list. Nothing in it
// points at a movie object that could go away under it: the movie is checked through
// its lifetime token before every read, timelines are named by the stage's serials, and
// the Sound object is a counted script value reported to the collector as a root.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/tick.h"
#include "script/script_value.h"
#include "sound/sound_decoder.h"
#include "sound/sound_info.h"

namespace vesper {

struct CharacterDef;
class LoadedMovie;

constexpr int kMaxOutputBuffers = 32;

struct SoundChannel {
  // What plays.
  std::shared_ptr<const CharacterDef> character;  // gives the export name; kept alive
  const LoadedMovie* movie = nullptr;             // the movie whose bytes the source reads
  std::weak_ptr<const void> movieAlive;           // expired: the channel stops unheard
  SoundSource source;
  std::unique_ptr<SoundDecoder> decoder;

  // Who started it and whose transforms it hears (0 = none).
  uint64_t ownerSerial = 0;
  uint64_t volumeSourceSerial = 0;
  bool hasVolumeSource = false;  // button sounds have none and skip the transforms

  // How it plays.
  SoundInfo info;
  int loopsLeft = 0;
  uint32_t current = 0;  // frames at the sound's own rate
  uint32_t end = 0;
  uint32_t passFrames = 0;  // frames produced since the pass (from the in point) began
  uint32_t envelopePosition = 0;  // 44k samples played since the start
  bool stopped = false;
  bool mixedOnce = false;
  std::array<uint8_t, 4> previousFrame{};

  // Output bookkeeping: frames of this channel in each output buffer not yet played.
  std::array<int32_t, kMaxOutputBuffers> bufferFrames{};
  int64_t playedFrames = 0;
  Tick lastCompletion = 0;

  // The Sound object that started it (Undefined for tag and button sounds).
  ScriptValue soundObject;
};

}  // namespace vesper
