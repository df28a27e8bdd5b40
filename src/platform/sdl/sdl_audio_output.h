// Sound output through SDL2's queue: buffers go to SDL_QueueAudio on the player's thread
// and are reported finished from SDL_GetQueuedAudioSize, so no other thread touches the
// mixer. SDL converts the mixer's format to whatever the device plays.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/audio_output.h"

namespace vesper {

class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // SDL converts any of the mixer's formats.
  bool Supports(const AudioFormat&) const override { return true; }
  bool Open(const AudioFormat& format) override;
  void Close() override;
  bool is_open() const override { return device_ != 0; }
  void Queue(int index, const uint8_t* data, size_t bytes) override;
  void TakeFinished(std::vector<int>& out) override;
  // The device stopped by itself (unplugged, its server gone).
  bool lost() const;

 private:
  struct Queued {
    int index;
    uint64_t end;  // bytes queued up to and including this buffer
  };
  uint32_t device_ = 0;
  bool subsystemStarted_ = false;
  uint64_t queuedBytes_ = 0;
  std::deque<Queued> queue_;
};

}  // namespace vesper
