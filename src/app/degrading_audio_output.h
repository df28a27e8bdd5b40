// The desktop's sound device: the real one while it works; without one, or once it is
// lost, a silent stand-in on the real clock takes over, so sounds still end and streams
// still pace the frames. The switch is noted once in the log.
#pragma once

#include <functional>
#include <string_view>

#include "platform/audio_output.h"
#include "platform/headless/clocked_audio_output.h"
#include "platform/sdl/sdl_audio_output.h"

namespace vesper {

class DegradingAudioOutput final : public AudioOutput {
 public:
  explicit DegradingAudioOutput(Clock& realClock) : silent_(realClock, AudioFormat{}) {}

  bool Supports(const AudioFormat& f) const override { return device_.Supports(f); }
  bool Open(const AudioFormat& format) override;
  void Close() override { active().Close(); }
  bool is_open() const override { return degraded_ ? silent_.is_open() : device_.is_open(); }
  void Queue(int index, const uint8_t* data, size_t bytes) override;
  void TakeFinished(std::vector<int>& out) override;
  bool degraded() const { return degraded_; }

 private:
  AudioOutput& active() { return degraded_ ? static_cast<AudioOutput&>(silent_) : device_; }
  void Degrade(std::string_view why);

  SdlAudioOutput device_;
  ClockedAudioOutput silent_;
  bool degraded_ = false;
};

}  // namespace vesper
