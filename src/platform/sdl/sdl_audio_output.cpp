/*
 * Plays the mixer's buffers through SDL's audio queue with no callback. Open starts the audio
 * subsystem at most once, opens the default device and unpauses it; Queue pushes bytes and records
 * each buffer's running end offset; TakeFinished compares those offsets with the bytes already
 * played and reports the finished buffers' indices in queue order.
 */
#include "platform/sdl/sdl_audio_output.h"

#include <SDL.h>

namespace vesper {

SdlAudioOutput::~SdlAudioOutput() {
  Close();
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::Open(const AudioFormat& format) {
  // An open device is kept and the new format is ignored.
  if (device_) return true;
  if (!subsystemStarted_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystemStarted_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = format.rate;
  // Eight bits means unsigned samples; any other width is sent as signed 16-bit little-endian.
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = uint8_t(format.channels);
  want.samples = 1024;
  want.callback = nullptr;  // queued from the player's thread
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return false;
  queuedBytes_ = 0;
  queue_.clear();
  // The device starts paused; unpausing starts playback of whatever gets queued.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::Close() {
  if (!device_) return;
  SDL_ClearQueuedAudio(device_);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  queue_.clear();
}

void SdlAudioOutput::Queue(int index, const uint8_t* data, size_t bytes) {
  if (!device_) return;
  // A buffer SDL refuses is not counted, so its index is never reported.
  if (SDL_QueueAudio(device_, data, uint32_t(bytes)) != 0) return;
  queuedBytes_ += bytes;
  queue_.push_back(Queued{index, queuedBytes_});
}

void SdlAudioOutput::TakeFinished(std::vector<int>& out) {
  if (!device_) return;
  // A lost device plays nothing more: everything it held counts as finished.
  const uint64_t played = lost() ? queuedBytes_ : queuedBytes_ - SDL_GetQueuedAudioSize(device_);
  while (!queue_.empty() && queue_.front().end <= played) {
    out.push_back(queue_.front().index);
    queue_.pop_front();
  }
}

bool SdlAudioOutput::lost() const { return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

}  // namespace vesper
