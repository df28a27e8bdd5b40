// What the display stage hands to the sound side: sounds started by tags and button
// transitions, and the stop-all-sounds action.
#pragma once

#include <memory>

#include "movie/movie_buffer.h"

namespace vesper {

struct CharacterDef;
class TimelineReader;

class StageSounds {
 public:
  virtual ~StageSounds() = default;
  virtual void StartTagSound(TimelineReader& timeline, MoviePos body, MoviePos bodyEnd) = 0;
  virtual void StartButtonSound(const CharacterDef& button, const std::shared_ptr<CharacterDef>& sound,
                                MoviePos info, MoviePos infoEnd) = 0;
  virtual void StopAllSounds() = 0;
};

}  // namespace vesper
