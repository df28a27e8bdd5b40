// Sums up to eight playing channels into the output device's buffers. Everything runs
// on the player's thread: `Service` is called at the mixer's deadline (half a buffer's
// duration apart) by the host's loop and by the frame tick; the device only reports
// finished buffers when asked. Channels started or stopped while a fill is under way
// (from a stream feeder, or a Sound method run by a completion) are appended or marked
// and unlinked afterwards, so the list being walked never changes under the walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/sound_transform.h"
#include "base/tick.h"
#include "platform/audio_output.h"
#include "sound/sound_channel.h"

namespace vesper {

// What the mixer asks of the player around it.
class SoundMixerHost {
 public:
  virtual ~SoundMixerHost() = default;
  virtual Tick Now() = 0;
  // The player's window has lost the focus: channels go on unheard.
  virtual bool FocusLost() { return false; }
  // Combines the transforms of the channel's volume source and the clips around it into
  // `t`; false when that clip (and its movie's main timeline) is gone, and the channel
  // then plays without any transform.
  virtual bool ClipChainTransform(const SoundChannel& channel, SoundTransform& t) { return true; }
  // Diagnostic lines (device opened and closed).
  virtual void Log(std::string_view line) {}
};

constexpr int kMaxChannels = 8;
constexpr int kInitialOutputBuffers = 4;
constexpr int kOutputBufferBudgetBytes = 8192;

// The output format the device's capabilities allow, by the fixed preference order.
SoundFormat ChooseOutputFormat(const AudioOutput& output);
AudioFormat ToAudioFormat(SoundFormat format);

class SoundMixer {
 public:
  SoundMixer(AudioOutput& output, SoundMixerHost& host);
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  // Links a channel and opens the device when it is closed. False when the channel was
  // not started (no decoder, eight playing, stop bit, no-multiple while playing, in point
  // not before the out point).
  bool StartChannel(std::unique_ptr<SoundChannel> channel);
  void StopAll();
  // Channels started by that timeline; with a name, only those of the sound exported
  // under it.
  void StopOwnedBy(uint64_t ownerSerial, const std::string* exportName);
  void StopSource(const SoundSource& source);
  bool IsPlaying(const SoundSource& source) const;

  // Refills every buffer the device has finished with; closes the device after more
  // than buffer-count fills in a row found nothing playing.
  void Service();
  bool ServiceDue(Tick now) const { return device_open() && !TickBefore(now, nextService_); }
  Tick next_service() const { return nextService_; }
  int service_period_ms() const;

  // Sound objects whose sounds ended, in order, since the last call.
  std::vector<ScriptValue> TakeCompleted();
  // The script values the mixer holds (channels' and completion queue's Sound objects).
  void CollectRoots(std::vector<const ScriptValue*>& out) const;

  SoundTransform& global_transform() { return global_; }
  SoundFormat output_format() const { return output_; }
  int buffer_length() const { return bufferLength_; }  // 44k samples per buffer
  int buffer_count() const { return int(buffers_.size()); }
  int idle_count() const { return idleCount_; }
  bool device_open() const { return device_.is_open(); }
  int active_channels() const;
  const std::vector<std::shared_ptr<SoundChannel>>& channels() const { return channels_; }

 private:
  struct OutputBuffer {
    std::vector<uint8_t> bytes;
    bool queued = false;
  };

  bool OpenDevice();
  void CloseDevice();
  void BufferDone(int index);
  void Fill(int index);
  // Decodes this buffer's frames of an event sound into `scratch` (or skips them when
  // there is no scratch); returns the frames, all of them, silence after the end.
  int ProduceEventFrames(SoundChannel& ch, uint8_t* scratch);
  void EndChannel(SoundChannel& ch);
  void MixChannel(SoundChannel& ch, uint8_t* scratch, int frames, int bufferIndex);
  void Sum(int index, int used);
  void UnlinkStopped();
  uint8_t* Scratch(int i);

  AudioOutput& device_;
  SoundMixerHost& host_;
  SoundFormat output_;
  int bufferLength_ = 0;    // 44k samples
  int samplesPerBuffer_ = 0;
  int bufferBytes_ = 0;
  std::vector<OutputBuffer> buffers_;
  std::vector<std::vector<int16_t>> scratch_;  // up to kMaxChannels, bufferLength_ × 4 bytes
  std::vector<std::shared_ptr<SoundChannel>> channels_;
  std::vector<ScriptValue> completed_;
  SoundTransform global_;
  int idleCount_ = 0;
  bool busy_ = false;
  bool justOpened_ = false;
  Tick nextService_ = 0;
};

}  // namespace vesper
