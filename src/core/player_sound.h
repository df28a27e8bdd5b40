// The sound side of one player: the mixer on the host's output device, the sounds that
// tags, button transitions and scripts start, the Sound class's natives, and the
// "onSoundComplete" calls. Made beside the CorePlayer and its PlayerScripting (and
// destroyed before them).
#pragma once

#include <memory>

namespace vesper {

class AudioOutput;
class CorePlayer;
class PlayerScripting;
class SoundMixer;

class PlayerSound {
 public:
  PlayerSound(CorePlayer& player, PlayerScripting& scripting, AudioOutput& output);
  ~PlayerSound();
  PlayerSound(const PlayerSound&) = delete;
  PlayerSound& operator=(const PlayerSound&) = delete;

  SoundMixer& mixer();

 private:
  class Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vesper
