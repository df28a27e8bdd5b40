// An output device that plays in time with a Clock and is heard by nobody, or by a WAV
// file: the headless player's device on the virtual clock, and the desktop's stand-in on
// the real clock when no sound device can be had. Queued buffers finish as the clock
// passes their end; while the device is closed or has nothing queued, silence plays.
// The recording starts at the moment the output is made.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"

namespace vesper {

class WavWriter;

class ClockedAudioOutput final : public AudioOutput {
 public:
  // `preferred` is the format the device's capabilities lead the mixer to choose (one
  // of 44100/16/2, 22050/16/2, 44100/16/1, 44100/8/2); the recording is in it.
  ClockedAudioOutput(Clock& clock, AudioFormat preferred, WavWriter* recorder = nullptr);

  bool Supports(const AudioFormat& format) const override;
  bool Open(const AudioFormat& format) override;
  void Close() override;
  bool is_open() const override { return open_; }
  void Queue(int index, const uint8_t* data, size_t bytes) override;
  void TakeFinished(std::vector<int>& out) override;

  // Plays (records) up to the clock's present time.
  void CatchUp();
  int64_t frames_played() const { return played_; }
  int open_count() const { return openCount_; }

 private:
  struct Pending {
    int index;
    std::vector<uint8_t> bytes;
    size_t consumed = 0;
  };
  void Emit(const uint8_t* data, size_t bytes);
  void EmitSilence(int64_t frames);

  Clock& clock_;
  AudioFormat preferred_;
  WavWriter* recorder_;
  int frameBytes_;
  Tick lastTick_;
  int64_t elapsedMs_ = 0;
  int64_t played_ = 0;  // frames since the output was made
  bool open_ = false;
  int openCount_ = 0;
  std::deque<Pending> queue_;
  std::vector<int> finished_;
};

// The AudioFormat for "RATE,BITS,CHANNELS" when it is one of the four formats the
// mixer's choice can give; nothing otherwise.
bool ParseAudioFormat(const std::string& text, AudioFormat& out);

}  // namespace vesper
